#ifndef QUENVAR_ELEMENTS_MATERIALTETRAHEDRON_H
#define QUENVAR_ELEMENTS_MATERIALTETRAHEDRON_H

#include <complex>

#include <boost/shared_ptr.hpp>

#include "elements/Element.h"

namespace Morvek {

// First-order material tetrahedron on fixed-size arrays with absolute
// material values: local matrix
//   (V / ihl-mu) (delta_pr grad N_i . grad N_j + dN_i/dp dN_j/dr - dN_i/dr dN_j/dp)
//   - delta_pr w^2 (ihl-epsilon + j ihl-sigma / w) I[N_i N_j],
// in component blocks of four (x of nodes 0..3, then y, then z).
class MaterialTetrahedron_1st {
public:
  typedef Element::GeometryType GeometryType;
  typedef std::complex<double> ComplexType;

  MaterialTetrahedron_1st(GeometryType* geometry, boost::shared_ptr<Properties> properties);

  // Sets all 12 entries to zero.
  void ComputeRightHandSide(ComplexType rhs[12]);
  double GetNodeX(int k) const;
  double GetNodeY(int k) const;
  double GetNodeZ(int k) const;
  void FillEquationIds(int ids[12]);
  double Volume() const;
  void CalculateBarycentricGradients(double gradients[12]) const;
  void GetNodalFieldValues(ComplexType values[12]);
  void ComputeLocalMatrix(ComplexType matrix[12][12]);

private:
  boost::shared_ptr<Properties> mpProperties;  // shared with the model
  GeometryType* mpGeometry;                    // not owned: the creator's node list
};

}  // namespace Morvek

#endif
