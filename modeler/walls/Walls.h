#ifndef QUENVAR_MODELER_WALLS_WALLS_H
#define QUENVAR_MODELER_WALLS_WALLS_H

#include <array>
#include <complex>
#include <cstddef>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/Matrix.h"
#include "core/Model.h"
#include "core/Vector.h"
#include "modeler/RunSettings.h"
#include "modeler/mesh/ModelMesh.h"
#include "modeler/walls/FacetedWalls.h"
#include "modeler/walls/ReentrantEdges.h"

namespace Morvek {

// The walls part of the modeler: the normals and faces of the wall
// conditions (PEC, PMC, SPEC, TEPMC), the local frames and fixed components
// the build start makes of them, the turning of element systems into the
// nodes' frames (local boundary frames and the axisymmetric cylindrical
// ones), and the re-entrant edges of the conducting walls.
class Walls {
public:
    typedef Matrix<std::complex<double> > LocalMatrix;
    typedef Vector<std::complex<double> > LocalVector;

    Walls(Model& model, const ModelMesh& mesh, const RunSettings& settings, Warnings& warnings);

    Walls(const Walls&) = delete;
    Walls& operator=(const Walls&) = delete;

    // --- wall statements -----------------------------------------------------
    // The wall statements record a face; they return false, recording
    // nothing, when the face was given before for the same condition.
    // `buildStarted` tells a face given after a build start.
    bool GeneratePECElement(const std::vector<int>& nodeIds, bool buildStarted);
    bool GeneratePMCElement(const std::vector<int>& nodeIds, bool buildStarted);
    bool GenerateSPECElement(const std::vector<int>& nodeIds, bool buildStarted);
    bool GenerateTEPMCElement(const std::vector<int>& nodeIds, bool buildStarted);
    // Whether the last wall face given after a build start bends away from
    // the walls that build start fixed at one of its nodes.
    bool LastWallLeavesBuiltNormals() const { return lastWallLeavesBuiltNormals; }
    // The normals of a face (its full node list) at its nodes, of the
    // six-node map where it is curved (element order 2 only).
    std::vector<Vector<double> > FaceNormalsAtNodes(const std::vector<int>& list, bool curved,
                                                    const char* statement) const;

    // --- build start ---------------------------------------------------------
    // Gives the re-entrant edge check the faces of the conducting walls and
    // of the magnetic ones that mirror them.
    void AddReentrantEdgeFaces();
    // Warns where a vertex of the magnetic walls lies off the plane of the
    // other vertices of its faces by more than the rounding; stops where it
    // lies off by more than half its shortest edge there. `meshFaces` are
    // the faces of the volume elements, which link a vertex to its edges.
    void CheckSymmetryPlanesFlat(const std::vector<std::array<int, 3> >& meshFaces);
    // The mirror images across the magnetic symmetry planes at the
    // conducting-wall nodes that lie on them.
    void AddSymmetryPlaneImages(boundary::SeamImages& seams) const;
    // Smooths the normals of each kind of wall over its faces, the
    // conducting walls across the seams given (contact pairs, symmetry
    // planes, periodic pairs), after warning of the written digits' tilt
    // and of conducting-wall nodes off their surface; empties the faces.
    void SmoothWallNormals(const boundary::SeamImages& seams);
    // A pair of nodes at one place: the first gives its degrees of freedom
    // to the second (a contact pair's eliminated node and its partner).
    typedef std::pair<unsigned, unsigned> NodePair;
    // The conducting-wall normals of each pair's first node are passed on
    // to the second.
    void ShareConductingNormals(const std::vector<NodePair>& pairs);
    // Pair by pair, the first node takes the local frame normal of the
    // second where it has one; gives the normals so taken, in pair order.
    std::vector<std::pair<unsigned, Vector<double> > > ShareLocalFrames(const std::vector<NodePair>& pairs);
    // Each kind of wall's node normals become local frame normals and fixed
    // components; the normal lists are emptied.
    void SetPECDofs();
    void SetSPECDofs();
    void SetPMCDofs();
    void SetTEPMCDofs();
    // Whether the node holds normals of a conducting wall (PEC or SPEC).
    bool HasConductingNormals(unsigned nodeId) const
    {
        return pecNormals.count(nodeId) != 0 || specNormals.count(nodeId) != 0;
    }

    // --- local frames --------------------------------------------------------
    // The frame normal of every boundary node that has a local frame.
    const std::map<unsigned int, Vector<double> >& GetLocalFrameNormals() const { return localFrameNormals; }
    void SetLocalFrameNormal(unsigned nodeId, const Vector<double>& normal) { localFrameNormals[nodeId] = normal; }
    // Per wall node, the most that the written digits of the walls'
    // vertices may tilt its normal (radians), as the build starts found it.
    const std::map<int, double>& GetWallDigitsTilt() const { return wallDigitsTilt; }
    // Local frames (normal, first tangent, second tangent) of boundary nodes.
    // t1 is horizontal and t2 = n x t1; n needs at least three entries.
    static void CalculateTangents(const std::vector<double>& n, std::vector<double>& t1, std::vector<double>& t2);
    // out = the unit vector along the part of v orthogonal to n (v itself
    // when v is parallel to n).
    static void ProjectOntoPlane(const std::array<double, 3>& v, const std::array<double, 3>& n,
                                 std::array<double, 3>& out);
    void RotateLocalMatrix(const std::vector<int>& nodeIds, LocalMatrix& localMatrix) const;
    void RotateRightHandSide(const std::vector<int>& nodeIds, LocalVector& localRightHandSide) const;
    // Turns the model's nodal values at the nodes with a local frame back
    // to Cartesian components.
    void TransformLocalFrameFieldsToCartesian() const;

    // Axisymmetric formulation about the y axis: the slots x, y, z of a node
    // off the axis hold its azimuthal, radial and axial components.
    double GetNodeRadius(int nodeId) const;
    void GetCylindricalFrame(int nodeId, std::vector<double>& phi, std::vector<double>& r,
                             std::vector<double>& axis) const;
    void TransformAxisymmetricMatrix(const std::vector<int>& nodeIds, LocalMatrix& localMatrix) const;
    void TransformAxisymmetricRightHandSide(const std::vector<int>& nodeIds, LocalVector& localRightHandSide) const;
    void TransformNodalFieldsToCartesian() const;
    // True when the axisymmetric transform acts on the node: the
    // formulation is set, the node has no local frame and lies off the axis.
    bool IsAxisymmetricNode(int nodeId) const;

    // --- re-entrant edges ----------------------------------------------------
    // Re-entrant edges of the conducting walls, checked once per build.
    const boundary::ReentrantEdgeCheck& GetReentrantEdges() const { return reentrantEdges; }
    // A volume element of the build, whose faces tell the walls' edges
    // apart.
    void AddReentrantEdgeElement(const int vertexIds[4]) { reentrantEdges.AddElement(model, vertexIds); }
    // Warns of the re-entrant edges found, once.
    void ReportReentrantEdges(std::ostream& out) { reentrantEdges.Report(model, "PEC", out); }

private:
    using NormalLists = std::map<unsigned int, std::vector<Vector<double> > >;

    // Records a wall face; false, recording nothing, when a face of the
    // same vertices was given before for the same condition.
    bool AddWallNormals(NormalLists& lists, std::vector<boundary::WallFace>& faces,
                        const std::vector<int>& ids, bool curved, const char* statement, bool buildStarted);
    bool GeneratePECElementQE(const std::vector<int>& nodeIds, bool buildStarted);
    void CheckSymmetryPlanesFlat(const std::vector<boundary::WallFace>& faces, const char* statement,
                                 const std::vector<std::array<int, 3> >& meshFaces);
    // Whether a face's normals at its nodes leave every normal that a node
    // held at the last build start (beyond the rounding of the face).
    bool LeavesBuiltNormals(const NormalLists& lists, const std::vector<int>& list,
                            const std::vector<Vector<double> >& normals) const;
    // Warns once where the written digits of the walls' vertices tilt their
    // face normals by more than the answer bears.
    void WarnDigitsTilt();
    // Warns once where a conducting wall's vertex lies off the smooth surface
    // of the vertices around it by more than the answer bears.
    void WarnWallNodeOffSurface();
    void ApplyWallNormals(NormalLists& lists, bool tangential, const char* what);
    void FixWallComponents(unsigned nodeId, bool tangential, const char* what);

    Model& model;                  // not owned
    const ModelMesh& mesh;         // not owned
    const RunSettings& settings;   // not owned
    Warnings& warnings;            // not owned
    std::map<unsigned int, Vector<double> > localFrameNormals;
    NormalLists pecNormals;
    NormalLists pmcNormals;
    NormalLists specNormals;
    NormalLists tepmcNormals;
    // The faces that filled the four normal maps above, in statement order;
    // emptied together with the maps.
    std::vector<boundary::WallFace> pecFaces;
    std::vector<boundary::WallFace> pmcFaces;
    std::vector<boundary::WallFace> specFaces;
    std::vector<boundary::WallFace> tepmcFaces;
    // The condition and sorted vertices of every face recorded above.
    std::set<std::pair<std::string, std::array<int, 3> > > givenWallFaces;
    // After a build start, the number of normals each wall node of each map
    // held then; and whether the last wall face recorded after it leaves
    // those normals at one of its nodes (a later build start would mix the
    // smoothed normals of the first with its faces').
    std::map<const void*, std::map<unsigned int, std::size_t> > builtWallNormals;
    bool lastWallLeavesBuiltNormals = false;
    // Conducting-wall nodes where faces meet at a sharp edge or corner, from
    // the smoothing to the fixing step of one build start.
    std::set<unsigned> sharpPecNodes;
    std::map<int, double> wallDigitsTilt;
    boundary::ReentrantEdgeCheck reentrantEdges;

    friend struct WallsTestAccess;
};

}  // namespace Morvek

#endif
