// The weight of the divergence term near the re-entrant edges of the walls,
// found from the elements of the build and the highest frequency of the run.

#include "modeler/Modeler.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <set>
#include <utility>
#include <vector>

#include "core/Variables.h"
#include "elements/Element.h"

namespace Morvek {

namespace {

// The reach R of the weight times the largest wavenumber of the run. The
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

// Fewer cells than this across the reach leave the answer far off.
const double kCellsAcrossReach = 3.0;

// Nodes named in the warning.
const std::size_t kNamedEdgeNodes = 6;

std::pair<int, int> EdgeKey(int a, int b)
{
    return a < b ? std::make_pair(a, b) : std::make_pair(b, a);
}

}  // namespace

void Modeler::FindDivergenceWeights()
{
    // The edges are gathered once per build start; the weights found at its
    // first solve hold for the steps after it.
    if (!walls.GetReentrantEdges().Gathered())
        return;
    std::vector<std::pair<std::pair<int, int>, double> > found = walls.GetReentrantEdges().ReentrantEdges(*model);
    for (const auto& corner : walls.GetReentrantEdges().PolygonCornerEdges(*model))
        found.push_back(corner);
    if (found.empty()) {
        assembly.divergenceWeights.Set({});
        return;
    }

    // The largest wavenumber: the highest frequency of the run in the
    // densest material of the elements.
    double index = 1.0;
    int lastId = 0;
    for (const std::array<int, 5>& element : checks.stepChecks.volumeElements) {
        if (element[4] == lastId)
            continue;
        lastId = element[4];
        const boost::shared_ptr<Properties> properties = model->GetProperties(lastId);
        if (properties)
            index = std::max(index, properties->GetValue(epsilon_real) * properties->GetValue(mu_real));
    }
    const double top = std::max(settings.angularFrequency, settings.sweepTop);
    const double k = top * std::sqrt(ElementConstants::Mu0TimesEps0 * index);
    const double reach = kReachTimesWavenumber / k;

    std::vector<boundary::WeightedEdge> edges;
    std::set<std::pair<int, int> > keys;
    std::set<int> nodes;
    for (const auto& entry : found) {
        const int a = entry.first.first;
        const int b = entry.first.second;
        edges.push_back({boundary::NodeCoordinates(*model, a), boundary::NodeCoordinates(*model, b), reach,
                         kWeightExponent});
        keys.insert(EdgeKey(a, b));
        nodes.insert(a);
        nodes.insert(b);
    }
    assembly.divergenceWeights.Set(std::move(edges));

    // The cell size at the edges: the mean distance of the elements' other
    // vertices from the edge they hold.
    double sum = 0.0;
    std::size_t count = 0;
    for (const std::array<int, 5>& element : checks.stepChecks.volumeElements)
        for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j) {
                if (!keys.count(EdgeKey(element[i], element[j])))
                    continue;
                const boundary::Vec3 a = boundary::NodeCoordinates(*model, element[i]);
                const boundary::Vec3 b = boundary::NodeCoordinates(*model, element[j]);
                for (int m = 0; m < 4; ++m)
                    if (m != i && m != j) {
                        sum += boundary::SegmentDistance(boundary::NodeCoordinates(*model, element[m]), a, b);
                        ++count;
                    }
            }
    if (count == 0 || !(reach > 0.0))
        return;
    const double cell = sum / static_cast<double>(count);
    const double cells = reach / cell;
    if (cells >= kCellsAcrossReach)
        return;
    std::cerr << "warning: PEC: the field is singular along re-entrant edges of the walls (nodes ";
    std::size_t named = 0;
    for (int id : nodes) {
        if (named == kNamedEdgeNodes)
            break;
        std::cerr << (named ? ", " : "") << id;
        ++named;
    }
    if (nodes.size() > named)
        std::cerr << " and " << nodes.size() - named << " more";
    std::cerr << "); the divergence term is weighted within " << reach
              << " m of them (1.1 over the wavenumber at the highest frequency), which the mesh spans with "
              << cells << " cells of " << cell
              << " m: nodal elements need about 3 for the singular field, and models meshed so were off by "
                 "0.15 to 0.5 in |S| at 1.7 to 2.5 cells (0.02 at 3.3, 0.003 at 4); cells of "
              << reach / 4.0 << " m or less next to the edges bring the answer within 0.01" << std::endl;
}

}  // namespace Morvek
