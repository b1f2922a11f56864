#ifndef QUENVAR_MODELER_POST_PERIODICFIELDRECOVERY_H
#define QUENVAR_MODELER_POST_PERIODICFIELDRECOVERY_H

#include <functional>
#include <vector>

#include "core/Model.h"
#include "modeler/constraints/Constraints.h"

namespace Morvek {

// Field recovery of the periodic slave nodes after a solve: each slave gets
// the weighted sum of its masters' fields, turned about the z axis for a
// rotational second pair.
class PeriodicFieldRecovery {
public:
    // The sine and cosine of the turn of a second-family slave, as the
    // element mapping of the constraints turns it.
    using SlaveTurn = std::function<void(int slaveId, double& sine, double& cosine)>;

    PeriodicFieldRecovery(Model& model, const Constraints& constraints);

    PeriodicFieldRecovery(const PeriodicFieldRecovery&) = delete;
    PeriodicFieldRecovery& operator=(const PeriodicFieldRecovery&) = delete;

    // Gives every periodic slave node the field its constraint defines.
    void RecoverConstrainedNodeFields(const SlaveTurn& turn);

private:
    void RecoverFieldsRZ(std::vector<int>& deferred, const SlaveTurn& turn);
    void RecoverFieldsXY(const SlaveTurn& turn);
    void RecoverDeferredFieldsRZ(const std::vector<int>& deferred, const SlaveTurn& turn);
    bool DeferOnConstrainedMaster(int slaveId, const std::vector<int>& masterIds,
                                  std::vector<int>& deferred) const;
    // Masters and weights of slave s in one constraint family; false when
    // the family does not constrain s.
    bool GetConstraint(int slaveId, bool secondFamily, std::vector<int>& masterIds,
                       std::vector<double>& weights) const;
    // Sets the slave's cEx, cEy, cEz from its masters; the second family
    // turns the value about the z axis when the pairing is rotational.
    void SetConstrainedValue(int slaveId, bool secondFamily, const std::vector<int>& masterIds,
                             const std::vector<double>& weights, const SlaveTurn& turn);

    Model& model;                    // not owned
    const Constraints& constraints;  // not owned
};

}  // namespace Morvek

#endif
