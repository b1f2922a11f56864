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
    "on WR-90 meshes of 2 and 3 mm at order 2, false peaks fell short by 1e-4 to 1.9e-3 (a block of eps_r 4 "
    "by 1.1e-3 at 9.5 GHz, |S11| 0.926 for edge elements' 0.328; a rod across the guide by 1.9e-3, |S11| 0.996 "
    "for 0.098), the other steps by 7e-5 or less, empty and metal guides by 1e-4 or less";

}  // namespace interface_figures
}  // namespace Morvek

#endif
