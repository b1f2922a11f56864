#ifndef QUENVAR_CORE_VARIABLESCONTAINER_H
#define QUENVAR_CORE_VARIABLESCONTAINER_H

#include <complex>
#include <map>
#include <vector>

#include "core/Matrix.h"
#include "core/Variable.h"
#include "core/Vector.h"

namespace Morvek {

// The values of one value type by variable key. A missing entry is created
// with the zero of the type on first access, so every access can also write.
template <class T>
class VariablesContainerBase {
public:
    VariablesContainerBase() = default;
    VariablesContainerBase(const VariablesContainerBase&) = default;
    VariablesContainerBase& operator=(const VariablesContainerBase&) = default;
    virtual ~VariablesContainerBase() = default;

    T& GetValue(const Variable<T>& variable)
    {
        return mValues.try_emplace(static_cast<int>(variable.Key())).first->second;
    }

    // Whether a value was ever created for the variable.
    bool HasValue(const Variable<T>& variable) const
    {
        return mValues.count(static_cast<int>(variable.Key())) != 0;
    }

private:
    std::map<int, T> mValues;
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
