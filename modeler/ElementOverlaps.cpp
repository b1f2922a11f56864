#include "modeler/ElementOverlaps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>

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

// A point lies inside an element where each of its barycentric coordinates
// there exceeds this: rounding of the coordinates leaves an element's
// neighbours a tenth of their own depth from its sample points, far above it.
const double kInside = 1e-6;

// An element whose six-fold volume is below this times the cube of its
// longest edge is flat: it has no inside to hold a point.
const double kFlat = 1e-9;

// An element's vertices relative to the model point, and the inverse of the
// matrix of its edges from the first vertex: the barycentric coordinates of
// a point p are 1 - sum(l), l = inverse (p - vertex 0).
struct Shape {
    std::array<Vec3, 4> vertices;
    std::array<Vec3, 3> inverse;
    bool flat = true;
};

Shape MakeShape(Model& model, const std::array<int, 5>& element, const Vec3& origin)
{
    Shape shape;
    for (int i = 0; i < 4; ++i)
        shape.vertices[static_cast<std::size_t>(i)] = Difference(boundary::NodeCoordinates(model, element[static_cast<std::size_t>(i)]), origin);
    const Vec3 e1 = Difference(shape.vertices[1], shape.vertices[0]);
    const Vec3 e2 = Difference(shape.vertices[2], shape.vertices[0]);
    const Vec3 e3 = Difference(shape.vertices[3], shape.vertices[0]);
    const double det = Dot(e1, Cross(e2, e3));
    double longest = 0.0;
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            longest = std::max(longest, boundary::Norm(Difference(shape.vertices[static_cast<std::size_t>(i)],
                                                                  shape.vertices[static_cast<std::size_t>(j)])));
    shape.flat = !(std::fabs(det) > kFlat * longest * longest * longest);
    if (shape.flat)
        return shape;
    const Vec3 rows[3] = {Cross(e2, e3), Cross(e3, e1), Cross(e1, e2)};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            shape.inverse[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = rows[r][static_cast<std::size_t>(c)] / det;
    return shape;
}

bool Inside(const Shape& shape, const Vec3& point)
{
    const Vec3 d = Difference(point, shape.vertices[0]);
    double rest = 1.0;
    for (const Vec3& row : shape.inverse) {
        const double l = Dot(row, d);
        if (!(l > kInside))
            return false;
        rest -= l;
    }
    return rest > kInside;
}

// A uniform grid over the elements' bounding box, each cell listing the
// elements whose bounding boxes reach into it.
class Grid {
public:
    Grid(const std::vector<Shape>& shapes, double meanVolume)
    {
        bool first = true;
        for (const Shape& shape : shapes) {
            if (shape.flat)
                continue;
            for (const Vec3& v : shape.vertices)
                for (int c = 0; c < 3; ++c) {
                    low_[c] = first ? v[c] : std::min(low_[c], v[c]);
                    high_[c] = first ? v[c] : std::max(high_[c], v[c]);
                }
            first = false;
        }
        // Cells about an element's size, at most a few per element.
        const std::size_t budget = 4 * shapes.size() + 64;
        cell_ = std::cbrt(meanVolume);
        for (;;) {
            std::size_t total = 1;
            for (int c = 0; c < 3; ++c) {
                count_[c] = static_cast<std::size_t>((high_[c] - low_[c]) / cell_) + 1;
                total *= count_[c];
            }
            if (total <= budget && std::isfinite(cell_) && cell_ > 0.0)
                break;
            cell_ = cell_ > 0.0 && std::isfinite(cell_) ? 1.26 * cell_
                                                        : std::max({high_[0] - low_[0], high_[1] - low_[1], high_[2] - low_[2], 1e-300});
        }
        start_.assign(count_[0] * count_[1] * count_[2] + 1, 0);
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<std::size_t> next;
            if (pass == 1) {
                for (std::size_t i = 1; i < start_.size(); ++i)
                    start_[i] += start_[i - 1];
                members_.resize(start_.back());
                next.assign(start_.begin(), start_.end() - 1);
            }
            for (std::size_t e = 0; e < shapes.size(); ++e) {
                if (shapes[e].flat)
                    continue;
                std::array<std::size_t, 3> from{}, to{};
                for (int c = 0; c < 3; ++c) {
                    double lo = shapes[e].vertices[0][c], hi = lo;
                    for (const Vec3& v : shapes[e].vertices) {
                        lo = std::min(lo, v[c]);
                        hi = std::max(hi, v[c]);
                    }
                    from[c] = Index(lo, c);
                    to[c] = Index(hi, c);
                }
                for (std::size_t x = from[0]; x <= to[0]; ++x)
                    for (std::size_t y = from[1]; y <= to[1]; ++y)
                        for (std::size_t z = from[2]; z <= to[2]; ++z) {
                            const std::size_t cell = (x * count_[1] + y) * count_[2] + z;
                            if (pass == 0)
                                ++start_[cell + 1];
                            else
                                members_[next[cell]++] = e;
                        }
            }
        }
    }

    // The elements listed in the cell of the point.
    std::pair<const std::size_t*, const std::size_t*> At(const Vec3& point) const
    {
        std::size_t cell = 0;
        for (int c = 0; c < 3; ++c)
            cell = cell * count_[c] + Index(point[c], c);
        return {members_.data() + start_[cell], members_.data() + start_[cell + 1]};
    }

private:
    std::size_t Index(double value, int c) const
    {
        const double i = std::floor((value - low_[c]) / cell_);
        if (!(i > 0.0))
            return 0;
        return std::min(static_cast<std::size_t>(i), count_[c] - 1);
    }

    double low_[3] = {0.0, 0.0, 0.0};
    double high_[3] = {0.0, 0.0, 0.0};
    double cell_ = 0.0;
    std::size_t count_[3] = {1, 1, 1};
    std::vector<std::size_t> start_;    // of each cell's run in members_
    std::vector<std::size_t> members_;  // element indices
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

}  // namespace

std::vector<std::pair<std::size_t, std::size_t> > OverlappingElements(
    Model& model, const std::vector<std::array<int, 5> >& elements, std::size_t most)
{
    std::vector<std::pair<std::size_t, std::size_t> > pairs;
    if (elements.size() < 2 || most == 0)
        return pairs;
    // Coordinates relative to a point of the model keep their digits far
    // from the origin.
    const Vec3 origin = boundary::NodeCoordinates(model, elements.front()[0]);
    std::vector<Shape> shapes;
    shapes.reserve(elements.size());
    double volume = 0.0;
    std::size_t solid = 0;
    for (const std::array<int, 5>& element : elements) {
        shapes.push_back(MakeShape(model, element, origin));
        if (shapes.back().flat)
            continue;
        const Shape& s = shapes.back();
        volume += std::fabs(Dot(Difference(s.vertices[1], s.vertices[0]),
                                Cross(Difference(s.vertices[2], s.vertices[0]), Difference(s.vertices[3], s.vertices[0])))) /
                  6.0;
        ++solid;
    }
    if (solid < 2)
        return pairs;
    const Grid grid(shapes, volume / static_cast<double>(solid));
    std::set<std::pair<std::size_t, std::size_t> > found;
    for (std::size_t e = 0; e < shapes.size() && found.size() < most; ++e) {
        const Shape& shape = shapes[e];
        if (shape.flat)
            continue;
        for (const auto& w : kSamples) {
            Vec3 point{0.0, 0.0, 0.0};
            for (int i = 0; i < 4; ++i)
                for (int c = 0; c < 3; ++c)
                    point[static_cast<std::size_t>(c)] += w[i] * shape.vertices[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)];
            const auto candidates = grid.At(point);
            for (const std::size_t* t = candidates.first; t != candidates.second; ++t) {
                if (*t == e || !Inside(shapes[*t], point))
                    continue;
                found.insert(std::make_pair(std::min(e, *t), std::max(e, *t)));
            }
        }
    }
    pairs.assign(found.begin(), found.end());
    if (pairs.size() > most)
        pairs.resize(most);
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
