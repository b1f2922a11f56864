#ifndef QUENVAR_MODELER_ASSEMBLY_ASSEMBLY_H
#define QUENVAR_MODELER_ASSEMBLY_ASSEMBLY_H

#include <array>
#include <complex>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "core/Node.h"
#include "core/String.h"
#include "core/Vector.h"
#include "modeler/assembly/DivergenceWeights.h"
#include "solvers/CSRMatrix.h"

namespace Morvek {

// The assembly part: the system matrix and vectors, the singular layers and
// the divergence weights near re-entrant edges.
struct Assembly {
    CSRMatrix<std::complex<double> > systemMatrix;
    Vector<std::complex<double> > solution;
    Vector<std::complex<double> > rightHandSide;
    // The weight of the divergence term near the re-entrant edges of the walls, found at the first
    // solve of the build and kept for the steps after it.
    boundary::DivergenceWeights divergenceWeights;
    int freeEquationCount = 0;
    // The singular nodes and their values; the layers around them.
    std::map<int, double> singularNodes;
    // singularLayers[k] is layer k + 1.
    std::array<std::map<int, double>, 5> singularLayers;
};

}  // namespace Morvek

#endif
