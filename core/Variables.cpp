/*
 * Expands one macro table twice, first into the variable objects and then into rows that list
 * their names, keys and value types, so the two cannot drift apart. A separate lookup turns a key
 * into the word used for it in data files.
 */
#include "core/Variables.h"

namespace Morvek {

#define QUENVAR_DEFINE_VARIABLE(type, id, name, key) const Variable<type> id(name, key);
QUENVAR_VARIABLE_TABLE(QUENVAR_DEFINE_VARIABLE)
#undef QUENVAR_DEFINE_VARIABLE

namespace {

// Overload resolution picks the text from the variable's type; a table row with another value type
// does not compile.
const char* TypeName(const Variable<double>&) { return "double"; }
const char* TypeName(const Variable<Vector<double> >&) { return "Vector<double>"; }
const char* TypeName(const Variable<std::complex<double> >&) { return "complex"; }

}  // namespace

const char* DataFileKeyword(unsigned short key, const char* name)
{
    // The property variables that a data file can set, by key.
    static const struct {
        unsigned short key;
        const char* keyword;
    } keywords[] = {
        {1156, "CONVECTION_COEFFICIENT"},
        {4407, "FREQUENCY"},
        {4409, "PHASE"},
        {4410, "SINUSOIDAL_VOLUME_CURRENT"},
        {4411, "SINUSOIDAL_SURFACE_CURRENT"},
        {4413, "SINUSOIDAL_POINT_CURRENT"},
        {4448, "COMPLEX_IBC"},
        {4449, "REAL_IMPEDANCE_BOUNDARY_CONDITION"},
        {4451, "IMAG_IMPEDANCE_BOUNDARY_CONDITION"},
        {4452, "COMPLEX_IBC_2o"},
        {4453, "COMPLEX_NEUMANN_FLOW"},
        {4467, "IHL_ELECTRICAL_PERMITTIVITY"},
        {4469, "IHL_MAGNETIC_PERMEABILITY"},
        {4471, "IHL_ELECTRIC_CONDUCTIVITY"},
        {6468, "REAL_ELECTRIC_PERMITTIVITY"},
        {6469, "IMAG_ELECTRIC_PERMITTIVITY"},
        {6470, "REAL_MAGNETIC_PERMEABILITY"},
        {6471, "IMAG_MAGNETIC_PERMEABILITY"},
    };
    for (const auto& entry : keywords)
        if (entry.key == key)
            return entry.keyword;
    // A key outside the list gets the caller's own pointer back, valid only as long as that text
    // lives.
    return name;
}

const std::vector<VariableTableEntry>& VariableTable()
{
#define QUENVAR_TABLE_ROW(type, id, name, key) {id.Name(), id.Key(), TypeName(id)},
    // Filled on the first call by reading the objects defined above, which must be constructed by
    // then.
    static const std::vector<VariableTableEntry> table{QUENVAR_VARIABLE_TABLE(QUENVAR_TABLE_ROW)};
#undef QUENVAR_TABLE_ROW
    return table;
}

}  // namespace Morvek
