#ifndef QUENVAR_ELEMENTS_COAXIALPORTTEM_H
#define QUENVAR_ELEMENTS_COAXIALPORTTEM_H

#include <type_traits>
#include <vector>

#include "elements/BoundaryTriangle.h"

namespace Morvek {

// The description of a coaxial port, read from its property set: centre C
// on the line's axis, inner and outer radius, relative permittivity and
// permeability of the filling, port number and angular frequency.
struct CoaxialPort {
  double number = 0.0;
  Vec3 centre{0.0, 0.0, 0.0};
  double innerRadius = 0.0;
  double outerRadius = 0.0;
  double epsilonR = 0.0;
  double muR = 0.0;
  double omega = 0.0;

  // Reads cIBC (2 values), cIBC2o (2), cNF (4) and w; short vectors, radii
  // that are not 0 < a < b and a filling whose eps_r or mu_r is not
  // positive are an invalid_argument naming the port.
  static CoaxialPort Read(const Properties& properties);

  // Y = j w sqrt(eps_r eps0 / (mu_r mu0))
  Complex AdmittanceFactor() const;
  // Nm = sqrt(Z / (2 pi ln(b/a))), Z = sqrt(mu_r mu0 / (eps_r eps0))
  Complex ModeNormalization() const;

  Complex Coefficient() const { return -AdmittanceFactor(); }
  Complex Normalisation() const { return ModeNormalization(); }
  // TEM profile e = (P - C) / |P - C|^2; a rule point at C is a domain_error.
  void Profile(const TriangleQuadrature& q, std::vector<Vec3>& profile, std::vector<double>& density) const;
};

// The transverse energy of the line's static field over one port face:
// the TEM profile interpolated from the face's nodes, its divergence and the
// normal component of its curl squared and integrated (energy), and its
// magnitude squared and integrated (norm). The exact field has no energy;
// the quotient over all faces of a port is the square of the cut-off wave
// number that the mesh gives the line at the port.
struct StaticFieldEnergy {
  double energy = 0.0;
  double norm = 0.0;
};
StaticFieldEnergy CoaxialStaticFieldEnergy(const CoaxialPort& port, const ElementGeometry& nodes,
                                           int degree, bool curved);
// The same of the field of the given values at the face's nodes (the
// profile as the mesh's wall rules hold it, for instance).
StaticFieldEnergy CoaxialStaticFieldEnergy(const ElementGeometry& nodes, int degree, bool curved,
                                           const std::vector<Vec3>& values);
// The same over a tetrahedron of the given degree (curved: the quadratic
// map of its ten nodes) of the field of the given values at its nodes: the
// divergence and the curl squared and integrated (energy), the magnitude
// squared and integrated (norm).
StaticFieldEnergy TetrahedronStaticFieldEnergy(const ElementGeometry& nodes, int degree, bool curved,
                                               const std::vector<Vec3>& values);
// The TEM profile e = (X - C) / |X - C|^2 at the face's nodes.
std::vector<Vec3> CoaxialProfileAtNodes(const CoaxialPort& port, const ElementGeometry& nodes,
                                        int degree);

// Coaxial TEM port triangle: matching term -Y int N_i N_j dS on each
// component, TEM excitation on port 0, projection of the solved field on
// the TEM profile and the mode norm. Flat faces use their first three
// nodes; the Curved member maps the rule through its six nodes.
template <int Degree, int RulePoints, bool Curved>
class CoaxialPortTEMElement : public Element {
 public:
  static constexpr int Nodes = TriangleNodeCount(Degree);

  CoaxialPortTEMElement(GeometryType* geometry, boost::shared_ptr<Properties> properties)
      : Element(geometry, properties) {}

  void ComputeLocalMatrix(LocalMatrixType& L) override;
  void ComputeRightHandSide(LocalVectorType& R) override;
  void FillEquationIds(Vector<int>& ids) override;
  double GetPortNumber() override;
  Complex ComputeFieldProjection() override;
  Complex ComputeModeNorm() override;

  Complex GetAdmittanceFactor();
  Complex GetModeNormalization();
  void GetCenter(double& x, double& y, double& z);

  // Area of the flat face.
  template <bool C = Curved, typename std::enable_if<!C, int>::type = 0>
  double Area() {
    RequireNodeCount(3, "CoaxialPortTEM");
    return FlatTriangleArea(*mpGeometry);
  }

  // Surface Jacobians of the curved face at the reference points.
  template <bool C = Curved, typename std::enable_if<C, int>::type = 0>
  void CalculateSurfaceJacobians(std::vector<double>& J, const std::vector<double>& xi,
                                 const std::vector<double>& eta) const {
    RequireNodeCount(Nodes, "CoaxialPortTEM_2ndQ");
    QuadraticSurfaceJacobians(*mpGeometry, J, xi, eta);
  }

 private:
  CoaxialPort Port();
  TriangleFace Face() const { return TriangleFace{mpGeometry, Degree, RulePoints, Curved}; }
};

typedef CoaxialPortTEMElement<1, 10, false> CoaxialPortTEM_1st;
typedef CoaxialPortTEMElement<2, 12, false> CoaxialPortTEM_2nd;
typedef CoaxialPortTEMElement<2, 12, true> CoaxialPortTEM_2ndQ;
typedef CoaxialPortTEMElement<3, 12, false> CoaxialPortTEM_3th;
typedef CoaxialPortTEMElement<4, 12, false> CoaxialPortTEM_4th;

extern template class CoaxialPortTEMElement<1, 10, false>;
extern template class CoaxialPortTEMElement<2, 12, false>;
extern template class CoaxialPortTEMElement<2, 12, true>;
extern template class CoaxialPortTEMElement<3, 12, false>;
extern template class CoaxialPortTEMElement<4, 12, false>;

}  // namespace Morvek

#endif
