// Element generation and global assembly: each element statement builds one
// transient element, passes its local system through the transforms of
// constrained, contact, local-frame and axisymmetric nodes, and adds it into
// the system matrix or the right-hand side.

#include "modeler/Modeler.h"

#include <stdexcept>

#include "core/PhaseTimers.h"
#include "core/Variables.h"
#include "modeler/ElementFactory.h"

namespace Morvek {

namespace {

typedef Matrix<std::complex<double> > LocalMatrix;
typedef Vector<std::complex<double> > LocalVector;

// The periodic constraints of both families: the first family, the second,
// then the first again for the masters that the second brought in.
void ApplyAllConstraints(Modeler& modeler, std::vector<int>& nodeIds, Vector<int>& equationIds,
                         LocalMatrix& localMatrix)
{
    modeler.ApplyConstraintsXY(nodeIds, equationIds, localMatrix);
    modeler.ApplyConstraintsRZ(nodeIds, equationIds, localMatrix);
    modeler.ApplyConstraintsXY(nodeIds, equationIds, localMatrix);
}

// Exactly zero in both parts; a negative zero is zero, a NaN is not.
bool IsExactZero(const std::complex<double>& v)
{
    return v.real() == 0.0 && v.imag() == 0.0;
}

}  // namespace

void Modeler::AssembleLocalMatrix(const Vector<int>& equationIds, const LocalMatrix& localMatrix)
{
    const PhaseTimer timer(Phase::MatrixEntries);
    const int n = freeEquationCount;
    const std::size_t m = equationIds.size();
    if (localMatrix.Rows() < m || localMatrix.Columns() < m) {
        String message;
        message << "local matrix of " << localMatrix.Rows() << " x " << localMatrix.Columns()
                << " entries for " << m << " equation ids";
        throw std::logic_error(message);
    }
    for (std::size_t j = 0; j < m; ++j) {
        const int r = equationIds[j];
        if (r >= n)
            continue;
        const LocalVector& row = localMatrix[static_cast<unsigned>(j)];
        for (std::size_t k = 0; k < m; ++k) {
            const int c = equationIds[k];
            // Upper triangle of the free equations only.
            if (r <= c && c < n && !IsExactZero(row[k]))
                systemMatrix.At(r, c) += row[k];
        }
    }
}

void Modeler::AssembleRightHandSide(const Vector<int>& equationIds, const LocalVector& localRightHandSide)
{
    const std::size_t m = equationIds.size();
    if (localRightHandSide.size() < m) {
        String message;
        message << "local right-hand side of " << localRightHandSide.size() << " entries for " << m
                << " equation ids";
        throw std::logic_error(message);
    }
    for (std::size_t j = 0; j < m; ++j) {
        const int r = equationIds[j];
        if (r < freeEquationCount) {
            if (r < 0 || static_cast<std::size_t>(r) >= rightHandSide.size()) {
                String message;
                message << "equation id " << r << " outside the right-hand side of "
                        << rightHandSide.size() << " entries";
                throw std::out_of_range(message);
            }
            rightHandSide[static_cast<std::size_t>(r)] += localRightHandSide[j];
        }
    }
}

namespace {

// One transient element with the node list it borrows; the element is
// released before its node list.
struct TransientElement {
    std::vector<int> nodeIds;
    Modeler::NodeList geometry;
    boost::shared_ptr<Element> element;
};

// Builds the element of the family for the current order and curved flag
// over the full node list of its tetrahedron or triangle. Families with a
// property set need one for the id; those that read the frequency from it
// get the current one stored as w first.
void MakeElement(Modeler& modeler, ElementFamily family, const int vertexIds[4], int propertyId,
                 const char* statement, TransientElement& out)
{
    // The curved classes are quadratic: on the node list of another order
    // they would take its first nodes for mid-edge nodes. The waveguide port
    // has no curved class and follows the order alone.
    if (modeler.GetCurvedElements() && modeler.GetElementOrder() != 2 &&
        family != ElementFamily::RWPortTE10) {
        String message;
        message << statement << ": curved elements (QE) are quadratic, but the element order is "
                << modeler.GetElementOrder();
        throw std::invalid_argument(message);
    }
    const bool tetrahedron = family == ElementFamily::Volume || family == ElementFamily::Source;
    if (tetrahedron)
        modeler.GetTetrahedronNodes(vertexIds, out.nodeIds);
    else
        modeler.GetTriangleNodes(vertexIds, out.nodeIds);
    // High-order nodes that are missing, or were made for another order,
    // would give the element a node list it does not describe.
    const int order = modeler.GetElementOrder();
    const std::size_t expected = tetrahedron ? static_cast<std::size_t>((order + 1) * (order + 2) * (order + 3) / 6)
                                             : static_cast<std::size_t>((order + 1) * (order + 2) / 2);
    if (out.nodeIds.size() != expected) {
        String message;
        message << statement << ": the element has " << out.nodeIds.size() << " nodes, order " << order
                << " needs " << expected << " (are the high-order nodes made for this order?)";
        throw std::invalid_argument(message);
    }
    Model& model = *modeler.GetModel();
    out.geometry.reserve(out.nodeIds.size());
    for (int id : out.nodeIds)
        out.geometry.push_back(model.GetNode(id - 1));

    boost::shared_ptr<Properties> properties;
    if (family != ElementFamily::FarField) {
        properties = model.GetProperties(propertyId);
        if (!properties) {
            // An element built on the empty set would see no material value,
            // nor the frequency stored afterwards.
            String message;
            message << statement << ": property id " << propertyId << " has no property set";
            throw std::invalid_argument(message);
        }
        if (family != ElementFamily::GenericRobin)
            modeler.SetConstantProperty(propertyId, w, modeler.GetFrequency());
    }
    out.element = CreateElement(family, modeler.GetCurvedElements(), modeler.GetElementOrder(), &out.geometry,
                                properties);
}

// The matrix chain of the volume, far-field and Robin elements after the
// periodic constraints: local frames, then the axisymmetric formulation.
void TurnAndAssemble(Modeler& modeler, const std::vector<int>& nodeIds, const Vector<int>& equationIds,
                     LocalMatrix& localMatrix)
{
    modeler.RotateLocalMatrix(nodeIds, localMatrix);
    modeler.TransformAxisymmetricMatrix(nodeIds, localMatrix);
    modeler.AssembleLocalMatrix(equationIds, localMatrix);
}

// The far-field and Robin faces: constraints, frames, axisymmetric
// formulation; no contact transform.
void AssembleBoundaryFace(Modeler& modeler, TransientElement& face)
{
    Vector<int> equationIds;
    LocalMatrix localMatrix;
    face.element->FillEquationIds(equationIds);
    face.element->ComputeLocalMatrix(localMatrix);
    ApplyAllConstraints(modeler, face.nodeIds, equationIds, localMatrix);
    TurnAndAssemble(modeler, face.nodeIds, equationIds, localMatrix);
}

// Both port families: matrix and right-hand side, turned into the local
// frames only (ports are neither constrained nor axisymmetric).
void AssemblePortFace(Modeler& modeler, TransientElement& face)
{
    Vector<int> equationIds;
    LocalMatrix localMatrix;
    LocalVector localRightHandSide;
    face.element->FillEquationIds(equationIds);
    face.element->ComputeLocalMatrix(localMatrix);
    face.element->ComputeRightHandSide(localRightHandSide);

    modeler.RotateLocalMatrix(face.nodeIds, localMatrix);
    modeler.RotateRightHandSide(face.nodeIds, localRightHandSide);

    modeler.AssembleLocalMatrix(equationIds, localMatrix);
    modeler.AssembleRightHandSide(equationIds, localRightHandSide);
}

}  // namespace

bool Modeler::HasSingularVertex(const int vertexIds[4]) const
{
    for (int i = 0; i < 4; ++i) {
        if (singularNodes.count(vertexIds[i]))
            return true;
        for (const auto& layer : singularLayers)
            if (layer.count(vertexIds[i]))
                return true;
    }
    return false;
}

void Modeler::GenerateVolumeElement(int vertexIds[4], int propertyId)
{
    TransientElement volume;
    Vector<int> equationIds;
    LocalMatrix localMatrix;
    {
        const PhaseTimer timer(Phase::ElementMatrices);
        MakeElement(*this, ElementFamily::Volume, vertexIds, propertyId, "VE", volume);
        // The divergence term is left out around singular nodes.
        volume.element->SetDivergenceFactor(HasSingularVertex(vertexIds) ? 0.0 : 1.0);
        volume.element->FillEquationIds(equationIds);
        volume.element->ComputeLocalMatrix(localMatrix);
        ApplyAllConstraints(*this, volume.nodeIds, equationIds, localMatrix);
        ApplyContactToElement(volume.nodeIds, equationIds, localMatrix);
    }
    TurnAndAssemble(*this, volume.nodeIds, equationIds, localMatrix);
}

void Modeler::GenerateSourceElement(const int vertexIds[4], int propertyId)
{
    TransientElement source;
    MakeElement(*this, ElementFamily::Source, vertexIds, propertyId, "JE", source);

    Vector<int> equationIds;
    LocalVector localRightHandSide;
    source.element->FillEquationIds(equationIds);
    source.element->ComputeRightHandSide(localRightHandSide);

    std::vector<int>& nodeIds = source.nodeIds;
    ApplySourceConstraintsXY(nodeIds, equationIds, localRightHandSide);
    ApplySourceConstraintsRZ(nodeIds, equationIds, localRightHandSide);
    ApplySourceConstraintsXY(nodeIds, equationIds, localRightHandSide);
    ApplyContactToSource(nodeIds, equationIds, localRightHandSide);
    RotateRightHandSide(nodeIds, localRightHandSide);
    TransformAxisymmetricRightHandSide(nodeIds, localRightHandSide);

    AssembleRightHandSide(equationIds, localRightHandSide);
}

void Modeler::GenerateFarFieldElement(const int vertexIds[4])
{
    TransientElement face;
    MakeElement(*this, ElementFamily::FarField, vertexIds, 0, "FF", face);
    // The far-field element has no property set; it gets the frequency here.
    face.element->SetAngularFrequency(angularFrequency);
    AssembleBoundaryFace(*this, face);
}

void Modeler::GenerateGenRobinElement(const int vertexIds[4], int propertyId)
{
    TransientElement face;
    MakeElement(*this, ElementFamily::GenericRobin, vertexIds, propertyId, "GRC", face);
    AssembleBoundaryFace(*this, face);
}

void Modeler::GenerateRWPortTE10Element(const int vertexIds[4], int propertyId)
{
    TransientElement face;
    MakeElement(*this, ElementFamily::RWPortTE10, vertexIds, propertyId, "RWP", face);
    AssemblePortFace(*this, face);
}

void Modeler::GenerateCoaxPortTEMElement(const int vertexIds[4], int propertyId)
{
    TransientElement face;
    MakeElement(*this, ElementFamily::CoaxialPortTEM, vertexIds, propertyId, "COP", face);
    AssemblePortFace(*this, face);
}

}  // namespace Morvek
