// The passes that grow the layers of nodes around the singular nodes, ring by
// ring through the volume mesh, and gather the used nodes of curved meshes.

#include "modeler/assembly/Assembly.h"
#include "modeler/mesh/NodeFields.h"

namespace Morvek {

void Assembly::BeginFindSing2L()
{
    if (settings.curvedElements)
        usedNodes.assign(model.GetNodes().size(), false);
}

void Assembly::FindSing2LElement(const int nodeIds[4])
{
    if (settings.curvedElements) {
        std::vector<int> nodes;
        mesh.GetTetrahedronNodes(nodeIds, nodes);
        for (int id : nodes) {
            RequireNodeId(model, id, "FindSing2L");
            // A node made after the pass started still counts as used.
            if (static_cast<std::size_t>(id) > usedNodes.size())
                usedNodes.resize(static_cast<std::size_t>(id), false);
            usedNodes[static_cast<std::size_t>(id - 1)] = true;
        }
    }
    AddToSingularLayer(1, nodeIds);
}

void Assembly::EndFindSing2L()
{
    // Without a gathering (no pass start) no node is known to be unused.
    if (!settings.curvedElements || usedNodes.empty())
        return;
    const Vector<boost::shared_ptr<Node> > nodes = model.GetNodes();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (i < usedNodes.size() && usedNodes[i])
            continue;
        const Node& node = *nodes[i];
        ZeroAndFix(model, node, cEx, node.GetDofX());
        ZeroAndFix(model, node, cEy, node.GetDofY());
        ZeroAndFix(model, node, cEz, node.GetDofZ());
    }
    std::vector<bool>().swap(usedNodes);
}

}  // namespace Morvek
