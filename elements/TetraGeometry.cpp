/*
 * Supplies the tetrahedron geometry and shape-function derivatives used by the elements.
 * Straight-sided elements go from cofactor vectors to constant barycentric gradients, which
 * FlatShapeFunctionsDerivatives combines with partials in the L_i. Curved ten-node elements go
 * from local derivatives to a Jacobian at each point, then to its determinant or inverse. Both
 * paths share one node order: vertices, edge nodes, face nodes, then the interior node. The edge
 * and face tables, the partials and the node coordinates must keep that order together.
 */
#include "elements/TetraGeometry.h"

#include <cassert>
#include <cmath>
#include <sstream>
#include <stdexcept>

#include "elements/MatrixEntry.h"

namespace Morvek {
namespace Tetra {

// The direction of an edge matters from degree 3 on, where its nodes run from the first vertex to
// the second. Edge 2 is (2, 0), so its first node lies nearer vertex 2.
const int Edges[6][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
const int Faces[4][3] = {{0, 1, 2}, {0, 1, 3}, {1, 2, 3}, {0, 2, 3}};

namespace {

// Nearest doubles to 128/3, 44/3 and 16/3.
constexpr double C1 = 42.666666666666664;
constexpr double C2 = 14.666666666666666;
constexpr double C3 = 5.333333333333333;

// k counts from 0 here, unlike in NodeCoordinate, and the bounds test is an assert, which vanishes
// when NDEBUG is defined. Callers must supply enough nodes.
inline double X(const Nodes& nodes, int k, int c) {
  assert(static_cast<std::size_t>(k) < nodes.size() && nodes[k]);
  return (*nodes[k])[c];
}

// Cofactor vectors A_i of the four vertices: A_i / det is grad L_i.
void Cofactors(const Nodes& nodes, double a[4][3]) {
  // Each vector is normal to the face opposite its vertex, with twice that face's area as its
  // length. The four vectors sum to zero, as the gradients must because the L_i sum to one.
  double p[4][3];
  for (int k = 0; k < 4; ++k)
    for (int c = 0; c < 3; ++c) p[k][c] = X(nodes, k, c);
  auto cross = [](const double* u0, const double* u1, const double* v0, const double* v1,
                  double* out) {
    const double u[3] = {u1[0] - u0[0], u1[1] - u0[1], u1[2] - u0[2]};
    const double v[3] = {v1[0] - v0[0], v1[1] - v0[1], v1[2] - v0[2]};
    out[0] = u[1] * v[2] - u[2] * v[1];
    out[1] = u[2] * v[0] - u[0] * v[2];
    out[2] = u[0] * v[1] - u[1] * v[0];
  };
  // The factor order fixes the signs. For P0 at the origin and P1, P2, P3 at the unit points of x,
  // y, z it gives A0 = (-1, -1, -1), A1 = (1, 0, 0), A2 = (0, 1, 0) and A3 = (0, 0, 1), with
  // determinant 1.
  cross(p[1], p[3], p[1], p[2], a[0]);  // A0 = (P3 - P1) x (P2 - P1)
  cross(p[0], p[2], p[0], p[3], a[1]);  // A1 = (P2 - P0) x (P3 - P0)
  cross(p[0], p[3], p[0], p[1], a[2]);  // A2 = (P3 - P0) x (P1 - P0)
  cross(p[0], p[1], p[0], p[2], a[3]);  // A3 = (P1 - P0) x (P2 - P0)
}

// dN_f / dL_i of every shape function of the degree at one point.
void BarycentricPartials(int degree, const double l[4], double (*p)[4]) {
  // The four L_i are treated as independent variables; the caller applies the chain rule. p needs
  // NodeCount(degree) rows, 35 at degree 4.
  const std::size_t n = NodeCount(degree);
  // The cases below write only the partials that can differ from zero, so the rest must be cleared
  // for each point.
  for (std::size_t f = 0; f < n; ++f) p[f][0] = p[f][1] = p[f][2] = p[f][3] = 0.0;
  switch (degree) {
    case 1:
      for (int i = 0; i < 4; ++i) p[i][i] = 1.0;
      break;
    case 2:
      // From N_i = L_i (2 L_i - 1), and N = 4 L_a L_b for the edge nodes; the vertex partial is 3
      // at its own vertex and -1 at the others.
      for (int i = 0; i < 4; ++i) p[i][i] = 4.0 * l[i] - 1.0;
      for (int e = 0; e < 6; ++e) {
        const int a = Edges[e][0], b = Edges[e][1];
        p[4 + e][a] = 4.0 * l[b];
        p[4 + e][b] = 4.0 * l[a];
      }
      break;
    case 3:
      // From N_i = L_i (3 L_i - 1)(3 L_i - 2) / 2, which is 1 at its vertex and 0 where L_i is 0,
      // 1/3 or 2/3.
      for (int i = 0; i < 4; ++i) p[i][i] = 13.5 * l[i] * l[i] - 9.0 * l[i] + 1.0;
      for (int e = 0; e < 6; ++e) {
        const int a = Edges[e][0], b = Edges[e][1];
        // nearA belongs to N = 4.5 L_a L_b (3 L_a - 1), which is 1 at L_a = 2/3, L_b = 1/3. nearB
        // is the same with a and b exchanged, and so takes the second row of the edge.
        const double lab27 = 27.0 * l[a] * l[b];
        double* nearA = p[4 + 2 * e];
        double* nearB = p[5 + 2 * e];
        nearA[a] = lab27 - 4.5 * l[b];
        nearA[b] = 13.5 * l[a] * l[a] - 4.5 * l[a];
        nearB[a] = 13.5 * l[b] * l[b] - 4.5 * l[b];
        nearB[b] = lab27 - 4.5 * l[a];
      }
      for (int f = 0; f < 4; ++f) {
        const int a = Faces[f][0], b = Faces[f][1], c = Faces[f][2];
        // From N = 27 L_a L_b L_c, equal to 1 at the face centroid. Rows 16 to 19 follow 4 vertex
        // and 12 edge nodes.
        p[16 + f][a] = 27.0 * l[b] * l[c];
        p[16 + f][b] = 27.0 * l[a] * l[c];
        p[16 + f][c] = 27.0 * l[a] * l[b];
      }
      break;
    case 4:
      // From N_i = L_i (4 L_i - 1)(4 L_i - 2)(4 L_i - 3) / 6, multiplied out before
      // differentiating.
      for (int i = 0; i < 4; ++i)
        p[i][i] = C1 * l[i] * l[i] * l[i] - 48.0 * l[i] * l[i] + C2 * l[i] - 1.0;
      for (int e = 0; e < 6; ++e) {
        const int a = Edges[e][0], b = Edges[e][1];
        const double la = l[a], lb = l[b];
        // Three nodes per edge, at L_a = 3/4, 1/2 and 1/4. The near ones come from N = (8/3) L_a
        // L_b (4 L_a - 1)(4 L_a - 2) and its mirror, the middle one from 4 L_a L_b (4 L_a - 1)(4
        // L_b - 1).
        double* nearA = p[4 + 3 * e];
        double* middle = p[5 + 3 * e];
        double* nearB = p[6 + 3 * e];
        nearA[a] = 128.0 * la * la * lb - 64.0 * la * lb + C3 * lb;
        nearA[b] = C1 * la * la * la - 32.0 * la * la + C3 * la;
        middle[a] = 128.0 * la * lb * lb - 32.0 * la * lb - 16.0 * lb * lb + 4.0 * lb;
        middle[b] = 128.0 * la * la * lb - 32.0 * la * lb - 16.0 * la * la + 4.0 * la;
        nearB[a] = C1 * lb * lb * lb - 32.0 * lb * lb + C3 * lb;
        nearB[b] = 128.0 * la * lb * lb - 64.0 * la * lb + C3 * la;
      }
      for (int f = 0; f < 4; ++f) {
        const int* v = Faces[f];
        const double product = 256.0 * l[v[0]] * l[v[1]] * l[v[2]];
        for (int t = 0; t < 3; ++t) {
          // The node of face vertex m; o and q are the face's other vertices.
          const int m = v[t], o = v[(t + 1) % 3], q = v[(t + 2) % 3];
          // From N = 32 L_m L_o L_q (4 L_m - 1), which is 1 at L_m = 1/2, L_o = L_q = 1/4. Face
          // rows start at 4 + 6 * 3 = 22 and end at 33.
          double* node = p[22 + 3 * f + t];
          node[m] = product - 32.0 * l[o] * l[q];
          node[o] = 128.0 * l[m] * l[m] * l[q] - 32.0 * l[m] * l[q];
          node[q] = 128.0 * l[m] * l[m] * l[o] - 32.0 * l[m] * l[o];
        }
      }
      // The interior function 256 L_0 L_1 L_2 L_3 is 1 at the centroid and zero on all four faces.
      p[34][0] = 256.0 * l[1] * l[2] * l[3];
      p[34][1] = 256.0 * l[0] * l[2] * l[3];
      p[34][2] = 256.0 * l[0] * l[1] * l[3];
      p[34][3] = 256.0 * l[0] * l[1] * l[2];
      break;
  }
}

// Keeps the degree within the cases of BarycentricPartials and its row count within the 35 rows
// reserved by FlatShapeFunctionsDerivatives.
void RequireDegree(int degree) {
  if (degree < 1 || degree > 4) {
    std::ostringstream message;
    message << "tetrahedron shape functions of degree " << degree << " do not exist";
    throw std::invalid_argument(message.str());
  }
}

// xi sets the number of points, so a shorter eta or zeta would be read past its end; longer ones
// pass and their extra entries are ignored.
void RequirePoints(const std::vector<double>& xi, const std::vector<double>& eta,
                   const std::vector<double>& zeta) {
  if (eta.size() < xi.size() || zeta.size() < xi.size())
    throw std::invalid_argument("tetrahedron point lists of unequal length");
}

// Jacobian J[r][s] = sum_j X_j[r] dN_j/ds of the quadratic map at point p.
void QuadraticJacobian(const Nodes& nodes, const Matrix<double>& dxi, const Matrix<double>& deta,
                       const Matrix<double>& dzeta, std::size_t p, double j[3][3]) {
  // Cleared first because the node loop accumulates. The node list must hold at least ten nodes in
  // the shared order, and the derivative tables must have a column p.
  for (int r = 0; r < 3; ++r) j[r][0] = j[r][1] = j[r][2] = 0.0;
  for (int node = 0; node < 10; ++node) {
    const double d[3] = {At(dxi, node, p), At(deta, node, p), At(dzeta, node, p)};
    for (int r = 0; r < 3; ++r) {
      const double x = X(nodes, node, r);
      for (int s = 0; s < 3; ++s) j[r][s] += x * d[s];
    }
  }
}

inline double Determinant3(const double j[3][3]) {
  return j[0][0] * j[1][1] * j[2][2] + j[0][1] * j[1][2] * j[2][0] + j[0][2] * j[1][0] * j[2][1] -
         j[0][0] * j[1][2] * j[2][1] - j[0][1] * j[1][0] * j[2][2] - j[0][2] * j[1][1] * j[2][0];
}

}  // namespace

// Gives 4, 10, 20 and 35 nodes for degrees 1 to 4 and throws for other degrees.
std::size_t NodeCount(int degree) {
  RequireDegree(degree);
  return static_cast<std::size_t>((degree + 1) * (degree + 2) * (degree + 3) / 6);
}

// Equals plus or minus 6 V, the sign depending on the vertex numbering: exchanging two vertices
// negates it. Unlike BarycentricGradients, it accepts a flat tetrahedron and returns its zero.
double SignedDeterminant(const Nodes& nodes) {
  double a[4][3];
  Cofactors(nodes, a);
  // D = (P3 - P0) . ((P1 - P0) x (P2 - P0))
  double d = 0.0;
  for (int c = 0; c < 3; ++c) d += (X(nodes, 3, c) - X(nodes, 0, c)) * a[3][c];
  return d;
}

double Volume(const Nodes& nodes) { return std::fabs(SignedDeterminant(nodes)) / 6.0; }

// Fills three blocks of four, x, y and z, so dL_2/dy is gradients[4 * 1 + 2], entry 6.
void BarycentricGradients(const Nodes& nodes, double gradients[12]) {
  double a[4][3];
  Cofactors(nodes, a);
  double d = 0.0;
  for (int c = 0; c < 3; ++c) d += (X(nodes, 3, c) - X(nodes, 0, c)) * a[3][c];
  // Only an exactly zero or non-finite determinant is refused; a nearly flat tetrahedron passes
  // and gives very large gradients.
  if (!(d != 0.0) || !std::isfinite(d)) {
    std::ostringstream message;
    message << "degenerate tetrahedron: det(P1 - P0, P2 - P0, P3 - P0) = " << d;
    throw std::invalid_argument(message.str());
  }
  const double s = 1.0 / d;  // grad L_i = A_i / D, whatever the vertex numbering
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 4; ++i) gradients[4 * c + i] = s * a[i][c];
}

// k counts from 1 and c from 0, so (1, 2) is the z coordinate of the first node. The range and
// null tests run in each build, ahead of the assert in X.
double NodeCoordinate(const Nodes& nodes, int k, int c) {
  if (k < 1 || static_cast<std::size_t>(k) > nodes.size() || !nodes[k - 1]) {
    std::ostringstream message;
    message << "node index " << k << " outside the element's node list of " << nodes.size()
            << " nodes";
    throw std::out_of_range(message.str());
  }
  return X(nodes, k - 1, c);
}

// Maps the local point through the four vertices alone, so edge nodes of a curved element have no
// effect. The distance is taken in the xy plane from the line x = 20, y = 5 parallel to z: a point
// at (23, 9) gives 5 whatever its z.
double DistanceToAxis(const Nodes& nodes, double xi, double eta, double zeta) {
  const double x = (X(nodes, 1, 0) - X(nodes, 0, 0)) * xi + (X(nodes, 2, 0) - X(nodes, 0, 0)) * eta +
                   (X(nodes, 3, 0) - X(nodes, 0, 0)) * zeta + X(nodes, 0, 0);
  const double y = (X(nodes, 1, 1) - X(nodes, 0, 1)) * xi + (X(nodes, 2, 1) - X(nodes, 0, 1)) * eta +
                   (X(nodes, 3, 1) - X(nodes, 0, 1)) * zeta + X(nodes, 0, 1);
  return std::sqrt((x - 20.0) * (x - 20.0) + (y - 5.0) * (y - 5.0));
}

// Lists the reference position of each node in the row order of BarycentricPartials, so that shape
// function f is 1 at entry f. Both must change together.
void NodeLocalCoordinates(int degree, std::vector<double>& xi, std::vector<double>& eta,
                          std::vector<double>& zeta) {
  static const double vertex[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const std::size_t n = NodeCount(degree);
  xi.assign(n, 0.0);
  eta.assign(n, 0.0);
  zeta.assign(n, 0.0);
  std::size_t node = 0;
  // Writes one node and advances the index, so the order of the calls below is the node numbering.
  auto put = [&](const double p[3]) {
    xi[node] = p[0];
    eta[node] = p[1];
    zeta[node] = p[2];
    ++node;
  };
  for (int i = 0; i < 4; ++i) put(vertex[i]);
  for (int e = 0; e < 6; ++e) {
    const double* a = vertex[Edges[e][0]];
    const double* b = vertex[Edges[e][1]];
    // Runs degree - 1 times, so not at all at degree 1. Degree 3 puts nodes 4 and 5 of edge (0, 1)
    // at xi = 1/3 and 2/3.
    for (int s = 1; s < degree; ++s) {
      const double t = static_cast<double>(s) / degree;  // (1 - s/k) V_a + (s/k) V_b
      const double p[3] = {(1 - t) * a[0] + t * b[0], (1 - t) * a[1] + t * b[1],
                           (1 - t) * a[2] + t * b[2]};
      put(p);
    }
  }
  if (degree == 3) {
    for (int f = 0; f < 4; ++f) {
      double p[3];
      for (int c = 0; c < 3; ++c)
        p[c] = (vertex[Faces[f][0]][c] + vertex[Faces[f][1]][c] + vertex[Faces[f][2]][c]) / 3.0;
      put(p);
    }
  } else if (degree == 4) {
    for (int f = 0; f < 4; ++f) {
      for (int t = 0; t < 3; ++t) {
        const double* m = vertex[Faces[f][t]];
        const double* o = vertex[Faces[f][(t + 1) % 3]];
        const double* q = vertex[Faces[f][(t + 2) % 3]];
        double p[3];
        // Weights 1/2, 1/4, 1/4 place the node nearest vertex m. The first node of face (0, 1, 2)
        // is (0.25, 0.25, 0), number 22.
        for (int c = 0; c < 3; ++c) p[c] = m[c] / 2.0 + (o[c] + q[c]) / 4.0;
        put(p);
      }
    }
    const double centre[3] = {0.25, 0.25, 0.25};
    put(centre);
  }
}

void FlatShapeFunctionsDerivatives(int degree, const double gradients[12], Matrix<double>& dx,
                                   Matrix<double>& dy, Matrix<double>& dz,
                                   const std::vector<double>& xi, const std::vector<double>& eta,
                                   const std::vector<double>& zeta) {
  const std::size_t n = NodeCount(degree);
  const std::size_t points = xi.size();
  // At degree 1 the derivatives are constant and the coordinates are never read, so eta and zeta
  // may be empty there.
  if (degree > 1) RequirePoints(xi, eta, zeta);
  dx.Resize(n, points);
  dy.Resize(n, points);
  dz.Resize(n, points);
  // Sized for the largest case, degree 4; lower degrees use the leading rows.
  double partials[35][4];
  for (std::size_t q = 0; q < points; ++q) {
    double l[4] = {0.0, 0.0, 0.0, 0.0};
    if (degree > 1) {
      // The local coordinates are L_1, L_2 and L_3 themselves; L_0 is what remains to make the sum
      // one.
      l[1] = xi[q];
      l[2] = eta[q];
      l[3] = zeta[q];
      l[0] = ((1.0 - xi[q]) - eta[q]) - zeta[q];
    }
    BarycentricPartials(degree, l, partials);
    for (std::size_t f = 0; f < n; ++f) {
      // dN_f/dx_c = sum_i dN_f/dL_i * dL_i/dx_c
      double d[3] = {0.0, 0.0, 0.0};
      for (int i = 0; i < 4; ++i) {
        const double pf = partials[f][i];
        // Zero partials add nothing, and many are zero: a vertex function depends on a single L_i.
        if (pf == 0.0) continue;
        for (int c = 0; c < 3; ++c) d[c] += pf * gradients[4 * c + i];
      }
      At(dx, f, q) = d[0];
      At(dy, f, q) = d[1];
      At(dz, f, q) = d[2];
    }
  }
}

// Differentiates with L_0 = 1 - xi - eta - zeta substituted, so each local derivative of L_0
// brings a factor -1. That turns 4 L_0 - 1 into the 1 - 4 L_0 of vertex 0. The ten entries of each
// column sum to zero because the shape functions sum to one, a quick check after any edit.
void QuadraticLocalDerivatives(Matrix<double>& dxi, Matrix<double>& deta, Matrix<double>& dzeta,
                               const std::vector<double>& xi, const std::vector<double>& eta,
                               const std::vector<double>& zeta) {
  RequirePoints(xi, eta, zeta);
  const std::size_t points = xi.size();
  dxi.Resize(10, points);
  deta.Resize(10, points);
  dzeta.Resize(10, points);
  for (std::size_t q = 0; q < points; ++q) {
    const double x = xi[q], y = eta[q], z = zeta[q];
    const double l0 = ((1.0 - x) - y) - z;
    const double rows[10][3] = {
        {1.0 - 4.0 * l0, 1.0 - 4.0 * l0, 1.0 - 4.0 * l0},  // vertex 0
        {4.0 * x - 1.0, 0.0, 0.0},                         // vertex 1
        {0.0, 4.0 * y - 1.0, 0.0},                         // vertex 2
        {0.0, 0.0, 4.0 * z - 1.0},                         // vertex 3
        {4.0 * l0 - 4.0 * x, -4.0 * x, -4.0 * x},          // edge (0,1)
        {4.0 * y, 4.0 * x, 0.0},                           // edge (1,2)
        {-4.0 * y, 4.0 * l0 - 4.0 * y, -4.0 * y},          // edge (2,0)
        {-4.0 * z, -4.0 * z, 4.0 * l0 - 4.0 * z},          // edge (0,3)
        {4.0 * z, 0.0, 4.0 * x},                           // edge (1,3)
        {0.0, 4.0 * z, 4.0 * y}};                          // edge (2,3)
    for (int f = 0; f < 10; ++f) {
      At(dxi, f, q) = rows[f][0];
      At(deta, f, q) = rows[f][1];
      At(dzeta, f, q) = rows[f][2];
    }
  }
}

// Returns signed values, negative where the numbering reverses the orientation; a caller that
// wants a volume measure takes the absolute value itself. With straight edges and midpoint edge
// nodes each value equals SignedDeterminant.
void QuadraticJacobianDeterminants(const Nodes& nodes, std::vector<double>& determinants,
                                   const std::vector<double>& xi, const std::vector<double>& eta,
                                   const std::vector<double>& zeta) {
  Matrix<double> dxi, deta, dzeta;
  QuadraticLocalDerivatives(dxi, deta, dzeta, xi, eta, zeta);
  determinants.resize(xi.size(), 0.0);
  for (std::size_t q = 0; q < xi.size(); ++q) {
    double j[3][3];
    QuadraticJacobian(nodes, dxi, deta, dzeta, q, j);
    determinants[q] = Determinant3(j);
  }
}

// Turns local derivatives into x, y, z derivatives with the inverse Jacobian of each point, since
// the map of a curved element is not constant. A negative determinant is accepted, because the
// sign cancels against the cofactors.
void QuadraticShapeFunctionsDerivatives(const Nodes& nodes, Matrix<double>& dx,
                                        Matrix<double>& dy, Matrix<double>& dz,
                                        const std::vector<double>& xi,
                                        const std::vector<double>& eta,
                                        const std::vector<double>& zeta) {
  Matrix<double> a, b, c;
  QuadraticLocalDerivatives(a, b, c, xi, eta, zeta);
  const std::size_t points = xi.size();
  dx.Resize(10, points);
  dy.Resize(10, points);
  dz.Resize(10, points);
  for (std::size_t q = 0; q < points; ++q) {
    double j[3][3];
    QuadraticJacobian(nodes, a, b, c, q, j);
    const double det = Determinant3(j);
    // The determinant is about to be divided by, so a singular point stops the call; columns of
    // earlier points have already been written.
    if (!(det != 0.0) || !std::isfinite(det)) {
      std::ostringstream message;
      message << "curved tetrahedron with a singular map: Jacobian determinant " << det
              << " at (" << xi[q] << ", " << eta[q] << ", " << zeta[q] << ")";
      throw std::invalid_argument(message.str());
    }
    const double h = 1.0 / det;
    // m[r][s] = ds/dr, the transposed inverse of the Jacobian, by cofactors.
    double m[3][3];
    for (int r = 0; r < 3; ++r)
      for (int s = 0; s < 3; ++s) {
        // Cyclic indices build the cofactor signs in, so no factor (-1)^(r + s) is needed. For r =
        // 0, s = 1 the entry is (j[1][2] j[2][0] - j[1][0] j[2][2]) / det.
        const int s1 = (s + 1) % 3, s2 = (s + 2) % 3, r1 = (r + 1) % 3, r2 = (r + 2) % 3;
        m[r][s] = (j[r1][s1] * j[r2][s2] - j[r1][s2] * j[r2][s1]) * h;
      }
    for (int f = 0; f < 10; ++f) {
      const double d[3] = {At(a, f, q), At(b, f, q), At(c, f, q)};
      At(dx, f, q) = m[0][0] * d[0] + m[0][1] * d[1] + m[0][2] * d[2];
      At(dy, f, q) = m[1][0] * d[0] + m[1][1] * d[1] + m[1][2] * d[2];
      At(dz, f, q) = m[2][0] * d[0] + m[2][1] * d[1] + m[2][2] * d[2];
    }
  }
}

}  // namespace Tetra
}  // namespace Morvek
