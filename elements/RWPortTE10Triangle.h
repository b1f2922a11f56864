#ifndef QUENVAR_ELEMENTS_RWPORTTE10TRIANGLE_H
#define QUENVAR_ELEMENTS_RWPORTTE10TRIANGLE_H

#include "elements/FarFieldTriangle.h"

namespace Morvek {

// First-order rectangular-waveguide TE10 port triangle in closed form:
// matching term -P M on each component and the TE10 excitation of port 0
// from the nodal values of the profile, with eps0 = 8.854e-12. Not created
// by the build; kept as a compact reference of the waveguide port.
class RWPortTE10Triangle_1st {
 public:
  RWPortTE10Triangle_1st(ElementGeometry* geometry, boost::shared_ptr<Properties> properties)
      : properties(properties), geometry(geometry) {}

  void FillEquationIds(TriangleIds& ids) const;
  void GetNodalFieldValues(TriangleVector& values) const;
  // Fills the face mass matrix M and the propagation term P.
  void CalculateElementData();
  void ComputeLocalMatrix(TriangleMatrix& K);
  // Uses M and P of the last CalculateElementData, which it runs first when
  // nothing has run it yet.
  void ComputeRightHandSide(TriangleVector& R);

 private:
  boost::shared_ptr<Properties> properties;
  ElementGeometry* geometry;  // not owned
  std::array<std::array<double, 3>, 3> mass{};
  Complex propagation{0.0, 0.0};
  bool hasElementData = false;
};

}  // namespace Morvek

#endif
