#ifndef QUENVAR_CORE_VARIABLESCONTAINER_H
#define QUENVAR_CORE_VARIABLESCONTAINER_H

#include <complex>
#include <map>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "core/Matrix.h"
#include "core/NodePool.h"
#include "core/Variable.h"
#include "core/Vector.h"

namespace Morvek {

// The values of one value type by variable key. A missing entry is created
// with the zero of the type on first access, so every access can also write.
// The map is made at the first value of its type: a node holds values of few
// of the six types, and the value stores of a big mesh's nodes would
// otherwise take hundreds of megabytes of empty maps. Only the derived
// container is destroyed through a pointer to its type.
template <class T>
class VariablesContainerBase {
public:
    VariablesContainerBase() = default;
    VariablesContainerBase(const VariablesContainerBase& other) : mValues(Copy(other.mValues)) {}
    VariablesContainerBase& operator=(const VariablesContainerBase& other)
    {
        if (this != &other)
            mValues = Copy(other.mValues);
        return *this;
    }
    ~VariablesContainerBase() = default;

    T& GetValue(const Variable<T>& variable)
    {
        if (!mValues)
            mValues = Make();
        return mValues->try_emplace(static_cast<int>(variable.Key())).first->second;
    }

    // Whether a value was ever created for the variable.
    bool HasValue(const Variable<T>& variable) const
    {
        return mValues && mValues->count(static_cast<int>(variable.Key())) != 0;
    }

private:
    typedef std::map<int, T> Values;
    // The maps come from the pool of their size.
    struct Release {
        void operator()(Values* values) const
        {
            values->~Values();
            NodePoolAllocator<Values>().deallocate(values, 1);
        }
    };
    typedef std::unique_ptr<Values, Release> Owned;

    template <class... Args>
    static Owned Make(Args&&... args)
    {
        Values* room = NodePoolAllocator<Values>().allocate(1);
        try {
            return Owned(new (room) Values(std::forward<Args>(args)...));
        } catch (...) {
            NodePoolAllocator<Values>().deallocate(room, 1);
            throw;
        }
    }
    static Owned Copy(const Owned& values) { return values ? Make(*values) : Owned(); }

    Owned mValues;  // null until the first value of the type
};

// The six typed value stores of one node in one solution step, or of the
// model as a whole.
class VariablesContainer : public VariablesContainerBase<int>,
                           public VariablesContainerBase<double>,
                           public VariablesContainerBase<std::complex<double> >,
                           public VariablesContainerBase<std::vector<double> >,
                           public VariablesContainerBase<Vector<double> >,
                           public VariablesContainerBase<Matrix<double> > {
public:
    VariablesContainer() = default;
    VariablesContainer(const VariablesContainer&) = default;
    VariablesContainer& operator=(const VariablesContainer&) = default;
    virtual ~VariablesContainer() = default;

    using VariablesContainerBase<int>::GetValue;
    using VariablesContainerBase<double>::GetValue;
    using VariablesContainerBase<std::complex<double> >::GetValue;
    using VariablesContainerBase<std::vector<double> >::GetValue;
    using VariablesContainerBase<Vector<double> >::GetValue;
    using VariablesContainerBase<Matrix<double> >::GetValue;

    using VariablesContainerBase<int>::HasValue;
    using VariablesContainerBase<double>::HasValue;
    using VariablesContainerBase<std::complex<double> >::HasValue;
    using VariablesContainerBase<std::vector<double> >::HasValue;
    using VariablesContainerBase<Vector<double> >::HasValue;
    using VariablesContainerBase<Matrix<double> >::HasValue;
};

// Model-wide process values; nothing in the system reads or writes them.
class ProcessInfo : public VariablesContainer {
public:
    ProcessInfo() = default;
    virtual ~ProcessInfo() = default;
};

}  // namespace Morvek

#endif
