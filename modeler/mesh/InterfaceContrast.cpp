/*
 * Looks up the complex permittivity of two property sets and passes the pair to the header's
 * inline overload, which holds the contrast formula.
 */
#include "modeler/mesh/InterfaceContrast.h"

#include "core/Model.h"
#include "core/Properties.h"
#include "core/Variables.h"

namespace Morvek {

namespace {

std::complex<double> RelativePermittivity(Model& model, int propertyId)
{
    const boost::shared_ptr<Properties> p = model.GetProperties(propertyId);
    // With no set on one side and eps_r 1.5 on the other, the contrast is 0.5 / 2.5 = 0.2 and the
    // strength 1.
    return p ? std::complex<double>(p->GetValue(epsilon_real), p->GetValue(epsilon_imag))
             : std::complex<double>(1.0, 0.0);
}

}  // namespace

double InterfaceStrength(Model& model, int propertyA, int propertyB)
{
    // Complex arguments select the other overload, so this does not recurse.
    return InterfaceStrength(RelativePermittivity(model, propertyA), RelativePermittivity(model, propertyB));
}

}  // namespace Morvek
