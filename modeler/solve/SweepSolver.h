#ifndef QUENVAR_MODELER_SOLVE_SWEEPSOLVER_H
#define QUENVAR_MODELER_SOLVE_SWEEPSOLVER_H

#include <complex>
#include <cstdint>
#include <ctime>
#include <memory>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "core/Model.h"
#include "core/String.h"
#include "core/Variable.h"
#include "modeler/RunSettings.h"
#include "modeler/assembly/Assembly.h"
#include "solvers/ComplexSolver.h"

namespace Morvek {

// A step that gave no results: the frequency it ran at, in hertz, and why.
struct FailedSolve {
    double hertz;
    String reason;
};

// The solve part: chooses the solver of the run and keeps its equation
// order, solves the assembled system of each step into the nodes' fields,
// and keeps the build times, the solve count and the steps that failed.
class SweepSolver {
public:
    // The problem name is the facade's, read when the external solver is
    // chosen; the solve writes the solution into the model's nodes and
    // releases the assembly's matrix and right-hand side.
    SweepSolver(const RunSettings& settings, Warnings& warnings, Model& model, const DofSet& dofSet,
                const String& problemName, Assembly& assembly);

    SweepSolver(const SweepSolver&) = delete;
    SweepSolver& operator=(const SweepSolver&) = delete;

    // Starts the clock of a build, whose time the solver choice reports.
    void StartBuildClock();
    // Reports the build time and chooses the solver by name; an unknown
    // solver or preconditioner name is warned about.
    void CreateLinearSolver(String preconditionerName, String solverName, int maxIterations,
                            int printInterval, double tolerance);
    // Solves A x = b internally or through the external solver; releases A
    // and b afterwards and keeps x as the start vector of the next solve.
    void SolveLinearSystem();
    // Zeroes the nodes' E fields and copies the solution of the free degrees
    // of freedom into them, in the slots of the formulation.
    void CopySolutionToNodes();
    // One more solve of the run has set the nodes' fields.
    void CountSolve() { ++solveCount; }
    int SolveCount() const { return solveCount; }

    // Records that the solve just run failed, and why.
    void RecordFailedSolve(const char* reason);
    // Records that the step gives no results, and why; the first failure
    // of a step is the one recorded.
    void RecordFailedStep(const String& note, const String& reason);
    bool StepFailed() const { return !stepFailure.empty(); }
    // The console note that replaces the reports of a failed solve.
    void PrintFailedStepNote() const;
    // A new step has not failed yet.
    void ClearStepFailure() { stepFailure.clear(); }
    // Every step of the run whose solve did not converge, whose external
    // solver failed, or whose port parameters or integrals are no results
    // (not finite, nothing solved, nothing excited), in the order they ran.
    const std::vector<FailedSolve>& FailedSolves() const { return failedSolves; }

private:
    void CopySolutionToNodes(const Variable<std::complex<double> >& variable);

    const RunSettings& settings;
    Warnings& warnings;
    Model& model;                // not owned: the facade's
    const DofSet& dofSet;        // not owned: the facade's
    const String& problemName;   // not owned: the facade's
    Assembly& assembly;          // not owned: the system it solves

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

    friend struct SweepSolverTestAccess;
};

}  // namespace Morvek

#endif
