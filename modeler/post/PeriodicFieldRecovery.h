#ifndef QUENVAR_MODELER_POST_PERIODICFIELDRECOVERY_H
#define QUENVAR_MODELER_POST_PERIODICFIELDRECOVERY_H

#include <vector>

#include "core/Model.h"
#include "modeler/constraints/Constraints.h"
#include "modeler/mesh/ModelMesh.h"

namespace Morvek {

// Field recovery of the periodic slave nodes after a solve: each slave gets
// the weighted sum of its masters' fields, turned about the z axis for a
// rotational second pair.
class PeriodicFieldRecovery {
public:
    PeriodicFieldRecovery(Model& model, const ModelMesh& mesh, const Constraints& constraints);

    PeriodicFieldRecovery(const PeriodicFieldRecovery&) = delete;
    PeriodicFieldRecovery& operator=(const PeriodicFieldRecovery&) = delete;

    // Gives every periodic slave node the field its constraint defines.
    void RecoverConstrainedNodeFields();

private:
    // Recovers every slave of a family (1 or 2); with `deferred`, a slave
    // with a master that is a first-family slave is listed there instead.
    void RecoverFamily(int family, std::vector<int>* deferred);
    // Recovers the listed slaves of a family.
    void RecoverNodes(int family, const std::vector<int>& slaveIds);
    bool DeferOnConstrainedMaster(int slaveId, const std::vector<int>& masterIds,
                                  std::vector<int>& deferred) const;
    // Masters and weights of slave s in one constraint family (1 or 2);
    // false when the family does not constrain s.
    bool GetConstraint(int slaveId, int family, std::vector<int>& masterIds,
                       std::vector<double>& weights) const;
    // Sets the slave's cEx, cEy, cEz from its masters; the second family
    // turns the value about the z axis when the pairing is rotational.
    void SetConstrainedValue(int slaveId, int family, const std::vector<int>& masterIds,
                             const std::vector<double>& weights);

    Model& model;                    // not owned
    const ModelMesh& mesh;           // not owned
    const Constraints& constraints;  // not owned
};

}  // namespace Morvek

#endif
