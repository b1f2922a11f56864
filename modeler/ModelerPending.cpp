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

void Modeler::GetTetrahedronNodes(const int[4], std::vector<int>&)
{
    NotAvailable("GetTetrahedronNodes");
}

void Modeler::CreateHONodes(const int[4])
{
    NotAvailable("CreateHONodes");
}

void Modeler::MarkHONodes(const int[4], int)
{
    NotAvailable("MarkHONodes");
}

void Modeler::BeginFindSing2L()
{
    NotAvailable("BeginFindSing2L");
}

void Modeler::FindSing2LElement(const int[4])
{
    NotAvailable("FindSing2LElement");
}

void Modeler::EndFindSing2L()
{
    NotAvailable("EndFindSing2L");
}

void Modeler::FindSing3L(const int[4])
{
    NotAvailable("FindSing3L");
}

void Modeler::FindSing4L(const int[4])
{
    NotAvailable("FindSing4L");
}

void Modeler::FindSing5L(const int[4])
{
    NotAvailable("FindSing5L");
}

void Modeler::FindSing6L(const int[4])
{
    NotAvailable("FindSing6L");
}

void Modeler::FixComponentDof(int, const Variable<double>&, const double&)
{
    NotAvailable("FixComponentDof");
}

void Modeler::FreeComponentDof(int, const Variable<double>&)
{
    NotAvailable("FreeComponentDof");
}

void Modeler::CreateLinearSolver(String, String, int, int, double)
{
    NotAvailable("CreateLinearSolver");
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

void Modeler::GenerateVolumeElement(int[4], int)
{
    NotAvailable("GenerateVolumeElement");
}

void Modeler::GenerateSourceElement(const int[4], int)
{
    NotAvailable("GenerateSourceElement");
}

void Modeler::GenerateVolIntElement(const int[4], int)
{
    NotAvailable("GenerateVolIntElement");
}

void Modeler::GenerateSurfIntElement(const int[4], int)
{
    NotAvailable("GenerateSurfIntElement");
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

void Modeler::GenerateProjectionRWPortTE10(const int[4], int)
{
    NotAvailable("GenerateProjectionRWPortTE10");
}

void Modeler::GenerateProjectionCoaxialTEM(const int[4], int)
{
    NotAvailable("GenerateProjectionCoaxialTEM");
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

void Modeler::GetTriangleNodes(const int[3], std::vector<int>&) { NotAvailable("GetTriangleNodes"); }
void Modeler::GetTriangleNodes(const std::vector<int>&, std::vector<int>&) { NotAvailable("GetTriangleNodes"); }
void Modeler::GetEdgeNodes(int, int, std::vector<int>&) { NotAvailable("GetEdgeNodes"); }
void Modeler::GetFaceNodes(int, int, int, std::vector<int>&) { NotAvailable("GetFaceNodes"); }
void Modeler::GetInteriorNode(const int[4], std::vector<int>&) { NotAvailable("GetInteriorNode"); }
void Modeler::CreateEdgeNodes(const int[4]) { NotAvailable("CreateEdgeNodes"); }
void Modeler::CreateFaceNodes(const int[4]) { NotAvailable("CreateFaceNodes"); }
void Modeler::CreateInteriorNode(const int[4]) { NotAvailable("CreateInteriorNode"); }
void Modeler::CreateQuadraticEdgeNode(int, int) { NotAvailable("CreateQuadraticEdgeNode"); }
void Modeler::CreateCubicEdgeNodes(int, int) { NotAvailable("CreateCubicEdgeNodes"); }
void Modeler::CreateQuarticEdgeNodes(int, int) { NotAvailable("CreateQuarticEdgeNodes"); }
void Modeler::CreateCubicFaceNode(int, int, int) { NotAvailable("CreateCubicFaceNode"); }
void Modeler::CreateQuarticFaceNodes(int, int, int) { NotAvailable("CreateQuarticFaceNodes"); }
void Modeler::CreateQuarticInteriorNode(const int[4]) { NotAvailable("CreateQuarticInteriorNode"); }
void Modeler::OrderFaceNodes(const std::vector<int>&, int, int, int, std::vector<int>&) { NotAvailable("OrderFaceNodes"); }
double Modeler::TetrahedronVolume(const NodeList&) const { NotAvailable("TetrahedronVolume"); }
double Modeler::TriangleArea(const NodeList&) const { NotAvailable("TriangleArea"); }
void Modeler::CalculateSurfaceJacobians(std::vector<double>&, const std::vector<double>&, const std::vector<double>&, const NodeList&) const { NotAvailable("CalculateSurfaceJacobians"); }
double Modeler::GetPolarCoordinates(int, double&, double&) const { NotAvailable("GetPolarCoordinates"); }
void Modeler::QuadraticTetraShapeDerivatives(Matrix<double>&, Matrix<double>&, Matrix<double>&, const std::vector<double>&, const std::vector<double>&, const std::vector<double>&) const { NotAvailable("QuadraticTetraShapeDerivatives"); }
void Modeler::QuadraticTetraJacobianDeterminants(std::vector<double>&, const std::vector<double>&, const std::vector<double>&, const std::vector<double>&, const NodeList&) const { NotAvailable("QuadraticTetraJacobianDeterminants"); }
void Modeler::QuadraticTriangleNodeDerivatives(Matrix<double>&, Matrix<double>&) const { NotAvailable("QuadraticTriangleNodeDerivatives"); }
const std::map<int, double>& Modeler::GetSingularLayer(int) const { NotAvailable("GetSingularLayer"); }
void Modeler::FixEzDofs() { NotAvailable("FixEzDofs"); }
void Modeler::FixExEyDofs() { NotAvailable("FixExEyDofs"); }
void Modeler::FixAxisymmetricDofs() { NotAvailable("FixAxisymmetricDofs"); }

}  // namespace Morvek
