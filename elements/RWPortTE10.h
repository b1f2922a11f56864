#ifndef QUENVAR_ELEMENTS_RWPORTTE10_H
#define QUENVAR_ELEMENTS_RWPORTTE10_H

#include <vector>

#include "elements/BoundaryTriangle.h"

namespace Morvek {

// The description of a rectangular-waveguide port, read from its property
// set: origin corner O, the ends Qa (across which the TE10 field varies) and
// Qb (along which it points), the port number and the angular frequency.
struct WaveguidePort {
  double number = 0.0;
  Vec3 origin{0.0, 0.0, 0.0};
  Vec3 cornerA{0.0, 0.0, 0.0};
  Vec3 cornerB{0.0, 0.0, 0.0};
  double omega = 0.0;

  // Reads cIBC (2 values), cIBC2o (2), cNF (6) and w; short vectors and
  // sides of zero length are an invalid_argument naming the port.
  static WaveguidePort Read(const Properties& properties);

  double SideA() const;  // a = |Qa - O|
  double SideB() const;  // b = |Qb - O|
  Vec3 DirectionA() const;
  Vec3 DirectionB() const;
  // gamma: (-sqrt(kc^2 - k0^2)/mu0, 0) below cut-off, (0, sqrt(k0^2 - kc^2)/mu0) at or above.
  Complex PropagationTerm() const;
  // Nm = -sqrt(2 w/(a b)) / sqrt(-j gamma); a port exactly at cut-off is a
  // domain_error naming the port.
  Complex ModeNormalization() const;

  Complex Coefficient() const { return -PropagationTerm(); }
  Complex Normalisation() const { return ModeNormalization(); }
  // TE10 profile eb sin(pi u / a), u the coordinate along side a.
  void Profile(const TriangleQuadrature& q, std::vector<Vec3>& profile, std::vector<double>& density) const;
};

// The principal value of 1 / sqrt(-j gamma) for a propagation term that is
// negative real (below cut-off) or positive imaginary (above); gamma = 0,
// exactly at cut-off, is a domain_error naming the port.
Complex InverseRootOfMinusJ(const Complex& gamma, double portNumber);

// Rectangular-waveguide TE10 port triangle: matching term -gamma int N_i N_j dS
// on each component, TE10 excitation on port 0, projection of the solved
// field on the TE10 profile and the mode norm. The face is the flat triangle
// of the first three nodes.
template <int Degree, int RulePoints>
class RWPortTE10Element : public Element {
 public:
  static constexpr int Nodes = TriangleNodeCount(Degree);

  RWPortTE10Element(GeometryType* geometry, boost::shared_ptr<Properties> properties)
      : Element(geometry, properties) {}

  void ComputeLocalMatrix(LocalMatrixType& L) override;
  void ComputeRightHandSide(LocalVectorType& R) override;
  void FillEquationIds(Vector<int>& ids) override;
  double GetPortNumber() override;
  Complex ComputeFieldProjection() override;
  Complex ComputeModeNorm() override;

  double Area();
  void GetOrigin(double& x, double& y, double& z);
  double GetSideA();
  double GetSideB();
  void GetDirectionA(double& x, double& y, double& z);
  void GetDirectionB(double& x, double& y, double& z);
  Complex GetPropagationTerm();
  Complex GetModeNormalization();

 private:
  WaveguidePort Port();
  TriangleFace Face() const { return TriangleFace{mpGeometry, Degree, RulePoints, false}; }
};

typedef RWPortTE10Element<1, 10> RWPortTE10_1st;
typedef RWPortTE10Element<2, 12> RWPortTE10_2nd;
typedef RWPortTE10Element<3, 12> RWPortTE10_3th;
typedef RWPortTE10Element<4, 12> RWPortTE10_4th;

extern template class RWPortTE10Element<1, 10>;
extern template class RWPortTE10Element<2, 12>;
extern template class RWPortTE10Element<3, 12>;
extern template class RWPortTE10Element<4, 12>;

}  // namespace Morvek

#endif
