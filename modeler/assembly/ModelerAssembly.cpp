// Element generation and global assembly: each element statement builds one
// transient element, passes its local system through the transforms of
// constrained, contact, local-frame and axisymmetric nodes, and adds it into
// the system matrix or the right-hand side. The volume elements of the VE
// statements do so in batches (VolumeElementBatch).

#include "modeler/Modeler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "core/Error.h"
#include "core/PhaseTimers.h"
#include "core/Variables.h"
#include "elements/MatrixEntry.h"
#include "modeler/assembly/ElementFactory.h"
#include "modeler/assembly/VolumeElementBatch.h"

namespace Morvek {

namespace {

typedef Matrix<std::complex<double> > LocalMatrix;
typedef Vector<std::complex<double> > LocalVector;

// The right-hand-side twin of ApplyAllConstraints, followed by the contact
// transform of a right-hand side.
void MapSourceOntoKeptNodes(Modeler& modeler, std::vector<int>& nodeIds, Vector<int>& equationIds,
                            LocalVector& localRightHandSide)
{
    const Constraints& constraints = modeler.GetConstraints();
    constraints.ApplyConstraints(1, nodeIds, equationIds, localRightHandSide);
    constraints.ApplyConstraints(2, nodeIds, equationIds, localRightHandSide);
    constraints.ApplyConstraints(1, nodeIds, equationIds, localRightHandSide);
    constraints.ApplyContactToSource(nodeIds, equationIds, localRightHandSide);
}

}  // namespace

namespace {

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
        modeler.GetMesh().GetTriangleNodes(vertexIds, out.nodeIds);
    // High-order nodes that are missing, or were made for another order,
    // would give the element a node list it does not describe.
    const int order = modeler.GetElementOrder();
    const std::size_t expected = tetrahedron ? static_cast<std::size_t>((order + 1) * (order + 2) * (order + 3) / 6)
                                             : static_cast<std::size_t>((order + 1) * (order + 2) / 2);
    if (out.nodeIds.size() != expected) {
        String message;
        message << statement << ": the element has " << out.nodeIds.size() << " nodes, order " << order
                << " needs " << expected << " ("
                << modeler.GetMesh().MissingNodesReason(vertexIds, tetrahedron) << ")";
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
    modeler.GetWalls().RotateLocalMatrix(nodeIds, localMatrix);
    modeler.GetWalls().TransformAxisymmetricMatrix(nodeIds, localMatrix);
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
    ApplyAllConstraints(modeler.GetConstraints(), face.nodeIds, equationIds, localMatrix);
    TurnAndAssemble(modeler, face.nodeIds, equationIds, localMatrix);
}

// Both port families: the matrix through the periodic constraints, contact
// and the local frames like a volume element, the excitation through the
// twins of those steps like a source element. Ports are not axisymmetric.
void AssemblePortFace(Modeler& modeler, TransientElement& face)
{
    Vector<int> equationIds;
    LocalMatrix localMatrix;
    LocalVector localRightHandSide;
    face.element->FillEquationIds(equationIds);
    face.element->ComputeLocalMatrix(localMatrix);
    face.element->ComputeRightHandSide(localRightHandSide);

    // The steps rewrite the node and equation lists; the right-hand side
    // goes through them with lists of its own.
    std::vector<int> sourceNodeIds = face.nodeIds;
    Vector<int> sourceEquationIds = equationIds;

    ApplyAllConstraints(modeler.GetConstraints(), face.nodeIds, equationIds, localMatrix);
    modeler.GetConstraints().ApplyContactToElement(face.nodeIds, equationIds, localMatrix);
    modeler.GetWalls().RotateLocalMatrix(face.nodeIds, localMatrix);
    modeler.AssembleLocalMatrix(equationIds, localMatrix);

    MapSourceOntoKeptNodes(modeler, sourceNodeIds, sourceEquationIds, localRightHandSide);
    modeler.GetWalls().RotateRightHandSide(sourceNodeIds, localRightHandSide);
    modeler.AssembleRightHandSide(sourceEquationIds, localRightHandSide);
}

}  // namespace

void Modeler::GenerateVolumeElement(int vertexIds[4], int propertyId)
{
    VolumeElementSource source;
    std::copy(vertexIds, vertexIds + 4, source.vertexIds);
    source.propertyId = propertyId;
    QueueVolumeElement(vertexIds, propertyId, source);
    FlushVolumeElements(nullptr, false);
}

void Modeler::QueueVolumeElement(int vertexIds[4], int propertyId, const VolumeElementSource& source)
{
    const PhaseTimer timer(Phase::ElementMatrices, CpuClock::OneThread);
    TransientElement& volume = volumeElements.Open(source);
    try {
        MakeElement(*this, ElementFamily::Volume, vertexIds, propertyId, "VE", volume);
        meshElements.RecordVolumeElement(vertexIds, propertyId);
        checks.NoteCellLength(vertexIds, propertyId);
        walls.AddReentrantEdgeElement(vertexIds);
        // The divergence term is left out around singular nodes.
        volume.element->SetDivergenceFactor(assembly.HasSingularVertex(vertexIds) ? 0.0 : 1.0);
    } catch (...) {
        volumeElements.Drop();
        throw;
    }
    volumeElements.Close();
}

void Modeler::AddDivergenceWeights()
{
    const boundary::DivergenceWeights& weights = assembly.Weights();
    nearEdgeElements.clear();
    if (weights.Empty())
        return;
    std::vector<boundary::Vec3> vertices;  // kept over the elements: no allocation per element
    for (const std::array<int, 5>& record : meshElements.StepElements()) {
        int vertexIds[4] = {record[0], record[1], record[2], record[3]};
        vertices.clear();
        for (int id : vertexIds)
            vertices.push_back(boundary::NodeCoordinates(*model, id));
        const std::vector<std::size_t> near = weights.EdgesNear(vertices);
        if (near.empty())
            continue;
        nearEdgeElements.push_back(record);
        // An element at a singular node was assembled without the divergence
        // term: near an edge it gets the weighted term whole, w div E instead
        // of (w - 1) div E.
        const double base = assembly.HasSingularVertex(vertexIds) ? 1.0 : 0.0;
        const Element::DivergenceWeight weight = [&weights, &near, base](double x, double y, double z) {
            return base + weights.Weight({x, y, z}, near);
        };
        TransientElement volume;
        Vector<int> equationIds;
        LocalMatrix localMatrix;
        {
            const PhaseTimer timer(Phase::ElementMatrices, CpuClock::OneThread);
            MakeElement(*this, ElementFamily::Volume, vertexIds, record[4], "VE", volume);
            volume.element->FillEquationIds(equationIds);
            volume.element->ComputeDivergenceCorrection(localMatrix, weight);
            ApplyAllConstraints(constraints, volume.nodeIds, equationIds, localMatrix);
            constraints.ApplyContactToElement(volume.nodeIds, equationIds, localMatrix);
        }
        TurnAndAssemble(*this, volume.nodeIds, equationIds, localMatrix);
    }
}

double Modeler::MeasureEdgeDivergence()
{
    // sqrt(mu0 sum (w div E, div E)_mu / (k^2 sum |E|^2)) over the elements
    // within the weight's reach of the edges: nil for the exact field, which
    // has no divergence. The field's energy takes each element's volume times
    // the mean of |E|^2 at its nodes.
    const boundary::DivergenceWeights& weights = assembly.Weights();
    double divergence = 0.0, field = 0.0;
    std::vector<boundary::Vec3> vertices;
    std::vector<std::complex<double> > e;
    LocalMatrix weighted;
    for (const std::array<int, 5>& record : nearEdgeElements) {
        int vertexIds[4] = {record[0], record[1], record[2], record[3]};
        vertices.clear();
        for (int id : vertexIds)
            vertices.push_back(boundary::NodeCoordinates(*model, id));
        const std::vector<std::size_t> near = weights.EdgesNear(vertices);
        TransientElement volume;
        MakeElement(*this, ElementFamily::Volume, vertexIds, record[4], "VE", volume);
        const std::size_t n = volume.nodeIds.size();
        e.assign(3 * n, 0.0);
        double squared = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const Node& node = *model->GetNode(volume.nodeIds[i] - 1);
            e[i] = model->GetSolutionStepValue(cEx, node);
            e[n + i] = model->GetSolutionStepValue(cEy, node);
            e[2 * n + i] = model->GetSolutionStepValue(cEz, node);
            squared += std::norm(e[i]) + std::norm(e[n + i]) + std::norm(e[2 * n + i]);
        }
        const boundary::Vec3 b = boundary::Difference(vertices[1], vertices[0]);
        const boundary::Vec3 c = boundary::Difference(vertices[2], vertices[0]);
        const boundary::Vec3 d = boundary::Difference(vertices[3], vertices[0]);
        const double size = std::fabs(b[0] * (c[1] * d[2] - c[2] * d[1]) - b[1] * (c[0] * d[2] - c[2] * d[0]) +
                                      b[2] * (c[0] * d[1] - c[1] * d[0])) / 6.0;
        field += size * squared / static_cast<double>(n);
        // The correction (weight - 1) div div with the weight 1 + w is w div div.
        volume.element->ComputeDivergenceCorrection(
            weighted, [&weights, &near](double x, double y, double z) { return 1.0 + weights.Weight({x, y, z}, near); });
        std::complex<double> form = 0.0;  // e^H D_w e
        for (std::size_t i = 0; i < 3 * n; ++i)
            for (std::size_t j = 0; j < 3 * n; ++j)
                form += std::conj(e[i]) * At(weighted, i, j) * e[j];
        divergence += form.real();
    }
    const double k2 = settings.angularFrequency * settings.angularFrequency * ElementConstants::Mu0TimesEps0;
    if (!(field > 0.0) || !(k2 > 0.0))
        return 0.0;
    return std::sqrt(std::max(0.0, ElementConstants::Mu0 * divergence / (k2 * field)));
}

void Modeler::GenerateSourceElement(const int vertexIds[4], int propertyId)
{
    TransientElement source;
    MakeElement(*this, ElementFamily::Source, vertexIds, propertyId, "JE", source);
    assembly.NoteGain();  // a source adds energy of its own

    Vector<int> equationIds;
    LocalVector localRightHandSide;
    source.element->FillEquationIds(equationIds);
    source.element->ComputeRightHandSide(localRightHandSide);

    std::vector<int>& nodeIds = source.nodeIds;
    MapSourceOntoKeptNodes(*this, nodeIds, equationIds, localRightHandSide);
    walls.RotateRightHandSide(nodeIds, localRightHandSide);
    walls.TransformAxisymmetricRightHandSide(nodeIds, localRightHandSide);

    AssembleRightHandSide(equationIds, localRightHandSide);
}

void Modeler::GenerateFarFieldElement(const int vertexIds[4])
{
    TransientElement face;
    MakeElement(*this, ElementFamily::FarField, vertexIds, 0, "FF", face);
    // The far-field element has no property set; it gets the frequency here.
    face.element->SetAngularFrequency(settings.angularFrequency);
    assembly.AllowLoss();  // the face absorbs what reaches it
    AssembleBoundaryFace(*this, face);
}

void Modeler::GenerateGenRobinElement(const int vertexIds[4], int propertyId)
{
    TransientElement face;
    MakeElement(*this, ElementFamily::GenericRobin, vertexIds, propertyId, "GRC", face);
    assembly.NoteGain();  // its coefficients may make the face active
    AssembleBoundaryFace(*this, face);
}

void Modeler::GenerateRWPortTE10Element(const int vertexIds[4], int propertyId)
{
    ports.RequirePortFaceArea(vertexIds, "RWP");
    TransientElement face;
    MakeElement(*this, ElementFamily::RWPortTE10, vertexIds, propertyId, "RWP", face);
    RecordPortFace("RWP", vertexIds, propertyId, face.geometry, model->GetProperties(propertyId),
                   face.element->GetPortNumber(), false);
    AssemblePortFace(*this, face);
}

void Modeler::GenerateCoaxPortTEMElement(const int vertexIds[4], int propertyId)
{
    ports.RequirePortFaceArea(vertexIds, "COP");
    TransientElement face;
    MakeElement(*this, ElementFamily::CoaxialPortTEM, vertexIds, propertyId, "COP", face);
    RecordPortFace("COP", vertexIds, propertyId, face.geometry, model->GetProperties(propertyId),
                   face.element->GetPortNumber(), false);
    RecordCoaxialLineFace(face.geometry, *model->GetProperties(propertyId), face.element->GetPortNumber());
    AssemblePortFace(*this, face);
}

}  // namespace Morvek
