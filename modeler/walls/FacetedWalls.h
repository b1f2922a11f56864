#ifndef QUENVAR_MODELER_WALLS_FACETEDWALLS_H
#define QUENVAR_MODELER_WALLS_FACETEDWALLS_H

// Nodal normals of walls that are given as flat triangles approximating a
// smooth surface (a faceted circle, for instance).
//
// A wall statement records its face normal at every node of the face. At a
// vertex the unit sum of those normals lies between the facets, close to the
// normal of the surface the facets approximate; at the edge and face nodes of
// high-order elements it is the facet's own normal, which tilts away from
// that surface by up to half the angle between neighbouring facets. The
// boundary condition then holds along different surfaces at the vertices and
// at the other nodes of one face. The rewrite below gives every node of a
// smooth part of a wall the normal of the surface the facets approximate:
// vertices weight their faces by the face's angle at the vertex (so that a
// rectangle cut into two triangles counts once, whichever diagonal cuts it),
// or by the face's area when the face was recorded with area weighting, and
// high-order nodes interpolate the vertex normals of their face linearly. On
// a plane wall every node keeps the face normal.
//
// The faces are first oriented coherently: a face whose vertices run the
// other way round than its neighbours' is turned over, so that the result
// does not depend on the vertex order of the statements. Parts of a wall
// that meet only across a periodic or mirror seam are turned to match there.
//
// A wall may continue across a seam of the model: a contact pair (the
// partner's faces lie at the same place), a symmetry plane (the mirror image
// of the faces) or a periodic pair (the faces of the other side, moved by the
// pair's translation or rotation). The faces beyond the seam count at the
// node as they would on the whole model, also where the seam's node lies on
// a face beyond it rather than at one of its nodes (half a turn of the face
// at a vertex on its edge). Faces around a vertex are neighbours when they
// leave it along one edge direction, which also holds where the two sides
// of the seam are meshed unlike each other.
//
// Nodes where edge-neighbouring faces meet at a sharp angle (an edge or
// corner of the wall, such as the corner edges of a rectangular guide) keep
// what was recorded, and so does every vertex normal taken towards a face
// across such an edge. The sharp nodes are returned, for the conducting-wall
// rule that fixes the whole field there.

#include <algorithm>
#include <map>
#include <numeric>
#include <set>
#include <vector>

#include "core/Model.h"
#include "core/Vector.h"
#include "modeler/mesh/BoundaryGeometry.h"

namespace Morvek {
namespace boundary {

// Classes of 0 .. n-1 under the union of pairs, each named by its smallest
// member: the sectors of a vertex, the contact classes of the orientation
// step, the flat runs and conductors of a wall.
class Partition {
public:
    explicit Partition(std::size_t n) : parent_(n) { std::iota(parent_.begin(), parent_.end(), 0); }
    std::size_t Root(std::size_t i)
    {
        while (parent_[i] != i)
            i = parent_[i] = parent_[parent_[i]];
        return i;
    }
    void Join(std::size_t a, std::size_t b)
    {
        a = Root(a);
        b = Root(b);
        if (a != b)
            parent_[std::max(a, b)] = std::min(a, b);
    }

private:
    std::vector<std::size_t> parent_;
};

// One face of a wall statement: its node list (vertices first) and the unit
// direction of its recorded normal. Curved faces record their own normal at
// each node, which already follows the surface; their nodes are left alone.
// Area-weighted faces (the AWg option) count by their area at a vertex.
struct WallFace {
    std::vector<int> nodes;
    Vec3 normal;
    bool curved;
    bool areaWeighted;
};

// A rigid motion x -> turn x + shift.
struct Motion {
    std::array<Vec3, 3> turn;  // rows of the orthogonal matrix
    Vec3 shift;

    static Motion Identity();
    static Motion Translation(const Vec3& shift);
    // The reflection in the plane through `point` with the unit normal `n`.
    static Motion Mirror(const Vec3& point, const Vec3& n);
    // The rotation about the z axis with the given cosine and sine.
    static Motion TurnAboutZ(double cosine, double sine);

    Vec3 Point(const Vec3& x) const;
    Vec3 Direction(const Vec3& v) const;
    // This motion after `first`.
    Motion After(const Motion& first) const;
    Motion Inverse() const;
    // Equal to rounding, relative to the length scale given.
    bool Matches(const Motion& other, double scale) const;
};

// Another node (or the node itself) whose faces, moved by `motion`, continue
// the wall around a node across a seam. `contact` marks the partner of a
// contact pair: its list of normals is passed on to the kept node by the
// contact step, so its faces add nothing to the node's own list.
//
// Where the two sides of a periodic pair are meshed unlike each other, a
// node may have no node at its place on the other side: its image is then a
// point (`node` -1, `point` in the other side's place), and the faces of the
// list that hold that point within `tolerance` continue the wall there.
struct SeamImage {
    int node;
    Motion motion;
    bool contact;
    Vec3 point = {0.0, 0.0, 0.0};
    double tolerance = 0.0;
    bool unlike = false;
};
using SeamImages = std::map<int, std::vector<SeamImage> >;

// Faces whose edge-neighbouring unit normals have a smaller dot product than
// this meet at a sharp edge: normals more than 66 degrees apart. Neighbouring
// facets of a regular hexagon (60 degrees) meet smoothly, of a pentagon (72)
// or a square (90) sharply; no common polygon angle lies within rounding of
// the threshold, so congruent nodes decide alike. A circle needs six facets.
constexpr double kSmoothWallCosine = 0.4067366430758002;  // cos(66 degrees)

// Rewrites, for every node of `lists` whose faces (all flat) meet smoothly,
// its list of normals: one entry per face holding the node, in face order,
// then one entry per face beyond a periodic seam, whose unit sum is the
// normal of the surface the faces approximate (with the faces beyond the
// seams). Other nodes keep their recorded lists, with the normals of turned
// faces reversed. `faces` are the faces that filled `lists`. Returns the
// nodes at which faces meet sharply.
std::set<unsigned> SmoothFacetedWallNormals(Model& model, const std::vector<WallFace>& faces,
                                            const SeamImages& seams,
                                            std::map<unsigned int, std::vector<Vector<double> > >& lists,
                                            const char* what);

// How far the written digits of a wall's vertices may tilt its normals. A
// face normal taken from vertices rounded to the unit of their last digit
// turns by up to that rounding across the wall over the face's edge; the
// smoothed nodal normals carry it on. The coordinates that all vertices of a
// face share exactly (a plane x = const) tilt nothing. `tilt` is the
// largest, over the vertices, of their rounding across the wall over the
// shortest wall edge there; zero for exact data.
struct DigitsTilt {
    double tilt = 0.0;
    int node = 0;         // the vertex where it is largest
    int digits = 0;       // the significant digits the wall's vertices carry
    double rounding = 0.0;  // across the wall at that vertex, in metres
    double edge = 0.0;      // the shortest wall edge there
};
// `atNodes`, when given, receives the tilt at every node of the faces: a
// vertex's own, and at the other nodes of a face the largest of its
// vertices' (kept where larger than an entry already there).
DigitsTilt WrittenDigitsTilt(Model& model, const std::vector<WallFace>& faces, const char* what,
                             std::map<int, double>* atNodes = nullptr);

// A wall vertex that lies off the smooth surface of the vertices around it
// (a misplaced node, a mistyped coordinate): the faces at it turn by about
// that distance over their edges, and the nodal normals of it and of its
// neighbours with them. The surface is the quadratic height function that
// fits, in least squares, the vertices of the faces within two faces of the
// node on its smooth part (within 66 degrees of its normal); it holds planes
// exactly and a faceted circle or cylinder to a small share of the edge.
// `tilt` is the largest, over the vertices that lie farther off than the
// rounding of their written digits, of the distance over the shortest wall
// edge at the vertex.
struct OffSurface {
    double tilt = 0.0;
    int node = 0;
    double distance = 0.0;  // off the fitted surface, in metres
    double edge = 0.0;      // the shortest wall edge at the node
};
OffSurface NodeOffSmoothSurface(Model& model, const std::vector<WallFace>& faces, const char* what);

}  // namespace boundary
}  // namespace Morvek

#endif
