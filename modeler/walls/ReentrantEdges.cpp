// Re-entrant edges of conducting walls and the warning when their nodes are
// not singular.

#include "modeler/walls/ReentrantEdges.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cmath>
#include <set>
#include "modeler/mesh/GeometricTolerance.h"

namespace Morvek {
namespace boundary {

namespace {

const double kPi = 3.14159265358979323846;

// More than half a turn by this much (one degree) counts as re-entrant, so
// that a flat wall, whose elements add up to half a turn, never does.
const double kReentrantMargin = kPi / 180.0;

// Corner edges whose directions differ by less than this sine (five
// degrees) run one way.
const double kParallelSine = 0.0872;

// Faces turning by more than this meet at a sharp edge, where the wall
// rules hold the field at zero.
const double kSharpTurn = std::acos(kSmoothWallCosine);

// Nodes named in the warning.
const std::size_t kNamedNodes = 6;

std::pair<int, int> Key(int a, int b)
{
    return a < b ? std::make_pair(a, b) : std::make_pair(b, a);
}

// Whether the wall rules hold every component of the node at zero.
bool HeldAtZero(const Node& node)
{
    return node.GetDofX()->IsFixed() && node.GetDofY()->IsFixed() && node.GetDofZ()->IsFixed();
}

bool BothHeldAtZero(Model& model, const std::pair<int, int>& edge)
{
    return HeldAtZero(*NodeById(model, edge.first, "PEC")) &&
           HeldAtZero(*NodeById(model, edge.second, "PEC"));
}

Vec3 UnitOf(const Vec3& v)
{
    const double length = Norm(v);
    return {v[0] / length, v[1] / length, v[2] / length};
}

// Two faces on the edge from a to b, whose other vertices are p and q: how
// far each other vertex lies off the other face's plane, against what the
// rounding of the coordinates can make of two faces in one plane.
struct Turn {
    bool flat;      // in one plane within rounding
    bool resolved;  // out of one plane by well more than rounding can make
};

Turn TurnAt(const Vec3& a, const Vec3& b, const Vec3& p, const Vec3& q, double rounding)
{
    const Vec3 e = UnitOf(Difference(b, a));
    auto height = [&](const Vec3& x) {
        const Vec3 d = Difference(x, a);
        return Norm(Cross(d, e));
    };
    const double hp = height(p);
    const double hq = height(q);
    const Vec3 np = UnitOf(Cross(e, Difference(p, a)));
    const Vec3 nq = UnitOf(Cross(e, Difference(q, a)));
    const double offQ = std::abs(Dot(np, Difference(q, a)));
    const double offP = std::abs(Dot(nq, Difference(p, a)));
    // A plane through three points rounded by up to `rounding` tilts by
    // about 2 rounding / height about the edge, which moves a point at
    // the other face's height by that much again.
    const double allowQ = 2.0 * rounding * (1.0 + hq / hp);
    const double allowP = 2.0 * rounding * (1.0 + hp / hq);
    Turn turn;
    turn.flat = offQ <= allowQ && offP <= allowP;
    turn.resolved = offQ > 3.0 * allowQ && offP > 3.0 * allowP;
    return turn;
}

// The vertex of a face that is not on the edge (a, b).
int FarVertex(const std::array<int, 3>& face, const std::pair<int, int>& edge)
{
    for (int id : face)
        if (id != edge.first && id != edge.second)
            return id;
    return face[0];
}

// The significant digits the coordinates of the faces' vertices were
// written with: the fewest that give back each of them, up to one more than
// the tolerance takes (8 for data written with more).
int WallDigits(Model& model, const std::vector<std::array<int, 3> >& faces)
{
    const int most = geometry::kCarriedDigits + 1;
    int digits = 1;
    for (const std::array<int, 3>& face : faces)
        for (int id : face) {
            if (digits >= most)
                return digits;
            const Vec3 p = Coordinates(*NodeById(model, id, "PEC"));
            for (int c = 0; c < 3; ++c)
                digits = std::max(digits, geometry::WrittenDigits(p[c], most));
        }
    return digits;
}

}  // namespace

double CoordinateRounding(Model& model)
{
    // A unit of the 8th significant digit, the rounding of data written
    // with 8 digits or more; data written with fewer round by more, which
    // the corner test takes from their digits.
    const double largest = geometry::LargestMagnitude(model);
    return geometry::CarriedDigitUnit(largest, geometry::kCarriedDigits + 1) + 64.0 * DBL_EPSILON * largest;
}

double DihedralAngle(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d)
{
    // The angle between the normals of the planes (a, b, c) and (a, b, d),
    // both taken with the edge direction, is the angle the tetrahedron
    // spans about its edge.
    const Vec3 e = Difference(b, a);
    const Vec3 u = Cross(e, Difference(c, a));
    const Vec3 v = Cross(e, Difference(d, a));
    return std::atan2(Norm(Cross(u, v)), Dot(u, v));
}

void ReentrantEdgeCheck::AddWallFaces(const std::vector<WallFace>& faces)
{
    if (warned)
        return;
    cornersFound = false;
    for (const WallFace& face : faces) {
        const std::size_t index = faceNodes.size();
        faceNodes.push_back({{face.nodes[0], face.nodes[1], face.nodes[2]}});
        for (int i = 0; i < 3; ++i)
            edges[Key(face.nodes[i], face.nodes[(i + 1) % 3])].faces.push_back(index);
    }
}

void ReentrantEdgeCheck::AddMirrorFaces(const std::vector<WallFace>& faces)
{
    if (warned)
        return;
    cornersFound = false;
    for (const WallFace& face : faces)
        for (int i = 0; i < 3; ++i)
            mirrors[Key(face.nodes[i], face.nodes[(i + 1) % 3])] = UnitOf(face.normal);
}

void ReentrantEdgeCheck::AddSeamImages(const SeamImages& seams)
{
    if (warned)
        return;
    cornersFound = false;
    for (const auto& entry : seams) {
        seamNodes.insert(entry.first);
        for (const SeamImage& image : entry.second)
            if (image.node >= 0 && image.node != entry.first)
                seamImages[entry.first].push_back({image.node, image.motion});
    }
}

std::map<ReentrantEdgeCheck::EdgeKey, ReentrantEdgeCheck::SeamEdge> ReentrantEdgeCheck::SeamEdges() const
{
    // An edge of one face whose two vertices have images that are the
    // vertices of another edge of one face: the wall goes on there.
    std::map<EdgeKey, SeamEdge> found;
    for (const auto& entry : edges) {
        if (entry.second.faces.size() != 1 || mirrors.count(entry.first))
            continue;
        const auto first = seamImages.find(entry.first.first);
        const auto second = seamImages.find(entry.first.second);
        if (first == seamImages.end() || second == seamImages.end())
            continue;
        for (const auto& a : first->second)
            for (const auto& b : second->second) {
                const EdgeKey image = Key(a.first, b.first);
                const auto other = edges.find(image);
                if (image != entry.first && other != edges.end() && other->second.faces.size() == 1)
                    found.emplace(entry.first, SeamEdge{image, a.second});
            }
    }
    return found;
}

ReentrantEdgeCheck::Sides ReentrantEdgeCheck::SidesOf(Model& model, const EdgeKey& key, const Edge& edge,
                                                      const std::map<EdgeKey, SeamEdge>& seamEdges) const
{
    auto at = [&](int id) { return Coordinates(*NodeById(model, id, "PEC")); };
    Sides sides;
    sides.angle = edge.angle;
    const std::vector<std::size_t>& faces = edge.faces;
    if (faces.size() == 2) {
        sides.joined = true;
        sides.second = faces[1];
        sides.far = at(FarVertex(faceNodes[faces[1]], key));
        return sides;
    }
    if (faces.size() != 1)
        return sides;
    const auto mirror = mirrors.find(key);
    if (mirror != mirrors.end()) {
        // The mirror image of the face's far vertex in the magnetic plane.
        const Vec3 a = at(key.first);
        const Vec3 p = at(FarVertex(faceNodes[faces[0]], key));
        const Vec3& m = mirror->second;
        const double off = Dot(Difference(p, a), m);
        sides.angle = 2.0 * edge.angle;
        sides.joined = true;
        sides.second = faces[0];
        sides.far = {p[0] - 2.0 * off * m[0], p[1] - 2.0 * off * m[1], p[2] - 2.0 * off * m[2]};
        return sides;
    }
    const auto seam = seamEdges.find(key);
    if (seam != seamEdges.end()) {
        // The other side's face and elements, moved onto this side.
        const Edge& other = edges.at(seam->second.image);
        sides.angle = edge.angle + other.angle;
        sides.joined = true;
        sides.second = other.faces[0];
        sides.far = seam->second.motion.Point(at(FarVertex(faceNodes[other.faces[0]], seam->second.image)));
    }
    return sides;
}

void ReentrantEdgeCheck::AddElement(Model& model, const int vertexIds[4])
{
    if (edges.empty())
        return;
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) {
            const auto found = edges.find(Key(vertexIds[i], vertexIds[j]));
            if (found == edges.end())
                continue;
            int others[2];
            int k = 0;
            for (int m = 0; m < 4; ++m)
                if (m != i && m != j)
                    others[k++] = vertexIds[m];
            auto at = [&](int id) { return Coordinates(*NodeById(model, id, "VE")); };
            cornersFound = false;
            found->second.angle +=
                DihedralAngle(at(vertexIds[i]), at(vertexIds[j]), at(others[0]), at(others[1]));
        }
}

std::vector<std::pair<std::pair<int, int>, double> > ReentrantEdgeCheck::ReentrantEdges(
    Model& model) const
{
    // The corners of a polygon are warned as such.
    std::set<EdgeKey> corners;
    for (const Corner& corner : PolygonCorners(model))
        corners.insert(corner.edge);
    const std::map<EdgeKey, SeamEdge> seamEdges = SeamEdges();
    std::vector<std::pair<std::pair<int, int>, double> > found;
    for (const auto& entry : edges) {
        const Edge& edge = entry.second;
        const Sides sides = SidesOf(model, entry.first, edge, seamEdges);
        if (!(sides.angle > kPi + kReentrantMargin) || corners.count(entry.first))
            continue;
        // Across a seam one side's nodes may be eliminated: the edge is held
        // where both sides are.
        const auto seam = seamEdges.find(entry.first);
        const bool held = BothHeldAtZero(model, entry.first) &&
                          (seam == seamEdges.end() || BothHeldAtZero(model, seam->second.image));
        if ((edge.faces.size() == 1 && !sides.joined) || held)
            found.push_back({entry.first, sides.angle * 180.0 / kPi});
    }
    return found;
}

namespace {

// The node ids of a warning: the first few, then a count.
void NameNodes(const std::set<int>& nodes, std::ostream& out)
{
    std::size_t named = 0;
    for (int id : nodes) {
        if (named == kNamedNodes)
            break;
        out << (named ? ", " : "") << id;
        ++named;
    }
    if (nodes.size() > named)
        out << " and " << nodes.size() - named << " more";
}

}  // namespace

void ReentrantEdgeCheck::Report(Model& model, const char* what, std::ostream& out)
{
    if (edges.empty())
        return;
    ReportPolygonCorners(model, what, out);
    cornersFound = false;
    foundCorners.clear();
    edges.clear();
    faceNodes.clear();
    mirrors.clear();
    seamImages.clear();
    seamNodes.clear();
}

const std::vector<ReentrantEdgeCheck::Corner>& ReentrantEdgeCheck::PolygonCorners(Model& model) const
{
    if (!cornersFound) {
        foundCorners = FindPolygonCorners(model);
        cornersFound = true;
    }
    return foundCorners;
}

std::vector<ReentrantEdgeCheck::Corner> ReentrantEdgeCheck::FindPolygonCorners(Model& model) const
{
    std::vector<Corner> corners;
    const std::size_t count = faceNodes.size();
    if (count == 0)
        return corners;
    // Faces in one plane whose vertices were written with 7 digits or fewer
    // lie in it only to a unit of the last of those digits at the largest
    // magnitude: half a unit of the 7th digit is five of the 8th, which
    // serves data written with more.
    double rounding = CoordinateRounding(model);
    const int digits = WallDigits(model, faceNodes);
    if (digits <= geometry::kCarriedDigits)
        rounding = std::max(rounding, geometry::CarriedDigitUnit(geometry::LargestMagnitude(model), digits));
    auto at = [&](int id) { return Coordinates(*NodeById(model, id, "PEC")); };
    const std::map<EdgeKey, SeamEdge> seamEdges = SeamEdges();

    // Flat runs: faces joined across edges (also across a seam) where they
    // lie in one plane. Conductors: faces joined across any edge. Cut
    // vertices: those on an edge of more than two faces, or of one face on
    // a symmetry plane or a seam, where the wall goes on beyond the model.
    // A vertex on the rim of a port, where the wall ends across its runs,
    // is no cut vertex: one layer of cells along a line has no other.
    Partition runs(count);
    Partition conductors(count);
    std::set<int> cut;
    std::map<EdgeKey, Sides> joined;
    for (const auto& entry : edges) {
        const std::vector<std::size_t>& faces = entry.second.faces;
        const int a = entry.first.first;
        const int b = entry.first.second;
        const bool beyond = mirrors.count(entry.first) || seamNodes.count(a) || seamNodes.count(b);
        if (faces.size() > 2 || (faces.size() == 1 && beyond)) {
            cut.insert(a);
            cut.insert(b);
        }
        const Sides sides = SidesOf(model, entry.first, entry.second, seamEdges);
        if (!sides.joined)
            continue;
        joined.emplace(entry.first, sides);
        conductors.Join(faces[0], sides.second);
        const Turn turn = TurnAt(at(a), at(b), at(FarVertex(faceNodes[faces[0]], entry.first)), sides.far,
                                 rounding);
        if (turn.flat)
            runs.Join(faces[0], sides.second);
    }
    // A run is a flat side where one of its vertices has all its faces in
    // it: on a faceted circle every vertex has faces on two facets that
    // turn.
    std::map<int, std::size_t> runOfVertex;  // SIZE_MAX where faces of two runs meet
    for (std::size_t f = 0; f < count; ++f)
        for (int id : faceNodes[f]) {
            const std::size_t run = runs.Root(f);
            const auto found = runOfVertex.emplace(id, run);
            if (!found.second && found.first->second != run)
                found.first->second = SIZE_MAX;
        }
    std::set<std::size_t> flatSides;
    for (const auto& entry : runOfVertex)
        if (entry.second != SIZE_MAX && !cut.count(entry.first))
            flatSides.insert(entry.second);
    if (flatSides.empty())
        return corners;

    // A conductor is a polygon where its wall turns at re-entrant edges
    // only and its corner edges all run one way (a prism along the line).
    std::set<std::size_t> notPolygon;
    std::map<std::size_t, Vec3> direction;
    std::vector<Corner> found;
    for (const auto& entry : joined) {
        const Sides& sides = entry.second;
        const std::size_t first = edges.at(entry.first).faces[0];
        const Vec3 a = at(entry.first.first);
        const Vec3 b = at(entry.first.second);
        const Vec3 p = at(FarVertex(faceNodes[first], entry.first));
        if (!TurnAt(a, b, p, sides.far, rounding).resolved)
            continue;
        const std::size_t conductor = conductors.Root(first);
        if (sides.angle < kPi - kReentrantMargin) {
            notPolygon.insert(conductor);
            continue;
        }
        if (!(sides.angle > kPi + kReentrantMargin))
            continue;
        if (!flatSides.count(runs.Root(first)) || !flatSides.count(runs.Root(sides.second)))
            continue;
        const Vec3 along = UnitOf(Difference(b, a));
        const auto known = direction.emplace(conductor, along);
        if (!known.second && Norm(Cross(known.first->second, along)) > kParallelSine)
            notPolygon.insert(conductor);
        found.push_back({entry.first, conductor, sides.angle, sides.angle > kPi + kSharpTurn});
    }
    // Sharp corners of another wall are left to the re-entrant edge warning.
    for (const Corner& corner : found)
        if (!corner.sharp || !notPolygon.count(corner.conductor))
            corners.push_back(corner);
    return corners;
}

std::vector<std::pair<std::pair<int, int>, double> > ReentrantEdgeCheck::PolygonCornerEdges(
    Model& model) const
{
    std::vector<std::pair<std::pair<int, int>, double> > found;
    for (const Corner& corner : PolygonCorners(model))
        found.push_back({corner.edge, corner.angle * 180.0 / kPi});
    return found;
}

void ReentrantEdgeCheck::ReportPolygonCorners(Model& model, const char* what, std::ostream& out)
{
    struct Conductor {
        std::set<int> sharpNodes;  // of sharp corners, singular or not
        double largest = 0.0;
    };
    std::map<std::size_t, Conductor> conductors;
    for (const Corner& corner : PolygonCorners(model)) {
        Conductor& conductor = conductors[corner.conductor];
        for (int id : {corner.edge.first, corner.edge.second})
            if (corner.sharp)
                conductor.sharpNodes.insert(id);
        conductor.largest = std::max(conductor.largest, corner.angle);
    }
    for (const auto& entry : conductors) {
        const Conductor& conductor = entry.second;
        if (conductor.sharpNodes.empty())
            continue;
        // The weighted divergence term mends obtuse corners (a hexagon, an
        // octagon); at sharp ones the wall rules hold every component at
        // zero and the answer stays far off.
        const long degrees = std::lround(conductor.largest * 180.0 / kPi);
        warned = true;
        out << "warning: " << what << ": a conductor's wall turns sharply between flat sides at "
            << "re-entrant edges (the field fills " << degrees << " degrees around them): ";
        NameNodes(conductor.sharpNodes, out);
        out << "; the wall rules hold the field at zero there, and along such a corner of a polygon "
               "(a triangle, a square, a pentagon) nodal elements converge to a wrong limit, weighted "
               "divergence term or not: a square inner conductor transmits 0.5 to 0.8 against 0.93 "
               "with edge elements; take the answer as wrong, or give the conductor obtuse corners "
               "(a hexagon or more sides is right to 0.02)"
            << std::endl;
    }
}

}  // namespace boundary
}  // namespace Morvek
