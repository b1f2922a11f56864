#ifndef QUENVAR_CORE_VARIABLE_H
#define QUENVAR_CORE_VARIABLE_H

#include "core/String.h"

namespace Morvek {

// A named quantity. The key is its identity: every store of values is keyed
// by it. The value type T only types the stores that use the variable.
template <class T>
class Variable {
public:
    using ValueType = T;

    Variable(const String& name, unsigned short key) : mName(name), mKey(key) {}
    Variable(const Variable&) = default;
    Variable& operator=(const Variable&) = default;
    virtual ~Variable() = default;

    unsigned short Key() const { return mKey; }
    const String& Name() const { return mName; }

private:
    String mName;
    unsigned short mKey;
};

}  // namespace Morvek

#endif
