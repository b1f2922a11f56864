#ifndef QUENVAR_TESTS_MODELER_PARTACCESS_H
#define QUENVAR_TESTS_MODELER_PARTACCESS_H

// The test access of the modeler: the facade hands out its parts, and each
// part's own access reaches the tables that the passes of a run fill, so
// that tests can set them up without those passes.

#include <complex>
#include <cstdint>
#include <map>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "modeler/Modeler.h"

namespace Morvek {

// The facade's parts and settings, writable.
struct ModelerTestAccess {
    static RunSettings& Settings(Modeler& m) { return m.settings; }
    static Walls& PartWalls(Modeler& m) { return m.walls; }
    static Constraints& PartConstraints(Modeler& m) { return m.constraints; }
    static Ports& PartPorts(Modeler& m) { return m.ports; }
    static MeshElements& PartMeshElements(Modeler& m) { return m.meshElements; }
    static Assembly& PartAssembly(Modeler& m) { return m.assembly; }
    static SweepSolver& PartSolve(Modeler& m) { return m.solve; }
    static PostProcessing& PartPost(Modeler& m) { return m.post; }
    static ModelChecks& PartChecks(Modeler& m) { return m.checks; }
};

// The walls part: the local frame normals.
struct WallsTestAccess {
    explicit WallsTestAccess(Walls& walls) : walls(walls) {}
    std::map<unsigned int, Vector<double> >& Frames() { return walls.localFrameNormals; }
    Walls& walls;
};

// The constraints part: the ties of both periodic families (1 and 2), and
// the steps of its one rewriting of element systems.
struct ConstraintsTestAccess {
    typedef Constraints::LocalMatrix LocalMatrix;
    typedef Constraints::LocalVector LocalVector;

    explicit ConstraintsTestAccess(Constraints& constraints) : c(constraints) {}
    // DistributeLocalToGlobal without the add.
    void Condense(Constraints::ElementSteps steps, std::vector<int>& nodeIds, Vector<int>& equationIds,
                  LocalMatrix* localMatrix, LocalVector* localRightHandSide) const
    {
        c.CondenseLocalSystem(steps, nodeIds, equationIds, localMatrix, localRightHandSide);
    }
    // The periodic ties of one family alone.
    void ApplyFamily(int family, std::vector<int>& nodeIds, Vector<int>& equationIds, LocalMatrix& localMatrix) const
    {
        c.ApplyFamily(family, nodeIds, equationIds, Constraints::LocalSystem{&localMatrix, nullptr});
    }
    void ApplyFamily(int family, std::vector<int>& nodeIds, Vector<int>& equationIds,
                     LocalVector& localRightHandSide) const
    {
        c.ApplyFamily(family, nodeIds, equationIds, Constraints::LocalSystem{nullptr, &localRightHandSide});
    }
    static void ExpandLocalMatrix(int position, int oldCount, int newCount, const std::vector<double>& weights,
                                  LocalMatrix& localMatrix, double sine = 1.0, double cosine = 0.0)
    {
        Constraints::ExpandLocalMatrix(position, oldCount, newCount, weights, localMatrix, sine, cosine);
    }
    static void ExpandRightHandSide(int position, int oldCount, int newCount, const std::vector<double>& weights,
                                    LocalVector& localRightHandSide, double sine = 1.0, double cosine = 0.0)
    {
        Constraints::ExpandRightHandSide(position, oldCount, newCount, weights, localRightHandSide, sine, cosine);
    }
    std::map<int, int>& NodeConstraints(int family)
    {
        return family == 1 ? c.nodeConstraintsXY : c.nodeConstraintsRZ;
    }
    std::map<int, std::vector<int> >& EdgeConstraints(int family)
    {
        return family == 1 ? c.edgeConstraintsXY : c.edgeConstraintsRZ;
    }
    std::map<int, std::vector<int> >& FaceConstraints(int family)
    {
        return family == 1 ? c.faceConstraintsXY : c.faceConstraintsRZ;
    }
    std::map<int, double>& EdgeParameters(int family) { return family == 1 ? c.edgeParametersXY : c.edgeParametersRZ; }
    std::map<int, std::vector<double> >& FaceParameters(int family)
    {
        return family == 1 ? c.faceParametersXY : c.faceParametersRZ;
    }
    bool& RadialPeriodicity() { return c.radialPeriodicity; }
    Constraints& c;
};

// The assembly part: the singular nodes and their layers.
struct AssemblyTestAccess {
    explicit AssemblyTestAccess(Assembly& assembly) : assembly(assembly) {}
    std::map<int, double>& SingularNodes() { return assembly.singularNodes; }
    std::map<int, double>& Layer(int k) { return assembly.singularLayers[static_cast<std::size_t>(k)]; }
    Assembly& assembly;
};

// The solve part: the solver, the external solver's command, the build
// clock and the solve count.
struct SweepSolverTestAccess {
    explicit SweepSolverTestAccess(SweepSolver& solve) : solve(solve) {}
    boost::shared_ptr<ComplexSolver>& Solver() { return solve.solver; }
    bool UseExternalSolver() const { return solve.useExternalSolver; }
    const String& ExternalSolverCommand() const { return solve.externalSolverCommand; }
    std::int64_t& BuildStartTime() { return solve.buildStartTime; }
    int& SolveCount() { return solve.solveCount; }
    SweepSolver& solve;
};

// The post part: the port sums and the region integrals of the step.
struct PostProcessingTestAccess {
    typedef std::map<double, std::complex<double> > PortMap;
    typedef std::map<double, Vector<std::complex<double> > > IntegralMap;

    explicit PostProcessingTestAccess(PostProcessing& post) : post(post) {}
    PortMap& ProjectionSums() { return post.portProjectionSums; }
    PortMap& ModeNormSums() { return post.portModeNormSums; }
    PortMap& Parameters() { return post.portParameters; }
    IntegralMap& VolumeE() { return post.volumeIntegralsE; }
    IntegralMap& VolumeH() { return post.volumeIntegralsH; }
    IntegralMap& VolumeJ() { return post.volumeIntegralsJ; }
    std::map<double, double>& Volumes() { return post.regionVolumes; }
    IntegralMap& SurfaceE() { return post.surfaceIntegralsE; }
    IntegralMap& SurfaceH() { return post.surfaceIntegralsH; }
    IntegralMap& SurfaceJ() { return post.surfaceIntegralsJ; }
    std::map<double, double>& Areas() { return post.regionAreas; }
    PostProcessing& post;
};

// The checks part: what the step's solves were.
struct ModelChecksTestAccess {
    explicit ModelChecksTestAccess(ModelChecks& checks) : checks(checks) {}
    void SetStepSolves(int solves, bool excited)
    {
        checks.stepChecks.solves = solves;
        checks.stepChecks.excited = excited;
    }
    ModelChecks& checks;
};

}  // namespace Morvek

#endif
