#ifndef QUENVAR_MODELER_POST_POSTPROCESSING_H
#define QUENVAR_MODELER_POST_POSTPROCESSING_H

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

namespace Morvek {

// The post-processing part: the port sums and parameters, the region
// integrals, and what the field passes gave.
struct PostProcessing {
    Vector<int> hNodeCounts;
    std::map<double, std::complex<double> > portProjectionSums;
    std::map<double, std::complex<double> > portParameters;
    std::map<double, std::complex<double> > portModeNormSums;
    std::map<double, Vector<std::complex<double> > > volumeIntegralsE;
    std::map<double, Vector<std::complex<double> > > volumeIntegralsH;
    std::map<double, Vector<std::complex<double> > > volumeIntegralsJ;
    std::map<double, Vector<std::complex<double> > > surfaceIntegralsE;
    std::map<double, Vector<std::complex<double> > > surfaceIntegralsH;
    std::map<double, Vector<std::complex<double> > > surfaceIntegralsJ;
    std::map<double, double> regionVolumes;
    std::map<double, double> regionAreas;
    // The solve from which the magnetic-field and current-density passes
    // last started (-1: never). An integral of a field that no pass computed
    // from the current solution is not reported as a number; each such field
    // is warned about once per solve.
    int hPassSolve = -1;
    int jPassSolve = -1;
    int hStaleWarnedSolve = -1;
    int jStaleWarnedSolve = -1;
    std::map<unsigned int, Vector<double> > sourceCurrentsReal;
    std::map<unsigned int, Vector<double> > sourceCurrentsImag;
    // What the last current-density pass gave each element: the conductivity
    // of every conducting tetrahedron (sorted vertices), and the impressed
    // current at the nodes of its sources (real and imaginary parts). A
    // volume integral takes the current of its own element from them, since
    // a node on a material interface holds the nodal J of one side only.
    std::map<std::array<int, 4>, double> passConductivities;
    std::map<unsigned int, std::array<Vector<double>, 2> > passImpressedCurrents;
};

}  // namespace Morvek

#endif
