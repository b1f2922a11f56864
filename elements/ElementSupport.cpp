/*
 * Builds local matrices, source vectors and the recovered magnetic field of tetrahedral elements
 * from a property set and shape tables. Shape-function products are first integrated into a
 * TetraForms, by quadrature, by mapping reference integrals or in closed form; the assembly
 * functions then weight those forms with a checked material. Unknowns are grouped by component, so
 * shape function i of component a has index a * n + i in matrices and right-hand sides alike. No
 * state is kept between calls.
 */
#include "elements/ElementSupport.h"

#include <cmath>
#include <sstream>
#include <string>
#include <stdexcept>

#include "core/Variables.h"
#include "elements/MatrixEntry.h"

namespace Morvek {

namespace {

inline bool IsFinite(const std::complex<double>& z) {
  return std::isfinite(z.real()) && std::isfinite(z.imag());
}

// The rows of a matrix with one row per shape function, as contiguous arrays.
std::vector<const double*> RowPointers(const Matrix<double>& m, std::size_t rows) {
  // The pointers borrow the rows' storage, so m has to outlive them and keep its size.
  std::vector<const double*> pointers(rows);
  for (std::size_t r = 0; r < rows; ++r) pointers[r] = m[static_cast<unsigned>(r)].data();
  return pointers;
}

// out(i, k) = sum_q w_q a_i(q) b_k(q); only k >= i is computed when symmetric.
void WeightedProducts(const std::vector<double>& weights, const std::vector<const double*>& a,
                      const std::vector<const double*>& b, bool symmetric,
                      std::vector<double>& out) {
  // Sizes come from weights and a alone, so b needs at least n rows, and each row at least as many
  // values as there are weights.
  const std::size_t points = weights.size();
  const std::size_t n = a.size();
  out.assign(n * n, 0.0);
  std::vector<double> weighted(points);
  for (std::size_t i = 0; i < n; ++i) {
    const double* ai = a[i];
    for (std::size_t q = 0; q < points; ++q) weighted[q] = weights[q] * ai[q];
    // With n = 10, symmetric and i = 3, the first block covers k = 3 to 6; 7 + 4 exceeds 10, so k
    // = 7, 8 and 9 go to the single-column loop.
    std::size_t k = symmetric ? i : 0;
    // Four columns at a time: independent sums keep the pipeline busy.
    for (; k + 4 <= n; k += 4) {
      const double *b0 = b[k], *b1 = b[k + 1], *b2 = b[k + 2], *b3 = b[k + 3];
      double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
      for (std::size_t q = 0; q < points; ++q) {
        const double wq = weighted[q];
        s0 += wq * b0[q];
        s1 += wq * b1[q];
        s2 += wq * b2[q];
        s3 += wq * b3[q];
      }
      const double sums[4] = {s0, s1, s2, s3};
      for (std::size_t j = 0; j < 4; ++j) {
        out[i * n + k + j] = sums[j];
        // Mirroring holds only when a and b are the same rows; otherwise entry (k, i) is a
        // different sum.
        if (symmetric) out[(k + j) * n + i] = sums[j];
      }
    }
    for (; k < n; ++k) {
      const double* bk = b[k];
      double sum = 0.0;
      for (std::size_t q = 0; q < points; ++q) sum += weighted[q] * bk[q];
      out[i * n + k] = sum;
      if (symmetric) out[k * n + i] = sum;
    }
  }
}

}  // namespace

Properties& RequireProperties(Properties* properties, const char* className) {
  if (!properties) {
    std::ostringstream message;
    message << className << " has no property set";
    throw std::invalid_argument(message.str());
  }
  return *properties;
}

const char* ZeroFrequencyText()
{
    return "the frequency is 0 rad/s (0 Hz): the time-harmonic problem needs an angular frequency "
           "above zero (ProblemFrequency or SweepFrequency, in rad/s)";
}

// The order of the checks decides which cause is reported: frequency, permeability, permittivity,
// then an overflowing mass term. A material that is returned has a finite 1 / mu and a finite w^2
// eps, the two factors AssembleVolumeMatrix builds on.
VolumeMaterial ReadVolumeMaterial(Properties* properties, const char* className) {
  Properties& p = RequireProperties(properties, className);
  const double omega = p.GetValue(w);
  const double sigma = p.GetValue(ihl_sigma);
  const double epsReal = p.GetValue(epsilon_real);
  const double epsImag = p.GetValue(epsilon_imag);
  const double muReal = p.GetValue(mu_real);
  const double muImag = p.GetValue(mu_imag);
  VolumeMaterial material;
  material.omega = omega;
  material.mu = std::complex<double>(muReal * ElementConstants::Mu0, muImag * ElementConstants::Mu0);
  material.eps = std::complex<double>(epsReal * ElementConstants::Eps0,
                                      sigma / omega + epsImag * ElementConstants::Eps0);
  // At w = 0 the loss term sigma / w is not defined and the problem has no
  // waves: the frequency is at fault, not the material.
  if (omega == 0.0) {
    std::ostringstream message;
    message << className << ": " << ZeroFrequencyText();
    throw std::invalid_argument(message.str());
  }
  // The reciprocal is tested too because the matrices are weighted by 1 / mu, which can overflow
  // for a tiny but nonzero mu.
  if (material.mu == 0.0 || !IsFinite(material.mu) || !IsFinite(1.0 / material.mu)) {
    std::ostringstream message;
    message << className << ": the permeability is zero, missing or not finite "
            << "(REAL_MAGNETIC_PERMEABILITY = " << muReal << ", IMAG_MAGNETIC_PERMEABILITY = " << muImag
            << ")";
    throw std::invalid_argument(message.str());
  }
  // Without a permittivity or a conductivity the mass term vanishes and the
  // element would describe no medium.
  if (material.eps == 0.0) {
    std::ostringstream message;
    message << className << ": the permittivity is zero or missing (REAL_ELECTRIC_PERMITTIVITY = "
            << epsReal << ", IMAG_ELECTRIC_PERMITTIVITY = " << epsImag
            << ", IHL_ELECTRIC_CONDUCTIVITY = " << sigma << ")";
    throw std::invalid_argument(message.str());
  }
  // The product can overflow although w and eps are finite: w = 1e200 squares to 1e400, beyond a
  // double. A NaN frequency passes the comparison with zero and is caught here through sigma / w.
  if (!IsFinite(material.eps) || !IsFinite(omega * omega * material.eps)) {
    std::ostringstream message;
    message << className << ": the material gives a non-finite mass term (w = " << omega
            << ", ihl-sigma = " << sigma << ", epsilon_real = " << epsReal
            << ", epsilon_imag = " << epsImag << ")";
    throw std::invalid_argument(message.str());
  }
  return material;
}

void IntegrateTetraForms(const std::vector<double>& weights, const Matrix<double>& shape,
                         const Matrix<double>& dx, const Matrix<double>& dy,
                         const Matrix<double>& dz, TetraForms& forms) {
  const std::size_t points = weights.size();
  const std::size_t n = shape.Rows();
  // Sizes are checked up front because WeightedProducts reads the rows through raw pointers.
  if (shape.Columns() != points || dx.Columns() != points || dy.Columns() != points ||
      dz.Columns() != points || dx.Rows() != n || dy.Rows() != n || dz.Rows() != n)
    throw std::logic_error("element integrals: shape and derivative tables do not match the rule");
  forms.n = n;
  const std::vector<const double*> values = RowPointers(shape, n);
  WeightedProducts(weights, values, values, true, forms.mass);
  const std::vector<const double*> d[3] = {RowPointers(dx, n), RowPointers(dy, n),
                                           RowPointers(dz, n)};
  // Only the six pairs with a <= b are filled. The swapped product is found by transposing: I[D_b
  // N_i D_a N_k] = grad[a][b](k, i).
  for (int a = 0; a < 3; ++a)
    for (int b = a; b < 3; ++b) WeightedProducts(weights, d[a], d[b], a == b, forms.grad[a][b]);
}

void IntegrateReferenceTetraForms(const std::vector<double>& weights, const Matrix<double>& shape,
                                  const Matrix<double>& dxi, const Matrix<double>& deta,
                                  const Matrix<double>& dzeta, ReferenceTetraForms& reference) {
  TetraForms check;
  IntegrateTetraForms(weights, shape, dxi, deta, dzeta, check);  // validates the tables
  const std::size_t n = check.n;
  reference.n = n;
  reference.mass = check.mass;
  reference.stiffness.assign(9 * n * n, 0.0);
  const std::vector<const double*> d[3] = {RowPointers(dxi, n), RowPointers(deta, n),
                                           RowPointers(dzeta, n)};
  std::vector<double> products;
  // All nine ordered pairs are summed in full, since for i != k swapping r and t changes the
  // value. The nine results of one shape pair lie side by side, ready for MapReferenceTetraForms:
  // with n = 4, i = 1, k = 2, r = 0, t = 2, p is 6 and the index 9 * 6 + 0 + 2 = 56.
  for (int r = 0; r < 3; ++r)
    for (int t = 0; t < 3; ++t) {
      WeightedProducts(weights, d[r], d[t], false, products);
      for (std::size_t p = 0; p < n * n; ++p) reference.stiffness[9 * p + 3 * r + t] = products[p];
    }
}

void MapReferenceTetraForms(const ReferenceTetraForms& reference, const double gradients[12],
                            TetraForms& forms) {
  const std::size_t n = reference.n;
  forms.n = n;
  // Mass and gradients both leave out the factor 6V here; it can enter through the scale argument
  // of AssembleVolumeMatrix.
  forms.mass = reference.mass;
  double j[3][3];  // j[a][r] = d xi_r / d x_a
  // The gradient of L_0, at gradients[4 * a], is skipped: the four coordinates sum to one, so it
  // is minus the sum of the others. For a = 1, r = 2 the entry read is gradients[7], which is
  // dL_3/dy.
  for (int a = 0; a < 3; ++a)
    for (int r = 0; r < 3; ++r) j[a][r] = gradients[4 * a + r + 1];
  double* g[3][3] = {};
  for (int a = 0; a < 3; ++a)
    for (int b = a; b < 3; ++b) {
      // Resizing has to come before the pointer is taken, as it may move the storage. Old contents
      // do not matter because the loop over p writes all n * n entries.
      forms.grad[a][b].resize(n * n);
      g[a][b] = forms.grad[a][b].data();
    }
  const double* stiffness = reference.stiffness.data();
  for (std::size_t p = 0; p < n * n; ++p) {
    const double* R = stiffness + 9 * p;
    double t[3][3];  // t[r][b] = sum_s R_rs j(b, s)
    // Splitting the triple product in two steps takes 27 + 18 = 45 multiplications per shape pair,
    // with six of the nine results kept.
    for (int r = 0; r < 3; ++r)
      for (int b = 0; b < 3; ++b)
        t[r][b] = R[3 * r] * j[b][0] + R[3 * r + 1] * j[b][1] + R[3 * r + 2] * j[b][2];
    for (int a = 0; a < 3; ++a)
      for (int b = a; b < 3; ++b)  // G_ab = sum_r j(a, r) t[r][b]
        g[a][b][p] = j[a][0] * t[0][b] + j[a][1] * t[1][b] + j[a][2] * t[2][b];
  }
}

void LinearTetraForms(double v, const double gradients[12], TetraForms& forms) {
  const std::size_t n = 4;
  forms.n = n;
  // The entries add up to the volume, as the four functions sum to one: 4 * v/10 + 12 * v/20 = v.
  // Unlike the mapped forms, these already include the element's size.
  forms.mass.assign(n * n, v / 20.0);  // I[L_i L_k] = V/20, V/10 on the diagonal
  for (std::size_t i = 0; i < n; ++i) forms.mass[i * n + i] = v / 10.0;
  for (int a = 0; a < 3; ++a)
    for (int b = a; b < 3; ++b) {
      std::vector<double>& g = forms.grad[a][b];
      g.assign(n * n, 0.0);
      for (std::size_t i = 0; i < n; ++i)
        for (std::size_t k = 0; k < n; ++k)
          g[i * n + k] = v * gradients[4 * a + i] * gradients[4 * b + k];
    }
}

namespace {

// Throws std::runtime_error naming the first entry of the matrix that is not
// finite, with the values it came from.
void RequireFiniteMatrix(const Element::LocalMatrixType& matrix, const char* className,
                         const char* what, const std::string& values) {
  // This runs after assembly, so the matrix has already been overwritten when it throws.
  for (std::size_t r = 0; r < matrix.Rows(); ++r)
    for (std::size_t t = 0; t < matrix.Columns(); ++t)
      if (!IsFinite(At(matrix, r, t))) {
        std::ostringstream message;
        message << className << ": " << what << " is not finite at (" << r << ", " << t << "): " << values;
        throw std::runtime_error(message.str());
      }
}

}  // namespace

// The first block loop fills the three diagonal blocks and the second the rest, so every entry is
// written and no clearing is needed. Mirrored values are not conjugated: the matrix is complex
// symmetric, not Hermitian.
void AssembleVolumeMatrix(Element::LocalMatrixType& matrix, const TetraForms& forms,
                          const VolumeMaterial& material, double scale, double s,
                          const char* className) {
  typedef std::complex<double> C;
  const std::size_t n = forms.n;
  matrix.Resize(3 * n, 3 * n);
  const C c = C(scale, 0.0) / material.mu;                        // curl and divergence weight
  const C m = (material.omega * material.omega * scale) * material.eps;  // mass weight
  const std::vector<double>& mass = forms.mass;
  for (int a = 0; a < 3; ++a) {
    const std::vector<double>& own = forms.grad[a][a];
    // The indices wrap around: for a = 1, other1 is the zz form and other2 the xx form.
    const std::vector<double>& other1 = forms.grad[(a + 1) % 3][(a + 1) % 3];
    const std::vector<double>& other2 = forms.grad[(a + 2) % 3][(a + 2) % 3];
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t k = i; k < n; ++k) {
        const std::size_t ik = i * n + k;
        // K(a_i, a_k) = c (s G_aa + G_bb + G_cc) - m M
        const C value = c * (s * own[ik] + other1[ik] + other2[ik]) - m * mass[ik];
        At(matrix, a * n + i, a * n + k) = value;
        At(matrix, a * n + k, a * n + i) = value;
      }
  }
  for (int a = 0; a < 3; ++a)
    for (int b = a + 1; b < 3; ++b) {
      // The mass term couples no two different components, so m is absent here. With s = 1 and i =
      // k the two terms cancel and the entry is zero; with s = 0 only the curl part remains.
      const std::vector<double>& g = forms.grad[a][b];
      for (std::size_t i = 0; i < n; ++i)
        for (std::size_t k = 0; k < n; ++k) {
          // K(a_i, b_k) = c (s D_a N_i D_b N_k - D_b N_i D_a N_k)
          const C value = c * (s * g[i * n + k] - g[k * n + i]);
          At(matrix, a * n + i, b * n + k) = value;
          At(matrix, b * n + k, a * n + i) = value;
        }
    }
  std::ostringstream values;
  values << "mu = " << material.mu << ", eps = " << material.eps << ", w = " << material.omega
         << ", scale = " << scale;
  RequireFiniteMatrix(matrix, className, "the local matrix", values.str());
}

void AssembleDivergenceMatrix(Element::LocalMatrixType& matrix, const TetraForms& forms,
                              const VolumeMaterial& material, const char* className) {
  typedef std::complex<double> C;
  const std::size_t n = forms.n;
  matrix.Resize(3 * n, 3 * n);
  const C c = C(1.0, 0.0) / material.mu;
  for (int a = 0; a < 3; ++a)
    for (int b = a; b < 3; ++b) {
      // For a = b the mirrored write lands in the same block, which agrees because G_aa is
      // symmetric.
      const std::vector<double>& g = forms.grad[a][b];
      for (std::size_t i = 0; i < n; ++i)
        for (std::size_t k = 0; k < n; ++k) {
          const C value = c * g[i * n + k];  // K(a_i, b_k) = c I[w' D_a N_i D_b N_k]
          At(matrix, a * n + i, b * n + k) = value;
          At(matrix, b * n + k, a * n + i) = value;
        }
    }
  std::ostringstream values;
  values << "mu = " << material.mu;
  RequireFiniteMatrix(matrix, className, "the divergence correction", values.str());
}

TetraRule DivergenceCorrectionRule(int degree) {
  static const TetraRule rules[] = {GetTetraGaussPoints3, GetTetraGaussPoints3, GetTetraGaussPoints4,
                                    GetTetraGaussPoints5, GetTetraGaussPoints6};
  // The degree is clamped to 0 .. 4, so -1 picks the first entry and 7 the last; degrees 0 and 1
  // share a rule.
  return rules[degree < 0 ? 0 : degree > 4 ? 4 : degree];
}

// vertexOrder has to be a permutation of 0 to 3; with a repeated index one coordinate would be
// overwritten and another stay zero. The weights are left alone because permuting the vertices
// maps the unit tetrahedron onto itself without changing volumes.
void DivergenceCorrectionPoints(int degree, const int* vertexOrder, std::vector<double>& x,
                                std::vector<double>& y, std::vector<double>& z,
                                std::vector<double>& w) {
  DivergenceCorrectionRule(degree)(x, y, z, w);
  if (!vertexOrder) return;
  for (std::size_t q = 0; q < w.size(); ++q) {
    // The rule's barycentric coordinates l_j belong to the element's vertex
    // vertexOrder[j].
    const double l[4] = {1.0 - x[q] - y[q] - z[q], x[q], y[q], z[q]};
    double m[4] = {0.0, 0.0, 0.0, 0.0};
    // For vertexOrder = {1, 0, 2, 3} and the point (0.2, 0.3, 0.1), l = {0.4, 0.2, 0.3, 0.1} gives
    // m = {0.2, 0.4, 0.3, 0.1}, so the point becomes (0.4, 0.3, 0.1).
    for (int j = 0; j < 4; ++j) m[vertexOrder[j]] = l[j];
    x[q] = m[1];
    y[q] = m[2];
    z[q] = m[3];
  }
}

void RecoverMagneticField(Properties* properties, Element::GeometryType& nodes, std::size_t n,
                          const Matrix<double>& dx, const Matrix<double>& dy,
                          const Matrix<double>& dz, Element::LocalVectorType& hx,
                          Element::LocalVectorType& hy, Element::LocalVectorType& hz,
                          const char* className) {
  typedef std::complex<double> C;
  Properties& p = RequireProperties(properties, className);
  const double omega = p.GetValue(w);
  const double muReal = p.GetValue(mu_real);
  const double muImag = p.GetValue(mu_imag);
  const double a = ElementConstants::Mu0 * muReal;
  const double b = ElementConstants::Mu0 * muImag;
  const C divisor = C(0.0, omega) * C(a, b);  // j w mu
  const C factor = 1.0 / divisor;             // H = curl E / (j w mu)
  // This throws before a nodal value is read or an output vector is touched, so a refused call
  // leaves hx, hy and hz as they were.
  if (divisor == 0.0 || !IsFinite(factor)) {
    std::ostringstream message;
    message << className << ": the magnetic field needs a nonzero w and permeability (w = "
            << omega << ", mu_real = " << muReal << ", mu_imag = " << muImag << ")";
    throw std::invalid_argument(message.str());
  }
  Element::LocalVectorType ex(n, C(0.0, 0.0)), ey(n, C(0.0, 0.0)), ez(n, C(0.0, 0.0));
  NodalFieldValues(p, nodes, n, ex.data(), ey.data(), ez.data());
  hx.resize(n, C(0.0, 0.0));
  hy.resize(n, C(0.0, 0.0));
  hz.resize(n, C(0.0, 0.0));
  for (std::size_t j = 0; j < n; ++j) {
    C sx(0.0, 0.0), sy(0.0, 0.0), sz(0.0, 0.0);
    for (std::size_t k = 0; k < n; ++k) {
      const double ddx = At(dx, k, j), ddy = At(dy, k, j), ddz = At(dz, k, j);
      sx += ddy * ez[k] - ddz * ey[k];  // (curl E)_x = dEz/dy - dEy/dz
      sy += ddz * ex[k] - ddx * ez[k];  // (curl E)_y = dEx/dz - dEz/dx
      sz += ddx * ey[k] - ddy * ex[k];  // (curl E)_z = dEy/dx - dEx/dy
    }
    hx[j] = sx;
    hy[j] = sy;
    hz[j] = sz;
  }
  hx *= factor;
  hy *= factor;
  hz *= factor;
}

// Each of the first n nodes has to be non-null, and each output array needs room for n values.
void NodalFieldValues(Properties& properties, Element::GeometryType& nodes, std::size_t n,
                      std::complex<double>* ex, std::complex<double>* ey,
                      std::complex<double>* ez) {
  for (std::size_t k = 0; k < n; ++k) {
    const Node& node = *nodes[k];
    ex[k] = properties.GetValue(cEx, node);
    ey[k] = properties.GetValue(cEy, node);
    ez[k] = properties.GetValue(cEz, node);
  }
}

// The phase is in radians. For w = 2, amplitude 3 and phase 0 the result is 6j.
std::complex<double> JwPhasor(double omega, double amplitude, double phase) {
  return std::complex<double>(-(std::sin(phase) * (omega * amplitude)),
                              std::cos(phase) * (omega * amplitude));
}

namespace {

// The loop part of the source currents; an absent property switches it off.
SourceCurrents ReadLoopCurrent(double omega, const Vector<double>& loop, const char* className,
                               SourceCurrents& currents) {
  if (loop.empty()) return currents;
  // A zero amplitude skips the length check, so a single 0 switches the loop off. The result is
  // written into currents as well as returned, which keeps a uniform part set earlier.
  if (loop[0] != 0.0) {
    RequirePropertyLength(loop, 2, DataFileKeyword(cIBC), className);
    currents.loop = true;
    currents.loopDensity = JwPhasor(omega, loop[0], loop[1]);
  }
  return currents;
}

}  // namespace

SourceCurrents ReadSourceCurrents(Properties* properties, const char* className) {
  Properties& p = RequireProperties(properties, className);
  const double omega = p.GetValue(w);
  const Vector<double> s = p.GetValue(S);
  const Vector<double> loop = p.GetValue(cIBC);
  SourceCurrents currents;
  // An absent property is a part switched off by zero amplitudes, so that a
  // property set may carry only the uniform or only the loop current.
  if (s.empty()) return ReadLoopCurrent(omega, loop, className, currents);
  // The amplitudes are read in turn; a nonzero one needs all six values.
  RequirePropertyLength(s, 1, DataFileKeyword(S), className);
  // S holds amplitude and phase pairs for x, y and z, so the amplitudes sit at 0, 2 and 4. {0, 0,
  // 0, 0, 0} means no uniform current, {0} is refused for lack of a third value, and {0, 0, 5}
  // because a nonzero amplitude needs six.
  bool anyAmplitude = s[0] != 0.0;
  if (!anyAmplitude) {
    RequirePropertyLength(s, 3, DataFileKeyword(S), className);
    anyAmplitude = s[2] != 0.0;
  }
  if (!anyAmplitude) {
    RequirePropertyLength(s, 5, DataFileKeyword(S), className);
    anyAmplitude = s[4] != 0.0;
  }
  if (anyAmplitude) {
    RequirePropertyLength(s, 6, DataFileKeyword(S), className);
    currents.uniform = true;
    for (int k = 0; k < 3; ++k) currents.density[k] = JwPhasor(omega, s[2 * k], s[2 * k + 1]);
  }
  return ReadLoopCurrent(omega, loop, className, currents);
}

void AssembleSourceRightHandSide(const SourceCurrents& currents, Element::GeometryType& nodes,
                                 std::size_t n, const std::vector<double>& weights,
                                 const Matrix<double>& shape, Element::LocalVectorType& rhs) {
  typedef std::complex<double> C;
  rhs.resize(3 * n, C(0.0, 0.0));
  // Both parts below add into rhs, so values left from an earlier use have to go first. With
  // neither part active the result is all zeros.
  for (C& entry : rhs) entry = C(0.0, 0.0);
  const std::size_t points = weights.size();
  if (currents.uniform) {
    for (std::size_t i = 0; i < n; ++i) {
      double t = 0.0;  // t_i = I[N_i]
      for (std::size_t q = 0; q < points; ++q) t += At(shape, i, q) * weights[q];
      for (std::size_t c = 0; c < 3; ++c) rhs[c * n + i] += currents.density[c] * t;
    }
  }
  if (currents.loop) {
    // Nodal values of the loop current (-z, 0, x) / sqrt(x^2 + z^2), zero on the axis.
    std::vector<C> ax(n), az(n);
    for (std::size_t b = 0; b < n; ++b) {
      const Node& node = *nodes[b];
      double u = -node[2], v = node[0];
      const double r = std::sqrt(node[0] * node[0] + node[2] * node[2]);
      // A node at x = 3, z = 4 has r = 5 and the unit direction (-0.8, 0, 0.6). On the axis r is
      // zero and the division would give NaN.
      if (r > 0.0) {
        u /= r;
        v /= r;
      } else {
        u = v = 0.0;
      }
      ax[b] = currents.loopDensity * u;
      az[b] = currents.loopDensity * v;
    }
    std::vector<double> mass;
    // The loop current is interpolated from its nodal values, so its integral against N_a is row a
    // of the mass matrix times those values. The rows of shape need weights.size() entries.
    WeightedProducts(weights, RowPointers(shape, n), RowPointers(shape, n), true, mass);
    for (std::size_t a = 0; a < n; ++a)
      for (std::size_t b = 0; b < n; ++b) {
        rhs[a] += ax[b] * mass[a * n + b];          // x block: M A
        rhs[2 * n + a] += az[b] * mass[a * n + b];  // z block: M B
      }
  }
}

}  // namespace Morvek
