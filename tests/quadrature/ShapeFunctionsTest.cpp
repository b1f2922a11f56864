/*
 * Checks the shape function tables of triangles and tetrahedra, degrees 1 to 4, against properties
 * that nodal interpolation must have, rather than against stored values for every entry. AllTables
 * pairs a calculating function with its hand-written node list, and Evaluate hides whether that
 * function takes two or three coordinate lists. Points come from SamplePoints or, for the identity
 * check, from the nodes themselves. Results hold one row per shape function and one column per
 * point, so the order of a node list fixes the row order that the tests expect.
 */
#include "quadrature/ShapeFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "quadrature/GaussPoints.h"

using namespace Morvek;

namespace {

using Vec = std::vector<double>;

// A node in reference coordinates (z = 0 on the triangle).
struct Node {
  // Only z has a default, so the triangle lists can give two coordinates per node.
  double x, y, z = 0.0;
};

// The nodes of every table in local node order, as reference coordinates.
const std::vector<Node> kTetra1Nodes = {
      {0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};

// Vertices come first, then the midpoints of edges 0-1, 1-2, 2-0, 0-3, 1-3 and 2-3. The position
// in the list is the row number: node 5, between vertices 1 and 2, belongs to row 5.
const std::vector<Node> kTetra2Nodes = {
      {0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0},
      {1.0 / 2, 0.0, 0.0}, {1.0 / 2, 1.0 / 2, 0.0}, {0.0, 1.0 / 2, 0.0}, {0.0, 0.0, 1.0 / 2},
      {1.0 / 2, 0.0, 1.0 / 2}, {0.0, 1.0 / 2, 1.0 / 2}};

// Two nodes per edge follow the vertices, each pair running in the edge's direction: 4 and 5 go
// from vertex 0 to 1, 8 and 9 from vertex 2 back to 0. The last four are the centres of the faces
// z = 0, y = 0, x + y + z = 1 and x = 0.
const std::vector<Node> kTetra3Nodes = {
      {0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0},
      {1.0 / 3, 0.0, 0.0}, {2.0 / 3, 0.0, 0.0}, {2.0 / 3, 1.0 / 3, 0.0}, {1.0 / 3, 2.0 / 3, 0.0},
      {0.0, 2.0 / 3, 0.0}, {0.0, 1.0 / 3, 0.0}, {0.0, 0.0, 1.0 / 3}, {0.0, 0.0, 2.0 / 3},
      {2.0 / 3, 0.0, 1.0 / 3}, {1.0 / 3, 0.0, 2.0 / 3}, {0.0, 2.0 / 3, 1.0 / 3}, {0.0, 1.0 / 3, 2.0 / 3},
      {1.0 / 3, 1.0 / 3, 0.0}, {1.0 / 3, 0.0, 1.0 / 3}, {1.0 / 3, 1.0 / 3, 1.0 / 3}, {0.0, 1.0 / 3, 1.0 / 3}};

// Nodes 4 to 21 lie on the edges, three each, 22 to 33 on the faces, three each in the face order
// of the cubic list, and node 34 is the only interior one.
const std::vector<Node> kTetra4Nodes = {
      {0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0},
      {1.0 / 4, 0.0, 0.0}, {1.0 / 2, 0.0, 0.0}, {3.0 / 4, 0.0, 0.0}, {3.0 / 4, 1.0 / 4, 0.0},
      {1.0 / 2, 1.0 / 2, 0.0}, {1.0 / 4, 3.0 / 4, 0.0}, {0.0, 3.0 / 4, 0.0}, {0.0, 1.0 / 2, 0.0},
      {0.0, 1.0 / 4, 0.0}, {0.0, 0.0, 1.0 / 4}, {0.0, 0.0, 1.0 / 2}, {0.0, 0.0, 3.0 / 4},
      {3.0 / 4, 0.0, 1.0 / 4}, {1.0 / 2, 0.0, 1.0 / 2}, {1.0 / 4, 0.0, 3.0 / 4}, {0.0, 3.0 / 4, 1.0 / 4},
      {0.0, 1.0 / 2, 1.0 / 2}, {0.0, 1.0 / 4, 3.0 / 4}, {1.0 / 4, 1.0 / 4, 0.0}, {1.0 / 2, 1.0 / 4, 0.0},
      {1.0 / 4, 1.0 / 2, 0.0}, {1.0 / 4, 0.0, 1.0 / 4}, {1.0 / 2, 0.0, 1.0 / 4}, {1.0 / 4, 0.0, 1.0 / 2},
      {1.0 / 2, 1.0 / 4, 1.0 / 4}, {1.0 / 4, 1.0 / 2, 1.0 / 4}, {1.0 / 4, 1.0 / 4, 1.0 / 2}, {0.0, 1.0 / 4, 1.0 / 4},
      {0.0, 1.0 / 2, 1.0 / 4}, {0.0, 1.0 / 4, 1.0 / 2}, {1.0 / 4, 1.0 / 4, 1.0 / 4}};

const std::vector<Node> kTriangle1Nodes = {
      {0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}};

const std::vector<Node> kTriangle2Nodes = {
      {0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}, {1.0 / 2, 0.0},
      {1.0 / 2, 1.0 / 2}, {0.0, 1.0 / 2}};

const std::vector<Node> kTriangle3Nodes = {
      {0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}, {1.0 / 3, 0.0},
      {2.0 / 3, 0.0}, {2.0 / 3, 1.0 / 3}, {1.0 / 3, 2.0 / 3}, {0.0, 2.0 / 3},
      {0.0, 1.0 / 3}, {1.0 / 3, 1.0 / 3}};

// The three interior nodes 12 to 14 must keep the order of nodes 22 to 24 of the quartic
// tetrahedron, because the face restriction test pairs the two lists by position.
const std::vector<Node> kTriangle4Nodes = {
      {0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}, {1.0 / 4, 0.0},
      {1.0 / 2, 0.0}, {3.0 / 4, 0.0}, {3.0 / 4, 1.0 / 4}, {1.0 / 2, 1.0 / 2},
      {1.0 / 4, 3.0 / 4}, {0.0, 3.0 / 4}, {0.0, 1.0 / 2}, {0.0, 1.0 / 4},
      {1.0 / 4, 1.0 / 4}, {1.0 / 2, 1.0 / 4}, {1.0 / 4, 1.0 / 2}};

// One table under test. The flag tetra decides which function pointer is set; the other one is
// null and must not be called.
struct TableCase {
  const char* name;
  bool tetra;
  int degree;
  void (*tetraFn)(Matrix<double>&, const Vec&, const Vec&, const Vec&);
  void (*triangleFn)(Matrix<double>&, const Vec&, const Vec&);
  const std::vector<Node>* nodes;
};

// The list is built on the first call and lives until the program ends, so the references that
// Table returns stay valid.
const std::vector<TableCase>& AllTables() {
  static const std::vector<TableCase> tables = {
      {"tetra1", true, 1, CalculateTetraShapeFunctions1, nullptr, &kTetra1Nodes},
      {"tetra2", true, 2, CalculateTetraShapeFunctions2, nullptr, &kTetra2Nodes},
      {"tetra3", true, 3, CalculateTetraShapeFunctions3, nullptr, &kTetra3Nodes},
      {"tetra4", true, 4, CalculateTetraShapeFunctions4, nullptr, &kTetra4Nodes},
      {"triangle1", false, 1, nullptr, CalculateTriangleShapeFunctions1, &kTriangle1Nodes},
      {"triangle2", false, 2, nullptr, CalculateTriangleShapeFunctions2, &kTriangle2Nodes},
      {"triangle3", false, 3, nullptr, CalculateTriangleShapeFunctions3, &kTriangle3Nodes},
      {"triangle4", false, 4, nullptr, CalculateTriangleShapeFunctions4, &kTriangle4Nodes},
  };
  return tables;
}

// Each pair of shape and degree occurs once in the list, so the first match is the only one. A
// degree outside 1 to 4 throws.
const TableCase& Table(bool tetra, int degree) {
  for (const TableCase& t : AllTables()) {
    if (t.tetra == tetra && t.degree == degree) return t;
  }
  throw std::logic_error("no such table");
}

// Parallel coordinate lists: entry i of x, y and z together is one point.
struct Points {
  Vec x, y, z;
};

Points FromNodes(const std::vector<Node>& nodes) {
  Points p;
  for (const Node& n : nodes) {
    p.x.push_back(n.x);
    p.y.push_back(n.y);
    p.z.push_back(n.z);
  }
  return p;
}

// Triangle functions never see p.z, so a wrong length of z cannot affect them. N is passed through
// as it is, which lets tests hand in matrices with an old shape and old contents.
void Evaluate(const TableCase& t, Matrix<double>& N, const Points& p) {
  if (t.tetra) {
    t.tetraFn(N, p.x, p.y, p.z);
  } else {
    t.triangleFn(N, p.x, p.y);
  }
}

Matrix<double> Evaluate(const TableCase& t, const Points& p) {
  Matrix<double> N;
  Evaluate(t, N, p);
  return N;
}

// Points spread over the simplex: the points of a quadrature rule, the
// vertices and a point on an edge.
Points SamplePoints(bool tetra) {
  Points p;
  Vec w;
  if (tetra) {
    GetTetraGaussPoints3(p.x, p.y, p.z, w);
    for (const Node& n : {Node{0, 0, 0}, Node{1, 0, 0}, Node{0, 0, 1}, Node{0.3, 0, 0.7}}) {
      p.x.push_back(n.x);
      p.y.push_back(n.y);
      p.z.push_back(n.z);
    }
  } else {
    GetTriangleGaussPoints4(p.x, p.y, w);
    for (const Node& n : {Node{0, 0}, Node{0, 1}, Node{0.6, 0.4}}) {
      p.x.push_back(n.x);
      p.y.push_back(n.y);
    }
    // Filled last so that z is as long as x after the extra points. Triangle samples can then also
    // go to a tetrahedron function, as points of the face z = 0.
    p.z.assign(p.x.size(), 0.0);
  }
  return p;
}

// Counts the monomials of degree up to k in three or two variables; the divisions leave no
// remainder. For k = 3 this gives 4 * 5 * 6 / 6 = 20 on the tetrahedron and 4 * 5 / 2 = 10 on the
// triangle.
int NodeCount(const TableCase& t) {
  const int k = t.degree;
  return t.tetra ? (k + 1) * (k + 2) * (k + 3) / 6 : (k + 1) * (k + 2) / 2;
}

TEST(ShapeFunctions, ShapeAndOverwriteContract) {
  for (const TableCase& t : AllTables()) {
    SCOPED_TRACE(t.name);
    const unsigned nfun = NodeCount(t);
    ASSERT_EQ(t.nodes->size(), nfun);
    const Points points = SamplePoints(t.tetra);
    const unsigned npoints = points.x.size();
    const Matrix<double> fresh = Evaluate(t, points);
    ASSERT_EQ(fresh.Rows(), nfun);
    ASSERT_EQ(fresh.Columns(), npoints);

    // Empty point lists give nfun rows of no entries.
    Matrix<double> empty(2, 5);
    Evaluate(t, empty, Points{});
    EXPECT_EQ(empty.Rows(), nfun);
    EXPECT_EQ(empty.Columns(), 0u);
    for (unsigned f = 0; f < nfun; ++f) EXPECT_TRUE(empty[f].empty());

    // Same shape, larger, smaller: every entry comes out as in a fresh call.
    const double junk = std::numeric_limits<double>::quiet_NaN();
    for (const auto& shape : {std::pair<unsigned, unsigned>{nfun, npoints},
                              {nfun + 3, npoints + 5},
                              {1, 2}}) {
      Matrix<double> N(shape.first, shape.second);
      for (unsigned r = 0; r < shape.first; ++r) {
        for (unsigned c = 0; c < shape.second; ++c) N.Entry(r, c) = junk;
      }
      Evaluate(t, N, points);
      ASSERT_EQ(N.Rows(), nfun);
      ASSERT_EQ(N.Columns(), npoints);
      // Checks the row storage itself, so surplus rows of the larger starting matrix must be gone
      // and not merely hidden by the reported size.
      ASSERT_EQ(N.Data().size(), nfun);
      for (unsigned f = 0; f < nfun; ++f) {
        ASSERT_EQ(N[f].size(), npoints);
        for (unsigned p = 0; p < npoints; ++p) {
          EXPECT_EQ(N.Entry(f, p), fresh.Entry(f, p)) << f << ", " << p;
        }
      }
    }
  }
}

TEST(ShapeFunctions, ShortCoordinateListsAreRejected) {
  for (const TableCase& t : AllTables()) {
    SCOPED_TRACE(t.name);
    Points p = SamplePoints(t.tetra);
    if (t.tetra) {
      p.z.pop_back();
    } else {
      // The list to shorten is y, since Evaluate does not pass z to a triangle function.
      p.y.pop_back();
    }
    // No table has two rows, the smallest having three, so an unchanged 2 by 3 shape shows that
    // the lists are checked before the matrix is resized.
    Matrix<double> N(2, 3);
    EXPECT_THROW(Evaluate(t, N, p), std::invalid_argument);
    EXPECT_EQ(N.Rows(), 2u);
    EXPECT_EQ(N.Columns(), 3u);
  }
}

// Function f must be 1 at its own node and 0 at the others. This also pins the row order: two
// swapped rows would put the ones off the diagonal.
TEST(ShapeFunctions, IdentityAtTheNodes) {
  for (const TableCase& t : AllTables()) {
    SCOPED_TRACE(t.name);
    const Matrix<double> N = Evaluate(t, FromNodes(*t.nodes));
    const unsigned nfun = NodeCount(t);
    for (unsigned f = 0; f < nfun; ++f) {
      for (unsigned p = 0; p < nfun; ++p) {
        EXPECT_NEAR(N.Entry(f, p), f == p ? 1.0 : 0.0, 1e-14) << "row " << f << ", node " << p;
      }
    }
  }
}

TEST(ShapeFunctions, PartitionOfUnity) {
  for (const TableCase& t : AllTables()) {
    SCOPED_TRACE(t.name);
    const Points points = SamplePoints(t.tetra);
    const Matrix<double> N = Evaluate(t, points);
    for (unsigned p = 0; p < points.x.size(); ++p) {
      double sum = 0.0;
      for (unsigned f = 0; f < N.Rows(); ++f) sum += N.Entry(f, p);
      EXPECT_NEAR(sum, 1.0, 1e-14) << p;
    }
  }
}

// Interpolating a polynomial of degree up to k from its nodal values gives
// the polynomial itself.
TEST(ShapeFunctions, ReproducesPolynomialsUpToItsDegree) {
  for (const TableCase& t : AllTables()) {
    SCOPED_TRACE(t.name);
    const Points points = SamplePoints(t.tetra);
    const Matrix<double> N = Evaluate(t, points);
    const int k = t.degree;
    // Triangle points all have z = 0, so only the power 0 of z is tried there.
    const int rMax = t.tetra ? k : 0;
    for (int a = 0; a <= k; ++a) {
      for (int b = 0; a + b <= k; ++b) {
        for (int c = 0; c <= rMax && a + b + c <= k; ++c) {
          auto monomial = [&](double x, double y, double z) {
            // std::pow(0, 0) is 1, so a zero exponent drops its factor even where the coordinate
            // is zero, and a = b = c = 0 tests the constant 1.
            return std::pow(x, a) * std::pow(y, b) * std::pow(z, c);
          };
          for (unsigned p = 0; p < points.x.size(); ++p) {
            double interpolated = 0.0;
            for (unsigned f = 0; f < N.Rows(); ++f) {
              const Node& n = (*t.nodes)[f];
              // Example for triangle2 and x y at (0.6, 0.4): the monomial is nonzero only at node
              // 4, where it is 1/4. That function is 4 x y = 0.96 at the point, and 0.96 / 4 =
              // 0.24 = 0.6 * 0.4.
              interpolated += N.Entry(f, p) * monomial(n.x, n.y, n.z);
            }
            EXPECT_NEAR(interpolated, monomial(points.x[p], points.y[p], points.z[p]), 1e-13)
                << "x^" << a << " y^" << b << " z^" << c << " at point " << p;
          }
        }
      }
    }
  }
}

// On the face z = 0 the tetrahedron table is the triangle table in the rows
// of the face's nodes, taken in tetrahedron order, and zero elsewhere.
TEST(ShapeFunctions, TetraFaceRestrictionIsTheTriangleTable) {
  for (int k = 1; k <= 4; ++k) {
    SCOPED_TRACE(k);
    const TableCase& tetra = Table(true, k);
    const TableCase& triangle = Table(false, k);
    Points points = SamplePoints(false);
    const Matrix<double> T = Evaluate(triangle, points);
    const Matrix<double> N = Evaluate(tetra, points);
    // Next triangle row to match. For k = 2 the tetrahedron rows 0, 1, 2, 4, 5, 6 pair with
    // triangle rows 0 to 5, and rows 3, 7, 8, 9 must vanish.
    unsigned faceRow = 0;
    for (unsigned f = 0; f < N.Rows(); ++f) {
      const Node& node = (*tetra.nodes)[f];
      for (unsigned p = 0; p < points.x.size(); ++p) {
        if (node.z != 0.0) {
          EXPECT_EQ(N.Entry(f, p), 0.0) << "row " << f;
          continue;
        }
        // Stops the test before the node lookup below could run past the triangle's list.
        ASSERT_LT(faceRow, T.Rows());
        const Node& own = (*triangle.nodes)[faceRow];
        EXPECT_EQ(node.x, own.x);
        EXPECT_EQ(node.y, own.y);
        EXPECT_NEAR(N.Entry(f, p), T.Entry(faceRow, p), 1e-15) << "row " << f;
      }
      // Advances once per face node, after all points of the row, so every point of a row is
      // compared with the same triangle row.
      if (node.z == 0.0) ++faceRow;
    }
    EXPECT_EQ(faceRow, T.Rows());
  }
}

TEST(ShapeFunctions, QuadraticTetraAtTheCentroid) {
  Matrix<double> N;
  CalculateTetraShapeFunctions2(N, {0.25}, {0.25}, {0.25});
  // All four barycentric coordinates are 0.25 here. A vertex function gives 0.25 * (2 * 0.25 - 1)
  // = -0.125 and an edge function 4 * 0.25 * 0.25 = 0.25; the sum is -0.5 + 1.5 = 1.
  for (unsigned f = 0; f < 10; ++f) EXPECT_DOUBLE_EQ(N.Entry(f, 0), f < 4 ? -0.125 : 0.25);
}

}  // namespace
