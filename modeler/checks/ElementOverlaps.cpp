#include "modeler/checks/ElementOverlaps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/point.hpp>
#include <boost/iterator/function_output_iterator.hpp>
// The tree's fixed-size node arrays include a header that this Boost only
// notes as moved.
#define BOOST_ALLOW_DEPRECATED_HEADERS
#include <boost/geometry/index/rtree.hpp>
#undef BOOST_ALLOW_DEPRECATED_HEADERS

#include "modeler/checks/CheckBlocks.h"
#include "modeler/mesh/BoundaryGeometry.h"

namespace Morvek {
namespace mesh {

namespace {

using boundary::Cross;
using checks::ForEachRange;
using checks::RangeBlocks;
using boundary::Difference;
using boundary::Dot;
using boundary::Vec3;
namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

// Barycentric weights of the points looked up: the centroid, one near each
// vertex and one near each face, each a tenth of the way in from the faces
// it is nearest to.
const double kSamples[9][4] = {{0.25, 0.25, 0.25, 0.25}, {0.7, 0.1, 0.1, 0.1}, {0.1, 0.7, 0.1, 0.1},
                               {0.1, 0.1, 0.7, 0.1},     {0.1, 0.1, 0.1, 0.7}, {0.1, 0.3, 0.3, 0.3},
                               {0.3, 0.1, 0.3, 0.3},     {0.3, 0.3, 0.1, 0.3}, {0.3, 0.3, 0.3, 0.1}};
const std::size_t kSampleCount = 9;

// A point lies inside an element where each of its barycentric coordinates
// there exceeds this: rounding of the coordinates leaves an element's
// neighbours a tenth of their own depth from its sample points, far above it.
const double kInside = 1e-6;

// An element whose six-fold volume is below this times the cube of its
// longest edge is flat: it has no inside to hold a point.
const double kFlat = 1e-9;

// An axis-aligned box in single precision, rounded outward: it takes half
// the room of one in double precision and holds a little more than its
// element, never less.
struct Box {
    float low[3];
    float high[3];
};


// An element's first vertex and the inverse of the matrix of its edges from
// it: the barycentric coordinates of a point p are 1 - sum(l),
// l = inverse (p - vertex 0).
struct Shape {
    Vec3 first;
    std::array<Vec3, 3> inverse;
};

// Whether the element is flat: its six-fold volume `det` is small against
// its longest edge.
bool IsFlat(const std::array<Vec3, 4>& vertices, double det)
{
    double longest = 0.0;
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = i + 1; j < 4; ++j)
            longest = std::max(longest, boundary::Norm(Difference(vertices[i], vertices[j])));
    return !(std::fabs(det) > kFlat * longest * longest * longest);
}

// The shape of a solid element.
void MakeShape(const std::array<Vec3, 4>& vertices, Shape& shape)
{
    const Vec3 e1 = Difference(vertices[1], vertices[0]);
    const Vec3 e2 = Difference(vertices[2], vertices[0]);
    const Vec3 e3 = Difference(vertices[3], vertices[0]);
    const double det = Dot(e1, Cross(e2, e3));
    shape.first = vertices[0];
    const Vec3 rows[3] = {Cross(e2, e3), Cross(e3, e1), Cross(e1, e2)};
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c)
            shape.inverse[r][c] = rows[r][c] / det;
}

bool Inside(const Shape& shape, const Vec3& point)
{
    const Vec3 d = Difference(point, shape.first);
    double rest = 1.0;
    for (const Vec3& row : shape.inverse) {
        const double l = Dot(row, d);
        if (!(l > kInside))
            return false;
        rest -= l;
    }
    return rest > kInside;
}

// The nearest single-precision values at or below and at or above x.
float Below(double x)
{
    const float f = static_cast<float>(x);
    return static_cast<double>(f) > x ? std::nextafter(f, -std::numeric_limits<float>::infinity()) : f;
}

float Above(double x)
{
    const float f = static_cast<float>(x);
    return static_cast<double>(f) < x ? std::nextafter(f, std::numeric_limits<float>::infinity()) : f;
}

Box BoundingBox(const Vec3* points, std::size_t count)
{
    Vec3 low = points[0], high = points[0];
    for (std::size_t k = 1; k < count; ++k)
        for (std::size_t c = 0; c < 3; ++c) {
            low[c] = std::min(low[c], points[k][c]);
            high[c] = std::max(high[c], points[k][c]);
        }
    Box box;
    for (std::size_t c = 0; c < 3; ++c) {
        box.low[c] = Below(low[c]);
        box.high[c] = Above(high[c]);
    }
    return box;
}

// The sample points of an element rounded to single precision, by
// coordinate.
struct RoundedPoints {
    float at[3][kSampleCount];
};

// Bit s set where sample point s lies in the box, rounded: where the point
// itself does, and a little more often. Tested without branches, as the
// outcomes follow no pattern.
unsigned PointsInBox(const Box& box, const RoundedPoints& points)
{
    const float lx = box.low[0], ly = box.low[1], lz = box.low[2];
    const float hx = box.high[0], hy = box.high[1], hz = box.high[2];
    unsigned mask = 0;
    for (std::size_t s = 0; s < kSampleCount; ++s) {
        const float x = points.at[0][s], y = points.at[1][s], z = points.at[2][s];
        const unsigned in = static_cast<unsigned>(lx <= x) & static_cast<unsigned>(x <= hx) &
                            static_cast<unsigned>(ly <= y) & static_cast<unsigned>(y <= hy) &
                            static_cast<unsigned>(lz <= z) & static_cast<unsigned>(z <= hz);
        mask |= in << s;
    }
    return mask;
}

// The 63-bit Morton code of a point of the box: its three coordinates
// scaled to 21 bits each, bits interleaved.
std::uint64_t MortonCode(const Vec3& point, const Vec3& low, const Vec3& size)
{
    std::uint64_t code = 0;
    for (std::size_t c = 0; c < 3; ++c) {
        const double t = size[c] > 0.0 ? (point[c] - low[c]) / size[c] : 0.0;
        std::uint64_t q = static_cast<std::uint64_t>(std::min(std::max(t, 0.0), 1.0) * 2097151.0);
        // Spread the 21 bits three apart.
        q &= 0x1fffff;
        q = (q | q << 32) & 0x1f00000000ffffULL;
        q = (q | q << 16) & 0x1f0000ff0000ffULL;
        q = (q | q << 8) & 0x100f00f00f00f00fULL;
        q = (q | q << 4) & 0x10c30c30c30c30c3ULL;
        q = (q | q << 2) & 0x1249249249249249ULL;
        code |= q << c;
    }
    return code;
}

// The solid elements of the list in an order that keeps neighbours near
// each other (along a Morton curve through their centroids), with their
// vertices relative to a point of the model, which keeps their digits far
// from the origin, numbered in the order the elements first use them: the
// data of an element's candidates then lie close to its own.
class SolidElements {
public:
    SolidElements(Model& model, const std::vector<std::array<int, 5> >& elements, int threads)
    {
        // The vertices in the list's order first.
        int top = 0;
        for (const std::array<int, 5>& element : elements)
            for (std::size_t i = 0; i < 4; ++i)
                top = std::max(top, element[i]);
        std::vector<std::uint32_t> slot(static_cast<std::size_t>(top) + 1, kUnused);
        std::vector<Vec3> at;
        const Vec3 origin = boundary::NodeCoordinates(model, elements.front()[0]);
        for (const std::array<int, 5>& element : elements)
            for (std::size_t i = 0; i < 4; ++i) {
                std::uint32_t& s = slot[static_cast<std::size_t>(element[i])];
                if (s != kUnused)
                    continue;
                s = static_cast<std::uint32_t>(at.size());
                at.push_back(Difference(boundary::NodeCoordinates(model, element[i]), origin));
            }
        Vec3 low = at.front(), high = at.front();
        for (const Vec3& p : at)
            for (std::size_t c = 0; c < 3; ++c) {
                low[c] = std::min(low[c], p[c]);
                high[c] = std::max(high[c], p[c]);
            }
        const Vec3 size = Difference(high, low);
        // The solid elements by the codes of their centroids, found on the
        // team; a flat element is marked with the largest code, which no
        // centroid has (its top bit is never set).
        const std::uint64_t flat = ~std::uint64_t(0);
        std::vector<std::pair<std::uint64_t, std::uint32_t> > codes(elements.size());
        ForEachRange(elements.size(), threads, [&](std::size_t begin, std::size_t end) {
            for (std::size_t e = begin; e < end; ++e) {
                std::array<Vec3, 4> v;
                for (std::size_t i = 0; i < 4; ++i)
                    v[i] = at[slot[static_cast<std::size_t>(elements[e][i])]];
                const double det =
                    Dot(Difference(v[1], v[0]), Cross(Difference(v[2], v[0]), Difference(v[3], v[0])));
                codes[e].second = static_cast<std::uint32_t>(e);
                if (IsFlat(v, det)) {
                    codes[e].first = flat;
                    continue;
                }
                Vec3 centroid{0.0, 0.0, 0.0};
                for (std::size_t i = 0; i < 4; ++i)
                    for (std::size_t c = 0; c < 3; ++c)
                        centroid[c] += 0.25 * v[i][c];
                codes[e].first = MortonCode(centroid, low, size);
            }
        });
        std::vector<std::pair<std::uint64_t, std::uint32_t> > buffer(codes.size());
        checks::SortOnTeam(codes.data(), buffer.data(), codes.size(), threads);
        while (!codes.empty() && codes.back().first == flat)
            codes.pop_back();
        // The vertices again, in the order the sorted elements use them.
        std::vector<std::uint32_t> renumbered(at.size(), kUnused);
        index_.reserve(codes.size());
        corners_.reserve(codes.size());
        for (const auto& code : codes) {
            index_.push_back(code.second);
            std::array<std::uint32_t, 4> corners{};
            for (std::size_t i = 0; i < 4; ++i) {
                std::uint32_t& r = renumbered[slot[static_cast<std::size_t>(elements[code.second][i])]];
                if (r == kUnused) {
                    r = static_cast<std::uint32_t>(points_.size());
                    points_.push_back(at[slot[static_cast<std::size_t>(elements[code.second][i])]]);
                }
                corners[i] = r;
            }
            corners_.push_back(corners);
        }
    }

    std::size_t size() const { return index_.size(); }
    // The list index of the k-th solid element.
    std::size_t Index(std::size_t k) const { return index_[k]; }
    std::array<Vec3, 4> Corners(std::size_t k) const
    {
        const std::array<std::uint32_t, 4>& c = corners_[k];
        return {points_[c[0]], points_[c[1]], points_[c[2]], points_[c[3]]};
    }

private:
    static constexpr std::uint32_t kUnused = 0xffffffffu;
    std::vector<std::uint32_t> index_;
    std::vector<std::array<std::uint32_t, 4> > corners_;  // into points_
    std::vector<Vec3> points_;
};

// The shapes of the elements last looked at, by their positions: the
// elements along the curve share most of their candidates.
class ShapeCache {
public:
    ShapeCache() : slots_(kSlots) {}
    const Shape& Of(const SolidElements& solid, std::uint32_t k)
    {
        Slot& slot = slots_[k % kSlots];
        if (slot.position != k) {
            MakeShape(solid.Corners(k), slot.shape);
            slot.position = k;
        }
        return slot.shape;
    }

private:
    static constexpr std::size_t kSlots = 4096;
    struct Slot {
        std::uint32_t position = 0xffffffffu;
        Shape shape;
    };
    std::vector<Slot> slots_;
};

// The solid elements in a bounding-volume tree by their boxes, filled one
// element at a time along the curve: this Boost's packing halves the first
// box along its longest side at every level, which cuts parts far apart
// from each other into slabs. The boxes are made on the team; queries only
// read the tree, so the team's threads may ask it at once.
class BoxTree {
public:
    BoxTree(const SolidElements& solid, int threads) : boxes_(solid.size())
    {
        ForEachRange(boxes_.size(), threads, [&](std::size_t begin, std::size_t end) {
            for (std::size_t k = begin; k < end; ++k) {
                const std::array<Vec3, 4> corners = solid.Corners(k);
                boxes_[k] = BoundingBox(corners.data(), 4);
            }
        });
        for (std::size_t k = 0; k < boxes_.size(); ++k)
            tree_.insert(Entry(TreeBox(boxes_[k]), static_cast<std::uint32_t>(k)));
    }

    // The k-th element's box.
    const Box& BoxOf(std::size_t k) const { return boxes_[k]; }

    // Replaces `found` with the elements whose boxes meet `box`.
    void Query(const Box& box, std::vector<std::uint32_t>& found) const
    {
        found.clear();
        tree_.query(bgi::intersects(TreeBox(box)),
                    boost::make_function_output_iterator([&found](const Entry& e) { found.push_back(e.second); }));
    }

private:
    using Point = bg::model::point<float, 3, bg::cs::cartesian>;
    using TreeBoxType = bg::model::box<Point>;
    // An element's box and its index in the list; eight entries a node.
    using Entry = std::pair<TreeBoxType, std::uint32_t>;
    using Tree = bgi::rtree<Entry, bgi::quadratic<8> >;

    static TreeBoxType TreeBox(const Box& b)
    {
        return TreeBoxType(Point(b.low[0], b.low[1], b.low[2]), Point(b.high[0], b.high[1], b.high[2]));
    }

    std::vector<Box> boxes_;
    Tree tree_;
};

// The k-th face of an element, its vertex ids sorted.
std::array<int, 3> FaceOf(const std::array<int, 5>& element, int k)
{
    std::array<int, 3> face{};
    for (int i = 0, m = 0; i < 4; ++i)
        if (i != k)
            face[static_cast<std::size_t>(m++)] = element[static_cast<std::size_t>(i)];
    std::sort(face.begin(), face.end());
    return face;
}

// The faces of the element that no other element of the list has.
int UnsharedFaces(const std::vector<std::array<int, 5> >& elements, std::size_t which)
{
    std::map<std::array<int, 3>, int> uses;
    for (int k = 0; k < 4; ++k)
        uses[FaceOf(elements[which], k)] = 0;
    for (const std::array<int, 5>& other : elements)
        for (int k = 0; k < 4; ++k) {
            const auto found = uses.find(FaceOf(other, k));
            if (found != uses.end())
                ++found->second;
        }
    int unshared = 0;
    for (const auto& entry : uses)
        unshared += entry.second == 1 ? 1 : 0;
    return unshared;
}

// Looks up the sample points of solid elements in the others, gathering
// the overlapping pairs it finds and its work; each thread's own.
class OverlapSearch {
public:
    OverlapSearch(const SolidElements& solid, const BoxTree& tree) : solid_(solid), tree_(tree) {}

    // The pairs of the k-th solid element's points with the elements that
    // hold one of them.
    void Search(std::size_t k)
    {
        const std::size_t e = solid_.Index(k);
        const std::array<Vec3, 4> corners = solid_.Corners(k);
        Vec3 points[kSampleCount];
        RoundedPoints rounded;
        for (std::size_t s = 0; s < kSampleCount; ++s) {
            points[s] = {0.0, 0.0, 0.0};
            for (std::size_t i = 0; i < 4; ++i)
                for (std::size_t c = 0; c < 3; ++c)
                    points[s][c] += kSamples[s][i] * corners[i][c];
            for (std::size_t c = 0; c < 3; ++c)
                rounded.at[c][s] = static_cast<float>(points[s][c]);
        }
        // The elements whose boxes reach the box of the points.
        tree_.Query(BoundingBox(points, kSampleCount), candidates_);
        for (const std::uint32_t candidate : candidates_) {
            if (candidate == k)
                continue;
            ++tested;
            unsigned in = PointsInBox(tree_.BoxOf(candidate), rounded);
            if (in == 0)
                continue;
            const Shape& shape = shapes_.Of(solid_, candidate);
            for (std::size_t s = 0; in != 0; ++s, in >>= 1) {
                if ((in & 1u) == 0)
                    continue;
                if (Inside(shape, points[s])) {
                    const std::size_t t = solid_.Index(candidate);
                    found.insert(std::make_pair(std::min(e, t), std::max(e, t)));
                    break;
                }
            }
        }
    }

    std::set<std::pair<std::size_t, std::size_t> > found;
    std::size_t tested = 0;  // candidate pairs whose points were looked at

private:
    const SolidElements& solid_;
    const BoxTree& tree_;
    ShapeCache shapes_;
    std::vector<std::uint32_t> candidates_;
};

// The overlapping pairs of OverlappingElements, with its work.
std::vector<std::pair<std::size_t, std::size_t> > SearchOverlaps(Model& model,
                                                                const std::vector<std::array<int, 5> >& elements,
                                                                std::size_t most, std::size_t* tested, int threads)
{
    std::vector<std::pair<std::size_t, std::size_t> > pairs;
    // The solid elements, each in a bounding-volume tree by its box: a
    // point's candidates are the few elements whose boxes hold it, however
    // the element sizes vary over the mesh.
    const SolidElements solid(model, elements, threads);
    if (solid.size() < 2)
        return pairs;
    const BoxTree tree(solid, threads);
    // Blocks of the elements along the curve on the team, each stopping
    // once it alone holds `most` pairs. The pairs of all of them are the
    // same whatever the blocks and their order; where they reach `most`,
    // the search below takes the first ones in the list's order.
    std::vector<std::set<std::pair<std::size_t, std::size_t> > > blockPairs;
    std::vector<std::size_t> blockWork;
    const std::size_t n = solid.size();
    const int blocks = RangeBlocks(n, threads);
    blockPairs.resize(static_cast<std::size_t>(blocks));
    blockWork.resize(static_cast<std::size_t>(blocks));
    RunBlocks(threads, blocks, [&](int b) {
        OverlapSearch search(solid, tree);
        const std::size_t end = KernelBlockStart(n, blocks, b + 1);
        for (std::size_t k = KernelBlockStart(n, blocks, b); k < end && search.found.size() < most; ++k)
            search.Search(k);
        blockPairs[static_cast<std::size_t>(b)].swap(search.found);
        blockWork[static_cast<std::size_t>(b)] = search.tested;
    });
    std::set<std::pair<std::size_t, std::size_t> > found;
    std::size_t count = 0;
    for (std::size_t b = 0; b < blockPairs.size(); ++b) {
        found.insert(blockPairs[b].begin(), blockPairs[b].end());
        count += blockWork[b];
    }
    if (found.size() >= most) {
        // More pairs than are gathered: the first ones, as the list's order
        // of the elements finds them.
        OverlapSearch search(solid, tree);
        std::vector<std::uint32_t> position(elements.size(), 0xffffffffu);
        for (std::size_t k = 0; k < solid.size(); ++k)
            position[solid.Index(k)] = static_cast<std::uint32_t>(k);
        for (std::size_t e = 0; e < elements.size() && search.found.size() < most; ++e)
            if (position[e] != 0xffffffffu)
                search.Search(position[e]);
        found.swap(search.found);
        count += search.tested;
    }
    if (tested)
        *tested = count;
    pairs.assign(found.begin(), found.end());
    if (pairs.size() > most)
        pairs.resize(most);
    return pairs;
}

}  // namespace

std::vector<std::pair<std::size_t, std::size_t> > OverlappingElements(
    Model& model, const std::vector<std::array<int, 5> >& elements, std::size_t most, std::size_t* tested,
    int threads)
{
    std::vector<std::pair<std::size_t, std::size_t> > pairs;
    if (tested)
        *tested = 0;
    if (elements.size() < 2 || most == 0)
        return pairs;
    pairs = SearchOverlaps(model, elements, most, tested, threads);
#ifdef __GLIBC__
    // The search's sets and caches lie freed among the data that stays:
    // their pages go back to the system, or the solver's peak would come on
    // top.
    malloc_trim(0);
#endif
    return pairs;
}

std::size_t CommonElement(const std::vector<std::array<int, 5> >& elements,
                          const std::vector<std::pair<std::size_t, std::size_t> >& pairs)
{
    const std::size_t none = elements.size();
    if (pairs.empty())
        return none;
    std::map<std::size_t, std::size_t> count;
    for (const auto& pair : pairs) {
        ++count[pair.first];
        ++count[pair.second];
    }
    std::vector<std::size_t> common;
    for (const auto& entry : count)
        if (entry.second == pairs.size())
            common.push_back(entry.first);
    if (common.size() == 1)
        return common.front();
    if (common.size() != 2)
        return none;
    const int first = UnsharedFaces(elements, common[0]);
    const int second = UnsharedFaces(elements, common[1]);
    if (first == second)
        return none;
    return first > second ? common[0] : common[1];
}

unsigned long long ElementsFingerprint(const std::vector<std::array<int, 5> >& elements)
{
    unsigned long long sum = static_cast<unsigned long long>(elements.size());
    for (const std::array<int, 5>& element : elements) {
        std::uint64_t h = 0x9e3779b97f4a7c15ULL;
        for (int v : element) {
            // splitmix64 over the ids
            h ^= static_cast<std::uint64_t>(static_cast<std::uint32_t>(v)) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
            h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ULL;
            h = (h ^ (h >> 27)) * 0x94d049bb133111ebULL;
            h ^= h >> 31;
        }
        sum += h;
    }
    return sum;
}

}  // namespace mesh
}  // namespace Morvek
