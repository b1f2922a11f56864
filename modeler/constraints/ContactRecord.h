#ifndef QUENVAR_MODELER_CONSTRAINTS_CONTACTRECORD_H
#define QUENVAR_MODELER_CONSTRAINTS_CONTACTRECORD_H

#include "core/Vector.h"

namespace Morvek {

// Material-interface record of an eliminated contact node: the property ids
// of both sides, the partner node that keeps its degrees of freedom, and the
// interface normal used by the contact transform.
struct ContactRecord {
    short ownPropertyId = 0;
    short partnerPropertyId = 0;
    int partnerNode = 0;
    Vector<double> normal;
};

}  // namespace Morvek

#endif
