#include "input/MeshSplit.h"

namespace Morvek
{

namespace
{
using Row = std::array<int, 4>;

// Ten-node tetrahedron: the four corner tetrahedra, then the inner octahedron
// split along the diagonal between positions 6 and 8.
const Row quadraticSplit[8] = {{0, 4, 6, 7}, {4, 1, 5, 8}, {6, 5, 2, 9}, {7, 8, 9, 3},
                               {6, 4, 5, 8}, {6, 8, 5, 9}, {7, 4, 6, 8}, {7, 8, 6, 9}};

// Twenty-node tetrahedron: these 19 tetrahedra, then the ten-node sub-element at V3.
const Row cubicSplit[19] = {{0, 4, 9, 10},   {4, 10, 17, 9},   {9, 19, 10, 17}, {4, 16, 9, 17},
                            {16, 9, 19, 17}, {16, 18, 17, 19}, {4, 5, 16, 17},  {17, 12, 5, 16},
                            {18, 17, 12, 16}, {5, 6, 16, 12},  {6, 16, 12, 18}, {5, 1, 6, 12},
                            {16, 6, 7, 18},  {8, 7, 2, 14},    {9, 16, 8, 19},  {19, 18, 16, 8},
                            {19, 8, 14, 18}, {7, 16, 18, 8},   {18, 14, 7, 8}};
const int cubicCornerV3[10] = {10, 12, 14, 3, 17, 18, 19, 11, 13, 15};

// Thirty-five-node tetrahedron: eight ten-node sub-elements.
const int quarticSplit[8][10] = {{0, 5, 11, 14, 4, 22, 12, 13, 25, 31},
                                 {5, 1, 8, 17, 6, 7, 23, 26, 16, 28},
                                 {11, 8, 2, 20, 24, 9, 10, 32, 29, 19},
                                 {14, 17, 20, 3, 27, 30, 33, 15, 18, 21},
                                 {11, 5, 8, 17, 22, 23, 24, 34, 26, 28},
                                 {11, 17, 8, 20, 34, 28, 24, 32, 30, 29},
                                 {14, 5, 11, 17, 25, 22, 31, 27, 26, 34},
                                 {14, 17, 11, 20, 27, 34, 31, 33, 30, 32}};

// Appends the split of a ten-node sub-element whose nodes sit at the given
// positions of the full list.
void AppendQuadratic(const int positions[10], std::vector<Row>& rows)
{
  for (const Row& r : quadraticSplit)
    rows.push_back({positions[r[0]], positions[r[1]], positions[r[2]], positions[r[3]]});
}
}  // namespace

int TetrahedronNodeCount(int order)
{
  switch (order)
  {
    case 1: return 4;
    case 2: return 10;
    case 3: return 20;
    case 4: return 35;
    default: return 0;
  }
}

std::vector<Row> LinearSubTetrahedra(int order)
{
  std::vector<Row> rows;
  switch (order)
  {
    case 1:
      rows.push_back({0, 1, 2, 3});
      break;
    case 2:
    {
      const int identity[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
      AppendQuadratic(identity, rows);
      break;
    }
    case 3:
      rows.assign(std::begin(cubicSplit), std::end(cubicSplit));
      AppendQuadratic(cubicCornerV3, rows);
      break;
    case 4:
      for (const auto& sub : quarticSplit) AppendQuadratic(sub, rows);
      break;
    default:
      break;
  }
  return rows;
}

}  // namespace Morvek
