// Nodal normals of faceted smooth walls: angle-weighted vertex normals and
// their linear interpolation at the high-order nodes of each face.

#include "modeler/FacetedWalls.h"

#include <cmath>

namespace Morvek {
namespace boundary {

namespace {

double Dot(const Vec3& a, const Vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vec3 Position(Model& model, int id, const char* what)
{
    return Coordinates(*NodeById(model, id, what));
}

// The face's angle at its vertex `corner` (0, 1 or 2).
double VertexAngle(Model& model, const WallFace& face, int corner, const char* what)
{
    const Vec3 p = Position(model, face.nodes[corner], what);
    const Vec3 a = Difference(Position(model, face.nodes[(corner + 1) % 3], what), p);
    const Vec3 b = Difference(Position(model, face.nodes[(corner + 2) % 3], what), p);
    return std::atan2(Norm(Cross(a, b)), Dot(a, b));
}

// Barycentric coordinates of the point x in the plane of the face's vertices
// (the point is projected onto that plane first).
std::array<double, 3> Barycentric(Model& model, const WallFace& face, const Vec3& x,
                                  const char* what)
{
    const Vec3 p0 = Position(model, face.nodes[0], what);
    const Vec3 e1 = Difference(Position(model, face.nodes[1], what), p0);
    const Vec3 e2 = Difference(Position(model, face.nodes[2], what), p0);
    const Vec3 d = Difference(x, p0);
    // Normal equations of d = l1 e1 + l2 e2.
    const double a11 = Dot(e1, e1), a12 = Dot(e1, e2), a22 = Dot(e2, e2);
    const double b1 = Dot(e1, d), b2 = Dot(e2, d);
    const double det = a11 * a22 - a12 * a12;
    const double l1 = (b1 * a22 - b2 * a12) / det;
    const double l2 = (a11 * b2 - a12 * b1) / det;
    return {1.0 - l1 - l2, l1, l2};
}

Vector<double> ToVector(const Vec3& v)
{
    return Vector<double>(v.begin(), v.end());
}

Vec3 Unit(const Vec3& v)
{
    const double length = Norm(v);
    return {v[0] / length, v[1] / length, v[2] / length};
}

class Smoother {
public:
    Smoother(Model& model, const std::vector<WallFace>& faces, const char* what)
        : model_(model), faces_(faces), what_(what)
    {
        for (std::size_t f = 0; f < faces.size(); ++f)
            for (int id : faces[f].nodes)
                nodeFaces_[id].push_back(f);
    }

    // The normals that replace the list of node `id`; empty when the node
    // keeps what was recorded.
    std::vector<Vector<double> > Entries(int id, std::size_t recorded) const
    {
        const auto found = nodeFaces_.find(id);
        if (found == nodeFaces_.end() || found->second.size() != recorded)
            return {};
        const std::vector<std::size_t>& at = found->second;
        for (std::size_t f : at)
            if (faces_[f].curved)
                return {};
        if (!FacesMeetSmoothly(faces_, at))
            return {};
        std::vector<Vector<double> > entries;
        for (std::size_t f : at) {
            const WallFace& face = faces_[f];
            const int corner = CornerOf(face, id);
            if (corner >= 0) {
                // A vertex: the face's normal weighted by its angle there.
                const double angle = VertexAngle(model_, face, corner, what_);
                const Vec3 n = face.normal;
                entries.push_back(ToVector({angle * n[0], angle * n[1], angle * n[2]}));
            } else {
                entries.push_back(ToVector(Interpolated(face, f, id)));
            }
        }
        return entries;
    }

private:
    static int CornerOf(const WallFace& face, int id)
    {
        for (int i = 0; i < 3; ++i)
            if (face.nodes[i] == id)
                return i;
        return -1;
    }

    // The unit normal of the surface at the vertex `corner` of face f, from
    // the faces around that vertex that meet face f smoothly.
    Vec3 VertexNormal(const WallFace& face, std::size_t f, int corner) const
    {
        const int vertex = face.nodes[corner];
        Vec3 sum{0.0, 0.0, 0.0};
        for (std::size_t g : nodeFaces_.at(vertex)) {
            const WallFace& other = faces_[g];
            if (other.curved || (g != f && Dot(other.normal, face.normal) < kSmoothWallCosine))
                continue;
            const double angle = VertexAngle(model_, other, CornerOf(other, vertex), what_);
            for (int c = 0; c < 3; ++c)
                sum[c] += angle * other.normal[c];
        }
        return Unit(sum);
    }

    // The vertex normals of face f interpolated linearly at its node `id`.
    Vec3 Interpolated(const WallFace& face, std::size_t f, int id) const
    {
        const std::array<double, 3> l = Barycentric(model_, face, Position(model_, id, what_), what_);
        Vec3 sum{0.0, 0.0, 0.0};
        for (int i = 0; i < 3; ++i) {
            const Vec3 n = VertexNormal(face, f, i);
            for (int c = 0; c < 3; ++c)
                sum[c] += l[i] * n[c];
        }
        const double length = Norm(sum);
        if (!(length > 0.0) || !std::isfinite(length))
            return face.normal;
        return Unit(sum);
    }

    Model& model_;
    const std::vector<WallFace>& faces_;
    const char* what_;
    std::map<int, std::vector<std::size_t> > nodeFaces_;
};

}  // namespace

bool FacesMeetSmoothly(const std::vector<WallFace>& faces, const std::vector<std::size_t>& at)
{
    for (std::size_t i = 0; i < at.size(); ++i)
        for (std::size_t j = i + 1; j < at.size(); ++j)
            if (!(Dot(faces[at[i]].normal, faces[at[j]].normal) >= kSmoothWallCosine))
                return false;
    return true;
}

bool NormalsMeetSmoothly(const std::vector<Vector<double> >& normals)
{
    std::vector<Vec3> directions;
    for (const auto& n : normals)
        directions.push_back(Unit({n[0], n[1], n[2]}));
    for (std::size_t i = 0; i < directions.size(); ++i)
        for (std::size_t j = i + 1; j < directions.size(); ++j)
            if (!(Dot(directions[i], directions[j]) >= kSmoothWallCosine))
                return false;
    return true;
}

void SmoothFacetedWallNormals(Model& model, const std::vector<WallFace>& faces,
                              std::map<unsigned int, std::vector<Vector<double> > >& lists,
                              const char* what)
{
    if (faces.empty())
        return;
    // The new entries come from the faces alone, so the lists can be
    // rewritten one by one.
    const Smoother smoother(model, faces, what);
    for (auto& entry : lists) {
        std::vector<Vector<double> > entries =
            smoother.Entries(static_cast<int>(entry.first), entry.second.size());
        if (!entries.empty())
            entry.second = std::move(entries);
    }
}

}  // namespace boundary
}  // namespace Morvek
