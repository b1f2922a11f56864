/*
 * Turns a family, a curved flag and an order chosen at run time into one concrete element class.
 * The outer switch picks the family and names its five classes as template arguments; the shared
 * template then picks among them and constructs the object with the arguments that family takes.
 * No state is kept between calls, and the geometry pointer is handed on without being copied or
 * freed here.
 */
#include "modeler/assembly/ElementFactory.h"

#include <stdexcept>

#include <boost/make_shared.hpp>

#include "core/String.h"
#include "elements/CoaxialPortTEM.h"
#include "elements/FarField.h"
#include "elements/GenericRobin.h"
#include "elements/JSource.h"
#include "elements/RWPortTE10.h"
#include "elements/VolumeElement.h"

namespace Morvek {

namespace {

typedef boost::shared_ptr<Element> ElementPointer;

// The classes of one family: orders 1 to 4 and the curved quadratic class.
template <class First, class Second, class Third, class Fourth, class Curved>
struct FamilyClasses {
    // Every branch is compiled for each family, so all five classes must be constructible from the
    // same argument list.
    template <class... Arguments>
    static ElementPointer Create(bool curved, int order, const char* family, Arguments&&... arguments)
    {
        // Tested before the order, so a curved request never reaches the range check: curved with
        // order 7 still yields the Curved class.
        if (curved)
            return boost::make_shared<Curved>(arguments...);
        switch (order) {
        case 1: return boost::make_shared<First>(arguments...);
        case 2: return boost::make_shared<Second>(arguments...);
        case 3: return boost::make_shared<Third>(arguments...);
        case 4: return boost::make_shared<Fourth>(arguments...);
        default: break;
        }
        String message;
        message << "element order " << order << " names no " << family << " class (orders 1 to 4)";
        throw std::invalid_argument(message);
    }
};

}  // namespace

ElementPointer CreateElement(ElementFamily family, bool curved, int order, Element::GeometryType* geometry,
                             const boost::shared_ptr<Properties>& properties)
{
    switch (family) {
    case ElementFamily::Volume:
        return FamilyClasses<VolumeElement_1st, VolumeElement_2nd, VolumeElement_3th, VolumeElement_4th,
                             VolumeElement_2ndQ>::Create(curved, order, "VolumeElement", geometry, properties);
    case ElementFamily::Source:
        return FamilyClasses<JSource_1st, JSource_2nd, JSource_3th, JSource_4th, JSource_2ndQ>::Create(
            curved, order, "JSource", geometry, properties);
    case ElementFamily::FarField:
        return FamilyClasses<FarField_1st, FarField_2nd, FarField_3th, FarField_4th, FarField_2ndQ>::Create(
            curved, order, "FarField", geometry);
    case ElementFamily::GenericRobin:
        return FamilyClasses<GenericRobin_1st, GenericRobin_2nd, GenericRobin_3th, GenericRobin_4th,
                             GenericRobin_2ndQ>::Create(curved, order, "GenericRobin", geometry, properties);
    // The second-order class fills the Curved slot only because the template needs five types;
    // with false passed, a curved request of order 3 yields RWPortTE10_3th.
    case ElementFamily::RWPortTE10:
        // No curved waveguide port: the order alone decides.
        return FamilyClasses<RWPortTE10_1st, RWPortTE10_2nd, RWPortTE10_3th, RWPortTE10_4th,
                             RWPortTE10_2nd>::Create(false, order, "RWPortTE10", geometry, properties);
    case ElementFamily::CoaxialPortTEM:
        return FamilyClasses<CoaxialPortTEM_1st, CoaxialPortTEM_2nd, CoaxialPortTEM_3th, CoaxialPortTEM_4th,
                             CoaxialPortTEM_2ndQ>::Create(curved, order, "CoaxialPortTEM", geometry,
                                                          properties);
    }
    // Reached only by a value outside the enumerators, since each case returns or throws.
    throw std::invalid_argument("unknown element family");
}

}  // namespace Morvek
