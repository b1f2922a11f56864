#include <cmath>
#include <stdexcept>

#include <gtest/gtest.h>

#include "ElementCases.h"
#include "elements/SourceTetrahedron.h"
#include "quadrature/GaussPoints.h"

using namespace quenvar_test;

namespace {

typedef Morvek::Vector<Complex> CVector;
const double kPi = 3.141592653589793;

CVector RightHandSide(const SourceCase& c, TetraModel& m) {
  CVector rhs(500, Complex(3.0, 3.0));  // a longer vector is cut and overwritten
  c.make(m)->ComputeRightHandSide(rhs);
  return rhs;
}

// I[N_i] of every shape function, from the element itself with a unit real
// current: rhs_x = j w I[N_i] with w = 1.
std::vector<double> ShapeIntegrals(const SourceCase& c, TetraModel& m) {
  m.Set(Morvek::w, 1.0);
  m.Set(Morvek::S, Morvek::Vector<double>{1, 0, 0, 0, 0, 0});
  m.Set(Morvek::cIBC, Morvek::Vector<double>{0});
  const CVector rhs = RightHandSide(c, m);
  std::vector<double> t(m.nodes.size());
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = rhs[i].imag();
  return t;
}

Vec3 Bend(const Vec3& p) { return Vec3{p[0] + 0.05 * p[1], p[1] - 0.04 * p[2], p[2] + 0.03 * p[0]}; }

}  // namespace

// A uniform current integrates to j w J V over the element; the first order
// gives j w J V / 4 at every vertex.
TEST(JSource, UniformCurrentIntegratesToTheVolume) {
  for (const SourceCase& c : SourceCases()) {
    TetraModel m;
    m.Build(c.degree, kTetra);
    const double omega = 2.0e9, amplitude = 3.0;
    m.Set(Morvek::w, omega);
    m.Set(Morvek::S, Morvek::Vector<double>{amplitude, 0, 0, 0, 0, 0});
    m.Set(Morvek::cIBC, Morvek::Vector<double>{0});
    const CVector rhs = RightHandSide(c, m);
    const std::size_t n = m.nodes.size();
    ASSERT_EQ(rhs.size(), 3 * n) << c.name;
    const double v = Morvek::Tetra::Volume(m.nodes);
    Complex sum(0.0, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
      sum += rhs[i];
      EXPECT_EQ(rhs[i].real(), 0.0);
      EXPECT_EQ(rhs[n + i], Complex(0.0, 0.0));
      EXPECT_EQ(rhs[2 * n + i], Complex(0.0, 0.0));
      if (c.degree == 1) {
        EXPECT_NEAR(rhs[i].imag(), omega * amplitude * v / 4.0, 1e-6);
      }
    }
    EXPECT_NEAR(sum.imag(), omega * amplitude * v, 1e-5) << c.name;
  }
}

// Amplitude and phase: S = (a, pi/2, ...) gives -w a I[N_i] in the real part;
// the z component alone leaves the x and y blocks exactly zero.
TEST(JSource, PhaseAndComponents) {
  for (const SourceCase& c : SourceCases()) {
    TetraModel m;
    m.Build(c.degree, kTetra);
    const std::vector<double> t = ShapeIntegrals(c, m);
    const double omega = 1.0e9, a = 2.0;
    m.Set(Morvek::w, omega);
    m.Set(Morvek::S, Morvek::Vector<double>{a, kPi / 2, 0, 0, 0.5, 0.0});
    const CVector rhs = RightHandSide(c, m);
    const std::size_t n = m.nodes.size();
    for (std::size_t i = 0; i < n; ++i) {
      EXPECT_NEAR(rhs[i].real(), -omega * a * t[i], 1e-6 * omega * std::fabs(t[i]) + 1e-9);
      EXPECT_NEAR(rhs[i].imag(), 0.0, 1e-6 * omega * std::fabs(t[i]) + 1e-9);
      EXPECT_EQ(rhs[n + i], Complex(0.0, 0.0));
      EXPECT_NEAR(rhs[2 * n + i].imag(), omega * 0.5 * t[i], 1e-6 * omega * std::fabs(t[i]) + 1e-9);
    }
  }
}

// The loop current: nodal values (-z, 0, x) / sqrt(x^2 + z^2) times the mass
// matrix; nothing in the y block; the parts add.
TEST(JSource, LoopCurrentIsTheMassMatrixOnNodalValues) {
  const Vec3 vertex[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  TetraModel m;
  m.Build(1, vertex);
  const SourceCase c = SourceCases()[0];
  const double omega = 1.0e9, amplitude = 2.0;
  m.Set(Morvek::w, omega);
  m.Set(Morvek::S, Morvek::Vector<double>{0, 0, 0, 0, 0, 0});
  m.Set(Morvek::cIBC, Morvek::Vector<double>{amplitude, 0.0});
  const CVector loop = RightHandSide(c, m);
  // Vertex 0 and 2 lie on the y axis; vertex 1 at x = 1 carries (0, 0, cL),
  // vertex 3 at z = 1 carries (-cL, 0, 0). Mass matrix V/10, V/20 with V = 1/6.
  const Complex cL(0.0, omega * amplitude);
  const double v = 1.0 / 6.0;
  for (int a = 0; a < 4; ++a) {
    const double m1 = (a == 1 ? v / 10 : v / 20), m3 = (a == 3 ? v / 10 : v / 20);
    EXPECT_NEAR(std::abs(loop[a] - (-cL) * m3), 0.0, 1e-6) << a;
    EXPECT_EQ(loop[4 + a], Complex(0.0, 0.0));
    EXPECT_NEAR(std::abs(loop[8 + a] - cL * m1), 0.0, 1e-6) << a;
  }
  m.Set(Morvek::S, Morvek::Vector<double>{1.0, 0.3, 2.0, -0.4, 0.5, 1.0});
  const CVector both = RightHandSide(c, m);
  m.Set(Morvek::cIBC, Morvek::Vector<double>{0});
  const CVector uniform = RightHandSide(c, m);
  for (int r = 0; r < 12; ++r) EXPECT_NEAR(std::abs(both[r] - uniform[r] - loop[r]), 0.0, 1e-6);
}

// Orientation: every member, the curved one included, gives the same
// right-hand side for either vertex numbering (nodes matched by position),
// and the curved member equals the flat one on straight geometry.
TEST(JSource, ResultDoesNotDependOnVertexOrientation) {
  const std::array<Vec3, 4> swapped = Swapped12(kTetra);
  std::vector<SourceCase> cases = SourceCases();
  for (const SourceCase& c : cases) {
    TetraModel a, b;
    a.Build(c.degree, kTetra);
    b.Build(c.degree, swapped.data());
    for (TetraModel* m : {&a, &b}) {
      m->Set(Morvek::w, 1e9);
      m->Set(Morvek::S, Morvek::Vector<double>{1.0, 0.3, 2.0, -0.4, 0.5, 1.0});
      m->Set(Morvek::cIBC, Morvek::Vector<double>{1.5, 0.2});
    }
    const CVector ra = RightHandSide(c, a), rb = RightHandSide(c, b);
    const std::size_t n = a.nodes.size();
    for (std::size_t i = 0; i < n; ++i) {
      std::size_t j = 0;
      for (std::size_t k = 0; k < n; ++k) {
        const Vec3 p = a.Position(i), q = b.Position(k);
        if (std::fabs(p[0] - q[0]) + std::fabs(p[1] - q[1]) + std::fabs(p[2] - q[2]) < 1e-12) j = k;
      }
      for (int comp = 0; comp < 3; ++comp)
        EXPECT_LE(std::abs(ra[comp * n + i] - rb[comp * n + j]), 1e-6 * std::abs(ra[i]) + 1e-9)
            << c.name;
    }
  }
  TetraModel m;
  m.Build(2, kTetra);
  m.Set(Morvek::w, 1e9);
  m.Set(Morvek::S, Morvek::Vector<double>{1.0, 0.3, 2.0, -0.4, 0.5, 1.0});
  m.Set(Morvek::cIBC, Morvek::Vector<double>{1.5, 0.2});
  const CVector flat = RightHandSide(cases[1], m), curved = RightHandSide(cases[2], m);
  for (std::size_t r = 0; r < 30; ++r) EXPECT_LE(std::abs(flat[r] - curved[r]), 1e-6);
}

// On curved geometry the uniform current integrates to the curved volume,
// which the curved volume element's mass also measures.
TEST(JSource, CurvedSourceIntegratesOverTheCurvedElement) {
  TetraModel m;
  m.Build(2, kTetra, Bend);
  const std::vector<double> t = ShapeIntegrals(SourceCases()[2], m);
  double volume = 0.0;
  for (double ti : t) volume += ti;
  std::vector<double> x, y, z, w, det;
  Morvek::GetTetraGaussPoints3(x, y, z, w);
  Morvek::JSource_2ndQ(&m.nodes, m.properties).CalculateJacobianDeterminants(det, x, y, z);
  double expected = 0.0;
  for (std::size_t q = 0; q < w.size(); ++q) expected += w[q] * det[q];
  EXPECT_NEAR(volume, expected, 1e-14);
}

// Values read from S and cIBC: zero amplitudes read no phases; an absent
// property is a part switched off; a property shorter than what is read is
// an error.
TEST(JSource, PropertyLengths) {
  struct Row {
    Morvek::Vector<double> s, loop;
    bool error;
  };
  const Row rows[] = {
      {{0, 1, 0, 1, 0, 1}, {0}, false},  {{0, 0, 0, 0, 0}, {0}, false},
      {{0, 0, 0, 0}, {0}, true},         {{1, 0, 0, 0, 0}, {0}, true},
      {{}, {0}, false},                  {{0, 0, 0, 0, 0, 0}, {}, false},
      {{}, {}, false},                   {{}, {1}, true},
      {{0, 0, 0, 0, 0, 0}, {1}, true},   {{0, 0, 0, 0, 0, 0}, {1, 0.5}, false},
  };
  for (const SourceCase& c : SourceCases())
    for (const Row& r : rows) {
      TetraModel m;
      m.Build(c.degree, kTetra);
      m.Set(Morvek::w, 1e9);
      m.Set(Morvek::S, r.s);
      m.Set(Morvek::cIBC, r.loop);
      if (r.error) {
        EXPECT_THROW(RightHandSide(c, m), std::invalid_argument) << c.name;
      } else {
        const CVector rhs = RightHandSide(c, m);
        EXPECT_EQ(rhs.size(), 3 * m.nodes.size());
        if (r.loop.empty() || r.loop[0] == 0.0) {
          for (const Complex& e : rhs) EXPECT_EQ(e, Complex(0.0, 0.0)) << c.name;
        }
      }
    }
}

TEST(JSource, NoFrequencyGivesZeroAndShortNodeListIsAnError) {
  for (const SourceCase& c : SourceCases()) {
    TetraModel m;
    m.Build(c.degree, kTetra);
    m.Set(Morvek::S, Morvek::Vector<double>{1, 0, 1, 0, 1, 0});
    m.Set(Morvek::cIBC, Morvek::Vector<double>{1, 0});
    for (const Complex& e : RightHandSide(c, m)) EXPECT_EQ(std::abs(e), 0.0) << c.name;
    m.nodes.resize(m.nodes.size() - 1);
    EXPECT_THROW(c.make(m), std::invalid_argument) << c.name;
  }
}

// The closed-form source tetrahedron equals the uniform part of JSource_1st.
TEST(SourceTetrahedron, EqualsTheFirstOrderSource) {
  TetraModel m;
  m.Build(1, kTetra);
  m.Set(Morvek::w, 1.5e9);
  m.Set(Morvek::S, Morvek::Vector<double>{1.0, 0.3, 2.0, -0.4, 0.5, 1.0});
  m.Set(Morvek::cIBC, Morvek::Vector<double>{0});
  const CVector expected = RightHandSide(SourceCases()[0], m);
  Morvek::SourceTetrahedron_1st element(&m.nodes, m.properties);
  Complex rhs[12];
  element.ComputeRightHandSide(rhs);
  for (int r = 0; r < 12; ++r) EXPECT_LE(std::abs(rhs[r] - expected[r]), 1e-6 * std::abs(expected[0]));
  Complex k[12][12];
  k[3][4] = Complex(1, 1);
  element.ComputeLocalMatrix(k);
  for (int r = 0; r < 12; ++r)
    for (int t = 0; t < 12; ++t) EXPECT_EQ(k[r][t], Complex(0.0, 0.0));
  int ids[12];
  element.FillEquationIds(ids);
  for (int i = 0; i < 4; ++i)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(ids[4 * c + i], 100 * i + c);
  m.Set(Morvek::S, Morvek::Vector<double>{1.0, 0.3});
  EXPECT_THROW(element.ComputeRightHandSide(rhs), std::invalid_argument);
}
