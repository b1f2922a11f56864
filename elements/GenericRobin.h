#ifndef QUENVAR_ELEMENTS_GENERICROBIN_H
#define QUENVAR_ELEMENTS_GENERICROBIN_H

#include <type_traits>
#include <vector>

#include "elements/BoundaryTriangle.h"

namespace Morvek {

// Impedance (Robin) boundary triangle:
// K = -(cIBC[0] + j cIBC[1]) int_T N_i N_j (n x (E x n)).(n x (F x n)) dS: an
// impedance relates the tangential fields, so the normal component is left alone.
template <int Degree, int RulePoints, bool Curved>
class GenericRobinElement : public Element {
 public:
  static constexpr int Nodes = TriangleNodeCount(Degree);

  GenericRobinElement(GeometryType* geometry, boost::shared_ptr<Properties> properties)
      : Element(geometry, properties) {}

  void ComputeLocalMatrix(LocalMatrixType& K) override;
  void FillEquationIds(Vector<int>& ids) override;

  // Surface Jacobians of the curved face at the reference points.
  template <bool C = Curved, typename std::enable_if<C, int>::type = 0>
  void CalculateSurfaceJacobians(std::vector<double>& J, const std::vector<double>& xi,
                                 const std::vector<double>& eta) const {
    RequireNodeCount(Nodes, "GenericRobin_2ndQ");
    QuadraticSurfaceJacobians(*mpGeometry, J, xi, eta);
  }
};

typedef GenericRobinElement<1, 6, false> GenericRobin_1st;
typedef GenericRobinElement<2, 8, false> GenericRobin_2nd;
typedef GenericRobinElement<2, 8, true> GenericRobin_2ndQ;
typedef GenericRobinElement<3, 11, false> GenericRobin_3th;
typedef GenericRobinElement<4, 13, false> GenericRobin_4th;

extern template class GenericRobinElement<1, 6, false>;
extern template class GenericRobinElement<2, 8, false>;
extern template class GenericRobinElement<2, 8, true>;
extern template class GenericRobinElement<3, 11, false>;
extern template class GenericRobinElement<4, 13, false>;

}  // namespace Morvek

#endif
