#ifndef QUENVAR_MODELER_ASSEMBLY_ELEMENTFACTORY_H
#define QUENVAR_MODELER_ASSEMBLY_ELEMENTFACTORY_H

#include <boost/shared_ptr.hpp>

#include "core/Properties.h"
#include "elements/Element.h"

namespace Morvek {

// The element families that the element statements create.
enum class ElementFamily { Volume, Source, FarField, GenericRobin, RWPortTE10, CoaxialPortTEM };

// Creates the element of the family for the curved flag and the element
// order: the curved flag chooses the curved quadratic class first (the
// waveguide port has none and follows the order alone), otherwise the
// order 1 to 4 chooses the class. The far-field classes take no property
// set. An order that names no class is a std::invalid_argument naming it.
boost::shared_ptr<Element> CreateElement(ElementFamily family, bool curved, int order,
                                         Element::GeometryType* geometry,
                                         const boost::shared_ptr<Properties>& properties);

}  // namespace Morvek

#endif
