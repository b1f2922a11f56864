/*
 * Models a rectangular-waveguide port carrying the TE10 mode and feeds it to the shared port
 * integrals. WaveguidePort::Read turns the property set into an origin, two side ends, a port
 * number and a frequency; side lengths, directions, the propagation term and the mode
 * normalisation are then derived from these on demand. The element template caches none of this:
 * its methods read the port anew through Port() and pair it with the flat face of Face(). A change
 * of frequency or geometry therefore takes effect at the next call.
 */
#include "elements/RWPortTE10.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

namespace Morvek {

namespace {

const char* const kElement = "waveguide port element";
const double kPi = ElementConstants::Pi;
const double kMu0 = ElementConstants::Mu0;
const double kMu0Eps0 = ElementConstants::Mu0TimesEps0;

double Distance(const Vec3& a, const Vec3& b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

Vec3 UnitFrom(const Vec3& origin, const Vec3& end, double length) {
  const double inv = 1.0 / length;  // the reciprocal first, then each component
  return Vec3{(end[0] - origin[0]) * inv, (end[1] - origin[1]) * inv, (end[2] - origin[2]) * inv};
}

}  // namespace

// Checks both sides before returning, because the directions divide by the side lengths and the
// cut-off wavenumber divides by a. A port filled in by hand skips these checks.
WaveguidePort WaveguidePort::Read(const Properties& properties) {
  const PortData data = ReadPortData(properties, 6, kElement);
  const Vector<double>& nf = data.section;
  WaveguidePort port;
  port.number = data.number;
  port.origin = data.reference;
  // The six section values hold the end of side b first and the end of side a second; swapping
  // them would turn the field direction by a right angle on a rectangular port.
  port.cornerB = Vec3{nf[0], nf[1], nf[2]};
  port.cornerA = Vec3{nf[3], nf[4], nf[5]};
  port.omega = data.omega;
  const double a = port.SideA();
  const double b = port.SideB();
  // Written as !(a > 0) so that a NaN length is rejected too.
  if (!(a > 0.0) || !(b > 0.0) || !std::isfinite(a) || !std::isfinite(b)) {
    std::ostringstream msg;
    msg << "waveguide port " << port.number << " has sides a = " << a << " and b = " << b
        << "; both must be finite and longer than zero";
    throw std::invalid_argument(msg.str());
  }
  return port;
}

double WaveguidePort::SideA() const { return Distance(cornerA, origin); }
double WaveguidePort::SideB() const { return Distance(cornerB, origin); }
Vec3 WaveguidePort::DirectionA() const { return UnitFrom(origin, cornerA, SideA()); }
Vec3 WaveguidePort::DirectionB() const { return UnitFrom(origin, cornerB, SideB()); }

// The mode is cut off when kc = pi / a exceeds k0 = w sqrt(mu0 eps0). With kc = 5 and k0 = 3 the
// root is 4 and the result is (-4 / mu0, 0); with the values exchanged it is (0, 4 / mu0). At kc =
// k0 the second branch returns zero, which InverseRootOfMinusJ rejects.
Complex WaveguidePort::PropagationTerm() const {
  const double k0 = std::sqrt(kMu0Eps0) * omega;
  const double kc = kPi / SideA();
  if (kc > k0) return Complex(std::sqrt(kc * kc - k0 * k0) / -1.2566370614359173e-06, 0.0);
  return Complex(0.0, std::sqrt(k0 * k0 - kc * kc) / kMu0);
}

// Handles the two forms PropagationTerm can return. For gamma = j g, -j gamma is the real number g
// and the result is 1 / sqrt(g).
Complex InverseRootOfMinusJ(const Complex& gamma, double portNumber) {
  if (gamma.real() == 0.0) {
    if (!(gamma.imag() > 0.0)) {
      std::ostringstream msg;
      msg << "waveguide port " << portNumber << " is exactly at the cut-off frequency of its TE10"
          << " mode: its mode normalisation divides by zero";
      throw std::domain_error(msg.str());
    }
    return Complex(1.0 / std::sqrt(gamma.imag()), 0.0);
  }
  // For gamma = -g, -j gamma = j g and 1 / sqrt(j g) = (1 - j) / sqrt(2 g). With g = 2, h = 0.5
  // and (0.5 - 0.5 j)^2 = -0.5 j = 1 / (2 j).
  const double h = 0.5 * std::sqrt(2.0 / (-gamma.real()));
  return Complex(h, -h);
}

Complex WaveguidePort::ModeNormalization() const {
  const Complex base = InverseRootOfMinusJ(PropagationTerm(), number);
  const double m = std::sqrt((2.0 * omega) / (SideB() * SideA()));
  return Complex(-m * base.real(), -m * base.imag());  // Nm = -m / sqrt(-j gamma)
}

// Samples the transverse mode at the quadrature points, resizing both outputs to the point count.
// The profile is zero at u = 0, reaches the unit vector eb at u = a / 2 and returns to zero at u =
// a.
void WaveguidePort::Profile(const TriangleQuadrature& q, std::vector<Vec3>& profile,
                            std::vector<double>& density) const {
  const Vec3 ea = DirectionA();
  const Vec3 eb = DirectionB();
  const double kc = kPi / SideA();
  const std::size_t count = q.points.size();
  profile.resize(count);
  density.resize(count);
  for (std::size_t p = 0; p < count; ++p) {
    const Vec3& P = q.points[p];
    const double u = (P[0] - origin[0]) * ea[0] + (P[1] - origin[1]) * ea[1] + (P[2] - origin[2]) * ea[2];
    const double s = std::sin(kc * u);  // s = sin(kc x')
    profile[p] = Vec3{eb[0] * s, eb[1] * s, eb[2] * s};
    // eb has unit length, so s^2 is the squared length of the profile vector.
    density[p] = s * s;
  }
}

// Reads and checks the property set on each call, so even the simple getters below can throw on
// bad port data.
template <int Degree, int RulePoints>
WaveguidePort RWPortTE10Element<Degree, RulePoints>::Port() {
  return WaveguidePort::Read(RequireProperties(mpProperties, kElement));
}

template <int Degree, int RulePoints>
void RWPortTE10Element<Degree, RulePoints>::ComputeLocalMatrix(LocalMatrixType& L) {
  RequireNodeCount(Nodes, kElement);
  PortLocalMatrix(Port(), Face(), L, kElement);
}

template <int Degree, int RulePoints>
void RWPortTE10Element<Degree, RulePoints>::ComputeRightHandSide(LocalVectorType& R) {
  RequireNodeCount(Nodes, kElement);
  PortExcitation(Port(), Face(), R);
}

template <int Degree, int RulePoints>
void RWPortTE10Element<Degree, RulePoints>::FillEquationIds(Vector<int>& ids) {
  RequireNodeCount(Nodes, kElement);
  FillComponentEquationIds(ids, Nodes);
}

template <int Degree, int RulePoints>
double RWPortTE10Element<Degree, RulePoints>::GetPortNumber() {
  return CheckedPortNumber(Port().number);
}

template <int Degree, int RulePoints>
Complex RWPortTE10Element<Degree, RulePoints>::ComputeFieldProjection() {
  RequireNodeCount(Nodes, kElement);
  // Validates the port number before any integration; the same call has already passed
  // mpProperties through RequireProperties, ahead of the dereference in the next line.
  const double portNumber = GetPortNumber();
  return PortFieldProjection(Port(), Face(), *mpProperties, portNumber);
}

template <int Degree, int RulePoints>
Complex RWPortTE10Element<Degree, RulePoints>::ComputeModeNorm() {
  RequireNodeCount(Nodes, kElement);
  const double portNumber = GetPortNumber();
  return PortModeNorm(Port(), Face(), portNumber);
}

template <int Degree, int RulePoints>
double RWPortTE10Element<Degree, RulePoints>::Area() {
  // Three nodes are enough at each degree, because the area is that of the flat corner triangle.
  RequireNodeCount(3, kElement);
  return FlatTriangleArea(*mpGeometry);
}

template <int Degree, int RulePoints>
void RWPortTE10Element<Degree, RulePoints>::GetOrigin(double& x, double& y, double& z) {
  Unpack(Port().origin, x, y, z);
}

template <int Degree, int RulePoints>
double RWPortTE10Element<Degree, RulePoints>::GetSideA() { return Port().SideA(); }

template <int Degree, int RulePoints>
double RWPortTE10Element<Degree, RulePoints>::GetSideB() { return Port().SideB(); }

template <int Degree, int RulePoints>
void RWPortTE10Element<Degree, RulePoints>::GetDirectionA(double& x, double& y, double& z) {
  Unpack(Port().DirectionA(), x, y, z);
}

template <int Degree, int RulePoints>
void RWPortTE10Element<Degree, RulePoints>::GetDirectionB(double& x, double& y, double& z) {
  Unpack(Port().DirectionB(), x, y, z);
}

template <int Degree, int RulePoints>
Complex RWPortTE10Element<Degree, RulePoints>::GetPropagationTerm() { return Port().PropagationTerm(); }

template <int Degree, int RulePoints>
Complex RWPortTE10Element<Degree, RulePoints>::GetModeNormalization() { return Port().ModeNormalization(); }

// The second argument is the rule size passed on by Face(); these pairs must match the extern
// templates in the header.
template class RWPortTE10Element<1, 10>;
template class RWPortTE10Element<2, 12>;
template class RWPortTE10Element<3, 12>;
template class RWPortTE10Element<4, 12>;

}  // namespace Morvek
