#ifndef QUENVAR_CORE_PROPERTIES_H
#define QUENVAR_CORE_PROPERTIES_H

#include <complex>
#include <map>
#include <type_traits>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "core/Matrix.h"
#include "core/PropertyFunctions.h"
#include "core/Vector.h"

namespace Morvek {

// The property functions of one value type by variable key, and the default
// that answers for a key without an entry.
template <class T>
class PropertiesBase {
public:
    explicit PropertiesBase(const boost::shared_ptr<PropertiesDefaultFunction<T> >& defaultFunction)
        : mDefault(defaultFunction)
    {
    }
    virtual ~PropertiesBase() = default;

    T GetValue(const Variable<T>& variable) const
    {
        const auto it = mEntries.find(static_cast<int>(variable.Key()));
        return it != mEntries.end() ? it->second->GetValue() : mDefault->GetValue(variable);
    }

    T GetValue(const Variable<T>& variable, const Node& node) const
    {
        const auto it = mEntries.find(static_cast<int>(variable.Key()));
        return it != mEntries.end() ? it->second->GetValueAt(node, 0.0)
                                    : mDefault->GetNodalValue(variable, node);
    }

    void SetValue(const Variable<T>& variable, const boost::shared_ptr<PropertyFunction<T> >& function)
    {
        mEntries[static_cast<int>(variable.Key())] = function;
    }

    std::size_t NumberOfEntries() const { return mEntries.size(); }

private:
    std::map<int, boost::shared_ptr<PropertyFunction<T> > > mEntries;
    boost::shared_ptr<PropertiesDefaultFunction<T> > mDefault;
};

// The material or boundary values of one property id. A lookup without an
// entry answers zero (an empty vector), or at a node the node's own value.
class Properties : public PropertiesBase<double>,
                   public PropertiesBase<Matrix<double> >,
                   public PropertiesBase<std::complex<double> >,
                   public PropertiesBase<std::vector<double> >,
                   public PropertiesBase<Vector<double> > {
public:
    explicit Properties(Model* model)
        : PropertiesBase<double>(MakeModelProperties<double>(model)),
          PropertiesBase<Matrix<double> >(MakeModelProperties<Matrix<double> >(model)),
          PropertiesBase<std::complex<double> >(MakeModelProperties<std::complex<double> >(model)),
          PropertiesBase<std::vector<double> >(MakeModelProperties<std::vector<double> >(model)),
          PropertiesBase<Vector<double> >(MakeModelProperties<Vector<double> >(model))
    {
    }
    virtual ~Properties() = default;

    // double and Vector<double> by variable.
    template <class T>
    T GetValue(const Variable<T>& variable) const
    {
        static_assert(std::is_same<T, double>::value || std::is_same<T, Vector<double> >::value,
                      "properties are read without a node as double or Vector<double>");
        return PropertiesBase<T>::GetValue(variable);
    }

    // Complex values at a node.
    template <class T>
    T GetValue(const Variable<T>& variable, const Node& node) const
    {
        static_assert(std::is_same<T, std::complex<double> >::value,
                      "properties are read at a node as complex values");
        return PropertiesBase<T>::GetValue(variable, node);
    }

    // double, Vector<double> and Matrix<double> entries.
    template <class T>
    void SetValue(const Variable<T>& variable, const boost::shared_ptr<PropertyFunction<T> >& function)
    {
        PropertiesBase<T>::SetValue(variable, function);
    }

    // Number of entries of one value type.
    template <class T>
    std::size_t NumberOfEntries() const
    {
        return PropertiesBase<T>::NumberOfEntries();
    }
};

}  // namespace Morvek

#endif
