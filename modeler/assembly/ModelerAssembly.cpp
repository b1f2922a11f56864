// Element generation and global assembly: each element statement builds one
// transient element and hands its local system to the constraints, which
// rewrite it onto the kept degrees of freedom and add it into the system
// matrix or the right-hand side. The volume elements of the VE
// statements do so in batches (VolumeElementBatch).

#include "modeler/Modeler.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "core/Error.h"
#include "core/PhaseTimers.h"
#include "core/Variables.h"
#include "modeler/assembly/ElementFactory.h"
#include "modeler/assembly/VolumeElementBatch.h"

namespace Morvek {

namespace {

typedef Matrix<std::complex<double> > LocalMatrix;
typedef Vector<std::complex<double> > LocalVector;

// The build's system as the global system of the constraints' one call;
// the queued volume elements are assembled first. The timer of the
// element's own work, when it has one, stops where the add begins.
struct BuildSystem {
    Modeler& modeler;
    PhaseTimer* elementTimer = nullptr;  // not owned

    void AssembleLocalMatrix(const Vector<int>& equationIds, const LocalMatrix& localMatrix)
    {
        if (elementTimer)
            elementTimer->Stop();
        modeler.AssembleLocalMatrix(equationIds, localMatrix);
    }
    void AssembleRightHandSide(const Vector<int>& equationIds, const LocalVector& localRightHandSide)
    {
        if (elementTimer)
            elementTimer->Stop();
        modeler.AssembleRightHandSide(equationIds, localRightHandSide);
    }
};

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

// The far-field and Robin faces: a matrix without contact ties.
void AssembleBoundaryFace(Modeler& modeler, TransientElement& face)
{
    Vector<int> equationIds;
    LocalMatrix localMatrix;
    face.element->FillEquationIds(equationIds);
    face.element->ComputeLocalMatrix(localMatrix);
    BuildSystem system{modeler};
    modeler.GetConstraints().DistributeLocalToGlobal(Constraints::kNoContact, face.nodeIds, equationIds,
                                                     &localMatrix, nullptr, system);
}

// Both port families: the matrix and the excitation, not axisymmetric.
void AssemblePortFace(Modeler& modeler, TransientElement& face)
{
    Vector<int> equationIds;
    LocalMatrix localMatrix;
    LocalVector localRightHandSide;
    face.element->FillEquationIds(equationIds);
    face.element->ComputeLocalMatrix(localMatrix);
    face.element->ComputeRightHandSide(localRightHandSide);
    BuildSystem system{modeler};
    modeler.GetConstraints().DistributeLocalToGlobal(Constraints::kNoAxisymmetricTurn, face.nodeIds, equationIds,
                                                     &localMatrix, &localRightHandSide, system);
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
        PhaseTimer timer(Phase::ElementMatrices, CpuClock::OneThread);
        MakeElement(*this, ElementFamily::Volume, vertexIds, record[4], "VE", volume);
        volume.element->FillEquationIds(equationIds);
        volume.element->ComputeDivergenceCorrection(localMatrix, weight);
        BuildSystem system{*this, &timer};
        constraints.DistributeLocalToGlobal(Constraints::kAllSteps, volume.nodeIds, equationIds, &localMatrix,
                                            nullptr, system);
    }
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

    BuildSystem system{*this};
    constraints.DistributeLocalToGlobal(Constraints::kAllSteps, source.nodeIds, equationIds, nullptr,
                                        &localRightHandSide, system);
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
