// Rectangular-waveguide TE10 and coaxial TEM port triangles of every order,
// the port-number rule and the closed-form first-order waveguide triangle.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include "elements/CoaxialPortTEM.h"
#include "elements/FarField.h"
#include "elements/RWPortTE10.h"
#include "elements/RWPortTE10Triangle.h"
#include "tests/elements/BoundaryFixture.h"

namespace boundary_test {
namespace {

using namespace Morvek;

const double kTwoPi = 6.283185307179586;
const double kMu0 = 1.2566370614359173e-06;
const double kK0PerOmega = std::sqrt(1.1126500560510562e-17);

Vec3 Add(const Vec3& a, const Vec3& b, double s = 1.0) {
  return Vec3{a[0] + s * b[0], a[1] + s * b[1], a[2] + s * b[2]};
}
double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A port frame in general position: two orthonormal in-plane directions.
const Vec3 kE1{1.0 / std::sqrt(2.0), 1.0 / std::sqrt(2.0), 0.0};
const Vec3 kE2{-1.0 / std::sqrt(3.0), 1.0 / std::sqrt(3.0), 1.0 / std::sqrt(3.0)};

// Waveguide port of width a along kE1 and height b along kE2 (the field
// direction), origin O.
struct Waveguide {
  Vec3 origin{0.01, -0.02, 0.03};
  double a = 0.02;
  double b = 0.01;
  Vec3 At(double u, double v) const { return Add(Add(origin, kE1, u), kE2, v); }
  void Describe(Mesh& mesh, double number, double omega) const {
    const Vec3 qa = At(a, 0.0);
    const Vec3 qb = At(0.0, b);
    mesh.Set(cIBC, {number, origin[0]});
    mesh.Set(cIBC2o, {origin[1], origin[2]});
    mesh.Set(cNF, {qb[0], qb[1], qb[2], qa[0], qa[1], qa[2]});
    mesh.Set(w, omega);
  }
  // The incident field's profile eb sin(pi u / a) at a point.
  Vec3 Profile(const Vec3& p) const {
    const double s = std::sin(3.141592653589793 / a * Dot(Add(p, origin, -1.0), kE1));
    return Vec3{kE2[0] * s, kE2[1] * s, kE2[2] * s};
  }
};

// Coaxial port centred at C in the plane of kE1, kE2.
struct Coax {
  Vec3 centre{0.01, 0.02, -0.01};
  double inner = 0.002;
  double outer = 0.0046;
  Vec3 At(double r, double theta) const {
    return Add(Add(centre, kE1, r * std::cos(theta)), kE2, r * std::sin(theta));
  }
  void Describe(Mesh& mesh, double number, double omega, double epsR = 1.0, double muR = 1.0) const {
    mesh.Set(cIBC, {number, centre[0]});
    mesh.Set(cIBC2o, {centre[1], centre[2]});
    mesh.Set(cNF, {inner, outer, epsR, muR});
    mesh.Set(w, omega);
  }
  // The TEM profile (P - C) / |P - C|^2.
  Vec3 Profile(const Vec3& p) const {
    const Vec3 d = Add(p, centre, -1.0);
    const double rho = Dot(d, d);
    return Vec3{d[0] / rho, d[1] / rho, d[2] / rho};
  }
};

typedef std::function<std::unique_ptr<Element>(ElementGeometry&, Mesh&)> Factory;

struct PortOrder {
  const char* name;
  int degree;
  bool curved;
  Factory make;
  // Interpolation errors of the smooth mode on the fixtures below (a few
  // times what each order gives): excitation against 2 L e, and a pure
  // mode's projection quotient against its amplitude.
  double excitationTolerance;
  double projectionTolerance;
};

template <class E>
Factory Make() {
  return [](ElementGeometry& g, Mesh& mesh) { return std::unique_ptr<Element>(new E(&g, mesh.properties)); };
}

std::vector<PortOrder> WaveguideOrders() {
  return {{"1st", 1, false, Make<RWPortTE10_1st>(), 2e-2, 6e-2},
          {"2nd", 2, false, Make<RWPortTE10_2nd>(), 5e-4, 1.5e-3},
          {"3th", 3, false, Make<RWPortTE10_3th>(), 2e-5, 2e-4},
          {"4th", 4, false, Make<RWPortTE10_4th>(), 5e-7, 3e-6}};
}

std::vector<PortOrder> CoaxOrders() {
  return {{"1st", 1, false, Make<CoaxialPortTEM_1st>(), 2e-2, 4e-2},
          {"2nd", 2, false, Make<CoaxialPortTEM_2nd>(), 2e-3, 1e-3},
          {"2ndQ", 2, true, Make<CoaxialPortTEM_2ndQ>(), 5e-4, 2e-3},
          {"3th", 3, false, Make<CoaxialPortTEM_3th>(), 5e-5, 5e-4},
          {"4th", 4, false, Make<CoaxialPortTEM_4th>(), 5e-6, 5e-5}};
}

// The far-field matrix of the same degree and geometry kind.
// The absorbing term -j w Y0 times the face mass on all three components,
// as a port's matching term acts (the far-field face itself keeps only the
// tangential ones).
void FarFieldMatrix(const PortOrder& order, ElementGeometry& g, double omega, Matrix<Complex>& F) {
  const int rulePoints = order.degree == 1 ? 6 : order.degree == 2 ? 8 : order.degree == 3 ? 11 : 13;
  FaceMassMatrix(TriangleFace{&g, order.degree, rulePoints, order.curved}, Complex(0.0, -omega * FreeSpaceAdmittance()),
                 FaceComponents::All, F, "test face");
}

// Node positions of a triangle of the given degree with corners in a port
// plane; a curved quadratic face of the coaxial port puts its edge nodes on
// the circles and rays through the corners' polar coordinates.
std::vector<Vec3> FacePositions(const PortOrder& order, const Vec3& p0, const Vec3& p1, const Vec3& p2,
                                const Coax* coax = nullptr) {
  std::vector<Vec3> p = LagrangePositions(order.degree, p0, p1, p2);
  if (order.curved && coax != nullptr) {
    auto polar = [&](const Vec3& x, double& r, double& t) {
      const Vec3 d = Add(x, coax->centre, -1.0);
      r = std::sqrt(Dot(d, d));
      t = std::atan2(Dot(d, kE2), Dot(d, kE1));
    };
    const int edges[3][2] = {{0, 1}, {1, 2}, {2, 0}};
    for (int e = 0; e < 3; ++e) {
      double r0, t0, r1, t1;
      polar(p[edges[e][0]], r0, t0);
      polar(p[edges[e][1]], r1, t1);
      if (t1 - t0 > 3.141592653589793) t1 -= kTwoPi;  // the shorter arc
      if (t0 - t1 > 3.141592653589793) t1 += kTwoPi;
      p[3 + e] = coax->At(0.5 * (r0 + r1), 0.5 * (t0 + t1));
    }
  }
  return p;
}

// The nodal interpolant Nm * profile of the incident mode, in component blocks.
template <class Port>
std::vector<Complex> IncidentMode(const ElementGeometry& g, int n, const Port& port, Complex nm) {
  std::vector<Complex> e(3 * n);
  for (int k = 0; k < n; ++k) {
    const Vec3 m = port.Profile(Position(g, k));
    for (int c = 0; c < 3; ++c) e[c * n + k] = nm * m[c];
  }
  return e;
}

// max |R - 2 L e| / max |R|
double ExcitationMismatch(const Matrix<Complex>& L, const Vector<Complex>& R, const std::vector<Complex>& e) {
  double diff = 0.0, size = 0.0;
  for (unsigned r = 0; r < R.size(); ++r) {
    Complex le(0.0, 0.0);
    for (unsigned c = 0; c < R.size(); ++c) le += L.Entry(r, c) * e[c];
    diff = std::max(diff, std::abs(R[r] - 2.0 * le));
    size = std::max(size, std::abs(R[r]));
  }
  return diff / size;
}

void SetModeField(Mesh& mesh, const ElementGeometry& g, const std::vector<Complex>& e, Complex amplitude) {
  const int n = static_cast<int>(e.size() / 3);
  for (int k = 0; k < n; ++k) mesh.SetField(*g[k], amplitude * e[k], amplitude * e[n + k], amplitude * e[2 * n + k]);
}

TEST(WaveguidePort, WorkedPropagationTermsAndNormalisations) {
  struct Case {
    double omega;
    Complex gamma, nm;
  };
  const Case cases[] = {{kTwoPi * 1e10, Complex(0.0, 1.1041e8), Complex(-2.3855e3, 0.0)},
                        {kTwoPi * 5e9, Complex(-9.3118e7, 0.0), Complex(-1.2988e3, 1.2988e3)}};
  for (const Case& c : cases) {
    Mesh mesh;
    Waveguide guide;
    guide.Describe(mesh, 0.0, c.omega);
    ElementGeometry g = mesh.Triangle(1, guide.At(0.001, 0.001), guide.At(0.004, 0.001), guide.At(0.002, 0.004));
    RWPortTE10_1st port(&g, mesh.properties);
    const Complex gamma = port.GetPropagationTerm();
    const Complex nm = port.GetModeNormalization();
    EXPECT_NEAR(gamma.real(), c.gamma.real(), 5e-5 * std::abs(c.gamma));
    EXPECT_NEAR(gamma.imag(), c.gamma.imag(), 5e-5 * std::abs(c.gamma));
    EXPECT_NEAR(nm.real(), c.nm.real(), 5e-5 * std::abs(c.nm));
    EXPECT_NEAR(nm.imag(), c.nm.imag(), 5e-5 * std::abs(c.nm));
    EXPECT_NEAR(port.GetSideA(), 0.02, 1e-15);
    EXPECT_NEAR(port.GetSideB(), 0.01, 1e-15);
    double x, y, z;
    port.GetDirectionB(x, y, z);
    EXPECT_NEAR(x, kE2[0], 1e-14);
    EXPECT_NEAR(y, kE2[1], 1e-14);
    EXPECT_NEAR(z, kE2[2], 1e-14);
  }
}

TEST(CoaxialPort, WorkedNormalisationsAndAdmittance) {
  struct Case {
    double inner, outer, nm;
  };
  const Case cases[] = {{1.0, std::exp(1.0), 7.7433}, {1.0, 2.3, 8.4845}, {0.5, 1.15, 8.4845}};
  for (const Case& c : cases) {
    Mesh mesh;
    mesh.Set(cIBC, {0.0, 0.0});
    mesh.Set(cIBC2o, {0.0, 0.0});
    mesh.Set(cNF, {c.inner, c.outer, 1.0, 1.0});
    mesh.Set(w, kTwoPi * 1e9);
    ElementGeometry g = mesh.Triangle(1, Vec3{2, 0, 0}, Vec3{3, 0, 0}, Vec3{2, 1, 0});
    CoaxialPortTEM_1st port(&g, mesh.properties);
    const Complex nm = port.GetModeNormalization();
    EXPECT_NEAR(nm.real(), c.nm, 5e-5 * c.nm);
    EXPECT_EQ(nm.imag(), 0.0);
    const Complex y = port.GetAdmittanceFactor();
    EXPECT_EQ(y.real(), 0.0);
    EXPECT_NEAR(y.imag(), 1.6678e7, 5e-5 * 1.6678e7);
  }
}

// The matching term is -gamma times the face mass matrix: above cut-off the
// far-field matrix times beta / k0, below cut-off real and positive.
TEST(WaveguidePort, MatrixIsTheFarFieldScaledByThePropagationTerm) {
  for (double omega : {kTwoPi * 1e10, kTwoPi * 5e9}) {
    const double k0 = kK0PerOmega * omega;
    const double kc = 3.141592653589793 / 0.02;
    for (const PortOrder& order : WaveguideOrders()) {
      SCOPED_TRACE(order.name);
      Mesh mesh;
      Waveguide guide;
      guide.Describe(mesh, 2.0, omega);
      ElementGeometry g = mesh.Triangle(order.degree, guide.At(0.003, 0.002), guide.At(0.011, 0.001),
                                        guide.At(0.006, 0.008));
      Matrix<Complex> L, F;
      order.make(g, mesh)->ComputeLocalMatrix(L);
      FarFieldMatrix(order, g, omega, F);
      const int n = TriangleNodeCount(order.degree);
      ExpectBlockDiagonal(L, n);
      // gamma mu0 / (j k0): beta / k0 above cut-off, j alpha / k0 below
      const Complex ratio = k0 > kc ? Complex(std::sqrt(k0 * k0 - kc * kc) / k0, 0.0)
                                    : Complex(0.0, std::sqrt(kc * kc - k0 * k0) / k0);
      EXPECT_LE(MaxAbsDiff(L, F, ratio), 1e-12 * MaxAbs(L));
      if (k0 < kc) {
        EXPECT_GT(L.Entry(0, 0).real(), 0.0);
      }
    }
  }
}

TEST(CoaxialPort, UnitMaterialMatrixIsTheFarFieldMatrix) {
  const double omega = kTwoPi * 3e9;
  Coax coax;
  for (const PortOrder& order : CoaxOrders()) {
    SCOPED_TRACE(order.name);
    Mesh mesh;
    coax.Describe(mesh, 1.0, omega);
    ElementGeometry g = mesh.Geometry(FacePositions(order, coax.At(0.0022, 0.1), coax.At(0.004, 0.2),
                                                    coax.At(0.003, 0.7), &coax));
    Matrix<Complex> L, F;
    order.make(g, mesh)->ComputeLocalMatrix(L);
    FarFieldMatrix(order, g, omega, F);
    ExpectBlockDiagonal(L, TriangleNodeCount(order.degree));
    EXPECT_LE(MaxAbsDiff(L, F), 1e-12 * MaxAbs(F));
  }
}

// Without a frequency a coaxial port has no matching term and no
// excitation; a waveguide port is then far below cut-off, so it keeps its
// matching term but its normalisation, and with it the excitation, is zero.
TEST(Ports, ZeroFrequency) {
  Coax coax;
  Mesh mesh;
  coax.Describe(mesh, 0.0, 0.0);
  ElementGeometry g = mesh.Triangle(3, coax.At(0.003, 0.1), coax.At(0.004, 0.2), coax.At(0.003, 0.5));
  CoaxialPortTEM_3th port(&g, mesh.properties);
  Matrix<Complex> L;
  Vector<Complex> R;
  port.ComputeLocalMatrix(L);
  port.ComputeRightHandSide(R);
  EXPECT_EQ(MaxAbs(L), 0.0);
  ASSERT_EQ(R.size(), 30u);
  for (const Complex& v : R) EXPECT_EQ(v, Complex(0.0, 0.0));
  Waveguide guide;
  guide.Describe(mesh, 0.0, 0.0);
  RWPortTE10_3th waveguide(&g, mesh.properties);
  waveguide.ComputeLocalMatrix(L);
  waveguide.ComputeRightHandSide(R);
  EXPECT_GT(L.Entry(0, 0).real(), 0.0);
  for (const Complex& v : R) EXPECT_EQ(std::abs(v), 0.0);
}

// The excitation is twice the matching term applied to the nodal
// interpolant of the incident mode, to the interpolation error of the
// mode: a wrong sign, norm or area factor would show as an O(1) mismatch.
TEST(Ports, ExcitationIsTwiceTheMatchingTermOnTheIncidentMode) {
  for (double omega : {kTwoPi * 1e10, kTwoPi * 5e9}) {
    for (const PortOrder& order : WaveguideOrders()) {
      SCOPED_TRACE(order.name);
      Mesh mesh;
      Waveguide guide;
      guide.Describe(mesh, 0.0, omega);
      ElementGeometry g = mesh.Triangle(order.degree, guide.At(0.006, 0.002), guide.At(0.009, 0.003),
                                        guide.At(0.007, 0.005));
      std::unique_ptr<Element> port = order.make(g, mesh);
      Matrix<Complex> L;
      Vector<Complex> R;
      port->ComputeLocalMatrix(L);
      port->ComputeRightHandSide(R);
      RWPortTE10_1st probe(&g, mesh.properties);
      const std::vector<Complex> e = IncidentMode(g, TriangleNodeCount(order.degree), guide,
                                                  probe.GetModeNormalization());
      EXPECT_LT(ExcitationMismatch(L, R, e), order.excitationTolerance);
    }
  }
  Coax coax;
  for (const PortOrder& order : CoaxOrders()) {
    SCOPED_TRACE(order.name);
    Mesh mesh;
    coax.Describe(mesh, 0.0, kTwoPi * 2e9, 2.2, 1.0);
    ElementGeometry g = mesh.Geometry(FacePositions(order, coax.At(0.0030, 0.3), coax.At(0.0036, 0.4),
                                                    coax.At(0.0032, 0.55), &coax));
    std::unique_ptr<Element> port = order.make(g, mesh);
    Matrix<Complex> L;
    Vector<Complex> R;
    port->ComputeLocalMatrix(L);
    port->ComputeRightHandSide(R);
    const std::vector<Complex> e = IncidentMode(g, TriangleNodeCount(order.degree), coax,
                                                CoaxialPortTEM_1st(&g, mesh.properties).GetModeNormalization());
    EXPECT_LT(ExcitationMismatch(L, R, e), order.excitationTolerance);
  }
}

// Quotient of the summed projections and mode norms of a whole port whose
// nodes carry amplitude times the incident mode.
template <class Port>
Complex PortQuotient(const PortOrder& order, const Port& port, Mesh& mesh,
                     const std::vector<std::vector<Vec3> >& faces, Complex amplitude, Complex* normSum = nullptr) {
  Complex projection(0.0, 0.0), norm(0.0, 0.0);
  for (const std::vector<Vec3>& positions : faces) {
    ElementGeometry g = mesh.Geometry(positions);
    std::unique_ptr<Element> element = order.make(g, mesh);
    SetModeField(mesh, g, IncidentMode(g, static_cast<int>(positions.size()), port, 1.0), amplitude);
    projection += element->ComputeFieldProjection();
    norm += element->ComputeModeNorm();
  }
  if (normSum != nullptr) *normSum = norm;
  return projection / norm;
}

TEST(Ports, PureModeProjectsToItsAmplitude) {
  const Complex amplitude(0.3, -0.7);
  Waveguide guide;
  for (const PortOrder& order : WaveguideOrders()) {
    SCOPED_TRACE(order.name);
    for (double number : {0.0, 1.5}) {
      Mesh mesh;
      const double omega = kTwoPi * 1e10;
      guide.Describe(mesh, number, omega);
      std::vector<std::vector<Vec3> > faces;
      const int nu = 4, nv = 2;
      for (int i = 0; i < nu; ++i) {
        for (int j = 0; j < nv; ++j) {
          const double u0 = guide.a * i / nu, u1 = guide.a * (i + 1) / nu;
          const double v0 = guide.b * j / nv, v1 = guide.b * (j + 1) / nv;
          faces.push_back(LagrangePositions(order.degree, guide.At(u0, v0), guide.At(u1, v0), guide.At(u1, v1)));
          faces.push_back(LagrangePositions(order.degree, guide.At(u0, v0), guide.At(u1, v1), guide.At(u0, v1)));
        }
      }
      // Field = amplitude * Nm * profile, so projection / norm = amplitude.
      ElementGeometry probe = mesh.Geometry(faces[0]);
      const Complex nm = RWPortTE10_1st(&probe, mesh.properties).GetModeNormalization();
      const Complex q = PortQuotient(order, guide, mesh, faces, amplitude * nm);
      EXPECT_LT(std::abs(q - amplitude), order.projectionTolerance) << q;
    }
  }
  Coax coax;
  for (const PortOrder& order : CoaxOrders()) {
    SCOPED_TRACE(order.name);
    Mesh mesh;
    coax.Describe(mesh, 2.0, kTwoPi * 1e9, 2.0, 1.0);
    std::vector<std::vector<Vec3> > faces;
    const int nr = 2, nt = 12;
    for (int i = 0; i < nr; ++i) {
      for (int j = 0; j < nt; ++j) {
        const double r0 = coax.inner + (coax.outer - coax.inner) * i / nr;
        const double r1 = coax.inner + (coax.outer - coax.inner) * (i + 1) / nr;
        const double t0 = kTwoPi * j / nt, t1 = kTwoPi * (j + 1) / nt;
        faces.push_back(FacePositions(order, coax.At(r0, t0), coax.At(r1, t0), coax.At(r1, t1), &coax));
        faces.push_back(FacePositions(order, coax.At(r0, t0), coax.At(r1, t1), coax.At(r0, t1), &coax));
      }
    }
    ElementGeometry probe = mesh.Geometry(faces[0]);
    const Complex nm = CoaxialPortTEM_1st(&probe, mesh.properties).GetModeNormalization();
    Complex norm;
    const Complex q = PortQuotient(order, coax, mesh, faces, amplitude * nm, &norm);
    EXPECT_LT(std::abs(q - amplitude), order.projectionTolerance) << q;
    // Curved faces integrate 1/r^2 over the annulus: 2 pi ln(b/a).
    if (order.curved) {
      EXPECT_NEAR(norm.real() / nm.real(), kTwoPi * std::log(coax.outer / coax.inner), 1e-3);
    }
  }
}

// The line's static field, the TEM profile, has neither divergence nor curl,
// but its interpolant on the faces of a ring keeps an energy per unit norm:
// the square of the cut-off the mesh gives the line. It falls as h^(2p)
// with the cell size, curved quadratic faces as flat ones.
TEST(CoaxialPort, StaticFieldEnergyFallsWithTheOrderOfTheFaces) {
  Coax coax;
  for (const PortOrder& order : CoaxOrders()) {
    SCOPED_TRACE(order.name);
    Mesh mesh;
    coax.Describe(mesh, 0.0, kTwoPi * 1e9);
    const CoaxialPort port = CoaxialPort::Read(*mesh.properties);
    double quotient[2];
    for (int level = 0; level < 2; ++level) {
      const int nr = 2 << level, nt = 16 << level;
      StaticFieldEnergy sum;
      for (int i = 0; i < nr; ++i) {
        for (int j = 0; j < nt; ++j) {
          const double r0 = coax.inner + (coax.outer - coax.inner) * i / nr;
          const double r1 = coax.inner + (coax.outer - coax.inner) * (i + 1) / nr;
          const double t0 = kTwoPi * j / nt, t1 = kTwoPi * (j + 1) / nt;
          for (const std::vector<Vec3>& positions :
               {FacePositions(order, coax.At(r0, t0), coax.At(r1, t0), coax.At(r1, t1), &coax),
                FacePositions(order, coax.At(r0, t0), coax.At(r1, t1), coax.At(r0, t1), &coax)}) {
            ElementGeometry g = mesh.Geometry(positions);
            const StaticFieldEnergy face = CoaxialStaticFieldEnergy(port, g, order.degree, order.curved);
            sum.energy += face.energy;
            sum.norm += face.norm;
          }
        }
      }
      ASSERT_GT(sum.energy, 0.0);
      quotient[level] = sum.energy / sum.norm;
    }
    const double rate = std::pow(2.0, 2 * order.degree);
    EXPECT_GT(quotient[0] / quotient[1], 0.5 * rate) << quotient[0] << " " << quotient[1];
    EXPECT_LT(quotient[0] / quotient[1], 1.5 * rate) << quotient[0] << " " << quotient[1];
  }
}

// The projection and the mode norm are integrals over the face, weighted by
// its size like the excitation, so that triangles of different areas add up
// rightly over a port. Coaxial faces scaled about the axis by k hold the
// same integrals of the 1/r profile (area k^2, profile 1/k each): the same
// projection of the TEM field and the same norm. On any face the
// excitation applied to a field is 2 c Nm times its projection, whatever
// the face's size.
TEST(Ports, ProjectionAndNormWeighTheFaceSize) {
  Coax coax;
  const double k = 1.8;
  for (const PortOrder& order : CoaxOrders()) {
    SCOPED_TRACE(order.name);
    Mesh mesh;
    coax.Describe(mesh, 0.0, kTwoPi * 1e9, 2.0, 1.0);
    const std::vector<Vec3> small =
        FacePositions(order, coax.At(0.0021, 0.1), coax.At(0.0025, 0.3), coax.At(0.0022, 0.6), &coax);
    std::vector<Vec3> large;
    for (const Vec3& p : small) large.push_back(Add(coax.centre, Add(p, coax.centre, -1.0), k));
    Complex projection[2], norm[2], applied[2];
    for (int f = 0; f < 2; ++f) {
      ElementGeometry g = mesh.Geometry(f == 0 ? small : large);
      const int n = static_cast<int>(g.size());
      const std::vector<Complex> e = IncidentMode(g, n, coax, Complex(0.4, 0.9));
      SetModeField(mesh, g, e, 1.0);
      std::unique_ptr<Element> port = order.make(g, mesh);
      Vector<Complex> R;
      port->ComputeRightHandSide(R);
      projection[f] = port->ComputeFieldProjection();
      norm[f] = port->ComputeModeNorm();
      applied[f] = 0.0;
      for (int j = 0; j < 3 * n; ++j) applied[f] += R[j] * e[j];
    }
    EXPECT_NEAR(std::abs(projection[1] - projection[0]), 0.0, 1e-12 * std::abs(projection[0]));
    EXPECT_NEAR(std::abs(norm[1] - norm[0]), 0.0, 1e-12 * std::abs(norm[0]));
    EXPECT_NEAR(std::abs(applied[0] / projection[0] - applied[1] / projection[1]), 0.0,
                1e-12 * std::abs(applied[0] / projection[0]));
  }
  Waveguide guide;
  for (const PortOrder& order : WaveguideOrders()) {
    SCOPED_TRACE(order.name);
    Mesh mesh;
    guide.Describe(mesh, 0.0, kTwoPi * 1e10);
    const Vec3 corners[2][3] = {{guide.At(0.002, 0.001), guide.At(0.004, 0.001), guide.At(0.003, 0.002)},
                                {guide.At(0.005, 0.001), guide.At(0.019, 0.002), guide.At(0.009, 0.009)}};
    Complex ratio[2];
    for (int f = 0; f < 2; ++f) {
      ElementGeometry g = mesh.Triangle(order.degree, corners[f][0], corners[f][1], corners[f][2]);
      const int n = static_cast<int>(g.size());
      std::vector<Complex> e(3 * static_cast<std::size_t>(n));
      for (int j = 0; j < 3 * n; ++j) e[j] = Complex(0.3 + 0.01 * j, -0.02 * j);
      SetModeField(mesh, g, e, 1.0);
      std::unique_ptr<Element> port = order.make(g, mesh);
      Vector<Complex> R;
      port->ComputeRightHandSide(R);
      Complex applied(0.0, 0.0);
      for (int j = 0; j < 3 * n; ++j) applied += R[j] * e[j];
      ratio[f] = applied / port->ComputeFieldProjection();
    }
    EXPECT_NEAR(std::abs(ratio[1] - ratio[0]), 0.0, 1e-10 * std::abs(ratio[0]));
  }
}

TEST(Ports, PortNumberRule) {
  enum Expect { Whole, Halved, Invalid, OutOfRange };
  struct Case {
    double p;
    Expect expect;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {{0.0, Whole},          {-0.0, Whole},           {2.0, Whole},
                        {-3.0, Whole},         {2147483647.0, Whole},   {-2147483648.0, Whole},
                        {1.5, Halved},         {-0.5, Halved},          {2147483647.5, Halved},
                        {-2147483648.5, Halved}, {1e-300, Halved},      {2147483648.0, OutOfRange},
                        {-2147483649.0, OutOfRange}, {3e9, OutOfRange}, {nan, Invalid},
                        {inf, Invalid},        {-inf, Invalid}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p);
    switch (c.expect) {
      case Whole: EXPECT_EQ(PortNumberFactor(c.p), 1.0); break;
      case Halved: EXPECT_EQ(PortNumberFactor(c.p), 0.5); break;
      case Invalid: EXPECT_THROW(PortNumberFactor(c.p), std::invalid_argument); break;
      case OutOfRange: EXPECT_THROW(PortNumberFactor(c.p), std::out_of_range); break;
    }
  }
}

// Only port 0 (or -0) is excited; a number that is not whole halves the
// projection and the norm; a number that is not a finite 32-bit value is an
// error in every port operation.
TEST(Ports, PortNumberInTheElementOperations) {
  Waveguide guide;
  Mesh mesh;
  ElementGeometry g = mesh.Triangle(2, guide.At(0.006, 0.002), guide.At(0.009, 0.003), guide.At(0.007, 0.005));
  for (int k = 0; k < 6; ++k) mesh.SetField(*g[k], Complex(1.0, k), Complex(-2.0, 0.5), Complex(0.0, 3.0 - k));
  RWPortTE10_2nd port(&g, mesh.properties);
  auto at = [&](double number) {
    guide.Describe(mesh, number, kTwoPi * 1e10);
    return std::make_pair(port.ComputeFieldProjection(), port.ComputeModeNorm());
  };
  const auto one = at(1.0);
  EXPECT_NE(one.first, Complex(0.0, 0.0));
  EXPECT_EQ(at(2.0), one);
  EXPECT_EQ(at(1.5).first, 0.5 * one.first);
  EXPECT_EQ(at(1.5).second, 0.5 * one.second);
  EXPECT_EQ(one.second.imag(), 0.0);
  for (double number : {1.0, 0.5, -1.0, 2.5}) {
    guide.Describe(mesh, number, kTwoPi * 1e10);
    Vector<Complex> R(18, Complex(4.0, 4.0));  // stale entries are overwritten
    port.ComputeRightHandSide(R);
    ASSERT_EQ(R.size(), 18u);
    for (const Complex& v : R) EXPECT_EQ(v, Complex(0.0, 0.0));
  }
  guide.Describe(mesh, -0.0, kTwoPi * 1e10);
  Vector<Complex> R;
  port.ComputeRightHandSide(R);
  EXPECT_NE(R[6], Complex(0.0, 0.0));
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), 3e9}) {
    guide.Describe(mesh, bad, kTwoPi * 1e10);
    EXPECT_ANY_THROW(port.GetPortNumber());
    EXPECT_ANY_THROW(port.ComputeRightHandSide(R));
    EXPECT_ANY_THROW(port.ComputeFieldProjection());
    EXPECT_ANY_THROW(port.ComputeModeNorm());
  }
}

TEST(WaveguidePort, ExactlyAtCutOffIsAnErrorNamingThePort) {
  Waveguide guide;
  Mesh mesh;
  ElementGeometry g = mesh.Triangle(1, guide.At(0.006, 0.002), guide.At(0.009, 0.003), guide.At(0.007, 0.005));
  RWPortTE10_1st port(&g, mesh.properties);
  guide.Describe(mesh, 0.0, 1.0);
  const double kc = 3.141592653589793 / port.GetSideA();
  double omega = kc / kK0PerOmega;
  for (int i = 0; i < 64 && kK0PerOmega * omega != kc; ++i)
    omega = std::nextafter(omega, kK0PerOmega * omega < kc ? 1e300 : 0.0);
  ASSERT_EQ(kK0PerOmega * omega, kc);
  guide.Describe(mesh, 0.0, omega);
  EXPECT_EQ(port.GetPropagationTerm(), Complex(0.0, 0.0));
  Matrix<Complex> L;
  port.ComputeLocalMatrix(L);
  EXPECT_EQ(MaxAbs(L), 0.0);
  Vector<Complex> R;
  try {
    port.ComputeRightHandSide(R);
    ADD_FAILURE() << "a port at cut-off was excited";
  } catch (const std::domain_error& e) {
    EXPECT_NE(std::string(e.what()).find("port 0"), std::string::npos) << e.what();
  }
  guide.Describe(mesh, 3.0, omega);
  port.ComputeRightHandSide(R);  // not excited: no normalisation needed
  try {
    port.ComputeModeNorm();
    ADD_FAILURE() << "the mode norm at cut-off was accepted";
  } catch (const std::domain_error& e) {
    EXPECT_NE(std::string(e.what()).find("port 3"), std::string::npos) << e.what();
  }
}

TEST(Ports, ShortOrInconsistentPortDataIsAnError) {
  Waveguide guide;
  Coax coax;
  struct Case {
    bool waveguide;
    const Variable<Vector<double> >* variable;
    std::vector<double> values;
    const char* name;
  };
  const Case cases[] = {{true, &cIBC, {0.0}, "property COMPLEX_IBC,"},
                        {true, &cIBC2o, {0.0}, "property COMPLEX_IBC_2o,"},
                        {true, &cNF, {1, 2, 3, 4, 5}, "property COMPLEX_NEUMANN_FLOW,"},
                        {true, &cNF, {}, "property COMPLEX_NEUMANN_FLOW,"},
                        {false, &cIBC, {}, "property COMPLEX_IBC,"},
                        {false, &cIBC2o, {0.1}, "property COMPLEX_IBC_2o,"},
                        {false, &cNF, {0.002, 0.004, 1.0}, "property COMPLEX_NEUMANN_FLOW,"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh mesh;
    ElementGeometry g = mesh.Triangle(1, coax.At(0.003, 0.1), coax.At(0.004, 0.2), coax.At(0.003, 0.5));
    std::unique_ptr<Element> port;
    if (c.waveguide) {
      guide.Describe(mesh, 0.0, 1e10);
      port.reset(new RWPortTE10_1st(&g, mesh.properties));
    } else {
      coax.Describe(mesh, 0.0, 1e10);
      port.reset(new CoaxialPortTEM_1st(&g, mesh.properties));
    }
    mesh.Set(*c.variable, c.values);
    Matrix<Complex> L;
    try {
      port->ComputeLocalMatrix(L);
      ADD_FAILURE() << "short data accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.name), std::string::npos) << e.what();
    }
    Vector<Complex> R;
    EXPECT_THROW(port->ComputeRightHandSide(R), std::invalid_argument);
    EXPECT_THROW(port->ComputeModeNorm(), std::invalid_argument);
  }
  // Radii that are not 0 < inner < outer, a filling that is not positive,
  // and a waveguide side of zero length.
  const std::vector<std::vector<double> > coaxData = {
      {0.004, 0.004, 1, 1}, {0.004, 0.002, 1, 1}, {0.0, 0.004, 1, 1}, {0.002, 0.004, 0.0, 1}, {0.002, 0.004, 1, -1}};
  for (const std::vector<double>& data : coaxData) {
    Mesh mesh;
    ElementGeometry g = mesh.Triangle(1, coax.At(0.003, 0.1), coax.At(0.004, 0.2), coax.At(0.003, 0.5));
    coax.Describe(mesh, 0.0, 1e10);
    mesh.Set(cNF, data);
    Vector<Complex> R;
    EXPECT_THROW(CoaxialPortTEM_1st(&g, mesh.properties).ComputeRightHandSide(R), std::invalid_argument);
  }
  Mesh mesh;
  ElementGeometry g = mesh.Triangle(1, guide.At(0.006, 0.002), guide.At(0.009, 0.003), guide.At(0.007, 0.005));
  guide.Describe(mesh, 0.0, 1e10);
  mesh.Set(cNF, {guide.origin[0], guide.origin[1], guide.origin[2], 0.05, 0.0, 0.0});
  Matrix<Complex> L;
  EXPECT_THROW(RWPortTE10_1st(&g, mesh.properties).ComputeLocalMatrix(L), std::invalid_argument);
}

// The excitation points along the field direction only, and renumbering the
// face the other way round permutes the excitation and leaves the
// projection and the norm unchanged.
TEST(WaveguidePort, ExcitationAlongTheFieldAndIndependentOfOrientation) {
  Mesh mesh;
  mesh.Set(cIBC, {0.0, 0.0});
  mesh.Set(cIBC2o, {0.0, 0.0});
  mesh.Set(cNF, {0.0, 0.01, 0.0, 0.02, 0.0, 0.0});  // field along y, width along x
  mesh.Set(w, kTwoPi * 1e10);
  const Vec3 p0{0.004, 0.001, 0.0}, p1{0.012, 0.002, 0.0}, p2{0.007, 0.008, 0.0};
  ElementGeometry g = mesh.Triangle(3, p0, p1, p2);
  ElementGeometry flipped = mesh.Triangle(3, p0, p2, p1);
  for (int k = 0; k < 10; ++k) {
    const Vec3 p = Position(g, k);
    const Complex v(1.0 + p[0] * 100, p[1] * 300);
    mesh.SetField(*g[k], v, 2.0 * v, -v);
    mesh.SetField(*flipped[FindNode(flipped, p)], v, 2.0 * v, -v);
  }
  RWPortTE10_3th a(&g, mesh.properties), b(&flipped, mesh.properties);
  Vector<Complex> Ra, Rb;
  a.ComputeRightHandSide(Ra);
  b.ComputeRightHandSide(Rb);
  for (int k = 0; k < 10; ++k) {
    EXPECT_EQ(Ra[k], Complex(0.0, 0.0));
    EXPECT_EQ(Ra[20 + k], Complex(0.0, 0.0));
    EXPECT_NE(Ra[10 + k], Complex(0.0, 0.0));
    const int j = FindNode(g, Position(flipped, k));
    EXPECT_NEAR(std::abs(Rb[10 + k] - Ra[10 + j]), 0.0, 1e-12 * std::abs(Ra[10 + j]));
  }
  EXPECT_NEAR(std::abs(a.ComputeFieldProjection() - b.ComputeFieldProjection()), 0.0,
              1e-12 * std::abs(a.ComputeFieldProjection()));
  EXPECT_NEAR(std::abs(a.ComputeModeNorm() - b.ComputeModeNorm()), 0.0, 1e-12 * std::abs(a.ComputeModeNorm()));
}

// On a straight face with midpoint edge nodes the curved coaxial class
// gives the flat matrix, excitation, projection and norm: both weigh their
// sums by the face's size (the curved ones through the surface Jacobian).
TEST(CoaxialPort, CurvedEqualsFlatOnAStraightFace) {
  Coax coax;
  Mesh mesh;
  coax.Describe(mesh, 0.0, kTwoPi * 2e9, 2.0, 1.5);
  const Vec3 p0 = coax.At(0.0025, 0.2), p1 = coax.At(0.004, 0.3), p2 = coax.At(0.003, 0.9);
  ElementGeometry g = mesh.Triangle(2, p0, p1, p2);
  for (int k = 0; k < 6; ++k) mesh.SetField(*g[k], Complex(k, 1.0), Complex(0.5, -k), Complex(2.0, 0.0));
  CoaxialPortTEM_2nd flat(&g, mesh.properties);
  CoaxialPortTEM_2ndQ curved(&g, mesh.properties);
  Matrix<Complex> Lf, Lc;
  Vector<Complex> Rf, Rc;
  flat.ComputeLocalMatrix(Lf);
  curved.ComputeLocalMatrix(Lc);
  flat.ComputeRightHandSide(Rf);
  curved.ComputeRightHandSide(Rc);
  EXPECT_LE(MaxAbsDiff(Lf, Lc), 1e-12 * MaxAbs(Lf));
  for (int k = 0; k < 18; ++k) EXPECT_NEAR(std::abs(Rf[k] - Rc[k]), 0.0, 1e-12 * std::abs(Rf[k]) + 1e-300);
  const double twoA = 2.0 * flat.Area();
  EXPECT_NEAR(std::abs(curved.ComputeFieldProjection() - flat.ComputeFieldProjection()), 0.0,
              1e-12 * std::abs(curved.ComputeFieldProjection()));
  EXPECT_NEAR(curved.ComputeModeNorm().real(), flat.ComputeModeNorm().real(),
              1e-12 * curved.ComputeModeNorm().real());
  std::vector<double> J;
  curved.CalculateSurfaceJacobians(J, {0.2}, {0.3});
  EXPECT_NEAR(J[0], twoA, 1e-12 * twoA);
}

// The closed-form first-order waveguide triangle: its excitation is exactly
// twice its matrix applied to the corner values of the incident mode, it is
// the quadrature element to the change of vacuum constant, and it has no
// finite excitation at cut-off.
TEST(RWPortTE10Triangle, ClosedFormTriangle) {
  Waveguide guide;
  Mesh mesh;
  const double omega = kTwoPi * 1e10;
  guide.Describe(mesh, 0.0, omega);
  ElementGeometry g = mesh.Triangle(1, guide.At(0.006, 0.002), guide.At(0.009, 0.003), guide.At(0.007, 0.005));
  RWPortTE10Triangle_1st triangle(&g, mesh.properties);
  TriangleMatrix K;
  TriangleVector R;
  triangle.ComputeLocalMatrix(K);
  triangle.ComputeRightHandSide(R);
  const double k0 = omega * std::sqrt(1.112626454195361e-17);
  const double kc = 3.141592653589793 / RWPortTE10_1st(&g, mesh.properties).GetSideA();
  const double beta = std::sqrt(k0 * k0 - kc * kc);
  const double nm = -std::sqrt(2.0 * omega / (0.02 * 0.01)) / std::sqrt(beta / kMu0);
  double diff = 0.0, size = 0.0;
  for (int r = 0; r < 9; ++r) {
    Complex ke(0.0, 0.0);
    for (int c = 0; c < 9; ++c) ke += K[r][c] * (nm * guide.Profile(Position(g, c % 3))[c / 3]);
    diff = std::max(diff, std::abs(R[r] - 2.0 * ke));
    size = std::max(size, std::abs(R[r]));
  }
  EXPECT_LT(diff, 1e-12 * size);
  Matrix<Complex> L;
  RWPortTE10_1st(&g, mesh.properties).ComputeLocalMatrix(L);
  for (int r = 0; r < 9; ++r)
    for (int c = 0; c < 9; ++c) EXPECT_NEAR(std::abs(K[r][c] - L.Entry(r, c)), 0.0, 1e-4 * MaxAbs(L));
  guide.Describe(mesh, 1.0, omega);
  triangle.ComputeRightHandSide(R);
  for (const Complex& v : R) EXPECT_EQ(v, Complex(0.0, 0.0));
  // At cut-off the propagation term is zero: no matrix, no finite excitation.
  double atCutOff = kc / std::sqrt(1.112626454195361e-17);
  for (int i = 0; i < 64 && atCutOff * std::sqrt(1.112626454195361e-17) != kc; ++i)
    atCutOff = std::nextafter(atCutOff, atCutOff * std::sqrt(1.112626454195361e-17) < kc ? 1e300 : 0.0);
  guide.Describe(mesh, 0.0, atCutOff);
  triangle.ComputeLocalMatrix(K);
  for (const auto& row : K)
    for (const Complex& v : row) EXPECT_EQ(v, Complex(0.0, 0.0));
  EXPECT_THROW(triangle.ComputeRightHandSide(R), std::domain_error);
}

}  // namespace
}  // namespace boundary_test
