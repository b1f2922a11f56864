// Element generation: each element statement builds one transient element
// and hands its local system to the constraints, which rewrite it onto the
// kept degrees of freedom and add it into the system matrix or the
// right-hand side.

#include "modeler/assembly/ElementAssembly.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>

#include <boost/make_shared.hpp>

#include "core/PhaseTimers.h"
#include "core/PropertyFunctions.h"
#include "core/String.h"
#include "core/Variables.h"
#include "elements/MatrixEntry.h"
#include "elements/TetraGeometry.h"
#include "modeler/mesh/BoundaryGeometry.h"

namespace Morvek {

namespace {

// The build's system as the global system of the constraints' one call,
// for an element whose own work is timed: the timer stops where the add
// begins.
struct TimedBuildSystem {
    ElementAssembly& elements;
    PhaseTimer& elementTimer;

    void AssembleLocalMatrix(const Vector<int>& equationIds, const ElementAssembly::LocalMatrix& localMatrix)
    {
        elementTimer.Stop();
        elements.AssembleLocalMatrix(equationIds, localMatrix);
    }
    void AssembleRightHandSide(const Vector<int>& equationIds, const ElementAssembly::LocalVector& localRightHandSide)
    {
        elementTimer.Stop();
        elements.AssembleRightHandSide(equationIds, localRightHandSide);
    }
};

}  // namespace

ElementAssembly::ElementAssembly(const RunSettings& settings, Model& model, const ModelMesh& mesh,
                                 const Constraints& constraints, Assembly& assembly)
    : settings(settings), model(model), mesh(mesh), constraints(constraints), assembly(assembly),
      volumeElements(settings, constraints, assembly)
{
}

void ElementAssembly::MakeElement(ElementFamily family, const int vertexIds[4], int propertyId,
                                  const char* statement, TransientElement& out) const
{
    // The curved classes are quadratic: on the node list of another order
    // they would take its first nodes for mid-edge nodes. The waveguide port
    // has no curved class and follows the order alone.
    if (settings.curvedElements && settings.elementOrder != 2 &&
        family != ElementFamily::RWPortTE10) {
        String message;
        message << statement << ": curved elements (QE) are quadratic, but the element order is "
                << settings.elementOrder;
        throw std::invalid_argument(message);
    }
    const bool tetrahedron = family == ElementFamily::Volume || family == ElementFamily::Source;
    if (tetrahedron)
        mesh.GetTetrahedronNodes(vertexIds, out.nodeIds);
    else
        mesh.GetTriangleNodes(vertexIds, out.nodeIds);
    // High-order nodes that are missing, or were made for another order,
    // would give the element a node list it does not describe.
    const int order = settings.elementOrder;
    const std::size_t expected = tetrahedron ? static_cast<std::size_t>((order + 1) * (order + 2) * (order + 3) / 6)
                                             : static_cast<std::size_t>((order + 1) * (order + 2) / 2);
    if (out.nodeIds.size() != expected) {
        String message;
        message << statement << ": the element has " << out.nodeIds.size() << " nodes, order " << order
                << " needs " << expected << " ("
                << mesh.MissingNodesReason(vertexIds, tetrahedron) << ")";
        throw std::invalid_argument(message);
    }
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
            properties->SetValue(w, boost::shared_ptr<PropertyFunction<double> >(
                                        boost::make_shared<ConstantProperty<double> >(settings.angularFrequency)));
    }
    out.element = CreateElement(family, settings.curvedElements, settings.elementOrder, &out.geometry,
                                properties);
}

void ElementAssembly::AssembleLocalMatrix(const Vector<int>& equationIds, const LocalMatrix& localMatrix)
{
    volumeElements.Flush(nullptr, false);
    assembly.AssembleLocalMatrix(equationIds, localMatrix);
}

void ElementAssembly::AssembleRightHandSide(const Vector<int>& equationIds, const LocalVector& localRightHandSide)
{
    volumeElements.Flush(nullptr, false);
    assembly.AssembleRightHandSide(equationIds, localRightHandSide);
}

void ElementAssembly::AssembleBoundaryFace(TransientElement& face)
{
    Vector<int> equationIds;
    LocalMatrix localMatrix;
    face.element->FillEquationIds(equationIds);
    face.element->ComputeLocalMatrix(localMatrix);
    constraints.DistributeLocalToGlobal(Constraints::kNoContact, face.nodeIds, equationIds, &localMatrix, nullptr,
                                        *this);
}

void ElementAssembly::AssemblePortFace(TransientElement& face)
{
    // Ports are not axisymmetric.
    Vector<int> equationIds;
    LocalMatrix localMatrix;
    LocalVector localRightHandSide;
    face.element->FillEquationIds(equationIds);
    face.element->ComputeLocalMatrix(localMatrix);
    face.element->ComputeRightHandSide(localRightHandSide);
    constraints.DistributeLocalToGlobal(Constraints::kNoAxisymmetricTurn, face.nodeIds, equationIds, &localMatrix,
                                        &localRightHandSide, *this);
}

double ElementAssembly::DivergenceFactor(const int vertexIds[4], int propertyId) const
{
    if (assembly.HasSingularVertex(vertexIds))
        return 0.0;
    if (mesh.InterfaceEdges().empty())
        return 1.0;
    const boost::shared_ptr<Properties> properties = model.GetProperties(propertyId);
    return properties ? std::max(1.0, properties->GetValue(epsilon_real)) : 1.0;
}

void ElementAssembly::PlaceOrder(const int vertexIds[4], int order[4]) const
{
    // The records list their vertices by id. An element beside a plane of
    // doubled nodes names the points on the plane by its own side's ids; by
    // the lowest id at each place it lays the rule as the element of the
    // same places on the other side of the plane, and as the model without
    // the plane, does.
    for (int i = 0; i < 4; ++i)
        order[i] = i;
    std::sort(order, order + 4, [&](int a, int b) {
        const int pa = mesh.PlaceId(vertexIds[a]), pb = mesh.PlaceId(vertexIds[b]);
        return pa != pb ? pa < pb : vertexIds[a] < vertexIds[b];
    });
}

std::vector<std::size_t> ElementAssembly::EdgesNearElement(const Assembly::ElementRecord& record, int vertexIds[4],
                                                          std::vector<boundary::Vec3>& vertices) const
{
    vertices.clear();
    for (int i = 0; i < 4; ++i) {
        vertexIds[i] = record[static_cast<std::size_t>(i)];
        vertices.push_back(boundary::NodeCoordinates(model, vertexIds[i]));
    }
    return assembly.Weights().EdgesNear(vertices);
}

void ElementAssembly::AddDivergenceWeights(const std::vector<Assembly::ElementRecord>& stepElements)
{
    const boundary::DivergenceWeights& weights = assembly.Weights();
    nearEdgeElements.clear();
    if (weights.Empty())
        return;
    std::vector<boundary::Vec3> vertices;  // kept over the elements: no allocation per element
    for (const Assembly::ElementRecord& record : stepElements) {
        int vertexIds[4];
        const std::vector<std::size_t> near = EdgesNearElement(record, vertexIds, vertices);
        if (near.empty())
            continue;
        nearEdgeElements.push_back(record);
        // An element at a singular node was assembled without the divergence
        // term: near an edge it gets the weighted term whole, w div E instead
        // of (w - 1) div E.
        // The correction (weight - 1) div div scales with the element's own
        // factor; one without the term gets the weighted term whole.
        const double factor = DivergenceFactor(vertexIds, record[4]);
        const double scale = factor == 0.0 ? 1.0 : factor;
        const double base = factor == 0.0 ? 1.0 : 0.0;
        const Element::DivergenceWeight weight = [&weights, &near, base, scale](double x, double y, double z) {
            return 1.0 + scale * (base + weights.Weight({x, y, z}, near) - 1.0);
        };
        TransientElement volume;
        Vector<int> equationIds;
        LocalMatrix localMatrix;
        PhaseTimer timer(Phase::ElementMatrices, CpuClock::OneThread);
        MakeElement(ElementFamily::Volume, vertexIds, record[4], "VE", volume);
        volume.element->FillEquationIds(equationIds);
        int order[4];
        PlaceOrder(vertexIds, order);
        volume.element->ComputeDivergenceCorrection(localMatrix, weight, order);
        TimedBuildSystem system{*this, timer};
        constraints.DistributeLocalToGlobal(Constraints::kAllSteps, volume.nodeIds, equationIds, &localMatrix,
                                            nullptr, system);
    }
}

std::vector<double> ElementAssembly::MeasureEdgeDivergence() const
{
    // sqrt(mu0 sum (w div E, div E)_mu / (k^2 sum |E|^2)) over the elements
    // within the weight's reach of each group of edges: nil for the exact
    // field, which has no divergence. The field's energy takes each
    // element's volume times the mean of |E|^2 at its nodes. An element
    // within reach of several groups counts for each.
    const boundary::DivergenceWeights& weights = assembly.Weights();
    const std::vector<std::size_t>& groupOf = assembly.EdgeGroupOfWeightedEdges();
    const std::size_t groups = assembly.EdgeGroupCount();
    std::vector<double> divergence(groups, 0.0), field(groups, 0.0);
    std::vector<boundary::Vec3> vertices;
    std::vector<std::complex<double> > e;
    std::vector<std::size_t> near;
    std::vector<std::size_t> wallEdges;  // the walls' edges among those near an element
    LocalMatrix weighted;
    for (const Assembly::ElementRecord& record : nearEdgeElements) {
        int vertexIds[4];
        const std::vector<std::size_t> edges = EdgesNearElement(record, vertexIds, vertices);
        near.clear();
        wallEdges.clear();
        for (std::size_t i : edges)
            if (i < groupOf.size()) {
                near.push_back(groupOf[i]);
                wallEdges.push_back(i);
            }
        std::sort(near.begin(), near.end());
        near.erase(std::unique(near.begin(), near.end()), near.end());
        if (near.empty())
            continue;
        TransientElement volume;
        MakeElement(ElementFamily::Volume, vertexIds, record[4], "VE", volume);
        const std::size_t n = volume.nodeIds.size();
        e.assign(3 * n, 0.0);
        double squared = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const Node& node = *model.GetNode(volume.nodeIds[i] - 1);
            e[i] = model.GetSolutionStepValue(cEx, node);
            e[n + i] = model.GetSolutionStepValue(cEy, node);
            e[2 * n + i] = model.GetSolutionStepValue(cEz, node);
            squared += std::norm(e[i]) + std::norm(e[n + i]) + std::norm(e[2 * n + i]);
        }
        const double energy = Tetra::Volume(volume.geometry) * squared / static_cast<double>(n);
        // The correction (weight - 1) div div with the weight 1 + w is w div div.
        int order[4];
        PlaceOrder(vertexIds, order);
        volume.element->ComputeDivergenceCorrection(
            weighted,
            [&weights, &wallEdges](double x, double y, double z) { return 1.0 + weights.Weight({x, y, z}, wallEdges); },
            order);
        std::complex<double> form = 0.0;  // e^H D_w e
        for (std::size_t i = 0; i < 3 * n; ++i)
            for (std::size_t j = 0; j < 3 * n; ++j)
                form += std::conj(e[i]) * At(weighted, i, j) * e[j];
        for (std::size_t g : near) {
            field[g] += energy;
            divergence[g] += form.real();
        }
    }
    const double k2 = settings.angularFrequency * settings.angularFrequency * ElementConstants::Mu0TimesEps0;
    std::vector<double> left(groups, 0.0);
    for (std::size_t g = 0; g < groups; ++g)
        if (field[g] > 0.0 && k2 > 0.0)
            left[g] = std::sqrt(std::max(0.0, ElementConstants::Mu0 * divergence[g] / (k2 * field[g])));
    return left;
}

void ElementAssembly::AssembleSourceElement(const int vertexIds[4], int propertyId)
{
    TransientElement source;
    MakeElement(ElementFamily::Source, vertexIds, propertyId, "JE", source);
    assembly.NoteGain();  // a source adds energy of its own

    Vector<int> equationIds;
    LocalVector localRightHandSide;
    source.element->FillEquationIds(equationIds);
    source.element->ComputeRightHandSide(localRightHandSide);
    constraints.DistributeLocalToGlobal(Constraints::kAllSteps, source.nodeIds, equationIds, nullptr,
                                        &localRightHandSide, *this);
}

void ElementAssembly::AssembleFarFieldElement(const int vertexIds[4])
{
    TransientElement face;
    MakeElement(ElementFamily::FarField, vertexIds, 0, "FF", face);
    // The far-field element has no property set; it gets the frequency here.
    face.element->SetAngularFrequency(settings.angularFrequency);
    assembly.AllowLoss();  // the face absorbs what reaches it
    AssembleBoundaryFace(face);
}

void ElementAssembly::AssembleGenRobinElement(const int vertexIds[4], int propertyId)
{
    TransientElement face;
    MakeElement(ElementFamily::GenericRobin, vertexIds, propertyId, "GRC", face);
    assembly.NoteGain();  // its coefficients may make the face active
    AssembleBoundaryFace(face);
}

}  // namespace Morvek
