// Periodic constraints of element systems: a slave node of an element is
// replaced by its master node, or by the three nodes of a master edge or the
// six nodes of a master triangle whose quadratic interpolation gives its
// field, and the local matrix or right-hand side is rewritten over the
// masters' degrees of freedom.

#include "modeler/constraints/Constraints.h"

#include <stdexcept>
#include <utility>

#include "core/Node.h"

#include "elements/Element.h"
#include "modeler/constraints/QuadraticWeights.h"

namespace Morvek {

// The maps of one constraint family (not owned: fields of the part).
// The second family turns the masters' field about the z axis.
struct Constraints::ConstraintFamily {
    // Maps a slave id to its single master id. ApplyConstraintFamily looks here first, so an id
    // also present in the edge or face map is treated as a plain node tie.
    const std::map<int, int>* nodes;
    // Slave id to the three master ids of an edge, in the order in which QuadraticEdgeWeights
    // gives the weights.
    const std::map<int, std::vector<int> >* edges;
    const std::map<int, std::vector<int> >* faces;
    const std::map<int, double>* edgeParameters;
    // Slave id to its coordinates on the master triangle; ExpandSlave reads the first two and
    // refuses a slave that has fewer.
    const std::map<int, std::vector<double> >* faceParameters;
    // When set, even a one-to-one tie must rewrite the local system, because the slave's x and y
    // components then mix the master's x and y.
    bool rotated;
};

namespace {

typedef Matrix<std::complex<double> > LocalMatrix;
typedef Vector<std::complex<double> > LocalVector;

// Column j of T for the old degree of freedom r: the new indices and
// coefficients with old(r) = sum of coefficient x new(index).
typedef std::vector<std::vector<std::pair<std::size_t, double> > > ExpansionMap;

[[noreturn]] void InconsistentSystem(const char* what, std::size_t a, std::size_t b)
{
    String message;
    message << what << " (" << a << " against " << b << ")";
    throw std::logic_error(message);
}

// The map T of an expansion at position p from 3n old to 3n' new degrees of
// freedom. Other nodes keep their order around the masters; the slave's
// component a is sum_j w_j sum_a' R[a][a'] master_j(a') with
// R = [[s, c, 0], [-c, s, 0], [0, 0, 1]].
ExpansionMap BuildExpansionMap(int position, int oldCount, int newCount, const std::vector<double>& weights,
                               double sine, double cosine)
{
    // Degrees of freedom are grouped by component: component a of node i stands at i + a * n, so
    // all x entries come first, then all y, then all z.
    const std::size_t m = weights.size();
    if (oldCount < 0 || newCount < 0 || oldCount % 3 != 0 || newCount % 3 != 0 || m == 0)
        InconsistentSystem("equation counts of an expansion", static_cast<std::size_t>(oldCount),
                           static_cast<std::size_t>(newCount));
    const std::size_t n = static_cast<std::size_t>(oldCount) / 3;
    const std::size_t nNew = static_cast<std::size_t>(newCount) / 3;
    const std::size_t p = static_cast<std::size_t>(position);
    // One slave leaves and m masters enter, hence n + m - 1 nodes. A 10-node element with an edge
    // slave goes from 30 to 36 equations, with a face slave to 45.
    if (position < 0 || p >= n || nNew != n + m - 1)
        InconsistentSystem("slave position and node counts of an expansion", p, n);
    // Sine 1 and cosine 0 make this the identity, which is how callers ask for no turn.
    const double rotation[3][3] = {{sine, cosine, 0.0}, {-cosine, sine, 0.0}, {0.0, 0.0, 1.0}};

    ExpansionMap map(3 * n);
    for (std::size_t a = 0; a < 3; ++a) {
        for (std::size_t i = 0; i < n; ++i) {
            auto& targets = map[i + a * n];
            if (i != p) {
                // Nodes behind the slave shift by m - 1, and the component stride changes from n
                // to nNew. With n = 10, p = 4 and m = 3, component 1 of node 7 moves from 7 + 10 =
                // 17 to 9 + 12 = 21.
                const std::size_t moved = i < p ? i : i + m - 1;
                targets.emplace_back(moved + a * nNew, 1.0);
                continue;
            }
            // The slave has no column of its own in the new system; each of its components spreads
            // over 3m master entries. For n = 10, p = 4, m = 3, old index 4 gets targets 4 to 6,
            // 16 to 18 and 28 to 30, some with coefficient 0 when there is no turn.
            for (std::size_t j = 0; j < m; ++j)
                for (std::size_t b = 0; b < 3; ++b)
                    targets.emplace_back(p + j + b * nNew, weights[j] * rotation[a][b]);
        }
    }
    return map;
}

// K' = T^T K T over the whole matrix, both triangles.
void ExpandMatrix(const ExpansionMap& map, std::size_t newCount, LocalMatrix& localMatrix)
{
    // The product is done in two sparse halves, since a row of T has one entry for an ordinary
    // node and 3m for the slave. T is real, so a symmetric K stays symmetric and a Hermitian one
    // stays Hermitian.
    const std::size_t oldCount = map.size();
    if (localMatrix.Rows() != oldCount || localMatrix.Columns() != oldCount)
        InconsistentSystem("local matrix size and equation count", localMatrix.Rows(), oldCount);
    // left = T^T K: new rows over the old columns.
    std::vector<std::vector<std::complex<double> > > left(
        newCount, std::vector<std::complex<double> >(oldCount));
    for (std::size_t r = 0; r < oldCount; ++r) {
        const LocalVector& row = localMatrix[static_cast<unsigned>(r)];
        for (const auto& target : map[r])
            for (std::size_t c = 0; c < oldCount; ++c)
                left[target.first][c] += target.second * row[c];
    }
    // The sums below accumulate into this matrix, so its entries have to start at zero.
    LocalMatrix expanded(static_cast<int>(newCount), static_cast<int>(newCount));
    for (std::size_t i = 0; i < newCount; ++i) {
        LocalVector& out = expanded[static_cast<unsigned>(i)];
        for (std::size_t c = 0; c < oldCount; ++c)
            for (const auto& target : map[c])
                out[target.first] += left[i][c] * target.second;
    }
    // All old entries have been taken into left by now, so the caller's matrix can change size
    // before its rows are filled again.
    localMatrix.Resize(static_cast<unsigned>(newCount), static_cast<unsigned>(newCount));
    for (std::size_t i = 0; i < newCount; ++i)
        localMatrix[static_cast<unsigned>(i)] = expanded[static_cast<unsigned>(i)];
}

// b' = T^T b.
void ExpandVector(const ExpansionMap& map, std::size_t newCount, LocalVector& localRightHandSide)
{
    if (localRightHandSide.size() != map.size())
        InconsistentSystem("local right-hand side size and equation count", localRightHandSide.size(),
                           map.size());
    // The result is built aside because new indices overlap old ones that are still to be read.
    // The sum is needed as well: under a turn, the slave's x and y entries both add to the same
    // master entry.
    LocalVector expanded(newCount, std::complex<double>(0.0, 0.0));
    for (std::size_t r = 0; r < map.size(); ++r)
        for (const auto& target : map[r])
            expanded[target.first] += target.second * localRightHandSide[r];
    localRightHandSide.resize(newCount);
    for (std::size_t i = 0; i < newCount; ++i)
        localRightHandSide[i] = expanded[i];
}

// Puts a master in place of the slave at the position in both lists.
void ReplaceWithMaster(const Node& master, int position, std::vector<int>& nodeIds, Vector<int>& equationIds)
{
    // The node count stays the same here, so the component stride does too and no other entry of
    // the lists moves. The local system is not touched; a turned family needs Expand afterwards.
    const std::size_t count = equationIds.size() / 3;
    const std::size_t p = static_cast<std::size_t>(position);
    if (position < 0 || p >= count || p >= nodeIds.size())
        InconsistentSystem("slave position and node count", p, count);
    nodeIds[p] = master.GetId();
    for (int b = 0; b < 3; ++b)
        equationIds[p + static_cast<std::size_t>(b) * count] = ComponentEquationId(master, b);
}

std::size_t SystemSize(const LocalMatrix& localMatrix)
{
    // A matrix that is not square reports the largest size_t, which cannot equal an element's
    // equation count, so the callers' size check rejects it.
    return localMatrix.Rows() == localMatrix.Columns() ? localMatrix.Rows() : ~std::size_t(0);
}

std::size_t SystemSize(const LocalVector& localRightHandSide)
{
    return localRightHandSide.size();
}

}  // namespace

// Everything but the geometry callbacks is kept by reference and must outlive this object.
Constraints::Constraints(Model& model, const RunSettings& settings, Warnings& warnings, ModelMesh& mesh,
                         const Walls& walls, ConstraintGeometry geometry)
    : model(model), settings(settings), warnings(warnings), mesh(mesh), walls(walls), geometry(std::move(geometry))
{
}

Constraints::ConstraintFamily Constraints::Family(int family) const
{
    // Any number other than 1 selects the second family, as in the header's getters. The pointers
    // lead to this object's own maps, so they show later changes and must not outlive it.
    if (family == 1)
        return {&nodeConstraintsXY, &edgeConstraintsXY, &faceConstraintsXY, &edgeParametersXY, &faceParametersXY,
                false};
    return {&nodeConstraintsRZ, &edgeConstraintsRZ, &faceConstraintsRZ, &edgeParametersRZ, &faceParametersRZ, true};
}

void Constraints::SlaveTurn(int slaveId, double& sine, double& cosine) const
{
    // These values stay when the periodicity is not radial, and the second family's rewriting then
    // runs with an identity turn. When it is radial, a slave at azimuth 90 degrees also gets 1 and
    // 0, while one at azimuth 0 gets 0 and 1: its x is the masters' y and its y is minus their x.
    sine = 1.0;
    cosine = 0.0;
    if (radialPeriodicity)
        geometry.polarCoordinates(slaveId, sine, cosine);
}

void Constraints::Expand(bool rotated, int position, int oldCount, int newCount,
                         const std::vector<double>& weights, int slaveId, const LocalSystem& local) const
{
    double sine = 1.0, cosine = 0.0;
    if (rotated)
        SlaveTurn(slaveId, sine, cosine);
    // One map serves both the matrix and the right-hand side, which keeps them on the same
    // numbering. The position is the slave's in the old lists, which is also the first master's in
    // the new ones.
    const ExpansionMap map = BuildExpansionMap(position, oldCount, newCount, weights, sine, cosine);
    if (local.matrix)
        ExpandMatrix(map, static_cast<std::size_t>(newCount), *local.matrix);
    if (local.rightHandSide)
        ExpandVector(map, static_cast<std::size_t>(newCount), *local.rightHandSide);
}

void Constraints::ApplyConstraintFamily(const ConstraintFamily& family, std::vector<int>& nodeIds,
                                        Vector<int>& equationIds, const LocalSystem& local) const
{
    if (family.nodes->size() + family.edges->size() + family.faces->size() == 0)
        return;
    // These checks come before the first change, so a system that does not fit its lists is
    // refused while both are still as the caller gave them.
    if (equationIds.size() != 3 * nodeIds.size())
        InconsistentSystem("equation ids and node ids of an element", equationIds.size(), nodeIds.size());
    if (local.matrix && SystemSize(*local.matrix) != equationIds.size())
        InconsistentSystem("local system size and equation count", SystemSize(*local.matrix), equationIds.size());
    if (local.rightHandSide && SystemSize(*local.rightHandSide) != equationIds.size())
        InconsistentSystem("local system size and equation count", SystemSize(*local.rightHandSide),
                           equationIds.size());

    // The walk runs over a copy, so the masters inserted here are not
    // looked at again in this pass; p follows the growing lists.
    const std::vector<int> walk = nodeIds;
    // Example: in the list 5, 8, 9 with node 8 tied to the edge 20, 21, 22, the list becomes 5,
    // 20, 21, 22, 9. ExpandSlave moves p from 1 to 3, the increment below makes it 4, and that is
    // where node 9 now stands.
    int p = 0;
    for (int s : walk) {
        const auto master = family.nodes->find(s);
        if (master != family.nodes->end()) {
            // Node ids count from 1, while GetNode takes an index from 0.
            ReplaceWithMaster(*model.GetNode(master->second - 1), p, nodeIds, equationIds);
            // Without a turn the slave's field equals the master's, T is the identity and changing
            // the ids is enough. With a turn T keeps its size but mixes x and y, so the system is
            // rewritten with one master of weight 1. The azimuth is that of the slave s, not of
            // the node that now stands at p.
            if (family.rotated) {
                const int count = static_cast<int>(equationIds.size());
                Expand(true, p, count, count, std::vector<double>(1, 1.0), s, local);
            }
        } else if (family.edges->count(s)) {
            ExpandSlave(family, false, s, p, nodeIds, equationIds, local);
        } else if (family.faces->count(s)) {
            ExpandSlave(family, true, s, p, nodeIds, equationIds, local);
        }
        ++p;
    }
}

void Constraints::ExpandSlave(const ConstraintFamily& family, bool face, int slaveId, int& position,
                              std::vector<int>& nodeIds, Vector<int>& equationIds, const LocalSystem& local) const
{
    // The caller has already found the slave in the chosen map, so at() does not throw on this
    // path.
    const std::vector<int>& masterIds = face ? family.faces->at(slaveId) : family.edges->at(slaveId);
    // The count has to match the number of weights, because BuildExpansionMap takes the number of
    // masters from the weights and SpliceMasterNodes takes it from the node list.
    const std::size_t expected = face ? 6 : 3;
    if (masterIds.size() != expected) {
        String message;
        message << "constrained node " << slaveId << " has " << masterIds.size() << " masters, not "
                << expected;
        throw std::logic_error(message);
    }
    std::vector<double> weights;
    if (face) {
        const auto coordinates = family.faceParameters->find(slaveId);
        // Unlike an edge slave, a face slave has no default position, so missing coordinates stop
        // the run before its entries in the lists change.
        if (coordinates == family.faceParameters->end() || coordinates->second.size() < 2) {
            String message;
            message << "constrained node " << slaveId << " has no coordinates on its master triangle";
            throw std::logic_error(message);
        }
        weights = QuadraticFaceWeights(coordinates->second[0], coordinates->second[1]);
    } else {
        // A slave without its parameter takes parameter 0.
        const auto parameter = family.edgeParameters->find(slaveId);
        weights = QuadraticEdgeWeights(parameter == family.edgeParameters->end() ? 0.0 : parameter->second);
    }

    // The order of the ids is kept, since weight j belongs to master j in both the splice and the
    // expansion.
    NodeList masters;
    for (int id : masterIds)
        masters.push_back(model.GetNode(id - 1));
    // Taken before the splice: afterwards the lists only tell the new count, and Expand needs both
    // to map old indices to new ones.
    const int oldCount = static_cast<int>(equationIds.size());
    SpliceMasterNodes(position, masters, nodeIds, equationIds);
    const int newCount = static_cast<int>(equationIds.size());
    Expand(family.rotated, position, oldCount, newCount, weights, slaveId, local);
    // Leaves the position on the last master, 2 further for an edge and 5 for a face, so that the
    // caller's increment reaches the next original node.
    position += static_cast<int>(masters.size()) - 1;
}

void Constraints::SpliceMasterNodes(int position, const NodeList& masterNodes, std::vector<int>& nodeIds,
                                Vector<int>& equationIds)
{
    // Only the two lists change here; the local system must follow through an expansion with the
    // same position and counts. A master that the element already holds is not merged: it then
    // stands in the lists twice, with the same equation ids.
    const std::size_t n = nodeIds.size();
    const std::size_t m = masterNodes.size();
    const std::size_t p = static_cast<std::size_t>(position);
    if (equationIds.size() != 3 * n)
        InconsistentSystem("equation ids and node ids of an element", equationIds.size(), n);
    if (position < 0 || p >= n || m == 0)
        InconsistentSystem("slave position and node count", p, n);
    const std::size_t nNew = n + m - 1;

    // New lists are needed even for the nodes before the slave, because the longer component
    // stride moves their y and z equation ids as well.
    std::vector<int> newNodeIds(nNew);
    Vector<int> newEquationIds(3 * nNew, 0);
    for (std::size_t i = 0; i < n; ++i) {
        if (i == p)
            continue;
        // This numbering must agree with the one in BuildExpansionMap, or matrix rows would be
        // added to the wrong equations.
        const std::size_t moved = i < p ? i : i + m - 1;
        newNodeIds[moved] = nodeIds[i];
        for (std::size_t b = 0; b < 3; ++b)
            newEquationIds[moved + b * nNew] = equationIds[i + b * n];
    }
    for (std::size_t j = 0; j < m; ++j) {
        const Node& master = *masterNodes[j];
        newNodeIds[p + j] = master.GetId();
        for (std::size_t b = 0; b < 3; ++b)
            newEquationIds[p + j + b * nNew] = ComponentEquationId(master, static_cast<int>(b));
    }
    // The swap comes last, so an exception during the build leaves the caller's lists unchanged.
    nodeIds.swap(newNodeIds);
    equationIds.swap(newEquationIds);
}

void Constraints::ExpandLocalMatrix(int position, int oldCount, int newCount, const std::vector<double>& weights,
                                    LocalMatrix& localMatrix, double sine, double cosine)
{
    // The map depends on the arguments alone, so ExpandRightHandSide called with the same ones
    // stays consistent with this matrix.
    ExpandMatrix(BuildExpansionMap(position, oldCount, newCount, weights, sine, cosine),
                 static_cast<std::size_t>(newCount), localMatrix);
}

void Constraints::ExpandRightHandSide(int position, int oldCount, int newCount,
                                      const std::vector<double>& weights, LocalVector& localRightHandSide,
                                      double sine, double cosine)
{
    ExpandVector(BuildExpansionMap(position, oldCount, newCount, weights, sine, cosine),
                 static_cast<std::size_t>(newCount), localRightHandSide);
}

// ---- an element system onto the global system -------------------------------

void Constraints::ApplyFamily(int family, std::vector<int>& nodeIds, Vector<int>& equationIds,
                              const LocalSystem& local) const
{
    ApplyConstraintFamily(Family(family), nodeIds, equationIds, local);
}

// Each pass walks the list that the pass before left, but does not follow the masters it inserts
// itself. A node tied by family 2 to a master that family 1 ties in turn is therefore resolved
// only in the third pass, while a family 1 master tied by family 2 is caught in the second.
void Constraints::CondenseLocalSystem(ElementSteps steps, std::vector<int>& nodeIds, Vector<int>& equationIds,
                                      LocalMatrix* localMatrix, LocalVector* localRightHandSide) const
{
    // Either pointer may be null, and each step skips the half that is absent.
    const LocalSystem local{localMatrix, localRightHandSide};
    // The second family's masters may be slaves of the first.
    for (int family : {1, 2, 1})
        ApplyFamily(family, nodeIds, equationIds, local);
    // Contact comes after the periodic ties so that it also sees the masters they brought in.
    if (steps.contact)
        ApplyContact(nodeIds, equationIds, local);
    // Local frames, then the axisymmetric formulation; neither changes the lists.
    if (localMatrix)
        walls.RotateLocalMatrix(nodeIds, *localMatrix);
    // The frames are looked up by node id, so they are applied once the lists hold the nodes that
    // keep the degrees of freedom. Matrix and right-hand side take the same steps in the same
    // order, which keeps them in one basis.
    if (localRightHandSide)
        walls.RotateRightHandSide(nodeIds, *localRightHandSide);
    if (!steps.axisymmetricTurn)
        return;
    if (localMatrix)
        walls.TransformAxisymmetricMatrix(nodeIds, *localMatrix);
    if (localRightHandSide)
        walls.TransformAxisymmetricRightHandSide(nodeIds, *localRightHandSide);
}

double Constraints::EdgeParameter(int family, int slaveId) const
{
    const std::map<int, double>& parameters = GetEdgeParameters(family);
    const auto found = parameters.find(slaveId);
    // The same default as in ExpandSlave, so a reader gets the parameter that the rewriting uses.
    return found == parameters.end() ? 0.0 : found->second;
}

const std::vector<double>& Constraints::FaceParameter(int family, int slaveId) const
{
    // A static empty vector gives the returned reference something that outlives the call. A
    // reference to a found entry lasts as long as that entry stays in the map.
    static const std::vector<double> none;
    const std::map<int, std::vector<double> >& parameters = GetFaceParameters(family);
    const auto found = parameters.find(slaveId);
    return found == parameters.end() ? none : found->second;
}

bool Constraints::TiesNode(int family, int id) const
{
    // Only slaves count: a node that merely serves as a master gives false.
    return GetNodeConstraints(family).count(id) != 0 || GetEdgeConstraints(family).count(id) != 0 ||
           GetFaceConstraints(family).count(id) != 0;
}

bool Constraints::TiesAnyNode(int family) const
{
    // The same three maps decide whether ApplyConstraintFamily returns at once; parameters without
    // a tie do not count.
    return !GetNodeConstraints(family).empty() || !GetEdgeConstraints(family).empty() ||
           !GetFaceConstraints(family).empty();
}

}  // namespace Morvek
