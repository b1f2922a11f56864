// Periodic boundaries: the PBC statement files slave and master triangles,
// and the build start ties every slave node to a master node, a master edge
// or a master triangle at the point of the master surface that matches it.
// This file holds the statement, the start of the pairings and their steps;
// the pairing run itself is PeriodicPairing.

#include "modeler/constraints/Constraints.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <stdexcept>
#include <vector>

#include "core/Properties.h"
#include "core/Variables.h"
#include "modeler/constraints/PeriodicPairing.h"

namespace Morvek {

// Files one periodic face. The first three ids are its corners, from which geometry.triangleNodes
// builds the full node list, and the fourth id is the key the face is grouped under. The first
// property value picks the table: codes 11 and 12 belong to family 1, 21 and 22 to family 2. A
// value such as 12.7 counts as 12, while NaN or a huge value fails the magnitude test before the
// cast and becomes 0, which matches no table.
void Constraints::GeneratePBCElement(const int nodeIds[4], int propertyId)
{
    const boost::shared_ptr<Properties> properties = model.GetProperties(propertyId);
    if (!properties) {
        String message;
        message << "PBC: property id " << propertyId << " has no property set";
        throw std::invalid_argument(message);
    }
    const Vector<double> values = properties->GetValue(cIBC);
    if (values.size() < 2) {
        String message;
        message << "PBC: property id " << propertyId
                << " needs the side code and the tolerance in COMPLEX_IBC, " << values.size()
                << " values given";
        throw std::invalid_argument(message);
    }
    // The code is truncated toward zero; a value that is no code files nothing.
    const int code = std::abs(values[0]) < 1e9 ? static_cast<int>(values[0]) : 0;
    // One tolerance serves all periodic faces, so the last statement run decides it. It is stored
    // before the code is tested, so a statement whose code files nothing still changes it.
    pbcTolerance = values[1];
    const std::vector<int> list = geometry.triangleNodes(std::vector<int>(nodeIds, nodeIds + 3), "PBC");
    TriangleLists* lists = code == 11   ? &pbcElements11
                           : code == 12 ? &pbcElements12
                           : code == 21 ? &pbcElements21
                           : code == 22 ? &pbcElements22
                                        : nullptr;
    if (!lists)
        return;
    (*lists)[nodeIds[3]].push_back(list);
    // A negative class means the face has none. The map key is the whole node list in the order
    // just filed, so a lookup needs the same nodes in the same order.
    const int faceClass = mesh.InterfaceFaceClass(nodeIds);
    if (faceClass >= 0)
        pbcFaceClasses[list] = faceClass;
}

// Runs the pairings once the statements have filed their faces. At element order 2 the 11 and 21
// lists decide whether a family runs; faces filed only under 12 or 22 start nothing. At other
// orders no node is tied, and the faces are set aside after a warning.
void Constraints::ImposePBC()
{
    if (settings.elementOrder == 2) {
        if (!pbcElements11.empty() || !pbcElements21.empty()) {
            // A tolerance of 0 pairs by exact comparison of the coordinates.
            if (!(pbcTolerance >= 0.0) || !std::isfinite(pbcTolerance)) {
                // The negated comparison also catches NaN, which a plain test for less than zero
                // would let through; infinity is caught by the second test.
                String message;
                message << "PBC: the tolerance " << pbcTolerance << " must be 0 or positive";
                throw std::invalid_argument(message);
            }
        }
        if (!pbcElements11.empty())
            PairPBCNodes(1);
        if (!pbcElements21.empty())
            PairPBCNodes(2);
        // Both families read their classes from this one map, so it is emptied only after the
        // second run. The face lists themselves stay filled for GetPeriodicFaces.
        pbcFaceClasses.clear();
        return;
    }
    std::cout << std::endl;
    std::cout << "WARNING: PBC condition is only implemented for 2nd order elements." << std::endl;
    std::cout << "!!!!!!!!!!!!!!!!!!!!!! Change element order !!!!!!!!!!!!!!!!!!!!!!" << std::endl;
    std::cout << std::endl;
    std::size_t faces = 0;
    for (const TriangleLists* lists : {&pbcElements11, &pbcElements12, &pbcElements21, &pbcElements22})
        for (const auto& entry : *lists)
            faces += entry.second.size();
    if (faces != 0) {
        String text;
        text << "PBC: the periodic pairs of the " << faces << " PBC faces are not applied at element order "
             << settings.elementOrder << " (they need order 2): their faces are left without a condition";
        warnings.WarnOnce("PBC order", text);
    }
    // The faces still tell which parts of the mesh the user meant to tie.
    unappliedPbcElements = {{pbcElements11, pbcElements12, pbcElements21, pbcElements22}};
    // The lists are emptied only after they have been copied. From here GetPeriodicFaces returns
    // empty lists, so its callers see no face as tied.
    pbcElements11.clear();
    pbcElements12.clear();
    pbcElements21.clear();
    pbcElements22.clear();
}

// Binds the shared pairing algorithm to the tables of one family: RZ for the second, XY for the
// first. The tolerance is the one in force at the call, so a pairing made before the last
// statement could carry an older value.
Constraints::PeriodicPairing Constraints::Pairing(bool second)
{
    if (second)
        return PeriodicPairing{*this, true, nodeConstraintsRZ, edgeConstraintsRZ,
                               faceConstraintsRZ, edgeParametersRZ, faceParametersRZ, pbcTolerance};
    return PeriodicPairing{*this, false, nodeConstraintsXY, edgeConstraintsXY,
                           faceConstraintsXY, edgeParametersXY, faceParametersXY, pbcTolerance};
}

// Here every value but 1 means the second family, whereas the single steps below treat every value
// but 2 as the first. Only 1 and 2 select the same family in both.
void Constraints::PairPBCNodes(int family)
{
    if (family == 1)
        Pairing(false).Run(pbcElements11, pbcElements12);
    else
        Pairing(true).Run(pbcElements21, pbcElements22);
}

// A code other than 11, 12 or 21 is not rejected but yields the list of code 22.
const Constraints::TriangleLists& Constraints::GetPeriodicFaces(int code) const
{
    switch (code) {
    case 11:
        return pbcElements11;
    case 12:
        return pbcElements12;
    case 21:
        return pbcElements21;
    default:
        return pbcElements22;
    }
}

// ---- the steps of the two pairings, one operation of PeriodicPairing each

int Constraints::FindNearestMasterNode(int family, int slave, const PeriodicTriangles& masters)
{
    // Like the other single steps, this builds a fresh pairing and derives the slave's coordinates
    // again from its id, so callers pass ids and never coordinates.
    const PeriodicPairing p = Pairing(family == 2);
    return p.FindNearestMasterNode(p.SlaveCoordinates(slave), masters);
}

bool Constraints::TryNodeMatch(int family, int slave, int master)
{
    const PeriodicPairing p = Pairing(family == 2);
    return p.TryNodeMatch(slave, p.SlaveCoordinates(slave), master);
}

void Constraints::LocateInPatch(int family, int slave, const PeriodicTriangles& patch,
                                std::vector<LocalPoint>& perTriangle, PeriodicTriangle& bestIds,
                                LocalPoint& best)
{
    const PeriodicPairing p = Pairing(family == 2);
    p.LocateInPatch(p.SlaveCoordinates(slave), patch, perTriangle, bestIds, best);
}

double Constraints::GridSearch(int family, int slave, const PeriodicTriangle& ids, double xiFrom, double xiTo,
                               double etaFrom, double etaTo, double step, LocalPoint& point)
{
    const PeriodicPairing p = Pairing(family == 2);
    return p.GridSearch(p.SlaveCoordinates(slave), ids, xiFrom, xiTo, etaFrom, etaTo, step, point);
}

void Constraints::RefineInPatch(int family, int slave, double step, const PeriodicTriangles& patch,
                                std::vector<LocalPoint>& perTriangle, PeriodicTriangle& bestIds,
                                LocalPoint& best)
{
    const PeriodicPairing p = Pairing(family == 2);
    p.RefineInPatch(p.SlaveCoordinates(slave), step, patch, perTriangle, bestIds, best);
}

// The triangle is constant here, so only the local point can move; RefineInPatch may also switch
// to another triangle of the patch.
void Constraints::RefineInTriangle(int family, int slave, double step, const PeriodicTriangle& bestIds,
                                   LocalPoint& best)
{
    const PeriodicPairing p = Pairing(family == 2);
    p.RefineInTriangle(p.SlaveCoordinates(slave), step, bestIds, best);
}

void Constraints::RecordConstraint(int family, int slave, const PeriodicTriangle& bestIds, const LocalPoint& best)
{
    Pairing(family == 2).RecordConstraint(slave, bestIds, best);
}

void Constraints::RecordEdgeConstraint(int family, int slave, const PeriodicTriangle& ids, double a, double b)
{
    Pairing(family == 2).RecordEdgeConstraint(slave, ids, a, b);
}

void Constraints::CollectTrianglesAtNode(int node, const PeriodicTriangles& masters,
                                     PeriodicTriangles& patch)
{
    // The patch is emptied first, so it must not be the same object as the masters. A node found
    // in no triangle leaves it empty.
    patch.clear();
    for (const PeriodicTriangle& t : masters)
        if (std::find(t.begin(), t.end(), node) != t.end())
            patch.push_back(t);
}

// Moves the search centre to the middle node of an edge the local point lies on, unless the centre
// is already one of that edge's three nodes. With centre ids[1], point (0.001, 0.4) and tolerance
// 0.01, the first test holds and the centre becomes ids[5]. The tolerance is applied to local
// coordinates here, and as the comparison is strict, a tolerance of 0 never moves the centre.
bool Constraints::MoveToEdgeMidNode(int& centre, const PeriodicTriangle& ids, const LocalPoint& p) const
{
    const double tol = pbcTolerance;
    auto none = [centre](int a, int b, int c) { return centre != a && centre != b && centre != c; };
    if (tol > std::abs(p[0]) && none(ids[0], ids[2], ids[5])) {
        centre = ids[5];
        return true;
    }
    if (tol > std::abs(p[1]) && none(ids[0], ids[1], ids[3])) {
        centre = ids[3];
        return true;
    }
    // The third edge, between corners 1 and 2, is where xi + eta = 1. Near a corner two edges can
    // qualify, and the order of the tests then decides.
    if (tol > std::abs(p[0] + p[1] - 1.0) && none(ids[1], ids[2], ids[4])) {
        centre = ids[4];
        return true;
    }
    return false;
}

// For a node at x = 3, y = 4 this gives 5 with radial periodicity and 4 without. The radius is
// never negative, but the plain y coordinate keeps its sign.
double Constraints::RadialCoordinate(const Node& node) const
{
    if (radialPeriodicity)
        return std::sqrt(node[0] * node[0] + node[1] * node[1]);
    return node[1];
}

namespace {

// Two coordinates (by index) of the quadratic triangle's map at (xi, eta).
void InterpolateCoordinates(Model& model, double xi, double eta, const std::vector<int>& triangle,
                            int first, int second, double& u, double& v)
{
    // The weights follow the node order corners 0, 1, 2, then the middles of edges 0-1, 1-2 and
    // 2-0. At (0.5, 0) l is 0.5, so n[3] = 4 * 0.5 * 0.5 = 1 and the others vanish: the point is
    // node 3 itself.
    const double l = 1.0 - xi - eta;
    const double n[6] = {(2 * l - 1) * l, (2 * xi - 1) * xi, (2 * eta - 1) * eta,
                         4 * l * xi,      4 * xi * eta,      4 * eta * l};
    u = 0.0;
    v = 0.0;
    for (int k = 0; k < 6; ++k) {
        // Ids count from 1 and the model's index from 0, so this lookup relies on node ids running
        // without gaps.
        const Node& node = *model.GetNode(triangle[k] - 1);
        u += n[k] * node[first];
        v += n[k] * node[second];
    }
}

}  // namespace

void Constraints::InterpolateTriangleXY(double xi, double eta, double& x, double& y,
                                    const std::vector<int>& triangle) const
{
    InterpolateCoordinates(model, xi, eta, triangle, 0, 1, x, y);
}

// The outputs come as z first, then y, matching the coordinate indices 2 and 1.
void Constraints::InterpolateTriangleZY(double xi, double eta, double& z, double& y,
                                    const std::vector<int>& triangle) const
{
    InterpolateCoordinates(model, xi, eta, triangle, 2, 1, z, y);
}

}  // namespace Morvek
