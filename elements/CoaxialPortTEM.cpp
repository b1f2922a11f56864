#include "elements/CoaxialPortTEM.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

namespace Morvek {

namespace {

const char* const kElement = "coaxial port element";
const double kEps0 = ElementConstants::Eps0;
const double kMu0 = ElementConstants::Mu0;
const double kTwoPi = ElementConstants::TwoPi;

bool PositiveFinite(double v) { return v > 0.0 && std::isfinite(v); }

}  // namespace

CoaxialPort CoaxialPort::Read(const Properties& properties) {
  const PortData data = ReadPortData(properties, 4, kElement);
  CoaxialPort port;
  port.number = data.number;
  port.centre = data.reference;
  port.innerRadius = data.section[0];
  port.outerRadius = data.section[1];
  port.epsilonR = data.section[2];
  port.muR = data.section[3];
  port.omega = data.omega;
  if (!PositiveFinite(port.innerRadius) || !PositiveFinite(port.outerRadius) ||
      !(port.outerRadius > port.innerRadius)) {
    std::ostringstream msg;
    msg << "coaxial port " << port.number << " has radii " << port.innerRadius << " and "
        << port.outerRadius << "; they must satisfy 0 < inner < outer";
    throw std::invalid_argument(msg.str());
  }
  if (!PositiveFinite(port.epsilonR) || !PositiveFinite(port.muR)) {
    std::ostringstream msg;
    msg << "coaxial port " << port.number << " has a filling with eps_r = " << port.epsilonR
        << " and mu_r = " << port.muR << "; both must be positive";
    throw std::invalid_argument(msg.str());
  }
  return port;
}

Complex CoaxialPort::AdmittanceFactor() const {
  return Complex(0.0, omega * std::sqrt((epsilonR * kEps0) / (muR * kMu0)));
}

Complex CoaxialPort::ModeNormalization() const {
  const double Z = std::sqrt((muR * kMu0) / (epsilonR * kEps0));
  return Complex(std::sqrt(Z / (std::log(outerRadius / innerRadius) * kTwoPi)), 0.0);
}

void CoaxialPort::Profile(const TriangleQuadrature& q, std::vector<Vec3>& profile,
                          std::vector<double>& density) const {
  const std::size_t count = q.points.size();
  profile.resize(count);
  density.resize(count);
  for (std::size_t p = 0; p < count; ++p) {
    const Vec3& P = q.points[p];
    const Vec3 d{P[0] - centre[0], P[1] - centre[1], P[2] - centre[2]};
    const double rho = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];  // r^2
    if (!(rho > 0.0)) {
      std::ostringstream msg;
      msg << "coaxial port " << number << ": a face of the port contains its centre, where the TEM"
          << " profile is infinite";
      throw std::domain_error(msg.str());
    }
    profile[p] = Vec3{d[0] / rho, d[1] / rho, d[2] / rho};  // e = d / r^2
    density[p] = 1.0 / rho;                                    // |e|^2 = 1 / r^2
  }
}

template <int Degree, int RulePoints, bool Curved>
CoaxialPort CoaxialPortTEMElement<Degree, RulePoints, Curved>::Port() {
  return CoaxialPort::Read(RequireProperties(mpProperties, kElement));
}

template <int Degree, int RulePoints, bool Curved>
void CoaxialPortTEMElement<Degree, RulePoints, Curved>::ComputeLocalMatrix(LocalMatrixType& L) {
  RequireNodeCount(Nodes, kElement);
  PortLocalMatrix(Port(), Face(), L, kElement);
}

template <int Degree, int RulePoints, bool Curved>
void CoaxialPortTEMElement<Degree, RulePoints, Curved>::ComputeRightHandSide(LocalVectorType& R) {
  RequireNodeCount(Nodes, kElement);
  PortExcitation(Port(), Face(), R);
}

template <int Degree, int RulePoints, bool Curved>
void CoaxialPortTEMElement<Degree, RulePoints, Curved>::FillEquationIds(Vector<int>& ids) {
  RequireNodeCount(Nodes, kElement);
  FillComponentEquationIds(ids, Nodes);
}

template <int Degree, int RulePoints, bool Curved>
double CoaxialPortTEMElement<Degree, RulePoints, Curved>::GetPortNumber() {
  return CheckedPortNumber(Port().number);
}

template <int Degree, int RulePoints, bool Curved>
Complex CoaxialPortTEMElement<Degree, RulePoints, Curved>::ComputeFieldProjection() {
  RequireNodeCount(Nodes, kElement);
  const double portNumber = GetPortNumber();
  return PortFieldProjection(Port(), Face(), *mpProperties, portNumber);
}

template <int Degree, int RulePoints, bool Curved>
Complex CoaxialPortTEMElement<Degree, RulePoints, Curved>::ComputeModeNorm() {
  RequireNodeCount(Nodes, kElement);
  const double portNumber = GetPortNumber();
  return PortModeNorm(Port(), Face(), portNumber);
}

template <int Degree, int RulePoints, bool Curved>
Complex CoaxialPortTEMElement<Degree, RulePoints, Curved>::GetAdmittanceFactor() {
  return Port().AdmittanceFactor();
}

template <int Degree, int RulePoints, bool Curved>
Complex CoaxialPortTEMElement<Degree, RulePoints, Curved>::GetModeNormalization() {
  return Port().ModeNormalization();
}

template <int Degree, int RulePoints, bool Curved>
void CoaxialPortTEMElement<Degree, RulePoints, Curved>::GetCenter(double& x, double& y, double& z) {
  Unpack(Port().centre, x, y, z);
}

template class CoaxialPortTEMElement<1, 10, false>;
template class CoaxialPortTEMElement<2, 12, false>;
template class CoaxialPortTEMElement<2, 12, true>;
template class CoaxialPortTEMElement<3, 12, false>;
template class CoaxialPortTEMElement<4, 12, false>;

}  // namespace Morvek
