// The facade's build start, solve and step ends: each calls the parts in
// the order the run needs them.

#include "modeler/Modeler.h"

#include <iostream>

#include "core/Variables.h"
#include "modeler/post/Reports.h"
#include "modeler/mesh/BoundaryGeometry.h"
#include "modeler/mesh/InterfaceContrast.h"
#include "elements/Element.h"
#include <array>
#include <cmath>
#include <complex>
#include <map>
#include <vector>

namespace Morvek {

void Modeler::StartBuild()
{
    // The edges of an earlier build are warned about before they are forgotten.
    assembly.WarnUnconvergedEdges(std::cerr);
    checks.WarnInterfaceCrossings(std::cerr);
    elements.FlushVolumes(nullptr, false);
    std::cout << "Nodes read." << std::endl << std::endl;
    std::cout << "Setting normals and DOFs..." << std::endl;
    // Contact comes first: the normal step copies wall normals across the
    // contact pairs. The normals come before the periodic pairing and the
    // formulations, which read the local frames, and every fixing step comes
    // before the numbering.
    constraints.SetUpContact();
    SetNormalsAndDofs();
    ImposePBC();
    if (settings.exy3D)
        FixEzDofs();
    if (settings.ez3D)
        FixExEyDofs();
    if (settings.ea3D)
        FixAxisymmetricDofs();
    NumberEquations();
    checks.ClearStep();
    meshElements.ClearStep();
    ports.ClearStep();
    assembly.StartStep();
    meshElements.ForgetPassedMesh();
    buildStarted = true;
    std::cout << "Done." << std::endl << std::endl;
    std::cout << "Building linear system..." << std::endl;
    solve.StartBuildClock();
}

void Modeler::Solve()
{
    elements.FlushVolumes(nullptr, false);
    // The elements of the build are all made by now, wherever the solver
    // statement stands. The wall rules hold every component of a sharp
    // edge's nodes at zero only in the full three-component formulation.
    if (!settings.exy3D && !settings.ez3D && !settings.ea3D) {
        assembly.FindDivergenceWeights(walls.GetReentrantEdges(), meshElements.StepElements());
        elements.AddDivergenceWeights(meshElements.StepElements());
        walls.ReportReentrantEdges(std::cerr);
    }
    CheckBuildBeforeSolve();
    // What the elements of the step assembled: the gain or loss of their
    // materials, and the static field of each coaxial line in the tetrahedra
    // on its port's faces. Their list is let go before the solve.
    assembly.NoteMaterialEnergy(meshElements.StepElements());
    ports.GetCoaxialLines().AddVolumes(meshElements.StepElements(), ports.PortFaces(false), mesh,
                                       WallRules(walls, constraints));
    meshElements.ReleaseStepElements();
    const String early = checks.ResultsBeforeSolveFault();
    if (!early.empty())
        solve.RecordFailedStep(early, early);
    checks.WarnLowFrequency();
    if (ports.GetCoaxialLines().WarnCoaxialLineCutOff())
        checks.AllowStepLoss();
    checks.RecordSolveExcitation();
    solve.SolveLinearSystem();
    solve.CopySolutionToNodes();
    walls.TransformNodalFieldsToCartesian();
    walls.TransformLocalFrameFieldsToCartesian();
    constraints.RecoverContactFields();
    RecoverConstrainedNodeFields();
    if (assembly.EdgeGroupCount() > 0)
        assembly.NoteUnconvergedEdges(elements.MeasureEdgeDivergence());
    // Where the field crosses an interface at its sharp edges, nodal
    // elements converge slowly: the steps are named at the build's end.
    if (!solve.StepFailed())
        checks.NoteInterfaceCrossing();
    elements.ForgetNearEdgeElements();
    solve.CountSolve();
}

void Modeler::CheckBuildBeforeSolve()
{
    const ModelChecks::MeshFindings found = checks.CheckMeshBeforeSolve();
    ports.CheckPortSections(false, meshElements.BoundaryFaces(), meshElements.BoundaryFaceProperties());
    if (found.checked) {
        checks.WarnBareFaces(found.holeFaces);
        checks.WarnPortSidesWithoutWalls();
        checks.WarnAbsorbingBoxResonances();
    }
}

void Modeler::CheckStepResults()
{
    // The projection faces are all given by now, and what was gathered is
    // reported (or failed) from here on.
    ports.CheckPortSections(true, meshElements.BoundaryFaces(), meshElements.BoundaryFaceProperties());
    checks.NoteResultsReported(!post.PortProjectionSums().empty() || !post.VolumeIntegralsE().empty() ||
                               !post.SurfaceIntegralsE().empty());
    if (solve.StepFailed())
        return;
    String fault;
    if (!post.PortProjectionSums().empty())
        fault = checks.PortSumsFault();
    if (fault.empty())
        fault = checks.IntegralFault();
    if (!fault.empty())
        solve.RecordFailedStep(fault, fault);
}

void Modeler::ComputeCheckedPortParameters()
{
    post.ComputePortParameters();
    if (solve.StepFailed())
        return;
    const String fault = checks.PortParameterFault();
    if (!fault.empty())
        solve.RecordFailedStep(fault, fault);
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
    const bool failed = solve.StepFailed();
    if (failed)
        solve.PrintFailedStepNote();
    if (withPorts) {
        if (!failed) {
            PrintSParameters(post.PortParameters(), omega);
            checks.WarnPortEnergy();
        }
        if (writeHeaders)
            WriteSParameterHeaders(post.PortParameters());
        if (!failed)
            WriteSParameterRows(post.PortParameters(), omega);
        post.ClearPortParameters();
    }
    post.ReportRegions(omega, writeHeaders, failed);
    solve.ClearStepFailure();
    checks.ClearStep();
    meshElements.ClearStep();
    ports.ClearStep();
    assembly.StartStep();
    assembly.ReopenSystem();
    std::cout << "Building linear system..." << std::endl;
    solve.StartBuildClock();
}

void Modeler::EndFirstSweepStep() { EndStep(true); }

void Modeler::EndSweepStep() { EndStep(false); }

void Modeler::EndBuild()
{
    assembly.WarnUnconvergedEdges(std::cerr);
    checks.WarnInterfaceCrossings(std::cerr);
}

void Modeler::Project()
{
    const double omega = settings.angularFrequency;
    CheckStepResults();
    const bool withPorts = !post.PortProjectionSums().empty();
    if (withPorts)
        ComputeCheckedPortParameters();
    if (solve.StepFailed()) {
        // The sums of a failed step are no results; the port sums are
        // emptied as a computation would, and no parameter is kept.
        solve.PrintFailedStepNote();
        post.ClearPortParameters();
        return;
    }
    if (withPorts) {
        PrintSParameters(post.PortParameters(), omega);
        checks.WarnPortEnergy();
    }
    post.PrintRegions(omega);
}

}  // namespace Morvek
