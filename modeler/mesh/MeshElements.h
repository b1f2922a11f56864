#ifndef QUENVAR_MODELER_MESH_MESHELEMENTS_H
#define QUENVAR_MODELER_MESH_MESHELEMENTS_H

#include <array>
#include <vector>

namespace Morvek {

// The element and face records of the mesh that the parts above it read:
// the volume elements of the current step and of the mesh pass, each as its
// sorted vertex ids and property id with the place of its statement, and
// the faces that the checks of the mesh found among them. The facade's
// steps record and forget them; the checks of the mesh sort the elements
// and fill the faces through the lists of one check (CheckedLists).
class MeshElements {
public:
    typedef std::array<int, 5> Record;  // sorted vertex ids, property id
    typedef std::array<int, 3> Face;    // sorted vertex ids
    // Where a volume element's statement stands: an index into the checks'
    // list of statement files (-1 for an input without a name) and the line,
    // 0 where no statement gave it.
    struct ElementPlace {
        int file = -1;
        int line = 0;
    };
    // The lists that one check of the mesh sorts and fills: the elements
    // with their places, sorted together; the faces that only one element
    // has, with the vertex of that element opposite each and, where kept,
    // its property id; and every face of the elements.
    struct CheckedLists {
        std::vector<Record>& elements;
        std::vector<ElementPlace>& places;
        std::vector<Face>& boundaryFaces;
        std::vector<int>& boundaryOpposite;
        std::vector<int>* boundaryProperties;  // not owned; null where they are not kept
        std::vector<Face>& meshFaces;
    };

    // The element's vertex ids sorted, then its property id.
    static Record ElementRecord(const int vertexIds[4], int propertyId);

    // --- written by the facade's steps --------------------------------------
    // The place of the volume element statement about to run; the next
    // record takes it, and the one after that none.
    void NoteNextPlace(const ElementPlace& place) { nextPlace = place; }
    // A volume element of the build.
    void RecordVolumeElement(const int vertexIds[4], int propertyId);
    // An element of the mesh pass, checked when the pass ends.
    void RecordMeshPassElement(const int vertexIds[4], int propertyId);
    // Forgets the step's elements and boundary faces, as a build start and
    // a step end do.
    void ClearStep();
    // Gives the step's elements back before its solve; its boundary faces
    // stay for the checks after it.
    void ReleaseStepElements();
    // The mesh pass's elements become the passed mesh, and the pass starts
    // empty.
    void EndMeshPass();
    // Forgets the passed mesh, as the build start does.
    void ForgetPassedMesh();

    // --- read access --------------------------------------------------------
    const std::vector<Record>& StepElements() const { return stepElements; }
    const std::vector<ElementPlace>& StepPlaces() const { return stepPlaces; }
    // The sorted faces that only one volume element of the build has, the
    // vertex of that element opposite each and its property id.
    const std::vector<Face>& BoundaryFaces() const { return boundaryFaces; }
    const std::vector<int>& BoundaryOpposite() const { return boundaryOpposite; }
    const std::vector<int>& BoundaryFaceProperties() const { return boundaryFaceProperties; }
    const std::vector<Record>& MeshPassElements() const { return meshPassElements; }
    // The last mesh pass's elements, sorted, and their places, until the
    // build starts.
    const std::vector<Record>& PassedElements() const { return passedElements; }
    const std::vector<ElementPlace>& PassedPlaces() const { return passedPlaces; }
    // Every face of the volume elements last checked (a mesh pass or a
    // build), sorted, each once; empty while no mesh is known.
    const std::vector<Face>& MeshFaces() const { return meshFaces; }
    // The faces of the last mesh pass that only one element has, sorted,
    // and the vertex of that element opposite each.
    const std::vector<Face>& MeshBoundaryFaces() const { return meshBoundaryFaces; }
    const std::vector<int>& MeshBoundaryOpposite() const { return meshBoundaryOpposite; }

    // --- written by the checks of the mesh ----------------------------------
    // The step's elements and the build's boundary faces.
    CheckedLists StepLists();
    // The mesh pass's elements and its boundary faces (without properties).
    CheckedLists PassLists();

private:
    std::vector<Record> stepElements;
    std::vector<ElementPlace> stepPlaces;  // of each, in the same order
    std::vector<Face> boundaryFaces;
    std::vector<int> boundaryOpposite;
    std::vector<int> boundaryFaceProperties;
    std::vector<Record> meshPassElements;
    std::vector<ElementPlace> meshPassPlaces;
    std::vector<Record> passedElements;
    std::vector<ElementPlace> passedPlaces;
    std::vector<Face> meshFaces;
    std::vector<Face> meshBoundaryFaces;
    std::vector<int> meshBoundaryOpposite;
    ElementPlace nextPlace;
};

}  // namespace Morvek

#endif
