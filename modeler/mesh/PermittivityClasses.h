#ifndef QUENVAR_MODELER_MESH_PERMITTIVITYCLASSES_H
#define QUENVAR_MODELER_MESH_PERMITTIVITYCLASSES_H

// The permittivity classes of the model's property sets: regions of one
// permittivity (eps_r, eps'', sigma) share one class, whatever their
// property ids, so that only a change of permittivity is an interface.

#include <array>
#include <map>
#include <vector>

#include "core/Model.h"

namespace Morvek {

class PermittivityClasses {
public:
    explicit PermittivityClasses(Model& model) : model(model) {}

    // The class of a property id, numbered as first met; -1 for a property
    // set without a permittivity, which is no material (the build refuses
    // its elements, and nothing is split for them).
    int ClassOf(int propertyId);
    // The modulus that orders the classes: |eps_r + j eps''|, above every
    // lossless one where the material conducts.
    double Modulus(int classId) const { return moduli.at(static_cast<std::size_t>(classId)); }

private:
    Model& model;  // not owned
    std::map<std::array<double, 3>, int> classes;
    std::map<int, int> classOfProperty;
    std::vector<double> moduli;
};

}  // namespace Morvek

#endif
