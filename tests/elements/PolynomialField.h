#ifndef QUENVAR_TESTS_ELEMENTS_POLYNOMIALFIELD_H
#define QUENVAR_TESTS_ELEMENTS_POLYNOMIALFIELD_H

#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "TetraFixture.h"

namespace quenvar_test {

// A vector field of degree p: a sum of terms c (g . x + h)^p along one
// Cartesian component each, with its curl and divergence in closed form.
struct PowerField {
  struct Term {
    int component;
    Vec3 g;
    double h, c;
  };
  int degree;
  std::vector<Term> terms;

  Vec3 Value(const Vec3& p) const {
    Vec3 v{0.0, 0.0, 0.0};
    for (const Term& t : terms) v[t.component] += t.c * std::pow(Linear(t, p), degree);
    return v;
  }
  // d(field component i) / d(x_j).
  double Derivative(const Vec3& p, int i, int j) const {
    double d = 0.0;
    for (const Term& t : terms)
      if (t.component == i) d += t.c * degree * t.g[j] * std::pow(Linear(t, p), degree - 1);
    return d;
  }
  Vec3 Curl(const Vec3& p) const {
    return Vec3{Derivative(p, 2, 1) - Derivative(p, 1, 2), Derivative(p, 0, 2) - Derivative(p, 2, 0),
                Derivative(p, 1, 0) - Derivative(p, 0, 1)};
  }
  double Divergence(const Vec3& p) const {
    return Derivative(p, 0, 0) + Derivative(p, 1, 1) + Derivative(p, 2, 2);
  }

 private:
  static double Linear(const Term& t, const Vec3& p) {
    return t.g[0] * p[0] + t.g[1] * p[1] + t.g[2] * p[2] + t.h;
  }
};

// A field of the degree with every component, curl and divergence nonzero.
inline PowerField FieldOfDegree(int degree) {
  return PowerField{degree,
                    {{0, {0.3, 1.0, -0.5}, 0.2, 1.0},
                     {1, {-0.7, 0.2, 1.0}, -0.1, 0.8},
                     {2, {1.0, 0.4, 0.3}, 0.3, -1.2},
                     {0, {0.5, -0.2, 0.9}, -0.4, 0.6}}};
}

// Gauss-Legendre points and weights on [0, 1], by Newton's iteration on the
// Legendre polynomial.
inline void GaussLegendre01(int n, std::vector<double>& x, std::vector<double>& w) {
  x.assign(n, 0.0);
  w.assign(n, 0.0);
  for (int i = 0; i < n; ++i) {
    double t = std::cos(3.141592653589793 * (i + 0.75) / (n + 0.5));
    double derivative = 0.0;
    for (int iteration = 0; iteration < 100; ++iteration) {
      double p0 = 1.0, p1 = t;
      for (int k = 2; k <= n; ++k) {
        const double p2 = ((2 * k - 1) * t * p1 - (k - 1) * p0) / k;
        p0 = p1;
        p1 = p2;
      }
      derivative = n * (t * p1 - p0) / (t * t - 1.0);
      const double step = p1 / derivative;
      t -= step;
      if (std::fabs(step) < 1e-16) break;
    }
    x[i] = 0.5 * (1.0 - t);
    w[i] = 1.0 / ((1.0 - t * t) * derivative * derivative);
  }
}

// The integral of f over the straight tetrahedron of the vertices with the
// collapsed product of n-point Gauss rules: exact for polynomials of degree
// up to 2n - 3.
inline double IntegrateOverTetrahedron(const Vec3 vertex[4], int n,
                                       const std::function<double(const Vec3&)>& f) {
  std::vector<double> x, w;
  GaussLegendre01(n, x, w);
  Vec3 e[3];
  for (int k = 0; k < 3; ++k)
    for (int c = 0; c < 3; ++c) e[k][c] = vertex[k + 1][c] - vertex[0][c];
  const double det = e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) -
                     e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
                     e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
  double sum = 0.0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k) {
        // (u, v, t) in the unit cube onto the reference tetrahedron.
        const double a = x[i], b = x[j] * (1.0 - a), c = x[k] * (1.0 - a - b);
        const double weight = w[i] * w[j] * w[k] * (1.0 - a) * (1.0 - a) * (1.0 - x[j]);
        Vec3 p;
        for (int d = 0; d < 3; ++d) p[d] = vertex[0][d] + a * e[0][d] + b * e[1][d] + c * e[2][d];
        sum += weight * f(p);
      }
  return sum * std::fabs(det);
}

}  // namespace quenvar_test

#endif
