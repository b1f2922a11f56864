// Solver choice, the solve of each step's system into the nodes' fields,
// and the record of the steps that gave no results.

#include "modeler/solve/SweepSolver.h"

#include <algorithm>
#include <ctime>
#include <iostream>
#include <stdexcept>

#include <boost/make_shared.hpp>

#include "core/Variables.h"
#include "solvers/ExternalSolver.h"
#include "solvers/ParallelBlocks.h"

namespace Morvek {

namespace {

// Takes one frequency step from a finished build to fields on the nodes. Choosing a solver stops
// the build clock and fixes whether the next solves use an internal solver object or an external
// command. The solve turns the assembly's matrix and right-hand side into its solution vector,
// which the copy then spreads over the nodes by equation id. So a solver must be chosen before the
// solve, and the equations numbered before the copy. A solve that fails is recorded rather than
// thrown, and that record stands until the step failure is cleared.
typedef std::complex<double> Complex;

std::int64_t WallClockSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

// A name in a warning; an empty one is said to be empty.
String Named(const String& name) { return name.empty() ? String("(empty)") : name; }

}  // namespace

// Keeps references only, so everything passed in must outlive this object; settings changed later
// are seen by the next call that reads them.
SweepSolver::SweepSolver(const RunSettings& settings, Warnings& warnings, Model& model, const DofSet& dofSet,
                         const String& problemName, Assembly& assembly)
    : settings(settings), warnings(warnings), model(model), dofSet(dofSet), problemName(problemName),
      assembly(assembly)
{
}

void SweepSolver::StartBuildClock() { buildStartTime = WallClockSeconds(); }

void SweepSolver::CreateLinearSolver(String preconditionerName, String solverName, int maxIterations,
                                     int printInterval, double tolerance)
{
    // Taken before any solver is made, so the reported time covers the build alone.
    buildEndTime = WallClockSeconds();
    std::cout << "Building finished in "
              << std::difftime(static_cast<std::time_t>(buildEndTime),
                               static_cast<std::time_t>(buildStartTime))
              << " seconds." << '\n'
              << std::endl;

    // Both are reset on every choice; otherwise an internal solver chosen after an external one
    // would never run, as the solve tests this flag first.
    useExternalSolver = false;
    externalSolverCommand = "";
    String statement;
    statement << "LinearSolver " << preconditionerName << " = " << solverName;
    if (solverName == "Bi_Conjugate_Gradient") {
        solver = boost::make_shared<BiCGComplexSolver>(settings.threadCount, maxIterations, printInterval,
                                                       tolerance, preconditionerName);
    } else if (solverName == "Quasi_Minimal_Residual") {
        solver = boost::make_shared<QMRComplexSolver>(settings.threadCount, maxIterations, printInterval,
                                                      tolerance, preconditionerName);
    } else if (solverName == "Conjugate_Gradient") {
        solver = boost::make_shared<CGComplexSolver>(settings.threadCount, maxIterations, printInterval,
                                                     tolerance, preconditionerName);
    } else if (solverName == "External_solver") {
        // The iterative solver chosen before stays, unused.
        useExternalSolver = true;
        RefuseExchangeFilesOverInputs();
        ReadExternalSolverCommand(problemName, externalSolverCommand);
    } else {
        // The fallback is kept, but a misspelt name changes the solver unseen.
        String text;
        text << statement << ": the solver name " << Named(solverName)
             << " is not known, so Quasi_Minimal_Residual is used (the solvers are "
             << "Bi_Conjugate_Gradient, Quasi_Minimal_Residual, Conjugate_Gradient and "
             << "External_solver)";
        warnings.WarnOnce(text);
        solver = boost::make_shared<QMRComplexSolver>(settings.threadCount, maxIterations, printInterval,
                                                      tolerance, preconditionerName);
    }
    // The solver still echoes the name it was given; the warning says what it does.
    if (!useExternalSolver && !ComplexSolver::IsDiagonalPreconditioner(preconditionerName)) {
        // The fallback solver passes through this test too, so one statement with both names
        // misspelt raises two warnings.
        String text;
        text << statement << ": the preconditioner name " << Named(preconditionerName)
             << " is not known, so the solver runs without preconditioning (the preconditioner "
             << "is Diagonal)";
        warnings.WarnOnce(text);
    }
}

void SweepSolver::SolveLinearSystem()
{
    // These refer to the assembly's own vectors, so the solve writes x straight to where
    // CopySolutionToNodes later reads it.
    CSRMatrix<Complex>& systemMatrix = assembly.SystemMatrix();
    Vector<Complex>& rightHandSide = assembly.RightHandSide();
    Vector<Complex>& solution = assembly.Solution();
    // Checked ahead of the solve, so that a refusal costs no solver time. The external path skips
    // it because it does not write the solution under these settings.
    if (!useExternalSolver && (settings.writeSolutionEachStep || settings.writeSolutionAtEnd))
        RefuseSolutionFileOverInputs();
    if (useExternalSolver) {
        // A diagnostic, not part of the transcript: it goes to standard error.
        std::cerr << "Linear system: " << rightHandSide.size() << " equations." << std::endl;
        // Writes A and b, frees them, runs the command and reads x back when
        // the program reports success; otherwise x keeps its values.
        if (!RunExternalSolver(systemMatrix, rightHandSide, solution, externalSolverCommand))
            RecordFailedSolve("external solver failed");
    } else {
        // Choosing the external solver leaves this pointer as it was, so it can still be empty
        // here. The throw comes before the release below, which leaves the assembled system in
        // place.
        if (!solver)
            throw std::logic_error(
                "Modeler::SolveLinearSystem: no linear solver has been chosen; a LinearSolver "
                "statement must come before Solve");
        // The threads that start the solve: a small system takes fewer than
        // asked for, and so does a process allowed fewer cores.
        const int asked = std::max(1, solver->GetThreadCount());
        const int shared = SystemThreads(asked, rightHandSide.size());
        std::string why;
        const int used = ThreadsAtWork(shared, &why);
        std::cerr << "Linear system: " << rightHandSide.size() << " equations, " << used
                  << (used == 1 ? " thread" : " threads");
        // With 8 asked for, 4 shared and 2 used, the reason from ThreadsAtWork is printed; with 4
        // shared and 4 used, the limit per equations is; with 8 used, neither.
        if (used < shared)
            std::cerr << " of the " << asked << " asked for (" << why << ")";
        else if (used < asked)
            std::cerr << " of the " << asked << " asked for (at most one per "
                      << kEquationsPerThread << " equations)";
        std::cerr << '.' << std::endl;
        std::cout << "Solving linear system..." << '\n' << std::endl;
        if (settings.readInitialGuess)
            ReadInitialGuess(solution);
        solver->SetWriteSolution(settings.writeSolutionEachStep);
        solver->SetReleaseMatrix(true);  // released below in any case
        // Passed at every solve because a new LinearSolver statement replaces the solver object,
        // while the order has to outlast it.
        solver->SetKeptOrder(keptOrder);
        solver->Solve(systemMatrix, rightHandSide, solution);
        // A zero right-hand side leaves the solution as it was and is no
        // failure of the solver.
        if (solver->GetRhsNorm() != 0.0 && !solver->Converged())
            RecordFailedSolve("no convergence");
        // Written even when the solve did not converge; only the failure record tells the two
        // cases apart.
        if (settings.writeSolutionAtEnd)
            WriteResultsVector(solution);
        std::cout << "Solver finished." << '\n' << std::endl;
    }
    // Reached after a recorded failure as well, so the next step has to assemble its system anew
    // in either case.
    assembly.ReleaseSystem();
}

void SweepSolver::CopySolutionToNodes()
{
    const Complex zero(0.0, 0.0);
    const Vector<boost::shared_ptr<Node> > nodes = model.GetNodes();
    // The copy below skips fixed degrees of freedom, so without this pass their components would
    // keep the values of an earlier step. All three are zeroed before the first copy.
    for (const boost::shared_ptr<Node>& node : nodes) {
        model.GetSolutionStepValue(cEx, *node) = zero;
        model.GetSolutionStepValue(cEy, *node) = zero;
        model.GetSolutionStepValue(cEz, *node) = zero;
    }
    CopySolutionToNodes(cEx);
    CopySolutionToNodes(cEy);
    CopySolutionToNodes(cEz);
}

void SweepSolver::CopySolutionToNodes(const Variable<Complex>& variable)
{
    const Vector<Complex>& solution = assembly.Solution();
    for (const boost::shared_ptr<Dof>& dof : dofSet) {
        if (dof->GetVariableKey() != variable.Key() || dof->IsFixed())
            continue;
        const int equation = dof->GetEquationId();
        // With 10 entries, ids 0 to 9 pass, while -1 and 10 throw before anything is read out of
        // range.
        if (equation < 0 || static_cast<std::size_t>(equation) >= solution.size()) {
            String message;
            message << "Modeler::CopySolutionToNodes: the free degree of freedom " << variable.Name()
                    << " of node " << dof->GetId() + 1 << " has equation id " << equation
                    << " outside the solution of " << solution.size()
                    << " entries; the equations must be numbered (ElementsGroup) before Solve";
            throw std::logic_error(message);
        }
        model.GetSolutionStepValue(variable, dof) = solution[static_cast<std::size_t>(equation)];
    }
}

void SweepSolver::RecordFailedSolve(const char* reason)
{
    // For "no convergence" the console note becomes "the solve failed (no convergence)", while the
    // list of failed steps keeps the bare reason.
    String note("the solve failed (");
    note << reason << ")";
    RecordFailedStep(note, String(reason));
}

void SweepSolver::RecordFailedStep(const String& note, const String& reason)
{
    // A non-empty note is what marks the step as failed, so the note passed in must not be empty.
    // A step whose solve failed and whose integrals are then rejected adds one entry, with the
    // solve's reason.
    if (!stepFailure.empty())
        return;
    stepFailure = note;
    failedSolves.push_back(FailedSolve{Hertz(settings.angularFrequency), reason});
}

// Must run before ClearStepFailure, or the note is printed without its reason.
void SweepSolver::PrintFailedStepNote() const
{
    std::cout << "Frequency : " << Hertz(settings.angularFrequency) << std::endl;
    std::cout << "No results at this frequency: " << stepFailure << "." << std::endl;
    std::cout << std::endl;
}

}  // namespace Morvek
