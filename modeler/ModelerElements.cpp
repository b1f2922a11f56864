// The element statements of the facade: what a statement does to the
// model's records and checks runs here, in statement order; building the
// element and adding its system is the assembly part's (ElementAssembly).

#include "modeler/Modeler.h"

#include <algorithm>

#include "core/PhaseTimers.h"

namespace Morvek {

void Modeler::GenerateVolumeElement(int vertexIds[4], int propertyId)
{
    VolumeElementSource source;
    std::copy(vertexIds, vertexIds + 4, source.vertexIds);
    source.propertyId = propertyId;
    QueueVolumeElement(vertexIds, propertyId, source);
    FlushVolumeElements(nullptr, false);
}

void Modeler::QueueVolumeElement(int vertexIds[4], int propertyId, const VolumeElementSource& source)
{
    const PhaseTimer timer(Phase::ElementMatrices, CpuClock::OneThread);
    TransientElement& volume = elements.OpenVolume(source);
    try {
        elements.MakeElement(ElementFamily::Volume, vertexIds, propertyId, "VE", volume);
        meshElements.RecordVolumeElement(vertexIds, propertyId);
        checks.NoteCellLength(vertexIds, propertyId);
        walls.AddReentrantEdgeElement(vertexIds);
        // The divergence term is left out around singular nodes, and scaled
        // by eps_r where interfaces have sharp edges (weighted near them
        // after the build's elements are made).
        const double factor = elements.DivergenceFactor(vertexIds, propertyId);
        volume.element->SetDivergenceFactor(factor == 0.0 ? 0.0 : 1.0);
        if (factor != 0.0)
            volume.element->SetDivergenceScale(factor);
    } catch (...) {
        elements.DropVolume();
        throw;
    }
    elements.CloseVolume();
}

void Modeler::GenerateSourceElement(const int vertexIds[4], int propertyId)
{
    elements.AssembleSourceElement(vertexIds, propertyId);
}

void Modeler::GenerateFarFieldElement(const int vertexIds[4]) { elements.AssembleFarFieldElement(vertexIds); }

void Modeler::GenerateGenRobinElement(const int vertexIds[4], int propertyId)
{
    elements.AssembleGenRobinElement(vertexIds, propertyId);
}

void Modeler::GenerateRWPortTE10Element(const int vertexIds[4], int propertyId)
{
    ports.RequirePortFaceArea(vertexIds, "RWP");
    TransientElement face;
    elements.MakeElement(ElementFamily::RWPortTE10, vertexIds, propertyId, "RWP", face);
    RecordPortFace("RWP", vertexIds, propertyId, face.geometry, model->GetProperties(propertyId),
                   face.element->GetPortNumber(), false);
    elements.AssemblePortFace(face);
}

void Modeler::GenerateCoaxPortTEMElement(const int vertexIds[4], int propertyId)
{
    ports.RequirePortFaceArea(vertexIds, "COP");
    TransientElement face;
    elements.MakeElement(ElementFamily::CoaxialPortTEM, vertexIds, propertyId, "COP", face);
    RecordPortFace("COP", vertexIds, propertyId, face.geometry, model->GetProperties(propertyId),
                   face.element->GetPortNumber(), false);
    RecordCoaxialLineFace(face.geometry, *model->GetProperties(propertyId), face.element->GetPortNumber());
    elements.AssemblePortFace(face);
}

}  // namespace Morvek
