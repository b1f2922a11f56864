#ifndef QUENVAR_MODELER_WALLS_REENTRANTEDGES_H
#define QUENVAR_MODELER_WALLS_REENTRANTEDGES_H

// Re-entrant edges of conducting walls: edges where the field domain spans
// more than half a turn (the edge of an E-plane step, an iris or a ridge).
// Where the electric field crosses such an edge it is singular there, and
// nodal elements with the divergence term at full strength converge to a
// wrong limit; the modeler weights the term near the edges this check finds
// (DivergenceWeights), which is right too where the field runs along them
// (an inductive iris, a post). The check gathers the wall's edges when the
// walls are fixed and adds the angle of every volume element at them while
// the elements are assembled.
//
// A re-entrant edge where flat faces turn by less than the sharp-edge angle
// is taken by the wall normals for a bend of a smooth surface. That is right
// for a faceted circle, whose every facet turns by the same small angle, and
// wrong at the corner of a polygon (a hexagonal inner conductor whose sides
// are cut into several facets): the field is singular there too, and nodal
// elements converge to a wrong limit without the weight. Such a corner edge
// is one between two flat runs of faces each of which holds an inner vertex
// all of whose faces lie in its plane; a circle has no such vertex. A
// symmetry plane through the corner counts the mirror
// image of the face on the plane; a contact cut or a periodic seam through
// it counts the face and the elements of the other side.
//
// The corners of a triangle, a square or a pentagon turn sharply: the wall
// rules hold their nodes at zero as they do at a step. A conductor whose
// every turn is re-entrant and whose corner edges all run one way is a
// polygon, though, and its sharp corners are warned about once per
// conductor: the weight mends the obtuse corners of a polygon (a hexagon, an
// octagon) but not the sharp ones, where the answer stays far off.
//
// A side of a line with one cell layer along it has all its vertices on the
// rims of the ports; a rim there, across the runs, still leaves a flat side,
// while one on a symmetry plane or a seam (along a facet) does not.

#include <algorithm>
#include <array>
#include <map>
#include <ostream>
#include <set>
#include <utility>
#include <vector>

#include "core/Model.h"
#include "modeler/walls/FacetedWalls.h"

namespace Morvek {
namespace boundary {

class ReentrantEdgeCheck {
public:
    // Records the vertex edges of the given wall faces; nothing once a
    // warning has been given, so that a run warns once.
    void AddWallFaces(const std::vector<WallFace>& faces);

    // Records the edges of magnetic-wall faces, whose plane mirrors the
    // conducting faces that end on them (a symmetry plane).
    void AddMirrorFaces(const std::vector<WallFace>& faces);

    // Records the nodes across contact pairs and periodic pairs whose faces
    // continue the wall (mirror images are taken from the magnetic faces).
    void AddSeamImages(const SeamImages& seams);

    // Adds the element's dihedral angles at the recorded edges it holds.
    void AddElement(Model& model, const int vertexIds[4]);

    // Writes one warning to `out` per conductor whose wall has sharp polygon
    // corners (a triangle, a square, a pentagon), where the answer stays far
    // off; the other re-entrant edges get the weighted divergence term.
    // Names a few of the nodes, then forgets the edges.
    void Report(Model& model, const char* what, std::ostream& out);

    // The re-entrant edges found so far, by their vertex ids (lower first),
    // with their field-domain angle in degrees; for tests.
    std::vector<std::pair<std::pair<int, int>, double> > ReentrantEdges(Model& model) const;

    // Whether wall edges are gathered and not yet reported.
    bool Gathered() const { return !edges.empty(); }
    // Whether the edge of these vertex ids is an edge of a gathered
    // conducting wall face.
    bool HasWallEdge(int a, int b) const { return edges.count({std::min(a, b), std::max(a, b)}) != 0; }

    // The polygon corner edges found so far, as above; for tests.
    std::vector<std::pair<std::pair<int, int>, double> > PolygonCornerEdges(Model& model) const;

private:
    using EdgeKey = std::pair<int, int>;
    struct Edge {
        std::vector<std::size_t> faces;  // indices into `faceNodes`
        double angle = 0.0;              // field-domain angle, radians
    };
    // A corner edge with the conductor (the smallest face index of its
    // connected part of the wall) it belongs to.
    struct Corner {
        EdgeKey edge;
        std::size_t conductor;
        double angle;  // field-domain angle, mirror images counted, radians
        bool sharp;    // the faces turn sharply: the wall rules hold the nodes at zero
    };
    // What lies beyond an edge of one face across a seam: the image edge,
    // whose face and elements, moved by `motion`, continue the wall there.
    struct SeamEdge {
        EdgeKey image;
        Motion motion;
    };
    // The other side of an edge: the field-domain angle around it, mirror
    // images and seams counted, and where the second face's far vertex lies
    // (`joined` false for the free edge of a sheet or an edge of more than
    // two faces).
    struct Sides {
        double angle = 0.0;
        bool joined = false;
        std::size_t second = 0;  // the face beyond, in `faceNodes`
        Vec3 far = {0.0, 0.0, 0.0};
    };

    std::map<EdgeKey, SeamEdge> SeamEdges() const;
    Sides SidesOf(Model& model, const EdgeKey& key, const Edge& edge,
                  const std::map<EdgeKey, SeamEdge>& seamEdges) const;
    // The polygon corners of the edges as they stand, found once: the
    // divergence weights and the report both read them.
    const std::vector<Corner>& PolygonCorners(Model& model) const;
    std::vector<Corner> FindPolygonCorners(Model& model) const;
    void ReportPolygonCorners(Model& model, const char* what, std::ostream& out);

    std::map<EdgeKey, Edge> edges;
    std::vector<std::array<int, 3> > faceNodes;
    std::map<EdgeKey, Vec3> mirrors;  // unit normal of the magnetic plane on the edge
    std::map<int, std::vector<std::pair<int, Motion> > > seamImages;  // other nodes only
    std::set<int> seamNodes;  // nodes with an image of any kind
    bool warned = false;
    // The corners found for the edges as they stand; every change to the
    // edges, faces, mirrors or seams clears `cornersFound`.
    mutable std::vector<Corner> foundCorners;
    mutable bool cornersFound = false;
};

// The rounding the coordinates of the model carry when written with eight
// significant digits or more: a unit of the eighth digit at their largest
// magnitude, and the arithmetic's own at that size.
double CoordinateRounding(Model& model);

// The dihedral angle (radians) of the tetrahedron of the given vertex
// positions at its edge from vertex a to vertex b; c and d are the others.
double DihedralAngle(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d);

}  // namespace boundary
}  // namespace Morvek

#endif
