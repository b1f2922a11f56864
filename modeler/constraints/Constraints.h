#ifndef QUENVAR_MODELER_CONSTRAINTS_CONSTRAINTS_H
#define QUENVAR_MODELER_CONSTRAINTS_CONSTRAINTS_H

#include <array>
#include <complex>
#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "core/Matrix.h"
#include "core/Model.h"
#include "core/String.h"
#include "core/Vector.h"
#include "modeler/RunSettings.h"
#include "modeler/constraints/ContactRecord.h"
#include "modeler/mesh/ModelMesh.h"
#include "modeler/walls/FacetedWalls.h"
#include "modeler/walls/Walls.h"

namespace Morvek {

// What the constraints take of the faces and nodes that the mesh and the
// walls know how to form.
struct ConstraintGeometry {
    // The node ids of the face of three vertex ids at the element order; an
    // error names the statement.
    std::function<std::vector<int>(const std::vector<int>&, const char*)> triangleNodes;
    // The normals of a face (its full node list) at its nodes, of the curved
    // face or of the flat one.
    std::function<std::vector<Vector<double> >(const std::vector<int>&, bool, const char*)> faceNormals;
    // A node's distance from the z axis, with the sine and cosine of its
    // azimuth.
    std::function<double(int, double&, double&)> polarCoordinates;
};

// The constraints part: the periodic pairs and their ties, the contact ties
// between regions, and the one rewriting of element systems onto the kept
// degrees of freedom (the ties, then the walls' local and axisymmetric
// frames) on their way into the global system. Family 1
// is the first periodic pair ((x, y) against (x, y)), family 2 the second
// ((rho or y, z) against (y, z), the masters' field turned about the z axis
// where the pairing is rotational).
class Constraints {
public:
    typedef Matrix<std::complex<double> > LocalMatrix;
    typedef Vector<std::complex<double> > LocalVector;
    typedef std::vector<boost::shared_ptr<Node> > NodeList;
    // A triangle is the six node ids of a quadratic face; a local point is
    // (xi, eta) in a master triangle.
    using PeriodicTriangle = std::vector<int>;
    using PeriodicTriangles = std::vector<PeriodicTriangle>;
    using LocalPoint = std::array<double, 2>;
    using TriangleLists = std::map<unsigned int, std::vector<std::vector<int> > >;

    Constraints(Model& model, const RunSettings& settings, Warnings& warnings, ModelMesh& mesh, const Walls& walls,
                ConstraintGeometry geometry);
    Constraints(const Constraints&) = delete;
    Constraints& operator=(const Constraints&) = delete;

    // --- periodic pairs ----------------------------------------------------
    // The PBC statement: files the face under its side code (11, 12, 21, 22)
    // and key; takes the pair's tolerance.
    void GeneratePBCElement(const int nodeIds[4], int propertyId);
    // At order 2 pairs both families; at other orders warns and keeps the
    // faces as unapplied.
    void ImposePBC();
    // The pairing of one family (1: lists 11 and 12, 2: lists 21 and 22);
    // it empties its lists.
    void PairPBCNodes(int family);

    // The steps of the pairings, by slave node id.
    // The master node nearest the slave; ties go to the node visited last.
    int FindNearestMasterNode(int family, int slave, const PeriodicTriangles& masters);
    // Ties the slave to the master node when they match within the
    // tolerance (or the tolerance is above 0.1); false otherwise.
    bool TryNodeMatch(int family, int slave, int master);
    // Coarse search of step 0.1 over every triangle of the patch.
    void LocateInPatch(int family, int slave, const PeriodicTriangles& patch, std::vector<LocalPoint>& perTriangle,
                       PeriodicTriangle& bestIds, LocalPoint& best);
    // Best distance over the grid of the ranges; `point` becomes the best
    // grid point when one is as close as node 0.
    double GridSearch(int family, int slave, const PeriodicTriangle& ids, double xiFrom, double xiTo,
                      double etaFrom, double etaTo, double step, LocalPoint& point);
    void RefineInPatch(int family, int slave, double step, const PeriodicTriangles& patch,
                       std::vector<LocalPoint>& perTriangle, PeriodicTriangle& bestIds, LocalPoint& best);
    void RefineInTriangle(int family, int slave, double step, const PeriodicTriangle& bestIds,
                          LocalPoint& best);
    // Records the slave at the local point: a master node, edge or face.
    void RecordConstraint(int family, int slave, const PeriodicTriangle& bestIds, const LocalPoint& best);
    // Records the slave on the edge that the zero argument picks: a = 0 edge
    // 2-0 at t = 1 - b, b = 0 edge 0-1 at t = a, otherwise edge 1-2 at 1 - a.
    void RecordEdgeConstraint(int family, int slave, const PeriodicTriangle& ids, double a, double b);
    // Empties the patch and appends the triangles that hold the node.
    static void CollectTrianglesAtNode(int node, const PeriodicTriangles& masters, PeriodicTriangles& patch);
    // The quadratic triangle's map at (xi, eta): x and y, or z and y.
    void InterpolateTriangleXY(double xi, double eta, double& x, double& y, const std::vector<int>& triangle) const;
    void InterpolateTriangleZY(double xi, double eta, double& z, double& y, const std::vector<int>& triangle) const;

    // The images across the periodic pairs that continue the conducting
    // walls at their seams (only where a pairing will run), and those across
    // the contact pairs.
    void AddPeriodicWallImages(boundary::SeamImages& seams) const;
    void AddContactWallImages(boundary::SeamImages& seams) const;
    // The seams across which a conducting wall continues at a node: contact
    // pairs, magnetic symmetry planes and periodic pairs, in that order.
    boundary::SeamImages WallSeamImages() const;
    // The contact records' (eliminated node, partner) pairs, in node order.
    std::vector<Walls::NodePair> ContactPairs() const;
    // The build start turns the contact records' vectors to the walls' local
    // frames: the record of an eliminated node that took its partner's frame
    // normal gets the frame's first tangent, and then every record's vector
    // is kept in the plane of its node's frame.
    void TurnContactVectorsToFrames(const std::vector<std::pair<unsigned, Vector<double> > >& frames);
    void OrthogonalizeContactVectors();

    // --- contact -----------------------------------------------------------
    // The CE statement: pairs the nodes of two coincident triangles, the
    // side of the larger permittivity modulus eliminated.
    void GenerateContact(const Vector<int>& nodeIds);
    // Ties the faces between regions that the mesh split as the CE
    // statement ties its triangles.
    void TieInterfaceFaces(const std::vector<ModelMesh::InterfaceFace>& faces);
    // The CCN statement: corrected normals of a contact face.
    void GenerateCorrectCtCNormal(const Vector<int>& nodeIds);
    // At the build start: the contact records from the statements' tables,
    // which it empties; fixes the eliminated nodes and frees their partners.
    void SetUpContact();
    void AverageContactNormals();
    void ClearContactTables();
    // After a solve: every eliminated contact node gets T times its partner's field.
    void RecoverContactFields() const;

    // --- an element system onto the global system -----------------------------
    // The transforms an element kind's system takes besides the periodic
    // ties and the local frames of the walls, which every kind takes.
    struct ElementSteps {
        bool contact;           // the contact ties
        bool axisymmetricTurn;  // the axisymmetric formulation's frames
    };
    // Volume and source elements take every step; the far-field and Robin
    // faces no contact ties; the port faces are not axisymmetric.
    static constexpr ElementSteps kAllSteps{true, true};
    static constexpr ElementSteps kNoContact{false, true};
    static constexpr ElementSteps kNoAxisymmetricTurn{true, false};

    // Rewrites an element's local system onto the degrees of freedom that
    // the global system keeps and hands it to `global`, which adds it in
    // (global.AssembleLocalMatrix, global.AssembleRightHandSide). The system
    // is its matrix, its right-hand side or both (null for what the element
    // has not); the node and equation lists are changed in place. In order:
    // the periodic ties of the first family, of the second, and of the first
    // again for the masters that the second brought in; the contact ties;
    // the local frames of the walls; the axisymmetric formulation.
    template <class GlobalSystem>
    void DistributeLocalToGlobal(ElementSteps steps, std::vector<int>& nodeIds, Vector<int>& equationIds,
                                 LocalMatrix* localMatrix, LocalVector* localRightHandSide,
                                 GlobalSystem& global) const
    {
        CondenseLocalSystem(steps, nodeIds, equationIds, localMatrix, localRightHandSide);
        if (localMatrix)
            global.AssembleLocalMatrix(equationIds, *localMatrix);
        if (localRightHandSide)
            global.AssembleRightHandSide(equationIds, *localRightHandSide);
    }
    // Sine and cosine of the turn of a second-family slave, its polar angle
    // less 90 degrees when the periodicity is radial (1 and 0 otherwise).
    void SlaveTurn(int slaveId, double& sine, double& cosine) const;

    // --- read access ---------------------------------------------------------
    const std::map<int, int>& GetNodeConstraints(int family) const
    {
        return family == 1 ? nodeConstraintsXY : nodeConstraintsRZ;
    }
    const std::map<int, std::vector<int> >& GetEdgeConstraints(int family) const
    {
        return family == 1 ? edgeConstraintsXY : edgeConstraintsRZ;
    }
    const std::map<int, double>& GetEdgeParameters(int family) const
    {
        return family == 1 ? edgeParametersXY : edgeParametersRZ;
    }
    // The edge parameter of a slave, 0 for one without it.
    double EdgeParameter(int family, int slaveId) const;
    const std::map<int, std::vector<int> >& GetFaceConstraints(int family) const
    {
        return family == 1 ? faceConstraintsXY : faceConstraintsRZ;
    }
    const std::map<int, std::vector<double> >& GetFaceParameters(int family) const
    {
        return family == 1 ? faceParametersXY : faceParametersRZ;
    }
    // The local coordinates of a slave on its master triangle, none for one
    // without them.
    const std::vector<double>& FaceParameter(int family, int slaveId) const;
    // Whether the family ties the node (to a master node, edge or face), and
    // whether it ties any node.
    bool TiesNode(int family, int id) const;
    bool TiesAnyNode(int family) const;
    bool GetRadialPeriodicity() const { return radialPeriodicity; }
    const std::map<unsigned int, ContactRecord>& GetContactRecords() const { return contactRecords; }
    // The contact pairs of the statements, until the build start turns them
    // into records.
    const std::map<unsigned int, int>& GetContactPairs() const { return contactPairs; }
    // The periodic faces still waiting for their pairing, by side code 11,
    // 12, 21, 22, and those an element order other than 2 left unapplied.
    const TriangleLists& GetPeriodicFaces(int code) const;
    const std::array<TriangleLists, 4>& GetUnappliedPeriodicFaces() const { return unappliedPbcElements; }

private:
    struct PeriodicPairing;
    struct ConstraintFamily;
    // The pairing of the first (second = false) or second pair.
    PeriodicPairing Pairing(bool second);
    ConstraintFamily Family(int family) const;

    // Moves the centre to the middle node of the edge the point lies on,
    // when that edge does not hold the centre.
    bool MoveToEdgeMidNode(int& centre, const PeriodicTriangle& bestIds, const LocalPoint& best) const;
    // The pairing coordinate of a slave of the second periodic pair.
    double RadialCoordinate(const Node& node) const;

    // The steps of DistributeLocalToGlobal: all of them before the add, the
    // periodic ties of one family, the contact ties.
    void CondenseLocalSystem(ElementSteps steps, std::vector<int>& nodeIds, Vector<int>& equationIds,
                             LocalMatrix* localMatrix, LocalVector* localRightHandSide) const;
    // A local matrix, a right-hand side or both (not owned; null for what
    // the element has not), rewritten together.
    struct LocalSystem {
        LocalMatrix* matrix;
        LocalVector* rightHandSide;
    };
    // The periodic ties of one family: a slave node of an element is
    // replaced by its masters and the local system is rewritten as T^T K T
    // (T^T b), where T gives the old degrees of freedom from the new ones;
    // nothing happens while the family ties no node.
    void ApplyFamily(int family, std::vector<int>& nodeIds, Vector<int>& equationIds, const LocalSystem& local) const;
    void ApplyConstraintFamily(const ConstraintFamily& family, std::vector<int>& nodeIds, Vector<int>& equationIds,
                               const LocalSystem& local) const;
    void ExpandSlave(const ConstraintFamily& family, bool face, int slaveId, int& position,
                     std::vector<int>& nodeIds, Vector<int>& equationIds, const LocalSystem& local) const;
    void Expand(bool rotated, int position, int oldCount, int newCount, const std::vector<double>& weights,
                int slaveId, const LocalSystem& local) const;
    // Rewrites an element system from its eliminated contact nodes onto the
    // nodes that keep the degrees of freedom.
    void ApplyContact(std::vector<int>& nodeIds, Vector<int>& equationIds, const LocalSystem& local) const;
    // Puts the masters in place of the node at the position, in both lists.
    static void SpliceMasterNodes(int position, const NodeList& masterNodes, std::vector<int>& nodeIds,
                                  Vector<int>& equationIds);
    // The rewriting of a local system for masters spliced in at the
    // position with these weights; the masters' x and y components are
    // turned about the z axis by (sine, cosine), by default not at all.
    static void ExpandLocalMatrix(int position, int oldCount, int newCount, const std::vector<double>& weights,
                                  LocalMatrix& localMatrix, double sine = 1.0, double cosine = 0.0);
    static void ExpandRightHandSide(int position, int oldCount, int newCount, const std::vector<double>& weights,
                                    LocalVector& localRightHandSide, double sine = 1.0, double cosine = 0.0);

    std::complex<double> ContactPermittivity(int propertyId, const char* what) const;
    std::complex<double> ContactRatio(const ContactRecord& record, unsigned nodeId) const;
    // Appends the normals of a face's node list to its nodes' terms, turned
    // round where sign is negative.
    void AppendContactTerms(const std::vector<int>& list, bool curved, bool corrected, double sign = 1.0);
    // Whether two property sets give one permittivity at every frequency.
    bool SamePermittivity(int propertyA, int propertyB) const;
    void AddContactNormals(const std::vector<int>& list);
    void AddContactNormalsQE(const std::vector<int>& list);
    void AddCorrectedNormalsQE(const std::vector<int>& ids);
    int RegionPropertyId(int nodeId) const;
    // Pairs two coincident node lists, position by position, of the regions
    // of the given property ids.
    void TieContactSides(const std::vector<int>& listA, const std::vector<int>& listB, int propertyA,
                         int propertyB);
    // The pairing alone, the normals being added by the caller.
    void PairContactSides(const std::vector<int>& listA, const std::vector<int>& listB, int propertyA,
                          int propertyB);
    void PairContactNodes(int e, int f, double modulusLow);
    int FinalContactPartner(int node) const;
    using ContactTransformMatrix = std::array<std::array<std::complex<double>, 3>, 3>;
    ContactTransformMatrix ContactTransform(const ContactRecord& record, unsigned nodeId) const;
    // Moves an eliminated node of an element system to its partner and gives
    // its transform; false for a node without a contact record.
    bool MoveToContactPartner(std::vector<int>& nodeIds, Vector<int>& equationIds, std::size_t position,
                              ContactTransformMatrix& t) const;

    Model& model;  // not owned
    const RunSettings& settings;
    Warnings& warnings;
    // The contact statements keep the region property ids of their nodes in
    // the mesh's vertex table, and the build start empties it.
    ModelMesh& mesh;
    const Walls& walls;
    ConstraintGeometry geometry;

    std::map<unsigned int, std::vector<Vector<double> > > contactNormalTerms;
    // The normals of contact faces between regions of one permittivity,
    // whose transform is the identity: a node's normal only where no other
    // face gives it one.
    std::map<unsigned int, std::vector<Vector<double> > > sameMaterialNormalTerms;
    std::map<unsigned int, std::vector<Vector<double> > > correctedNormalTerms;
    std::map<unsigned int, Vector<double> > contactNodeNormals;
    // The nodes whose normals the faces between split regions gave.
    std::set<unsigned int> interfaceNormalNodes;
    std::map<unsigned int, int> contactPairs;
    std::map<unsigned int, ContactRecord> contactRecords;
    // Periodic-boundary triangles (six node ids each) by boundary key.
    TriangleLists pbcElements11;
    TriangleLists pbcElements12;
    TriangleLists pbcElements21;
    TriangleLists pbcElements22;
    // The periodic faces of codes 11, 12, 21 and 22 whose pairs were not
    // applied (at an element order other than 2).
    std::array<TriangleLists, 4> unappliedPbcElements;
    // The region class of each periodic face at split interface nodes
    // (none for the others), by its node ids.
    std::map<std::vector<int>, int> pbcFaceClasses;
    std::map<int, int> nodeConstraintsXY;
    std::map<int, int> nodeConstraintsRZ;
    std::map<int, std::vector<int> > edgeConstraintsXY;
    std::map<int, std::vector<int> > edgeConstraintsRZ;
    std::map<int, std::vector<int> > faceConstraintsXY;
    std::map<int, std::vector<int> > faceConstraintsRZ;
    std::map<int, double> edgeParametersXY;
    std::map<int, double> edgeParametersRZ;
    std::map<int, std::vector<double> > faceParametersXY;
    std::map<int, std::vector<double> > faceParametersRZ;
    double pbcTolerance = 0.0;
    bool radialPeriodicity = false;

    friend struct ConstraintsTestAccess;
};

}  // namespace Morvek

#endif
