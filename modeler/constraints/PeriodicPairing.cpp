// The pairing run of a periodic pair: the coordinates it compares, the
// search of each slave node's point on the master surface (nearest master
// node, then a grid walk over the faces around it, refined), and the tie it
// records to a master node, edge or face.

#include "modeler/constraints/PeriodicPairing.h"

#include <cmath>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

#include "core/Variables.h"
#include "modeler/mesh/NodeFields.h"
#include "modeler/constraints/QuadraticWeights.h"

namespace Morvek {

namespace {

// Below this step the grid of the local search no longer advances in double
// precision on coordinates of order one.
const double smallestSearchStep = 1e-13;

}  // namespace

Constraints::PeriodicPairing::Coordinates Constraints::PeriodicPairing::SlaveCoordinates(const Node& node) const
{
    if (second)
        return {m.RadialCoordinate(node), node[2]};
    return {node[0], node[1]};
}

Constraints::PeriodicPairing::Coordinates Constraints::PeriodicPairing::SlaveCoordinates(int slave) const
{
    return SlaveCoordinates(*m.model.GetNode(slave - 1));
}

Constraints::PeriodicPairing::Coordinates Constraints::PeriodicPairing::MasterCoordinates(int id) const
{
    const Node& node = *m.model.GetNode(id - 1);
    if (second)
        return {node[1], node[2]};
    return {node[0], node[1]};
}

double Constraints::PeriodicPairing::Distance(const Coordinates& a, const Coordinates& b)
{
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]);
}

Constraints::PeriodicPairing::Coordinates Constraints::PeriodicPairing::MapToMaster(double xi, double eta,
                                                                                    const Triangle& t) const
{
    double first = 0.0;
    double secondValue = 0.0;
    if (second) {
        m.InterpolateTriangleZY(xi, eta, first, secondValue, t);
        return {secondValue, first};  // (y, z)
    }
    m.InterpolateTriangleXY(xi, eta, first, secondValue, t);
    return {first, secondValue};
}

bool Constraints::PeriodicPairing::IsPaired(int s) const
{
    return nodeMap.count(s) != 0 || edgeMap.count(s) != 0 || faceMap.count(s) != 0;
}

int Constraints::PeriodicPairing::FindNearestMasterNode(const Coordinates& s, const Triangles& masters) const
{
    int candidate = masters.front().front();
    double best = Distance(s, MasterCoordinates(candidate));
    for (const Triangle& t : masters) {
        for (int id : t) {
            const double d = Distance(s, MasterCoordinates(id));
            if (d <= best) {
                best = d;
                candidate = id;
            }
        }
    }
    return candidate;
}

bool Constraints::PeriodicPairing::TryNodeMatch(int slave, const Coordinates& s, int master) const
{
    const Coordinates p = MasterCoordinates(master);
    const bool match =
        tol * std::abs(s[0]) >= std::abs(s[0] - p[0]) && tol * std::abs(s[1]) >= std::abs(s[1] - p[1]);
    if (match || tol > 0.1) {
        nodeMap[slave] = master;
        return true;
    }
    return false;
}

// Best distance of the grid points (xi, eta) of the triangle, both
// ranges walked by repeated addition of the step; ties go to the point
// visited last, and the coordinates keep their value when no point is
// as close as node 0.
double Constraints::PeriodicPairing::GridSearch(const Coordinates& s, const Triangle& t, double xiFrom, double xiTo,
                                                double etaFrom, double etaTo, double step, Local& best) const
{
    double bestDistance = Distance(s, MasterCoordinates(t[0]));
    for (double xi = xiFrom; xi <= xiTo; xi += step) {
        for (double eta = etaFrom; eta <= etaTo; eta += step) {
            if (xi + eta > 1.0 || xi < 0.0 || eta < 0.0)
                continue;
            const double d = Distance(s, MapToMaster(xi, eta, t));
            if (d <= bestDistance) {
                bestDistance = d;
                best = {xi, eta};
            }
        }
    }
    return bestDistance;
}

void Constraints::PeriodicPairing::LocateInPatch(const Coordinates& s, const Triangles& patch,
                                                 std::vector<Local>& perTriangle, Triangle& bestIds,
                                                 Local& best) const
{
    perTriangle.clear();
    bestIds = patch.front();
    best = {0.0, 0.0};
    double bestDistance = Distance(s, MasterCoordinates(bestIds[0]));
    for (const Triangle& t : patch) {
        Local c{0.0, 0.0};
        const double d = GridSearch(s, t, 0.0, 1.0, 0.0, 1.0, 0.1, c);
        perTriangle.push_back(c);
        if (bestDistance >= d) {
            best = c;
            bestIds = t;
            bestDistance = d;
        }
    }
}

void Constraints::PeriodicPairing::RefineInPatch(const Coordinates& s, double h, const Triangles& patch,
                                                 std::vector<Local>& perTriangle, Triangle& bestIds,
                                                 Local& best) const
{
    double bestDistance = Distance(s, MasterCoordinates(bestIds[0]));
    for (std::size_t k = 0; k < patch.size(); ++k) {
        Local w = perTriangle[k];
        const double d = GridSearch(s, patch[k], perTriangle[k][0] - 10 * h,
                                    perTriangle[k][0] + 10 * h, perTriangle[k][1] - 10 * h,
                                    perTriangle[k][1] + 10 * h, h, w);
        perTriangle[k] = w;
        if (bestDistance >= d) {
            best = w;
            bestIds = patch[k];
            bestDistance = d;
        }
    }
}

void Constraints::PeriodicPairing::RefineInTriangle(const Coordinates& s, double h, const Triangle& bestIds,
                                                    Local& best) const
{
    do {
        GridSearch(s, bestIds, best[0] - 10 * h, best[0] + 10 * h, best[1] - 10 * h,
                   best[1] + 10 * h, h, best);
        h *= 0.1;
    } while (h >= tol && h >= smallestSearchStep);
}

// The edge is the one whose argument is exactly zero: a = 0 is edge 2-0
// at t = 1 - b, b = 0 edge 0-1 at t = a, both non-zero edge 1-2 at
// t = 1 - a.
void Constraints::PeriodicPairing::RecordEdgeConstraint(int slave, const Triangle& i, double a, double b) const
{
    if (a == 0.0) {
        edgeMap[slave] = {i[2], i[0], i[5]};
        edgeParameters[slave] = 1.0 - b;
    } else if (b == 0.0) {
        edgeMap[slave] = {i[0], i[1], i[3]};
        edgeParameters[slave] = a;
    } else {
        edgeMap[slave] = {i[1], i[2], i[4]};
        edgeParameters[slave] = 1.0 - a;
    }
}

void Constraints::PeriodicPairing::RecordConstraint(int slave, const Triangle& i, const Local& p) const
{
    const double xi = p[0];
    const double eta = p[1];
    auto near = [this](double v) { return tol > std::abs(v); };
    if (near(xi) && near(eta))
        nodeMap[slave] = i[0];
    else if (near(xi) && near(eta - 0.5))
        nodeMap[slave] = i[5];
    else if (near(xi) && near(eta - 1.0))
        nodeMap[slave] = i[2];
    else if (near(xi))
        RecordEdgeConstraint(slave, i, 0.0, eta);
    else if (near(eta) && near(xi - 0.5))
        nodeMap[slave] = i[3];
    else if (near(eta) && near(xi - 1.0))
        nodeMap[slave] = i[1];
    else if (near(eta))
        RecordEdgeConstraint(slave, i, xi, 0.0);
    else if (near(xi + eta - 1.0) && near(xi - 0.5) && near(eta - 0.5))
        nodeMap[slave] = i[4];
    else if (near(xi + eta - 1.0))
        RecordEdgeConstraint(slave, i, xi, eta);
    else {
        faceMap[slave] = i;
        faceParameters[slave] = {xi, eta};
    }
}

// The point of the master faces the recorded constraint of the slave
// stands for, in the pairing coordinates.
Constraints::PeriodicPairing::Coordinates Constraints::PeriodicPairing::TiedPoint(int slave) const
{
    const auto node = nodeMap.find(slave);
    if (node != nodeMap.end())
        return MasterCoordinates(node->second);
    const auto edge = edgeMap.find(slave);
    if (edge != edgeMap.end()) {
        const double t = edgeParameters.at(slave);
        const double n[3] = {(1 - t) * (1 - 2 * t), t * (2 * t - 1), 4 * t * (1 - t)};
        Coordinates p{0.0, 0.0};
        for (int k = 0; k < 3; ++k) {
            const Coordinates q = MasterCoordinates(edge->second[static_cast<std::size_t>(k)]);
            p[0] += n[k] * q[0];
            p[1] += n[k] * q[1];
        }
        return p;
    }
    const std::vector<double>& local = faceParameters.at(slave);
    return MapToMaster(local[0], local[1], faceMap.at(slave));
}

// The master nodes and weights of the slave's recorded constraint, the
// weights by which the slave takes their field.
void Constraints::PeriodicPairing::TieWeights(int slave, std::vector<int>& ids, std::vector<double>& weights) const
{
    const auto node = nodeMap.find(slave);
    if (node != nodeMap.end()) {
        ids.assign(1, node->second);
        weights.assign(1, 1.0);
        return;
    }
    const auto edge = edgeMap.find(slave);
    if (edge != edgeMap.end()) {
        ids.assign(edge->second.begin(), edge->second.end());
        weights = QuadraticEdgeWeights(edgeParameters.at(slave));
        return;
    }
    const std::vector<double>& local = faceParameters.at(slave);
    ids = faceMap.at(slave);
    weights = QuadraticFaceWeights(local[0], local[1]);
}

// The point of the master faces the slave is tied to, in space.
boundary::Vec3 Constraints::PeriodicPairing::TiedPosition(int slave) const
{
    std::vector<int> ids;
    std::vector<double> weights;
    TieWeights(slave, ids, weights);
    boundary::Vec3 p{0.0, 0.0, 0.0};
    for (std::size_t k = 0; k < ids.size(); ++k) {
        const Node& node = *m.model.GetNode(ids[k] - 1);
        for (int c = 0; c < 3; ++c)
            p[static_cast<std::size_t>(c)] += weights[k] * node[c];
    }
    return p;
}

double Constraints::PeriodicPairing::Separation(const Coordinates& a, const Coordinates& b)
{
    return std::hypot(a[0] - b[0], a[1] - b[1]);
}

void Constraints::PeriodicPairing::Locate(int slave, const Coordinates& s, int centre, const Triangles& masters) const
{
    Triangles patch;
    CollectTrianglesAtNode(centre, masters, patch);
    std::vector<Local> perTriangle;
    Triangle bestIds;
    Local best{0.0, 0.0};
    LocateInPatch(s, patch, perTriangle, bestIds, best);
    // Each move goes to a centre not visited before, so the walk ends.
    std::set<int> visited{centre};
    while (m.MoveToEdgeMidNode(centre, bestIds, best) && visited.insert(centre).second) {
        CollectTrianglesAtNode(centre, masters, patch);
        LocateInPatch(s, patch, perTriangle, bestIds, best);
    }
    if (tol <= 0.01) {
        double h = 0.01;
        do {
            if (std::abs(best[0]) >= tol && std::abs(best[1]) >= tol &&
                std::abs(best[0] + best[1] - 1.0) >= tol) {
                RefineInTriangle(s, h, bestIds, best);
                break;
            }
            RefineInPatch(s, h, patch, perTriangle, bestIds, best);
            h *= 0.1;
        } while (h >= tol && h >= smallestSearchStep);
    }
    RecordConstraint(slave, bestIds, best);
}

void Constraints::PeriodicPairing::Run(TriangleLists& slaves, TriangleLists& masterLists)
{
    for (auto& entry : slaves) {
        const Triangles masters = masterLists[entry.first];
        if (masters.empty()) {
            String message;
            message << "PBC: the slave faces of key " << entry.first
                    << " have no master faces of the same key";
            throw std::invalid_argument(message);
        }
        const Triangles& slaveFaces = entry.second;
        for (const Triangles* list : {&slaveFaces, &masters})
            for (const Triangle& t : *list)
                if (t.size() != 6) {
                    String message;
                    message << "PBC: a face of key " << entry.first << " has " << t.size()
                            << " nodes; periodic faces need their 6 nodes";
                    throw std::invalid_argument(message);
                }
        MasterSurface surface = Surface(entry.first, masters, slaveFaces);
        // The copies of a split interface node stand at one place with the
        // node: a slave face of a region is paired with the master faces of
        // the same region and those that touch no split node, so that each
        // copy finds the partner of its own region.
        auto faceClass = [this](const Triangle& t) {
            const auto found = m.pbcFaceClasses.find(t);
            return found == m.pbcFaceClasses.end() ? -1 : found->second;
        };
        std::map<int, Triangles> mastersOfClass;
        auto mastersFor = [&](const Triangle& t) -> const Triangles& {
            const int c = faceClass(t);
            if (c < 0)
                return masters;
            const auto known = mastersOfClass.find(c);
            if (known != mastersOfClass.end())
                return known->second;
            Triangles& own = mastersOfClass[c];
            for (const Triangle& master : masters) {
                const int other = faceClass(master);
                if (other < 0 || other == c)
                    own.push_back(master);
            }
            if (own.empty())
                own = masters;
            return own;
        };
        bool turned = false;
        for (const Triangle& t : entry.second) {
            if (second) {
                const double x0 = (*m.model.GetNode(t[0] - 1))[0];
                const double x1 = (*m.model.GetNode(t[1] - 1))[0];
                const double x2 = (*m.model.GetNode(t[2] - 1))[0];
                m.radialPeriodicity = std::abs(x0 - x1) > 1e-14 ||
                                      std::abs(x1 - x2) > 1e-14 || std::abs(x2 - x0) > 1e-14;
                turned = turned || m.radialPeriodicity;
            }
            const Triangles& candidates = mastersFor(t);
            for (int slave : t)
                if (PairNode(slave, candidates)) {
                    CheckImage(slave, surface);
                    CheckCoincidence(slave, surface);
                    NoteAcross(slave, surface);
                }
        }
        Report(surface);
        ReportApart(surface);
        ReportAcross(surface);
        if (turned)
            CheckMasterPlane(surface);
    }
    slaves.clear();
    masterLists.clear();
}

// Whether the node was paired now: false for a node paired before and
// for a node on the axis of a rotational pair.
bool Constraints::PeriodicPairing::PairNode(int slave, const Triangles& masters)
{
    if (IsPaired(slave))
        return false;
    const boost::shared_ptr<Node> node = m.model.GetNode(slave - 1);
    if (second && m.radialPeriodicity && std::abs((*node)[0]) < 1e-14 &&
        std::abs((*node)[1]) < 1e-14) {
        // On the axis of a rotational pair only the axial component is
        // left free, unless the node carries a local frame.
        if (m.walls.GetLocalFrameNormals().count(static_cast<unsigned>(slave)) == 0) {
            ZeroAndFix(m.model, *node, cEx, node->GetDofX());
            ZeroAndFix(m.model, *node, cEy, node->GetDofY());
        }
        return false;
    }
    ZeroAndFix(m.model, *node, cEx, node->GetDofX());
    ZeroAndFix(m.model, *node, cEy, node->GetDofY());
    ZeroAndFix(m.model, *node, cEz, node->GetDofZ());
    const Coordinates s = SlaveCoordinates(*node);
    const int nearest = FindNearestMasterNode(s, masters);
    if (!TryNodeMatch(slave, s, nearest))
        Locate(slave, s, nearest, masters);
    return true;
}

}  // namespace Morvek
