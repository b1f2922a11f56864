// The build start: what the data set collected becomes fixed degrees of
// freedom, local frames and constraints, and the equations are numbered.

#include "modeler/Modeler.h"

#include <ctime>
#include <iostream>
#include <stdexcept>

#include "modeler/BoundaryGeometry.h"

namespace Morvek {

void Modeler::StartBuild()
{
    std::cout << "Nodes read." << std::endl << std::endl;
    std::cout << "Setting normals and DOFs..." << std::endl;
    // Contact comes first: the normal step copies wall normals across the
    // contact pairs. The normals come before the periodic pairing and the
    // formulations, which read the local frames, and every fixing step comes
    // before the numbering.
    SetUpContact();
    SetNormalsAndDofs();
    ImposePBC();
    if (exy3D)
        FixEzDofs();
    if (ez3D)
        FixExEyDofs();
    if (ea3D)
        FixAxisymmetricDofs();
    NumberEquations();
    std::cout << "Done." << std::endl << std::endl;
    std::cout << "Building linear system..." << std::endl;
    buildStartTime = std::time(nullptr);
}

void Modeler::GenerateVEQElement(const std::vector<int>& nodeIds)
{
    // Four vertices, the six mid-edge nodes of the edges (0,1), (1,2), (2,0),
    // (0,3), (1,3), (2,3), then the property id.
    boundary::RequireIds(nodeIds.size(), 11, "VEQ");
    for (int i = 0; i < 10; ++i)
        boundary::NodeById(*model, nodeIds[i], "VEQ");
    const unsigned short property = static_cast<unsigned short>(nodeIds[10]);
    for (int i = 0; i < 4; ++i)
        vertexPropertyIds[static_cast<unsigned>(nodeIds[i])] = property;
    struct EdgeSlot {
        int a, b, middle;
    };
    const EdgeSlot edges[6] = {{0, 1, 4}, {0, 2, 6}, {0, 3, 7}, {1, 2, 5}, {1, 3, 8}, {2, 3, 9}};
    for (const EdgeSlot& edge : edges) {
        const int a = nodeIds[edge.a];
        const int b = nodeIds[edge.b];
        const int lo = a < b ? a : b;
        const int hi = a < b ? b : a;
        const unsigned key = static_cast<unsigned>(lo) * static_cast<unsigned>(hi);
        auto& bucket = edgeNodes[key];
        bool known = false;
        for (const auto& record : bucket)
            known = known || (record.size() >= 2 && record[0] == lo && record[1] == hi);
        if (!known)
            bucket.push_back({lo, hi, nodeIds[edge.middle]});
    }
}

}  // namespace Morvek
