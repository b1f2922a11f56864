// Far-field and Robin boundary triangles of every order, flat and curved,
// and the closed-form first-order far-field triangle.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include "elements/FarField.h"
#include "elements/FarFieldTriangle.h"
#include "elements/GenericRobin.h"
#include "tests/elements/BoundaryFixture.h"

namespace boundary_test {
namespace {

using namespace Morvek;

// A tilted triangle, so that every coordinate direction enters the area.
const Vec3 kP0{0.1, -0.2, 0.3};
const Vec3 kP1{0.9, 0.1, 0.2};
const Vec3 kP2{0.3, 0.7, 0.8};

struct Order {
  const char* name;
  int degree;
  bool curved;
  std::function<void(Mesh&, ElementGeometry&, double, Matrix<Complex>&)> farField;
  std::function<void(Mesh&, ElementGeometry&, Matrix<Complex>&)> robin;
};

template <class FF, class GR>
Order MakeOrder(const char* name, int degree, bool curved) {
  return Order{name, degree, curved,
               [](Mesh&, ElementGeometry& g, double omega, Matrix<Complex>& K) {
                 FF element(&g);
                 element.SetAngularFrequency(omega);
                 element.ComputeLocalMatrix(K);
               },
               [](Mesh& mesh, ElementGeometry& g, Matrix<Complex>& K) {
                 GR element(&g, mesh.properties);
                 element.ComputeLocalMatrix(K);
               }};
}

std::vector<Order> Orders() {
  return {MakeOrder<FarField_1st, GenericRobin_1st>("1st", 1, false),
          MakeOrder<FarField_2nd, GenericRobin_2nd>("2nd", 2, false),
          MakeOrder<FarField_2ndQ, GenericRobin_2ndQ>("2ndQ", 2, true),
          MakeOrder<FarField_3th, GenericRobin_3th>("3th", 3, false),
          MakeOrder<FarField_4th, GenericRobin_4th>("4th", 4, false)};
}

// Integral of f^2 over a triangle for f linear with vertex values f0, f1, f2.
double LinearSquareIntegral(double area, double f0, double f1, double f2) {
  return area / 6.0 * (f0 * f0 + f1 * f1 + f2 * f2 + f0 * f1 + f1 * f2 + f2 * f0);
}

double Linear(const Vec3& p) { return 1.0 + 2.0 * p[0] - p[1] + 0.5 * p[2]; }

// The unit normal of the flat face through p0, p1, p2 and a unit vector in it.
Vec3 UnitNormal(const Vec3& p0, const Vec3& p1, const Vec3& p2) {
  const Vec3 a{p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
  const Vec3 b{p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
  Vec3 c{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  const double l = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
  for (double& v : c) v /= l;
  return c;
}
Vec3 UnitTangent(const Vec3& p0, const Vec3& p1) {
  Vec3 t{p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
  const double l = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
  for (double& v : t) v /= l;
  return t;
}

// The matrix of the face with coefficient c on all three components.
Matrix<Complex> AllComponents(const ElementGeometry& g, int degree, int rulePoints, bool curved, Complex c) {
  Matrix<Complex> all;
  FaceMassMatrix(TriangleFace{&g, degree, rulePoints, curved}, c, FaceComponents::All, all, "test face");
  return all;
}

// A tangential face matrix is the scalar face mass M (the x block of the
// all-component matrix) times the projector on the face: K(a_i, b_j) =
// M_ij (delta_ab - n_a n_b).
void ExpectTangentialProjection(const Matrix<Complex>& K, const Matrix<Complex>& all, int n, const Vec3& normal) {
  ASSERT_EQ(K.Rows(), unsigned(3 * n));
  ASSERT_EQ(K.Columns(), unsigned(3 * n));
  const double scale = MaxAbs(all);
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b)
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
          const Complex expected = all.Entry(i, j) * ((a == b ? 1.0 : 0.0) - normal[a] * normal[b]);
          EXPECT_NEAR(std::abs(K.Entry(a * n + i, b * n + j) - expected), 0.0, 1e-13 * scale);
          EXPECT_EQ(K.Entry(a * n + i, b * n + j), K.Entry(b * n + j, a * n + i));
        }
}

// f^T K f for the nodal field f(a_i) = d_a e_i.
Complex FieldForm(const Matrix<Complex>& K, const Vec3& d, const std::vector<double>& e) {
  const int n = static_cast<int>(e.size());
  Complex s(0.0, 0.0);
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b)
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) s += d[a] * e[i] * K.Entry(a * n + i, b * n + j) * d[b] * e[j];
  return s;
}

// The largest entry of K f for the nodal field f(a_i) = d_a e_i.
double FieldProductMax(const Matrix<Complex>& K, const Vec3& d, const std::vector<double>& e) {
  const int n = static_cast<int>(e.size());
  double m = 0.0;
  for (int r = 0; r < 3 * n; ++r) {
    Complex s(0.0, 0.0);
    for (int b = 0; b < 3; ++b)
      for (int j = 0; j < n; ++j) s += K.Entry(r, b * n + j) * d[b] * e[j];
    m = std::max(m, std::abs(s));
  }
  return m;
}

int RulePointsOf(int degree) { return degree == 1 ? 6 : degree == 2 ? 8 : degree == 3 ? 11 : 13; }

// The absorbing face acts on the tangential field only: for a field along
// the face it is the exact face mass, a field along the normal (which an
// oblique wave has at the face) it leaves alone.
TEST(FarField, EveryOrderIsTheExactFaceMassOfTheTangentialField) {
  const double omega = 2.0e9;
  const double area = Area(kP0, kP1, kP2);
  const double y0 = FreeSpaceAdmittance();
  const Vec3 normal = UnitNormal(kP0, kP1, kP2);
  const Vec3 tangent = UnitTangent(kP0, kP1);
  for (const Order& order : Orders()) {
    SCOPED_TRACE(order.name);
    Mesh mesh;
    ElementGeometry g = mesh.Triangle(order.degree, kP0, kP1, kP2);
    Matrix<Complex> K;
    order.farField(mesh, g, omega, K);
    const int n = TriangleNodeCount(order.degree);
    ExpectTangentialProjection(
        K, AllComponents(g, order.degree, RulePointsOf(order.degree), order.curved, Complex(0.0, -omega * y0)), n,
        normal);
    for (int r = 0; r < 3 * n; ++r)
      for (int c = 0; c < 3 * n; ++c) EXPECT_EQ(K.Entry(r, c).real(), 0.0);
    // A linear function is in every space: along the face its form is its
    // exact square integral; along the normal the face does not see it.
    std::vector<double> e, ones(n, 1.0);
    for (int k = 0; k < n; ++k) e.push_back(Linear(Position(g, k)));
    const double exact = LinearSquareIntegral(area, Linear(kP0), Linear(kP1), Linear(kP2));
    EXPECT_NEAR(FieldForm(K, tangent, e).imag(), -omega * y0 * exact, 1e-12 * omega * y0 * exact);
    // The shape functions sum to one: a constant field along the face gives -j w Y0 A.
    EXPECT_NEAR(FieldForm(K, tangent, ones).imag(), -omega * y0 * area, 1e-12 * omega * y0 * area);
    EXPECT_LT(FieldProductMax(K, normal, e), 1e-13 * omega * y0 * exact);
  }
}

TEST(FarField, FirstOrderHasTheClosedFormMassMatrix) {
  Mesh mesh;
  ElementGeometry g = mesh.Triangle(1, kP0, kP1, kP2);
  FarField_1st element(&g);
  element.SetAngularFrequency(3.0e8);
  Matrix<Complex> K;
  element.ComputeLocalMatrix(K);
  const double h = 3.0e8 * FreeSpaceAdmittance() * Area(kP0, kP1, kP2);
  const Vec3 normal = UnitNormal(kP0, kP1, kP2);
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b)
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
          EXPECT_NEAR(K.Entry(3 * a + i, 3 * b + j).imag(),
                      -(i == j ? h / 6.0 : h / 12.0) * ((a == b ? 1.0 : 0.0) - normal[a] * normal[b]), 1e-14 * h);
}

TEST(FarField, ZeroFrequencyOrCollinearCornersGiveZeros) {
  for (const Order& order : Orders()) {
    SCOPED_TRACE(order.name);
    Mesh mesh;
    ElementGeometry face = mesh.Triangle(order.degree, kP0, kP1, kP2);
    ElementGeometry line = mesh.Triangle(order.degree, Vec3{0, 0, 0}, Vec3{1, 1, 1}, Vec3{2, 2, 2});
    Matrix<Complex> K;
    order.farField(mesh, face, 0.0, K);
    EXPECT_EQ(MaxAbs(K), 0.0);
    order.farField(mesh, line, 1.0e9, K);
    EXPECT_EQ(MaxAbs(K), 0.0);
  }
}

// Renumbering the face the other way round (vertices 0, 2, 1) permutes the
// matrix and changes nothing else; a matrix of the right shape holding stale
// values comes back fully overwritten.
TEST(FarField, OrientationAndReusedMatricesDoNotMatter) {
  for (const Order& order : Orders()) {
    SCOPED_TRACE(order.name);
    Mesh mesh;
    ElementGeometry g = mesh.Triangle(order.degree, kP0, kP1, kP2);
    ElementGeometry flipped = mesh.Triangle(order.degree, kP0, kP2, kP1);
    const int n = TriangleNodeCount(order.degree);
    Matrix<Complex> K, F;
    order.farField(mesh, g, 1.0e9, K);
    order.farField(mesh, flipped, 1.0e9, F);
    std::vector<int> perm(n);
    for (int k = 0; k < n; ++k) perm[k] = FindNode(g, Position(flipped, k));
    for (int a = 0; a < 3; ++a)
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
          EXPECT_NEAR(std::abs(F.Entry(a * n + i, a * n + j) - K.Entry(a * n + perm[i], a * n + perm[j])),
                      0.0, 1e-12 * MaxAbs(K));
    Matrix<Complex> stale(3 * n, 3 * n);
    for (int r = 0; r < 3 * n; ++r)
      for (int c = 0; c < 3 * n; ++c) stale.Entry(r, c) = Complex(7.0, -3.0);
    order.farField(mesh, g, 1.0e9, stale);
    EXPECT_EQ(MaxAbsDiff(stale, K), 0.0);
  }
}

TEST(FarField, OnlyTheCornersOfAFlatFaceEnterItsGeometry) {
  Mesh mesh;
  ElementGeometry g = mesh.Triangle(4, kP0, kP1, kP2);
  Matrix<Complex> before, after;
  FarField_4th element(&g);
  element.SetAngularFrequency(1.0e9);
  element.ComputeLocalMatrix(before);
  g[7] = mesh.AddNode(Vec3{5.0, 5.0, 5.0});
  g[13] = mesh.AddNode(Vec3{-1.0, 2.0, -3.0});
  element.ComputeLocalMatrix(after);
  EXPECT_EQ(MaxAbsDiff(before, after), 0.0);
}

TEST(FarField, EquationIdsComeInComponentBlocks) {
  Mesh mesh;
  ElementGeometry g = mesh.Triangle(4, kP0, kP1, kP2);
  g.push_back(mesh.AddNode(Vec3{9, 9, 9}));  // a longer list: only the first 15 count
  FarField_4th element(&g);
  Vector<int> ids(100, -5);
  element.FillEquationIds(ids);
  ASSERT_EQ(ids.size(), 45u);
  for (int i = 0; i < 15; ++i) {
    EXPECT_EQ(ids[i], g[i]->GetDofX()->GetEquationId());
    EXPECT_EQ(ids[15 + i], g[i]->GetDofY()->GetEquationId());
    EXPECT_EQ(ids[30 + i], g[i]->GetDofZ()->GetEquationId());
  }
  ElementGeometry shortList(g.begin(), g.begin() + 14);
  FarField_4th tooShort(&shortList);
  EXPECT_THROW(tooShort.FillEquationIds(ids), std::invalid_argument);
}

// Operations a boundary matrix element does not replace keep the base
// behaviour: no right-hand side, no port, no magnetic field.
TEST(FarField, OtherOperationsKeepTheBaseBehaviour) {
  Mesh mesh;
  ElementGeometry g = mesh.Triangle(2, kP0, kP1, kP2);
  mesh.Set(cIBC, {0.0, 1.0});
  FarField_2ndQ ff(&g);
  GenericRobin_3th robin(&g, mesh.properties);
  for (Element* element : {static_cast<Element*>(&ff), static_cast<Element*>(&robin)}) {
    Vector<Complex> R(2, Complex(1.0, 2.0));
    element->ComputeRightHandSide(R);
    ASSERT_EQ(R.size(), 2u);
    EXPECT_EQ(R[1], Complex(1.0, 2.0));
    element->SetDivergenceFactor(0.0);
    EXPECT_EQ(element->GetPortNumber(), 0.0);
    EXPECT_EQ(element->ComputeFieldProjection(), Complex(0.0, 0.0));
    EXPECT_EQ(element->ComputeModeNorm(), Complex(0.0, 0.0));
    EXPECT_EQ(element->NodeCount(), g.size());
  }
}

TEST(GenericRobin, EqualsTheFarFieldForTheFreeSpaceCoefficient) {
  const double omega = 5.0e9;
  for (const Order& order : Orders()) {
    SCOPED_TRACE(order.name);
    Mesh mesh;
    ElementGeometry g = mesh.Triangle(order.degree, kP0, kP1, kP2);
    mesh.Set(cIBC, {0.0, omega * FreeSpaceAdmittance(), 42.0});  // a third value is ignored
    Matrix<Complex> R, F;
    order.robin(mesh, g, R);
    order.farField(mesh, g, omega, F);
    EXPECT_LE(MaxAbsDiff(R, F), 1e-14 * MaxAbs(F));
  }
}

TEST(GenericRobin, RealCoefficientGivesMinusAlphaTimesTheArea) {
  const double area = Area(kP0, kP1, kP2);
  for (const Order& order : Orders()) {
    SCOPED_TRACE(order.name);
    Mesh mesh;
    ElementGeometry g = mesh.Triangle(order.degree, kP0, kP1, kP2);
    mesh.Set(cIBC, {2.5, -1.5});
    Matrix<Complex> K;
    order.robin(mesh, g, K);
    const int n = TriangleNodeCount(order.degree);
    const Complex sum = FieldForm(K, UnitTangent(kP0, kP2), std::vector<double>(n, 1.0));
    EXPECT_NEAR(sum.real(), -2.5 * area, 1e-13);
    EXPECT_NEAR(sum.imag(), 1.5 * area, 1e-13);
    ExpectTangentialProjection(K, AllComponents(g, order.degree, RulePointsOf(order.degree), order.curved,
                                                Complex(-2.5, 1.5)),
                               n, UnitNormal(kP0, kP1, kP2));
    mesh.Set(cIBC, {0.0, 0.0});
    order.robin(mesh, g, K);
    EXPECT_EQ(MaxAbs(K), 0.0);
  }
}

TEST(GenericRobin, ShortOrMissingCoefficientIsAnError) {
  Mesh mesh;
  ElementGeometry g = mesh.Triangle(1, kP0, kP1, kP2);
  GenericRobin_1st element(&g, mesh.properties);
  Matrix<Complex> K;
  try {
    element.ComputeLocalMatrix(K);  // no cIBC at all
    ADD_FAILURE() << "an unset cIBC was accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("COMPLEX_IBC"), std::string::npos) << e.what();
  }
  mesh.Set(cIBC, {1.0});
  EXPECT_THROW(element.ComputeLocalMatrix(K), std::invalid_argument);
  mesh.Set(cIBC, {std::numeric_limits<double>::quiet_NaN(), 1.0});
  EXPECT_THROW(element.ComputeLocalMatrix(K), std::runtime_error);
  GenericRobin_1st orphan(&g, boost::shared_ptr<Properties>());
  EXPECT_THROW(orphan.ComputeLocalMatrix(K), std::invalid_argument);
}

// Six nodes of a planar face whose edge 0-1 bulges outwards by `bulge` at
// its midpoint; the other edge nodes sit at the midpoints.
std::vector<Vec3> BulgedFace(double bulge) {
  std::vector<Vec3> p = LagrangePositions(2, Vec3{0, 0, 0}, Vec3{2, 0, 0}, Vec3{0, 1.5, 0});
  p[3][1] -= bulge;
  return p;
}

TEST(CurvedBoundary, StraightFaceEqualsTheFlatClass) {
  Mesh mesh;
  ElementGeometry g = mesh.Triangle(2, kP0, kP1, kP2);
  mesh.Set(cIBC, {0.7, 0.2});
  Matrix<Complex> flat, curved;
  FarField_2nd ff(&g);
  FarField_2ndQ ffq(&g);
  ff.SetAngularFrequency(1.0e9);
  ffq.SetAngularFrequency(1.0e9);
  ff.ComputeLocalMatrix(flat);
  ffq.ComputeLocalMatrix(curved);
  EXPECT_LE(MaxAbsDiff(flat, curved), 1e-13 * MaxAbs(flat));
  GenericRobin_2nd gr(&g, mesh.properties);
  GenericRobin_2ndQ grq(&g, mesh.properties);
  gr.ComputeLocalMatrix(flat);
  grq.ComputeLocalMatrix(curved);
  EXPECT_LE(MaxAbsDiff(flat, curved), 1e-13 * MaxAbs(flat));
  std::vector<double> J;
  ffq.CalculateSurfaceJacobians(J, {0.1, 0.3, 0.6}, {0.2, 0.5, 0.1});
  ASSERT_EQ(J.size(), 3u);
  for (double j : J) EXPECT_NEAR(j, 2.0 * Area(kP0, kP1, kP2), 1e-13);
}

// The curved mass matrix integrates over the curved face: its block sums to
// the coefficient times the area of the face, the flat triangle plus the
// parabolic segment (2/3) L h of the bulged edge; the vertex order does not
// change it.
TEST(CurvedBoundary, CurvedFaceIntegratesItsTrueArea) {
  const double bulge = 0.3;
  const double area = 0.5 * 2.0 * 1.5 + 2.0 / 3.0 * 2.0 * bulge;
  Mesh mesh;
  std::vector<Vec3> p = BulgedFace(bulge);
  ElementGeometry g = mesh.Geometry(p);
  // The same face with vertices 0, 2, 1 and the edge nodes following.
  ElementGeometry flipped = mesh.Geometry({p[0], p[2], p[1], p[5], p[4], p[3]});
  mesh.Set(cIBC, {1.0, 0.0});
  Matrix<Complex> K, F;
  GenericRobin_2ndQ(&g, mesh.properties).ComputeLocalMatrix(K);
  GenericRobin_2ndQ(&flipped, mesh.properties).ComputeLocalMatrix(F);
  // The face lies in the plane z = 0: the x and y blocks are its mass, the
  // normal component has none.
  ExpectTangentialProjection(K, AllComponents(g, 2, 8, true, Complex(-1.0, 0.0)), 6, Vec3{0.0, 0.0, 1.0});
  EXPECT_NEAR(BlockSum(K, 6).real(), -area, 1e-13);
  EXPECT_NEAR(BlockSum(F, 6).real(), -area, 1e-13);
  const int perm[6] = {0, 2, 1, 5, 4, 3};
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) EXPECT_NEAR(std::abs(F.Entry(i, j) - K.Entry(perm[i], perm[j])), 0.0, 1e-14);
}

TEST(FarFieldTriangle, IsTheFarFieldWithItsOwnVacuumConstant) {
  Mesh mesh;
  ElementGeometry g = mesh.Triangle(1, kP0, kP1, kP2);
  FarFieldTriangle_1st triangle(&g);
  triangle.SetAngularFrequency(2.0e9);
  TriangleMatrix K;
  for (auto& row : K) row.fill(Complex(9.0, 9.0));
  triangle.ComputeLocalMatrix(K);
  // The closed-form triangle keeps the absorbing term on all three
  // components.
  FarField_1st element(&g);
  const Matrix<Complex> F = AllComponents(g, 1, 6, false, Complex(0.0, -2.0e9 * FreeSpaceAdmittance()));
  const double ratio = std::sqrt(7.045789330678206e-6 / 7.045938791175405e-6);
  for (int r = 0; r < 9; ++r)
    for (int c = 0; c < 9; ++c) EXPECT_NEAR(std::abs(K[r][c] - ratio * F.Entry(r, c)), 0.0, 1e-12 * MaxAbs(F));
  TriangleVector R;
  R.fill(Complex(1.0, 1.0));
  triangle.ComputeRightHandSide(R);
  for (const Complex& v : R) EXPECT_EQ(v, Complex(0.0, 0.0));
  TriangleIds ids;
  triangle.FillEquationIds(ids);
  Vector<int> list;
  element.FillEquationIds(list);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(ids[k], list[k]);
}

// A node without degrees of freedom is an error in the closed-form triangle
// as in its flat family, not a null dereference.
TEST(FarFieldTriangle, NodeWithoutDegreesOfFreedomIsAnError) {
  Mesh mesh;
  ElementGeometry g = mesh.Triangle(1, kP0, kP1, kP2);
  g[2] = boost::make_shared<Node>(99, kP2[0], kP2[1], kP2[2]);
  TriangleIds ids;
  EXPECT_THROW(FarFieldTriangle_1st(&g).FillEquationIds(ids), std::invalid_argument);
  Vector<int> list;
  FarField_1st flat(&g);
  EXPECT_THROW(flat.FillEquationIds(list), std::invalid_argument);
}

}  // namespace
}  // namespace boundary_test
