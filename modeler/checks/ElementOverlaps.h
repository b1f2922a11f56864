#ifndef QUENVAR_MODELER_CHECKS_ELEMENTOVERLAPS_H
#define QUENVAR_MODELER_CHECKS_ELEMENTOVERLAPS_H

// Tetrahedra that overlap others without sharing a face with them, as one
// does whose VE statement has a wrong vertex id: its neighbours still fill
// the space it was meant to fill, and it fills part of theirs. Every face
// may still be shared the usual way (by one tetrahedron, or by two on
// opposite sides), so the face checks do not see it; and the divergence
// theorem holds for any set of tetrahedra, so their volume always equals
// what their once-used faces enclose. What does not hold is that no point
// lies inside two of them. Points deep inside each element (at least a
// tenth of the way in from every face) are looked up in the others: a
// valid mesh, rounded or not, holds none of them in a second element,
// whatever its orientation, materials, contact copies or distance from
// the origin.

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "core/Model.h"

namespace Morvek {
namespace mesh {

// Pairs of elements (indices into the list, lower first, each pair once)
// one of which holds a point deep inside the other; at most `most` pairs.
// Elements are given by their four vertex ids (1-based) and a property id;
// flat ones (no volume to speak of) take no part. The elements' boxes are
// kept in a bounding-volume tree, so the search takes n log n steps however
// the element sizes vary; `tested`, where given, receives the number of
// candidate pairs whose points were looked at, the search's work. The
// search runs on up to `threads` threads of the team; the pairs are the
// same at every count.
std::vector<std::pair<std::size_t, std::size_t> > OverlappingElements(
    Model& model, const std::vector<std::array<int, 5> >& elements, std::size_t most,
    std::size_t* tested = nullptr, int threads = 1);

// The element of the pairs that lies in every pair, or the list's size
// when none does or two do equally: of two that do, the one with more
// faces that no other element of the list has (the misplaced one has left
// the faces it should have shared) is taken.
std::size_t CommonElement(const std::vector<std::array<int, 5> >& elements,
                          const std::vector<std::pair<std::size_t, std::size_t> >& pairs);

// An order-independent fingerprint of the list's elements, to tell a mesh
// already checked from a new one.
unsigned long long ElementsFingerprint(const std::vector<std::array<int, 5> >& elements);

}  // namespace mesh
}  // namespace Morvek

#endif
