// The build start's wall step: the walls part smooths its normals across the
// seams that the contact pairs, the symmetry planes and the periodic pairs
// make, fixes the wall components and sets the local frames, and the contact
// records take their vectors from the frames of their nodes.

#include "modeler/Modeler.h"

#include <map>
#include <vector>

#include "modeler/mesh/BoundaryGeometry.h"

namespace Morvek {

using boundary::Vec3;

namespace {

template <class V>
Vec3 ToVec3(const V& v)
{
    return {v[0], v[1], v[2]};
}

template <class V>
void Store(V& target, const Vec3& v)
{
    target = V(v.begin(), v.end());
}

}  // namespace

void Modeler::SetNormalsAndDofs()
{
    walls.AddReentrantEdgeFaces();
    walls.CheckSymmetryPlanesFlat(meshElements.MeshFaces());
    walls.SmoothWallNormals(WallSeamImages());
    ShareContactNormals();
    walls.SetPECDofs();
    walls.SetSPECDofs();
    SetContactFrames();
    walls.SetPMCDofs();
    walls.SetTEPMCDofs();
    OrthogonalizeContactVectors();
}

boundary::SeamImages Modeler::WallSeamImages()
{
    boundary::SeamImages seams;
    constraints.AddContactWallImages(seams);
    walls.AddSymmetryPlaneImages(seams);
    constraints.AddPeriodicWallImages(seams);
    return seams;
}

void Modeler::ShareContactNormals()
{
    // An eliminated contact node passes its conducting-wall normals on to the
    // node that keeps its degrees of freedom.
    for (const auto& entry : constraints.GetContactRecords()) {
        const unsigned eliminated = static_cast<unsigned>(entry.first);
        const unsigned partner = static_cast<unsigned>(entry.second.partnerNode);
        walls.ShareConductingNormals(eliminated, partner);
    }
}

void Modeler::SetContactFrames()
{
    for (const auto& entry : constraints.GetContactRecords()) {
        const std::map<unsigned int, Vector<double> >& frames = walls.GetLocalFrameNormals();
        const auto frame = frames.find(static_cast<unsigned>(entry.second.partnerNode));
        if (frame == frames.end())
            continue;
        // The record's vector becomes the first tangent of the partner's frame.
        const Vector<double> n = frame->second;
        std::vector<double> t1;
        std::vector<double> t2;
        Walls::CalculateTangents(n, t1, t2);
        walls.SetLocalFrameNormal(static_cast<unsigned>(entry.first), n);
        constraints.SetContactNormal(entry.first, Vector<double>(t1.begin(), t1.end()));
    }
}

void Modeler::OrthogonalizeContactVectors()
{
    for (const auto& entry : constraints.GetContactRecords()) {
        const std::map<unsigned int, Vector<double> >& frames = walls.GetLocalFrameNormals();
        const auto frame = frames.find(static_cast<unsigned>(entry.first));
        if (frame == frames.end())
            continue;
        Vec3 projected;
        Walls::ProjectOntoPlane(ToVec3(entry.second.normal), ToVec3(frame->second), projected);
        Vector<double> normal;
        Store(normal, projected);
        constraints.SetContactNormal(entry.first, normal);
    }
}

}  // namespace Morvek
