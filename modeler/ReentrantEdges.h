#ifndef QUENVAR_MODELER_REENTRANTEDGES_H
#define QUENVAR_MODELER_REENTRANTEDGES_H

// Re-entrant edges of conducting walls: edges where the field domain spans
// more than half a turn (the edge of an E-plane step, an iris or a ridge).
// Where the electric field crosses such an edge it is singular there: held
// at zero by the wall rules, nodal elements converge to a wrong limit unless
// the edge's nodes are singular nodes with layers around them (their
// elements are assembled without the divergence term). Where the field runs
// along the edge (an inductive iris, a post) the zero is right; the warning
// leaves the choice to the user. The check gathers the wall's edges when the
// walls are fixed, adds the angle of every volume element at them while the
// elements are assembled, and warns once at the end of the build.

#include <map>
#include <ostream>
#include <utility>
#include <vector>

#include "core/Model.h"
#include "modeler/FacetedWalls.h"

namespace Morvek {
namespace boundary {

class ReentrantEdgeCheck {
public:
    // Records the vertex edges of the given wall faces; nothing once a
    // warning has been given, so that a run warns once.
    void AddWallFaces(const std::vector<WallFace>& faces);

    // Adds the element's dihedral angles at the recorded edges it holds.
    void AddElement(Model& model, const int vertexIds[4]);

    // Writes one warning to `out` when a recorded edge is re-entrant and its
    // nodes are not all singular: an edge of one wall face only (the free
    // edge of a sheet), or one whose two vertices the wall rules hold at zero
    // in every component (a sharp edge). Names a few of the nodes, then
    // forgets the edges.
    void Report(Model& model, const std::map<int, double>& singularNodes, const char* what,
                std::ostream& out);

    // The re-entrant edges found so far, by their vertex ids (lower first),
    // with their field-domain angle in degrees; for tests.
    std::vector<std::pair<std::pair<int, int>, double> > ReentrantEdges(Model& model) const;

private:
    struct Edge {
        int faces = 0;
        double angle = 0.0;  // field-domain angle, radians
    };
    std::map<std::pair<int, int>, Edge> edges;
    bool warned = false;
};

// The dihedral angle (radians) of the tetrahedron of the given vertex
// positions at its edge from vertex a to vertex b; c and d are the others.
double DihedralAngle(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d);

}  // namespace boundary
}  // namespace Morvek

#endif
