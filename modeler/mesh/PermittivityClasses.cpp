/*
 * Maps a property id to a class by its exact permittivity triple, caching each answer so a
 * property set is read only on its first query.
 */
#include "modeler/mesh/PermittivityClasses.h"

#include <complex>

#include "core/Properties.h"
#include "core/Variables.h"

namespace Morvek {

int PermittivityClasses::ClassOf(int propertyId)
{
    const auto known = classOfProperty.find(propertyId);
    if (known != classOfProperty.end())
        return known->second;
    const boost::shared_ptr<Properties> properties = model.GetProperties(propertyId);
    int c = -1;
    if (properties && (properties->GetValue(epsilon_real) != 0.0 || properties->GetValue(epsilon_imag) != 0.0 ||
                       properties->GetValue(ihl_sigma) != 0.0)) {
        const std::array<double, 3> key = {properties->GetValue(epsilon_real), properties->GetValue(epsilon_imag),
                                           properties->GetValue(ihl_sigma)};
        // The size is taken before the insertion, so a third distinct triple gets 2, its index in
        // moduli.
        const auto found = classes.emplace(key, static_cast<int>(classes.size()));
        // 1e300 absorbs an ordinary modulus in rounding, so conducting classes tie.
        if (found.second)
            moduli.push_back(std::abs(std::complex<double>(key[0], key[1])) + (key[2] != 0.0 ? 1e300 : 0.0));
        c = found.first->second;
    }
    // A -1 is cached too, so later property changes go unseen.
    classOfProperty[propertyId] = c;
    return c;
}

}  // namespace Morvek
