#ifndef QUENVAR_MODELER_ASSEMBLY_DIVERGENCEWEIGHTS_H
#define QUENVAR_MODELER_ASSEMBLY_DIVERGENCEWEIGHTS_H

// The weight of the divergence term near the re-entrant edges of the
// conducting walls and the sharp edges of material interfaces. Nodal
// elements with the divergence term at full strength up to such an edge
// cannot approach the singular field there and converge to the answer of a
// neighbouring problem. Weighted by
// w = (d / R)^(2 alpha) within a distance R of the edges (d the distance to
// the nearest edge, alpha below 1) and 1 beyond, the nodal fields approach
// the singular one, and the answer converges to the true one; the exact
// field has no divergence, so the weight changes nothing else.

#include <cstddef>
#include <memory>
#include <vector>

#include "modeler/mesh/BoundaryGeometry.h"

namespace Morvek {
namespace boundary {

// One weighted edge: its end points, the reach R of its weight, the
// weight's exponent p = 2 alpha and its strength s: the weight is
// 1 - s (1 - (d / R)^p) within R, 1 beyond.
struct WeightedEdge {
    Vec3 a;
    Vec3 b;
    double reach;
    double exponent;
    double strength = 1.0;  // in [0, 1]: the weight at the edge is 1 - s
    double leastReach = 0.0;  // m: the least reach at any frequency
};

class DivergenceWeights {
public:
    DivergenceWeights();
    ~DivergenceWeights();
    DivergenceWeights(DivergenceWeights&&) noexcept;
    DivergenceWeights& operator=(DivergenceWeights&&) noexcept;

    // Replaces the edges; none leaves every weight at 1.
    void Set(std::vector<WeightedEdge> edges);
    bool Empty() const { return edges.empty(); }
    const std::vector<WeightedEdge>& Edges() const { return edges; }

    // The edges whose reach meets the box of the points: none for an element
    // whose divergence term keeps its full weight.
    std::vector<std::size_t> EdgesNear(const std::vector<Vec3>& points) const;

    // The weight at x among the given edges: the smallest of theirs.
    double Weight(const Vec3& x, const std::vector<std::size_t>& near) const;

private:
    struct Index;
    std::vector<WeightedEdge> edges;
    std::unique_ptr<Index> index;  // owned: a tree of the edges' reach boxes
};

// The distance from x to the segment from a to b.
double SegmentDistance(const Vec3& x, const Vec3& a, const Vec3& b);

}  // namespace boundary
}  // namespace Morvek

#endif
