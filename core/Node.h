#ifndef QUENVAR_CORE_NODE_H
#define QUENVAR_CORE_NODE_H

#include <set>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "core/NodePool.h"
#include "core/Point.h"
#include "core/Variable.h"

namespace Morvek {

// Places a point in the model: its position in the points container. The
// reference to the point is weak, so that a node and its point data do not
// keep each other alive; the points container owns the point.
class PointData {
public:
    PointData(boost::shared_ptr<Point<double> > point, int index)
        : mPoint(point), mIndex(index)
    {
    }
    virtual ~PointData() = default;

    boost::shared_ptr<Point<double> > GetPoint() const { return mPoint.lock(); }
    int GetIndex() const { return mIndex; }

private:
    boost::weak_ptr<Point<double> > mPoint;  // not owned
    int mIndex;
};

// One degree of freedom: a fixed flag, its equation id, the position of its
// node in the model and the key of the variable whose value it carries.
class Dof {
public:
    template <class T>
    Dof(const Variable<T>& variable, int id)
        : mFixed(false), mEquationId(-1), mId(id), mVariableKey(variable.Key())
    {
    }
    virtual ~Dof() = default;

    bool IsFixed() const { return mFixed; }
    void Fix() { mFixed = true; }
    void Free() { mFixed = false; }

    int GetEquationId() const { return mEquationId; }
    void SetEquationId(int equationId) { mEquationId = equationId; }

    int GetId() const { return mId; }
    unsigned short GetVariableKey() const { return mVariableKey; }

private:
    bool mFixed;
    int mEquationId;
    int mId;
    unsigned short mVariableKey;
};

// The order of the modeler's set: node position first, then variable key,
// so the equations of a node come as z, x, y.
struct DofLess {
    bool operator()(const boost::shared_ptr<Dof>& a, const boost::shared_ptr<Dof>& b) const
    {
        const unsigned ia = static_cast<unsigned>(a->GetId());
        const unsigned ib = static_cast<unsigned>(b->GetId());
        if (ia != ib)
            return ia < ib;
        return a->GetVariableKey() < b->GetVariableKey();
    }
};

// Its tree nodes come from a pool: a mesh of a million nodes holds three
// million of them.
using DofSet = std::set<boost::shared_ptr<Dof>, DofLess, NodePoolAllocator<boost::shared_ptr<Dof> > >;

// A mesh node: a point with the number given in the data file, its point
// data (set when the model adds it) and one degree of freedom per field
// component.
class Node : public Point<double> {
public:
    Node(int id, double x, double y, double z) : Point<double>(x, y, z), Id(id) {}
    virtual ~Node() = default;

    int GetId() const { return Id; }

    // The node's position in the model, counted from 0. Raises
    // std::logic_error for a node that was never added to a model.
    int GetIndex() const;

    const boost::shared_ptr<PointData>& GetPointData() const { return mPointData; }
    void SetPointData(const boost::shared_ptr<PointData>& pointData) { mPointData = pointData; }

    boost::shared_ptr<Dof> GetDofX() const { return mDofX; }
    boost::shared_ptr<Dof> GetDofY() const { return mDofY; }
    boost::shared_ptr<Dof> GetDofZ() const { return mDofZ; }

    // Creates the three free degrees of freedom of "cEx", "cEy", "cEz" at the
    // node's position, keeps them and inserts them into the set.
    void AddDof(DofSet& dofs);

    // The number given in the data file.
    int Id;

private:
    boost::shared_ptr<PointData> mPointData;
    boost::shared_ptr<Dof> mDofX;
    boost::shared_ptr<Dof> mDofY;
    boost::shared_ptr<Dof> mDofZ;
};

}  // namespace Morvek

#endif
