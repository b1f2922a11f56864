// The build start's wall step: the walls part smooths its normals across the
// seams that the contact pairs, the symmetry planes and the periodic pairs
// make, fixes the wall components and sets the local frames, and the contact
// records take their vectors from the frames of their nodes.

#include "modeler/Modeler.h"

namespace Morvek {

void Modeler::SetNormalsAndDofs()
{
    walls.AddReentrantEdgeFaces();
    walls.CheckSymmetryPlanesFlat(meshElements.MeshFaces());
    walls.SmoothWallNormals(constraints.WallSeamImages());
    // An eliminated contact node passes its conducting-wall normals on to
    // the node that keeps its degrees of freedom, and takes its frame.
    walls.ShareConductingNormals(constraints.ContactPairs());
    walls.SetPECDofs();
    walls.SetSPECDofs();
    constraints.TurnContactVectorsToFrames(walls.ShareLocalFrames(constraints.ContactPairs()));
    walls.SetPMCDofs();
    walls.SetTEPMCDofs();
    constraints.OrthogonalizeContactVectors();
}

}  // namespace Morvek
