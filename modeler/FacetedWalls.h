#ifndef QUENVAR_MODELER_FACETEDWALLS_H
#define QUENVAR_MODELER_FACETEDWALLS_H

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
// and high-order nodes interpolate the vertex normals of their face linearly.
// On a plane wall every node keeps the face normal.
//
// Nodes whose faces meet at a sharp angle (an edge or corner of the wall,
// such as the corner edges of a rectangular guide) keep what was recorded,
// and so does every vertex normal taken towards a face across such an edge.

#include <map>
#include <vector>

#include "core/Model.h"
#include "core/Vector.h"
#include "modeler/BoundaryGeometry.h"

namespace Morvek {
namespace boundary {

// One face of a wall statement: its node list (vertices first) and the unit
// direction of its recorded normal. Curved faces record their own normal at
// each node, which already follows the surface; their nodes are left alone.
struct WallFace {
    std::vector<int> nodes;
    Vec3 normal;
    bool curved;
};

// Faces whose unit normals have a smaller dot product than this meet at a
// sharp edge: normals more than 60 degrees apart. Neighbouring facets of a
// circle of eight or more facets are 45 degrees or less apart.
constexpr double kSmoothWallCosine = 0.5;

// Whether every pair of the given faces' normals is within the smooth-wall
// angle.
bool FacesMeetSmoothly(const std::vector<WallFace>& faces, const std::vector<std::size_t>& at);

// Whether every pair of the recorded normals of one node (of any length) is
// within the smooth-wall angle.
bool NormalsMeetSmoothly(const std::vector<Vector<double> >& normals);

// Rewrites, for every node of `lists` whose faces (all flat) meet smoothly,
// its list of normals: one entry per face holding the node, in face order,
// whose unit sum is the normal of the surface the faces approximate. Other
// nodes keep their lists. `faces` are the faces that filled `lists`.
void SmoothFacetedWallNormals(Model& model, const std::vector<WallFace>& faces,
                              std::map<unsigned int, std::vector<Vector<double> > >& lists,
                              const char* what);

}  // namespace boundary
}  // namespace Morvek

#endif
