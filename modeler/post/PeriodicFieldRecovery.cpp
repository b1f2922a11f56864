// Field recovery of the periodic slave nodes after the solve: each slave
// receives the weighted sum of its masters' fields, turned about the z axis
// for a rotational second pair.

#include "modeler/post/PeriodicFieldRecovery.h"

#include <cmath>
#include <stdexcept>

#include "core/Variables.h"
#include "modeler/constraints/QuadraticWeights.h"

namespace Morvek {

namespace {

typedef std::complex<double> Complex;

// Throws std::logic_error and never returns, so the checks in GetConstraint can call it as a plain
// statement and the code after them may rely on the checked sizes.
[[noreturn]] void BadConstraint(int slaveId, const char* what)
{
    String message;
    message << "Modeler::RecoverConstrainedNodeFields: slave node " << slaveId << " " << what;
    throw std::logic_error(message);
}

typedef std::vector<boost::shared_ptr<Node> > NodeList;

}  // namespace

PeriodicFieldRecovery::PeriodicFieldRecovery(Model& model, const ModelMesh& mesh, const Constraints& constraints)
    : model(model), mesh(mesh), constraints(constraints)
{
}

// Looks the slave up among the family's node, edge and face constraints in that order, and the
// first match decides. On false the two output vectors are left as they were; callers reuse them
// from slave to slave, so after false they may still hold the previous slave's masters.
bool PeriodicFieldRecovery::GetConstraint(int slaveId, int family, std::vector<int>& masterIds,
                                          std::vector<double>& weights) const
{
    const std::map<int, int>& nodes = constraints.GetNodeConstraints(family);
    const std::map<int, std::vector<int> >& edges = constraints.GetEdgeConstraints(family);
    const std::map<int, std::vector<int> >& faces = constraints.GetFaceConstraints(family);

    const auto node = nodes.find(slaveId);
    if (node != nodes.end()) {
        masterIds.assign(1, node->second);
        weights.assign(1, 1.0);
        return true;
    }
    const auto edge = edges.find(slaveId);
    if (edge != edges.end()) {
        if (edge->second.size() != 3)
            BadConstraint(slaveId, "has a master edge without three nodes");
        // Masters and weights are paired by position, so the edge's node order has to match the
        // order in which QuadraticEdgeWeights returns its weights.
        masterIds = edge->second;
        // A missing parameter reads as 0.
        weights = QuadraticEdgeWeights(constraints.EdgeParameter(family, slaveId));
        return true;
    }
    const auto face = faces.find(slaveId);
    if (face != faces.end()) {
        const std::vector<double>& parameters = constraints.FaceParameter(family, slaveId);
        if (face->second.size() != 6)
            BadConstraint(slaveId, "has a master triangle without six nodes");
        // Both coordinates are read by index below, so a shorter list has to be stopped here.
        if (parameters.size() < 2)
            BadConstraint(slaveId, "has no local coordinates on its master triangle");
        masterIds = face->second;
        weights = QuadraticFaceWeights(parameters[0], parameters[1]);
        return true;
    }
    return false;
}

// Sums into local values and writes the slave only at the end. The masters' fields must already be
// final, because they are read as they stand now.
void PeriodicFieldRecovery::SetConstrainedValue(int slaveId, int family,
                                                const std::vector<int>& masterIds,
                                                const std::vector<double>& weights)
{
    const NodeList masters = mesh.NodesOf(masterIds);
    const NodeList slave = mesh.NodesOf(std::vector<int>(1, slaveId));
    // X = sum w_k cEx_k, in master order; the first term starts the sum, so
    // a single master of weight 1 is copied exactly.
    Complex value[3];
    for (std::size_t k = 0; k < masters.size(); ++k) {
        const Node& master = *masters[k];
        const Complex terms[3] = {weights[k] * model.GetSolutionStepValue(cEx, master),
                                  weights[k] * model.GetSolutionStepValue(cEy, master),
                                  weights[k] * model.GetSolutionStepValue(cEz, master)};
        for (int c = 0; c < 3; ++c)
            value[c] = k == 0 ? terms[c] : value[c] + terms[c];
    }

    const Node& target = *slave[0];
    if (family == 2 && constraints.GetRadialPeriodicity()) {
        // The same turn as the element mapping of the slave.
        double sine, cosine;
        constraints.SlaveTurn(slaveId, sine, cosine);
        // Both old components are kept, since value[0] is overwritten before value[1] is computed
        // from it. Sine 1 with cosine 0 leaves (x, y) unchanged, while sine 0 with cosine 1 gives
        // (y, -x). The z component lies along the axis and stays as summed.
        const Complex x = value[0];
        const Complex y = value[1];
        value[0] = sine * x + cosine * y;
        value[1] = -cosine * x + sine * y;
    }
    model.GetSolutionStepValue(cEx, target) = value[0];
    model.GetSolutionStepValue(cEy, target) = value[1];
    model.GetSolutionStepValue(cEz, target) = value[2];
}

// One master tied in the first family is enough, and returning at the first hit lists the slave
// only once.
bool PeriodicFieldRecovery::DeferOnConstrainedMaster(int slaveId, const std::vector<int>& masterIds,
                                                     std::vector<int>& deferred) const
{
    for (int master : masterIds) {
        if (constraints.TiesNode(1, master)) {
            deferred.push_back(slaveId);
            return true;
        }
    }
    return false;
}

void PeriodicFieldRecovery::RecoverFamily(int family, std::vector<int>* deferred)
{
    if (!constraints.TiesAnyNode(family))
        return;
    const Vector<boost::shared_ptr<Node> > nodes = model.GetNodes();
    std::vector<int> masters;
    std::vector<double> weights;
    for (const boost::shared_ptr<Node>& node : nodes) {
        const int id = node->GetId();
        if (!GetConstraint(id, family, masters, weights))
            continue;
        // With a null list the first test is already true, so the pointer is never dereferenced
        // and the slave is set at once.
        if (!deferred || !DeferOnConstrainedMaster(id, masters, *deferred))
            SetConstrainedValue(id, family, masters, weights);
    }
}

void PeriodicFieldRecovery::RecoverNodes(int family, const std::vector<int>& slaveIds)
{
    std::vector<int> masters;
    std::vector<double> weights;
    // The list carries only ids, so masters and weights are looked up again.
    for (int id : slaveIds)
        if (GetConstraint(id, family, masters, weights))
            SetConstrainedValue(id, family, masters, weights);
}

void PeriodicFieldRecovery::RecoverConstrainedNodeFields()
{
    // Second-family slaves whose masters are first-family slaves wait until
    // the first family has been recovered.
    std::vector<int> deferred;
    // The order of the three passes matters. Say second-family slave 7 has master 5, and 5 is a
    // first-family slave of 3: the first pass defers 7, the second sets 5 from 3, and the third
    // sets 7 from the finished 5.
    RecoverFamily(2, &deferred);
    RecoverFamily(1, nullptr);
    RecoverNodes(2, deferred);
}

}  // namespace Morvek
