// The edges of material interfaces: where their faces turn sharply or end
// other than at right angles to a flat wall, the rims where they meet one
// at right angles, and the vertices next to which the solved field is judged.

#include <algorithm>
#include <cmath>
#include <set>

#include "modeler/mesh/BoundaryGeometry.h"
#include "modeler/mesh/ModelMesh.h"
#include "modeler/mesh/PermittivityClasses.h"

namespace Morvek {

namespace {

// The cosine of 30 degrees: interface faces that turn by more meet at an
// edge of their region.
const double kSharpCosine = 0.8660254037844386;
// Wall faces within about 5 degrees of each other are one flat wall, and an
// interface within about 5 degrees of its normal meets it at right angles.
const double kFlatCosine = 0.996;
const double kRightAngleCosine = 0.09;

}  // namespace

void ModelMesh::FindInterfaceEdges(InterfaceSplit& split)
{
    auto modulusOf = [&split](int classId) { return split.permittivity.Modulus(classId); };
    // Two faces of an interface meet at an edge of the region where they
    // turn by more than 30 degrees, and three or more join regions there.
    // An interface that ends on the boundary at right angles to a flat wall
    // has a flat mirror image in it and is smooth there (a slab across a
    // guide, a post from wall to wall); at any other angle it is an edge.
    // The regions at an edge: the one of the smallest modulus and the one
    // of the largest, by a property id of each.
    auto edgeOf = [&](const std::array<int, 2>& vertices) {
        InterfaceEdge edge;
        edge.vertices = vertices;
        const std::set<int>& here = split.edgeClasses[vertices];
        int low = *here.begin(), high = low;
        for (int c : here) {
            if (modulusOf(c) < modulusOf(low))
                low = c;
            if (modulusOf(c) > modulusOf(high))
                high = c;
        }
        edge.propertyIds = {split.classProperty.at(low), split.classProperty.at(high)};
        const std::set<std::array<int, 2> >& given = split.edgeGiven[vertices];
        edge.given.assign(given.begin(), given.end());
        return edge;
    };
    std::vector<double> turns;  // degrees, at the edges of two faces
    for (const auto& entry : split.edgeNormals) {
        const std::vector<std::array<double, 3> >& n = entry.second;
        if (n.size() == 2)
            turns.push_back(std::acos(std::max(-1.0, std::min(1.0, n[0][0] * n[1][0] + n[0][1] * n[1][1] +
                                                                        n[0][2] * n[1][2]))) *
                            57.29577951308232);
        bool sharp = n.size() > 2 || (n.size() == 2 && n[0][0] * n[1][0] + n[0][1] * n[1][1] + n[0][2] * n[1][2] <
                                                           kSharpCosine);
        if (n.size() == 1) {
            const auto wall = split.boundaryNormals.find(entry.first);
            sharp = wall == split.boundaryNormals.end() || wall->second.empty();
            if (!sharp)
                for (const boundary::Vec3& w : wall->second)
                    sharp = sharp || std::fabs(boundary::Dot(w, wall->second[0])) < kFlatCosine ||
                            std::fabs(w[0] * n[0][0] + w[1] * n[0][1] + w[2] * n[0][2]) > kRightAngleCosine;
        }
        if (sharp)
            interfaces.edges.push_back(edgeOf(entry.first));
        else if (n.size() == 1)
            interfaces.rims.push_back(edgeOf(entry.first));
    }
    if (!turns.empty()) {
        std::nth_element(turns.begin(), turns.begin() + static_cast<std::ptrdiff_t>(turns.size() / 2), turns.end());
        interfaces.medianTurn = turns[turns.size() / 2];
    }
    // The vertices next to which the solved field is judged: those of the
    // sharp edges and, where an interface has them, of its rims on walls.
    for (const InterfaceEdge& e : interfaces.edges)
        interfaces.edgeVertices.insert(interfaces.edgeVertices.end(), e.vertices.begin(), e.vertices.end());
    if (!interfaces.edges.empty())
        for (const InterfaceEdge& e : interfaces.rims)
            interfaces.edgeVertices.insert(interfaces.edgeVertices.end(), e.vertices.begin(), e.vertices.end());
    // Elements name the doubled nodes of an edge by their own ids.
    for (std::size_t i = 0, n = interfaces.edgeVertices.size(); i < n; ++i) {
        const auto found = split.twins.find(interfaces.edgeVertices[i]);
        if (found != split.twins.end())
            interfaces.edgeVertices.insert(interfaces.edgeVertices.end(), found->second.begin(), found->second.end());
    }
    std::sort(interfaces.edgeVertices.begin(), interfaces.edgeVertices.end());
    interfaces.edgeVertices.erase(std::unique(interfaces.edgeVertices.begin(), interfaces.edgeVertices.end()),
                                  interfaces.edgeVertices.end());
}

bool ModelMesh::FaceTouchesInterfaceEdge(const InterfaceFace& face) const
{
    for (int v : face.vertices)
        if (std::binary_search(interfaces.edgeVertices.begin(), interfaces.edgeVertices.end(), v))
            return true;
    return false;
}

}  // namespace Morvek
