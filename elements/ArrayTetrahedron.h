#ifndef QUENVAR_ELEMENTS_ARRAYTETRAHEDRON_H
#define QUENVAR_ELEMENTS_ARRAYTETRAHEDRON_H

#include <complex>

#include <boost/shared_ptr.hpp>

#include "elements/Element.h"

namespace Morvek {

// The data and the fixed-size-array members shared by the first-order
// tetrahedra that work outside the element interface. Arrays are in component
// blocks of four: index i for x at node i, 4 + i for y, 8 + i for z.
class ArrayTetrahedron_1st {
public:
  typedef Element::GeometryType GeometryType;
  typedef std::complex<double> ComplexType;

  ArrayTetrahedron_1st(GeometryType* geometry, boost::shared_ptr<Properties> properties,
                       const char* className);
  virtual ~ArrayTetrahedron_1st();

  double GetNodeX(int k) const;
  double GetNodeY(int k) const;
  double GetNodeZ(int k) const;
  void FillEquationIds(int ids[12]);
  double Volume() const;
  // The values of cEx, cEy, cEz at the four nodes.
  void GetNodalFieldValues(ComplexType values[12]);

protected:
  Properties& GetProperties() const;

  boost::shared_ptr<Properties> mpProperties;  // shared with the model
  GeometryType* mpGeometry;                    // not owned: the creator's node list
  const char* mClassName;                      // static text, for messages
};

}  // namespace Morvek

#endif
