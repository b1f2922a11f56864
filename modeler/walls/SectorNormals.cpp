// The normals of the smooth sectors around a vertex of a faceted wall: the
// weights of the faces there (angle or area, scaled where the two sides of a
// seam are meshed unlike each other), the sectors of faces that meet
// smoothly, and the interpolation of vertex normals at high-order nodes.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <set>
#include <unordered_map>

#include <boost/functional/hash.hpp>
#include <vector>

#include "modeler/walls/FacetSmoother.h"
#include "modeler/walls/WallVectors.h"

namespace Morvek {
namespace boundary {

namespace {

// Unit directions that differ by less than this are one, whatever the
// rounding: far below any angle between two edges of a mesh.
const double kDirectionResolution = 1e-6;

// Points of one star grouped by position within a tolerance, through a grid
// of cells as wide as the tolerance (neighbouring cells are searched too).
class PointGrid {
public:
    explicit PointGrid(double tolerance) : cell_(tolerance) {}

    // Calls pair(i, j) for every earlier point j within the tolerance of the
    // new point i, then files it.
    template <class Pair>
    void Add(std::size_t i, const Vec3& p, Pair pair)
    {
        const Key k = KeyOf(p);
        for (long long dx = -1; dx <= 1; ++dx)
            for (long long dy = -1; dy <= 1; ++dy)
                for (long long dz = -1; dz <= 1; ++dz) {
                    const auto found = cells_.find(Key{{k[0] + dx, k[1] + dy, k[2] + dz}});
                    if (found == cells_.end())
                        continue;
                    for (const auto& other : found->second)
                        if (Norm(Difference(other.second, p)) <= cell_)
                            pair(i, other.first);
                }
        cells_[k].push_back({i, p});
    }

private:
    using Key = std::array<long long, 3>;
    struct Hash {
        std::size_t operator()(const Key& k) const { return boost::hash_range(k.begin(), k.end()); }
    };
    Key KeyOf(const Vec3& p) const
    {
        return {{std::llround(p[0] / cell_), std::llround(p[1] / cell_), std::llround(p[2] / cell_)}};
    }

    double cell_;
    std::unordered_map<Key, std::vector<std::pair<std::size_t, Vec3> >, Hash> cells_;
};

}  // namespace

namespace faceted {

// The weight of a face at the point of a vertex it touches: its angle or
// area there when the vertex is its own, half a turn when the vertex lies
// on one of its edges (the whole turn inside it); area-weighted faces
// count by their area.
double Smoother::WeightAt(const Placed& p) const
{
    const WallFace& face = faces_[p.face];
    if (p.corner >= 0)
        return Weight(face, p.corner);
    if (face.areaWeighted)
        return Weight(face, 0);
    return EdgeOfPoint(p) >= 0 ? std::acos(-1.0) : 2.0 * std::acos(-1.0);
}

// Where the two sides of a periodic seam are meshed unlike each other,
// the faces of a seam vertex are wider across the seam on one side than
// on the other. A flat face of a curved wall tilts from the wall's normal
// at the vertex by about half its width across the seam times the
// curvature, towards its own side, so angle weights (half a turn on each
// side) tilt the vertex normal towards the coarser side, by a quarter of
// the difference of the faces' angular widths: 3 degrees on a 1.5 mm
// circle meshed at 0.6 mm on one side and 0.2 mm on the other. Scaling
// each side's weights by the other side's weighted width across the seam
// cancels that tilt, as a mesh alike on both sides does by symmetry.
// Returns one factor per face of the star: all 1 where the node is no
// such seam vertex or where the two sides cannot be told apart.
std::vector<double> Smoother::SideScales(int id, const std::vector<Placed>& star) const
{
    std::vector<double> scales(star.size(), 1.0);
    if (!unlike_.count(id))
        return scales;
    const Vec3 centre = Position(model_, id, what_);
    std::vector<bool> own(star.size());
    std::vector<double> weight(star.size());
    Vec3 normal{0.0, 0.0, 0.0};
    std::array<Vec3, 2> mean{{{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}}};
    std::array<double, 2> total{{0.0, 0.0}};
    std::map<int, int> fan;  // the other vertices of the node's own faces
    for (std::size_t i = 0; i < star.size(); ++i) {
        const Placed& p = star[i];
        own[i] = p.node == id && p.motion.Matches(Motion::Identity(), scale_);
        weight[i] = WeightAt(p);
        AddTo(normal, Scaled(weight[i], NormalAt(p)));
        for (int k = 0; k < 3; ++k)
            AddTo(mean[own[i] ? 0 : 1],
                  Scaled(weight[i] / 3.0, Corner(p, k)));
        total[own[i] ? 0 : 1] += weight[i];
        if (own[i] && p.corner >= 0)
            for (int k = 1; k < 3; ++k)
                ++fan[faces_[p.face].nodes[(p.corner + k) % 3]];
    }
    if (!(total[0] > 0.0 && total[1] > 0.0) || !HasLength(normal))
        return scales;
    normal = Unit(normal);
    // Across the seam, towards the node's own side, in the tangent plane:
    // square to the two edges of the own faces that no other own face
    // holds, where they leave the node in opposite directions (the seam
    // line); elsewhere (where the seam meets another edge of the wall)
    // from the other side's faces to the own ones.
    Vec3 across = Difference(Scaled(1.0 / total[0], mean[0]), Scaled(1.0 / total[1], mean[1]));
    across = Difference(across, Scaled(Dot(across, normal), normal));
    if (!HasLength(across))
        return scales;
    across = Unit(across);
    std::vector<Vec3> ends;
    for (const auto& vertex : fan)
        if (vertex.second == 1)
            ends.push_back(Unit(Difference(Position(model_, vertex.first, what_), centre)));
    if (ends.size() == 2 && Dot(ends[0], ends[1]) < -0.9) {
        const Vec3 side = Cross(normal, Difference(ends[1], ends[0]));
        if (HasLength(side))
            across = Scaled(Dot(side, across) >= 0.0 ? 1.0 : -1.0, Unit(side));
    }
    std::array<double, 2> width{{0.0, 0.0}};
    for (std::size_t i = 0; i < star.size(); ++i) {
        double low = 0.0;
        double high = 0.0;
        for (int k = 0; k < 3; ++k) {
            const double u = Dot(Difference(Corner(star[i], k), centre), across);
            low = k == 0 ? u : std::min(low, u);
            high = k == 0 ? u : std::max(high, u);
        }
        width[own[i] ? 0 : 1] += weight[i] * (high - low);
    }
    const double sum = width[0] + width[1];
    if (!(width[0] > 0.0 && width[1] > 0.0 && std::isfinite(sum)))
        return scales;
    for (std::size_t i = 0; i < star.size(); ++i)
        scales[i] = 2.0 * width[own[i] ? 1 : 0] / sum;
    return scales;
}

// Vertex k of the face of p, moved to the node's place.
Vec3 Smoother::Corner(const Placed& p, int k) const
{
    return p.motion.Point(Position(model_, faces_[p.face].nodes[k], what_));
}

// The oriented unit normal of a face at its node, where it lies.
Vec3 Smoother::NormalAt(const Placed& p) const
{
    const WallFace& face = faces_[p.face];
    Vec3 n = face.normal;
    if (face.curved) {
        const auto& recorded = lists_.at(static_cast<unsigned>(p.node));
        if (p.entry < recorded.size()) {
            const Vec3 v{recorded[p.entry][0], recorded[p.entry][1], recorded[p.entry][2]};
            if (HasLength(v))
                n = Unit(v);
        }
    }
    return p.motion.Direction(Scaled(sign_[p.face], n));
}

bool Smoother::MeetSmoothly(const std::vector<Placed>& star) const
{
    std::vector<Vec3> normals;
    for (const Placed& p : star)
        normals.push_back(NormalAt(p));
    for (std::size_t i = 0; i < normals.size(); ++i)
        for (std::size_t j = i + 1; j < normals.size(); ++j)
            if (!(Dot(normals[i], normals[j]) >= kSmoothWallCosine))
                return false;
    return true;
}

// The weight of a face at its vertex: its angle there, or its area with
// area weighting.
double Smoother::Weight(const WallFace& face, int corner) const
{
    const Vec3 p = Position(model_, face.nodes[corner], what_);
    const Vec3 a = Difference(Position(model_, face.nodes[(corner + 1) % 3], what_), p);
    const Vec3 b = Difference(Position(model_, face.nodes[(corner + 2) % 3], what_), p);
    const Vec3 c = Cross(a, b);
    if (face.areaWeighted)
        return 0.5 * Norm(c);
    return std::atan2(Norm(c), Dot(a, b));
}

// The sectors of the faces around a vertex: faces that share an edge
// through the vertex and meet smoothly lie in one sector. The vertex is
// sharp when two such neighbours meet sharply, or when separate sectors
// do.
const VertexSectors& Smoother::Sectors(int id) const
{
    const auto cached = sectors_.find(id);
    if (cached != sectors_.end())
        return cached->second;
    VertexSectors& result = sectors_[id];
    // Every face around the vertex: its own faces and those beyond the
    // seams, at one of their vertices, at a high-order node or on one of
    // their edges.
    const std::vector<Placed> around = Star(id);
    double shortest = std::numeric_limits<double>::infinity();
    std::vector<Vec3> normals;
    std::vector<std::vector<Vec3> > ends;
    const Vec3 centre = Position(model_, id, what_);
    for (const Placed& p : around) {
        const WallFace& face = faces_[p.face];
        result.curved = result.curved || face.curved;
        normals.push_back(NormalAt(p));
        // The directions, from the vertex, of the face's edges through
        // it: faces that share such a direction are neighbours, also
        // where the two sides of a seam are meshed unlike each other.
        std::vector<Vec3> e;
        const int edge = p.corner >= 0 ? p.corner : EdgeOfPoint(p);
        if (edge >= 0)
            for (int k = 0; k < 2; ++k) {
                const Vec3 end =
                    p.motion.Point(Position(model_, face.nodes[(edge + 1 + k) % 3], what_));
                const Vec3 d = Difference(end, centre);
                // A point of the face at the edge's end leaves the
                // vertex in no direction along that edge.
                if (!HasLength(d))
                    continue;
                shortest = std::min(shortest, Norm(d));
                e.push_back(Unit(d));
            }
        ends.push_back(e);
    }
    const std::vector<double> sides = SideScales(id, around);
    Partition sectors(around.size());
    // An edge and its image across a seam leave the vertex in directions
    // that the rounding of their ends turns apart (mirrored, by twice
    // the far end's distance from the plane), or a node a little off the
    // seam; distinct edges of a mesh leave it far further apart.
    const double apart = seams_.empty() ? 0.0 : kSeamSlipShare;
    PointGrid grid(std::max({kDirectionResolution, tolerance_.AtEdge(shortest).Angle(shortest), apart}));
    for (std::size_t i = 0; i < around.size(); ++i)
        for (const Vec3& e : ends[i])
            grid.Add(i, e, [&](std::size_t a, std::size_t b) {
                if (a == b)
                    return;
                if (Dot(normals[a], normals[b]) >= kSmoothWallCosine)
                    sectors.Join(a, b);
                else
                    result.sharp = true;
            });
    std::unordered_map<std::size_t, std::size_t> sectorOfRoot;
    std::vector<Vec3> sums;
    for (std::size_t i = 0; i < around.size(); ++i) {
        const std::size_t root = sectors.Root(i);
        auto found = sectorOfRoot.find(root);
        if (found == sectorOfRoot.end()) {
            found = sectorOfRoot.emplace(root, sums.size()).first;
            sums.push_back({0.0, 0.0, 0.0});
        }
        const Placed& p = around[i];
        AddTo(sums[found->second], Scaled(WeightAt(p) * sides[i], normals[i]));
        if (p.node == id && p.motion.Matches(Motion::Identity(), scale_))
            result.sectorOfFace[p.face] = found->second;
    }
    for (std::size_t s = 0; s < sums.size(); ++s)
        result.normal.push_back(HasLength(sums[s]) ? Unit(sums[s]) : Vec3{0.0, 0.0, 0.0});
    for (std::size_t s = 1; s < result.normal.size(); ++s)
        for (std::size_t t = 0; t < s; ++t)
            if (!(Dot(result.normal[s], result.normal[t]) >= kSmoothWallCosine))
                result.sharp = true;
    return result;
}

// What face p adds at the node, in the face's own place: at a vertex its
// weighted normal, at a high-order node its vertex normals interpolated
// where it touches the node.
Vec3 Smoother::EntryAt(const Placed& p, bool vertex) const
{
    const WallFace& face = faces_[p.face];
    const Vec3 n = Scaled(sign_[p.face], face.normal);
    if (vertex)
        return Scaled(WeightAt(p), n);
    const std::array<double, 3> l = Barycentric(face, p.at);
    Vec3 sum{0.0, 0.0, 0.0};
    for (int i = 0; i < 3; ++i) {
        const VertexSectors& sectors = Sectors(face.nodes[i]);
        const auto found = sectors.sectorOfFace.find(p.face);
        const Vec3 vertex = found != sectors.sectorOfFace.end() ? sectors.normal[found->second] : n;
        AddTo(sum, Scaled(l[i], HasLength(vertex) ? vertex : n));
    }
    return HasLength(sum) ? Unit(sum) : n;
}

// Barycentric coordinates of the point x in the plane of the face's
// vertices (the point is projected onto that plane first).
std::array<double, 3> Smoother::Barycentric(const WallFace& face, const Vec3& x) const
{
    const Vec3 p0 = Position(model_, face.nodes[0], what_);
    const Vec3 e1 = Difference(Position(model_, face.nodes[1], what_), p0);
    const Vec3 e2 = Difference(Position(model_, face.nodes[2], what_), p0);
    const Vec3 d = Difference(x, p0);
    // Normal equations of d = l1 e1 + l2 e2.
    const double a11 = Dot(e1, e1), a12 = Dot(e1, e2), a22 = Dot(e2, e2);
    const double b1 = Dot(e1, d), b2 = Dot(e2, d);
    const double det = a11 * a22 - a12 * a12;
    const double l1 = (b1 * a22 - b2 * a12) / det;
    const double l2 = (a11 * b2 - a12 * b1) / det;
    return {1.0 - l1 - l2, l1, l2};
}

}  // namespace faceted
}  // namespace boundary
}  // namespace Morvek
