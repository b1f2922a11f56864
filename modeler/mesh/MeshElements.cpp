/*
 * Collects volume elements as records of sorted vertex ids and a property id, each with the place
 * of its statement in a parallel list, where equal indices belong to one element. A noted place
 * goes to the next record, whether of the step or of the mesh pass. The pass fills lists of its
 * own, which EndMeshPass hands over as the passed mesh. StepLists and PassLists give references
 * into this object, so it must outlive them.
 */
#include "modeler/mesh/MeshElements.h"

#include <algorithm>

namespace Morvek {

MeshElements::Record MeshElements::ElementRecord(const int vertexIds[4], int propertyId)
{
    Record record = {vertexIds[0], vertexIds[1], vertexIds[2], vertexIds[3], propertyId};
    // The sort stops before index 4, where the property id stays: ids 7, 2, 9, 4 with property 1
    // give {2, 4, 7, 9, 1}.
    std::sort(record.begin(), record.begin() + 4);
    return record;
}

void MeshElements::RecordVolumeElement(const int vertexIds[4], int propertyId)
{
    stepElements.push_back(ElementRecord(vertexIds, propertyId));
    stepPlaces.push_back(nextPlace);
    nextPlace = ElementPlace();
}

void MeshElements::RecordMeshPassElement(const int vertexIds[4], int propertyId)
{
    meshPassElements.push_back(ElementRecord(vertexIds, propertyId));
    meshPassPlaces.push_back(nextPlace);
    nextPlace = ElementPlace();
}

void MeshElements::ClearStep()
{
    // Assigning a new vector gives the memory back, which clear() alone would keep.
    stepElements = std::vector<Record>();
    stepPlaces = std::vector<ElementPlace>();
    boundaryFaces = std::vector<Face>();
    boundaryOpposite = std::vector<int>();
    boundaryFaceProperties = std::vector<int>();
}

void MeshElements::ReleaseStepElements()
{
    stepElements.clear();
    stepElements.shrink_to_fit();
    stepPlaces.clear();
    stepPlaces.shrink_to_fit();
}

void MeshElements::EndMeshPass()
{
    // The swap copies no records; the previous passed mesh lands in the pass lists and is dropped
    // just below.
    passedElements.swap(meshPassElements);
    passedPlaces.swap(meshPassPlaces);
    meshPassElements = std::vector<Record>();
    meshPassPlaces = std::vector<ElementPlace>();
}

void MeshElements::ForgetPassedMesh()
{
    passedElements = std::vector<Record>();
    passedPlaces = std::vector<ElementPlace>();
}

MeshElements::CheckedLists MeshElements::StepLists()
{
    return CheckedLists{stepElements,     stepPlaces, boundaryFaces,
                        boundaryOpposite, &boundaryFaceProperties, meshFaces};
}

MeshElements::CheckedLists MeshElements::PassLists()
{
    return CheckedLists{meshPassElements, meshPassPlaces, meshBoundaryFaces, meshBoundaryOpposite, nullptr, meshFaces};
}

}  // namespace Morvek
