/*
 * Checks the x, y and z derivatives that tetrahedral elements return for their shape functions at
 * local points. A derivative matrix has one row per node and one column per point, so weighting a
 * column with nodal values gives the derivative of the interpolated field. The tests fill a
 * TetraModel first, construct elements over its nodes and properties, and compare such sums,
 * single entries or Jacobian determinants with known values. One test pins the node numbering,
 * which decides which row belongs to which node.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "ElementCases.h"

using namespace quenvar_test;
using Morvek::Matrix;

namespace {

// p = (1 + x + 2y - z)^k + (0.5 + 0.7x - y + 0.3z)^k, total degree k.
const double kA[3] = {1.0, 2.0, -1.0}, kB[3] = {0.7, -1.0, 0.3};
// Supplies the nodal values. At k = 1 the two powers add up to the linear field 1.5 + 1.7x + y -
// 0.7z.
double Polynomial(int k, const Vec3& p) {
  const double a = 1.0 + kA[0] * p[0] + kA[1] * p[1] + kA[2] * p[2];
  const double b = 0.5 + kB[0] * p[0] + kB[1] * p[1] + kB[2] * p[2];
  return std::pow(a, k) + std::pow(b, k);
}
// Chain rule on each power, with c choosing the coordinate. For k = 1 both powers are 1, so the
// x-derivative is 1.0 + 0.7 = 1.7 everywhere.
double PolynomialDerivative(int k, const Vec3& p, int c) {
  const double a = 1.0 + kA[0] * p[0] + kA[1] * p[1] + kA[2] * p[2];
  const double b = 0.5 + kB[0] * p[0] + kB[1] * p[1] + kB[2] * p[2];
  return k * (std::pow(a, k - 1) * kA[c] + std::pow(b, k - 1) * kB[c]);
}

// Uses the same affine formula as TetraModel::Build: (0, 0, 0) gives v[0] and (1, 0, 0) gives
// v[1]. The result is the element's true point only while no node is bent.
Vec3 MapStraight(const Vec3 v[4], double xi, double eta, double zeta) {
  Vec3 p;
  for (int c = 0; c < 3; ++c)
    p[c] = v[0][c] + xi * (v[1][c] - v[0][c]) + eta * (v[2][c] - v[0][c]) +
           zeta * (v[3][c] - v[0][c]);
  return p;
}

// Moves the edge nodes off the straight edges.
Vec3 Bend(const Vec3& p) { return Vec3{p[0] + 0.05 * p[1], p[1] - 0.04 * p[2], p[2] + 0.03 * p[0]}; }

}  // namespace

// Every element reproduces the derivatives of a polynomial field of its
// degree exactly, whatever the vertex numbering.
TEST(ShapeDerivatives, PolynomialOfTheDegreeIsDifferentiatedExactly) {
  std::vector<double> xi, eta, zeta;
  SamplePoints(xi, eta, zeta);
  for (const VolumeCase& c : VolumeCases()) {
    for (int orientation = 0; orientation < 2; ++orientation) {
      // Declared beside the pointer because vertex may point into this array, which must live
      // until the end of the pass.
      const std::array<Vec3, 4> swapped = Swapped12(kTetra);
      const Vec3* vertex = orientation == 0 ? kTetra : swapped.data();
      TetraModel m;
      // No bend is passed, so the curved case also runs on straight geometry and MapStraight gives
      // its points.
      m.Build(c.degree, vertex);
      Matrix<double> d[3];
      c.derivatives(m)(d[0], d[1], d[2], xi, eta, zeta);
      const std::size_t n = m.nodes.size();
      // Asserted rather than expected, since the loops below index the matrices with these sizes.
      ASSERT_EQ(d[0].Rows(), n) << c.name;
      ASSERT_EQ(d[0].Columns(), xi.size()) << c.name;
      for (std::size_t q = 0; q < xi.size(); ++q) {
        const Vec3 p = MapStraight(vertex, xi[q], eta[q], zeta[q]);
        for (int dir = 0; dir < 3; ++dir) {
          double sum = 0.0;
          // The interpolated field is the sum of u(node f) N_f, so its derivative is the same sum
          // over the rows of d[dir].
          for (std::size_t f = 0; f < n; ++f) sum += Polynomial(c.degree, m.Position(f)) * d[dir][f][q];
          EXPECT_NEAR(sum, PolynomialDerivative(c.degree, p, dir), 1e-9)
              << c.name << " orientation " << orientation << " point " << q << " dir " << dir;
        }
      }
    }
  }
}

// On a curved element the isoparametric map still reproduces linear fields,
// and the shape functions' derivatives sum to zero at every point.
TEST(ShapeDerivatives, CurvedElementReproducesLinearFields) {
  TetraModel m;
  // Nodes 0 to 3 stay in place and the six edge nodes move, so the map from local coordinates is
  // no longer affine.
  m.Build(2, kTetra, Bend);
  Morvek::VolumeElement_2ndQ element(&m.nodes, m.properties);
  std::vector<double> xi, eta, zeta;
  SamplePoints(xi, eta, zeta);
  Matrix<double> d[3];
  element.CalculateShapeFunctionsDerivatives(d[0], d[1], d[2], xi, eta, zeta);
  for (std::size_t q = 0; q < xi.size(); ++q)
    for (int dir = 0; dir < 3; ++dir) {
      double linear = 0.0, constant = 0.0;
      for (std::size_t f = 0; f < 10; ++f) {
        const Vec3 x = m.Position(f);
        // Position and field are interpolated with the same ten functions, so the gradient of 2x -
        // 3y + 0.5z comes out as (2, -3, 0.5) at every point.
        linear += (2.0 * x[0] - 3.0 * x[1] + 0.5 * x[2]) * d[dir][f][q];
        constant += d[dir][f][q];
      }
      const double expected[3] = {2.0, -3.0, 0.5};
      EXPECT_NEAR(linear, expected[dir], 1e-12);
      EXPECT_NEAR(constant, 0.0, 1e-12);
    }
}

// The x-derivative of shape function 1 at nodes 1 and 0 of the reference
// tetrahedron, for degrees 1 to 4.
TEST(ShapeDerivatives, NodalValuesOnTheReferenceTetrahedron) {
  struct Row {
    double atNode1, atNode0;
  };
  // Indexed by degree; row 0 is a filler. Function 1 of degree k is the product of (kx - m) / (k -
  // m) for m = 0 to k - 1. Its slope is k (1 + 1/2 + ... + 1/k) at x = 1 and alternates between 1
  // and -1 at x = 0. For k = 2 it is x(2x - 1) with slope 4x - 1, giving 3 and -1.
  const Row expected[5] = {{0, 0}, {1, 1}, {3, -1}, {5.5, 1}, {8.33333333333333, -1}};
  for (const VolumeCase& c : VolumeCases()) {
    if (c.curved) continue;
    TetraModel m;
    m.Build(c.degree, kUnitTetra);
    std::vector<double> xi, eta, zeta;
    // The nodes themselves are the evaluation points, so column q belongs to node q.
    Morvek::Tetra::NodeLocalCoordinates(c.degree, xi, eta, zeta);
    Matrix<double> dx, dy, dz;
    c.derivatives(m)(dx, dy, dz, xi, eta, zeta);
    EXPECT_NEAR(dx[1][1], expected[c.degree].atNode1, 1e-12) << c.name;
    EXPECT_NEAR(dx[1][0], expected[c.degree].atNode0, 1e-12) << c.name;
  }
}

// Pins sample positions in the numbering. In degree 3, node 6 lies on the edge from vertex 1 to 2,
// nearer 1, and node 8 on the edge from 2 to 0, nearer 2. In degree 4, node 34 is the interior
// node and the last of 35.
TEST(ShapeDerivatives, NodeLocalCoordinatesFollowTheNodeOrder) {
  struct Row {
    int degree;
    int node;
    Vec3 position;
  };
  const double third = 1.0 / 3.0;
  const Row rows[] = {{2, 6, {0, 0.5, 0}},          {3, 6, {2 * third, third, 0}},
                      {3, 8, {0, 2 * third, 0}},    {3, 18, {third, third, third}},
                      {4, 10, {0, 0.75, 0}},        {4, 22, {0.25, 0.25, 0}},
                      {4, 28, {0.5, 0.25, 0.25}},   {4, 31, {0, 0.25, 0.25}},
                      {4, 34, {0.25, 0.25, 0.25}}};
  for (const Row& r : rows) {
    std::vector<double> xi, eta, zeta;
    Morvek::Tetra::NodeLocalCoordinates(r.degree, xi, eta, zeta);
    ASSERT_EQ(xi.size(), Morvek::Tetra::NodeCount(r.degree));
    EXPECT_NEAR(xi[r.node], r.position[0], 1e-15) << r.degree << " " << r.node;
    EXPECT_NEAR(eta[r.node], r.position[1], 1e-15) << r.degree << " " << r.node;
    EXPECT_NEAR(zeta[r.node], r.position[2], 1e-15) << r.degree << " " << r.node;
  }
}

// First order: every column holds the barycentric gradients; no points give
// n x 0 matrices, and a matrix of another shape is reshaped.
TEST(ShapeDerivatives, FirstOrderColumnsAreTheGradients) {
  TetraModel m;
  m.Build(1, kTetra);
  Morvek::VolumeElement_1st element(&m.nodes, m.properties);
  double g[12];
  element.CalculateBarycentricGradients(g);
  std::vector<double> xi, eta, zeta;
  SamplePoints(xi, eta, zeta);
  // The three matrices start with different shapes, and all must end as 4 by the number of points.
  Matrix<double> d[3] = {Matrix<double>(7, 2), Matrix<double>(), Matrix<double>(4, 7)};
  element.CalculateShapeFunctionsDerivatives(d[0], d[1], d[2], xi, eta, zeta);
  for (int dir = 0; dir < 3; ++dir) {
    ASSERT_EQ(d[dir].Rows(), 4u);
    ASSERT_EQ(d[dir].Columns(), xi.size());
    // Exact equality: the gradient is constant over the element, and g holds it as four entries
    // per direction.
    for (std::size_t q = 0; q < xi.size(); ++q)
      for (int i = 0; i < 4; ++i) EXPECT_EQ(d[dir][i][q], g[4 * dir + i]);
  }
  // The matrices still hold the previous result, so this call must also drop their old columns.
  const std::vector<double> none;
  element.CalculateShapeFunctionsDerivatives(d[0], d[1], d[2], none, none, none);
  EXPECT_EQ(d[0].Rows(), 4u);
  EXPECT_EQ(d[0].Columns(), 0u);
}

// The curved element on a straight tetrahedron: determinants equal the signed
// det(P1 - P0, P2 - P0, P3 - P0) and the derivatives those of the flat element.
TEST(ShapeDerivatives, CurvedElementOnStraightGeometryMatchesTheFlatOne) {
  std::vector<double> xi, eta, zeta;
  SamplePoints(xi, eta, zeta);
  for (int orientation = 0; orientation < 2; ++orientation) {
    const std::array<Vec3, 4> swapped = Swapped12(kTetra);
    const Vec3* vertex = orientation == 0 ? kTetra : swapped.data();
    TetraModel m;
    m.Build(2, vertex);
    Morvek::VolumeElement_2ndQ curved(&m.nodes, m.properties);
    Morvek::VolumeElement_2nd flat(&m.nodes, m.properties);
    Morvek::JSource_2ndQ source(&m.nodes, m.properties);
    // One vector starts with stale values and the other empty, so the results must not depend on
    // prior contents.
    std::vector<double> det(3, 99.0), sourceDet;
    curved.CalculateJacobianDeterminants(det, xi, eta, zeta);
    source.CalculateJacobianDeterminants(sourceDet, xi, eta, zeta);
    const double d = Morvek::Tetra::SignedDeterminant(m.nodes);
    // Exchanging vertices 1 and 2 swaps two edge vectors and flips the sign: 1.134 for kTetra,
    // -1.134 for the swapped order.
    EXPECT_EQ(d > 0, orientation == 0);
    ASSERT_EQ(det.size(), xi.size());
    for (std::size_t q = 0; q < xi.size(); ++q) {
      // A straight element has an affine map, so a single determinant holds at all points.
      EXPECT_NEAR(det[q], d, 1e-13);
      EXPECT_EQ(sourceDet[q], det[q]);
    }
    Matrix<double> c[3], f[3];
    curved.CalculateShapeFunctionsDerivatives(c[0], c[1], c[2], xi, eta, zeta);
    flat.CalculateShapeFunctionsDerivatives(f[0], f[1], f[2], xi, eta, zeta);
    for (int dir = 0; dir < 3; ++dir)
      for (std::size_t r = 0; r < 10; ++r)
        for (std::size_t q = 0; q < xi.size(); ++q) EXPECT_NEAR(c[dir][r][q], f[dir][r][q], 1e-12);
  }
}
