#include "quadrature/ShapeFunctions.h"

#include <stdexcept>

#include "core/String.h"

namespace Morvek {
namespace {

// Edges and faces of the simplex with V vertices, in local node order. On the
// triangle the one "face" is the triangle itself, whose interior nodes follow
// the rule of a tetrahedron face.
template <int V>
struct Simplex;

template <>
struct Simplex<3> {
  static constexpr int edgeCount = 3;
  static constexpr int edges[3][2] = {{0, 1}, {1, 2}, {2, 0}};
  static constexpr int faceCount = 1;
  static constexpr int faces[1][3] = {{0, 1, 2}};
  static constexpr bool hasCellNode = false;
};

template <>
struct Simplex<4> {
  static constexpr int edgeCount = 6;
  static constexpr int edges[6][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
  static constexpr int faceCount = 4;
  static constexpr int faces[4][3] = {{0, 1, 2}, {0, 1, 3}, {1, 2, 3}, {0, 2, 3}};
  static constexpr bool hasCellNode = true;
};

// Number of nodes of degree k on the simplex with V vertices.
constexpr int NodeCount(int V, int k) {
  return V == 3 ? (k + 1) * (k + 2) / 2 : (k + 1) * (k + 2) * (k + 3) / 6;
}

// Barycentric coordinates L of one point and the factors f_m = k L - m that
// its shape functions of degree k share.
template <int V>
struct PointFactors {
  double L[V];
  double f1[V];
  double f2[V];
  double f3[V];

  PointFactors(int k, double x, double y, double z) {
    if constexpr (V == 4) {
      L[0] = ((1.0 - x) - y) - z;  // L0 = 1 - x - y - z
      L[3] = z;
    } else {
      L[0] = (1.0 - x) - y;        // L0 = 1 - x - y
    }
    L[1] = x;
    L[2] = y;
    for (int a = 0; a < V; ++a) {
      const double kL = k * L[a];
      f1[a] = kL - 1.0;
      f2[a] = kL - 2.0;
      f3[a] = kL - 3.0;
    }
  }
};

// The shape functions of degree k at one point, in node order. Products of
// coordinates are formed from the left with the lower index first.
template <int V, int k>
void ShapeValues(const PointFactors<V>& p, double* N) {
  using S = Simplex<V>;
  const double* L = p.L;
  const double* f1 = p.f1;
  const double* f2 = p.f2;
  const double* f3 = p.f3;
  int f = 0;
  for (int a = 0; a < V; ++a) {
    if constexpr (k == 1) N[f++] = L[a];
    if constexpr (k == 2) N[f++] = L[a] * f1[a];                             // L (2L - 1)
    if constexpr (k == 3) N[f++] = 0.5 * L[a] * f1[a] * f2[a];               // L (3L - 1)(3L - 2) / 2
    if constexpr (k == 4) N[f++] = (1.0 / 6.0) * L[a] * f1[a] * f2[a] * f3[a];  // L (4L - 1)(4L - 2)(4L - 3) / 6
  }
  if constexpr (k >= 2) {
    for (int e = 0; e < S::edgeCount; ++e) {
      // Inner nodes from vertex a towards vertex b.
      const int a = S::edges[e][0], b = S::edges[e][1];
      const int lo = a < b ? a : b, hi = a < b ? b : a;
      if constexpr (k == 2) N[f++] = 4.0 * L[lo] * L[hi];                  // 4 La Lb
      if constexpr (k == 3) {
        N[f++] = 4.5 * L[lo] * L[hi] * f1[a];                              // (9/2) La Lb (3La - 1)
        N[f++] = 4.5 * L[lo] * L[hi] * f1[b];
      }
      if constexpr (k == 4) {
        N[f++] = (8.0 / 3.0) * L[lo] * L[hi] * f1[a] * f2[a];              // (8/3) La Lb (4La - 1)(4La - 2)
        N[f++] = 4.0 * L[lo] * L[hi] * f1[lo] * f1[hi];                    // 4 La Lb (4La - 1)(4Lb - 1)
        N[f++] = (8.0 / 3.0) * L[lo] * L[hi] * f1[b] * f2[b];
      }
    }
  }
  if constexpr (k >= 3) {
    for (int t = 0; t < S::faceCount; ++t) {
      const int a = S::faces[t][0], b = S::faces[t][1], c = S::faces[t][2];
      if constexpr (k == 3) N[f++] = 27.0 * L[a] * L[b] * L[c];            // 27 La Lb Lc
      if constexpr (k == 4) {
        for (const int near : {a, b, c}) {
          N[f++] = 32.0 * L[a] * L[b] * L[c] * f1[near];                   // 32 La Lb Lc (4La - 1)
        }
      }
    }
  }
  if constexpr (S::hasCellNode && k == 4) {
    N[f++] = 256.0 * L[0] * L[1] * L[2] * L[3];                            // 256 L0 L1 L2 L3
  }
}

// The shared loop of every table: check the point lists, resize N, and
// write column p from the shape values at point p.
template <int V, int k>
void Tabulate(const char* name, Matrix<double>& N, const std::vector<double>& x,
              const std::vector<double>& y, const std::vector<double>* z) {
  constexpr int nfun = NodeCount(V, k);
  const std::size_t npoints = x.size();
  if (y.size() < npoints || (z != nullptr && z->size() < npoints)) {
    String message;
    message << name << ": " << static_cast<unsigned long>(npoints) << " x coordinates but "
            << static_cast<unsigned long>(y.size()) << " y";
    if (z != nullptr) message << " and " << static_cast<unsigned long>(z->size()) << " z";
    message << " coordinates";
    throw std::invalid_argument(message);
  }
  N.Resize(nfun, static_cast<unsigned>(npoints));
  double values[nfun];
  for (std::size_t p = 0; p < npoints; ++p) {
    const PointFactors<V> factors(k, x[p], y[p], z != nullptr ? (*z)[p] : 0.0);
    ShapeValues<V, k>(factors, values);
    for (int f = 0; f < nfun; ++f) N.Entry(f, static_cast<unsigned>(p)) = values[f];
  }
}

}  // namespace

void CalculateTetraShapeFunctions1(Matrix<double>& N, const std::vector<double>& x,
                                   const std::vector<double>& y, const std::vector<double>& z) {
  Tabulate<4, 1>("CalculateTetraShapeFunctions1", N, x, y, &z);
}
void CalculateTetraShapeFunctions2(Matrix<double>& N, const std::vector<double>& x,
                                   const std::vector<double>& y, const std::vector<double>& z) {
  Tabulate<4, 2>("CalculateTetraShapeFunctions2", N, x, y, &z);
}
void CalculateTetraShapeFunctions3(Matrix<double>& N, const std::vector<double>& x,
                                   const std::vector<double>& y, const std::vector<double>& z) {
  Tabulate<4, 3>("CalculateTetraShapeFunctions3", N, x, y, &z);
}
void CalculateTetraShapeFunctions4(Matrix<double>& N, const std::vector<double>& x,
                                   const std::vector<double>& y, const std::vector<double>& z) {
  Tabulate<4, 4>("CalculateTetraShapeFunctions4", N, x, y, &z);
}

void CalculateTriangleShapeFunctions1(Matrix<double>& N, const std::vector<double>& x,
                                      const std::vector<double>& y) {
  Tabulate<3, 1>("CalculateTriangleShapeFunctions1", N, x, y, nullptr);
}
void CalculateTriangleShapeFunctions2(Matrix<double>& N, const std::vector<double>& x,
                                      const std::vector<double>& y) {
  Tabulate<3, 2>("CalculateTriangleShapeFunctions2", N, x, y, nullptr);
}
void CalculateTriangleShapeFunctions3(Matrix<double>& N, const std::vector<double>& x,
                                      const std::vector<double>& y) {
  Tabulate<3, 3>("CalculateTriangleShapeFunctions3", N, x, y, nullptr);
}
void CalculateTriangleShapeFunctions4(Matrix<double>& N, const std::vector<double>& x,
                                      const std::vector<double>& y) {
  Tabulate<3, 4>("CalculateTriangleShapeFunctions4", N, x, y, nullptr);
}

}  // namespace Morvek
