#ifndef QUENVAR_MODELER_ASSEMBLY_ASSEMBLY_H
#define QUENVAR_MODELER_ASSEMBLY_ASSEMBLY_H

#include <array>
#include <complex>
#include <iosfwd>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/Model.h"
#include "core/String.h"
#include "core/Vector.h"
#include "modeler/RunSettings.h"
#include "modeler/assembly/DivergenceWeights.h"
#include "modeler/mesh/ModelMesh.h"
#include "modeler/walls/ReentrantEdges.h"
#include "solvers/CSRMatrix.h"

namespace Morvek {

// The assembly part: the system matrix and vectors of the build, the
// singular nodes and the layers around them, the weights of the divergence
// term near re-entrant edges, and whether what was assembled may gain or
// lose energy.
class Assembly {
public:
    typedef Matrix<std::complex<double> > LocalMatrix;
    typedef Vector<std::complex<double> > LocalVector;
    // A volume element of the build: its sorted vertex ids, then its
    // property id.
    typedef std::array<int, 5> ElementRecord;

    Assembly(const RunSettings& settings, Model& model, const ModelMesh& mesh);

    Assembly(const Assembly&) = delete;
    Assembly& operator=(const Assembly&) = delete;

    // --- the system -------------------------------------------------------
    // Sizes the solution, the right-hand side and the matrix to the free
    // equations; rows that stay keep their entries.
    void SizeSystem(int freeEquations);
    // After a step: the next frequency assembles into a zero right-hand side
    // and empty matrix rows; the solution stays as its start vector.
    void ReopenSystem();
    // A solve has used the matrix and the right-hand side.
    void ReleaseSystem();
    int FreeEquationCount() const { return freeEquationCount; }
    CSRMatrix<std::complex<double> >& SystemMatrix() { return systemMatrix; }
    const CSRMatrix<std::complex<double> >& SystemMatrix() const { return systemMatrix; }
    Vector<std::complex<double> >& Solution() { return solution; }
    const Vector<std::complex<double> >& Solution() const { return solution; }
    Vector<std::complex<double> >& RightHandSide() { return rightHandSide; }
    const Vector<std::complex<double> >& RightHandSide() const { return rightHandSide; }

    // Adds the upper triangle of the free rows and columns of a local matrix
    // into the system matrix; entries that are exactly zero are skipped. Both
    // assembly operations refuse a system that no build has opened, or that
    // a solve has closed, with a message saying what the data set did.
    void AssembleLocalMatrix(const Vector<int>& equationIds, const LocalMatrix& localMatrix);
    typedef CSRMatrix<std::complex<double> >::RowShares RowShares;
    // What AssembleLocalMatrix adds, appended to `shares` as one sorted share
    // per row, with the same checks; the system is only read, so several
    // threads may gather the shares of their elements at once.
    void GatherRowShares(const Vector<int>& equationIds, const LocalMatrix& localMatrix, RowShares& shares) const;
    // Adds gathered shares, list after list, as AssembleLocalMatrix would
    // have added them one by one, on the threads of the system.
    void AddRowShares(const RowShares* lists, std::size_t count);
    // Adds every entry of a free equation into the right-hand side.
    void AssembleRightHandSide(const Vector<int>& equationIds, const LocalVector& localRightHandSide);

    // --- singular nodes and their layers ----------------------------------
    void SetSingularNode(int nodeId, double value) { singularNodes[nodeId] = value; }
    const std::map<int, double>& SingularNodes() const { return singularNodes; }
    // Layer 1 to 5 around the singular nodes; raises std::out_of_range for
    // any other layer.
    const std::map<int, double>& SingularLayer(int layer) const;
    // One element's step of building layer `layer` (1 to 5) from the layer
    // inside it.
    void AddToSingularLayer(int layer, const int vertexIds[4]);
    // The passes that grow the layers: the first (FindSing2L) also gathers,
    // with curved elements, the nodes its elements use, and at its end fixes
    // the field of every other node at zero.
    void BeginFindSing2L();
    void FindSing2LElement(const int vertexIds[4]);
    void EndFindSing2L();
    // The nodes that the elements of a curved first-layer pass use, by
    // id - 1, from the start of the pass to its end.
    const std::vector<bool>& GetUsedNodes() const { return usedNodes; }
    // Whether a vertex is a singular node or in one of its layers, where
    // the divergence term is left out.
    bool HasSingularVertex(const int vertexIds[4]) const;

    // --- the weights of the divergence term -------------------------------
    // Finds the weights near the re-entrant edges from the build's elements,
    // the step's frequency and the material at each edge, and the connected
    // groups of the edges with their cell sizes, whose solved field the
    // warning judges. Edges not gathered since the build
    // start keep those found before, with the reach of the step's frequency.
    void FindDivergenceWeights(const boundary::ReentrantEdgeCheck& reentrantEdges,
                               const std::vector<ElementRecord>& elements);
    const boundary::DivergenceWeights& Weights() const { return divergenceWeights; }
    // The connected groups of the re-entrant edges: the group of each edge
    // of Weights(), and their count. Each group is judged on its own.
    const std::vector<std::size_t>& EdgeGroupOfWeightedEdges() const { return edgeGroupOf; }
    std::size_t EdgeGroupCount() const { return edgeGroups.size(); }
    // After a solve: notes, for each group of edges whose solved field
    // crosses them, whether the field keeps a divergence next to them of at
    // least kDivergenceLeft (`divergenceLeft[g]`: the root of the weighted
    // divergence energy over k^2 times the field's energy, in the elements
    // within the weight's reach of group g) or the mesh spans the reach with
    // fewer cells than the order needs; a group where the field runs along
    // the edges is not noted.
    void NoteUnconvergedEdges(const std::vector<double>& divergenceLeft);
    // Writes one warning to `out` per group noted since the last report,
    // naming every step it was noted at, and forgets the notes.
    void WarnUnconvergedEdges(std::ostream& out);

    // --- energy of what was assembled -------------------------------------
    // A new step (a build start or a step end) has assembled nothing yet.
    void StartStep();
    // A source, a Robin face or an active material was assembled.
    void NoteGain() { gain = true; }
    // An absorbing face or a lossy material was assembled.
    void AllowLoss() { lossAllowed = true; }
    // Notes the gain and loss of the materials of the elements, as their
    // property sets are now.
    void NoteMaterialEnergy(const std::vector<ElementRecord>& elements);
    bool Gain() const { return gain; }
    bool LossAllowed() const { return lossAllowed; }

private:
    const RunSettings& settings;
    Model& model;           // not owned: the facade's
    const ModelMesh& mesh;  // not owned

    CSRMatrix<std::complex<double> > systemMatrix;
    Vector<std::complex<double> > solution;
    Vector<std::complex<double> > rightHandSide;
    int freeEquationCount = 0;
    // The weight of the divergence term near the re-entrant edges of the walls at the step's
    // frequency; the edges found at the first solve of the build, with their reach times the
    // angular frequency, kept for the steps after it.
    boundary::DivergenceWeights divergenceWeights;
    std::vector<boundary::WeightedEdge> edgesTimesFrequency;
    // A connected group of the edges: the start of its warning (its nodes),
    // its least reach times the angular frequency, its cell size, the
    // vertices next to its edges with the direction of theirs, and the steps
    // at which its answer may not have converged.
    struct EdgeStep {
        double frequency;   // Hz
        double divergence;  // kept next to the edges, in k |E|
        double reach;       // m
    };
    struct EdgeGroup {
        std::string warning;
        double reachTimesFrequency = 0.0;
        double cell = 0.0;
        std::vector<std::pair<int, boundary::Vec3> > ring;
        std::vector<EdgeStep> steps;
    };
    std::vector<EdgeGroup> edgeGroups;
    std::vector<std::size_t> edgeGroupOf;  // per edge of edgesTimesFrequency
    // The cells across the reach that the element order needs.
    double CellsAcrossReach() const;
    // The weights of the kept edges at the angular frequency omega.
    void SetWeightsAt(double omega);
    // Appends the sharp edges of the material interfaces, and their rims on
    // conducting walls, to the kept edges, after the walls' (which alone
    // have groups and warnings).
    void AppendInterfaceEdges(const boundary::ReentrantEdgeCheck& reentrantEdges);
    // The singular nodes and their values; the layers around them.
    std::map<int, double> singularNodes;
    // singularLayers[k] is layer k + 1.
    std::array<std::map<int, double>, 5> singularLayers;
    std::vector<bool> usedNodes;
    bool gain = false;         // a source, a Robin face or an active material was assembled
    bool lossAllowed = false;  // a lossy material or an absorbing face was assembled

    friend struct AssemblyTestAccess;
};

}  // namespace Morvek

#endif
