#ifndef QUENVAR_ELEMENTS_SOURCETETRAHEDRON_H
#define QUENVAR_ELEMENTS_SOURCETETRAHEDRON_H

#include <complex>

#include <boost/shared_ptr.hpp>

#include "elements/Element.h"

namespace Morvek {

// First-order source tetrahedron on fixed-size arrays: the uniform impressed
// current density of `S` integrated in closed form, j w J V / 4 per vertex.
// Arrays are in component blocks of four (x of nodes 0..3, then y, then z).
class SourceTetrahedron_1st {
public:
  typedef Element::GeometryType GeometryType;
  typedef std::complex<double> ComplexType;

  SourceTetrahedron_1st(GeometryType* geometry, boost::shared_ptr<Properties> properties);

  // Sets all 144 entries to zero: the element has no matrix of its own.
  void ComputeLocalMatrix(ComplexType matrix[12][12]);
  double GetNodeX(int k) const;
  double GetNodeY(int k) const;
  double GetNodeZ(int k) const;
  void FillEquationIds(int ids[12]);
  double Volume() const;
  void GetNodalFieldValues(ComplexType values[12]);
  void ComputeRightHandSide(ComplexType rhs[12]);

private:
  boost::shared_ptr<Properties> mpProperties;  // shared with the model
  GeometryType* mpGeometry;                    // not owned: the creator's node list
};

}  // namespace Morvek

#endif
