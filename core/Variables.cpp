#include "core/Variables.h"

namespace Morvek {

#define QUENVAR_DEFINE_VARIABLE(type, id, name, key) const Variable<type> id(name, key);
QUENVAR_VARIABLE_TABLE(QUENVAR_DEFINE_VARIABLE)
#undef QUENVAR_DEFINE_VARIABLE

namespace {

const char* TypeName(const Variable<double>&) { return "double"; }
const char* TypeName(const Variable<Vector<double> >&) { return "Vector<double>"; }
const char* TypeName(const Variable<std::complex<double> >&) { return "complex"; }

}  // namespace

const std::vector<VariableTableEntry>& VariableTable()
{
#define QUENVAR_TABLE_ROW(type, id, name, key) {id.Name(), id.Key(), TypeName(id)},
    static const std::vector<VariableTableEntry> table{QUENVAR_VARIABLE_TABLE(QUENVAR_TABLE_ROW)};
#undef QUENVAR_TABLE_ROW
    return table;
}

}  // namespace Morvek
