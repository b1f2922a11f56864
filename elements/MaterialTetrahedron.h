#ifndef QUENVAR_ELEMENTS_MATERIALTETRAHEDRON_H
#define QUENVAR_ELEMENTS_MATERIALTETRAHEDRON_H

#include "elements/ArrayTetrahedron.h"

namespace Morvek {

// First-order material tetrahedron on fixed-size arrays with absolute
// material values: local matrix
//   (V / ihl-mu) (delta_pr grad N_i . grad N_j + dN_i/dp dN_j/dr - dN_i/dr dN_j/dp)
//   - delta_pr w^2 (ihl-epsilon + j ihl-sigma / w) I[N_i N_j].
class MaterialTetrahedron_1st : public ArrayTetrahedron_1st {
public:
  MaterialTetrahedron_1st(GeometryType* geometry, boost::shared_ptr<Properties> properties);

  // Sets all 12 entries to zero.
  void ComputeRightHandSide(ComplexType rhs[12]);
  void CalculateBarycentricGradients(double gradients[12]) const;
  void ComputeLocalMatrix(ComplexType matrix[12][12]);
};

}  // namespace Morvek

#endif
