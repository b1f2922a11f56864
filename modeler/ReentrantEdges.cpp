// Re-entrant edges of conducting walls and the warning when their nodes are
// not singular.

#include "modeler/ReentrantEdges.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace Morvek {
namespace boundary {

namespace {

const double kPi = 3.14159265358979323846;

// More than half a turn by this much (one degree) counts as re-entrant, so
// that a flat wall, whose elements add up to half a turn, never does.
const double kReentrantMargin = kPi / 180.0;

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

}  // namespace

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
    for (const WallFace& face : faces)
        for (int i = 0; i < 3; ++i)
            ++edges[Key(face.nodes[i], face.nodes[(i + 1) % 3])].faces;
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
            found->second.angle +=
                DihedralAngle(at(vertexIds[i]), at(vertexIds[j]), at(others[0]), at(others[1]));
        }
}

std::vector<std::pair<std::pair<int, int>, double> > ReentrantEdgeCheck::ReentrantEdges(
    Model& model) const
{
    std::vector<std::pair<std::pair<int, int>, double> > found;
    for (const auto& entry : edges) {
        const Edge& edge = entry.second;
        if (!(edge.angle > kPi + kReentrantMargin))
            continue;
        const bool sharp = HeldAtZero(*NodeById(model, entry.first.first, "PEC")) &&
                           HeldAtZero(*NodeById(model, entry.first.second, "PEC"));
        if (edge.faces == 1 || sharp)
            found.push_back({entry.first, edge.angle * 180.0 / kPi});
    }
    return found;
}

void ReentrantEdgeCheck::Report(Model& model, const std::map<int, double>& singularNodes,
                                const char* what, std::ostream& out)
{
    if (edges.empty())
        return;
    std::set<int> nodes;
    double largest = 0.0;
    for (const auto& edge : ReentrantEdges(model)) {
        const int a = edge.first.first;
        const int b = edge.first.second;
        if (singularNodes.count(a) && singularNodes.count(b))
            continue;
        for (int id : {a, b})
            if (!singularNodes.count(id))
                nodes.insert(id);
        largest = std::max(largest, edge.second);
    }
    edges.clear();
    if (nodes.empty())
        return;
    warned = true;
    out << "warning: " << what << ": a wall has a re-entrant edge (the field fills "
        << std::lround(largest) << " degrees around it) whose nodes are not singular: ";
    std::size_t named = 0;
    for (int id : nodes) {
        if (named == kNamedNodes)
            break;
        out << (named ? ", " : "") << id;
        ++named;
    }
    if (nodes.size() > named)
        out << " and " << nodes.size() - named << " more";
    // Whether the wall rule is wrong at the edge depends on the field's
    // direction there, which the mesh does not tell: the user decides.
    out << "; holding the field at zero there is wrong where the electric field crosses the "
           "edge (an E-plane step, a capacitive iris): the answer then converges to a wrong "
           "limit unless the edge's nodes are singular nodes (Fix on Sg) with layers "
           "(FindSing2L, FindSing3L); it is right where the field runs along the edge (an "
           "inductive iris, a post), and singular nodes there slow or stop the solver: decide "
           "from the field at the edge"
        << std::endl;
}

}  // namespace boundary
}  // namespace Morvek
