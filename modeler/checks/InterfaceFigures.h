#ifndef QUENVAR_MODELER_CHECKS_INTERFACEFIGURES_H
#define QUENVAR_MODELER_CHECKS_INTERFACEFIGURES_H

// What the warnings about material interfaces quote of the measurements
// against second-order edge elements on the same meshes. They hold for the
// formulation at the interfaces' sharp edges that they were measured on:
// a change of that formulation measures them again and replaces them here.

namespace Morvek {
namespace interface_figures {

// Of steps where the field crosses an interface with sharp edges.
constexpr const char* kCrossedPieces =
    "blocks, layers, rods and pucks of eps_r 2.2 to 10 on WR-90 meshes of 2 mm at order 2 were 0.03 to 1.25 "
    "off at 44 of 72 steps measured, and 0.04 off still at 1.2 mm";

// Of a lossless model's port energy at false resonances and elsewhere.
constexpr const char* kFalseResonances =
    "a block of eps_r 4 on the broad wall of a WR-90 at 2 mm kept 0.99892 at a false peak at 9.5 GHz (|S11| "
    "0.926 for edge elements' 0.328) and 0.99994 to 0.999998 at the steps from 9 to 10 GHz around it; empty "
    "and metal guides at order 2 keep 0.9999 or more";

}  // namespace interface_figures
}  // namespace Morvek

#endif
