/*
 * Checks the nodal magnetic field that each volume element derives from an electric field, H =
 * curl E / (j w mu), against curls known in closed form. Each case builds a tetrahedron in a
 * TetraModel, sets frequency, permeability and nodal field on it, and then has a freshly made
 * element compute the three components. Fields with uniform, polynomial and zero curl test the
 * values, single-part permeabilities test the sign of the factor, and unset inputs must throw.
 */
#include <cmath>
#include <stdexcept>

#include <gtest/gtest.h>

#include "ElementCases.h"
#include "PolynomialField.h"

using namespace quenvar_test;

namespace {

// Expected values are built from this constant, so it must agree with the elements' own to about
// one part in 1e9, the tightest relative tolerance below.
const double kMu0 = 1.2566370614359173e-06;

typedef Morvek::Vector<Complex> CVector;

struct Field {
  CVector x, y, z;
};

// The model must already hold its properties and field. Only x starts with stale entries, so a
// caller comparing all three sizes with the node count covers both shrinking and growing.
Field MagneticField(const VolumeCase& c, TetraModel& m) {
  Field h;
  h.x.assign(50, Complex(9.0, 9.0));  // whatever the results held is replaced
  c.make(m)->ComputeMagneticField(h.x, h.y, h.z);
  return h;
}

// The phasor 1 - 0.5j is multiplied out: the point (2, 4, 0) gives (-4 + 2j, 2 - j, 0).
std::array<Complex, 3> Rotation(const Vec3& p) {
  return {Complex(-p[1], 0.5 * p[1]), Complex(p[0], -0.5 * p[0]), Complex(0.0, 0.0)};
}

}  // namespace

// E = (1 - 0.5j) (-y, x, 0) has curl (0, 0, 2 (1 - 0.5j)); H = F curl E at
// every node with F = 1 / (j w mu), for either vertex numbering.
TEST(MagneticField, RotationFieldGivesUniformAxialField) {
  const double omega = 2.0e9;
  const Complex mu = kMu0 * Complex(1.5, 0.3);
  const Complex f = 1.0 / (Complex(0.0, omega) * mu);
  const Complex expected = 2.0 * Complex(1.0, -0.5) * f;
  const std::array<Vec3, 4> swapped = Swapped12(kTetra);
  for (const VolumeCase& c : VolumeCases())
    for (int orientation = 0; orientation < 2; ++orientation) {
      TetraModel m;
      m.Build(c.degree, orientation == 0 ? kTetra : swapped.data());
      m.Set(Morvek::w, omega);
      m.Set(Morvek::mu_real, 1.5);
      m.Set(Morvek::mu_imag, 0.3);
      m.SetField(Rotation);
      const Field h = MagneticField(c, m);
      const std::size_t n = m.nodes.size();
      ASSERT_EQ(h.x.size(), n);
      ASSERT_EQ(h.y.size(), n);
      ASSERT_EQ(h.z.size(), n);
      // The expected value is only about 5.8e-4, so the bound scales with it, to about 5.8e-13.
      const double tol = 1e-9 * std::abs(expected);
      for (std::size_t j = 0; j < n; ++j) {
        EXPECT_LE(std::abs(h.x[j]), tol) << c.name << " node " << j;
        EXPECT_LE(std::abs(h.y[j]), tol) << c.name << " node " << j;
        EXPECT_LE(std::abs(h.z[j] - expected), tol) << c.name << " node " << j << " orientation "
                                                   << orientation;
      }
    }
}

// A field of the element's own degree: its curl, of one degree less, is
// recovered exactly at every node, H = curl E / (j w mu).
TEST(MagneticField, FieldOfTheElementsDegreeGivesItsCurlAtTheNodes) {
  const double omega = 2.0e9;
  const Complex mu = kMu0 * Complex(1.5, 0.3);
  const Complex f = 1.0 / (Complex(0.0, omega) * mu);
  const Complex phasor(1.0, -0.5);
  for (const VolumeCase& c : VolumeCases()) {
    // At degree 1 the curl is constant, which the rotation field already covers.
    if (c.degree < 2) continue;
    const PowerField field = FieldOfDegree(c.degree);
    TetraModel m;
    m.Build(c.degree, kTetra);
    m.Set(Morvek::w, omega);
    m.Set(Morvek::mu_real, 1.5);
    m.Set(Morvek::mu_imag, 0.3);
    m.SetField([&](const Vec3& p) {
      const Vec3 v = field.Value(p);
      // One phasor multiplies a real field, so by linearity the complex curl is the phasor times
      // the real curl.
      return std::array<Complex, 3>{phasor * v[0], phasor * v[1], phasor * v[2]};
    });
    const Field h = MagneticField(c, m);
    ASSERT_EQ(h.z.size(), m.nodes.size());
    for (std::size_t j = 0; j < m.nodes.size(); ++j) {
      const Vec3 curl = field.Curl(m.Position(j));
      const Complex* got[3] = {&h.x[j], &h.y[j], &h.z[j]};
      for (int k = 0; k < 3; ++k) {
        const Complex expected = phasor * curl[k] * f;
        // The added 1 keeps the bound above zero where a curl component vanishes.
        EXPECT_LE(std::abs(*got[k] - expected), 1e-9 * std::abs(f) * (1.0 + std::fabs(curl[k])))
            << c.name << " node " << j << " component " << k;
      }
    }
  }
}

TEST(MagneticField, UniformFieldHasNoMagneticField) {
  for (const VolumeCase& c : VolumeCases()) {
    TetraModel m;
    m.Build(c.degree, kTetra);
    m.Set(Morvek::w, 1e9);
    m.Set(Morvek::mu_real, 1.0);
    m.SetField([](const Vec3&) {
      return std::array<Complex, 3>{Complex(1, 2), Complex(-3, 0.5), Complex(0.25, 4)};
    });
    const Field h = MagneticField(c, m);
    for (std::size_t j = 0; j < m.nodes.size(); ++j) {
      // With zero expected there is no scale for a relative bound. The factor is about 8e-4 here,
      // so curl rounding up to about 1e-11 passes.
      EXPECT_LE(std::abs(h.x[j]) + std::abs(h.y[j]) + std::abs(h.z[j]), 1e-14) << c.name;
    }
  }
}

// Sign of the factor: a real positive curl gives H with a negative imaginary
// part for a lossless material; a purely imaginary permeability gives
// H = -curl E / (w mu0).
TEST(MagneticField, FactorSign) {
  // The mesh below is built at degree 1, so the first case must be the first-order element.
  const VolumeCase c = VolumeCases()[0];
  for (int lossless = 0; lossless < 2; ++lossless) {
    TetraModel m;
    m.Build(1, kTetra);
    m.Set(Morvek::w, 1e9);
    // The part left unset counts as zero, making mu either mu0 or j mu0.
    m.Set(lossless ? Morvek::mu_real : Morvek::mu_imag, 1.0);
    m.SetField([](const Vec3& p) {
      return std::array<Complex, 3>{Complex(-p[1], 0), Complex(p[0], 0), Complex(0, 0)};
    });
    const Field h = MagneticField(c, m);
    if (lossless) {
      EXPECT_NEAR(h.z[0].real(), 0.0, 1e-9);
      // 1 / j = -j, so a curl of 2 gives about -1.6e-3 j.
      EXPECT_NEAR(h.z[0].imag(), -2.0 / (1e9 * kMu0), 1e-9);
    } else {
      EXPECT_NEAR(h.z[0].real(), -2.0 / (1e9 * kMu0), 1e-9);
      EXPECT_NEAR(h.z[0].imag(), 0.0, 1e-9);
    }
  }
}

TEST(MagneticField, ZeroFrequencyOrPermeabilityIsAnError) {
  for (const VolumeCase& c : VolumeCases()) {
    TetraModel m;
    m.Build(c.degree, kTetra);
    m.Set(Morvek::mu_real, 1.0);
    Field h;
    // The frequency was never set here; the second model has a frequency but neither permeability
    // part.
    EXPECT_THROW(c.make(m)->ComputeMagneticField(h.x, h.y, h.z), std::invalid_argument) << c.name;
    TetraModel n;
    n.Build(c.degree, kTetra);
    n.Set(Morvek::w, 1e9);
    EXPECT_THROW(c.make(n)->ComputeMagneticField(h.x, h.y, h.z), std::invalid_argument) << c.name;
  }
}
