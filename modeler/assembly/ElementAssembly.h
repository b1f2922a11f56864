#ifndef QUENVAR_MODELER_ASSEMBLY_ELEMENTASSEMBLY_H
#define QUENVAR_MODELER_ASSEMBLY_ELEMENTASSEMBLY_H

#include <complex>
#include <vector>

#include "core/Matrix.h"
#include "core/Model.h"
#include "core/Vector.h"
#include "modeler/RunSettings.h"
#include "modeler/assembly/Assembly.h"
#include "modeler/assembly/ElementFactory.h"
#include "modeler/assembly/VolumeElementBatch.h"
#include "modeler/constraints/Constraints.h"
#include "modeler/mesh/ModelMesh.h"

namespace Morvek {

// Element generation: builds the element of an element statement over its
// node list and passes its local system through the constraints into the
// build's system (Assembly); the volume elements of the VE statements wait
// in a batch (VolumeElementBatch). It reads the mesh and the constraints,
// and writes only the system and the frequency that an element's property
// set holds.
class ElementAssembly {
public:
    typedef Matrix<std::complex<double> > LocalMatrix;
    typedef Vector<std::complex<double> > LocalVector;
    typedef VolumeElementBatch::Raise Raise;

    ElementAssembly(const RunSettings& settings, Model& model, const ModelMesh& mesh, const Constraints& constraints,
                    Assembly& assembly);
    ElementAssembly(const ElementAssembly&) = delete;
    ElementAssembly& operator=(const ElementAssembly&) = delete;

    // Builds the element of the family for the current order and curved
    // flag over the full node list of its tetrahedron or triangle; `statement`
    // names it in the errors. Families with a property set need one for the
    // id; those that read the frequency from it get the current one stored
    // as w first.
    void MakeElement(ElementFamily family, const int vertexIds[4], int propertyId, const char* statement,
                     TransientElement& out) const;

    // --- the batch of volume elements ---------------------------------------
    // Room for the next volume element, which its statement builds in place;
    // CloseVolume queues it, DropVolume gives it up (its statement failed).
    TransientElement& OpenVolume(const VolumeElementSource& source) { return volumeElements.Open(source); }
    void CloseVolume() { volumeElements.Close(); }
    void DropVolume() { volumeElements.Drop(); }
    bool VolumesQueued() const { return !volumeElements.Empty(); }
    bool BatchFull() const { return volumeElements.Full(); }
    // Assembles the queued volume elements (VolumeElementBatch::Flush).
    void FlushVolumes(const Raise& raise, bool keepRoom) { volumeElements.Flush(raise, keepRoom); }

    // --- one element system into the build's system ---------------------------
    // Adds a local system that the constraints have rewritten into the
    // build's system; the queued volume elements come first.
    void AssembleLocalMatrix(const Vector<int>& equationIds, const LocalMatrix& localMatrix);
    void AssembleRightHandSide(const Vector<int>& equationIds, const LocalVector& localRightHandSide);

    // --- the element kinds ------------------------------------------------------
    // A source's right-hand side (JE).
    void AssembleSourceElement(const int vertexIds[4], int propertyId);
    // A far-field face (FF), which absorbs what reaches it.
    void AssembleFarFieldElement(const int vertexIds[4]);
    // A generic Robin face (GRC).
    void AssembleGenRobinElement(const int vertexIds[4], int propertyId);
    // A port face of either family, built by MakeElement: its matrix and its
    // excitation.
    void AssemblePortFace(TransientElement& face);
    // The factor of a volume element's divergence term: nil around singular
    // nodes; eps_r (at least 1) in a model whose interfaces have sharp edges
    // (the weight near those edges multiplies it), which keeps the
    // resonances of gradient fields in a dielectric where they are in
    // vacuum; 1 otherwise.
    double DivergenceFactor(const int vertexIds[4], int propertyId) const;
    // Adds what the weights take off the divergence term of the step's
    // volume elements near the re-entrant edges.
    void AddDivergenceWeights(const std::vector<Assembly::ElementRecord>& stepElements);
    // The divergence left in the solved field next to each group of the
    // re-entrant edges (Assembly::EdgeGroupOfWeightedEdges), in k |E|, over
    // the elements of the step within the weights' reach of the group.
    std::vector<double> MeasureEdgeDivergence() const;
    void ForgetNearEdgeElements() { std::vector<Assembly::ElementRecord>().swap(nearEdgeElements); }

private:
    // The weights' edges that reach the element of `record`, with its vertex
    // ids and their points.
    std::vector<std::size_t> EdgesNearElement(const Assembly::ElementRecord& record, int vertexIds[4],
                                              std::vector<boundary::Vec3>& vertices) const;
    // The order in which the weight's rule takes the element's vertices: by
    // the lowest id at each vertex's place, then by id.
    void PlaceOrder(const int vertexIds[4], int order[4]) const;
    // The far-field and Robin faces: a matrix without contact ties.
    void AssembleBoundaryFace(TransientElement& face);

    const RunSettings& settings;
    Model& model;  // not owned: the facade's
    const ModelMesh& mesh;
    const Constraints& constraints;
    Assembly& assembly;
    VolumeElementBatch volumeElements;
    std::vector<Assembly::ElementRecord> nearEdgeElements;  // the step's elements the weights reach
};

}  // namespace Morvek

#endif
