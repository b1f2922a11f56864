#ifndef QUENVAR_MODELER_MODELER_H
#define QUENVAR_MODELER_MODELER_H

#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "core/Matrix.h"
#include "core/Model.h"
#include "core/Node.h"
#include "core/Properties.h"
#include "core/PropertyFunctions.h"
#include "core/String.h"
#include "core/Variable.h"
#include "core/Vector.h"
#include "modeler/RunSettings.h"
#include "modeler/mesh/MeshElements.h"
#include "modeler/mesh/ModelMesh.h"
#include "modeler/walls/Walls.h"
#include "modeler/constraints/Constraints.h"
#include "modeler/ports/Ports.h"
#include "modeler/assembly/Assembly.h"
#include "modeler/assembly/ElementAssembly.h"
#include "modeler/solve/SweepSolver.h"
#include "modeler/post/PostProcessing.h"
#include "modeler/checks/ModelChecks.h"
#include "solvers/CSRMatrix.h"
#include "solvers/ComplexSolver.h"

namespace Morvek {



// The finite-element driver of a run: creates nodes and their degrees of
// freedom, holds the option words, numbers the equations, and builds,
// solves and post-processes the linear system of each frequency step.
class Modeler {
public:
    explicit Modeler(boost::shared_ptr<Model> model);
    virtual ~Modeler();

    Modeler(const Modeler&) = delete;
    Modeler& operator=(const Modeler&) = delete;

    // --- model, problem name, degrees of freedom -------------------------
    const boost::shared_ptr<Model>& GetModel() const { return model; }
    const String& GetProblemName() const { return problemName; }
    void SetProblemName(const String& name) { problemName = name; }
    const DofSet& GetDofSet() const { return dofSet; }

    // --- options and frequency --------------------------------------------
    // Applies one option word; a word that is no option changes nothing.
    // True when the word is an option word.
    bool SetOption(const String& word);
    // Writes "warning: <text>" on standard error, once per text and run, or
    // once per key (one warning of each kind per port, say).
    void WarnOnce(const String& text) { warnings.WarnOnce(text); }
    void WarnOnce(const String& key, const String& text) { warnings.WarnOnce(key, text); }
    // Angular frequency in rad/s.
    void SetFrequency(double omega) { settings.angularFrequency = omega; }
    // The highest frequency of the sweep the build runs (0 without a sweep),
    // for the warnings that hold at every frequency of it.
    void SetSweepTop(double omega) { settings.sweepTop = omega; }
    // The frequencies of the sweep the build runs (none without a sweep),
    // for the warnings that name where in the sweep they hold.
    void SetSweepFrequencies(const std::vector<double>& omegas) { settings.sweepFrequencies = omegas; }
    // Whether the build runs a sweep, which writes the graph files.
    void SetSweepBuild(bool sweep) { settings.sweepBuild = sweep; }
    double GetFrequency() const { return settings.angularFrequency; }
    int GetElementOrder() const { return settings.elementOrder; }
    bool GetCurvedElements() const { return settings.curvedElements; }
    // Whether the last wall face given after a build start bends away from
    // the walls that build start fixed at one of its nodes.
    bool LastWallLeavesBuiltNormals() const { return walls.LastWallLeavesBuiltNormals(); }
    bool GetExy3D() const { return settings.exy3D; }
    bool GetEz3D() const { return settings.ez3D; }
    bool GetEa3D() const { return settings.ea3D; }
    bool GetContactAWg() const { return settings.contactAWg; }
    bool GetReadInitialGuess() const { return settings.readInitialGuess; }
    bool GetWriteSolutionEachStep() const { return settings.writeSolutionEachStep; }
    bool GetWriteSolutionAtEnd() const { return settings.writeSolutionAtEnd; }
    int GetThreadCount() const { return settings.threadCount; }

    // --- nodes and properties ---------------------------------------------
    // Creates node (id, x, y, z), adds it to the model and gives it its
    // three degrees of freedom. The id must be the next one (1, 2, 3, ...),
    // because nodes are found again at position id - 1.
    void GenerateNode(int id, double x, double y, double z);

    // Stores a constant value of the variable in the property set of the
    // id, creating the set when the id has none.
    template <class T>
    void SetConstantProperty(int id, const Variable<T>& variable, const T& value)
    {
        if (!model->GetProperties(id))
            model->SetProperties(id, boost::make_shared<Properties>(model.get()));
        boost::shared_ptr<PropertyFunction<T> > function =
            boost::make_shared<ConstantProperty<T> >(value);
        model->GetProperties(id)->SetValue(variable, function);
    }
    // Warns once where a material's loss term is given negative, which is
    // gain (ModelChecks); `where` is the statement's file and line.
    void WarnNegativeLoss(int id, const Variable<double>& variable, double value, const String& where)
    {
        checks.WarnNegativeLoss(id, variable, value, where);
    }

    // --- equation numbering -----------------------------------------------
    // Free degrees of freedom get 0, 1, 2, ... in set order, fixed ones the
    // ids from the set size - 1 downwards; sizes the system to the free count.
    void NumberEquations();
    int GetFreeEquationCount() const { return assembly.FreeEquationCount(); }

    // --- degrees of freedom from statements -------------------------------
    void FixComponentDof(int nodeId, const Variable<double>& variable, const double& value);
    void FixComponentDof(int nodeId, const Variable<double>& variable, const Vector<double>& values);
    void FreeComponentDof(int nodeId, const Variable<double>& variable);

    // --- high-order nodes and node lists ----------------------------------
    // The mesh part: high-order nodes, node lists and element geometry.
    const ModelMesh& GetMesh() const { return mesh; }
    // Appends the element's node ids (vertices, then the high-order nodes).
    void GetTetrahedronNodes(const int vertexIds[4], std::vector<int>& nodeIds) const
    {
        mesh.GetTetrahedronNodes(vertexIds, nodeIds);
    }
    void CreateHONodes(const int nodeIds[4]) { mesh.CreateHONodes(nodeIds); }
    // Records the element's property id at its vertices, and the element
    // for the checks at the end of the mesh pass.
    void MarkHONodes(const int nodeIds[4], int propertyId);

    // --- element geometry --------------------------------------------------
    typedef ModelMesh::NodeList NodeList;
    // The shape of a volume element's tetrahedron of vertices: one flat to
    // the rounding of its coordinates makes the system singular (an error),
    // one whose smallest height is tiny against its longest edge nearly so
    // (a warning naming the statement, as written and where).
    void CheckTetrahedronShape(const int vertexIds[4], const std::function<String()>& source)
    {
        mesh.CheckTetrahedronShape(vertexIds, source);
    }

    // --- tables read by the passes ----------------------------------------
    const std::map<int, double>& GetSingularNodes() const { return assembly.SingularNodes(); }
    // Layer 1 to 5 around the singular nodes; raises std::out_of_range for
    // any other layer.
    const std::map<int, double>& GetSingularLayer(int layer) const { return assembly.SingularLayer(layer); }

    // --- reduced formulations ---------------------------------------------
    void FixEzDofs();
    void FixExEyDofs();
    void FixAxisymmetricDofs();

    // --- singular-node layers ---------------------------------------------
    void BeginFindSing2L() { assembly.BeginFindSing2L(); }
    void FindSing2LElement(const int nodeIds[4]) { assembly.FindSing2LElement(nodeIds); }
    void EndFindSing2L() { assembly.EndFindSing2L(); }
    void FindSing3L(const int nodeIds[4]) { assembly.AddToSingularLayer(2, nodeIds); }
    void FindSing4L(const int nodeIds[4]) { assembly.AddToSingularLayer(3, nodeIds); }
    void FindSing5L(const int nodeIds[4]) { assembly.AddToSingularLayer(4, nodeIds); }
    void FindSing6L(const int nodeIds[4]) { assembly.AddToSingularLayer(5, nodeIds); }

    // --- build, solver, solve, sweep steps --------------------------------
    void StartBuild();
    void CreateLinearSolver(String preconditionerName, String solverName, int maxIterations,
                            int printInterval, double tolerance)
    {
        solve.CreateLinearSolver(preconditionerName, solverName, maxIterations, printInterval, tolerance);
    }
    void Solve();
    void EndFirstSweepStep();
    void EndSweepStep();
    // After the last step of a Build pass: warns once about each group of
    // re-entrant edges whose answer may not have converged, naming the steps.
    void EndBuild();
    // Prints the port and integral reports of the sums gathered so far.
    void Project();
    // At the end of a run: warns on standard error when it built, solved or
    // reported nothing (no Build pass after an ElementsGroup, no solve, no
    // port faces, one frequency without a step end).
    void WarnAboutRunWithoutResults(bool buildRan, bool sweep) const
    {
        checks.WarnAboutRunWithoutResults(buildRan, sweep, buildStarted);
    }
    // At the end of a run: warns once of the steps whose energy fell far
    // below 1 in a lossless model, with their frequencies and the lowest sum.
    void WarnEnergyLostOverRun() const { checks.WarnEnergyLostOverRun(); }
    // A step that gave no results: the frequency it ran at, in hertz, and why.
    // Every step of the run whose solve did not converge, whose external
    // solver failed, or whose port parameters or integrals are no results
    // (not finite, nothing solved, nothing excited), in the order they ran.
    using FailedSolve = ::Morvek::FailedSolve;
    const std::vector<FailedSolve>& GetFailedSolves() const { return solve.FailedSolves(); }

    // --- element generation -----------------------------------------------
    // Builds and assembles one volume element.
    void GenerateVolumeElement(int nodeIds[4], int propertyId);
    // A volume element of a VE statement: what its statement does to the
    // model runs now, in statement order, and may raise; its assembly waits
    // in a batch with the next ones until FlushVolumeElements.
    void QueueVolumeElement(int nodeIds[4], int propertyId, const VolumeElementSource& source);
    bool VolumeElementsQueued() const { return elements.VolumesQueued(); }
    bool VolumeElementBatchFull() const { return elements.BatchFull(); }
    // Assembles the queued volume elements; the first that fails is raised
    // through `raise` after the elements before it are assembled.
    // `keepRoom`: more elements of the build follow at once.
    void FlushVolumeElements(const ElementAssembly::Raise& raise, bool keepRoom)
    {
        elements.FlushVolumes(raise, keepRoom);
    }
    void GenerateSourceElement(const int nodeIds[4], int propertyId);
    void GenerateVolIntElement(const int nodeIds[4], int id);
    void GenerateSurfIntElement(const int nodeIds[4], int id);
    void GeneratePBCElement(const int nodeIds[4], int propertyId) { constraints.GeneratePBCElement(nodeIds, propertyId); }
    void GenerateFarFieldElement(const int nodeIds[4]);
    void GenerateGenRobinElement(const int nodeIds[4], int propertyId);
    void GenerateRWPortTE10Element(const int nodeIds[4], int propertyId);
    void GenerateCoaxPortTEMElement(const int nodeIds[4], int propertyId);
    void GenerateProjectionRWPortTE10(const int nodeIds[4], int propertyId);
    void GenerateProjectionCoaxialTEM(const int nodeIds[4], int propertyId);
    // The wall statements record a face; they return false, recording
    // nothing, when the face was given before for the same condition.
    bool GeneratePECElement(const std::vector<int>& nodeIds) { return walls.GeneratePECElement(nodeIds, buildStarted); }
    bool GeneratePMCElement(const std::vector<int>& nodeIds) { return walls.GeneratePMCElement(nodeIds, buildStarted); }
    bool GenerateSPECElement(const std::vector<int>& nodeIds) { return walls.GenerateSPECElement(nodeIds, buildStarted); }
    bool GenerateTEPMCElement(const std::vector<int>& nodeIds)
    {
        return walls.GenerateTEPMCElement(nodeIds, buildStarted);
    }
    // The walls part: wall normals, local and axisymmetric frames.
    const Walls& GetWalls() const { return walls; }
    void GenerateVEQElement(const std::vector<int>& nodeIds);
    void GenerateCorrectCtCNormal(const Vector<int>& nodeIds) { constraints.GenerateCorrectCtCNormal(nodeIds); }
    void GenerateContact(const Vector<int>& nodeIds) { constraints.GenerateContact(nodeIds); }
    // The ties of a CE statement's two triangles, node by node, and the
    // sides of their tetrahedra (ModelChecks).
    void CheckContactTies(const Vector<int>& nodeIds, const std::function<String()>& source)
    {
        checks.CheckContactTies(nodeIds, source);
    }

    // --- faces of the mesh ------------------------------------------------
    // The end of a pass that read the volume elements (CreateHONodes,
    // CreateQHONodes): refuses elements given twice and a tangled mesh
    // before any wall normal is formed, and checks the faces given so far.
    void EndMeshPass();
    // Splits the nodes that regions of different permittivity share and
    // ties the faces between them as contact faces.
    void SplitMaterialInterfaces();
    static constexpr double kInterfaceTurnLimit = 6.0;  // degrees
    // How a statement compares with those given before it for the same
    // thing, and a face statement as written (ModelChecks).
    using StatementReading = ModelChecks::StatementReading;
    using FaceStatementSource = ModelChecks::FaceStatementSource;
    // A face statement (wall, port, projection, absorbing, Robin, periodic):
    // a face that is no face of a volume element is an error, at once where
    // the mesh is known, otherwise before the next solve, where the error
    // names the statement as `source` gives it. A condition face (all but
    // the projections) is a boundary condition for the checks of holes and
    // open port ends. Gives how a wall statement compares with the earlier
    // ones of its keyword on its face (First for other statements).
    StatementReading NoteFaceStatement(const FaceStatementSource& statement, bool condition,
                                       const std::function<String()>& source)
    {
        return checks.NoteFaceStatement(statement, condition, source);
    }
    // A face of a contact interface: a boundary condition, whose split sides
    // the contact statements check themselves.
    void NoteContactFace(const int vertexIds[3]) { checks.NoteContactFace(vertexIds); }
    // Where the volume element statement about to run stands: its file (null
    // or empty for an input without a name) and line, for the messages
    // that name an element.
    void NoteElementPlace(const std::string* file, int line)
    {
        meshElements.NoteNextPlace(checks.StatementPlace(file, line));
    }
    // Keeps the first statement that gave property `id` a material value
    // (permittivity, permeability or conductivity), for the note on a
    // material that no volume element of a build takes.
    void NoteMaterialStatement(int id, unsigned short key, const std::function<String()>& source)
    {
        checks.NoteMaterialStatement(id, key, source);
    }

    // --- nodal results ----------------------------------------------------
    void CalculateNodal(unsigned short key) { post.Nodal().CalculateNodal(key); }
    void InitializeCalculateH() { post.Nodal().InitializeCalculateH(); }
    void CalculateHElement(int nodeIds[4], int propertyId)
    {
        post.Nodal().CalculateHElement(nodeIds, ElementNodeIds(nodeIds), propertyId);
    }
    void CalculateJouleHeatingElement(int nodeIds[4], int propertyId)
    {
        post.Nodal().CalculateJouleHeatingElement(ElementNodeIds(nodeIds), propertyId);
    }
    void InitializeCalculateJ() { post.Nodal().InitializeCalculateJ(); }
    void CalculateJElement(int nodeIds[4], int propertyId)
    {
        post.Nodal().CalculateJElement(nodeIds, ElementNodeIds(nodeIds), propertyId);
    }
    void CalculateJSourceElement(const int nodeIds[4], int propertyId)
    {
        post.Nodal().CalculateJSourceElement(ElementNodeIds(nodeIds), propertyId);
    }
    void FinalizeCalculateJ() { post.Nodal().FinalizeCalculateJ(); }

private:
    boost::shared_ptr<Model> model;  // shared with the kernel
    RunSettings settings;
    Warnings warnings;
    // The parts, lowest first.
    ModelMesh mesh;
    MeshElements meshElements;
    Walls walls;
    Constraints constraints;
    Ports ports;
    Assembly assembly;
    ElementAssembly elements;
    SweepSolver solve;
    PostProcessing post;
    ModelChecks checks;
    DofSet dofSet;
    String problemName;
    bool buildStarted = false;

    // ---- solve ----
    // The step end shared by both sweep steps; headers only at the first.
    void EndStep(bool writeHeaders);
    // Records a failed step when the port sums or the integrals of the
    // step are no results.
    void CheckStepResults();
    // The port parameters of the sums, then a failed step when one is not
    // finite.
    void ComputeCheckedPortParameters();
    // Before a solve: the checks of the step's mesh, then of the ports'
    // sections, then of the faces without a condition.
    void CheckBuildBeforeSolve();
    // A port face of a port statement (RWP, COP, PRWP, PCOP): refuses a
    // face given twice or for two ports, two ports of one number or of one
    // graph file and a face off its port's plane or section,
    // warns once per port below the cut-off of its mode, above the next
    // mode's or on a face on which its mode vanishes, and sums the mode's
    // cover of the port.
    void RecordPortFace(const char* statement, const int vertexIds[4], int propertyId,
                        const NodeList& geometry, const boost::shared_ptr<Properties>& properties,
                        double portNumber, bool projection);
    // Adds a COP face to the static-field estimate of its port's line.
    void RecordCoaxialLineFace(const NodeList& geometry, const Properties& properties, double portNumber)
    {
        ports.GetCoaxialLines().RecordFace(geometry, properties, portNumber, WallRules(walls, constraints));
    }
    // Gives every periodic slave node the field its constraint defines.
    void RecoverConstrainedNodeFields() { post.RecoverConstrainedNodeFields(); }
    // The full node list of the tetrahedron of these vertices for the
    // current order.
    std::vector<int> ElementNodeIds(const int vertexIds[4])
    {
        std::vector<int> ids;
        GetTetrahedronNodes(vertexIds, ids);
        return ids;
    }

    // Builds the port element of the current order over the triangle and
    // adds its projection and mode norm to the sums of its port.
    void AddPortProjection(const char* statement, const int nodeIds[4], int propertyId,
                           const Ports::BuildPortElement& build);

    // ---- end solve ----

    // ---- buildstart ----
public:
    // Build start, wall normals, periodic pairing and contact.
    void SetNormalsAndDofs();
    void ImposePBC() { constraints.ImposePBC(); }
    void PairPBCNodesXY() { constraints.PairPBCNodes(1); }
    void PairPBCNodesRZ() { constraints.PairPBCNodes(2); }
    // The periodic and contact ties of the build start.
    const Constraints& GetConstraints() const { return constraints; }

    // ---- end buildstart ----

    // ---- assembly ----
public:
    typedef Matrix<std::complex<double> > LocalMatrix;
    typedef Vector<std::complex<double> > LocalVector;

    // The system of the build, the singular layers and the divergence weights.
    const Assembly& GetAssembly() const { return assembly; }

    // Adds a local system into the build's system (Assembly).
    // Queued volume elements come first.
    void AssembleLocalMatrix(const Vector<int>& equationIds, const LocalMatrix& localMatrix)
    {
        elements.AssembleLocalMatrix(equationIds, localMatrix);
    }
    void AssembleRightHandSide(const Vector<int>& equationIds, const LocalVector& localRightHandSide)
    {
        elements.AssembleRightHandSide(equationIds, localRightHandSide);
    }
    // ---- end assembly ----

private:
    // Tests reach the parts through it, and each part's tables through the
    // part's own access.
    friend struct ModelerTestAccess;
};

}  // namespace Morvek

#endif
