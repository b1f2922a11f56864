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
#include "tests/modeler/PartAccess.h"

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

// The tables that the solve, the sweep steps and the recovery read, reached
// through the parts' own access (PartAccess.h), so that tests can set them
// up without the passes that normally fill them.
struct ModelerSolveTestAccess {
    typedef PostProcessingTestAccess::PortMap PortMap;
    typedef PostProcessingTestAccess::IntegralMap IntegralMap;

    static SweepSolverTestAccess Solve(Modeler& m) { return SweepSolverTestAccess(ModelerTestAccess::PartSolve(m)); }
    static PostProcessingTestAccess Post(Modeler& m) { return PostProcessingTestAccess(ModelerTestAccess::PartPost(m)); }
    static ConstraintsTestAccess Ties(Modeler& m)
    {
        return ConstraintsTestAccess(ModelerTestAccess::PartConstraints(m));
    }

    static boost::shared_ptr<ComplexSolver>& Solver(Modeler& m) { return Solve(m).Solver(); }
    static bool UseExternalSolver(Modeler& m) { return Solve(m).UseExternalSolver(); }
    static const String& ExternalSolverCommand(Modeler& m) { return Solve(m).ExternalSolverCommand(); }
    static std::int64_t& BuildStartTime(Modeler& m) { return Solve(m).BuildStartTime(); }
    static int& SolveCount(Modeler& m) { return Solve(m).SolveCount(); }
    static CSRMatrix<std::complex<double> >& SystemMatrix(Modeler& m)
    {
        return ModelerTestAccess::PartAssembly(m).SystemMatrix();
    }
    static Vector<std::complex<double> >& Solution(Modeler& m) { return ModelerTestAccess::PartAssembly(m).Solution(); }
    static Vector<std::complex<double> >& RightHandSide(Modeler& m)
    {
        return ModelerTestAccess::PartAssembly(m).RightHandSide();
    }
    static PortMap& ProjectionSums(Modeler& m) { return Post(m).ProjectionSums(); }
    static PortMap& ModeNormSums(Modeler& m) { return Post(m).ModeNormSums(); }
    static PortMap& Parameters(Modeler& m) { return Post(m).Parameters(); }
    static IntegralMap& VolumeE(Modeler& m) { return Post(m).VolumeE(); }
    static IntegralMap& VolumeH(Modeler& m) { return Post(m).VolumeH(); }
    static IntegralMap& VolumeJ(Modeler& m) { return Post(m).VolumeJ(); }
    static std::map<double, double>& Volumes(Modeler& m) { return Post(m).Volumes(); }
    static IntegralMap& SurfaceE(Modeler& m) { return Post(m).SurfaceE(); }
    static IntegralMap& SurfaceH(Modeler& m) { return Post(m).SurfaceH(); }
    static IntegralMap& SurfaceJ(Modeler& m) { return Post(m).SurfaceJ(); }
    static std::map<double, double>& Areas(Modeler& m) { return Post(m).Areas(); }

    // rz: the second periodic family.
    static std::map<int, int>& NodeConstraints(Modeler& m, bool rz) { return Ties(m).NodeConstraints(rz ? 2 : 1); }
    static std::map<int, std::vector<int> >& EdgeConstraints(Modeler& m, bool rz)
    {
        return Ties(m).EdgeConstraints(rz ? 2 : 1);
    }
    static std::map<int, std::vector<int> >& FaceConstraints(Modeler& m, bool rz)
    {
        return Ties(m).FaceConstraints(rz ? 2 : 1);
    }
    static std::map<int, double>& EdgeParameters(Modeler& m, bool rz) { return Ties(m).EdgeParameters(rz ? 2 : 1); }
    static std::map<int, std::vector<double> >& FaceParameters(Modeler& m, bool rz)
    {
        return Ties(m).FaceParameters(rz ? 2 : 1);
    }
    static bool& RadialPeriodicity(Modeler& m) { return Ties(m).RadialPeriodicity(); }
    static void RecoverConstrainedNodeFields(Modeler& m) { ModelerTestAccess::PartPost(m).RecoverConstrainedNodeFields(); }
    // The step's checks as after a solve of a right-hand side that is not
    // zero, for tests that fill the port sums without one.
    static void MarkExcitedSolve(Modeler& m) { SetStepSolves(m, 1, true); }
    // The solves the step has run and whether one had a right-hand side.
    static void SetStepSolves(Modeler& m, int solves, bool excited)
    {
        ModelChecksTestAccess(ModelerTestAccess::PartChecks(m)).SetStepSolves(solves, excited);
    }
    // A projection or integral statement of the step gathered its result.
    static void NoteResultGathered(Modeler& m, const char* statement)
    {
        ModelerTestAccess::PartChecks(m).NoteResultGathered(statement);
    }
    // Forgets what the statements of the step gave, as a step end does.
    static void ForgetStepChecks(Modeler& m)
    {
        ModelerTestAccess::PartChecks(m).ClearStep();
        ModelerTestAccess::PartMeshElements(m).ClearStep();
        ModelerTestAccess::PartPorts(m).ClearStep();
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
