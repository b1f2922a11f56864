#include "core/Node.h"

#include <algorithm>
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

namespace {

// The three degrees of freedom of a node in one allocation; each pointer
// shares the ownership of all three.
struct NodeDofs {
    explicit NodeDofs(int position) : x(cEx, position), y(cEy, position), z(cEz, position) {}
    Dof x, y, z;
};

}  // namespace

void Node::AddDof(DofSet& dofs)
{
    const int position = GetIndex();
    const boost::shared_ptr<NodeDofs> three = MakePooledShared<NodeDofs>(position);
    mDofX = boost::shared_ptr<Dof>(three, &three->x);
    mDofY = boost::shared_ptr<Dof>(three, &three->y);
    mDofZ = boost::shared_ptr<Dof>(three, &three->z);
    // Nodes are added in position order: inserted in the set's own order,
    // each lands at its end, which the hint makes a constant-time insertion.
    boost::shared_ptr<Dof> ordered[3] = {mDofX, mDofY, mDofZ};
    std::sort(ordered, ordered + 3, DofLess());
    for (const boost::shared_ptr<Dof>& dof : ordered)
        dofs.insert(dofs.end(), dof);
}

}  // namespace Morvek
