#ifndef QUENVAR_MODELER_MESH_BOUNDARYGEOMETRY_H
#define QUENVAR_MODELER_MESH_BOUNDARYGEOMETRY_H

// Small vector helpers shared by the boundary-normal, contact and periodic
// operations of the modeler: node lookup by id with a clear error, face
// normals with a zero-area check, and unit sums of normal lists.

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "core/Model.h"
#include "core/Node.h"
#include "core/String.h"
#include "core/Vector.h"

namespace Morvek {
namespace boundary {

using Vec3 = std::array<double, 3>;

inline Vec3 Cross(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

inline double Dot(const Vec3& a, const Vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

inline double Norm(const Vec3& v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

inline Vec3 Coordinates(const Node& node)
{
    return {node[0], node[1], node[2]};
}

// The coordinates of the node of this id (counted from 1).
inline Vec3 NodeCoordinates(Model& model, int id)
{
    return Coordinates(*model.GetNode(id - 1));
}

// A face's three vertex ids in ascending order, as the face checks key it.
inline std::array<int, 3> SortedFace(const int* vertexIds)
{
    std::array<int, 3> face = {{vertexIds[0], vertexIds[1], vertexIds[2]}};
    std::sort(face.begin(), face.end());
    return face;
}

inline Vec3 Difference(const Vec3& a, const Vec3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

// The length of the shortest side of the triangle (a, b, c).
inline double ShortestSide(const Vec3& a, const Vec3& b, const Vec3& c)
{
    return std::min({Norm(Difference(b, a)), Norm(Difference(c, b)), Norm(Difference(a, c))});
}

// Whether the tetrahedra (a, b, c, d) and (a', b', c', d') lie on one side
// of their faces (a, b, c) and (a', b', c'), where a rigid motion (or none)
// takes the one face onto the other vertex by vertex, which keeps the
// orientation. As for two tetrahedra that share a face, each is judged only
// where it stands clear of its face's plane: the sine of the angle between
// the face and the edge to the opposite vertex exceeds 1e-9. A flat sliver
// is left to the element checks.
inline bool OnOneSide(const std::array<Vec3, 4>& first, const std::array<Vec3, 4>& second)
{
    auto sine = [](const std::array<Vec3, 4>& t) {
        const Vec3 n = Cross(Difference(t[1], t[0]), Difference(t[2], t[0]));
        const Vec3 e = Difference(t[3], t[0]);
        const double scale = Norm(n) * Norm(e);
        return scale > 0.0 ? Dot(n, e) / scale : 0.0;
    };
    const double a = sine(first), b = sine(second);
    return std::fabs(a) > 1e-9 && std::fabs(b) > 1e-9 && (a > 0.0) == (b > 0.0);
}

// "nodes a, b, c" for the first count ids, as messages name a face or an
// element.
inline std::string NodeIdsText(const int* ids, int count)
{
    std::ostringstream text;
    text << "nodes ";
    for (int i = 0; i < count; ++i)
        text << (i ? ", " : "") << ids[i];
    return text.str();
}

// The node of a 1-based id; std::invalid_argument naming the id and the
// statement when the id names no node of the model.
inline boost::shared_ptr<Node> NodeById(Model& model, long long id, const char* statement)
{
    const long long count = static_cast<long long>(model.GetNodes().size());
    if (id < 1 || id > count) {
        String message;
        message << statement << ": node id " << id << " names no node (the model has " << count
                << " nodes)";
        throw std::invalid_argument(message);
    }
    return model.GetNode(static_cast<int>(id - 1));
}

// Raises std::invalid_argument when a statement's id list is too short.
inline void RequireIds(std::size_t given, std::size_t needed, const char* statement)
{
    if (given < needed) {
        String message;
        message << statement << ": " << needed << " node ids are needed, " << given << " given";
        throw std::invalid_argument(message);
    }
}

// A degenerate face has a normal that is zero, or zero up to rounding
// compared with its edge lengths.
inline bool IsDegenerate(const Vec3& normal, const Vec3& a, const Vec3& b)
{
    const double scale = Norm(a) * Norm(b);
    return !(Norm(normal) > 1e-12 * scale);
}

[[noreturn]] inline void ThrowZeroArea(const char* statement, const std::vector<int>& ids,
                                       const char* consequence = ", so it has no normal")
{
    String message;
    message << statement << ": the face of nodes " << ids[0] << ", " << ids[1] << ", " << ids[2]
            << " has zero area" << consequence;
    throw std::invalid_argument(message);
}

// (P2 - P0) x (P1 - P0) of the first three nodes of the list: the normal of
// the side from which the vertices appear clockwise. A zero-area face raises
// std::invalid_argument, whose message ends with the consequence.
inline Vec3 FlatFaceNormal(Model& model, const std::vector<int>& ids, const char* statement,
                           const char* consequence = ", so it has no normal")
{
    const Vec3 p0 = Coordinates(*NodeById(model, ids[0], statement));
    const Vec3 a = Difference(Coordinates(*NodeById(model, ids[1], statement)), p0);
    const Vec3 b = Difference(Coordinates(*NodeById(model, ids[2], statement)), p0);
    const Vec3 n = Cross(b, a);
    if (IsDegenerate(n, a, b))
        ThrowZeroArea(statement, ids, consequence);
    return n;
}

// A face normal as the statements record it: a sixth of the cross product
// with area weighting (its length a third of the face's area), the unit
// vector otherwise.
inline Vector<double> RecordedNormal(const Vec3& n, bool areaWeighted)
{
    Vector<double> out(3, 0.0);
    if (areaWeighted) {
        for (int i = 0; i < 3; ++i)
            out[i] = n[i] * 0.16666666666666666;
    } else {
        const double length = Norm(n);
        for (int i = 0; i < 3; ++i)
            out[i] = n[i] / length;
    }
    return out;
}

// The normals of a curved six-node face at its own nodes: the cross product
// of the two tangents there, dr/deta x dr/dxi, unscaled with area weighting
// and of unit length otherwise. dXi and dEta hold the derivative of shape
// function k at node j in entry (k, j).
template <class DerivativeMatrix>
std::vector<Vector<double> > CurvedFaceNormals(Model& model, const std::vector<int>& ids,
                                               const DerivativeMatrix& dXi,
                                               const DerivativeMatrix& dEta, bool areaWeighted,
                                               const char* statement)
{
    if (ids.size() != 6) {
        String message;
        message << statement << ": a curved face needs its 6 nodes (element order 2), "
                << ids.size() << " found for the face of nodes " << ids[0] << ", " << ids[1]
                << ", " << ids[2];
        throw std::invalid_argument(message);
    }
    std::array<Vec3, 6> x;
    for (int k = 0; k < 6; ++k)
        x[k] = Coordinates(*NodeById(model, ids[k], statement));
    std::vector<Vector<double> > normals;
    for (unsigned j = 0; j < 6; ++j) {
        Vec3 tXi{0.0, 0.0, 0.0};
        Vec3 tEta{0.0, 0.0, 0.0};
        for (unsigned k = 0; k < 6; ++k) {
            for (int c = 0; c < 3; ++c) {
                tXi[c] += dXi(k, j) * x[k][c];
                tEta[c] += dEta(k, j) * x[k][c];
            }
        }
        const Vec3 n = Cross(tEta, tXi);
        if (IsDegenerate(n, tXi, tEta))
            ThrowZeroArea(statement, ids);
        Vector<double> out(3, 0.0);
        const double length = Norm(n);
        for (int c = 0; c < 3; ++c)
            out[c] = areaWeighted ? n[c] : n[c] / length;
        normals.push_back(out);
    }
    return normals;
}

// The componentwise sum of a list of normals scaled to unit length. A sum of
// zero length (normals that cancel) raises std::invalid_argument naming the
// node, because it leaves the node without a direction.
template <class List>
Vec3 UnitSum(const List& normals, unsigned nodeId, const char* what)
{
    Vec3 s{0.0, 0.0, 0.0};
    for (const auto& n : normals)
        for (int i = 0; i < 3; ++i)
            s[i] = n[i] + s[i];
    const double length = Norm(s);
    if (!(length > 0.0) || !std::isfinite(length)) {
        String message;
        message << what << " at node " << nodeId
                << " add up to a zero vector: the faces around the node cancel "
                   "(check their orientation)";
        throw std::invalid_argument(message);
    }
    const double scale = 1.0 / length;
    for (double& c : s)
        c *= scale;
    return s;
}

}  // namespace boundary
}  // namespace Morvek

#endif
