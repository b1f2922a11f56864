#ifndef QUENVAR_MODELER_SOLVE_SWEEPSOLVER_H
#define QUENVAR_MODELER_SOLVE_SWEEPSOLVER_H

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
#include "solvers/ComplexSolver.h"

namespace Morvek {

// A step that gave no results: the frequency it ran at, in hertz, and why.
struct FailedSolve {
    double hertz;
    String reason;
};

// The solve part: the solver of the run, its kept equation order, and what
// the solves of the current step gave.
struct SweepSolver {
    // Wall-clock seconds of the last build start; the modeler's creation
    // until a build starts, so that a solver chosen before any build reports
    // a time from a start that happened.
    std::int64_t buildStartTime = static_cast<std::int64_t>(std::time(nullptr));
    std::int64_t buildEndTime = 0;
    boost::shared_ptr<ComplexSolver> solver;  // owned; empty until a solver is chosen
    // The internal equation order, shared by every solver of the run, so that
    // a sweep keeps it wherever its LinearSolver statement stands.
    std::shared_ptr<KeptOrder> keptOrder = std::make_shared<KeptOrder>();
    String externalSolverCommand;
    bool useExternalSolver = false;
    // Why the current step failed, as the console note says it; empty while
    // it has not. A failed step reports no parameters or integrals and
    // writes no rows.
    String stepFailure;
    std::vector<FailedSolve> failedSolves;
    int solveCount = 0;  // solves so far
};

}  // namespace Morvek

#endif
