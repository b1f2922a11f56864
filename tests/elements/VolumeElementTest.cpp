#include <cmath>
#include <limits>
#include <stdexcept>

#include <gtest/gtest.h>

#include "ElementCases.h"
#include "PolynomialField.h"
#include "elements/ElementSupport.h"

using namespace quenvar_test;
using Morvek::Matrix;

namespace {

const double kMu0 = 1.2566370614359173e-06;
const double kEps0 = 8.8541878176e-12;

typedef Matrix<Complex> CMatrix;

void SetLossyMaterial(TetraModel& m) {
  m.Set(Morvek::w, 2.0e9);
  m.Set(Morvek::ihl_sigma, 0.03);
  m.Set(Morvek::epsilon_real, 2.2);
  m.Set(Morvek::epsilon_imag, -0.1);
  m.Set(Morvek::mu_real, 1.5);
  m.Set(Morvek::mu_imag, -0.2);
}

CMatrix LocalMatrix(const VolumeCase& c, TetraModel& m, double divergence) {
  boost::shared_ptr<Element> e = c.make(m);
  e->SetDivergenceFactor(divergence);
  CMatrix k;
  e->ComputeLocalMatrix(k);
  return k;
}

double MaxAbs(const CMatrix& k) {
  double r = 0.0;
  for (unsigned i = 0; i < k.Rows(); ++i)
    for (unsigned j = 0; j < k.Columns(); ++j) r = std::max(r, std::abs(k[i][j]));
  return r;
}

// The stiffness part S and the mass part M (including eps0) of a vacuum
// element: K(w) = S / mu0 - w^2 eps0 M, separated with two frequencies.
struct Parts {
  std::vector<std::vector<double> > stiffness, mass;
};

Parts SplitVacuum(const VolumeCase& c, TetraModel& m, double divergence) {
  m.Set(Morvek::epsilon_real, 1.0);
  m.Set(Morvek::mu_real, 1.0);
  const double w1 = 1.0e8, w2 = 3.0e8;
  m.Set(Morvek::w, w1);
  const CMatrix k1 = LocalMatrix(c, m, divergence);
  m.Set(Morvek::w, w2);
  const CMatrix k2 = LocalMatrix(c, m, divergence);
  const std::size_t size = k1.Rows();
  Parts p;
  p.stiffness.assign(size, std::vector<double>(size));
  p.mass.assign(size, std::vector<double>(size));
  for (std::size_t r = 0; r < size; ++r)
    for (std::size_t t = 0; t < size; ++t) {
      const double mass = (k1[r][t].real() - k2[r][t].real()) / (w2 * w2 - w1 * w1) / kEps0;
      p.mass[r][t] = mass;
      p.stiffness[r][t] = (k1[r][t].real() + w1 * w1 * kEps0 * mass) * kMu0;
    }
  return p;
}

// e^T A e for the field sampled at the element's nodes, in component blocks.
double Energy(const std::vector<std::vector<double> >& a, const TetraModel& m,
              std::function<Vec3(const Vec3&)> field) {
  const std::size_t n = m.nodes.size();
  std::vector<double> e(3 * n);
  for (std::size_t i = 0; i < n; ++i) {
    const Vec3 v = field(m.Position(i));
    for (int c = 0; c < 3; ++c) e[c * n + i] = v[c];
  }
  double sum = 0.0;
  for (std::size_t r = 0; r < 3 * n; ++r)
    for (std::size_t t = 0; t < 3 * n; ++t) sum += e[r] * a[r][t] * e[t];
  return sum;
}

Vec3 Rotation(const Vec3& p) { return Vec3{-p[1], p[0], 0.0}; }        // curl (0, 0, 2), div 0
Vec3 Radial(const Vec3& p) { return Vec3{p[0], p[1], p[2]}; }          // curl 0, div 3
Vec3 Gradient(const Vec3& p) { return Vec3{2 * p[0], p[2], p[1]}; }    // grad(x^2 + yz): div 2
Vec3 Uniform(const Vec3&) { return Vec3{1.0, 2.0, 3.0}; }

Vec3 Bend(const Vec3& p) { return Vec3{p[0] + 0.06 * p[1] * p[1], p[1] - 0.05 * p[2], p[2] + 0.04 * p[0]}; }

}  // namespace

TEST(VolumeElement, LocalMatrixIsSymmetricForBothDivergenceSettings) {
  for (const VolumeCase& c : VolumeCases())
    for (double divergence : {0.0, 1.0}) {
      TetraModel m;
      m.Build(c.degree, kTetra, c.curved ? std::function<Vec3(const Vec3&)>(Bend) : nullptr);
      SetLossyMaterial(m);
      const CMatrix k = LocalMatrix(c, m, divergence);
      const std::size_t size = 3 * m.nodes.size();
      ASSERT_EQ(k.Rows(), size) << c.name;
      ASSERT_EQ(k.Columns(), size) << c.name;
      const double scale = MaxAbs(k);
      for (std::size_t r = 0; r < size; ++r)
        for (std::size_t t = r + 1; t < size; ++t)
          EXPECT_LE(std::abs(k[r][t] - k[t][r]), 1e-13 * scale)
              << c.name << " s=" << divergence << " (" << r << ", " << t << ")";
    }
}

// Only whether the factor is zero matters; a reused matrix of the same shape
// is overwritten completely.
TEST(VolumeElement, DivergenceFactorIsASwitch) {
  for (const VolumeCase& c : VolumeCases()) {
    TetraModel m;
    m.Build(c.degree, kTetra);
    SetLossyMaterial(m);
    const CMatrix on = LocalMatrix(c, m, 1.0);
    const CMatrix off = LocalMatrix(c, m, 0.0);
    EXPECT_GT(MaxAbs(on) , 0.0);
    bool differs = false;
    for (unsigned r = 0; r < on.Rows(); ++r)
      for (unsigned t = 0; t < on.Rows(); ++t) differs |= on[r][t] != off[r][t];
    EXPECT_TRUE(differs) << c.name;
    for (double factor : {0.5, -2.0, std::numeric_limits<double>::quiet_NaN()}) {
      boost::shared_ptr<Element> e = c.make(m);
      e->SetDivergenceFactor(factor);
      CMatrix k(on.Rows(), on.Columns());
      for (unsigned r = 0; r < k.Rows(); ++r)
        for (unsigned t = 0; t < k.Columns(); ++t) k[r][t] = Complex(7.0, -7.0);
      e->ComputeLocalMatrix(k);
      for (unsigned r = 0; r < k.Rows(); ++r)
        for (unsigned t = 0; t < k.Columns(); ++t)
          ASSERT_EQ(k[r][t], on[r][t]) << c.name << " factor " << factor;
    }
  }
}

// The bilinear form on fields every order represents exactly:
// (curl E, curl E) + s (div E, div E) and (E, E).
TEST(VolumeElement, EnergiesOfLinearFieldsAreExact) {
  for (const VolumeCase& c : VolumeCases())
    for (double s : {0.0, 1.0}) {
      TetraModel m;
      m.Build(c.degree, kTetra);
      const double v = Morvek::Tetra::Volume(m.nodes);
      const Parts p = SplitVacuum(c, m, s);
      const double tol = 1e-9;
      EXPECT_NEAR(Energy(p.stiffness, m, Rotation), 4.0 * v, tol) << c.name << " s=" << s;
      EXPECT_NEAR(Energy(p.stiffness, m, Radial), s * 9.0 * v, tol) << c.name << " s=" << s;
      EXPECT_NEAR(Energy(p.stiffness, m, Gradient), s * 4.0 * v, tol) << c.name << " s=" << s;
      EXPECT_NEAR(Energy(p.mass, m, Uniform), 14.0 * v, 1e-6 * v) << c.name << " s=" << s;
    }
}

// Fields of the element's own degree (2 to 4) are represented exactly too,
// and the rules integrate their energies exactly: the nodal samples give
// (curl E, curl E) + s (div E, div E) and (E, E) of the polynomial field.
TEST(VolumeElement, EnergiesOfFieldsOfTheElementsDegreeAreExact) {
  for (const VolumeCase& c : VolumeCases()) {
    if (c.degree < 2) continue;
    const PowerField field = FieldOfDegree(c.degree);
    const auto value = [&](const Vec3& p) { return field.Value(p); };
    const double mass = IntegrateOverTetrahedron(kTetra, 8, [&](const Vec3& p) {
      const Vec3 v = field.Value(p);
      return v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    });
    const double curl = IntegrateOverTetrahedron(kTetra, 8, [&](const Vec3& p) {
      const Vec3 v = field.Curl(p);
      return v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    });
    const double divergence = IntegrateOverTetrahedron(
        kTetra, 8, [&](const Vec3& p) { return std::pow(field.Divergence(p), 2); });
    for (double s : {0.0, 1.0}) {
      TetraModel m;
      m.Build(c.degree, kTetra);
      const Parts p = SplitVacuum(c, m, s);
      const double stiffness = curl + s * divergence;
      EXPECT_NEAR(Energy(p.stiffness, m, value), stiffness, 1e-9 * stiffness) << c.name << " s=" << s;
      EXPECT_NEAR(Energy(p.mass, m, value), mass, 1e-7 * mass) << c.name << " s=" << s;
    }
  }
}

// On curved geometry the same energies follow the element's own volume.
TEST(VolumeElement, CurvedEnergiesFollowTheCurvedVolume) {
  const VolumeCase c = VolumeCases()[2];
  TetraModel m;
  m.Build(2, kTetra, Bend);
  const Parts p = SplitVacuum(c, m, 1.0);
  const double volume = Energy(p.mass, m, Uniform) / 14.0;
  EXPECT_GT(std::fabs(volume - Morvek::Tetra::Volume(m.nodes)), 1e-5);
  EXPECT_NEAR(Energy(p.stiffness, m, Rotation), 4.0 * volume, 1e-9);
  EXPECT_NEAR(Energy(p.stiffness, m, Radial), 9.0 * volume, 1e-9);
}

// A mid-edge node pulled to a tenth of its edge folds the curved element
// over itself: the determinant changes sign, and the element is refused by
// its vertex ids instead of being integrated with |det J|.
TEST(VolumeElement, TangledCurvedElementIsAnErrorNamingIt) {
  const VolumeCase c = VolumeCases()[2];
  Vec3 middle, pulled;
  for (int k = 0; k < 3; ++k) {
    middle[k] = 0.5 * (kTetra[0][k] + kTetra[1][k]);
    pulled[k] = kTetra[0][k] + 0.1 * (kTetra[1][k] - kTetra[0][k]);
  }
  TetraModel m;
  m.Build(2, kTetra, [&](const Vec3& p) {
    const double d = std::fabs(p[0] - middle[0]) + std::fabs(p[1] - middle[1]) + std::fabs(p[2] - middle[2]);
    return d < 1e-12 ? pulled : p;
  });
  SetLossyMaterial(m);
  try {
    LocalMatrix(c, m, 1.0);
    ADD_FAILURE() << "a tangled curved element was accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("vertices 1, 2, 3, 4 is tangled"), std::string::npos) << e.what();
  }
}

TEST(VolumeElement, ScalingByTwoScalesStiffnessByTwoAndMassByEight) {
  Vec3 doubled[4];
  for (int k = 0; k < 4; ++k)
    for (int c = 0; c < 3; ++c) doubled[k][c] = 2.0 * kTetra[k][c];
  for (const VolumeCase& c : VolumeCases())
    for (double s : {0.0, 1.0}) {
      TetraModel small, large;
      small.Build(c.degree, kTetra);
      large.Build(c.degree, doubled);
      const Parts a = SplitVacuum(c, small, s), b = SplitVacuum(c, large, s);
      for (std::size_t r = 0; r < a.mass.size(); ++r)
        for (std::size_t t = 0; t < a.mass.size(); ++t) {
          EXPECT_NEAR(b.stiffness[r][t], 2.0 * a.stiffness[r][t], 1e-9) << c.name;
          EXPECT_NEAR(b.mass[r][t], 8.0 * a.mass[r][t], 1e-6 * std::fabs(a.mass[0][0])) << c.name;
        }
    }
}

// Renumbering the vertices (negative orientation) gives the same matrix up to
// the permutation of the nodes, for every class.
TEST(VolumeElement, ResultDoesNotDependOnVertexOrientation) {
  const std::array<Vec3, 4> swapped = Swapped12(kTetra);
  for (const VolumeCase& c : VolumeCases()) {
    TetraModel a, b;
    a.Build(c.degree, kTetra);
    b.Build(c.degree, swapped.data());
    SetLossyMaterial(a);
    SetLossyMaterial(b);
    const std::size_t n = a.nodes.size();
    std::vector<std::size_t> perm(n);
    for (std::size_t i = 0; i < n; ++i) {
      std::size_t j = 0;
      double best = 1e300;
      for (std::size_t k = 0; k < n; ++k) {
        const Vec3 p = a.Position(i), q = b.Position(k);
        const double d = std::fabs(p[0] - q[0]) + std::fabs(p[1] - q[1]) + std::fabs(p[2] - q[2]);
        if (d < best) best = d, j = k;
      }
      ASSERT_LT(best, 1e-12);
      perm[i] = j;
    }
    for (double s : {0.0, 1.0}) {
      const CMatrix ka = LocalMatrix(c, a, s), kb = LocalMatrix(c, b, s);
      const double scale = MaxAbs(ka);
      for (std::size_t r = 0; r < 3 * n; ++r)
        for (std::size_t t = 0; t < 3 * n; ++t) {
          const std::size_t pr = (r / n) * n + perm[r % n], pt = (t / n) * n + perm[t % n];
          ASSERT_LE(std::abs(ka[r][t] - kb[pr][pt]), 1e-12 * scale) << c.name << " s=" << s;
        }
    }
  }
}

TEST(VolumeElement, CurvedElementOnStraightGeometryEqualsTheFlatOne) {
  const std::vector<VolumeCase> cases = VolumeCases();
  for (double s : {0.0, 1.0}) {
    TetraModel m;
    m.Build(2, kTetra);
    SetLossyMaterial(m);
    const CMatrix flat = LocalMatrix(cases[1], m, s), curved = LocalMatrix(cases[2], m, s);
    const double scale = MaxAbs(flat);
    for (unsigned r = 0; r < 30; ++r)
      for (unsigned t = 0; t < 30; ++t) EXPECT_LE(std::abs(flat[r][t] - curved[r][t]), 1e-12 * scale);
  }
}

// The closed form (divergence on) and the quadrature scheme (divergence off)
// of the first order differ by exactly the divergence term (V/mu) g g^T.
TEST(VolumeElement, FirstOrderClosedFormMatchesTheQuadratureScheme) {
  const VolumeCase c = VolumeCases()[0];
  TetraModel m;
  m.Build(1, kTetra);
  SetLossyMaterial(m);
  const CMatrix on = LocalMatrix(c, m, 1.0), off = LocalMatrix(c, m, 0.0);
  Morvek::VolumeElement_1st element(&m.nodes, m.properties);
  double g[12];
  element.CalculateBarycentricGradients(g);
  const double v = element.Volume();
  const Complex mu = kMu0 * Complex(1.5, -0.2);
  const double scale = MaxAbs(on);
  for (int r = 0; r < 12; ++r)
    for (int t = 0; t < 12; ++t) {
      // Row r is component r / 4 of node r % 4: gradient entry 4 c + i is index r itself.
      const Complex divergence = v / mu * (g[r] * g[t]);
      EXPECT_LE(std::abs(on[r][t] - off[r][t] - divergence), 1e-12 * scale) << r << " " << t;
    }
}

// The closed form equals the quadrature scheme with the divergence term on.
TEST(VolumeElement, FirstOrderClosedFormEqualsQuadrature) {
  TetraModel m;
  m.Build(1, kTetra);
  SetLossyMaterial(m);
  const CMatrix closed = LocalMatrix(VolumeCases()[0], m, 1.0);
  Morvek::VolumeElement_1st element(&m.nodes, m.properties);
  std::vector<double> x, y, z, w;
  Morvek::GetTetraGaussPoints3(x, y, z, w);
  Matrix<double> n, dx, dy, dz;
  Morvek::CalculateTetraShapeFunctions1(n, x, y, z);
  element.CalculateShapeFunctionsDerivatives(dx, dy, dz, x, y, z);
  Morvek::TetraForms forms;
  Morvek::IntegrateTetraForms(w, n, dx, dy, dz, forms);
  CMatrix quadrature;
  Morvek::AssembleVolumeMatrix(quadrature, forms,
                               Morvek::ReadVolumeMaterial(m.properties.get(), "test"),
                               6.0 * element.Volume(), 1.0, "test");
  const double scale = MaxAbs(closed);
  for (unsigned r = 0; r < 12; ++r)
    for (unsigned t = 0; t < 12; ++t)
      EXPECT_LE(std::abs(closed[r][t] - quadrature[r][t]), 1e-13 * scale) << r << " " << t;
}

TEST(VolumeElement, FirstOrderMassAndLosslessMaterial) {
  const VolumeCase c = VolumeCases()[0];
  TetraModel m;
  m.Build(1, kTetra);
  const double omega = 1.0e9, er = 3.0;
  m.Set(Morvek::w, omega);
  m.Set(Morvek::epsilon_real, er);
  m.Set(Morvek::mu_real, 2.0);
  const CMatrix k = LocalMatrix(c, m, 1.0);
  const double v = Morvek::Tetra::Volume(m.nodes);
  const double mass = omega * omega * er * kEps0 * v;
  for (int b = 0; b < 3; ++b)
    for (int i = 0; i < 4; ++i) {
      Complex rowSum(0.0, 0.0);
      for (int t = 0; t < 4; ++t) {
        rowSum += k[4 * b + i][4 * b + t];
        EXPECT_EQ(k[4 * b + i][4 * b + t], k[i][t]);  // identical diagonal blocks
      }
      EXPECT_NEAR(rowSum.real(), -mass / 4.0, 1e-9 * mass);
    }
  for (unsigned r = 0; r < 12; ++r)
    for (unsigned t = 0; t < 12; ++t) EXPECT_EQ(k[r][t].imag(), 0.0);
}

TEST(VolumeElement, BadMaterialGeometryOrNodeListIsAnError) {
  for (const VolumeCase& c : VolumeCases()) {
    {
      TetraModel m;  // no permeability
      m.Build(c.degree, kTetra);
      m.Set(Morvek::w, 1e9);
      m.Set(Morvek::epsilon_real, 1.0);
      EXPECT_THROW(LocalMatrix(c, m, 1.0), std::invalid_argument) << c.name;
    }
    {
      TetraModel m;  // no frequency: sigma / w is undefined
      m.Build(c.degree, kTetra);
      m.Set(Morvek::epsilon_real, 1.0);
      m.Set(Morvek::mu_real, 1.0);
      EXPECT_THROW(LocalMatrix(c, m, 1.0), std::invalid_argument) << c.name;
    }
    {
      const Vec3 flat[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
      TetraModel m;
      m.Build(c.degree, flat);
      m.Set(Morvek::w, 1e9);
      m.Set(Morvek::mu_real, 1.0);
      EXPECT_THROW(LocalMatrix(c, m, 0.0), std::invalid_argument) << c.name;
    }
    {
      TetraModel m;
      m.Build(c.degree, kTetra);
      m.nodes.pop_back();
      EXPECT_THROW(c.make(m), std::invalid_argument) << c.name;
    }
    {
      TetraModel m;
      m.Build(c.degree, kTetra);
      m.properties.reset();
      CMatrix k;
      EXPECT_THROW(c.make(m)->ComputeLocalMatrix(k), std::invalid_argument) << c.name;
    }
  }
}

namespace {

// The quadratic form v^T K v of a complex local matrix over a real vector.
Complex Form(const CMatrix& k, const std::vector<double>& v) {
  Complex sum(0.0, 0.0);
  for (unsigned r = 0; r < k.Rows(); ++r)
    for (unsigned t = 0; t < k.Columns(); ++t) sum += v[r] * k[r][t] * v[t];
  return sum;
}

// The largest entry of a + sa b.
double MaxOfSum(const CMatrix& a, const CMatrix& b, double sb) {
  double r = 0.0;
  for (unsigned i = 0; i < a.Rows(); ++i)
    for (unsigned j = 0; j < a.Columns(); ++j) r = std::max(r, std::abs(a[i][j] + sb * b[i][j]));
  return r;
}

}  // namespace

// The divergence correction is the matrix of (1/mu) ((w - 1) div E, div F):
// none for w = 1, minus the whole divergence term for w = 0, and for the
// field E = (x, 0, 0), whose divergence is 1, the integral of w - 1 over the
// element, here for the linear weight w = y + z.
TEST(VolumeElement, DivergenceCorrectionIsTheWeightedTerm) {
  for (const VolumeCase& c : VolumeCases()) {
    TetraModel m;
    m.Build(c.degree, kTetra);
    SetLossyMaterial(m);
    const Complex mu = kMu0 * Complex(1.5, -0.2);
    const CMatrix on = LocalMatrix(c, m, 1.0);
    const CMatrix off = LocalMatrix(c, m, 0.0);
    boost::shared_ptr<Element> e = c.make(m);
    CMatrix none, whole, linear;
    e->ComputeDivergenceCorrection(none, [](double, double, double) { return 1.0; }, nullptr);
    e->ComputeDivergenceCorrection(whole, [](double, double, double) { return 0.0; }, nullptr);
    e->ComputeDivergenceCorrection(linear, [](double, double y, double z) { return y + z; }, nullptr);
    ASSERT_EQ(whole.Rows(), on.Rows()) << c.name;
    // The divergence term: on - off; the correction for w = 0 takes it off.
    const double scale = MaxOfSum(on, off, -1.0);
    CMatrix kept(on.Rows(), on.Columns());
    for (unsigned r = 0; r < on.Rows(); ++r)
      for (unsigned t = 0; t < on.Columns(); ++t) kept[r][t] = whole[r][t] + on[r][t];
    EXPECT_EQ(MaxAbs(none), 0.0) << c.name;
    EXPECT_LT(MaxOfSum(kept, off, -1.0), 1e-12 * scale) << c.name;

    const std::size_t n = m.nodes.size();
    std::vector<double> field(3 * n, 0.0);
    Vec3 centroid = {0.0, 0.0, 0.0};
    for (std::size_t i = 0; i < n; ++i) field[i] = m.Position(i)[0];
    for (int k = 0; k < 4; ++k)
      for (int a = 0; a < 3; ++a) centroid[a] += 0.25 * kTetra[k][a];
    const double v = std::fabs(Morvek::Tetra::Volume(m.nodes));
    const Complex expected = v * (centroid[1] + centroid[2] - 1.0) / mu;
    EXPECT_LT(std::abs(Form(linear, field) - expected), 1e-10 * std::abs(expected)) << c.name;
  }
}
