#ifndef QUENVAR_MODELER_MESH_INTEGRALORDER_H
#define QUENVAR_MODELER_MESH_INTEGRALORDER_H

#include <stdexcept>

#include "core/String.h"

namespace Morvek {

// The element orders the projection and integral statements accept: the
// errors name the statement and the order.
[[noreturn]] inline void BadOrder(const char* statement, int order)
{
    String message;
    message << statement << ": element order " << order << " is not 1 to 4";
    throw std::invalid_argument(message);
}

// Curved elements are the quadratic isoparametric ones.
inline void RequireCurvedOrder(const char* statement, int order)
{
    if (order != 2) {
        String message;
        message << statement << ": curved elements need element order 2, the order is " << order;
        throw std::invalid_argument(message);
    }
}

// Integral statements work at orders 1 to 4; curved elements only at 2.
inline void RequireIntegralOrder(const char* statement, int order, bool curved)
{
    if (order < 1 || order > 4)
        BadOrder(statement, order);
    if (curved)
        RequireCurvedOrder(statement, order);
}

}  // namespace Morvek

#endif
