/*
 * Checks tetrahedron volumes, barycentric gradients and node access against values known in closed
 * form, then the 12 x 12 matrix of the first-order material tetrahedron. Each test fills a
 * TetraModel and builds elements that take its nodes and properties. The material tetrahedron is
 * compared first with hand-computed entries and then with VolumeElement_1st on the same model.
 * Gradients, matrix rows and nodal field values share one layout: component c of node i is entry
 * 4c + i.
 */
#include <cmath>
#include <stdexcept>

#include <gtest/gtest.h>

#include "ElementCases.h"
#include "elements/MaterialTetrahedron.h"

using namespace quenvar_test;

TEST(TetraGeometry, VolumeAndGradients) {
  struct Row {
    Vec3 vertex[4];
    double volume;
    double gradients[12];
  };
  // Each group of four gradients sums to zero because the barycentric coordinates add up to 1. In
  // the last row the edges have length 2, so the determinant is 8, the volume 8/6 and the
  // gradients are halved to 0.5.
  const Row rows[] = {
      {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
       1.0 / 6.0,
       {-1, 1, 0, 0, -1, 0, 1, 0, -1, 0, 0, 1}},
      // Vertices 1 and 2 exchanged: negative orientation, the same volume and
      // the true gradients of the renumbered coordinates.
      {{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
       1.0 / 6.0,
       {-1, 0, 1, 0, -1, 1, 0, 0, -1, 0, 0, 1}},
      {{{1, 2, 3}, {3, 2, 3}, {1, 4, 3}, {1, 2, 5}},
       8.0 / 6.0,
       {-0.5, 0.5, 0, 0, -0.5, 0, 0.5, 0, -0.5, 0, 0, 0.5}},
  };
  for (const Row& r : rows) {
    TetraModel m;
    m.Build(1, r.vertex);
    Morvek::VolumeElement_1st e(&m.nodes, m.properties);
    EXPECT_NEAR(e.Volume(), r.volume, 1e-15);
    double g[12];
    e.CalculateBarycentricGradients(g);
    for (int k = 0; k < 12; ++k) EXPECT_NEAR(g[k], r.gradients[k], 1e-15) << k;
  }
}

// Higher-order straight elements take their geometry from the vertices alone.
TEST(TetraGeometry, StraightElementsUseTheVerticesOnly) {
  TetraModel m;
  // The shift reaches nodes 4 to 19 and leaves the four vertices alone, so the volume must match
  // that of the first-order model built from kTetra.
  m.Build(3, kTetra, [](const Vec3& p) { return Vec3{p[0] + 0.3, p[1], p[2] - 0.2}; });
  TetraModel straight;
  straight.Build(1, kTetra);
  Morvek::VolumeElement_3th e(&m.nodes, m.properties);
  Morvek::JSource_3th s(&m.nodes, m.properties);
  const double v = Morvek::Tetra::Volume(straight.nodes);
  EXPECT_DOUBLE_EQ(e.Volume(), v);
  EXPECT_DOUBLE_EQ(s.Volume(), v);
}

TEST(TetraGeometry, DegenerateTetrahedron) {
  // All four points have z = 0. The volume is then a plain 0, but the gradients do not exist, so
  // asking for them must throw.
  const Vec3 flat[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 3, 0}};
  TetraModel m;
  m.Build(1, flat);
  Morvek::VolumeElement_1st e(&m.nodes, m.properties);
  EXPECT_EQ(e.Volume(), 0.0);
  double g[12];
  EXPECT_THROW(e.CalculateBarycentricGradients(g), std::invalid_argument);
}

TEST(TetraGeometry, NodeCoordinatesAndDistanceToAxis) {
  TetraModel m;
  m.Build(4, kTetra);
  Morvek::VolumeElement_4th e(&m.nodes, m.properties);
  // Node numbers in these getters start at 1, while Position counts from 0. Degree 4 has 35 nodes,
  // so 0 and 36 are the first numbers out of range.
  EXPECT_EQ(e.GetNodeX(1), m.Position(0)[0]);
  EXPECT_EQ(e.GetNodeY(2), m.Position(1)[1]);
  EXPECT_EQ(e.GetNodeZ(35), m.Position(34)[2]);
  EXPECT_THROW(e.GetNodeX(0), std::out_of_range);
  EXPECT_THROW(e.GetNodeZ(36), std::out_of_range);
  // The arguments are local coordinates: (0, 0, 0) is vertex 0 and (1, 0, 0) is vertex 1. The axis
  // runs parallel to z through x = 20, y = 5, so z drops out and vertex 0 gives hypot(-19.9,
  // -5.2).
  EXPECT_NEAR(e.DistanceToAxis(0, 0, 0), std::hypot(kTetra[0][0] - 20, kTetra[0][1] - 5), 1e-13);
  EXPECT_NEAR(e.DistanceToAxis(1, 0, 0), std::hypot(kTetra[1][0] - 20, kTetra[1][1] - 5), 1e-13);
  e.SetDivergenceFactor(0.0);
  e.SetDivergenceFactor(1.0);  // the second value holds: the divergence term is on
  // These values are set after e was constructed, so e has to pick them up when the matrix is
  // computed.
  m.Set(Morvek::w, 1e9);
  m.Set(Morvek::mu_real, 1.0);
  m.Set(Morvek::epsilon_real, 1.0);
  Element::LocalMatrixType on, again;
  e.ComputeLocalMatrix(on);
  Morvek::VolumeElement_4th fresh(&m.nodes, m.properties);
  fresh.SetDivergenceFactor(1.0);
  fresh.ComputeLocalMatrix(again);
  EXPECT_EQ(on[0][0], again[0][0]);
}

// The unreferenced first-order material tetrahedron with absolute values.
TEST(MaterialTetrahedron, UnitTetrahedronValuesAndSymmetry) {
  TetraModel m;
  m.Build(1, kUnitTetra);
  m.Set(Morvek::ihl_mu, 1.0);
  Morvek::MaterialTetrahedron_1st e(&m.nodes, m.properties);
  Complex a[12][12];
  e.ComputeLocalMatrix(a);
  // With V = 1/6 and mu = 1, an entry within one component block is V times the dot product of two
  // gradients. Node 0 has gradient (-1, -1, -1), giving 3/6 = 0.5 on the diagonal and -1/6 against
  // node 1. Entries 0,5 and 4,1 couple x and y, where the curl and divergence terms give opposite
  // signs.
  EXPECT_NEAR(a[0][0].real(), 0.5, 1e-15);
  EXPECT_NEAR(a[1][1].real(), 1.0 / 6.0, 1e-15);
  EXPECT_NEAR(a[0][1].real(), -1.0 / 6.0, 1e-15);
  EXPECT_NEAR(a[0][5].real(), 1.0 / 6.0, 1e-15);
  EXPECT_NEAR(a[4][1].real(), -1.0 / 6.0, 1e-15);
  for (int r = 0; r < 12; ++r)
    for (int t = 0; t < 12; ++t) {
      EXPECT_EQ(a[r][t], a[t][r]);
      EXPECT_EQ(a[r][t].imag(), 0.0);
    }
  // The nonzero first entry shows that the right-hand side is overwritten with zeros, not added
  // to.
  Complex rhs[12] = {Complex(1, 1)};
  e.ComputeRightHandSide(rhs);
  for (const Complex& v : rhs) EXPECT_EQ(v, Complex(0, 0));
  // Replaces the earlier value; the matrix scales with 1/mu, so zero must be refused.
  m.Set(Morvek::ihl_mu, 0.0);
  EXPECT_THROW(e.ComputeLocalMatrix(a), std::invalid_argument);
}

// With absolute values equal to the relative ones times the vacuum constants,
// it is the first-order volume element.
TEST(MaterialTetrahedron, EqualsTheFirstOrderVolumeElement) {
  const double eps0 = 8.8541878176e-12, mu0 = 1.2566370614359173e-06;
  const std::array<Vec3, 4> swapped = Swapped12(kTetra);
  for (int orientation = 0; orientation < 2; ++orientation) {
    TetraModel m;
    m.Build(1, orientation == 0 ? kTetra : swapped.data());
    // One property set serves both elements: the volume element takes the relative values, the
    // material tetrahedron the absolute ones.
    m.Set(Morvek::w, 2e9);
    m.Set(Morvek::ihl_sigma, 0.02);
    m.Set(Morvek::epsilon_real, 2.5);
    m.Set(Morvek::mu_real, 1.7);
    m.Set(Morvek::ihl_epsilon, 2.5 * eps0);
    m.Set(Morvek::ihl_mu, 1.7 * mu0);
    Element::LocalMatrixType k;
    Morvek::VolumeElement_1st volume(&m.nodes, m.properties);
    // The material tetrahedron's matrix contains the divergence term, so the volume element needs
    // it switched on to match.
    volume.SetDivergenceFactor(1.0);
    volume.ComputeLocalMatrix(k);
    Complex a[12][12];
    Morvek::MaterialTetrahedron_1st(&m.nodes, m.properties).ComputeLocalMatrix(a);
    // The tolerance is scaled by one diagonal entry because single entries may be close to zero.
    for (int r = 0; r < 12; ++r)
      for (int t = 0; t < 12; ++t)
        EXPECT_LE(std::abs(a[r][t] - k[r][t]), 1e-12 * std::abs(k[0][0])) << r << " " << t;
    // Real and imaginary parts differ, so mixing them up, or mixing up components, would show in
    // the values read back.
    m.SetField([](const Vec3& p) {
      return std::array<Complex, 3>{Complex(p[0], 1), Complex(2, p[1]), Complex(p[2], p[0])};
    });
    Complex e[12];
    Morvek::MaterialTetrahedron_1st(&m.nodes, m.properties).GetNodalFieldValues(e);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(e[i], Complex(m.Position(i)[0], 1));
      EXPECT_EQ(e[4 + i], Complex(2, m.Position(i)[1]));
    }
  }
}
