/*
 * Turns one boundary or port triangle into numbers: a reference rule is mapped onto the face, then
 * products of shape functions, normals and mode profiles are summed over the mapped points.
 * MakeTriangleQuadrature comes first, and the mass-matrix, right-hand-side, projection and norm
 * sums read its result. TriangleMassUpper and the two matrix fillers leave out q.scale, so it must
 * reach them through kappa, as FaceMassMatrix arranges. Matrices and vectors over the nodes are
 * ordered in component blocks, with component c of node j at c * n + j.
 */
#include "elements/BoundaryTriangle.h"

#include <cmath>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

#include "elements/MatrixEntry.h"
#include "quadrature/GaussPoints.h"
#include "quadrature/ShapeFunctions.h"

namespace Morvek {

namespace {


Vec3 Sub(const Vec3& a, const Vec3& b) { return Vec3{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 Cross(const Vec3& a, const Vec3& b) {
  return Vec3{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Norm(const Vec3& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

// Fills the reference rule with the given number of points per direction.
void TriangleRule(int pointsPerDirection, std::vector<double>& x, std::vector<double>& y,
                  std::vector<double>& w) {
  switch (pointsPerDirection) {
    case 6: GetTriangleGaussPoints6(x, y, w); return;
    case 8: GetTriangleGaussPoints8(x, y, w); return;
    case 10: GetTriangleGaussPoints10(x, y, w); return;
    case 11: GetTriangleGaussPoints11(x, y, w); return;
    case 12: GetTriangleGaussPoints12(x, y, w); return;
    case 13: GetTriangleGaussPoints13(x, y, w); return;
    default: break;
  }
  // Sizes 7 and 9 end here as well, so a new element family with another rule needs its own case
  // above.
  throw std::logic_error("no triangle rule with " + std::to_string(pointsPerDirection) +
                         " points per direction is used by the boundary elements");
}

// Fills the Lagrange shape table of the given degree at the points.
void TriangleShapes(int degree, Matrix<double>& N, const std::vector<double>& x,
                    const std::vector<double>& y) {
  switch (degree) {
    case 1: CalculateTriangleShapeFunctions1(N, x, y); return;
    case 2: CalculateTriangleShapeFunctions2(N, x, y); return;
    case 3: CalculateTriangleShapeFunctions3(N, x, y); return;
    case 4: CalculateTriangleShapeFunctions4(N, x, y); return;
    default: break;
  }
  throw std::logic_error("no triangle shape table of degree " + std::to_string(degree));
}

}  // namespace

void TriangleShapeDerivatives(int degree, Matrix<double>& dXi, Matrix<double>& dEta,
                              const std::vector<double>& xi, const std::vector<double>& eta) {
  // The five-point difference f'(x) = (f(x - 2h) - 8 f(x - h) + 8 f(x + h)
  // - f(x + 2h)) / 12h is exact for polynomials of degree four and less, so
  // the derivatives of the tables are exact up to rounding.
  const double h = 0.125;
  // Check with f(x) = x at 0: the weighted sum is -0.25 + 1 + 1 - 0.25 = 1.5, and 12h is 1.5,
  // which gives the slope 1.
  const double steps[4] = {-2.0 * h, -h, h, 2.0 * h};
  const double coefficients[4] = {1.0, -8.0, 8.0, -1.0};
  const std::size_t count = xi.size();
  for (int direction = 0; direction < 2; ++direction) {
    Matrix<double>& d = direction == 0 ? dXi : dEta;
    Matrix<double> N;
    for (int s = 0; s < 4; ++s) {
      // Fresh copies for each step keep the shifts from adding up, and only the coordinate of the
      // current direction is moved.
      std::vector<double> x = xi, y = eta;
      std::vector<double>& moved = direction == 0 ? x : y;
      // A shifted point may leave the reference triangle, as xi = 0.1 does when it becomes -0.15;
      // the difference formula needs the shape polynomials there too.
      for (double& v : moved) v += steps[s];
      TriangleShapes(degree, N, x, y);
      // The number of rows is known only once the first table is filled. Starting from a new
      // matrix drops the caller's old contents, which the += below would otherwise build on.
      if (s == 0) {
        d = Matrix<double>();
        d.Resize(N.Rows(), N.Columns());
      }
      for (std::size_t i = 0; i < N.Rows(); ++i)
        for (std::size_t p = 0; p < count; ++p) At(d, i, p) += coefficients[s] * At(N, i, p) / (12.0 * h);
    }
  }
}

Vec3 NodeCoordinates(const ElementGeometry& nodes, int k) {
  const Node& node = *nodes[k];
  return Vec3{node[0], node[1], node[2]};
}

double FlatTriangleArea(const ElementGeometry& nodes) {
  const Vec3 p0 = NodeCoordinates(nodes, 0);
  const Vec3 c = Cross(Sub(NodeCoordinates(nodes, 2), p0), Sub(NodeCoordinates(nodes, 1), p0));
  return 0.5 * Norm(c);
}

void QuadraticSurfaceJacobians(const ElementGeometry& nodes, std::vector<double>& J,
                               const std::vector<double>& xi, const std::vector<double>& eta,
                               std::vector<Vec3>* normals) {
  const std::size_t count = xi.size();
  J.resize(count, 0.0);
  if (normals) normals->assign(count, Vec3{0.0, 0.0, 0.0});
  Vec3 X[6];
  for (int k = 0; k < 6; ++k) X[k] = NodeCoordinates(nodes, k);
  for (std::size_t q = 0; q < count; ++q) {
    const double s = xi[q];
    const double t = eta[q];
    // Derivatives of the six quadratic shape functions along xi and eta.
    const double dXi[6] = {4 * s + 4 * t - 3, 4 * s - 1, 0.0, 4 - 8 * s - 4 * t, 4 * t, -4 * t};
    // Nodes 3, 4 and 5 are the midpoints of edges 0-1, 1-2 and 2-0. The six entries of either
    // array sum to zero, so moving the whole face leaves its tangents unchanged.
    const double dEta[6] = {4 * s + 4 * t - 3, 0.0, 4 * t - 1, -4 * s, 4 * s, 4 - 4 * s - 8 * t};
    Vec3 tXi{0.0, 0.0, 0.0};
    Vec3 tEta{0.0, 0.0, 0.0};
    for (int k = 0; k < 6; ++k) {
      for (int c = 0; c < 3; ++c) {
        tXi[c] += X[k][c] * dXi[k];
        tEta[c] += X[k][c] * dEta[k];
      }
    }
    // The order eta before xi is the one used for flat faces, Cross(e2, e1), so both kinds of face
    // have the same normal direction for the same node order.
    const Vec3 n = Cross(tEta, tXi);
    J[q] = Norm(n);  // |t_eta x t_xi|: independent of orientation
    // Where the map collapses and the Jacobian is 0, the normal stays the zero vector assigned
    // above instead of being divided by zero.
    if (normals && J[q] > 0.0)
      for (int c = 0; c < 3; ++c) (*normals)[q][c] = n[c] / J[q];
  }
}

TriangleQuadrature MakeTriangleQuadrature(const ElementGeometry& nodes, int degree,
                                          int pointsPerDirection, bool curved, bool withShapes) {
  // TriangleFace::Quadrature switches the table on for every curved face, so through it only a
  // wrong degree can end here.
  if (curved && (degree != 2 || !withShapes))
    throw std::logic_error("curved boundary triangles are quadratic and need their shape table");
  TriangleQuadrature q;
  TriangleRule(pointsPerDirection, q.xi, q.eta, q.weight);
  const std::size_t count = q.weight.size();
  if (withShapes) TriangleShapes(degree, q.shapes, q.xi, q.eta);
  q.points.resize(count);
  if (curved) {
    // Isoparametric map: P(q) = sum_i N_i(q) X_i, weights v_q = w_q J(q).
    std::vector<double> jacobians;
    QuadraticSurfaceJacobians(nodes, jacobians, q.xi, q.eta, &q.normals);
    for (std::size_t p = 0; p < count; ++p) {
      Vec3 point{0.0, 0.0, 0.0};
      for (int i = 0; i < 6; ++i) {
        const Vec3 X = NodeCoordinates(nodes, i);
        // The shape table of the field also serves as the geometry map, which is why a curved face
        // must have degree 2.
        const double N = At(q.shapes, i, p);
        for (int c = 0; c < 3; ++c) point[c] += N * X[c];
      }
      q.points[p] = point;
      // The Jacobian varies from point to point and so goes into the weights; scale must then stay
      // 1, or the face size would count twice.
      q.weight[p] *= jacobians[p];
    }
    q.scale = 1.0;
  } else {
    // Flat map: P(q) = P0 + xi (P1 - P0) + eta (P2 - P0), Jacobian 2A.
    const Vec3 p0 = NodeCoordinates(nodes, 0);
    const Vec3 e1 = Sub(NodeCoordinates(nodes, 1), p0);
    const Vec3 e2 = Sub(NodeCoordinates(nodes, 2), p0);
    for (std::size_t p = 0; p < count; ++p)
      for (int c = 0; c < 3; ++c) q.points[p][c] = p0[c] + q.xi[p] * e1[c] + q.eta[p] * e2[c];
    // A right triangle with legs 3 and 4 has area 6 and therefore scale 12; the weights stay those
    // of the reference rule.
    q.scale = FlatTriangleArea(nodes) * 2.0;
    Vec3 n = Cross(e2, e1);
    const double length = Norm(n);
    // A face of zero area gets a zero normal rather than a NaN.
    for (int c = 0; c < 3; ++c) n[c] = length > 0.0 ? n[c] / length : 0.0;
    q.normals.assign(count, n);
  }
  return q;
}

// Needs a quadrature built with its shape table, with at least n rows. Entries below the diagonal
// stay 0, so a reader has to swap the indices for i > j.
std::vector<double> TriangleMassUpper(const TriangleQuadrature& q, int n) {
  std::vector<double> m(static_cast<std::size_t>(n) * n, 0.0);
  const std::size_t count = q.weight.size();
  for (int i = 0; i < n; ++i) {
    for (int j = i; j < n; ++j) {
      double s = 0.0;
      for (std::size_t p = 0; p < count; ++p) s += q.weight[p] * At(q.shapes, i, p) * At(q.shapes, j, p);
      m[static_cast<std::size_t>(i) * n + j] = s;  // m_ij = sum_q w_q N_i N_j
    }
  }
  return m;
}

void FillBlockMassMatrix(Matrix<Complex>& K, int n, Complex kappa, const TriangleQuadrature& q) {
  const std::vector<double> m = TriangleMassUpper(q, n);
  const int size = 3 * n;
  K.Resize(size, size);
  for (int r = 0; r < size; ++r) {
    Vector<Complex>& row = K[r];
    for (int c = 0; c < size; ++c) {
      // Row r belongs to component r / n and node r % n: with n = 6, row 8 is component 1, node 2.
      if (r / n != c / n) {
        row[c] = Complex(0.0, 0.0);  // components are not coupled
        continue;
      }
      const int i = r % n;
      const int j = c % n;
      // Below the diagonal the mirrored entry is read: for n = 6, i = 3 and j = 1 this is m[1 * 6
      // + 3] = m[9].
      const double mij = i <= j ? m[static_cast<std::size_t>(i) * n + j] : m[static_cast<std::size_t>(j) * n + i];
      row[c] = kappa * mij;  // K = kappa * M in each component block
    }
  }
}

void FillTangentialMassMatrix(Matrix<Complex>& K, int n, Complex kappa, const TriangleQuadrature& q) {
  const std::size_t count = q.weight.size();
  const int size = 3 * n;
  K.Resize(size, size);
  for (int a = 0; a < 3; ++a)
    for (int b = a; b < 3; ++b) {
      // The block (a, b): m_ij = sum_q w_q N_i N_j (delta_ab - n_a n_b).
      std::vector<double> projected(count);
      // With the normal (0, 0, 1) the xx and yy blocks keep the full weight, while zz and the
      // mixed blocks become 0, so the matrix does not act on the z component.
      for (std::size_t p = 0; p < count; ++p)
        projected[p] = q.weight[p] * ((a == b ? 1.0 : 0.0) - q.normals[p][a] * q.normals[p][b]);
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
          double m = 0.0;
          for (std::size_t p = 0; p < count; ++p) m += projected[p] * At(q.shapes, i, p) * At(q.shapes, j, p);
          // Only blocks with b >= a are computed. Each value is written together with its mirror
          // image, which fills the lower blocks and keeps K exactly symmetric.
          K[a * n + i][b * n + j] = kappa * m;
          K[b * n + j][a * n + i] = kappa * m;
        }
    }
}

void FaceMassMatrix(const TriangleFace& face, Complex c, FaceComponents components, Matrix<Complex>& K,
                    const char* element) {
  const TriangleQuadrature q = face.Quadrature();
  const Complex kappa = c * q.scale;  // 2A c (flat) or c (curved)
  // On a flat face the area enters through kappa, but on a curved one it sits in the weights, so
  // both have to be tested before K is touched.
  bool finite = std::isfinite(kappa.real()) && std::isfinite(kappa.imag());
  for (double v : q.weight) finite = finite && std::isfinite(v);
  if (!finite) {
    std::ostringstream msg;
    msg << element << ": the boundary matrix is not finite (coefficient " << c << ", face Jacobian "
        << q.scale << ")";
    throw std::runtime_error(msg.str());
  }
  if (components == FaceComponents::Tangential)
    FillTangentialMassMatrix(K, face.NodeCount(), kappa, q);
  else
    FillBlockMassMatrix(K, face.NodeCount(), kappa, q);
}

const Properties& RequireProperties(const boost::shared_ptr<Properties>& properties, const char* element) {
  if (!properties) throw std::invalid_argument(std::string(element) + " has no property set");
  return *properties;
}

Vector<double> ReadVectorProperty(const Properties& properties, const Variable<Vector<double> >& variable,
                                  std::size_t needed, const char* element) {
  Vector<double> value = properties.GetValue(variable);
  // The length is checked before any caller indexes the vector, and the message carries the
  // data-file keyword, such as COMPLEX_IBC for cIBC.
  RequirePropertyLength(value, needed, DataFileKeyword(variable), element);
  return value;
}

PortData ReadPortData(const Properties& properties, std::size_t shapeValues, const char* element) {
  const Vector<double> ibc = ReadVectorProperty(properties, cIBC, 2, element);
  const Vector<double> ibc2 = ReadVectorProperty(properties, cIBC2o, 2, element);
  PortData data;
  // The whole cNF vector is kept; shapeValues is only the least length accepted.
  data.section = ReadVectorProperty(properties, cNF, shapeValues, element);
  data.number = ibc[0];
  data.reference = Vec3{ibc[1], ibc2[0], ibc2[1]};
  data.omega = properties.GetValue(w);
  return data;
}

double CheckedPortNumber(double p) {
  // NaN and infinity are caught first because they would also fail the range test below and be
  // reported as out_of_range instead of invalid_argument.
  if (std::isnan(p) || std::isinf(p)) {
    std::ostringstream msg;
    msg << "port number " << p << " is not a finite number";
    throw std::invalid_argument(msg.str());
  }
  // Truncation toward zero must land in the 32-bit range before it is made.
  if (!(p > -2147483649.0 && p < 2147483648.0)) {
    std::ostringstream msg;
    // The default six digits would print 2147483648 as 2.14748e+09, hiding how close the number is
    // to the limit.
    msg.precision(17);
    msg << "port number " << p << " lies outside the 32-bit integer range";
    throw std::out_of_range(msg.str());
  }
  return p;
}

bool IsWholePortNumber(double p) {
  // This must precede the cast, since converting a double outside the 32-bit range to an integer
  // is undefined in C++.
  CheckedPortNumber(p);
  // 2.0 comes back as 2.0 and is whole; 2.5 truncates to 2 and -0.5 to 0, so neither is.
  return static_cast<double>(static_cast<std::int32_t>(p)) == p;
}

double PortNumberFactor(double p) { return IsWholePortNumber(p) ? 1.0 : 0.5; }

void ZeroRightHandSide(Vector<Complex>& R, int n) {
  R.resize(3 * n, Complex(0.0, 0.0));
  // resize fills only newly added entries, so a reused vector is cleared explicitly.
  for (int k = 0; k < 3 * n; ++k) R[k] = Complex(0.0, 0.0);
}

void PortRightHandSide(Vector<Complex>& R, int n, Complex factor, const TriangleQuadrature& q,
                       const std::vector<Vec3>& profile) {
  R.resize(3 * n, Complex(0.0, 0.0));
  // The sums below use the bare weights, so the face scale enters here, once. profile must hold
  // one vector per rule point.
  const Complex k = factor * q.scale;
  const std::size_t count = q.weight.size();
  for (int j = 0; j < n; ++j) {
    double sigma[3] = {0.0, 0.0, 0.0};
    for (std::size_t p = 0; p < count; ++p) {
      const double wn = q.weight[p] * At(q.shapes, j, p);
      for (int c = 0; c < 3; ++c) sigma[c] += profile[p][c] * wn;  // sum_q e_c w_q N_j
    }
    // Every one of the 3n entries is assigned, so nothing of a reused R survives.
    for (int c = 0; c < 3; ++c) R[c * n + j] = k * sigma[c];
  }
}

Complex PortProjectionSum(const ElementGeometry& nodes, const Properties& properties, int n,
                          const TriangleQuadrature& q, const std::vector<Vec3>& profile) {
  const Properties& props = properties;
  // The nodal values are gathered once, in component blocks, so that the loop over the points need
  // not read the properties again.
  std::vector<Complex> field(3 * static_cast<std::size_t>(n));
  for (int j = 0; j < n; ++j) {
    const Node& node = *nodes[j];
    field[j] = props.GetValue(cEx, node);
    field[n + j] = props.GetValue(cEy, node);
    field[2 * n + j] = props.GetValue(cEz, node);
  }
  Complex sum(0.0, 0.0);
  const std::size_t count = q.weight.size();
  for (std::size_t p = 0; p < count; ++p) {
    Complex E[3] = {Complex(0.0, 0.0), Complex(0.0, 0.0), Complex(0.0, 0.0)};
    for (int j = 0; j < n; ++j) {
      const double N = At(q.shapes, j, p);
      for (int c = 0; c < 3; ++c) E[c] += field[c * n + j] * N;  // E(q) = sum_j N_j E_j
    }
    // The profile is real, so the product needs no conjugate and the phase of the field passes
    // into the sum unchanged.
    sum += (E[0] * profile[p][0] + E[1] * profile[p][1] + E[2] * profile[p][2]) * q.weight[p];
  }
  // The face's own size: on a port of unequal triangles the sums of its
  // triangles are then the integrals over the port, as the excitation is.
  return sum * q.scale;
}

// Uses no shape functions, which lets PortModeNorm ask for a quadrature without the table; density
// needs one value per rule point.
double PortModeNormSum(const TriangleQuadrature& q, const std::vector<double>& density) {
  double s = 0.0;
  for (std::size_t p = 0; p < q.weight.size(); ++p) s += q.weight[p] * density[p];
  return s * q.scale;
}

}  // namespace Morvek
