/*
 * Gives first-order tetrahedra plain-array access to a borrowed node list and a shared property
 * set, leaving geometry and field evaluation to common helpers. The constructor passes the list
 * through RequireNodes before FillEquationIds dereferences nodes 0 to 3.
 */
#include "elements/ArrayTetrahedron.h"

#include "elements/ElementSupport.h"
#include "elements/TetraGeometry.h"

namespace Morvek {

ArrayTetrahedron_1st::ArrayTetrahedron_1st(GeometryType* geometry,
                                           boost::shared_ptr<Properties> properties,
                                           const char* className)
    : mpProperties(properties), mpGeometry(geometry), mClassName(className) {
  RequireNodes(geometry, 4, className);
}

ArrayTetrahedron_1st::~ArrayTetrahedron_1st() {}

double ArrayTetrahedron_1st::GetNodeX(int k) const {
  return Tetra::NodeCoordinate(*mpGeometry, k, 0);
}

double ArrayTetrahedron_1st::GetNodeY(int k) const {
  return Tetra::NodeCoordinate(*mpGeometry, k, 1);
}

double ArrayTetrahedron_1st::GetNodeZ(int k) const {
  return Tetra::NodeCoordinate(*mpGeometry, k, 2);
}

void ArrayTetrahedron_1st::FillEquationIds(int ids[12]) {
  // The component picks the block and the node the place in it: node 2, component 1 goes to ids[4
  // * 1 + 2] = ids[6].
  for (int i = 0; i < 4; ++i)
    for (int c = 0; c < 3; ++c) ids[4 * c + i] = ComponentEquationId(*(*mpGeometry)[i], c);
}

double ArrayTetrahedron_1st::Volume() const { return Tetra::Volume(*mpGeometry); }

void ArrayTetrahedron_1st::GetNodalFieldValues(ComplexType values[12]) {
  NodalFieldValues(GetProperties(), *mpGeometry, 4, values, values + 4, values + 8);
}

Properties& ArrayTetrahedron_1st::GetProperties() const {
  // The constructor stores the property set without looking at it, so the check happens here, at
  // each use.
  return RequireProperties(mpProperties.get(), mClassName);
}

}  // namespace Morvek
