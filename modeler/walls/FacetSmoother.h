#ifndef QUENVAR_MODELER_WALLS_FACETSMOOTHER_H
#define QUENVAR_MODELER_WALLS_FACETSMOOTHER_H

// The smoothing of a faceted wall's nodal normals, shared by its files: the
// run over the nodes (FacetedWalls.cpp), the coherent orientation of the
// faces (FacetOrientation.cpp), the faces around a node across seams
// (SeamStars.cpp), and the weights and normals of the smooth sectors around
// a vertex (SectorNormals.cpp).

#include <array>
#include <cstddef>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "core/Model.h"
#include "core/Vector.h"
#include "modeler/mesh/GeometricTolerance.h"
#include "modeler/walls/FacetedWalls.h"

namespace Morvek {
namespace boundary {
namespace faceted {

// A node a little off the other side's wall line at a seam (by up to this
// share of its edges) still meets the other side's faces there as a node on
// the line does: its point lies on the edge of a face beyond the seam when
// closer to it than this share of the face's height (the face's weight
// steps there from half a turn to a whole one), and an edge beyond the seam
// leaves it along one of its own edges when their directions are this
// close (in radians; faces that share no edge direction are no neighbours).
// Distinct edges at a vertex of a mesh are much further apart.
const double kSeamSlipShare = 0.01;

// Where one node reaches another across seams: the motion takes the other
// node's surroundings to this node's.
struct Reach {
    int node;  // -1: a point on the faces of the other side
    Motion motion;
    bool viaContact;
    Vec3 point;
    double tolerance;
};

// A face at a node as it lies there: face `face` holds `node` (at list
// position `entry` of the node's faces), or the point `at` of its surface
// (`node` -1), moved by `motion`.
struct Placed {
    std::size_t face;
    int node;
    std::size_t entry;
    int corner;  // the vertex of the face at the node, -1 for a high-order node or a point
    Motion motion;
    bool contributes;  // adds to the node's own list (not a contact partner's face)
    Vec3 at;           // where the face touches the node, in the face's own place
};

// The smooth sectors of the faces around a vertex.
struct VertexSectors {
    bool sharp = false;
    bool curved = false;
    std::unordered_map<std::size_t, std::size_t> sectorOfFace;  // own faces of the vertex
    std::vector<Vec3> normal;                                    // unit, per sector
};

using Lists = std::map<unsigned int, std::vector<Vector<double> > >;

// The rewrite of the nodal normals of one wall: its faces, their seams and
// their recorded lists, with the faces turned to one orientation.
class Smoother {
public:
    Smoother(Model& model, const std::vector<WallFace>& faces, const SeamImages& seams, const Lists& lists,
             const char* what);

    void Run(Lists& out, std::set<unsigned>& sharp);

private:
    // --- the orientation of the faces
    void Orient();
    void OrientAcrossSeams(const std::vector<std::vector<std::size_t> >& parts);
    // --- the faces around a node across seams
    std::vector<Reach> Closure(int id) const;
    std::vector<Placed> Star(int id) const;
    std::vector<std::size_t> FacesHolding(const Vec3& x, double tolerance) const;
    int EdgeOfPoint(const Placed& p) const;
    // --- the weights and normals of the smooth sectors around a vertex
    double WeightAt(const Placed& p) const;
    std::vector<double> SideScales(int id, const std::vector<Placed>& star) const;
    Vec3 Corner(const Placed& p, int k) const;
    Vec3 NormalAt(const Placed& p) const;
    bool MeetSmoothly(const std::vector<Placed>& star) const;
    double Weight(const WallFace& face, int corner) const;
    const VertexSectors& Sectors(int id) const;
    Vec3 EntryAt(const Placed& p, bool vertex) const;
    std::array<double, 3> Barycentric(const WallFace& face, const Vec3& x) const;


    Model& model_;
    const std::vector<WallFace>& faces_;
    const SeamImages& seams_;
    const Lists& lists_;
    const char* what_;
    double scale_ = 0.0;
    geometry::Tolerance tolerance_;  // of the faces' vertices, where the wall has seams
    std::map<int, std::vector<std::size_t> > nodeFaces_;
    std::vector<int> sign_;  // +1 or -1: the face is turned over
    mutable std::unordered_map<int, VertexSectors> sectors_;
    std::set<int> unlike_;  // wall nodes of periodic seams meshed unlike each other
};

}  // namespace faceted
}  // namespace boundary
}  // namespace Morvek

#endif
