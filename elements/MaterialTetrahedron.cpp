/*
 * Builds the 12 x 12 complex matrix of a first-order tetrahedron from its volume, its barycentric
 * gradients and the material values, with a zero right-hand side. Rows and columns come in three
 * blocks of four, x, y and z, so component p of vertex i sits at 4 p + i. The gradients are
 * constant over the element, so the integrals reduce to products with V and need no quadrature.
 */
#include "elements/MaterialTetrahedron.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

#include "core/Variables.h"
#include "elements/ElementSupport.h"
#include "elements/TetraGeometry.h"

namespace Morvek {

namespace {
const char* const kName = "MaterialTetrahedron_1st";
}

MaterialTetrahedron_1st::MaterialTetrahedron_1st(GeometryType* geometry,
                                                 boost::shared_ptr<Properties> properties)
    : ArrayTetrahedron_1st(geometry, properties, kName) {}

void MaterialTetrahedron_1st::ComputeRightHandSide(ComplexType rhs[12]) {
  for (int i = 0; i < 12; ++i) rhs[i] = ComplexType(0.0, 0.0);
}

void MaterialTetrahedron_1st::CalculateBarycentricGradients(double gradients[12]) const {
  Tetra::BarycentricGradients(*mpGeometry, gradients);
}

void MaterialTetrahedron_1st::ComputeLocalMatrix(ComplexType matrix[12][12]) {
  Properties& p = GetProperties();
  const double omega = p.GetValue(w);
  const double sigma = p.GetValue(ihl_sigma);
  const double epsilon = p.GetValue(ihl_epsilon);
  const double mu = p.GetValue(ihl_mu);
  // mu divides the gradient terms below, so zero has to stop here. A very small value passes; if V
  // / mu then overflows, the final scan catches it.
  if (mu == 0.0 || !std::isfinite(mu)) {
    std::ostringstream message;
    message << kName << ": the permeability ihl-mu = " << mu << " is zero, missing or not finite";
    throw std::invalid_argument(message.str());
  }
  const double v = Volume();
  // Mass terms w^2 (eps + j sigma / w) V / 10 on the diagonal, V / 20 off it.
  const double u = ((omega * v) * omega) * epsilon;
  // w^2 (sigma / w) is multiplied out to w sigma, so w = 0 gives a zero term instead of a division
  // by zero.
  const double s = (omega * v) * sigma;
  const ComplexType massDiagonal(u / 10.0, s / 10.0), massOff(u / 20.0, s / 20.0);
  double g[12];
  CalculateBarycentricGradients(g);
  const double c = v / mu;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      const double gxi = g[i], gyi = g[4 + i], gzi = g[8 + i];
      const double gxj = g[j], gyj = g[4 + j], gzj = g[8 + j];
      const ComplexType mass = i == j ? massDiagonal : massOff;
      // Same component: c grad N_i . grad N_j - M(i, j).
      const ComplexType diagonal = c * (gxi * gxj + gyi * gyj + gzi * gzj) - mass;
      // One value serves all three components: i = 1, j = 2 fills [1][2], [5][6] and [9][10].
      matrix[i][j] = matrix[4 + i][4 + j] = matrix[8 + i][8 + j] = diagonal;
      // Different components p, r: c (dN_i/dp dN_j/dr - dN_i/dr dN_j/dp).
      const double xy = c * (gxi * gyj - gyi * gxj);
      const double xz = c * (gxi * gzj - gzi * gxj);
      const double yz = c * (gyi * gzj - gzi * gyj);
      // Swapping i and j flips the sign of xy, so [i][4 + j] equals [4 + j][i] and the whole
      // matrix stays symmetric. The signs of these six lines must change together.
      matrix[i][4 + j] = xy;
      matrix[4 + i][j] = -xy;
      matrix[i][8 + j] = xz;
      matrix[8 + i][j] = -xz;
      matrix[4 + i][8 + j] = yz;
      matrix[8 + i][4 + j] = -yz;
    }
  // w, sigma and epsilon are not checked on their own, so a bad value shows here. The caller's
  // array is already filled when this throws.
  for (int r = 0; r < 12; ++r)
    for (int t = 0; t < 12; ++t)
      if (!std::isfinite(matrix[r][t].real()) || !std::isfinite(matrix[r][t].imag())) {
        std::ostringstream message;
        message << kName << ": the local matrix is not finite (w = " << omega
                << ", ihl-sigma = " << sigma << ", ihl-epsilon = " << epsilon
                << ", ihl-mu = " << mu << ")";
        throw std::runtime_error(message.str());
      }
}

}  // namespace Morvek
