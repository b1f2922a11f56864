#include "quadrature/GaussPoints.h"

namespace Morvek {
namespace {

// One-dimensional rule G(n, alpha) for the weight (1 - t)^alpha on [0, 1]:
// `root` holds the roots s of P_n^(alpha, 0) on [-1, 1] (the node is
// t = (1 + s)/2) and `weight` the weights on [0, 1]. The Jacobi rules
// (alpha = 1, 2) are listed from the largest node down, Gauss-Legendre
// (alpha = 0) from the smallest up.
template <int n, int alpha>
struct GaussJacobi;

#include "quadrature/GaussJacobiRules.inc"

template <int n>
struct TriangleRule {
  static constexpr int N = n * n;
  double x[N];
  double y[N];
  double w[N];
};

template <int n>
struct TetraRule {
  static constexpr int N = n * n * n;
  double x[N];
  double y[N];
  double z[N];
  double w[N];
};

// The collapsed product on the triangle, every step rounded to double in the
// order written. The factor 1 - a_i is formed from the root as (1 - s)/2, not
// from the rounded node.
template <int n>
constexpr TriangleRule<n> CollapseTriangle() {
  using A = GaussJacobi<n, 1>;
  using B = GaussJacobi<n, 0>;
  TriangleRule<n> rule{};
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      const int p = i + n * j;
      const double a = (1.0 + A::root[i]) / 2.0;
      const double oneMinusA = (1.0 - A::root[i]) / 2.0;
      const double b = (1.0 + B::root[j]) / 2.0;
      rule.x[p] = a;
      rule.y[p] = oneMinusA * b;                 // y = (1 - a) b
      rule.w[p] = A::weight[i] * B::weight[j];
    }
  }
  return rule;
}

// The collapsed product on the tetrahedron, in the same manner.
template <int n>
constexpr TetraRule<n> CollapseTetra() {
  using A = GaussJacobi<n, 2>;
  using B = GaussJacobi<n, 1>;
  using C = GaussJacobi<n, 0>;
  TetraRule<n> rule{};
  for (int k = 0; k < n; ++k) {
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < n; ++i) {
        const int p = i + n * j + n * n * k;
        const double a = (1.0 + A::root[i]) / 2.0;
        const double oneMinusA = (1.0 - A::root[i]) / 2.0;
        const double b = (1.0 + B::root[j]) / 2.0;
        const double oneMinusB = (1.0 - B::root[j]) / 2.0;
        const double c = (1.0 + C::root[k]) / 2.0;
        rule.x[p] = a;
        rule.y[p] = oneMinusA * b;                             // y = (1 - a) b
        rule.z[p] = (oneMinusA * oneMinusB) * c;               // z = (1 - a)(1 - b) c
        rule.w[p] = (A::weight[i] * B::weight[j]) * C::weight[k];
      }
    }
  }
  return rule;
}

// The rule of 13 points per direction comes from its own six tables of the
// one-dimensional rules: U = 1 - a and V = 1 - b (weights (1 - t)^2 and
// (1 - t), increasing), G = c (Gauss-Legendre, increasing) and their weights
// P, Q, R.
constexpr double kU13[13] = {
    0.031071105771411034, 0.08200035446279347, 0.1523089560527675, 0.238750233691723,
    0.33729068643961135, 0.4433253773705451, 0.5518973610942901, 0.6579304873539246,
    0.7564671004128716, 0.8429000258034907, 0.9131882198424146, 0.96404663729983,
    0.9931091686900413};
constexpr double kV13[13] = {
    0.018610365010988006, 0.06147554089926899, 0.12630517869331043, 0.2098429717265624,
    0.30789899828039824, 0.4155560359786594, 0.5274156139958821, 0.6378686027177611,
    0.7413764592942376, 0.8327489886084425, 0.9074047753009973, 0.9616018612603217,
    0.9926353489739107};
constexpr double kG13[13] = {
    0.007908472640705932, 0.04120080038851115, 0.09921095463334506, 0.17882533027982983,
    0.27575362448177665, 0.38477084202243267, 0.5, 0.6152291579775673,
    0.7242463755182235, 0.8211746697201701, 0.9007890453666549, 0.9587991996114891,
    0.9920915273592941};
constexpr double kP13[13] = {
    3.901699326414668e-05, 0.00041072089179088295, 0.0018323911392393772, 0.005313569338832623,
    0.011728259593101894, 0.021254996714756617, 0.0329404516784327, 0.04462460075561506,
    0.053340021605871785, 0.05611153713082737, 0.05090983071269501, 0.03742670816884404,
    0.01740122861006183};
constexpr double kQ13[13] = {
    0.0005780567049361915, 0.003338359250773797, 0.00944892447959278, 0.019213957164719853,
    0.031936787162203197, 0.04599578067605241, 0.0591204813140923, 0.06881552948756538,
    0.07284969651581819, 0.06971346828214432, 0.05895393795664701, 0.041320289419839305,
    0.018714731585615207};
constexpr double kR13[13] = {
    0.020242002382657862, 0.04606074991886415, 0.06943675510989371, 0.08907299038097313,
    0.10390802376844421, 0.11314159013144874, 0.11627577661543695, 0.11314159013144841,
    0.10390802376844414, 0.08907299038097329, 0.06943675510989382, 0.046060749918864184,
    0.02024200238265795};

constexpr TetraRule<13> CollapseTetra13() {
  constexpr int n = 13;
  TetraRule<n> rule{};
  for (int k = 0; k < n; ++k) {
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < n; ++i) {
        const int p = i + n * j + n * n * k;
        rule.x[p] = 1.0 - kU13[i];
        rule.y[p] = kU13[i] * (1.0 - kV13[j]);
        rule.z[p] = (kU13[i] * kV13[j]) * kG13[k];
        rule.w[p] = (kP13[i] * kQ13[j]) * kR13[k];
      }
    }
  }
  return rule;
}

// The finished tables. Being constexpr variables they are evaluated by the
// compiler; a call only copies them.
template <int n>
constexpr TriangleRule<n> kTriangleRule = CollapseTriangle<n>();

template <int n>
constexpr TetraRule<n> kTetraRule = CollapseTetra<n>();

template <>
constexpr TetraRule<13> kTetraRule<13> = CollapseTetra13();

template <int n>
int FillTriangle(std::vector<double>& x, std::vector<double>& y, std::vector<double>& w) {
  const TriangleRule<n>& rule = kTriangleRule<n>;
  constexpr int N = TriangleRule<n>::N;
  x.resize(N, 0.0);
  y.resize(N, 0.0);
  w.resize(N, 0.0);
  for (int p = 0; p < N; ++p) {
    x.at(p) = rule.x[p];
    y.at(p) = rule.y[p];
  }
  for (int p = 0; p < N; ++p) w.at(p) = rule.w[p];
  return N;
}

template <int n>
int FillTetra(std::vector<double>& x, std::vector<double>& y, std::vector<double>& z,
              std::vector<double>& w) {
  const TetraRule<n>& rule = kTetraRule<n>;
  constexpr int N = TetraRule<n>::N;
  x.resize(N, 0.0);
  y.resize(N, 0.0);
  z.resize(N, 0.0);
  w.resize(N, 0.0);
  for (int p = 0; p < N; ++p) {
    x.at(p) = rule.x[p];
    y.at(p) = rule.y[p];
    z.at(p) = rule.z[p];
  }
  for (int p = 0; p < N; ++p) w.at(p) = rule.w[p];
  return N;
}

}  // namespace

#define QUENVAR_TRIANGLE_RULE(n)                                                         \
  int GetTriangleGaussPoints##n(std::vector<double>& x, std::vector<double>& y,          \
                                std::vector<double>& w) {                                \
    return FillTriangle<n>(x, y, w);                                                     \
  }
#define QUENVAR_TETRA_RULE(n)                                                            \
  int GetTetraGaussPoints##n(std::vector<double>& x, std::vector<double>& y,             \
                             std::vector<double>& z, std::vector<double>& w) {           \
    return FillTetra<n>(x, y, z, w);                                                     \
  }

QUENVAR_TRIANGLE_RULE(1)
QUENVAR_TRIANGLE_RULE(2)
QUENVAR_TRIANGLE_RULE(3)
QUENVAR_TRIANGLE_RULE(4)
QUENVAR_TRIANGLE_RULE(5)
QUENVAR_TRIANGLE_RULE(6)
QUENVAR_TRIANGLE_RULE(7)
QUENVAR_TRIANGLE_RULE(8)
QUENVAR_TRIANGLE_RULE(9)
QUENVAR_TRIANGLE_RULE(10)
QUENVAR_TRIANGLE_RULE(11)
QUENVAR_TRIANGLE_RULE(12)
QUENVAR_TRIANGLE_RULE(13)

QUENVAR_TETRA_RULE(1)
QUENVAR_TETRA_RULE(2)
QUENVAR_TETRA_RULE(3)
QUENVAR_TETRA_RULE(4)
QUENVAR_TETRA_RULE(5)
QUENVAR_TETRA_RULE(6)
QUENVAR_TETRA_RULE(7)
QUENVAR_TETRA_RULE(8)
QUENVAR_TETRA_RULE(9)
QUENVAR_TETRA_RULE(10)
QUENVAR_TETRA_RULE(11)
QUENVAR_TETRA_RULE(12)
QUENVAR_TETRA_RULE(13)

#undef QUENVAR_TRIANGLE_RULE
#undef QUENVAR_TETRA_RULE

}  // namespace Morvek
