/*
 * Gives a set of Modeler operations placeholder bodies that compute nothing. Apart from
 * CreateLinearSolver, a call goes straight to one helper, which puts the operation's name into a
 * message and throws std::logic_error, so control leaves before any member of the modeler is read
 * or changed. CreateLinearSolver returns normally with no effect. The bodies share no state and
 * need no order of calls.
 */
#include "modeler/Modeler.h"

#include <stdexcept>

namespace Morvek {

namespace {

// Operations of the modeler that are declared but not built yet raise an
// error that names them, so that a data set using one never runs on silently.
[[noreturn]] void NotAvailable(const char* operation)
{
    String message;
    // NotAvailable("Solve") gives "Modeler::Solve is not available yet". The name is a literal at
    // each call, so renaming a method means changing its string too.
    message << "Modeler::" << operation << " is not available yet";
    throw std::logic_error(message);
}

}  // namespace

void Modeler::StartBuild()
{
    NotAvailable("StartBuild");
}

// Returns instead of throwing, so a run that creates its solver first goes on to the next
// operation, and StartBuild or Solve is where it stops. The five arguments are ignored and nothing
// is kept of them.
void Modeler::CreateLinearSolver(String, String, int, int, double)
{
}

void Modeler::Solve()
{
    NotAvailable("Solve");
}

void Modeler::EndFirstSweepStep()
{
    NotAvailable("EndFirstSweepStep");
}

void Modeler::EndSweepStep()
{
    NotAvailable("EndSweepStep");
}

void Modeler::Project()
{
    NotAvailable("Project");
}

// The parameters stay unnamed because the body throws before it could use them; no node id or
// property id is checked here.
void Modeler::GenerateVolIntElement(const int[4], int)
{
    NotAvailable("GenerateVolIntElement");
}

void Modeler::GenerateSurfIntElement(const int[4], int)
{
    NotAvailable("GenerateSurfIntElement");
}

void Modeler::GeneratePBCElement(const int[4], int)
{
    NotAvailable("GeneratePBCElement");
}

void Modeler::GenerateProjectionRWPortTE10(const int[4], int)
{
    NotAvailable("GenerateProjectionRWPortTE10");
}

void Modeler::GenerateProjectionCoaxialTEM(const int[4], int)
{
    NotAvailable("GenerateProjectionCoaxialTEM");
}

void Modeler::GeneratePECElement(const std::vector<int>&)
{
    NotAvailable("GeneratePECElement");
}

void Modeler::GeneratePMCElement(const std::vector<int>&)
{
    NotAvailable("GeneratePMCElement");
}

void Modeler::GenerateSPECElement(const std::vector<int>&)
{
    NotAvailable("GenerateSPECElement");
}

void Modeler::GenerateTEPMCElement(const std::vector<int>&)
{
    NotAvailable("GenerateTEPMCElement");
}

void Modeler::GenerateCorrectCtCNormal(const Vector<int>&)
{
    NotAvailable("GenerateCorrectCtCNormal");
}

void Modeler::GenerateContact(const Vector<int>&)
{
    NotAvailable("GenerateContact");
}

void Modeler::CalculateNodal(unsigned short)
{
    NotAvailable("CalculateNodal");
}

void Modeler::InitializeCalculateH()
{
    NotAvailable("InitializeCalculateH");
}

void Modeler::CalculateHElement(int[4], int)
{
    NotAvailable("CalculateHElement");
}

void Modeler::CalculateJouleHeatingElement(int[4], int)
{
    NotAvailable("CalculateJouleHeatingElement");
}

void Modeler::InitializeCalculateJ()
{
    NotAvailable("InitializeCalculateJ");
}

void Modeler::CalculateJElement(int[4], int)
{
    NotAvailable("CalculateJElement");
}

void Modeler::CalculateJSourceElement(const int[4], int)
{
    NotAvailable("CalculateJSourceElement");
}

void Modeler::FinalizeCalculateJ()
{
    NotAvailable("FinalizeCalculateJ");
}

}  // namespace Morvek
