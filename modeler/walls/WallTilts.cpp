// How far a faceted wall's normals may tilt: by the rounding of the digits
// its vertices were written with, and where a vertex lies off the smooth
// surface of the vertices around it.

#include "modeler/walls/FacetedWalls.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numeric>

#include "modeler/mesh/GeometricTolerance.h"
#include "modeler/walls/WallVectors.h"

namespace Morvek {
namespace boundary {

namespace {

// The digits of a wall's vertices: the most any vertex coordinate needs to
// be read back exactly (round values need fewer than the rest).
int WallVertexDigits(Model& model, const std::vector<WallFace>& faces, const char* what)
{
    std::vector<int> ids;
    for (const WallFace& face : faces)
        ids.insert(ids.end(), face.nodes.begin(), face.nodes.begin() + 3);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    const int most = 17;
    int digits = 1;
    for (std::size_t i = 0; i < ids.size() && digits < most; ++i)
        for (const double c : Position(model, ids[i], what)) {
            // Most coordinates read back with the digits found so far.
            char text[40];
            std::snprintf(text, sizeof text, "%.*e", digits - 1, c);
            if (std::strtod(text, nullptr) != c)
                digits = std::max(digits, geometry::WrittenDigits(c, most));
        }
    return digits;
}

// Solves the symmetric system a x = b of order n in place by elimination
// with partial pivoting; false where a pivot falls below `smallest`.
template <std::size_t n>
bool SolveSmall(std::array<std::array<double, n>, n>& a, std::array<double, n>& b, double smallest)
{
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t pivot = k;
        for (std::size_t i = k + 1; i < n; ++i)
            if (std::abs(a[i][k]) > std::abs(a[pivot][k]))
                pivot = i;
        if (!(std::abs(a[pivot][k]) > smallest))
            return false;
        std::swap(a[k], a[pivot]);
        std::swap(b[k], b[pivot]);
        for (std::size_t i = k + 1; i < n; ++i) {
            const double f = a[i][k] / a[k][k];
            for (std::size_t j = k; j < n; ++j)
                a[i][j] -= f * a[k][j];
            b[i] -= f * b[k];
        }
    }
    for (std::size_t k = n; k-- > 0;) {
        for (std::size_t j = k + 1; j < n; ++j)
            b[k] -= a[k][j] * b[j];
        b[k] /= a[k][k];
    }
    return true;
}

// The eigenvalues (ascending) and unit eigenvectors (rows) of a symmetric
// matrix, by cyclic Jacobi rotations.
template <std::size_t n>
void SymmetricEigen(std::array<std::array<double, n>, n> a, std::array<double, n>& values,
                    std::array<std::array<double, n>, n>& vectors)
{
    std::array<std::array<double, n>, n> v{};
    for (std::size_t i = 0; i < n; ++i)
        v[i][i] = 1.0;
    for (int sweep = 0; sweep < 60; ++sweep) {
        double off = 0.0, all = 0.0;
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j)
                (i == j ? all : off) += a[i][j] * a[i][j];
        if (!(off > 1e-30 * (all + off)))
            break;
        for (std::size_t p = 0; p < n; ++p)
            for (std::size_t q = p + 1; q < n; ++q) {
                if (a[p][q] == 0.0)
                    continue;
                // The rotation that zeroes a[p][q].
                const double theta = 0.5 * (a[q][q] - a[p][p]) / a[p][q];
                const double t = (theta >= 0.0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
                for (std::size_t k = 0; k < n; ++k) {
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (std::size_t k = 0; k < n; ++k) {
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (std::size_t k = 0; k < n; ++k) {
                    const double vpk = v[p][k], vqk = v[q][k];
                    v[p][k] = c * vpk - s * vqk;
                    v[q][k] = s * vpk + c * vqk;
                }
            }
    }
    std::array<std::size_t, n> order;
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) { return a[i][i] < a[j][j]; });
    for (std::size_t i = 0; i < n; ++i) {
        values[i] = a[order[i]][order[i]];
        vectors[i] = v[order[i]];
    }
}

// How far the origin lies off the one quadric surface through the points
// (sphere, cylinder, cone, a pair of planes), by its value over its
// gradient there; negative where the points fix no one quadric (a plane or
// a single row of points lies on many).
double OffQuadric(const std::vector<Vec3>& points)
{
    std::array<std::array<double, 10>, 10> scatter{};
    for (const Vec3& p : points) {
        const double m[10] = {p[0] * p[0], p[1] * p[1], p[2] * p[2], p[0] * p[1], p[0] * p[2],
                              p[1] * p[2], p[0],        p[1],        p[2],        1.0};
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 10; ++j)
                scatter[i][j] += m[i] * m[j];
    }
    std::array<double, 10> values;
    std::array<std::array<double, 10>, 10> vectors;
    SymmetricEigen(scatter, values, vectors);
    if (!(values[1] > 1e-6 * values[9]))
        return -1.0;
    const std::array<double, 10>& q = vectors[0];
    const double gradient = std::sqrt(q[6] * q[6] + q[7] * q[7] + q[8] * q[8]);
    return gradient > 0.0 ? std::abs(q[9]) / gradient : -1.0;
}

}  // namespace

OffSurface NodeOffSmoothSurface(Model& model, const std::vector<WallFace>& faces, const char* what)
{
    // Off the quadratic by less than this share of its edge, a vertex is
    // taken as on the surface without the quadric's word.
    const double kOffSurfaceShare = 0.02;
    // Faces whose normals differ by less than 0.01 rad, well below the
    // tilt that is warned about, lie in one plane.
    const double kOnePlaneCosine = std::cos(0.01);
    OffSurface worst;
    if (faces.empty())
        return worst;
    const int digits = WallVertexDigits(model, faces, what);
    std::unordered_map<int, Vec3> at;
    std::unordered_map<int, std::vector<std::size_t> > around;
    std::vector<Vec3> normals(faces.size(), Vec3{0.0, 0.0, 0.0});
    for (std::size_t f = 0; f < faces.size(); ++f) {
        Vec3 p[3];
        for (int k = 0; k < 3; ++k) {
            p[k] = at[faces[f].nodes[k]] = Position(model, faces[f].nodes[k], what);
            around[faces[f].nodes[k]].push_back(f);
        }
        const Vec3 n = Cross(Difference(p[1], p[0]), Difference(p[2], p[0]));
        if (HasLength(n))
            normals[f] = Unit(n);
    }
    for (const auto& entry : around) {
        const int id = entry.first;
        const std::vector<std::size_t>& own = entry.second;
        // A vertex of fewer faces (a corner of the wall's rim) is not told.
        if (own.size() < 3)
            continue;
        // The node's normal: its faces' normals turned to the first's. A
        // sharp edge or corner of the wall at the node has no one surface.
        const Vec3& first = normals[own.front()];
        Vec3 n{0.0, 0.0, 0.0};
        bool smooth = HasLength(first);
        for (std::size_t f : own) {
            const double d = Dot(normals[f], first);
            smooth = smooth && std::abs(d) >= kSmoothWallCosine;
            for (int c = 0; c < 3; ++c)
                n[c] += d < 0.0 ? -normals[f][c] : normals[f][c];
        }
        if (!smooth || !HasLength(n))
            continue;
        // Its faces in one or two planes through it (a flat wall, or the
        // crease between two flat sides, as at a mitre or a polygon's
        // corner): the planes fix its normals whatever the vertices around.
        std::vector<Vec3> planes;
        for (std::size_t f : own) {
            bool known = false;
            for (const Vec3& plane : planes)
                known = known || std::abs(Dot(plane, normals[f])) >= kOnePlaneCosine;
            if (!known)
                planes.push_back(normals[f]);
        }
        if (planes.size() <= 2)
            continue;
        n = Unit(n);
        const Vec3 x = at[id];
        double edge = std::numeric_limits<double>::infinity();
        std::set<int> ring;
        for (std::size_t f : own)
            for (int k = 0; k < 3; ++k) {
                ring.insert(faces[f].nodes[k]);
                if (faces[f].nodes[k] != id)
                    edge = std::min(edge, Norm(Difference(at[faces[f].nodes[k]], x)));
            }
        // The vertices within two faces, on the smooth part of the wall.
        std::set<int> points;
        for (int r : ring)
            for (std::size_t f : around[r])
                if (std::abs(Dot(normals[f], n)) >= kSmoothWallCosine)
                    points.insert(faces[f].nodes.begin(), faces[f].nodes.begin() + 3);
        points.erase(id);
        if (points.size() < 9 || !(edge > 0.0))
            continue;
        // h = c0 + c1 u + c2 v + c3 u^2 + c4 u v + c5 v^2 in the node's
        // tangent plane, lengths over the farthest point; c0 is the height
        // of the surface above the node.
        const Vec3 t1 = Unit(Cross(n, std::abs(n[0]) < 0.9 ? Vec3{1.0, 0.0, 0.0} : Vec3{0.0, 1.0, 0.0}));
        const Vec3 t2 = Cross(n, t1);
        double reach = 0.0;
        for (int p : points)
            reach = std::max(reach, Norm(Difference(at[p], x)));
        std::array<std::array<double, 6>, 6> a{};
        std::array<double, 6> b{};
        for (int p : points) {
            const Vec3 d = Difference(at[p], x);
            const double u = Dot(d, t1) / reach, v = Dot(d, t2) / reach, h = Dot(d, n) / reach;
            const double phi[6] = {1.0, u, v, u * u, u * v, v * v};
            for (int i = 0; i < 6; ++i) {
                for (int j = 0; j < 6; ++j)
                    a[i][j] += phi[i] * phi[j];
                b[i] += phi[i] * h;
            }
        }
        // Points along one line or too few in one direction fix no surface.
        if (!SolveSmall(a, b, 1e-9 * static_cast<double>(points.size())))
            continue;
        double distance = std::abs(b[0]) * reach;
        // A faceted circle sampled on one side (a rim of the wall) leaves
        // the quadratic height by a share of the edge; the quadric through
        // the points, where they fix one, holds it exactly.
        if (distance > kOffSurfaceShare * edge) {
            std::vector<Vec3> scaled;
            for (int p : points)
                scaled.push_back(Scaled(1.0 / reach, Difference(at[p], x)));
            const double quadric = OffQuadric(scaled);
            if (quadric >= 0.0)
                distance = std::min(distance, quadric * reach);
        }
        // Within the rounding of the written digits the digits' own warning
        // speaks.
        const double magnitude = std::max({std::abs(x[0]), std::abs(x[1]), std::abs(x[2])});
        if (!(distance > geometry::kRoundingUnits * geometry::CarriedDigitUnit(magnitude, digits)))
            continue;
        const double tilt = distance / edge;
        if (tilt > worst.tilt || (tilt == worst.tilt && id < worst.node))
            worst = {tilt, id, distance, edge};
    }
    return worst;
}

DigitsTilt WrittenDigitsTilt(Model& model, const std::vector<WallFace>& faces, const char* what,
                             std::map<int, double>* atNodes)
{
    DigitsTilt worst;
    if (faces.empty())
        return worst;
    const int digits = WallVertexDigits(model, faces, what);
    worst.digits = digits;
    // Per vertex: the largest rounding across one of its faces and the
    // shortest edge of its faces.
    std::unordered_map<int, std::pair<double, double> > vertices;
    for (const WallFace& face : faces) {
        Vec3 p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = Position(model, face.nodes[k], what);
        const Vec3 n = Cross(Difference(p[1], p[0]), Difference(p[2], p[0]));
        if (!HasLength(n))
            continue;
        const Vec3 unit = Unit(n);
        double across = 0.0;
        for (int c = 0; c < 3; ++c) {
            if (p[0][c] == p[1][c] && p[0][c] == p[2][c])
                continue;
            const double magnitude = std::max({std::abs(p[0][c]), std::abs(p[1][c]), std::abs(p[2][c])});
            const double share = unit[c] * geometry::CarriedDigitUnit(magnitude, digits);
            across += share * share;
        }
        across = std::sqrt(across);
        for (int k = 0; k < 3; ++k) {
            const double edge = std::min(Norm(Difference(p[(k + 1) % 3], p[k])), Norm(Difference(p[(k + 2) % 3], p[k])));
            auto inserted = vertices.insert({face.nodes[k], {across, edge}});
            if (!inserted.second) {
                inserted.first->second.first = std::max(inserted.first->second.first, across);
                inserted.first->second.second = std::min(inserted.first->second.second, edge);
            }
        }
    }
    for (const auto& entry : vertices) {
        if (!(entry.second.second > 0.0))
            continue;
        const double tilt = entry.second.first / entry.second.second;
        if (tilt > worst.tilt || (tilt == worst.tilt && tilt > 0.0 && entry.first < worst.node)) {
            worst.tilt = tilt;
            worst.node = entry.first;
            worst.rounding = entry.second.first;
            worst.edge = entry.second.second;
        }
    }
    if (atNodes) {
        const auto tiltOf = [&](int id) {
            const auto found = vertices.find(id);
            return found != vertices.end() && found->second.second > 0.0 ? found->second.first / found->second.second
                                                                         : 0.0;
        };
        for (const WallFace& face : faces) {
            const double most = std::max({tiltOf(face.nodes[0]), tiltOf(face.nodes[1]), tiltOf(face.nodes[2])});
            for (std::size_t k = 0; k < face.nodes.size(); ++k) {
                double& entry = (*atNodes)[face.nodes[k]];
                entry = std::max(entry, k < 3 ? tiltOf(face.nodes[k]) : most);
            }
        }
    }
    return worst;
}

}  // namespace boundary
}  // namespace Morvek
