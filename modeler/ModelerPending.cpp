#include "modeler/Modeler.h"

#include <stdexcept>

namespace Morvek {

namespace {

// Operations of the modeler that are declared but not built yet raise an
// error that names them, so that a data set using one never runs on silently.
[[noreturn]] void NotAvailable(const char* operation)
{
    String message;
    message << "Modeler::" << operation << " is not available yet";
    throw std::logic_error(message);
}

}  // namespace

void Modeler::GenerateVolumeElement(int[4], int)
{
    NotAvailable("GenerateVolumeElement");
}
void Modeler::GenerateSourceElement(const int[4], int)
{
    NotAvailable("GenerateSourceElement");
}
void Modeler::GenerateFarFieldElement(const int[4])
{
    NotAvailable("GenerateFarFieldElement");
}
void Modeler::GenerateGenRobinElement(const int[4], int)
{
    NotAvailable("GenerateGenRobinElement");
}
void Modeler::GenerateRWPortTE10Element(const int[4], int)
{
    NotAvailable("GenerateRWPortTE10Element");
}
void Modeler::GenerateCoaxPortTEMElement(const int[4], int)
{
    NotAvailable("GenerateCoaxPortTEMElement");
}

}  // namespace Morvek
