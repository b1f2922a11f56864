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
    "blocks, layers, stacks, rods, cubes, pucks and pieces on a substrate of eps_r 2.2 to 10 on WR-90 meshes of 2 mm "
    "at order 2 were 0.03 to 0.11 off at most steps of 8.5 to 11.5 GHz, eps_r 10 pieces 0.07 to 0.4, four of 19 "
    "models showed a narrow false peak of 0.11 to 1.0, and at 1.5 mm a block was still 0.061 off";

// Of a lossless model's port energy at false resonances and elsewhere.
constexpr const char* kFalseResonances =
    "on WR-90 meshes of 2 mm at order 2, the false peaks that remain fell short by 1.7e-4 to 0.037 (a half model "
    "of a layer of eps_r 4 by 2.1e-3 at 9.0 GHz, |S11| 0.639 for edge elements' 0.181; a block of eps_r 4 cut in "
    "four by 2.5e-3), the other steps by 8e-5 or less, empty and metal guides by 1e-4 or less";

}  // namespace interface_figures
}  // namespace Morvek

#endif
