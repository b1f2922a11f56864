// Field recovery of the periodic slave nodes after the solve: each slave
// receives the weighted sum of its masters' fields, turned about the z axis
// for a rotational second pair.

#include "modeler/Modeler.h"

#include <cmath>
#include <stdexcept>

#include "core/Variables.h"
#include "modeler/constraints/QuadraticWeights.h"

namespace Morvek {

namespace {

typedef std::complex<double> Complex;

// Reports an inconsistent constraint table. Since it never returns, the code after each check in
// GetConstraint can rely on the size just tested.
[[noreturn]] void BadConstraint(int slaveId, const char* what)
{
    String message;
    message << "Modeler::RecoverConstrainedNodeFields: slave node " << slaveId << " " << what;
    throw std::logic_error(message);
}

}  // namespace

// Looks the slave up among the node, then the edge, then the face constraints of one family; the
// first match wins. masterIds and weights are replaced on a match, paired by index, but keep their
// old contents when the result is false, so callers must test the result before using them.
bool Modeler::GetConstraint(int slaveId, bool secondFamily, std::vector<int>& masterIds,
                            std::vector<double>& weights)
{
    const std::map<int, int>& nodes = secondFamily ? constraints.nodeConstraintsRZ : constraints.nodeConstraintsXY;
    const std::map<int, std::vector<int> >& edges =
        secondFamily ? constraints.edgeConstraintsRZ : constraints.edgeConstraintsXY;
    const std::map<int, std::vector<int> >& faces =
        secondFamily ? constraints.faceConstraintsRZ : constraints.faceConstraintsXY;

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
        masterIds = edge->second;
        // A missing parameter reads as 0, as the lookup creates it.
        weights = QuadraticEdgeWeights((secondFamily ? constraints.edgeParametersRZ : constraints.edgeParametersXY)[slaveId]);
        return true;
    }
    const auto face = faces.find(slaveId);
    if (face != faces.end()) {
        // A slave without an entry gets an empty vector from operator[]. Unlike an edge parameter,
        // which then reads as 0, this is refused by the size check below, before the two
        // coordinates are read.
        const std::vector<double>& parameters =
            (secondFamily ? constraints.faceParametersRZ : constraints.faceParametersXY)[slaveId];
        if (face->second.size() != 6)
            BadConstraint(slaveId, "has a master triangle without six nodes");
        if (parameters.size() < 2)
            BadConstraint(slaveId, "has no local coordinates on its master triangle");
        masterIds = face->second;
        weights = QuadraticFaceWeights(parameters[0], parameters[1]);
        return true;
    }
    return false;
}

// Overwrites the slave's three components with the weighted sum, so whatever value it held before
// is lost. The masters must already hold their final fields, because they are read as they stand
// at the moment of the call.
void Modeler::SetConstrainedValue(int slaveId, bool secondFamily,
                                  const std::vector<int>& masterIds,
                                  const std::vector<double>& weights)
{
    const NodeList masters = NodesOf(masterIds);
    const NodeList slave = NodesOf(std::vector<int>(1, slaveId));
    // X = sum w_k cEx_k, in master order; the first term starts the sum, so
    // a single master of weight 1 is copied exactly.
    Complex value[3];
    for (std::size_t k = 0; k < masters.size(); ++k) {
        const Node& master = *masters[k];
        const Complex terms[3] = {weights[k] * model->GetSolutionStepValue(cEx, master),
                                  weights[k] * model->GetSolutionStepValue(cEy, master),
                                  weights[k] * model->GetSolutionStepValue(cEz, master)};
        for (int c = 0; c < 3; ++c)
            value[c] = k == 0 ? terms[c] : value[c] + terms[c];
    }

    const Node& target = *slave[0];
    if (secondFamily && constraints.radialPeriodicity) {
        // The same turn as the element mapping of the slave.
        double sine, cosine;
        SlaveTurn(slaveId, sine, cosine);
        // Both inputs are copied first because value[0] is overwritten before value[1] needs the
        // old x. With sine 1 and cosine 0 the field is unchanged; with sine 0 and cosine 1 the
        // in-plane field (1, 0) becomes (0, -1). The z component is left alone.
        const Complex x = value[0];
        const Complex y = value[1];
        value[0] = sine * x + cosine * y;
        value[1] = -cosine * x + sine * y;
    }
    model->GetSolutionStepValue(cEx, target) = value[0];
    model->GetSolutionStepValue(cEy, target) = value[1];
    model->GetSolutionStepValue(cEz, target) = value[2];
}

// One first-family slave among the masters is enough to postpone the whole sum, as that master's
// field is not yet recovered. Returning at the first hit adds the slave once even if several
// masters qualify.
bool Modeler::DeferOnConstrainedMaster(int slaveId, const std::vector<int>& masterIds,
                                       std::vector<int>& deferred)
{
    for (int master : masterIds) {
        if (constraints.nodeConstraintsXY.count(master) || constraints.edgeConstraintsXY.count(master) ||
            constraints.faceConstraintsXY.count(master)) {
            deferred.push_back(slaveId);
            return true;
        }
    }
    return false;
}

// Writes the second-family slaves that can be resolved now and appends the ids of the others to
// deferred, in node order.
void Modeler::RecoverFieldsRZ(std::vector<int>& deferred)
{
    if (constraints.nodeConstraintsRZ.empty() && constraints.edgeConstraintsRZ.empty() && constraints.faceConstraintsRZ.empty())
        return;
    const Vector<boost::shared_ptr<Node> > nodes = model->GetNodes();
    std::vector<int> masters;
    std::vector<double> weights;
    for (const boost::shared_ptr<Node>& node : nodes) {
        const int id = node->GetId();
        if (!GetConstraint(id, true, masters, weights))
            continue;
        if (!DeferOnConstrainedMaster(id, masters, deferred))
            SetConstrainedValue(id, true, masters, weights);
    }
}

// Needs no deferral of its own: a master that is a second-family slave already has its value here,
// unless that slave was itself deferred.
void Modeler::RecoverFieldsXY()
{
    if (constraints.nodeConstraintsXY.empty() && constraints.edgeConstraintsXY.empty() && constraints.faceConstraintsXY.empty())
        return;
    const Vector<boost::shared_ptr<Node> > nodes = model->GetNodes();
    std::vector<int> masters;
    std::vector<double> weights;
    for (const boost::shared_ptr<Node>& node : nodes) {
        const int id = node->GetId();
        if (GetConstraint(id, false, masters, weights))
            SetConstrainedValue(id, false, masters, weights);
    }
}

// Must run after RecoverFieldsXY. Only ids were kept, so masters and weights are looked up again,
// and no further deferral is tested.
void Modeler::RecoverDeferredFieldsRZ(const std::vector<int>& deferred)
{
    std::vector<int> masters;
    std::vector<double> weights;
    for (int id : deferred)
        if (GetConstraint(id, true, masters, weights))
            SetConstrainedValue(id, true, masters, weights);
}

void Modeler::RecoverConstrainedNodeFields()
{
    // Second-family slaves whose masters are first-family slaves wait until
    // the first family has been recovered.
    std::vector<int> deferred;
    // For example, let node 5 be a second-family slave of node 3, itself a first-family slave of
    // node 1. This pass defers 5, the next copies 1 to 3, and the last fills 5 from 3. Without the
    // deferral, 5 would take the value 3 held before its recovery.
    RecoverFieldsRZ(deferred);
    RecoverFieldsXY();
    RecoverDeferredFieldsRZ(deferred);
}

}  // namespace Morvek
