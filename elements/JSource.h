#ifndef QUENVAR_ELEMENTS_JSOURCE_H
#define QUENVAR_ELEMENTS_JSOURCE_H

#include <cstddef>
#include <vector>

#include "elements/Element.h"

namespace Morvek {

// Impressed-current source on a straight-sided tetrahedron of degree 1 to 4:
// right-hand side j w I[N_i J] with J the uniform density of `S` plus the
// interpolated loop current about the y axis of `cIBC`.
template <int Degree>
class FlatJSource : public Element {
public:
  static constexpr std::size_t NodeTotal = (Degree + 1) * (Degree + 2) * (Degree + 3) / 6;

  FlatJSource(GeometryType* geometry, boost::shared_ptr<Properties> properties);

  void ComputeRightHandSide(LocalVectorType& rhs) override;
  void FillEquationIds(Vector<int>& ids) override;

  double Volume() const;
  double GetNodeX(int k) const;
  double GetNodeY(int k) const;
  double GetNodeZ(int k) const;
};

// Degree 1, integrated with 4 points per direction.
typedef FlatJSource<1> JSource_1st;
// Degree 2, 3 points per direction.
typedef FlatJSource<2> JSource_2nd;
// Degree 3, 5 points per direction.
typedef FlatJSource<3> JSource_3th;
// Degree 4, 6 points per direction.
typedef FlatJSource<4> JSource_4th;

// Impressed-current source on the curved ten-node tetrahedron: the same
// right-hand side integrated with the Jacobian determinant of the quadratic map.
class JSource_2ndQ : public Element {
public:
  static constexpr std::size_t NodeTotal = 10;

  JSource_2ndQ(GeometryType* geometry, boost::shared_ptr<Properties> properties);

  void ComputeRightHandSide(LocalVectorType& rhs) override;
  void FillEquationIds(Vector<int>& ids) override;

  void CalculateLocalShapeFunctionsDerivatives(Matrix<double>& dxi, Matrix<double>& deta,
                                               Matrix<double>& dzeta,
                                               const std::vector<double>& xi,
                                               const std::vector<double>& eta,
                                               const std::vector<double>& zeta) const;
  void CalculateJacobianDeterminants(std::vector<double>& determinants,
                                     const std::vector<double>& xi,
                                     const std::vector<double>& eta,
                                     const std::vector<double>& zeta) const;
};

extern template class FlatJSource<1>;
extern template class FlatJSource<2>;
extern template class FlatJSource<3>;
extern template class FlatJSource<4>;

}  // namespace Morvek

#endif
