// Solver choice, the solve command, the steps of a frequency sweep and the
// scattering parameters of the ports.

#include "modeler/Modeler.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iostream>
#include <limits>
#include <stdexcept>

#include "core/Variables.h"
#include "modeler/post/Reports.h"
#include "solvers/ExternalSolver.h"
#include "solvers/ParallelBlocks.h"

namespace Morvek {

namespace {

typedef std::complex<double> Complex;

std::int64_t WallClockSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

// A name in a warning; an empty one is said to be empty.
String Named(const String& name) { return name.empty() ? String("(empty)") : name; }

}  // namespace

void Modeler::CreateLinearSolver(String preconditionerName, String solverName, int maxIterations,
                                 int printInterval, double tolerance)
{
    solve.buildEndTime = WallClockSeconds();
    std::cout << "Building finished in "
              << std::difftime(static_cast<std::time_t>(solve.buildEndTime),
                               static_cast<std::time_t>(solve.buildStartTime))
              << " seconds." << '\n'
              << std::endl;

    solve.useExternalSolver = false;
    solve.externalSolverCommand = "";
    String statement;
    statement << "LinearSolver " << preconditionerName << " = " << solverName;
    if (solverName == "Bi_Conjugate_Gradient") {
        solve.solver = boost::make_shared<BiCGComplexSolver>(settings.threadCount, maxIterations, printInterval,
                                                       tolerance, preconditionerName);
    } else if (solverName == "Quasi_Minimal_Residual") {
        solve.solver = boost::make_shared<QMRComplexSolver>(settings.threadCount, maxIterations, printInterval,
                                                      tolerance, preconditionerName);
    } else if (solverName == "Conjugate_Gradient") {
        solve.solver = boost::make_shared<CGComplexSolver>(settings.threadCount, maxIterations, printInterval,
                                                     tolerance, preconditionerName);
    } else if (solverName == "External_solver") {
        // The iterative solver chosen before stays, unused.
        solve.useExternalSolver = true;
        RefuseExchangeFilesOverInputs();
        ReadExternalSolverCommand(problemName, solve.externalSolverCommand);
    } else {
        // The fallback is kept, but a misspelt name changes the solver unseen.
        String text;
        text << statement << ": the solver name " << Named(solverName)
             << " is not known, so Quasi_Minimal_Residual is used (the solvers are "
             << "Bi_Conjugate_Gradient, Quasi_Minimal_Residual, Conjugate_Gradient and "
             << "External_solver)";
        warnings.WarnOnce(text);
        solve.solver = boost::make_shared<QMRComplexSolver>(settings.threadCount, maxIterations, printInterval,
                                                      tolerance, preconditionerName);
    }
    // The solver still echoes the name it was given; the warning says what it does.
    if (!solve.useExternalSolver && !ComplexSolver::IsDiagonalPreconditioner(preconditionerName)) {
        String text;
        text << statement << ": the preconditioner name " << Named(preconditionerName)
             << " is not known, so the solver runs without preconditioning (the preconditioner "
             << "is Diagonal)";
        warnings.WarnOnce(text);
    }
}

void Modeler::SolveLinearSystem()
{
    RecordSolveExcitation();
    if (!solve.useExternalSolver && (settings.writeSolutionEachStep || settings.writeSolutionAtEnd))
        RefuseSolutionFileOverInputs();
    if (solve.useExternalSolver) {
        // A diagnostic, not part of the transcript: it goes to standard error.
        std::cerr << "Linear system: " << assembly.rightHandSide.size() << " equations." << std::endl;
        // Writes A and b, frees them, runs the command and reads x back when
        // the program reports success; otherwise x keeps its values.
        if (!RunExternalSolver(assembly.systemMatrix, assembly.rightHandSide, assembly.solution, solve.externalSolverCommand))
            RecordFailedSolve("external solver failed");
    } else {
        if (!solve.solver)
            throw std::logic_error(
                "Modeler::SolveLinearSystem: no linear solver has been chosen; a LinearSolver "
                "statement must come before Solve");
        // The threads that start the solve: a small system takes fewer than
        // asked for, and so does a process allowed fewer cores.
        const int asked = std::max(1, solve.solver->GetThreadCount());
        const int shared = SystemThreads(asked, assembly.rightHandSide.size());
        std::string why;
        const int used = ThreadsAtWork(shared, &why);
        std::cerr << "Linear system: " << assembly.rightHandSide.size() << " equations, " << used
                  << (used == 1 ? " thread" : " threads");
        if (used < shared)
            std::cerr << " of the " << asked << " asked for (" << why << ")";
        else if (used < asked)
            std::cerr << " of the " << asked << " asked for (at most one per "
                      << kEquationsPerThread << " equations)";
        std::cerr << '.' << std::endl;
        std::cout << "Solving linear system..." << '\n' << std::endl;
        if (settings.readInitialGuess)
            ReadInitialGuess(assembly.solution);
        solve.solver->SetWriteSolution(settings.writeSolutionEachStep);
        solve.solver->SetReleaseMatrix(true);  // released below in any case
        solve.solver->SetKeptOrder(solve.keptOrder);
        solve.solver->Solve(assembly.systemMatrix, assembly.rightHandSide, assembly.solution);
        // A zero right-hand side leaves the solution as it was and is no
        // failure of the solver.
        if (solve.solver->GetRhsNorm() != 0.0 && !solve.solver->Converged())
            RecordFailedSolve("no convergence");
        if (settings.writeSolutionAtEnd)
            WriteResultsVector(assembly.solution);
        std::cout << "Solver finished." << '\n' << std::endl;
    }
    assembly.systemMatrix.Release();
    assembly.rightHandSide.Release();
}

void Modeler::Solve()
{
    // The elements of the build are all made by now, wherever the solver
    // statement stands. The wall rules hold every component of a sharp
    // edge's nodes at zero only in the full three-component formulation.
    if (!settings.exy3D && !settings.ez3D && !settings.ea3D) {
        FindDivergenceWeights();
        AddDivergenceWeights();
        walls.ReportReentrantEdges(std::cerr);
    }
    CheckBuildBeforeSolve();
    CheckResultsFollowSolve();
    WarnLowFrequency();
    if (ports.GetCoaxialLines().WarnCoaxialLineCutOff())
        checks.stepChecks.lossAllowed = true;
    SolveLinearSystem();
    const Vector<boost::shared_ptr<Node> > nodes = model->GetNodes();
    for (const boost::shared_ptr<Node>& node : nodes) {
        model->GetSolutionStepValue(cEx, *node) = complexZero;
        model->GetSolutionStepValue(cEy, *node) = complexZero;
        model->GetSolutionStepValue(cEz, *node) = complexZero;
    }
    CopySolutionToNodes(cEx);
    CopySolutionToNodes(cEy);
    CopySolutionToNodes(cEz);
    walls.TransformNodalFieldsToCartesian();
    walls.TransformLocalFrameFieldsToCartesian();
    constraints.RecoverContactFields();
    RecoverConstrainedNodeFields();
    ++solve.solveCount;
}

void Modeler::CopySolutionToNodes(const Variable<Complex>& variable)
{
    for (const boost::shared_ptr<Dof>& dof : dofSet) {
        if (dof->GetVariableKey() != variable.Key() || dof->IsFixed())
            continue;
        const int equation = dof->GetEquationId();
        if (equation < 0 || static_cast<std::size_t>(equation) >= assembly.solution.size()) {
            String message;
            message << "Modeler::CopySolutionToNodes: the free degree of freedom " << variable.Name()
                    << " of node " << dof->GetId() + 1 << " has equation id " << equation
                    << " outside the solution of " << assembly.solution.size()
                    << " entries; the equations must be numbered (ElementsGroup) before Solve";
            throw std::logic_error(message);
        }
        model->GetSolutionStepValue(variable, dof) = assembly.solution[static_cast<std::size_t>(equation)];
    }
}

void Modeler::RecordFailedSolve(const char* reason)
{
    String note("the solve failed (");
    note << reason << ")";
    RecordFailedStep(note, String(reason));
}

void Modeler::RecordFailedStep(const String& note, const String& reason)
{
    if (!solve.stepFailure.empty())
        return;
    solve.stepFailure = note;
    solve.failedSolves.push_back(FailedSolve{Hertz(settings.angularFrequency), reason});
}

void Modeler::PrintFailedStepNote() const
{
    std::cout << "Frequency : " << Hertz(settings.angularFrequency) << std::endl;
    std::cout << "No results at this frequency: " << solve.stepFailure << "." << std::endl;
    std::cout << std::endl;
}

void Modeler::CheckStepResults()
{
    // The projection faces are all given by now, and what was gathered is
    // reported (or failed) from here on.
    ports.CheckPortSections(true, checks.stepChecks.boundaryFaces, checks.stepChecks.boundaryFaceProperties);
    if (!post.PortProjectionSums().empty() || !post.VolumeIntegralsE().empty() || !post.SurfaceIntegralsE().empty())
        checks.resultsReported = true;
    checks.resultsPending = false;
    if (!solve.stepFailure.empty())
        return;
    String fault;
    if (!post.PortProjectionSums().empty())
        fault = PortSumsFault();
    if (fault.empty())
        fault = IntegralFault();
    if (!fault.empty())
        RecordFailedStep(fault, fault);
}

void Modeler::ComputeCheckedPortParameters()
{
    post.ComputePortParameters();
    if (!solve.stepFailure.empty())
        return;
    const String fault = PortParameterFault();
    if (!fault.empty())
        RecordFailedStep(fault, fault);
}

void Modeler::EndStep(bool writeHeaders)
{
    const double omega = settings.angularFrequency;
    // A failed step still starts the graph files at the first frequency, so
    // that rows of an earlier sweep are not taken for this one's, but adds
    // no row: its values would pass for results.
    CheckStepResults();
    const bool withPorts = !post.PortProjectionSums().empty();
    if (withPorts)
        ComputeCheckedPortParameters();
    const bool failed = !solve.stepFailure.empty();
    if (failed)
        PrintFailedStepNote();
    if (withPorts) {
        if (!failed) {
            PrintSParameters(post.PortParameters(), omega);
            WarnPortEnergy();
        }
        if (writeHeaders)
            WriteSParameterHeaders(post.PortParameters());
        if (!failed)
            WriteSParameterRows(post.PortParameters(), omega);
        post.ClearPortParameters();
    }
    post.ReportRegions(omega, writeHeaders, failed);
    solve.stepFailure.clear();
    checks.stepChecks = StepChecks();
    ports.ClearStep();
    // The next frequency assembles into a zero right-hand side and empty
    // matrix rows; the solution stays as its start vector.
    const std::size_t size = static_cast<std::size_t>(assembly.freeEquationCount > 0 ? assembly.freeEquationCount : 0);
    assembly.rightHandSide.resize(size, complexZero);
    if (assembly.systemMatrix.Size() != size)
        assembly.systemMatrix.Resize(static_cast<unsigned>(size));
    std::cout << "Building linear system..." << std::endl;
    solve.buildStartTime = WallClockSeconds();
}

void Modeler::EndFirstSweepStep() { EndStep(true); }

void Modeler::EndSweepStep() { EndStep(false); }

void Modeler::Project()
{
    const double omega = settings.angularFrequency;
    CheckStepResults();
    const bool withPorts = !post.PortProjectionSums().empty();
    if (withPorts)
        ComputeCheckedPortParameters();
    if (!solve.stepFailure.empty()) {
        // The sums of a failed step are no results; the port sums are
        // emptied as a computation would, and no parameter is kept.
        PrintFailedStepNote();
        post.ClearPortParameters();
        return;
    }
    if (withPorts) {
        PrintSParameters(post.PortParameters(), omega);
        WarnPortEnergy();
    }
    post.PrintRegions(omega);
}

}  // namespace Morvek
