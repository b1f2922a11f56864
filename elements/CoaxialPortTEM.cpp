/*
 * Turns a coaxial line's properties into a checked port description, from which the boundary
 * triangles build their matrix, excitation, projection and norm. The element methods check the
 * node list where they need it, read the port afresh through Port(), and pass it with the face to
 * shared port routines. Those can ask the port for its admittance, normalisation and 1/r profile
 * at the rule points. Separate free functions measure how far a nodal field is from static: they
 * interpolate it over a face or tetrahedron and integrate its squared divergence, curl and
 * magnitude.
 */
#include "elements/CoaxialPortTEM.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

#include "elements/MatrixEntry.h"
#include "elements/TetraGeometry.h"
#include "quadrature/GaussPoints.h"
#include "quadrature/ShapeFunctions.h"

namespace Morvek {

namespace {

const char* const kElement = "coaxial port element";
const double kEps0 = ElementConstants::Eps0;
const double kMu0 = ElementConstants::Mu0;
const double kTwoPi = ElementConstants::TwoPi;

// NaN fails the comparison and infinity fails isfinite, so neither gets through.
bool PositiveFinite(double v) { return v > 0.0 && std::isfinite(v); }

double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 Cross(const Vec3& a, const Vec3& b) {
  return Vec3{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// Has no guard for a zero vector; the face integral calls it only after det > 0 has shown that t1
// and t2 are not parallel.
Vec3 Normalized(const Vec3& a) {
  const double length = std::sqrt(Dot(a, a));
  return Vec3{a[0] / length, a[1] / length, a[2] / length};
}

}  // namespace

CoaxialPort CoaxialPort::Read(const Properties& properties) {
  // The 4 asks for four section values, which are taken below by position: inner radius, outer
  // radius, eps_r, mu_r.
  const PortData data = ReadPortData(properties, 4, kElement);
  CoaxialPort port;
  port.number = data.number;
  port.centre = data.reference;
  port.innerRadius = data.section[0];
  port.outerRadius = data.section[1];
  port.epsilonR = data.section[2];
  port.muR = data.section[3];
  port.omega = data.omega;
  // Equal radii are refused too: ln(b/a) would be 0, and ModeNormalization divides by it.
  if (!PositiveFinite(port.innerRadius) || !PositiveFinite(port.outerRadius) ||
      !(port.outerRadius > port.innerRadius)) {
    std::ostringstream msg;
    msg << "coaxial port " << port.number << " has radii " << port.innerRadius << " and "
        << port.outerRadius << "; they must satisfy 0 < inner < outer";
    throw std::invalid_argument(msg.str());
  }
  // Both values end up as divisors under a square root, one in AdmittanceFactor and the other in
  // ModeNormalization, so zero or a negative value cannot be let through.
  if (!PositiveFinite(port.epsilonR) || !PositiveFinite(port.muR)) {
    std::ostringstream msg;
    msg << "coaxial port " << port.number << " has a filling with eps_r = " << port.epsilonR
        << " and mu_r = " << port.muR << "; both must be positive";
    throw std::invalid_argument(msg.str());
  }
  return port;
}

// Purely imaginary and proportional to omega. A filling with eps_r = 4 and mu_r = 1 doubles the
// vacuum value, since the root of the ratio grows by sqrt(4) = 2.
Complex CoaxialPort::AdmittanceFactor() const {
  return Complex(0.0, omega * std::sqrt((epsilonR * kEps0) / (muR * kMu0)));
}

// The integral of |e|^2 = 1/r^2 over the ring a < r < b is 2 pi ln(b/a), so Nm^2 times that
// integral equals Z. For a vacuum line with b/a = 2.71828 the logarithm is 1 and Nm is about
// sqrt(376.73 / 6.2832) = 7.74.
Complex CoaxialPort::ModeNormalization() const {
  const double Z = std::sqrt((muR * kMu0) / (epsilonR * kEps0));
  return Complex(std::sqrt(Z / (std::log(outerRadius / innerRadius) * kTwoPi)), 0.0);
}

// Both output vectors are resized to the rule and overwritten, entry p belonging to rule point p.
// The distance is taken from the centre point and not from the axis, so the profile is radial only
// when the face lies in the cross-section through the centre.
void CoaxialPort::Profile(const TriangleQuadrature& q, std::vector<Vec3>& profile,
                          std::vector<double>& density) const {
  const std::size_t count = q.points.size();
  profile.resize(count);
  density.resize(count);
  for (std::size_t p = 0; p < count; ++p) {
    const Vec3& P = q.points[p];
    const Vec3 d{P[0] - centre[0], P[1] - centre[1], P[2] - centre[2]};
    // Holds the squared distance, so no root is needed. For d = (3, 4, 0) it is 25, giving e =
    // (0.12, 0.16, 0) and a density of 0.04, which is |e|^2.
    const double rho = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];  // r^2
    // Written as a negation so that a NaN coordinate is caught along with a zero distance.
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

// Samples the same profile as Profile, but at the nodes, in node-list order. No node may coincide
// with the centre, because r2 is the divisor.
std::vector<Vec3> CoaxialProfileAtNodes(const CoaxialPort& port, const ElementGeometry& nodes,
                                        int degree) {
  const int n = TriangleNodeCount(degree);
  std::vector<Vec3> values(static_cast<std::size_t>(n));
  for (int j = 0; j < n; ++j) {
    const Vec3 X = NodeCoordinates(nodes, j);
    const Vec3 d{X[0] - port.centre[0], X[1] - port.centre[1], X[2] - port.centre[2]};
    const double r2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    values[j] = Vec3{d[0] / r2, d[1] / r2, d[2] / r2};
  }
  return values;
}

StaticFieldEnergy CoaxialStaticFieldEnergy(const CoaxialPort& port, const ElementGeometry& nodes,
                                           int degree, bool curved) {
  return CoaxialStaticFieldEnergy(nodes, degree, curved, CoaxialProfileAtNodes(port, nodes, degree));
}

// Interpolates the nodal values with the shape functions of the given degree and differentiates
// them within the surface only. The values must hold at least one vector per face node, in the
// order of the node list.
StaticFieldEnergy CoaxialStaticFieldEnergy(const ElementGeometry& nodes, int degree, bool curved,
                                           const std::vector<Vec3>& values) {
  const int n = TriangleNodeCount(degree);
  const TriangleQuadrature q = MakeTriangleQuadrature(nodes, degree, 12, curved);
  Matrix<double> dXi, dEta;
  TriangleShapeDerivatives(degree, dXi, dEta, q.xi, q.eta);
  // Tangents of the map: flat faces take their vertices, curved faces the
  // six nodes.
  Matrix<double> mapXi, mapEta;
  const int mapNodes = curved ? 6 : 3;
  // The curved map reuses the field's own derivatives, which fits only degree 2, where the field
  // has the same six shape functions as the map.
  if (curved) {
    mapXi = dXi;
    mapEta = dEta;
  } else {
    TriangleShapeDerivatives(1, mapXi, mapEta, q.xi, q.eta);
  }
  StaticFieldEnergy sum;
  for (std::size_t p = 0; p < q.weight.size(); ++p) {
    Vec3 t1{0.0, 0.0, 0.0}, t2{0.0, 0.0, 0.0};
    for (int j = 0; j < mapNodes; ++j) {
      const Vec3 X = NodeCoordinates(nodes, j);
      for (int c = 0; c < 3; ++c) {
        t1[c] += At(mapXi, j, p) * X[c];
        t2[c] += At(mapEta, j, p) * X[c];
      }
    }
    // Entries of the metric G of the map; det equals |t1 x t2|^2. With t1 = (2, 0, 0) and t2 = (0,
    // 1, 0), G is diag(4, 1) and det is 4.
    const double g11 = Dot(t1, t1), g12 = Dot(t1, t2), g22 = Dot(t2, t2);
    const double det = g11 * g22 - g12 * g12;
    // A point where the map collapses has no normal and no inverse metric, so it adds to neither
    // sum.
    if (!(det > 0.0)) continue;
    const Vec3 normal = Normalized(Cross(t1, t2));
    // D[c][k] = d E_c / d x_k along the face: grad N = a t1 + b t2 with
    // G (a, b) = (dN/dxi, dN/deta).
    double D[3][3] = {{0.0}};
    Vec3 E{0.0, 0.0, 0.0};
    for (int j = 0; j < n; ++j) {
      // Solves the 2 by 2 system by Cramer's rule. In the example with det = 4, a is a quarter of
      // dN/dxi, and a t1 then has the x component dN/dxi / 2, as x = 2 xi demands.
      const double a = (g22 * At(dXi, j, p) - g12 * At(dEta, j, p)) / det;
      const double b = (g11 * At(dEta, j, p) - g12 * At(dXi, j, p)) / det;
      const double N = At(q.shapes, j, p);
      for (int c = 0; c < 3; ++c) {
        E[c] += N * values[j][c];
        for (int k = 0; k < 3; ++k) D[c][k] += values[j][c] * (a * t1[k] + b * t2[k]);
      }
    }
    const double divergence = D[0][0] + D[1][1] + D[2][2];
    const Vec3 curl{D[2][1] - D[1][2], D[0][2] - D[2][0], D[1][0] - D[0][1]};
    // Only the normal part of the curl is built purely from derivatives along the face; the
    // tangential part would need the change of the field off the face. For E = (-y, x, 0) on z = 0
    // it is 1 - (-1) = 2.
    const double normalCurl = Dot(curl, normal);
    const double w = q.weight[p] * q.scale;
    sum.energy += w * (divergence * divergence + normalCurl * normalCurl);
    sum.norm += w * Dot(E, E);
  }
  return sum;
}

StaticFieldEnergy TetrahedronStaticFieldEnergy(const ElementGeometry& nodes, int degree, bool curved,
                                               const std::vector<Vec3>& values) {
  // Gauss points enough for the norm of the interpolated field (degree 2p)
  // and, on curved elements, for the rational terms of the map.
  typedef int (*Rule)(std::vector<double>&, std::vector<double>&, std::vector<double>&,
                      std::vector<double>&);
  typedef void (*Shapes)(Matrix<double>&, const std::vector<double>&, const std::vector<double>&,
                         const std::vector<double>&);
  // Both tables are indexed by degree - 1 and must keep the same length as the range checked
  // below: degree 1 takes GetTetraGaussPoints2, degree 4 takes GetTetraGaussPoints5.
  static const Rule rules[] = {GetTetraGaussPoints2, GetTetraGaussPoints3, GetTetraGaussPoints4,
                               GetTetraGaussPoints5};
  static const Shapes shapes[] = {CalculateTetraShapeFunctions1, CalculateTetraShapeFunctions2,
                                  CalculateTetraShapeFunctions3, CalculateTetraShapeFunctions4};
  StaticFieldEnergy sum;
  // An unsupported degree or a short list yields zero energy and zero norm without an exception,
  // so a caller forming the quotient has to check the norm first.
  if (degree < 1 || degree > 4 || values.size() < Tetra::NodeCount(degree) ||
      nodes.size() < Tetra::NodeCount(degree))
    return sum;
  // The curved flag takes effect at degree 2 alone; other degrees are integrated as flat
  // tetrahedra. The curved case also moves up from GetTetraGaussPoints3 to GetTetraGaussPoints4.
  const bool map = curved && degree == 2;
  std::vector<double> x, y, z, w;
  (map ? GetTetraGaussPoints4 : rules[degree - 1])(x, y, z, w);
  Matrix<double> n, dx, dy, dz;
  shapes[degree - 1](n, x, y, z);
  std::vector<double> measure(w.size());
  if (map) {
    Tetra::QuadraticShapeFunctionsDerivatives(nodes, dx, dy, dz, x, y, z);
    std::vector<double> determinants;
    Tetra::QuadraticJacobianDeterminants(nodes, determinants, x, y, z);
    // The absolute value keeps the measure positive whichever way the nodes are oriented.
    for (std::size_t q = 0; q < w.size(); ++q) measure[q] = w[q] * std::fabs(determinants[q]);
  } else {
    double gradients[12];
    Tetra::BarycentricGradients(nodes, gradients);
    Tetra::FlatShapeFunctionsDerivatives(degree, gradients, dx, dy, dz, x, y, z);
    // Six times the volume is the constant Jacobian determinant of the flat map; a volume of 0.5
    // gives 3.
    const double scale = 6.0 * Tetra::Volume(nodes);
    for (std::size_t q = 0; q < w.size(); ++q) measure[q] = w[q] * scale;
  }
  const std::size_t count = Tetra::NodeCount(degree);
  for (std::size_t q = 0; q < w.size(); ++q) {
    double D[3][3] = {{0.0}};
    Vec3 E{0.0, 0.0, 0.0};
    for (std::size_t j = 0; j < count; ++j) {
      const double g[3] = {At(dx, j, q), At(dy, j, q), At(dz, j, q)};
      for (int c = 0; c < 3; ++c) {
        E[c] += At(n, j, q) * values[j][c];
        for (int k = 0; k < 3; ++k) D[c][k] += values[j][c] * g[k];
      }
    }
    // Trace of D, where D[c][k] is the derivative of component c along axis k. The field E = (x,
    // y, z) gives D = identity, divergence 3 and curl 0, hence an energy density of 9.
    const double divergence = D[0][0] + D[1][1] + D[2][2];
    const Vec3 curl{D[2][1] - D[1][2], D[0][2] - D[2][0], D[1][0] - D[0][1]};
    sum.energy += measure[q] * (divergence * divergence + Dot(curl, curl));
    sum.norm += measure[q] * Dot(E, E);
  }
  return sum;
}

// Nothing is cached: the properties are read and validated again on each call, so a changed
// property counts from the next call on, and bad radii or filling throw from whichever method
// asked.
template <int Degree, int RulePoints, bool Curved>
CoaxialPort CoaxialPortTEMElement<Degree, RulePoints, Curved>::Port() {
  return CoaxialPort::Read(RequireProperties(mpProperties, kElement));
}

// The node check comes first because Face() merely passes on the borrowed node-list pointer.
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

// The port number is fetched in a statement of its own, so its check has finished before the
// projection starts.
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

// Needs the properties only, so no node check is made; the same holds for the normalisation and
// the centre.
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

// The member templates are defined in this source file, so only the combinations instantiated here
// can be linked elsewhere. A new one needs its line here, and the header's extern declarations
// should stay in step.
template class CoaxialPortTEMElement<1, 10, false>;
template class CoaxialPortTEMElement<2, 12, false>;
template class CoaxialPortTEMElement<2, 12, true>;
template class CoaxialPortTEMElement<3, 12, false>;
template class CoaxialPortTEMElement<4, 12, false>;

}  // namespace Morvek
