#ifndef QUENVAR_MODELER_NODEFIELDS_H
#define QUENVAR_MODELER_NODEFIELDS_H

#include <complex>
#include <stdexcept>

#include <boost/shared_ptr.hpp>

#include "core/Model.h"
#include "core/Node.h"
#include "core/String.h"
#include "core/Variable.h"
#include "core/Variables.h"

namespace Morvek {

// Sets one complex field component of a node to zero and fixes the degree
// of freedom that carries it. A node without degrees of freedom was never
// given them by the modeler, which is a fault of the caller.
inline void ZeroAndFix(Model& model, const Node& node,
                       const Variable<std::complex<double> >& variable,
                       const boost::shared_ptr<Dof>& dof)
{
    if (!dof) {
        String message;
        message << "node " << node.GetId() << " has no degree of freedom for "
                << variable.Name();
        throw std::logic_error(message);
    }
    model.GetSolutionStepValue(variable, node) = std::complex<double>(0.0, 0.0);
    dof->Fix();
}

}  // namespace Morvek

#endif
