#ifndef QUENVAR_CORE_VARIABLES_H
#define QUENVAR_CORE_VARIABLES_H

#include <complex>
#include <vector>

#include "core/String.h"
#include "core/Variable.h"
#include "core/Vector.h"

namespace Morvek {

// The system's 65 variables in the order of their definition:
// X(value type, identifier, name, key). Identifiers follow the names; where a
// name is no identifier its brackets and dashes become underscores, and the
// impressed current, whose name "J" is also that of the current density
// (key 7500), is J_impressed.
#define QUENVAR_VARIABLE_TABLE(X)                                        \
    X(double, Sg, "Sg", 1)                                               \
    X(double, T, "T", 2)                                                 \
    X(double, NF, "NF", 2163)                                            \
    X(double, Coef, "Coef", 1156)                                        \
    X(Vector<double>, J_impressed, "J", 4410)                            \
    X(Vector<double>, S, "S", 4411)                                      \
    X(Vector<double>, I, "I", 4413)                                      \
    X(Vector<double>, cNF, "cNF", 4453)                                  \
    X(double, rNF, "rNF", 4455)                                          \
    X(double, iNF, "iNF", 4457)                                          \
    X(double, w, "w", 4407)                                              \
    X(double, phase, "phase", 4409)                                      \
    X(Vector<double>, cIBC, "cIBC", 4448)                                \
    X(double, rIBC, "rIBC", 4449)                                        \
    X(double, iIBC, "iIBC", 4451)                                        \
    X(Vector<double>, cIBC2o, "cIBC2o", 4452)                            \
    X(double, ihl_epsilon, "ihl-epsilon", 4467)                          \
    X(double, epsilon_real, "epsilon_real", 6468)                        \
    X(double, epsilon_imag, "epsilon_imag", 6469)                        \
    X(double, ihl_mu, "ihl-mu", 4469)                                    \
    X(double, mu_real, "mu_real", 6470)                                  \
    X(double, mu_imag, "mu_imag", 6471)                                  \
    X(double, ihl_sigma, "ihl-sigma", 4471)                              \
    X(Vector<double>, E, "E", 4491)                                      \
    X(Vector<double>, rE, "rE", 4493)                                    \
    X(Vector<double>, iE, "iE", 4495)                                    \
    X(double, mod_E, "mod(E)", 4497)                                     \
    X(double, log_mod_E, "log(mod(E))", 4499)                            \
    X(std::complex<double>, cEz, "cEz", 4480)                            \
    X(double, Ez, "Ez", 4481)                                            \
    X(double, rEz, "rEz", 4483)                                          \
    X(double, iEz, "iEz", 4485)                                          \
    X(std::complex<double>, cEx, "cEx", 4508)                            \
    X(double, Ex, "Ex", 4509)                                            \
    X(double, rEx, "rEx", 4511)                                          \
    X(double, iEx, "iEx", 4513)                                          \
    X(std::complex<double>, cEy, "cEy", 4514)                            \
    X(double, Ey, "Ey", 4515)                                            \
    X(double, rEy, "rEy", 4517)                                          \
    X(double, iEy, "iEy", 4519)                                          \
    X(Vector<double>, H, "H", 5491)                                      \
    X(Vector<double>, rH, "rH", 5493)                                    \
    X(Vector<double>, iH, "iH", 5495)                                    \
    X(double, mod_H, "mod(H)", 5497)                                     \
    X(double, log_mod_H, "log(mod(H))", 5499)                            \
    X(Vector<double>, J, "J", 7500)                                      \
    X(Vector<double>, rJ, "rJ", 7501)                                    \
    X(Vector<double>, iJ, "iJ", 7502)                                    \
    X(double, mod_J, "mod(J)", 7503)                                     \
    X(std::complex<double>, cHz, "cHz", 5480)                            \
    X(double, Hz, "Hz", 5481)                                            \
    X(double, rHz, "rHz", 5483)                                          \
    X(double, iHz, "iHz", 5485)                                          \
    X(std::complex<double>, cHx, "cHx", 5508)                            \
    X(double, Hx, "Hx", 5509)                                            \
    X(double, rHx, "rHx", 5511)                                          \
    X(double, iHx, "iHx", 5513)                                          \
    X(std::complex<double>, cHy, "cHy", 5514)                            \
    X(double, Hy, "Hy", 5515)                                            \
    X(double, rHy, "rHy", 5517)                                          \
    X(double, iHy, "iHy", 5519)                                          \
    X(double, Joule_heating, "Joule_heating", 6000)                      \
    X(double, log_Joule_heating, "log(Joule_heating)", 6002)             \
    X(Vector<double>, boundary_normals, "boundary_normals", 6100)        \
    X(Vector<double>, contact_normals, "contact_normals", 6101)

#define QUENVAR_DECLARE_VARIABLE(type, id, name, key) extern const Variable<type> id;
QUENVAR_VARIABLE_TABLE(QUENVAR_DECLARE_VARIABLE)
#undef QUENVAR_DECLARE_VARIABLE

// One row of the variable table, for code that walks all variables.
struct VariableTableEntry {
    String name;
    unsigned short key;
    const char* valueType;  // "double", "Vector<double>" or "complex"
};

// The keyword that names the variable of the given key in a data file
// ("COMPLEX_IBC" for cIBC), or `name` when the language has none. Messages
// about property values use it, so that they name what the user wrote.
const char* DataFileKeyword(unsigned short key, const char* name);

template <class T>
const char* DataFileKeyword(const Variable<T>& variable)
{
    return DataFileKeyword(variable.Key(), variable.Name().c_str());
}

// The 65 variables in the order of their definition. Built on first use, so
// it must not be called from another static initialiser.
const std::vector<VariableTableEntry>& VariableTable();

}  // namespace Morvek

#endif
