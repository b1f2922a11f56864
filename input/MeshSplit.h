#pragma once
// Splits of a tetrahedral element of order 1 to 4 into linear tetrahedra,
// given as positions in the element's full node list (vertices, edge nodes,
// face nodes, interior node).

#include <array>
#include <vector>

namespace Morvek
{

// The linear tetrahedra that fill an element of the given order (1 to 4), in
// the order they are written: 1, 8, 27 or 64 rows. Any other order gives none.
std::vector<std::array<int, 4>> LinearSubTetrahedra(int order);

// The length of the full node list of an element of the given order.
int TetrahedronNodeCount(int order);

}  // namespace Morvek
