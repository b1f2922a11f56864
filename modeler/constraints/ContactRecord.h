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
    // On a sharp edge of an interface found in a mesh of shared nodes: the
    // node takes only the field along the unit `tangent` of the edge (none
    // where it is nil, at a corner).
    bool alongEdge = false;
    Vector<double> tangent;
};

}  // namespace Morvek

#endif
