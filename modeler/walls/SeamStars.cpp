// The faces around a node of a faceted wall on the whole surface: its own,
// and those of the nodes it reaches across seams, moved to its place, also
// where a node's image lies on a face beyond the seam.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <set>
#include <unordered_map>
#include <vector>

#include "modeler/walls/FacetSmoother.h"
#include "modeler/walls/WallVectors.h"

namespace Morvek {
namespace boundary {

namespace {

int CornerOf(const WallFace& face, int id)
{
    for (int i = 0; i < 3; ++i)
        if (face.nodes[i] == id)
            return i;
    return -1;
}

}  // namespace

namespace faceted {

// The node itself and every node it reaches across seams.
std::vector<Reach> Smoother::Closure(int id) const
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
std::vector<Placed> Smoother::Star(int id) const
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
std::vector<std::size_t> Smoother::FacesHolding(const Vec3& x, double tolerance) const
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
int Smoother::EdgeOfPoint(const Placed& p) const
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

}  // namespace faceted
}  // namespace boundary
}  // namespace Morvek
