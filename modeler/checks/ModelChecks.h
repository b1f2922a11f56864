#ifndef QUENVAR_MODELER_CHECKS_MODELCHECKS_H
#define QUENVAR_MODELER_CHECKS_MODELCHECKS_H

#include <array>
#include <complex>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "core/Node.h"
#include "core/String.h"
#include "core/Vector.h"

namespace Morvek {

// The checks part: what the statements of the run and the current step
// gave, for the diagnostics of the model.
struct ModelChecks {
    // Where a volume element's statement stands: an index into
    // elementFiles (-1 for an input without a name) and the line, 0 where
    // no statement gave it.
    struct ElementPlace {
        int file = -1;
        int line = 0;
    };
    // What the statements of the current step gave, for the checks of the
    // mesh, the ports and the results; emptied at every build start and
    // step end.
    struct StepChecks {
        std::vector<std::array<int, 5> > volumeElements;  // sorted vertex ids, property id
        std::vector<ElementPlace> volumeElementPlaces;    // of each, in the same order
        // The element edge longest against the wavelength in its material.
        struct LongCell {
            double cellsPerWavelength = 0.0;  // 0 until an element is noted
            double edge = 0.0;
            double wavelength = 0.0;
            int nodes[2] = {0, 0};
            int propertyId = 0;
        } longCell;
        // The sorted faces that only one volume element of the build has,
        // and the vertex of that element opposite each of them and its
        // property id.
        std::vector<std::array<int, 3> > boundaryFaces;
        std::vector<int> boundaryOpposite;
        std::vector<int> boundaryFaceProperties;
        bool gain = false;     // a source, a Robin face or an active material was assembled
        // Energy may leave other than through the ports' modes: a lossy
        // material or an absorbing face was assembled, a port's mode does
        // not propagate or another mode does too, or the mesh gives a
        // coaxial line a cut-off near the frequency.
        bool lossAllowed = false;
        int solves = 0;        // solves run in the step
        // The first port projection or integral statement of the step that
        // ran before its first solve; empty when none did.
        String takenBeforeSolve;
        bool excited = false;  // a solve of the step had a right-hand side that is not zero
    };
    StepChecks stepChecks;
    // What the whole run gave, for the warnings of a run that reports
    // nothing: a build start; a port face of any port statement; parameters or integrals
    // reported at a step end or by Project; parameters or integrals gathered
    // and not reported yet.
    // The sorted vertices and property id of the elements a mesh pass read,
    // until the pass ends.
    std::vector<std::array<int, 5> > meshPassElements;
    std::vector<ElementPlace> meshPassPlaces;  // of each, in the same order
    // The last mesh pass's elements, sorted, and their places, until the
    // build starts: a wall statement after the pass that names no face of
    // them names the element nearest it.
    std::vector<std::array<int, 5> > passedMeshElements;
    std::vector<ElementPlace> passedMeshPlaces;
    // The files element and face statements were read from, the place of
    // the element statement about to run, and the fingerprint of the
    // elements last found to overlap nowhere (0 for none).
    std::vector<std::string> elementFiles;
    ElementPlace nextElementPlace;
    unsigned long long overlapFreeElements = 0;
    // Every face of the volume elements last checked (a mesh pass or a
    // build), sorted, each once; empty while no mesh is known.
    std::vector<std::array<int, 3> > meshFaces;
    // The faces of the last mesh pass that only one element has, sorted,
    // and the vertex of that element opposite each.
    std::vector<std::array<int, 3> > meshBoundaryFaces;
    std::vector<int> meshBoundaryOpposite;
    // The sorted vertices of every face that a boundary condition was given
    // on, over the whole run.
    std::set<std::array<int, 3> > conditionFaces;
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
    // The first wall statement and the first port statement given on each
    // sorted face over the run, as indices into faceStatementNotes plus one
    // (0 for none); the first wall statement of each further keyword of a
    // face; the notes, and the texts kept whole.
    struct FaceStatements {
        std::uint32_t wall = 0;
        std::uint32_t port = 0;
    };
    std::map<std::array<int, 3>, FaceStatements> faceStatements;
    std::map<std::pair<std::array<int, 3>, int>, std::uint32_t> furtherWallKeywords;
    std::vector<FaceStatementNote> faceStatementNotes;
    std::vector<String> faceStatementTexts;
    // Face statements given while no mesh was known, checked against the
    // next one: the sorted vertices, the vertices as given, and the
    // statement as written with where it stands.
    struct PendingFace {
        std::array<int, 3> face;
        std::array<int, 3> given;
        String source;
        bool wall;
    };
    std::vector<PendingFace> pendingFaces;
    std::map<int, String> materialStatements;  // property id -> its first material statement
    bool portFaceGiven = false;
    bool resultsReported = false;
    bool resultsPending = false;
    // The first statement that gathered the results still pending.
    String pendingResultStatement;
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
    LostEnergySteps lostEnergySteps;
};

}  // namespace Morvek

#endif
