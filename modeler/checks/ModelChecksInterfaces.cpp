// The checks of the solved field at material interfaces: where it crosses
// the faces next to their sharp edges and corners.

#include "modeler/checks/ModelChecks.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <vector>

#include "core/Variables.h"
#include "modeler/checks/InterfaceFigures.h"
#include "modeler/mesh/BoundaryGeometry.h"
#include "modeler/mesh/InterfaceContrast.h"

namespace Morvek {

namespace {
const double kPi = 3.14159265358979323846;
// The contrast strength from which the port energy of a lossless model
// with interfaces is judged for false resonances: an eps_r ratio of about
// 1.04. A block of eps_r 1.0001 in a coarse order-2 guide (4 x 2 x 6
// cells) fell short by 1.1e-4, as the empty guide on the same mesh does.
const double kContrastOfInterest = 0.1;
}  // namespace

bool ModelChecks::HasInterfaceContrast() const
{
    for (const ModelMesh::InterfaceFace& face : mesh.InterfaceFaces())
        if (InterfaceStrength(model, face.propertyIds[0], face.propertyIds[1]) >= kContrastOfInterest)
            return true;
    return false;
}

double ModelChecks::MeasureInterfaceCrossing() const
{
    // sqrt(sum |E.n|^2 / sum |E|^2) at the vertices of the interface faces
    // that touch a sharp edge of an interface, each vertex's share
    // a third of each face's area, with E of the region of the lower
    // permittivity (where the crossing field is the larger) and n the
    // vertex's normal averaged over its faces: the facets of a triangulated
    // cylinder tilt across its axis, their mean at a vertex does not. Nil
    // where the field runs along the interface. A face's crossing counts
    // with the strength of its contrast: a piece of nearly its neighbour's
    // permittivity is nearly no interface.
    const std::vector<ModelMesh::InterfaceFace>& faces = mesh.InterfaceFaces();
    std::map<int, boundary::Vec3> normals;
    std::vector<double> areas(faces.size(), 0.0);
    for (std::size_t f = 0; f < faces.size(); ++f) {
        const ModelMesh::InterfaceFace& face = faces[f];
        if (!mesh.FaceTouchesInterfaceEdge(face))
            continue;
        const std::vector<int>& side = face.sides[0];
        const boundary::Vec3 a = boundary::NodeCoordinates(model, side[0]);
        const boundary::Vec3 b = boundary::NodeCoordinates(model, side[1]);
        const boundary::Vec3 c = boundary::NodeCoordinates(model, side[2]);
        areas[f] = 0.5 * boundary::Norm(boundary::Cross(boundary::Difference(b, a), boundary::Difference(c, a)));
        for (int v : face.vertices) {
            boundary::Vec3& n = normals.emplace(v, boundary::Vec3{0.0, 0.0, 0.0}).first->second;
            for (std::size_t i = 0; i < 3; ++i)
                n[i] += areas[f] * face.normal[i];
        }
    }
    double across = 0.0, whole = 0.0;
    for (std::size_t f = 0; f < faces.size(); ++f) {
        if (!(areas[f] > 0.0))
            continue;
        const ModelMesh::InterfaceFace& face = faces[f];
        const double strength = InterfaceStrength(model, face.propertyIds[0], face.propertyIds[1]);
        for (std::size_t v = 0; v < 3; ++v) {
            const boundary::Vec3& n = normals[face.vertices[v]];
            const double length = boundary::Norm(n);
            const Node& node = *model.GetNode(face.sides[0][v] - 1);
            const std::complex<double> e[3] = {model.GetSolutionStepValue(cEx, node),
                                               model.GetSolutionStepValue(cEy, node),
                                               model.GetSolutionStepValue(cEz, node)};
            const double squared = std::norm(e[0]) + std::norm(e[1]) + std::norm(e[2]);
            whole += areas[f] * squared;
            if (length > 0.0)
                across += strength * strength * areas[f] *
                          std::norm((e[0] * n[0] + e[1] * n[1] + e[2] * n[2]) / length);
        }
    }
    return whole > 0.0 ? std::sqrt(across / whole) : 0.0;
}

void ModelChecks::NoteInterfaceCrossing()
{
    if (mesh.InterfaceEdges().empty())
        return;
    const double share = MeasureInterfaceCrossing();
    if (!(share >= kInterfaceCrossingShare))
        return;
    const double hertz = settings.angularFrequency / (2.0 * kPi);
    // A step that solves more than once is noted once, with its largest share.
    if (!crossedSteps.empty() && crossedSteps.back().first == hertz)
        crossedSteps.back().second = std::max(crossedSteps.back().second, share);
    else
        crossedSteps.emplace_back(hertz, share);
}

void ModelChecks::WarnInterfaceCrossings(std::ostream& out)
{
    if (crossedSteps.empty())
        return;
    const std::size_t n = crossedSteps.size();
    auto list = [&](bool frequency) {
        for (std::size_t i = 0; i < n; ++i)
            out << (i == 0 ? "" : i + 1 == n ? " and " : ", ")
                << (frequency ? crossedSteps[i].first : crossedSteps[i].second);
    };
    out << "warning: material interfaces: the solved field crosses the faces between regions of different "
           "permittivity next to their sharp edges and corners at ";
    list(true);
    out << " Hz (a share of ";
    list(false);
    out << " of the field there is normal to the faces, " << kInterfaceCrossingShare
        << " or more; a field that runs along every face keeps less): nodal elements converge slowly where "
           "the field of such an edge is singular and may show false resonances, narrow peaks in a sweep ("
        << interface_figures::kCrossedPieces
        << "); compare with edge elements, or with the steps around a peak" << std::endl;
    crossedSteps.clear();
}

}  // namespace Morvek
