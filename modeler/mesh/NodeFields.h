#ifndef QUENVAR_MODELER_MESH_NODEFIELDS_H
#define QUENVAR_MODELER_MESH_NODEFIELDS_H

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

// Raises std::out_of_range when the 1-based id names no node of the model;
// the message starts with the statement or operation that used the id.
inline void RequireNodeId(Model& model, int nodeId, const char* user)
{
    const int count = static_cast<int>(model.GetNodes().size());
    if (nodeId < 1 || nodeId > count) {
        String message;
        message << user << ": node id " << nodeId << " names no node: the model holds " << count
                << " nodes";
        throw std::out_of_range(message);
    }
}

}  // namespace Morvek

#endif
