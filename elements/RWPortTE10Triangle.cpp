#include "elements/RWPortTE10Triangle.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

namespace Morvek {

namespace {

const char* const kElement = "waveguide port triangle";

struct TrianglePort {
  double number;
  Vec3 origin, height, width;  // O, B = Qb - O, W = Qa - O
  double omega;
};

TrianglePort ReadPort(const boost::shared_ptr<Properties>& properties) {
  const Properties& props = RequireProperties(properties, kElement);
  const Vector<double> ibc = ReadVectorProperty(props, cIBC, 2, kElement);
  const Vector<double> ibc2 = ReadVectorProperty(props, cIBC2o, 2, kElement);
  const Vector<double> nf = ReadVectorProperty(props, cNF, 6, kElement);
  TrianglePort port;
  port.number = ibc[0];
  port.origin = Vec3{ibc[1], ibc2[0], ibc2[1]};
  for (int c = 0; c < 3; ++c) {
    port.height[c] = nf[c] - port.origin[c];
    port.width[c] = nf[3 + c] - port.origin[c];
  }
  port.omega = props.GetValue(w);
  return port;
}

double Length(const Vec3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

double CheckedSide(double length, double number) {
  if (!(length > 0.0) || !std::isfinite(length)) {
    std::ostringstream msg;
    msg << "waveguide port " << number << " has a side of length " << length;
    throw std::invalid_argument(msg.str());
  }
  return length;
}

}  // namespace

void RWPortTE10Triangle_1st::FillEquationIds(TriangleIds& ids) const {
  FillCornerEquationIds(geometry, ids, kElement);
}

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
  const TrianglePort port = ReadPort(properties);
  const double k0 = port.omega * std::sqrt(1.112626454195361e-17);
  const double a = CheckedSide(Length(port.width), port.number);
  const double kc = 3.141592653589793 / a;
  if (kc > k0)
    propagation = Complex(std::sqrt(kc * kc - k0 * k0) / -1.2566370614359173e-6, 0.0);
  else
    propagation = Complex(0.0, std::sqrt(k0 * k0 - kc * kc) / 1.2566370614359173e-6);
  hasElementData = true;
}

void RWPortTE10Triangle_1st::ComputeLocalMatrix(TriangleMatrix& K) {
  CalculateElementData();
  for (int r = 0; r < 9; ++r)
    for (int c = 0; c < 9; ++c)
      K[r][c] = r / 3 != c / 3 ? Complex(0.0, 0.0) : -propagation * mass[r % 3][c % 3];
}

void RWPortTE10Triangle_1st::ComputeRightHandSide(TriangleVector& R) {
  const TrianglePort port = ReadPort(properties);
  if (CheckedPortNumber(port.number) != 0.0) {  // only port 0 is excited
    R.fill(Complex(0.0, 0.0));
    return;
  }
  if (!hasElementData) CalculateElementData();
  const double b = CheckedSide(Length(port.height), port.number);
  const double a = CheckedSide(Length(port.width), port.number);
  Vec3 bHat, wHat;
  for (int c = 0; c < 3; ++c) {
    bHat[c] = port.height[c] * (1.0 / b);
    wHat[c] = port.width[c] * (1.0 / a);
  }
  // t_k = sin((pi / a) (P_k - O) . W^), the profile at the corners.
  double t[3];
  for (int k = 0; k < 3; ++k) {
    const Vec3 P = NodeCoordinates(*geometry, k);
    double u = 0.0;
    for (int c = 0; c < 3; ++c) u += (P[c] - port.origin[c]) * wHat[c];
    t[k] = std::sin((3.141592653589793 / a) * u);
  }
  double uMass[3];
  for (int k = 0; k < 3; ++k) uMass[k] = mass[k][0] * t[0] + mass[k][1] * t[1] + mass[k][2] * t[2];
  // N = 1 / sqrt(-j P)
  Complex N;
  if (propagation.real() == 0.0) {
    if (!(propagation.imag() > 0.0)) {
      std::ostringstream msg;
      msg << "waveguide port " << port.number << " is exactly at the cut-off frequency of its TE10"
          << " mode: its mode normalisation divides by zero";
      throw std::domain_error(msg.str());
    }
    N = Complex(1.0 / std::sqrt(propagation.imag()), 0.0);
  } else {
    const double g = 0.5 * std::sqrt(2.0 / (-propagation.real()));
    N = Complex(g, -g);
  }
  const Complex F = -2.0 * (propagation * (N * (-std::sqrt(2.0 * port.omega / (a * b)))));
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < 3; ++k) R[3 * c + k] = F * bHat[c] * uMass[k];
}

}  // namespace Morvek
