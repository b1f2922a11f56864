#ifndef QUENVAR_TESTS_MODELER_SOLVETESTSUPPORT_H
#define QUENVAR_TESTS_MODELER_SOLVETESTSUPPORT_H

#include <complex>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "core/Core.h"
#include "modeler/Modeler.h"

// Whole content of a text file; empty when it cannot be read.
inline std::string ReadFile(const std::string& name)
{
    std::ifstream file(name.c_str(), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline bool FileExists(const std::string& name)
{
    std::ifstream file(name.c_str());
    return file.good();
}

inline void WriteFile(const std::string& name, const std::string& text)
{
    std::ofstream file(name.c_str(), std::ios::binary | std::ios::trunc);
    file << text;
}

namespace Morvek {

// Reaches the modeler's tables that the solve, the sweep steps and the
// recovery read, so that tests can set them up without the passes that
// normally fill them.
struct ModelerSolveTestAccess {
    typedef std::map<double, std::complex<double> > PortMap;
    typedef std::map<double, Vector<std::complex<double> > > IntegralMap;

    static boost::shared_ptr<ComplexSolver>& Solver(Modeler& m) { return m.solve.solver; }
    static bool UseExternalSolver(const Modeler& m) { return m.solve.useExternalSolver; }
    static const String& ExternalSolverCommand(const Modeler& m) { return m.solve.externalSolverCommand; }
    static std::int64_t& BuildStartTime(Modeler& m) { return m.solve.buildStartTime; }
    static int& SolveCount(Modeler& m) { return m.solve.solveCount; }
    static CSRMatrix<std::complex<double> >& SystemMatrix(Modeler& m) { return m.assembly.SystemMatrix(); }
    static PortMap& ProjectionSums(Modeler& m) { return m.post.portProjectionSums; }
    static PortMap& ModeNormSums(Modeler& m) { return m.post.portModeNormSums; }
    static PortMap& Parameters(Modeler& m) { return m.post.portParameters; }
    static IntegralMap& VolumeE(Modeler& m) { return m.post.volumeIntegralsE; }
    static IntegralMap& VolumeH(Modeler& m) { return m.post.volumeIntegralsH; }
    static IntegralMap& VolumeJ(Modeler& m) { return m.post.volumeIntegralsJ; }
    static std::map<double, double>& Volumes(Modeler& m) { return m.post.regionVolumes; }
    static IntegralMap& SurfaceE(Modeler& m) { return m.post.surfaceIntegralsE; }
    static IntegralMap& SurfaceH(Modeler& m) { return m.post.surfaceIntegralsH; }
    static IntegralMap& SurfaceJ(Modeler& m) { return m.post.surfaceIntegralsJ; }
    static std::map<double, double>& Areas(Modeler& m) { return m.post.regionAreas; }

    static std::map<int, int>& NodeConstraints(Modeler& m, bool rz)
    {
        return rz ? m.constraints.nodeConstraintsRZ : m.constraints.nodeConstraintsXY;
    }
    static std::map<int, std::vector<int> >& EdgeConstraints(Modeler& m, bool rz)
    {
        return rz ? m.constraints.edgeConstraintsRZ : m.constraints.edgeConstraintsXY;
    }
    static std::map<int, std::vector<int> >& FaceConstraints(Modeler& m, bool rz)
    {
        return rz ? m.constraints.faceConstraintsRZ : m.constraints.faceConstraintsXY;
    }
    static std::map<int, double>& EdgeParameters(Modeler& m, bool rz)
    {
        return rz ? m.constraints.edgeParametersRZ : m.constraints.edgeParametersXY;
    }
    static std::map<int, std::vector<double> >& FaceParameters(Modeler& m, bool rz)
    {
        return rz ? m.constraints.faceParametersRZ : m.constraints.faceParametersXY;
    }
    static bool& RadialPeriodicity(Modeler& m) { return m.constraints.radialPeriodicity; }
    static void RecoverConstrainedNodeFields(Modeler& m) { m.RecoverConstrainedNodeFields(); }
    // The step's checks as after a solve of a right-hand side that is not
    // zero, for tests that fill the port sums without one.
    static void MarkExcitedSolve(Modeler& m) { SetStepSolves(m, 1, true); }
    // The solves the step has run and whether one had a right-hand side.
    static void SetStepSolves(Modeler& m, int solves, bool excited)
    {
        m.checks.stepChecks.solves = solves;
        m.checks.stepChecks.excited = excited;
    }
    // A projection or integral statement of the step gathered its result.
    static void NoteResultGathered(Modeler& m, const char* statement) { m.checks.NoteResultGathered(statement); }
    // Forgets what the statements of the step gave, as a step end does.
    static void ForgetStepChecks(Modeler& m)
    {
        m.checks.ClearStep();
        m.meshElements.ClearStep();
        m.ports.ClearStep();
    }
};

}  // namespace Morvek

// A model with a modeler and helpers for nodal fields.
struct ModelerSolveFixture {
    typedef std::complex<double> Complex;
    typedef Morvek::ModelerSolveTestAccess Access;

    ModelerSolveFixture() : model(boost::make_shared<Morvek::Model>()), modeler(model) {}

    void Node(int id, double x, double y, double z) { modeler.GenerateNode(id, x, y, z); }

    Complex& Field(const Morvek::Variable<Complex>& variable, int nodeId)
    {
        return model->GetSolutionStepValue(variable, *model->GetNode(nodeId - 1));
    }
    void SetField(int nodeId, Complex x, Complex y, Complex z)
    {
        Field(Morvek::cEx, nodeId) = x;
        Field(Morvek::cEy, nodeId) = y;
        Field(Morvek::cEz, nodeId) = z;
    }

    boost::shared_ptr<Morvek::Model> model;
    Morvek::Modeler modeler;
};

#endif
