#ifndef QUENVAR_MODELER_PORTS_WALLRULES_H
#define QUENVAR_MODELER_PORTS_WALLRULES_H

#include "core/Node.h"
#include "modeler/mesh/BoundaryGeometry.h"

namespace Morvek {

class Walls;
class Constraints;

// What the wall rules leave of a field at a node: the components of the
// node's wall frame that are free, with the rounding of the written
// coordinates allowed for. Reads the walls' frames and the constraints'
// ties of the build start.
class WallRules {
public:
    WallRules(const Walls& walls, const Constraints& constraints) : walls(walls), constraints(constraints) {}

    // The value a node holds of a field as the wall rules hold it there.
    boundary::Vec3 Held(const Node& node, const boundary::Vec3& value) const;
    // Whether a node takes its field from others: a periodic slave, the
    // eliminated node of a contact pair.
    bool TakesItsFieldElsewhere(int id) const;
    // Whether the wall rules hold a node's field normal to a conducting wall.
    bool OnConductingWall(const Node& node) const;

private:
    const Walls& walls;              // not owned
    const Constraints& constraints;  // not owned
};

}  // namespace Morvek

#endif
