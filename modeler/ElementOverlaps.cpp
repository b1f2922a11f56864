#include "modeler/ElementOverlaps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <malloc.h>
#include <map>
#include <set>

#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/point.hpp>
// The tree's fixed-size node arrays include a header that this Boost only
// notes as moved.
#define BOOST_ALLOW_DEPRECATED_HEADERS
#include <boost/geometry/index/rtree.hpp>
#undef BOOST_ALLOW_DEPRECATED_HEADERS
#include <boost/iterator/transform_iterator.hpp>

#include "modeler/BoundaryGeometry.h"

namespace Morvek {
namespace mesh {

namespace {

using boundary::Cross;
using boundary::Difference;
using boundary::Dot;
using boundary::Vec3;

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

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using Point = bg::model::point<double, 3, bg::cs::cartesian>;
using Box = bg::model::box<Point>;
// An element's bounding box and its index in the list.
using Entry = std::pair<Box, std::uint32_t>;
// Sixteen entries a node: the tree is built once, packed, and only queried.
using Tree = bgi::rtree<Entry, bgi::quadratic<16> >;

// The vertices of the elements relative to a point of the model, which
// keeps their digits far from the origin, looked up by node id.
class Vertices {
public:
    Vertices(Model& model, const std::vector<std::array<int, 5> >& elements)
    {
        int top = 0;
        for (const std::array<int, 5>& element : elements)
            for (int i = 0; i < 4; ++i)
                top = std::max(top, element[static_cast<std::size_t>(i)]);
        slot_.assign(static_cast<std::size_t>(top) + 1, kUnused);
        const Vec3 origin = boundary::NodeCoordinates(model, elements.front()[0]);
        for (const std::array<int, 5>& element : elements)
            for (int i = 0; i < 4; ++i) {
                std::uint32_t& slot = slot_[static_cast<std::size_t>(element[static_cast<std::size_t>(i)])];
                if (slot != kUnused)
                    continue;
                slot = static_cast<std::uint32_t>(at_.size());
                at_.push_back(Difference(boundary::NodeCoordinates(model, element[static_cast<std::size_t>(i)]), origin));
            }
    }

    const Vec3& operator()(int id) const { return at_[slot_[static_cast<std::size_t>(id)]]; }

    // The element's four vertices.
    std::array<Vec3, 4> Of(const std::array<int, 5>& element) const
    {
        return {(*this)(element[0]), (*this)(element[1]), (*this)(element[2]), (*this)(element[3])};
    }

private:
    static constexpr std::uint32_t kUnused = 0xffffffffu;
    std::vector<std::uint32_t> slot_;  // of each node id in at_
    std::vector<Vec3> at_;
};

// An element's first vertex and the inverse of the matrix of its edges from
// it: the barycentric coordinates of a point p are 1 - sum(l),
// l = inverse (p - vertex 0).
struct Shape {
    Vec3 first;
    std::array<Vec3, 3> inverse;
};

// The element's shape; false for a flat one.
bool MakeShape(const std::array<Vec3, 4>& vertices, Shape& shape)
{
    const Vec3 e1 = Difference(vertices[1], vertices[0]);
    const Vec3 e2 = Difference(vertices[2], vertices[0]);
    const Vec3 e3 = Difference(vertices[3], vertices[0]);
    const double det = Dot(e1, Cross(e2, e3));
    double longest = 0.0;
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = i + 1; j < 4; ++j)
            longest = std::max(longest, boundary::Norm(Difference(vertices[i], vertices[j])));
    if (!(std::fabs(det) > kFlat * longest * longest * longest))
        return false;
    shape.first = vertices[0];
    const Vec3 rows[3] = {Cross(e2, e3), Cross(e3, e1), Cross(e1, e2)};
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c)
            shape.inverse[r][c] = rows[r][c] / det;
    return true;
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

Box BoundingBox(const Vec3* points, std::size_t count)
{
    Point low(points[0][0], points[0][1], points[0][2]), high = low;
    for (std::size_t k = 1; k < count; ++k) {
        bg::set<0>(low, std::min(bg::get<0>(low), points[k][0]));
        bg::set<1>(low, std::min(bg::get<1>(low), points[k][1]));
        bg::set<2>(low, std::min(bg::get<2>(low), points[k][2]));
        bg::set<0>(high, std::max(bg::get<0>(high), points[k][0]));
        bg::set<1>(high, std::max(bg::get<1>(high), points[k][1]));
        bg::set<2>(high, std::max(bg::get<2>(high), points[k][2]));
    }
    return Box(low, high);
}

bool InBox(const Box& box, const Vec3& p)
{
    const Point& low = box.min_corner();
    const Point& high = box.max_corner();
    return bg::get<0>(low) <= p[0] && p[0] <= bg::get<0>(high) && bg::get<1>(low) <= p[1] && p[1] <= bg::get<1>(high) &&
           bg::get<2>(low) <= p[2] && p[2] <= bg::get<2>(high);
}

// The tree's entry of the i-th element, made as the packing reads it.
struct EntryOf {
    const Vertices* vertices;                          // not owned
    const std::vector<std::array<int, 5> >* elements;  // not owned
    Entry operator()(std::uint32_t i) const
    {
        const std::array<Vec3, 4> corners = vertices->Of((*elements)[i]);
        return Entry(BoundingBox(corners.data(), 4), i);
    }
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

// The overlapping pairs of OverlappingElements, with its work.
std::vector<std::pair<std::size_t, std::size_t> > SearchOverlaps(Model& model,
                                                                const std::vector<std::array<int, 5> >& elements,
                                                                std::size_t most, std::size_t* tested)
{
    std::vector<std::pair<std::size_t, std::size_t> > pairs;
    const Vertices vertices(model, elements);
    // The solid elements, each in a bounding-volume tree by its box: a
    // point's candidates are the few elements whose boxes hold it, however
    // the element sizes vary over the mesh.
    std::vector<std::uint32_t> solid;
    {
        Shape shape;
        for (std::size_t e = 0; e < elements.size(); ++e)
            if (MakeShape(vertices.Of(elements[e]), shape))
                solid.push_back(static_cast<std::uint32_t>(e));
    }
    if (solid.size() < 2)
        return pairs;
    const EntryOf entryOf = {&vertices, &elements};
    const Tree tree(boost::make_transform_iterator(solid.cbegin(), entryOf),
                    boost::make_transform_iterator(solid.cend(), entryOf));
    std::set<std::pair<std::size_t, std::size_t> > found;
    std::vector<Entry> candidates;
    std::size_t count = 0;
    for (std::size_t k = 0; k < solid.size() && found.size() < most; ++k) {
        const std::size_t e = solid[k];
        const std::array<Vec3, 4> corners = vertices.Of(elements[e]);
        Vec3 points[kSampleCount];
        for (std::size_t s = 0; s < kSampleCount; ++s) {
            points[s] = {0.0, 0.0, 0.0};
            for (std::size_t i = 0; i < 4; ++i)
                for (std::size_t c = 0; c < 3; ++c)
                    points[s][c] += kSamples[s][i] * corners[i][c];
        }
        // The elements whose boxes reach the box of the points.
        candidates.clear();
        tree.query(bgi::intersects(BoundingBox(points, kSampleCount)), std::back_inserter(candidates));
        for (const Entry& candidate : candidates) {
            const std::size_t t = candidate.second;
            if (t == e)
                continue;
            ++count;
            Shape shape;
            bool shaped = false;
            for (const Vec3& point : points) {
                if (!InBox(candidate.first, point))
                    continue;
                if (!shaped) {
                    MakeShape(vertices.Of(elements[t]), shape);
                    shaped = true;
                }
                if (Inside(shape, point)) {
                    found.insert(std::make_pair(std::min(e, t), std::max(e, t)));
                    break;
                }
            }
        }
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
    Model& model, const std::vector<std::array<int, 5> >& elements, std::size_t most, std::size_t* tested)
{
    std::vector<std::pair<std::size_t, std::size_t> > pairs;
    if (tested)
        *tested = 0;
    if (elements.size() < 2 || most == 0)
        return pairs;
    pairs = SearchOverlaps(model, elements, most, tested);
#ifdef __GLIBC__
    // The tree's many small nodes lie freed among the data that stays: their
    // pages go back to the system, or the solver's peak would come on top.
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
