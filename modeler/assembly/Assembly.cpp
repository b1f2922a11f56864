// The assembly part: the system of the build and its assembly from local
// systems, the singular layers, the weights of the divergence term near the
// re-entrant edges of the walls, and the energy of what was assembled.

#include "modeler/assembly/Assembly.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/Error.h"
#include "core/LargePages.h"
#include "core/PhaseTimers.h"
#include "core/Variables.h"
#include "elements/Element.h"
#include "modeler/mesh/InterfaceContrast.h"
#include "solvers/ParallelBlocks.h"

namespace Morvek {

namespace {

typedef Matrix<std::complex<double> > LocalMatrix;
typedef Vector<std::complex<double> > LocalVector;

// Exactly zero in both parts; a negative zero is zero, a NaN is not.
bool IsExactZero(const std::complex<double>& v)
{
    return v.real() == 0.0 && v.imag() == 0.0;
}

// The equations are numbered by the build start, and a solve releases the
// system until the next frequency step or build start sizes it again.
void RequireOpenSystem(const Vector<int>& equationIds, std::size_t rows, int freeEquations)
{
    for (const int id : equationIds) {
        if (id < 0)
            throw std::logic_error(
                "an element is assembled before its equations are numbered: an ElementsGroup "
                "statement must start the build before the elements (is it missing?)");
    }
    if (rows < static_cast<std::size_t>(freeEquations))
        throw std::logic_error(
            "an element is assembled into a linear system that a solve has already released: "
            "a new build needs an ElementsGroup statement before it (is Build run twice, or from "
            "one of its own side files?)");
}

// One element's step of building layer `layer` (1 to 5) from the layer
// inside it; layer 0 is the map of singular nodes.
void LayerStep(const std::map<int, double>& innerNodes,
               std::array<std::map<int, double>, 5>& layers, int layer, const int vertexIds[4])
{
    auto inner = [&](int k) -> const std::map<int, double>& {
        return k == 0 ? innerNodes : layers[static_cast<std::size_t>(k - 1)];
    };
    // Elements touching a layer further inside belong to those layers.
    for (int k = 0; k <= layer - 2; ++k)
        for (int i = 0; i < 4; ++i)
            if (inner(k).count(vertexIds[i]))
                return;
    const std::map<int, double>& previous = inner(layer - 1);
    double value = layer;
    for (int i = 0; i < 4; ++i) {
        const auto found = previous.find(vertexIds[i]);
        if (found != previous.end() && value < found->second)
            value = found->second;
    }
    if (!(value > layer))
        return;
    std::map<int, double>& target = layers[static_cast<std::size_t>(layer - 1)];
    for (int i = 0; i < 4; ++i)
        if (!previous.count(vertexIds[i]))
            target[vertexIds[i]] = value;
}

// The reach R of the weight times the wavenumber at the edge. The
// weight lowers the divergence term's hold on the gradient fields near the
// edges; beyond k R of about 1.5 some of them resonate below the frequency
// and the answer jumps from one frequency to the next (an E-plane step at
// 8 cells across b: smooth from 8 to 12 GHz at k R 1.26, a resonance at
// 10.5 GHz at k R 1.65). Within that bound a wider reach lets the field
// follow the singularity over more cells: 1.1 brings the step within 0.016
// of the edge-element answer at 8 cells and 0.006 at 16.
const double kReachTimesWavenumber = 1.1;

// w = (d / R)^2: of the exponents tried from 1 to 2 (above the least the
// singularity allows, 2/3 at a 270-degree edge), the largest gave the
// answers closest to edge elements on the step and the bends.
const double kWeightExponent = 2.0;

// The weight at the sharp edges of material interfaces (and at the rims
// where such an interface meets a wall): R = 0.9 / k in the denser material,
// w = (d / R)^8. Measured against edge elements on gmsh meshes at lc 2 mm
// over 9-11 GHz by 0.1 GHz: a wider reach, or the powers 4 and 6, let
// gradient fields of the piece resonate inside the band (R = 1.1 / k with
// the power 6: a false peak of 0.95 on the layer at 9.1 GHz; R = 1.5 / k:
// 0.39 on the block); a narrower reach, or the power 2 of the walls' edges,
// holds the field at the edges too firmly (R = 0.7 / k: the block 0.06-0.07
// off at every step; the power 2: 0.08-0.10 off).
const double kInterfaceReachTimesWavenumber = 0.9;
const double kInterfaceWeightExponent = 8.0;
// The reach at an interface edge is at least the edge's own length: where
// less than one cell spans 0.9 / k the weight fell within the first cells
// only and the coarse meshes were further off than with the term switched
// off. At 3 mm cells (8.5 / 10 / 11.5 GHz) the block on the wall goes from
// 0.077 / 0.088 / 0.097 to 0.046 / 0.022 / 0.016 off, the layer from 0.089 /
// 0.10 / 0.14 to 0.074 / 0.060 / 0.054, a piece on a layer (9 / 10 / 11 GHz)
// from 0.24 / 0.27 / 0.30 to 0.15 / 0.098 / 0.096; at 2 mm it rarely
// exceeds 0.9 / k and changes the answers by 0.01 or less. 0.8 edge lengths
// changed little at 3 mm, 1.2 and the mean length of the cells' edges at the
// vertices brought false peaks there (the block 0.28 off at 10 GHz).
const double kInterfaceLeastReachTimesEdge = 1.0;

// Fewer cells than this across the reach leave the answer far off, however
// little divergence the solved field keeps, at orders 1 and 2 (the gmsh
// bend at order 2: 0.1 to 0.5 off at 1.7 to 2.5 cells, within 0.04 at 3.3).
const double kCellsAcrossReach = 3.0;
// Orders 3 and 4 resolve more of the singular field per cell: at order 3
// the E-plane steps were within 0.002 to 0.010 of edge elements at 2.3 to
// 3.1 cells (0.036 to 0.066 at order 2) and 0.014 to 0.020 off at 1.6 to
// 2.1.
const double kCellsAcrossReachHighOrder = 2.2;

// A solved field that keeps less divergence than this next to the edges
// has come to them, however few cells span the reach: every model warned
// for its cells kept 0.27 or more, and a gmsh round inductive post, whose
// triangulated facets crease across the field, kept 0.015 to 0.04 at 2.4
// to 3.2 cells and was within 0.009 of edge elements.
const double kNegligibleDivergence = 0.1;

// The divergence left in the solved field next to the edges, in k |E|,
// from which the answer there may not have converged. On structured and
// gmsh meshes at orders 1 to 3, every model at 0.26 or less was within
// 0.016 of edge elements, and all at 0.29 or more but one were 0.011 to
// 0.95 off (a capacitive post within 0.003 kept 0.54: the corners of its
// faceted tip keep a divergence of their own).
const double kDivergenceLeft = 0.28;

// Nodes named in the warning.
const std::size_t kNamedEdgeNodes = 6;

// Where less of the solved field next to the edges than this crosses them,
// the field runs along the edges, is not singular there, and a coarse mesh
// along them costs nothing.
const double kCrossingShare = 0.1;

std::pair<int, int> EdgeKey(int a, int b)
{
    return a < b ? std::make_pair(a, b) : std::make_pair(b, a);
}

}  // namespace

Assembly::Assembly(const RunSettings& settings, Model& model, const ModelMesh& mesh)
    : settings(settings), model(model), mesh(mesh)
{
}

void Assembly::SizeSystem(int freeEquations)
{
    freeEquationCount = freeEquations;
    const std::complex<double> zero(0.0, 0.0);
    const std::size_t n = static_cast<std::size_t>(freeEquationCount);
    NotingOutOfMemory("a vector", n, "entries", [&] {
        ResizeInLargePages(solution, n, zero);
        ResizeInLargePages(rightHandSide, n, zero);
    });
    // Rows that stay keep their entries.
    NotingOutOfMemory("the system matrix", n, "equations",
                      [&] { systemMatrix.Resize(static_cast<unsigned>(freeEquationCount)); });
}

void Assembly::ReopenSystem()
{
    const std::size_t size = static_cast<std::size_t>(freeEquationCount > 0 ? freeEquationCount : 0);
    rightHandSide.resize(size, std::complex<double>(0.0, 0.0));
    if (systemMatrix.Size() != size)
        systemMatrix.Resize(static_cast<unsigned>(size));
}

void Assembly::ReleaseSystem()
{
    systemMatrix.Release();
    rightHandSide.Release();
}

void Assembly::AssembleLocalMatrix(const Vector<int>& equationIds, const LocalMatrix& localMatrix)
{
    const PhaseTimer timer(Phase::MatrixEntries, CpuClock::OneThread);
    static thread_local RowShares shares;
    shares.Clear();
    GatherRowShares(equationIds, localMatrix, shares);
    // A small system is filled on fewer threads, as it is solved.
    systemMatrix.SetFillThreads(SystemThreads(settings.threadCount, static_cast<std::size_t>(freeEquationCount)));
    for (std::size_t s = 0; s < shares.Shares(); ++s) {
        const std::size_t at = shares.begin[s];
        NotingOutOfMemory("the system matrix", static_cast<std::size_t>(freeEquationCount), "equations", [&] {
            systemMatrix.QueueSortedToRow(static_cast<int>(shares.rows[s]), shares.begin[s + 1] - at,
                                          shares.columns.data() + at, shares.values.data() + at,
                                          shares.touch.data() + at);
        });
    }
}

void Assembly::GatherRowShares(const Vector<int>& equationIds, const LocalMatrix& localMatrix,
                               RowShares& shares) const
{
    RequireOpenSystem(equationIds, systemMatrix.Size(), freeEquationCount);
    const int n = freeEquationCount;
    const std::size_t m = equationIds.size();
    if (localMatrix.Rows() < m || localMatrix.Columns() < m) {
        String message;
        message << "local matrix of " << localMatrix.Rows() << " x " << localMatrix.Columns()
                << " entries for " << m << " equation ids";
        throw std::logic_error(message);
    }
    // The local positions of the free equations ordered by equation id (equal
    // ids keep their local order): every row's share then comes out sorted by
    // column and is added with one merge through its row.
    static thread_local std::vector<std::uint32_t> byId;
    byId.clear();
    for (std::size_t k = 0; k < m; ++k)
        if (equationIds[k] < n)  // no id is negative once the system is open
            byId.push_back(static_cast<std::uint32_t>(k));
    std::stable_sort(byId.begin(), byId.end(), [&](std::uint32_t a, std::uint32_t b) {
        return equationIds[a] < equationIds[b];
    });
    for (std::size_t j = 0; j < m; ++j) {
        const int r = equationIds[j];
        if (r >= n)
            continue;
        const LocalVector& row = localMatrix[static_cast<unsigned>(j)];
        // Upper triangle of the free equations only; exact zeros make no entry.
        const std::size_t first = shares.columns.size();
        for (std::uint32_t k : byId) {
            const int c = equationIds[k];
            if (r <= c && !IsExactZero(row[k])) {
                shares.columns.push_back(static_cast<std::uint32_t>(c));
                shares.values.push_back(row[k]);
                shares.touch.push_back(k);
            }
        }
        const std::size_t count = shares.columns.size() - first;
        if (count == 0)
            continue;
        systemMatrix.CheckShare(r, count, shares.columns.data() + first);
        shares.rows.push_back(static_cast<std::uint32_t>(r));
        shares.begin.push_back(shares.columns.size());
    }
}

void Assembly::AddRowShares(const RowShares* lists, std::size_t count)
{
    const int threads = SystemThreads(settings.threadCount, static_cast<std::size_t>(freeEquationCount));
    NotingOutOfMemory("the system matrix", static_cast<std::size_t>(freeEquationCount), "equations",
                      [&] { systemMatrix.AddRowShares(lists, count, threads); });
}

void Assembly::AssembleRightHandSide(const Vector<int>& equationIds, const LocalVector& localRightHandSide)
{
    RequireOpenSystem(equationIds, rightHandSide.size(), freeEquationCount);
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

const std::map<int, double>& Assembly::SingularLayer(int layer) const
{
    if (layer < 1 || layer > static_cast<int>(singularLayers.size())) {
        String message;
        message << "singular layer " << layer << " does not exist: layers are 1 to "
                << static_cast<int>(singularLayers.size());
        throw std::out_of_range(message);
    }
    return singularLayers[static_cast<std::size_t>(layer - 1)];
}

void Assembly::AddToSingularLayer(int layer, const int vertexIds[4])
{
    LayerStep(singularNodes, singularLayers, layer, vertexIds);
}

bool Assembly::HasSingularVertex(const int vertexIds[4]) const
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

void Assembly::FindDivergenceWeights(const boundary::ReentrantEdgeCheck& reentrantEdges,
                                     const std::vector<ElementRecord>& elements)
{
    // The edges are gathered once per build start and kept with their
    // reach times the frequency; every step takes its reach from its own
    // frequency.
    const double omega = settings.angularFrequency;
    if (!reentrantEdges.Gathered()) {
        if (edgesTimesFrequency.empty())
            AppendInterfaceEdges(reentrantEdges);
        SetWeightsAt(omega);
        return;
    }
    std::vector<std::pair<std::pair<int, int>, double> > found = reentrantEdges.ReentrantEdges(model);
    for (const auto& corner : reentrantEdges.PolygonCornerEdges(model))
        found.push_back(corner);
    edgesTimesFrequency.clear();
    edgeGroups.clear();
    edgeGroupOf.clear();
    if (found.empty()) {
        AppendInterfaceEdges(reentrantEdges);
        SetWeightsAt(omega);
        return;
    }

    // The connected groups of the edges: edges that share a vertex or an
    // element belong to one group (a bend's corner line, a post's tip
    // circle, the two rims of a thin plate, the seams of a faceted post),
    // whose solved field is judged apart from the others'.
    std::map<int, int> parent;
    const auto root = [&parent](int v) {
        while (parent[v] != v)
            v = parent[v] = parent[parent[v]];
        return v;
    };
    for (const auto& entry : found) {
        parent.emplace(entry.first.first, entry.first.first);
        parent.emplace(entry.first.second, entry.first.second);
    }
    const auto join = [&](int a, int b) {
        a = root(a);
        b = root(b);
        if (a != b)
            parent[std::max(a, b)] = std::min(a, b);
    };
    for (const auto& entry : found)
        join(entry.first.first, entry.first.second);
    for (const std::array<int, 5>& element : elements) {
        int first = 0;
        for (int i = 0; i < 4; ++i)
            if (parent.count(element[i])) {
                if (first)
                    join(first, element[i]);
                else
                    first = element[i];
            }
    }
    std::map<int, std::size_t> groupOfRoot;  // groups numbered by their least node
    for (const auto& vertex : parent)
        if (root(vertex.first) == vertex.first)
            groupOfRoot.emplace(vertex.first, groupOfRoot.size());
    edgeGroups.resize(groupOfRoot.size());

    // The wavenumber at each edge: the step's own frequency in the densest
    // material of the elements that hold the edge. Neither the other
    // frequencies of a sweep nor a material away from the edge change the
    // weight, so a step of a sweep gives the answer it gives alone and a
    // distant material changes the answer only by its physics.
    std::map<std::pair<int, int>, double> edgeIndex;
    std::map<int, double> vertexIndex;
    for (const auto& entry : found) {
        edgeIndex[EdgeKey(entry.first.first, entry.first.second)] = 0.0;
        vertexIndex[entry.first.first] = 0.0;
        vertexIndex[entry.first.second] = 0.0;
    }
    int lastId = 0;
    double lastIndex = 1.0;
    for (const std::array<int, 5>& element : elements) {
        if (element[4] != lastId) {
            lastId = element[4];
            const boost::shared_ptr<Properties> properties = model.GetProperties(lastId);
            lastIndex = properties ? properties->GetValue(epsilon_real) * properties->GetValue(mu_real) : 1.0;
        }
        for (int i = 0; i < 4; ++i) {
            const auto vertex = vertexIndex.find(element[i]);
            if (vertex != vertexIndex.end())
                vertex->second = std::max(vertex->second, lastIndex);
            for (int j = i + 1; j < 4; ++j) {
                const auto at = edgeIndex.find(EdgeKey(element[i], element[j]));
                if (at != edgeIndex.end())
                    at->second = std::max(at->second, lastIndex);
            }
        }
    }
    std::vector<std::set<int> > nodes(edgeGroups.size());
    for (const auto& entry : found) {
        const int a = entry.first.first;
        const int b = entry.first.second;
        // An edge that no element holds whole takes the materials at its
        // ends, and one no element touches takes vacuum.
        double index = edgeIndex[EdgeKey(a, b)];
        if (!(index > 0.0))
            index = std::max(vertexIndex[a], vertexIndex[b]);
        index = std::max(1.0, index);
        const double reachTimesFrequency = kReachTimesWavenumber / std::sqrt(ElementConstants::Mu0TimesEps0 * index);
        const std::size_t g = groupOfRoot[root(a)];
        EdgeGroup& group = edgeGroups[g];
        group.reachTimesFrequency = nodes[g].empty() ? reachTimesFrequency
                                                     : std::min(group.reachTimesFrequency, reachTimesFrequency);
        edgesTimesFrequency.push_back({boundary::NodeCoordinates(model, a), boundary::NodeCoordinates(model, b),
                                       reachTimesFrequency, kWeightExponent});
        edgeGroupOf.push_back(g);
        nodes[g].insert(a);
        nodes[g].insert(b);
    }
    AppendInterfaceEdges(reentrantEdges);
    SetWeightsAt(omega);

    // The cell size at each group's edges: the mean distance of the
    // elements' other vertices from the edge they hold.
    std::vector<double> sum(edgeGroups.size(), 0.0);
    std::vector<std::size_t> count(edgeGroups.size(), 0);
    for (const std::array<int, 5>& element : elements)
        for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j) {
                if (!edgeIndex.count(EdgeKey(element[i], element[j])))
                    continue;
                const std::size_t g = groupOfRoot[root(element[i])];
                const boundary::Vec3 a = boundary::NodeCoordinates(model, element[i]);
                const boundary::Vec3 b = boundary::NodeCoordinates(model, element[j]);
                const boundary::Vec3 along = boundary::Difference(b, a);
                const double length = boundary::Norm(along);
                for (int m = 0; m < 4; ++m)
                    if (m != i && m != j) {
                        sum[g] += boundary::SegmentDistance(boundary::NodeCoordinates(model, element[m]), a, b);
                        ++count[g];
                        if (length > 0.0)
                            edgeGroups[g].ring.push_back(
                                {element[m], {along[0] / length, along[1] / length, along[2] / length}});
                    }
            }
    for (std::size_t g = 0; g < edgeGroups.size(); ++g) {
        EdgeGroup& group = edgeGroups[g];
        if (count[g] == 0 || !(group.reachTimesFrequency > 0.0)) {
            group.ring.clear();
            continue;
        }
        group.cell = sum[g] / static_cast<double>(count[g]);
        std::ostringstream text;
        text << "warning: PEC: the field is singular along re-entrant edges of the walls (nodes ";
        std::size_t named = 0;
        for (int id : nodes[g]) {
            if (named == kNamedEdgeNodes)
                break;
            text << (named ? ", " : "") << id;
            ++named;
        }
        if (nodes[g].size() > named)
            text << " and " << nodes[g].size() - named << " more";
        text << ")";
        group.warning = text.str();
    }
}

double Assembly::CellsAcrossReach() const
{
    return settings.elementOrder >= 3 ? kCellsAcrossReachHighOrder : kCellsAcrossReach;
}

void Assembly::NoteUnconvergedEdges(const std::vector<double>& divergenceLeft)
{
    const double omega = settings.angularFrequency;
    for (std::size_t g = 0; g < edgeGroups.size() && g < divergenceLeft.size(); ++g) {
        EdgeGroup& group = edgeGroups[g];
        if (group.ring.empty())
            continue;
        // The share of the solved field next to the edges that crosses them.
        double across = 0.0, whole = 0.0;
        for (const auto& entry : group.ring) {
            const Node& node = *model.GetNode(entry.first - 1);
            const std::complex<double> e[3] = {model.GetSolutionStepValue(cEx, node),
                                               model.GetSolutionStepValue(cEy, node),
                                               model.GetSolutionStepValue(cEz, node)};
            const boundary::Vec3& t = entry.second;
            const std::complex<double> along = e[0] * t[0] + e[1] * t[1] + e[2] * t[2];
            const double squared = std::norm(e[0]) + std::norm(e[1]) + std::norm(e[2]);
            whole += squared;
            across += std::max(0.0, squared - std::norm(along));
        }
        const double reach = group.reachTimesFrequency / omega;
        const bool fewCells = reach / group.cell < CellsAcrossReach() && divergenceLeft[g] >= kNegligibleDivergence;
        if (!(std::sqrt(across / whole) >= kCrossingShare) || !(divergenceLeft[g] >= kDivergenceLeft || fewCells))
            continue;
        group.steps.push_back({omega / (2.0 * ElementConstants::Pi), divergenceLeft[g], reach});
    }
}

namespace {

// "a, b and c" of the figures of the steps.
template <typename Figure>
void WriteList(std::ostream& out, std::size_t count, Figure figure)
{
    for (std::size_t i = 0; i < count; ++i) {
        out << (i == 0 ? "" : i + 1 == count ? " and " : ", ");
        figure(i);
    }
}

}  // namespace

void Assembly::WarnUnconvergedEdges(std::ostream& out)
{
    const double needed = CellsAcrossReach();
    for (EdgeGroup& group : edgeGroups) {
        const std::vector<EdgeStep>& steps = group.steps;
        if (steps.empty())
            continue;
        const std::size_t n = steps.size();
        double least = steps[0].reach;
        for (const EdgeStep& step : steps)
            least = std::min(least, step.reach);
        out << group.warning << "; the answer near them may not have converged at ";
        WriteList(out, n, [&](std::size_t i) { out << steps[i].frequency; });
        out << " Hz: the solved field keeps a divergence of ";
        WriteList(out, n, [&](std::size_t i) { out << steps[i].divergence; });
        out << " times the wavenumber times the field next to them (of the models measured against edge "
               "elements, those within 0.016 kept 0.26 or less, those 0.011 to 0.95 off 0.29 or more, one "
               "capacitive post within 0.003 kept 0.54, and those that kept 0.1 or more at fewer than 3 cells "
               "across the weight's reach at orders 1 and 2 were 0.036 to 0.9 off, at fewer than 2.2 at order 3 0.014 "
               "to 0.020), and the divergence term is weighted within ";
        WriteList(out, n, [&](std::size_t i) { out << steps[i].reach; });
        out << " m of them (1.1 over the wavenumber at the frequency in the material at the edges), which the "
               "mesh spans with ";
        WriteList(out, n, [&](std::size_t i) { out << steps[i].reach / group.cell; });
        out << " cells of " << group.cell << " m; ";
        const double aim = least / needed;
        if (aim < group.cell)
            out << "cells of " << aim << " m or less next to them would put " << needed << " across it"
                << (n > 1 ? " at every step" : "");
        else
            out << "the mesh puts " << needed << " or more across it: compare with finer cells next to them";
        out << " or a higher order" << std::endl;
        group.steps.clear();
    }
}

void Assembly::AppendInterfaceEdges(const boundary::ReentrantEdgeCheck& reentrantEdges)
{
    auto add = [&](const ModelMesh::InterfaceEdge& edge) {
        const boost::shared_ptr<Properties> dense = model.GetProperties(edge.propertyIds[1]);
        const double index =
            dense ? std::max(1.0, dense->GetValue(epsilon_real) * std::max(1.0, dense->GetValue(mu_real))) : 1.0;
        boundary::WeightedEdge weighted;
        weighted.a = boundary::NodeCoordinates(model, edge.vertices[0]);
        weighted.b = boundary::NodeCoordinates(model, edge.vertices[1]);
        weighted.reach = kInterfaceReachTimesWavenumber / std::sqrt(ElementConstants::Mu0TimesEps0 * index);
        weighted.exponent = kInterfaceWeightExponent;
        weighted.strength = InterfaceStrength(model, edge.propertyIds[0], edge.propertyIds[1]);
        weighted.leastReach =
            kInterfaceLeastReachTimesEdge * boundary::Norm(boundary::Difference(weighted.b, weighted.a));
        edgesTimesFrequency.push_back(weighted);
    };
    if (mesh.InterfaceEdges().empty())
        return;
    for (const ModelMesh::InterfaceEdge& edge : mesh.InterfaceEdges())
        add(edge);
    // A rim on a conducting wall is weighted too (the block on the wall at
    // lc 2 over 9-11 GHz: 0.032-0.043 off with, 0.018-0.097 without, with
    // a peak at 9.3 GHz); one on a magnetic symmetry plane is not, as the
    // whole model has no edge there. A wall on a plane of doubled nodes
    // names the edge by the ids of its own side.
    for (const ModelMesh::InterfaceEdge& edge : mesh.InterfaceRims())
        if (std::any_of(edge.given.begin(), edge.given.end(), [&](const std::array<int, 2>& ids) {
                return reentrantEdges.HasWallEdge(ids[0], ids[1]);
            }))
            add(edge);
}

void Assembly::SetWeightsAt(double omega)
{
    std::vector<boundary::WeightedEdge> edges = edgesTimesFrequency;
    for (boundary::WeightedEdge& edge : edges)
        edge.reach = std::max(edge.reach / omega, edge.leastReach);
    divergenceWeights.Set(std::move(edges));
}

void Assembly::StartStep()
{
    gain = false;
    lossAllowed = false;
}

void Assembly::NoteMaterialEnergy(const std::vector<ElementRecord>& elements)
{
    // Loss is +j (sigma / w + eps''), +j mu'' in this convention: a negative
    // one adds energy.
    int lastId = 0;
    bool first = true;
    for (const std::array<int, 5>& element : elements) {
        if (!first && element[4] == lastId)
            continue;
        first = false;
        lastId = element[4];
        const boost::shared_ptr<Properties> properties = model.GetProperties(lastId);
        if (properties && (properties->GetValue(ihl_sigma) < 0.0 || properties->GetValue(epsilon_imag) < 0.0 ||
                           properties->GetValue(mu_imag) < 0.0))
            gain = true;
        if (properties && (properties->GetValue(ihl_sigma) != 0.0 || properties->GetValue(epsilon_imag) != 0.0 ||
                           properties->GetValue(mu_imag) != 0.0))
            lossAllowed = true;
    }
}

}  // namespace Morvek
