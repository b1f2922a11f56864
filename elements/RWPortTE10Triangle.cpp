/*
 * Computes a first-order TE10 port triangle in closed form, without quadrature, on fixed-size
 * arrays. CalculateElementData stores the 3 x 3 face mass matrix and the propagation term;
 * ComputeLocalMatrix always refreshes them, while ComputeRightHandSide reuses what is stored.
 * After a change of frequency, port or geometry, one of the first two must run before the
 * right-hand side is asked for again.
 */
#include "elements/RWPortTE10Triangle.h"

#include <cmath>

#include "elements/RWPortTE10.h"

namespace Morvek {

namespace {

const char* const kElement = "RWPortTE10Triangle_1st";

}  // namespace

void RWPortTE10Triangle_1st::FillEquationIds(TriangleIds& ids) const {
  FillCornerEquationIds(geometry, ids, kElement);
}

// Values are grouped by component, not by node: Ey of node 2 is values[5].
void RWPortTE10Triangle_1st::GetNodalFieldValues(TriangleVector& values) const {
  RequireCornerNodes(geometry, kElement);
  const Properties& props = RequireProperties(properties, kElement);
  for (int k = 0; k < 3; ++k) {
    const Node& node = *(*geometry)[k];
    values[k] = props.GetValue(cEx, node);
    values[3 + k] = props.GetValue(cEy, node);
    values[6 + k] = props.GetValue(cEz, node);
  }
}

void RWPortTE10Triangle_1st::CalculateElementData() {
  RequireCornerNodes(geometry, kElement);
  mass = FirstOrderTriangleMass(FlatTriangleArea(*geometry));
  const WaveguidePort port = WaveguidePort::Read(RequireProperties(properties, kElement));
  const double k0 = port.omega * std::sqrt(1.112626454195361e-17);  // eps0 = 8.854e-12
  const double kc = 3.141592653589793 / port.SideA();
  // Below cut-off the term is negative real, otherwise positive imaginary or zero, the two forms
  // InverseRootOfMinusJ accepts apart from zero.
  if (kc > k0)
    propagation = Complex(std::sqrt(kc * kc - k0 * k0) / -1.2566370614359173e-6, 0.0);
  else
    propagation = Complex(0.0, std::sqrt(k0 * k0 - kc * kc) / 1.2566370614359173e-6);
  hasElementData = true;
}

void RWPortTE10Triangle_1st::ComputeLocalMatrix(TriangleMatrix& K) {
  CalculateElementData();
  // r / 3 is the component and r % 3 the node. Row 4, column 5 lies in the y block and takes
  // mass[1][2]; row 2, column 3 couples x with y and is zero.
  for (int r = 0; r < 9; ++r)
    for (int c = 0; c < 9; ++c)
      K[r][c] = r / 3 != c / 3 ? Complex(0.0, 0.0) : -propagation * mass[r % 3][c % 3];
}

void RWPortTE10Triangle_1st::ComputeRightHandSide(TriangleVector& R) {
  RequireCornerNodes(geometry, kElement);
  const WaveguidePort port = WaveguidePort::Read(RequireProperties(properties, kElement));
  if (CheckedPortNumber(port.number) != 0.0) {  // only port 0 is excited
    R.fill(Complex(0.0, 0.0));
    return;
  }
  // The test stands after the early return, so an unexcited port computes no element data here.
  if (!hasElementData) CalculateElementData();
  const double a = port.SideA();
  const double b = port.SideB();
  const Vec3 bHat = port.DirectionB();
  const Vec3 wHat = port.DirectionA();
  // t_k = sin((pi / a) (P_k - O) . W^), the profile at the corners; u = M t.
  double t[3];
  for (int k = 0; k < 3; ++k) {
    const Vec3 P = NodeCoordinates(*geometry, k);
    double u = 0.0;
    for (int c = 0; c < 3; ++c) u += (P[c] - port.origin[c]) * wHat[c];
    t[k] = std::sin((3.141592653589793 / a) * u);
  }
  double u[3];
  // The sine is replaced by its linear interpolant through the corners, whose integral against N_k
  // is exactly this product.
  for (int k = 0; k < 3; ++k) u[k] = mass[k][0] * t[0] + mass[k][1] * t[1] + mass[k][2] * t[2];
  // Throws std::domain_error when the stored propagation term is zero, before R is written.
  const Complex N = InverseRootOfMinusJ(propagation, port.number);  // 1 / sqrt(-j P)
  // F = 2 sqrt(2 w / (a b)) P / sqrt(-j P)
  const Complex F = -2.0 * (propagation * (N * (-std::sqrt(2.0 * port.omega / (a * b)))));
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < 3; ++k) R[3 * c + k] = F * bHat[c] * u[k];
}

}  // namespace Morvek
