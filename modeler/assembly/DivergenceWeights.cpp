/*
 * Finds how strongly the divergence term counts at a point close to weighted edges. Set stores the
 * edges and builds a box tree over them; EdgesNear asks the tree once per element for candidate
 * edges, and Weight then measures exact distances to those alone. The indices passed between the
 * two refer to the stored edge list, so they hold only until the next Set.
 */
#include "modeler/assembly/DivergenceWeights.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

namespace Morvek {
namespace boundary {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

namespace {
using Point = bg::model::point<double, 3, bg::cs::cartesian>;
using Box = bg::model::box<Point>;
using Entry = std::pair<Box, std::size_t>;
}  // namespace

struct DivergenceWeights::Index {
    bgi::rtree<Entry, bgi::quadratic<16> > tree;
};

// Defaulted here, where Index is complete, because unique_ptr must be able to delete it.
DivergenceWeights::DivergenceWeights() = default;
DivergenceWeights::~DivergenceWeights() = default;
DivergenceWeights::DivergenceWeights(DivergenceWeights&&) noexcept = default;
DivergenceWeights& DivergenceWeights::operator=(DivergenceWeights&&) noexcept = default;

void DivergenceWeights::Set(std::vector<WeightedEdge> given)
{
    edges = std::move(given);
    std::vector<Entry> entries;
    entries.reserve(edges.size());
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const WeightedEdge& edge = edges[i];
        const double r = edge.reach;
        // The box is grown by the reach on each side, so its corners lie farther out than the
        // reach; Weight therefore tests the distance again.
        entries.emplace_back(Box(Point(std::min(edge.a[0], edge.b[0]) - r, std::min(edge.a[1], edge.b[1]) - r,
                                       std::min(edge.a[2], edge.b[2]) - r),
                                 Point(std::max(edge.a[0], edge.b[0]) + r, std::max(edge.a[1], edge.b[1]) + r,
                                       std::max(edge.a[2], edge.b[2]) + r)),
                             i);
    }
    index.reset(new Index{bgi::rtree<Entry, bgi::quadratic<16> >(entries.begin(), entries.end())});
}

std::vector<std::size_t> DivergenceWeights::EdgesNear(const std::vector<Vec3>& points) const
{
    std::vector<std::size_t> near;
    // Before the first Set there is no tree, and this return keeps the null index from being used.
    if (edges.empty() || points.empty())
        return near;
    Vec3 low = points[0], high = points[0];
    for (const Vec3& p : points)
        for (int c = 0; c < 3; ++c) {
            low[c] = std::min(low[c], p[c]);
            high[c] = std::max(high[c], p[c]);
        }
    const Box box(Point(low[0], low[1], low[2]), Point(high[0], high[1], high[2]));
    std::vector<Entry> found;
    index->tree.query(bgi::intersects(box), std::back_inserter(found));
    for (const Entry& entry : found)
        near.push_back(entry.second);
    // The tree gives its hits in no promised order; sorting makes the result ascending.
    std::sort(near.begin(), near.end());
    return near;
}

double DivergenceWeights::Weight(const Vec3& x, const std::vector<std::size_t>& near) const
{
    double weight = 1.0;
    for (std::size_t i : near) {
        const WeightedEdge& edge = edges[i];
        const double d = SegmentDistance(x, edge.a, edge.b);
        // With R = 2, p = 1, s = 0.5 and d = 1 this gives 1 - 0.5 (1 - 0.5) = 0.75; it rises to 1
        // at d = R, so the weight has no jump there.
        if (d < edge.reach)  // 1 - s (1 - (d / R)^p)
            weight = std::min(weight, 1.0 - edge.strength * (1.0 - std::pow(d / edge.reach, edge.exponent)));
    }
    return weight;
}

double SegmentDistance(const Vec3& x, const Vec3& a, const Vec3& b)
{
    const Vec3 e = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const Vec3 v = {x[0] - a[0], x[1] - a[1], x[2] - a[2]};
    const double length2 = Dot(e, e);
    // A segment of zero length takes t = 0, which gives the distance to a instead of dividing by
    // zero.
    double t = length2 > 0.0 ? Dot(v, e) / length2 : 0.0;
    // Clamping keeps the nearest point on the segment: for a = (0,0,0), b = (2,0,0), x = (3,1,0),
    // t = 1.5 becomes 1 and the distance is sqrt(2), not 1.
    t = std::max(0.0, std::min(1.0, t));
    const Vec3 d = {v[0] - t * e[0], v[1] - t * e[1], v[2] - t * e[2]};
    return Norm(d);
}

}  // namespace boundary
}  // namespace Morvek
