// The linear split of high-order tetrahedra: with the high-order nodes at the
// lattice points of a straight-sided element, the n^3 sub-tetrahedra of order
// n have equal volumes that add up to the element's.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <vector>

#include "input/MeshSplit.h"

namespace
{

using Point = std::array<double, 3>;

const Point vertex[4] = {{0.1, 0.2, 0.3}, {2.0, 0.1, 0.0}, {0.3, 1.7, 0.2}, {0.2, 0.4, 1.9}};

// The point with barycentric weights w (summing to 1).
Point At(const std::array<double, 4>& w)
{
  Point p{0, 0, 0};
  for (int v = 0; v < 4; ++v)
    for (int d = 0; d < 3; ++d) p[d] += w[v] * vertex[v][d];
  return p;
}

// The element's full node list: vertices, edge nodes from each edge's first
// vertex, face nodes (order 4: nearest the face's first, second, third
// vertex), interior node.
std::vector<Point> NodeList(int order)
{
  const double n = order;
  std::vector<Point> nodes;
  for (int v = 0; v < 4; ++v)
  {
    std::array<double, 4> w{0, 0, 0, 0};
    w[v] = 1;
    nodes.push_back(At(w));
  }
  const int edges[6][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
  for (const auto& e : edges)
    for (int k = 1; k < order; ++k)
    {
      std::array<double, 4> w{0, 0, 0, 0};
      w[e[0]] = (n - k) / n;
      w[e[1]] = k / n;
      nodes.push_back(At(w));
    }
  const int faces[4][3] = {{0, 1, 2}, {0, 1, 3}, {1, 2, 3}, {0, 2, 3}};
  if (order == 3)
    for (const auto& f : faces)
    {
      std::array<double, 4> w{0, 0, 0, 0};
      for (int i = 0; i < 3; ++i) w[f[i]] = 1.0 / 3.0;
      nodes.push_back(At(w));
    }
  if (order == 4)
  {
    for (const auto& f : faces)
      for (int nearest = 0; nearest < 3; ++nearest)
      {
        std::array<double, 4> w{0, 0, 0, 0};
        for (int i = 0; i < 3; ++i) w[f[i]] = (i == nearest ? 2.0 : 1.0) / 4.0;
        nodes.push_back(At(w));
      }
    nodes.push_back(At({0.25, 0.25, 0.25, 0.25}));
  }
  return nodes;
}

double SignedVolume(const Point& a, const Point& b, const Point& c, const Point& d)
{
  const Point u{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const Point v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  const Point w{d[0] - a[0], d[1] - a[1], d[2] - a[2]};
  return (u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
          u[2] * (v[0] * w[1] - v[1] * w[0])) /
         6.0;
}

TEST(MeshSplit, SubTetrahedraHaveEqualVolumesThatFillTheElement)
{
  const double volume = SignedVolume(vertex[0], vertex[1], vertex[2], vertex[3]);
  ASSERT_GT(volume, 0.0);
  for (int order = 1; order <= 4; ++order)
  {
    const std::vector<Point> nodes = NodeList(order);
    ASSERT_EQ(static_cast<int>(nodes.size()), Morvek::TetrahedronNodeCount(order));
    const auto rows = Morvek::LinearSubTetrahedra(order);
    ASSERT_EQ(static_cast<int>(rows.size()), order * order * order) << "order " << order;
    const double part = volume / (order * order * order);
    double sum = 0.0;
    std::set<std::set<int>> distinct;
    for (std::size_t r = 0; r < rows.size(); ++r)
    {
      const auto& row = rows[r];
      for (int p : row)
      {
        ASSERT_GE(p, 0);
        ASSERT_LT(p, static_cast<int>(nodes.size()));
      }
      const double v = SignedVolume(nodes[row[0]], nodes[row[1]], nodes[row[2]], nodes[row[3]]);
      EXPECT_NEAR(std::fabs(v), part, 1e-12 * volume) << "order " << order << " row " << r + 1;
      // Rows 5, 6 and 9 of the cubic table keep their negative orientation.
      const bool negative = order == 3 && (r == 4 || r == 5 || r == 8);
      EXPECT_EQ(v < 0.0, negative) << "order " << order << " row " << r + 1;
      sum += std::fabs(v);
      distinct.insert(std::set<int>(row.begin(), row.end()));
    }
    EXPECT_NEAR(sum, volume, 1e-12 * volume) << "order " << order;
    EXPECT_EQ(distinct.size(), rows.size()) << "order " << order;
  }
}

TEST(MeshSplit, CubicSplitEndsWithTheCornerAtV3AndOtherOrdersGiveNothing)
{
  const auto rows = Morvek::LinearSubTetrahedra(3);
  // The first row of the ten-node sub-element at V3 (10, 12, 14, 3, 17, 18, 19, 11, 13, 15).
  EXPECT_EQ(rows[19], (std::array<int, 4>{10, 17, 19, 11}));
  EXPECT_TRUE(Morvek::LinearSubTetrahedra(0).empty());
  EXPECT_TRUE(Morvek::LinearSubTetrahedra(5).empty());
}

}  // namespace
