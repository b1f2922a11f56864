#ifndef QUENVAR_MODELER_MESH_INTERFACECONTRAST_H
#define QUENVAR_MODELER_MESH_INTERFACECONTRAST_H

// How strongly an interface between two permittivities is treated as one:
// the weight of the divergence term at its edges and the warnings about
// the field that crosses it. The strength grows with the contrast
// |e1 - e0| / |e1 + e0|, whole from eps_r ratios of 1.5 on: a piece whose
// permittivity is nearly its neighbour's is assembled and judged nearly as
// one material, as its field is nearly smooth.

#include <algorithm>
#include <complex>

namespace Morvek {

class Model;

inline double InterfaceStrength(std::complex<double> a, std::complex<double> b)
{
    const double gain = 5.0;
    const double contrast = std::abs(b - a) / std::max(std::abs(b + a), 1e-300);
    return std::min(1.0, gain * contrast);
}

// The strength between the regions of two property sets, from their
// relative permittivities eps_r + j eps'' (a missing set is vacuum). The
// conductivity is left out: the strength is the same at every step.
double InterfaceStrength(Model& model, int propertyA, int propertyB);

}  // namespace Morvek

#endif
