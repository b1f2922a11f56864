#ifndef QUENVAR_MODELER_CHECKS_MODELCHECKS_H
#define QUENVAR_MODELER_CHECKS_MODELCHECKS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/Model.h"
#include "core/String.h"
#include "core/Variable.h"
#include "core/Vector.h"
#include "modeler/RunSettings.h"
#include "modeler/assembly/Assembly.h"
#include "modeler/constraints/Constraints.h"
#include "modeler/mesh/MeshElements.h"
#include "modeler/mesh/ModelMesh.h"
#include "modeler/ports/Ports.h"
#include "modeler/post/PostProcessing.h"
#include "modeler/solve/SweepSolver.h"

namespace Morvek {

// The checks part: every diagnostic of the model. It keeps what the
// statements of the run and of the current step gave, reads the other parts
// and changes none of them, save the lists of the mesh's elements that its
// checks of the mesh sort and fill; it throws the errors and writes the
// warnings.
class ModelChecks {
public:
    typedef std::array<int, 3> Face;
    typedef MeshElements::Record Record;
    typedef MeshElements::ElementPlace ElementPlace;

    // How a statement compares with those given before it for the same
    // thing: the first, the same statement read again (a side file that
    // several passes read), or another statement.
    enum class StatementReading { First, ReadAgain, GivenBefore };
    // A face statement as written: its keyword, its node ids (the first
    // three the face's vertices), whether they are written as a list
    // ("PEC([1, 2, 3])") and whether a property id follows them ("RWP(1, 2,
    // 3, 2) of property id 2"), and where it stands (the file null or empty
    // for an input without a name).
    struct FaceStatementSource {
        const char* keyword;  // not owned: a literal
        const int* nodes;     // not owned: the statement's
        std::size_t nodeCount;
        bool nodeList;
        bool hasProperty;
        int propertyId;
        const std::string* file;  // not owned: the parser's
        int line;
    };
    // What the checks of the step's mesh before a solve found, for the
    // check of its bare faces after the ports' sections: whether the mesh
    // was checked, and the faces of the holes warned of.
    struct MeshFindings {
        bool checked = false;
        std::set<Face> holeFaces;
    };

    ModelChecks(Model& model, const RunSettings& settings, Warnings& warnings, const String& problemName,
                const ModelMesh& mesh, MeshElements& meshElements, const Constraints& constraints, const Ports& ports,
                const Assembly& assembly, const SweepSolver& solve, const PostProcessing& post);

    ModelChecks(const ModelChecks&) = delete;
    ModelChecks& operator=(const ModelChecks&) = delete;

    // Forgets what the statements of the step gave, as a build start and a
    // step end do.
    void ClearStep() { stepChecks = StepChecks(); }

    // --- statements and their places ----------------------------------------
    // Where a statement stands, as an element's place: its file (null or
    // empty for an input without a name), kept in the list of statement
    // files, and its line.
    ElementPlace StatementPlace(const std::string* file, int line);
    // A face statement (wall, port, projection, absorbing, Robin, periodic):
    // a face that is no face of a volume element is an error, at once where
    // the mesh is known, otherwise before the next solve, where the error
    // names the statement as `source` gives it. A condition face (all but
    // the projections) is a boundary condition for the checks of holes and
    // open port ends. Gives how a wall statement compares with the earlier
    // ones of its keyword on its face (First for other statements).
    StatementReading NoteFaceStatement(const FaceStatementSource& statement, bool condition,
                                       const std::function<String()>& source);
    // A face of a contact interface: a boundary condition, whose split sides
    // the contact statements check themselves.
    void NoteContactFace(const int vertexIds[3]);
    // Keeps the first statement that gave property `id` a material value
    // (permittivity, permeability or conductivity), for the note on a
    // material that no volume element of a build takes.
    void NoteMaterialStatement(int id, unsigned short key, const std::function<String()>& source);
    // Warns once per property set and keyword where a material's loss term
    // (conductivity, imaginary permittivity or permeability) is given
    // negative: in the e^(-jwt) convention that is gain, mostly a sign slip.
    // `where` is the statement's file and line.
    void WarnNegativeLoss(int id, const Variable<double>& variable, double value, const String& where);
    // A CE statement's two triangles tie their nodes position by position:
    // a pair apart by more than the rounding of the coordinates is warned
    // about, naming the statement as `source` gives it, and a pair apart by
    // more than a tenth of the triangles' shortest edge is an error, as are
    // the tetrahedra on the two triangles lying on one side of them.
    void CheckContactTies(const Vector<int>& nodeIds, const std::function<String()>& source);

    // --- the mesh -------------------------------------------------------------
    // The element's longest edge against the wavelength in its material at
    // the highest frequency of the sweep; the shortest such wavelength in
    // cells is warned about before the solve.
    void NoteCellLength(const int vertexIds[4], int propertyId);
    // The end of a mesh pass: refuses elements given twice and a tangled
    // mesh, and checks the faces given so far.
    void CheckMeshPass();
    // Before a solve: refuses elements given twice, a tangled mesh and
    // waveguide ports whose mode vanishes on all their faces; warns of
    // holes, pieces, unused materials and long cells.
    MeshFindings CheckMeshBeforeSolve();
    // Warns once of the boundary faces that carry no condition, and so act
    // as magnetic walls, outside the holes and the magnetic symmetry planes
    // of the ports' modes: how many there are and on which planes.
    void WarnBareFaces(const std::set<Face>& holeFaces);

    // --- ports ----------------------------------------------------------------
    // A port face of any port statement was given.
    void NotePortFaceGiven() { portFaceGiven = true; }
    // A port or region new to a step of a sweep: refuses a graph file that
    // one of the others of its kind writes too (their numbers agree to the
    // digits of the file name) or that would replace a file the run reads.
    // The message names what the file name holds (named).
    void CheckGraphFile(const char* statement, const char* kind, const char* named, double number,
                        const std::vector<double>& others, String (*fileName)(double)) const;
    // Warns once per waveguide port whose section's side along its height
    // (u = 0 or u = a, where the TE10 mode vanishes) lies on boundary faces
    // with no wall condition (bare or absorbing faces): the mode needs a
    // wall there. Before a solve, once the ports' sections are checked.
    void WarnPortSidesWithoutWalls();
    // Warns once per port whose projection face lies on the boundary of the
    // mesh with no boundary condition: an open end.
    void WarnOpenPortEnd(const char* statement, const int vertexIds[4], double portNumber);
    // Energy may leave the step's model other than through the ports' modes.
    void AllowStepLoss() { stepChecks.lossAllowed = true; }

    // --- the solve and the results ----------------------------------------
    // Notes whether the right-hand side of the solve about to run excites
    // the model.
    void RecordSolveExcitation();
    // A port projection or integral statement gathered a result: notes it
    // for the report, and whether the step has not solved yet.
    void NoteResultGathered(const char* statement);
    // Before a solve: why a step whose projections or integrals came before
    // its first solve gives no results; empty when it does.
    String ResultsBeforeSolveFault() const;
    // Warns once per run when the model is tiny against the wavelength of
    // the frequency, where the formulation breaks down.
    void WarnLowFrequency();
    // Warns once per run, before the first solve at or above the lowest
    // frequency at which gradient fields can resonate in the step's model
    // (its first Laplace-Dirichlet frequency, bounded below by that of the
    // box of the elements' bounds in their densest material), where the
    // step has FF faces: they act on the tangential field only, so that a
    // box of them does not damp those resonances.
    void WarnAbsorbingBoxResonances();
    // A step end or Project reports what the step gathered (`reported`:
    // something was gathered); nothing is pending any more.
    void NoteResultsReported(bool reported);
    // Why the port sums of the step give no parameters; empty when they do.
    String PortSumsFault() const;
    // Why the parameters just computed are no results; empty when they are.
    String PortParameterFault() const;
    // Why the field integrals of the step are no results; empty when they are.
    String IntegralFault() const;
    // The energy check of a reported step: a warning when the energy of the
    // parameters exceeds 1 in a model without gain; where it falls far below
    // 1 in a lossless one whose ports with faces are all projected, the step
    // is noted for the warning at the end of the run. In such a model with
    // material interfaces of some contrast at order 2 or more, a step
    // whose energy falls short of 1 by more than the discretisation leaves
    // is warned at once: a false resonance of the nodal elements.
    void WarnPortEnergy();

    // --- the field at material interfaces -----------------------------------
    // Measures the step's share of the solved field normal to the interface
    // faces at their sharp edges and notes the step where it is large enough
    // to say the field crosses them.
    void NoteInterfaceCrossing();
    // Warns once of the noted steps of the build, with their shares, and
    // forgets them.
    void WarnInterfaceCrossings(std::ostream& out);
    // Measured at order 2 on gmsh WR-90 meshes of 2 and 3 mm, 9 to 11.5 GHz:
    // a block from wall to wall kept 0.002 to 0.022, a round post from wall
    // to wall 0.10 to 0.16 (its facets' creases count as sharp edges, and
    // the solved field keeps a little normal part there), 0.27 to 0.30 at
    // 12.4 GHz, where it is warned 0.018 off; the crossed
    // blocks, layer, rod and puck of eps_r 4 and 10 0.28 to 0.91.
    static constexpr double kInterfaceCrossingShare = 0.22;

    // --- the end of a run -------------------------------------------------
    // Warns on standard error when the run built, solved or reported
    // nothing (`buildStarted`: a build start ran).
    void WarnAboutRunWithoutResults(bool buildRan, bool sweep, bool buildStarted) const;
    // Warns once of the steps whose energy fell far below 1 in a lossless
    // model, with their frequencies and the lowest sum.
    void WarnEnergyLostOverRun() const;

private:
    // Whether every port with faces is projected and port 0 among them: the
    // energy of the parameters then counts all that leaves by the ports.
    bool AllPortsProjected() const;

    // What the statements of the current step gave, for the checks of the
    // mesh, the ports and the results; emptied at every build start and
    // step end.
    struct StepChecks {
        // The element edge longest against the wavelength in its material.
        struct LongCell {
            double cellsPerWavelength = 0.0;  // 0 until an element is noted
            double edge = 0.0;
            double wavelength = 0.0;
            int nodes[2] = {0, 0};
            int propertyId = 0;
        } longCell;
        // Energy may leave other than through the ports' modes: a port's
        // mode does not propagate or another mode does too, or the mesh
        // gives a coaxial line a cut-off near the frequency (what was
        // assembled tells its own gain and loss).
        bool lossAllowed = false;
        int solves = 0;  // solves run in the step
        // The first port projection or integral statement of the step that
        // ran before its first solve; empty when none did.
        String takenBeforeSolve;
        bool excited = false;  // a solve of the step had a right-hand side that is not zero
        // The absorbing (FF) and Robin (GRC) faces of the step, by keyword
        // and sorted vertices, with the property id they were given.
        std::map<std::pair<std::string, Face>, int> boundaryFaces;
    };
    // A wall or port statement of a face, kept small to tell it from
    // another and to name it again as written: where it stands (file: an
    // index into elementFiles, -1 for an input without a name), its keyword
    // (an index into the wall and port keywords), the order in which it
    // writes the face's sorted vertices, and its property id; a statement
    // written otherwise than as three node ids keeps its text whole, at
    // `propertyId` in faceStatementTexts.
    struct FaceStatementNote {
        std::int32_t line = 0;
        std::int32_t propertyId = 0;
        std::int32_t file = -1;
        std::uint8_t keyword = 0;
        std::uint8_t order = 0;
        bool hasProperty = false;
    };
    // The first wall statement and the first port statement given on a
    // sorted face over the run, as indices into faceStatementNotes plus one
    // (0 for none).
    struct FaceStatements {
        std::uint32_t wall = 0;
        std::uint32_t port = 0;
    };
    // A face statement given while no mesh was known, checked against the
    // next one: the sorted vertices, the vertices as given, and the
    // statement as written with where it stands.
    struct PendingFace {
        std::array<int, 3> face;
        std::array<int, 3> given;
        String source;
        bool wall;
    };
    // The steps whose energy fell far below 1 in a lossless model: how
    // many, their lowest and highest angular frequencies, and the lowest
    // energy with its angular frequency.
    struct LostEnergySteps {
        int steps = 0;
        double lowestOmega = 0.0;
        double highestOmega = 0.0;
        double lowestEnergy = 0.0;
        double lowestEnergyOmega = 0.0;
    };

    // ---- the mesh (ModelChecksElements) ----
    // Sorts the elements (and their places with them) and refuses one given
    // twice and two that share a face and lie on one side of it; keeps every
    // face, and the faces that only one element has, with their opposite
    // vertices and property ids.
    void CheckMeshElements(const MeshElements::CheckedLists& lists);
    // Refuses two tetrahedra on one side of a face that a periodic pair
    // ties node by node to another boundary face: they overlap across the
    // pair, as two that share a face would.
    void CheckTiedFaceSides() const;
    // Why the elements (in the order given, with their places) are no mesh:
    // one overlaps others without sharing a face with them. Empty where
    // they are one, or where the same elements were found to be one
    // before.
    String ElementOverlapFault(const std::vector<Record>& elements, const std::vector<ElementPlace>& places);
    // "waveguide-1.dat, line 16", or empty where the place is not known.
    std::string ElementPlaceText(const ElementPlace& place) const;
    // "nodes 1, 2, 7, 22 (waveguide-1.dat, line 16)", or the nodes alone
    // where the place is not known.
    std::string ElementText(const int vertexIds[4], const ElementPlace& place) const;
    // The index of the statement file in elementFiles, added where new; -1
    // for an input without a name.
    int StatementFileIndex(const std::string* file);
    // The elements' longest edge against the wavelength: a warning where
    // the cells are too long for the element order.
    void WarnLongCells();
    // Warns where the elements fall apart into pieces that share no node
    // and no contact or periodic tie, naming each piece.
    void WarnMeshPieces(const std::vector<Record>& elements);
    // Warns once per material property that none of the elements takes.
    void WarnUnusedMaterials(const std::vector<Record>& elements);

    // ---- the faces (ModelChecksFaces) ----
    // A wall face (PEC, PMC, SPEC, TEPMC) that is a port face (RWP, COP,
    // PRWP, PCOP) too, in either order over the run: an error for a
    // conducting wall, which holds the port's field along the face at zero,
    // and a warning for a magnetic wall, naming the face and both statements.
    // Gives the wall statement's reading, as NoteFaceStatement.
    StatementReading CheckWallOnPortFace(const FaceStatementSource& statement, const Face& face,
                                         const std::function<String()>& source);
    // Refuses an absorbing (FF) or Robin (GRC) face given twice in a step,
    // which would count twice in the system, as a port face would.
    void RefuseBoundaryFaceGivenTwice(const FaceStatementSource& statement, const Face& face);
    // Refuses a face given while no mesh was known that is no face of it;
    // a wall's message names the element nearest the face.
    void CheckPendingFaces(const std::vector<Record>& elements, const std::vector<ElementPlace>& places);
    // "; the tetrahedron nearest it, of nodes ... (place), has its nodes a, b
    // but not c": of the elements that hold two vertices of a face that is
    // none of theirs, the one that with c in place of one of its vertices
    // shares the most faces with the mesh, then whose vertex comes nearest
    // c. Empty where no element holds two of them.
    std::string ElementNearFaceText(const std::array<int, 3>& given, const std::vector<Record>& elements,
                                    const std::vector<ElementPlace>& places) const;
    // Notes the face statement (keyword index `keyword`); gives its index
    // plus one.
    std::uint32_t NoteFaceStatementSource(const FaceStatementSource& statement, int keyword, const Face& face,
                                          const std::function<String()>& source);
    // Whether the statement is the one of the note, read again.
    bool IsNotedStatement(std::uint32_t note, const FaceStatementSource& statement, const Face& face,
                          const std::function<String()>& source);
    // The noted statement as written and where it stands:
    // "PEC([1, 2, 3]) in waveguide.dat, line 7".
    String NotedStatementText(std::uint32_t note, const Face& face) const;
    // Warns of closed shells of boundary faces inside the mesh without any
    // boundary condition: holes where volume elements are missing.
    // Returns the faces of the holes it warned of.
    std::set<Face> WarnMeshHoles();

    // ---- the results (ModelChecks) ----
    // Notes a step of that energy for the warning at the end of the run.
    void NoteEnergyLost(double energy);

    Model& model;                     // not owned
    const RunSettings& settings;      // not owned
    Warnings& warnings;               // not owned
    const String& problemName;        // not owned: the facade's
    const ModelMesh& mesh;            // not owned
    MeshElements& meshElements;       // not owned: only its checked lists are written here
    const Constraints& constraints;   // not owned
    const Ports& ports;               // not owned
    const Assembly& assembly;         // not owned
    const SweepSolver& solve;         // not owned
    const PostProcessing& post;       // not owned

    StepChecks stepChecks;
    // The files element and face statements were read from, and the
    // fingerprint of the elements last found to overlap nowhere (0 for
    // none).
    std::vector<std::string> elementFiles;
    unsigned long long overlapFreeElements = 0;
    // The sorted vertices of every face that a boundary condition was given
    // on, over the whole run.
    std::set<Face> conditionFaces;
    // The first wall statement and the first port statement of each face;
    // the first wall statement of each further keyword of a face; the
    // notes, and the texts kept whole.
    std::map<Face, FaceStatements> faceStatements;
    std::map<std::pair<Face, int>, std::uint32_t> furtherWallKeywords;
    std::vector<FaceStatementNote> faceStatementNotes;
    std::vector<String> faceStatementTexts;
    std::vector<PendingFace> pendingFaces;
    std::map<int, String> materialStatements;  // property id -> its first material statement
    // What the whole run gave, for the warnings of a run that reports
    // nothing: a port face of any port statement; parameters or integrals
    // reported at a step end or by Project; parameters or integrals gathered
    // and not reported yet, with the first statement that gathered them.
    bool portFaceGiven = false;
    bool resultsReported = false;
    bool resultsPending = false;
    String pendingResultStatement;
    LostEnergySteps lostEnergySteps;
    // The steps of the build whose field crosses an interface at its sharp
    // edges: frequency (Hz) and share.
    std::vector<std::pair<double, double> > crossedSteps;
    // sqrt(sum |E.n|^2 / sum |E|^2) at the interface faces next to sharp
    // edges, each face's crossing counted with its contrast's strength.
    double MeasureInterfaceCrossing() const;
    // Whether a material interface has a contrast whose edges are weighted
    // at a tenth of the full strength or more: a piece of nearly its
    // neighbour's permittivity leaves the port energy of the empty mesh.
    bool HasInterfaceContrast() const;

    friend struct ModelChecksTestAccess;
};

}  // namespace Morvek

#endif
