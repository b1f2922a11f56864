// Nodal normals of faceted smooth walls: coherent face orientation, the
// faces around a node across seams, angle- or area-weighted vertex normals of
// each smooth sector and their linear interpolation at the high-order nodes
// of each face. The motions across seams are in Motion.cpp, the tilt of the
// normals by written digits and misplaced vertices in WallTilts.cpp.

#include "modeler/walls/FacetedWalls.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <set>
#include <unordered_map>

#include "modeler/mesh/GeometricTolerance.h"
#include "modeler/walls/WallVectors.h"

namespace Morvek {
namespace boundary {

namespace {

// Unit directions that differ by less than this are one, whatever the
// rounding: far below any angle between two edges of a mesh.
const double kDirectionResolution = 1e-6;

// A node a little off the other side's wall line at a seam (by up to this
// share of its edges) still meets the other side's faces there as a node on
// the line does: its point lies on the edge of a face beyond the seam when
// closer to it than this share of the face's height (the face's weight
// steps there from half a turn to a whole one), and an edge beyond the seam
// leaves it along one of its own edges when their directions are this
// close (in radians; faces that share no edge direction are no neighbours).
// Distinct edges at a vertex of a mesh are much further apart.
const double kSeamSlipShare = 0.01;

Vector<double> ToVector(const Vec3& v)
{
    return Vector<double>(v.begin(), v.end());
}

int CornerOf(const WallFace& face, int id)
{
    for (int i = 0; i < 3; ++i)
        if (face.nodes[i] == id)
            return i;
    return -1;
}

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
        std::size_t operator()(const Key& k) const
        {
            std::uint64_t h = 1469598103934665603ull;
            for (long long c : k)
                h = (h ^ static_cast<std::uint64_t>(c)) * 1099511628211ull;
            return static_cast<std::size_t>(h);
        }
    };
    Key KeyOf(const Vec3& p) const
    {
        return {{std::llround(p[0] / cell_), std::llround(p[1] / cell_), std::llround(p[2] / cell_)}};
    }

    double cell_;
    std::unordered_map<Key, std::vector<std::pair<std::size_t, Vec3> >, Hash> cells_;
};

// Where one node reaches another across seams: the motion takes the other
// node's surroundings to this node's.
struct Reach {
    int node;  // -1: a point on the faces of the other side
    Motion motion;
    bool viaContact;
    Vec3 point;
    double tolerance;
};

// A face at a node as it lies there: face `face` holds `node` (at list
// position `entry` of the node's faces), or the point `at` of its surface
// (`node` -1), moved by `motion`.
struct Placed {
    std::size_t face;
    int node;
    std::size_t entry;
    int corner;  // the vertex of the face at the node, -1 for a high-order node or a point
    Motion motion;
    bool contributes;  // adds to the node's own list (not a contact partner's face)
    Vec3 at;           // where the face touches the node, in the face's own place
};

// The smooth sectors of the faces around a vertex.
struct VertexSectors {
    bool sharp = false;
    bool curved = false;
    std::unordered_map<std::size_t, std::size_t> sectorOfFace;  // own faces of the vertex
    std::vector<Vec3> normal;                                    // unit, per sector
};

using Lists = std::map<unsigned int, std::vector<Vector<double> > >;

class Smoother {
public:
    Smoother(Model& model, const std::vector<WallFace>& faces, const SeamImages& seams,
             const Lists& lists, const char* what)
        : model_(model), faces_(faces), seams_(seams), lists_(lists), what_(what)
    {
        for (std::size_t f = 0; f < faces.size(); ++f)
            for (int id : faces[f].nodes) {
                nodeFaces_[id].push_back(f);
                for (const double c : Position(model_, id, what_))
                    scale_ = std::max(scale_, std::abs(c));
            }
        for (const auto& entry : seams)
            for (const SeamImage& image : entry.second)
                if (image.unlike)
                    unlike_.insert(entry.first);
        if (!seams.empty()) {
            std::vector<int> vertices;
            for (const WallFace& face : faces)
                vertices.insert(vertices.end(), face.nodes.begin(), face.nodes.begin() + 3);
            tolerance_ = geometry::Tolerance::OfWrittenNodes(model_, vertices);
        }
        Orient();
    }

    // The new lists of the nodes and the nodes where faces meet sharply.
    void Run(Lists& out, std::set<unsigned>& sharp)
    {
        for (auto& entry : out) {
            const int id = static_cast<int>(entry.first);
            const auto found = nodeFaces_.find(id);
            if (found == nodeFaces_.end() || found->second.size() != entry.second.size())
                continue;
            const std::vector<Placed> star = Star(id);
            bool curved = false;
            bool isSharp = false;
            // A vertex of its own faces; the faces beyond a seam may touch
            // it elsewhere.
            bool vertex = true;
            for (const Placed& p : star)
                if (p.node == id && p.motion.Matches(Motion::Identity(), scale_))
                    vertex = vertex && p.corner >= 0;
            if (vertex) {
                const VertexSectors& sectors = Sectors(id);
                curved = sectors.curved;
                isSharp = sectors.sharp;
            } else {
                for (const Placed& p : star)
                    curved = curved || faces_[p.face].curved;
                isSharp = !MeetSmoothly(star);
            }
            if (isSharp)
                sharp.insert(entry.first);
            if (isSharp || curved) {
                // The recorded normals, with those of turned faces reversed.
                for (std::size_t k = 0; k < entry.second.size(); ++k)
                    if (sign_[found->second[k]] < 0)
                        for (double& c : entry.second[k])
                            c = -c;
                continue;
            }
            std::vector<Vector<double> > entries(entry.second.size(), Vector<double>(3, 0.0));
            const std::vector<double> sides = vertex ? SideScales(id, star) : std::vector<double>();
            for (std::size_t i = 0; i < star.size(); ++i) {
                const Placed& p = star[i];
                if (!p.contributes)
                    continue;
                Vec3 n = p.motion.Direction(EntryAt(p, vertex));
                if (!sides.empty())
                    n = Scaled(sides[i], n);
                if (p.node == id) {
                    for (int c = 0; c < 3; ++c)
                        entries[p.entry][c] += n[c];
                } else {
                    entries.push_back(ToVector(n));
                }
            }
            entry.second = std::move(entries);
        }
    }

private:
    // Turns faces over so that neighbours across every edge held by two
    // faces run through it in opposite directions (contact partners count as
    // one node). In each connected part the orientation most faces were
    // given is kept.
    void Orient()
    {
        const std::size_t n = faces_.size();
        sign_.assign(n, 1);
        std::unordered_map<int, std::size_t> index;
        std::vector<int> ids;
        for (const auto& entry : nodeFaces_) {
            index[entry.first] = ids.size();
            ids.push_back(entry.first);
        }
        Partition same(ids.size());
        for (int id : ids) {
            const auto found = seams_.find(id);
            if (found == seams_.end())
                continue;
            for (const SeamImage& image : found->second)
                if (image.contact && image.motion.Matches(Motion::Identity(), scale_) && index.count(image.node))
                    same.Join(index[id], index[image.node]);
        }
        std::unordered_map<std::uint64_t, std::vector<std::pair<std::size_t, int> > > edges;
        auto edgeOf = [&](std::size_t f, int e, int& direction) {
            const std::uint64_t a = same.Root(index[faces_[f].nodes[e]]);
            const std::uint64_t b = same.Root(index[faces_[f].nodes[(e + 1) % 3]]);
            direction = a < b ? 1 : -1;
            return a == b ? ~std::uint64_t(0) : (std::min(a, b) << 32 | std::max(a, b));
        };
        for (std::size_t f = 0; f < n; ++f)
            for (int e = 0; e < 3; ++e) {
                int direction = 0;
                const std::uint64_t key = edgeOf(f, e, direction);
                if (key != ~std::uint64_t(0))
                    edges[key].push_back({f, direction});
            }
        std::vector<bool> seen(n, false);
        std::vector<std::vector<std::size_t> > parts;
        for (std::size_t start = 0; start < n; ++start) {
            if (seen[start])
                continue;
            std::vector<std::size_t> part{start};
            seen[start] = true;
            for (std::size_t i = 0; i < part.size(); ++i) {
                const std::size_t f = part[i];
                for (int e = 0; e < 3; ++e) {
                    int direction = 0;
                    const std::uint64_t key = edgeOf(f, e, direction);
                    if (key == ~std::uint64_t(0))
                        continue;
                    const auto& sharing = edges[key];
                    if (sharing.size() != 2)
                        continue;
                    const auto& other = sharing[0].first == f ? sharing[1] : sharing[0];
                    if (seen[other.first])
                        continue;
                    seen[other.first] = true;
                    sign_[other.first] = -sign_[f] * direction * other.second;
                    part.push_back(other.first);
                }
            }
            parts.push_back(part);
        }
        OrientAcrossSeams(parts);
    }

    // Turns parts over so that the faces of a node and the faces beyond its
    // periodic or mirror seams, where they meet smoothly, point to
    // one side of the surface they continue; then, in each group of parts so
    // tied, the orientation most faces were given is kept.
    void OrientAcrossSeams(const std::vector<std::vector<std::size_t> >& parts)
    {
        std::vector<std::size_t> partOf(faces_.size());
        for (std::size_t k = 0; k < parts.size(); ++k)
            for (std::size_t f : parts[k])
                partOf[f] = k;
        // (other part, 1 when the two must differ in turning)
        std::vector<std::vector<std::pair<std::size_t, int> > > ties(parts.size());
        for (const auto& entry : seams_) {
            const auto own = nodeFaces_.find(entry.first);
            if (own == nodeFaces_.end())
                continue;
            for (const SeamImage& image : entry.second) {
                // Contact partners are one node of the edges above.
                if (image.contact)
                    continue;
                std::vector<std::size_t> beyond;
                if (image.node < 0) {
                    beyond = FacesHolding(image.point, image.tolerance);
                } else {
                    const auto found = nodeFaces_.find(image.node);
                    if (found != nodeFaces_.end())
                        beyond = found->second;
                }
                // Every face of another part that meets one of the node's
                // own faces smoothly across the seam ties the two parts.
                for (std::size_t a : own->second)
                    for (std::size_t b : beyond) {
                        if (faces_[a].curved || faces_[b].curved || partOf[a] == partOf[b])
                            continue;
                        const double d = Dot(Scaled(sign_[a], faces_[a].normal),
                                             image.motion.Direction(Scaled(sign_[b], faces_[b].normal)));
                        if (!(std::abs(d) >= kSmoothWallCosine))
                            continue;
                        const int differ = d < 0.0 ? 1 : 0;
                        ties[partOf[a]].push_back({partOf[b], differ});
                        ties[partOf[b]].push_back({partOf[a], differ});
                    }
            }
        }
        std::vector<int> flip(parts.size(), -1);
        for (std::size_t start = 0; start < parts.size(); ++start) {
            if (flip[start] >= 0)
                continue;
            flip[start] = 0;
            std::vector<std::size_t> group{start};
            for (std::size_t i = 0; i < group.size(); ++i)
                for (const auto& tie : ties[group[i]])
                    if (flip[tie.first] < 0) {
                        flip[tie.first] = flip[group[i]] ^ tie.second;
                        group.push_back(tie.first);
                    }
            std::size_t faces = 0;
            std::size_t turned = 0;
            for (std::size_t k : group)
                for (std::size_t f : parts[k]) {
                    ++faces;
                    turned += sign_[f] * (flip[k] ? -1 : 1) < 0 ? 1 : 0;
                }
            const bool all = 2 * turned > faces;
            for (std::size_t k : group)
                if ((flip[k] != 0) != all)
                    for (std::size_t f : parts[k])
                        sign_[f] = -sign_[f];
        }
    }

    // The node itself and every node it reaches across seams.
    std::vector<Reach> Closure(int id) const
    {
        std::vector<Reach> reached{{id, Motion::Identity(), false, {0.0, 0.0, 0.0}, 0.0}};
        for (std::size_t i = 0; i < reached.size() && reached.size() < 16; ++i) {
            // A point on the faces of the other side leads no further.
            const auto found = reached[i].node < 0 ? seams_.end() : seams_.find(reached[i].node);
            if (found == seams_.end())
                continue;
            for (const SeamImage& image : found->second) {
                const Reach next{image.node, reached[i].motion.After(image.motion),
                                 reached[i].viaContact || image.contact, image.point,
                                 image.tolerance};
                bool known = false;
                for (Reach& r : reached)
                    if (r.node == next.node && r.motion.Matches(next.motion, scale_) &&
                        (r.node >= 0 || Norm(Difference(r.point, next.point)) <= next.tolerance)) {
                        r.viaContact = r.viaContact && next.viaContact;
                        known = true;
                    }
                if (!known)
                    reached.push_back(next);
            }
        }
        return reached;
    }

    // Every face around the node on the whole surface.
    std::vector<Placed> Star(int id) const
    {
        std::vector<Placed> star;
        for (const Reach& r : Closure(id)) {
            if (r.node < 0) {
                for (std::size_t f : FacesHolding(r.point, r.tolerance))
                    star.push_back({f, -1, 0, -1, r.motion, !r.viaContact, r.point});
                continue;
            }
            const auto found = nodeFaces_.find(r.node);
            if (found == nodeFaces_.end())
                continue;
            for (std::size_t k = 0; k < found->second.size(); ++k) {
                const std::size_t f = found->second[k];
                star.push_back({f, r.node, k, CornerOf(faces_[f], r.node), r.motion, !r.viaContact,
                                Position(model_, r.node, what_)});
            }
        }
        return star;
    }

    // The flat faces whose triangle holds the point within the tolerance,
    // away from their vertices (a point at a vertex is that node's image).
    std::vector<std::size_t> FacesHolding(const Vec3& x, double tolerance) const
    {
        std::vector<std::size_t> holding;
        for (std::size_t f = 0; f < faces_.size(); ++f) {
            const WallFace& face = faces_[f];
            if (face.curved)
                continue;
            const Vec3 p0 = Position(model_, face.nodes[0], what_);
            const Vec3 e1 = Difference(Position(model_, face.nodes[1], what_), p0);
            const Vec3 e2 = Difference(Position(model_, face.nodes[2], what_), p0);
            const double size = std::max(Norm(e1), Norm(e2));
            const Vec3 d = Difference(x, p0);
            if (!(Norm(d) <= 2.0 * size + tolerance))
                continue;
            const Vec3 normal = Unit(Cross(e1, e2));
            if (!(std::abs(Dot(d, normal)) <= tolerance))
                continue;
            const std::array<double, 3> l = Barycentric(face, x);
            const double slack = tolerance / size;
            bool inside = true;
            bool atVertex = false;
            for (int i = 0; i < 3; ++i) {
                inside = inside && l[i] >= -slack;
                atVertex = atVertex || l[i] >= 1.0 - slack;
            }
            if (inside && !atVertex)
                holding.push_back(f);
        }
        return holding;
    }

    // The edge of the face (by its opposite vertex) that holds the point it
    // touches, -1 when the point lies inside the face. The point, the edge's
    // ends and the turn that carried the point across the seam each carry
    // the rounding of the coordinates: a point that close to the edge, or
    // within a small share of the face's height, lies on it.
    int EdgeOfPoint(const Placed& p) const
    {
        const WallFace& face = faces_[p.face];
        const std::array<double, 3> l = Barycentric(face, p.at);
        int edge = 0;
        for (int i = 1; i < 3; ++i)
            if (std::abs(l[i]) < std::abs(l[edge]))
                edge = i;
        if (std::abs(l[edge]) <= 1e-6)
            return edge;
        const Vec3 a = Position(model_, face.nodes[(edge + 1) % 3], what_);
        const Vec3 b = Position(model_, face.nodes[(edge + 2) % 3], what_);
        const Vec3 c = Position(model_, face.nodes[edge], what_);
        const double length = Norm(Difference(b, a));
        const double height = length > 0.0 ? Norm(Cross(Difference(b, a), Difference(c, a))) / length : 0.0;
        const double rounding = tolerance_.AtEdge(ShortestSide(a, b, c)).Distance();
        return std::abs(l[edge]) * height <= std::max(3.0 * rounding, kSeamSlipShare * height) ? edge : -1;
    }

    // The weight of a face at the point of a vertex it touches: its angle or
    // area there when the vertex is its own, half a turn when the vertex lies
    // on one of its edges (the whole turn inside it); area-weighted faces
    // count by their area.
    double WeightAt(const Placed& p) const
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
    std::vector<double> SideScales(int id, const std::vector<Placed>& star) const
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
    Vec3 Corner(const Placed& p, int k) const
    {
        return p.motion.Point(Position(model_, faces_[p.face].nodes[k], what_));
    }

    // The oriented unit normal of a face at its node, where it lies.
    Vec3 NormalAt(const Placed& p) const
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

    bool MeetSmoothly(const std::vector<Placed>& star) const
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
    double Weight(const WallFace& face, int corner) const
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
    const VertexSectors& Sectors(int id) const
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
    Vec3 EntryAt(const Placed& p, bool vertex) const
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
    std::array<double, 3> Barycentric(const WallFace& face, const Vec3& x) const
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

    Model& model_;
    const std::vector<WallFace>& faces_;
    const SeamImages& seams_;
    const Lists& lists_;
    const char* what_;
    double scale_ = 0.0;
    geometry::Tolerance tolerance_;  // of the faces' vertices, where the wall has seams
    std::map<int, std::vector<std::size_t> > nodeFaces_;
    std::vector<int> sign_;  // +1 or -1: the face is turned over
    mutable std::unordered_map<int, VertexSectors> sectors_;
    std::set<int> unlike_;  // wall nodes of periodic seams meshed unlike each other
};

}  // namespace

std::set<unsigned> SmoothFacetedWallNormals(Model& model, const std::vector<WallFace>& faces,
                                            const SeamImages& seams, Lists& lists, const char* what)
{
    std::set<unsigned> sharp;
    if (faces.empty())
        return sharp;
    // The new entries are read from the recorded lists, so they are written
    // into a copy.
    Lists result = lists;
    Smoother smoother(model, faces, seams, lists, what);
    smoother.Run(result, sharp);
    lists = std::move(result);
    return sharp;
}

}  // namespace boundary
}  // namespace Morvek
