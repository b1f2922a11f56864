#include "core/Node.h"

#include <stdexcept>

#include <boost/make_shared.hpp>

#include "core/Variables.h"

namespace Morvek {

int Node::GetIndex() const
{
    if (!mPointData) {
        String message;
        message << "node " << Id << " has not been added to a model";
        throw std::logic_error(message);
    }
    return mPointData->GetIndex();
}

void Node::AddDof(DofSet& dofs)
{
    const int position = GetIndex();
    mDofX = boost::make_shared<Dof>(cEx, position);
    mDofY = boost::make_shared<Dof>(cEy, position);
    mDofZ = boost::make_shared<Dof>(cEz, position);
    dofs.insert(mDofX);
    dofs.insert(mDofY);
    dofs.insert(mDofZ);
}

}  // namespace Morvek
