// The facade's build start, solve and step ends: each calls the parts in
// the order the run needs them.

#include "modeler/Modeler.h"

#include <iostream>

#include "core/Variables.h"
#include "modeler/post/Reports.h"
#include "modeler/mesh/BoundaryGeometry.h"
#include "elements/Element.h"
#include <array>
#include <cmath>
#include <complex>

namespace Morvek {

void Modeler::StartBuild()
{
    // The edges of an earlier build are warned about before they are forgotten.
    assembly.WarnUnconvergedEdges(std::cerr);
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
    WarnInterfaceJump(std::cerr);
    elements.ForgetNearEdgeElements();
    solve.CountSolve();
}

double Modeler::MeasureInterfaceJump() const
{
    // sqrt(sum A |eps0 E0.n - eps1 E1.n|^2 / sum A |(eps0 E0 + eps1 E1) / 2|^2)
    // over the interface faces, E of each side at the face's centre from
    // its vertices: nil where the normal flux is continuous, as it is
    // everywhere in the exact field.
    const double omega = settings.angularFrequency;
    auto permittivity = [this, omega](int propertyId) {
        const boost::shared_ptr<Properties> p = model->GetProperties(propertyId);
        if (!p)
            return std::complex<double>(1.0, 0.0);
        const double sigma = p->GetValue(ihl_sigma);
        return std::complex<double>(p->GetValue(epsilon_real),
                                    p->GetValue(epsilon_imag) +
                                        (sigma != 0.0 ? sigma / (omega * ElementConstants::Eps0) : 0.0));
    };
    double jump = 0.0, flux = 0.0;
    for (const ModelMesh::InterfaceFace& face : interfaceFaces) {
        std::array<std::complex<double>, 3> d[2];
        for (int k = 0; k < 2; ++k) {
            const std::complex<double> eps = permittivity(face.propertyIds[k]);
            d[k] = {0.0, 0.0, 0.0};
            for (int v = 0; v < 3; ++v) {
                const Node& node = *model->GetNode(face.sides[k][static_cast<std::size_t>(v)] - 1);
                d[k][0] += eps * model->GetSolutionStepValue(cEx, node) / 3.0;
                d[k][1] += eps * model->GetSolutionStepValue(cEy, node) / 3.0;
                d[k][2] += eps * model->GetSolutionStepValue(cEz, node) / 3.0;
            }
        }
        const std::vector<int>& side = face.sides[0];
        const boundary::Vec3 a = boundary::NodeCoordinates(*model, side[0]);
        const boundary::Vec3 b = boundary::NodeCoordinates(*model, side[1]);
        const boundary::Vec3 c = boundary::NodeCoordinates(*model, side[2]);
        const double area =
            0.5 * boundary::Norm(boundary::Cross(boundary::Difference(b, a), boundary::Difference(c, a)));
        std::complex<double> dn = 0.0;
        double mean = 0.0;
        for (int i = 0; i < 3; ++i) {
            dn += (d[0][static_cast<std::size_t>(i)] - d[1][static_cast<std::size_t>(i)]) * face.normal[static_cast<std::size_t>(i)];
            mean += std::norm(0.5 * (d[0][static_cast<std::size_t>(i)] + d[1][static_cast<std::size_t>(i)]));
        }
        jump += area * std::norm(dn);
        flux += area * mean;
    }
    return flux > 0.0 ? std::sqrt(jump / flux) : 0.0;
}

void Modeler::WarnInterfaceJump(std::ostream& out)
{
    if (interfaceFaces.empty() || solve.StepFailed())
        return;
    const double jump = MeasureInterfaceJump();
    if (!(jump >= kInterfaceJumpLeft))
        return;
    out << "warning: material interfaces: the solved field keeps a jump of the normal flux eps E_n of " << jump
        << " times the flux at the faces between regions of different permittivity at "
        << settings.angularFrequency / (2.0 * ElementConstants::Pi)
        << " Hz (of the dielectric models measured against edge elements, those within 0.03 kept less than "
        << kInterfaceJumpLeft
        << "); the answer near the edges and corners of the regions may not have converged: compare with "
           "finer cells next to them"
        << std::endl;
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

void Modeler::EndBuild() { assembly.WarnUnconvergedEdges(std::cerr); }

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
