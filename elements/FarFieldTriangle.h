#ifndef QUENVAR_ELEMENTS_FARFIELDTRIANGLE_H
#define QUENVAR_ELEMENTS_FARFIELDTRIANGLE_H

#include <array>
#include <complex>

#include "elements/BoundaryTriangle.h"

namespace Morvek {

// Fixed-size results of the closed-form first-order boundary triangles:
// nine equation ids or complex entries in component blocks, x ids of nodes
// 0, 1, 2 first, and a 9 x 9 local matrix stored row by row.
typedef std::array<int, 9> TriangleIds;
typedef std::array<Complex, 9> TriangleVector;
typedef std::array<std::array<Complex, 9>, 9> TriangleMatrix;

// Throws std::invalid_argument unless the node list holds three nodes.
void RequireCornerNodes(const ElementGeometry* nodes, const char* className);

// Nine ids of the three corner nodes in component blocks.
void FillCornerEquationIds(const ElementGeometry* nodes, TriangleIds& ids, const char* className);

// Closed-form first-order mass matrix of a flat triangle of area A:
// A/6 on the diagonal and A/12 off it.
std::array<std::array<double, 3>, 3> FirstOrderTriangleMass(double area);

// First-order absorbing triangle in closed form:
// K = -j w sqrt(eps0/mu0) M on each component, with eps0 = 8.854e-12.
// Not created by the build; kept as a compact reference of the far field.
class FarFieldTriangle_1st {
 public:
  explicit FarFieldTriangle_1st(ElementGeometry* geometry) : geometry(geometry) {}

  void SetAngularFrequency(double omega) { angularFrequency = omega; }
  void ComputeRightHandSide(TriangleVector& R) const;
  void FillEquationIds(TriangleIds& ids) const;
  void ComputeLocalMatrix(TriangleMatrix& K) const;

 private:
  boost::shared_ptr<Properties> properties;  // empty: the far field reads no property
  ElementGeometry* geometry;                 // not owned
  double angularFrequency = 0.0;
};

}  // namespace Morvek

#endif
