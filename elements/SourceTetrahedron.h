#ifndef QUENVAR_ELEMENTS_SOURCETETRAHEDRON_H
#define QUENVAR_ELEMENTS_SOURCETETRAHEDRON_H

#include "elements/ArrayTetrahedron.h"

namespace Morvek {

// First-order source tetrahedron on fixed-size arrays: the uniform impressed
// current density of `S` integrated in closed form, j w J V / 4 per vertex.
class SourceTetrahedron_1st : public ArrayTetrahedron_1st {
public:
  SourceTetrahedron_1st(GeometryType* geometry, boost::shared_ptr<Properties> properties);

  // Sets all 144 entries to zero: the element has no matrix of its own.
  void ComputeLocalMatrix(ComplexType matrix[12][12]);
  void ComputeRightHandSide(ComplexType rhs[12]);
};

}  // namespace Morvek

#endif
