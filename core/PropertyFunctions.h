#ifndef QUENVAR_CORE_PROPERTYFUNCTIONS_H
#define QUENVAR_CORE_PROPERTYFUNCTIONS_H

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "core/Model.h"
#include "core/Node.h"
#include "core/Variable.h"

namespace Morvek {

// A value without arguments; here the zero of T.
template <class T, class TResult>
class GeometryFunction {
public:
    virtual ~GeometryFunction() = default;
    virtual TResult Evaluate() const { return TResult(); }
    virtual TResult GetValue() const { return TResult(); }
};

// The function a property set stores per variable key: a value, and a value
// at a node and a time; here both the zero of T.
template <class T>
class PropertyFunction : public GeometryFunction<T, T> {
public:
    T GetValue() const override { return T(); }
    virtual T GetValueAt(const Node& /*node*/, double /*time*/) const { return T(); }
};

// A property that answers the same constant everywhere.
template <class T>
class ConstantProperty : public PropertyFunction<T> {
public:
    explicit ConstantProperty(const T& value) : mValue(value) {}
    T GetValue() const override { return mValue; }
    T GetValueAt(const Node& /*node*/, double /*time*/) const override { return mValue; }

private:
    T mValue;
};

// The answer of a property set for a variable without an entry: the zero of T.
template <class T>
class PropertiesDefaultFunction {
public:
    virtual ~PropertiesDefaultFunction() = default;
    virtual T GetValue(const Variable<T>& /*variable*/) const { return T(); }
    virtual T GetNodalValue(const Variable<T>& /*variable*/, const Node& /*node*/) const
    {
        return T();
    }
    virtual T GetNodalValueAtTime(const Variable<T>& /*variable*/, const Node& /*node*/,
                                  double /*time*/) const
    {
        return T();
    }
};

// The default bound to a model: at a node it answers the node's own value of
// the variable (created as zero when missing); without a node, zero.
template <class T>
class ModelProperties : public PropertiesDefaultFunction<T> {
public:
    explicit ModelProperties(Model* model) : mModel(model) {}

    T GetNodalValue(const Variable<T>& variable, const Node& node) const override
    {
        return mModel->GetSolutionStepValue(variable, node);
    }
    T GetNodalValueAtTime(const Variable<T>& variable, const Node& node,
                          double time) const override
    {
        return mModel->GetSolutionStepValueAtTime(variable, node, time);
    }

private:
    Model* mModel;  // not owned; the model owns the property sets
};

template <class T>
boost::shared_ptr<PropertiesDefaultFunction<T> > MakeModelProperties(Model* model)
{
    return boost::make_shared<ModelProperties<T> >(model);
}

}  // namespace Morvek

#endif
