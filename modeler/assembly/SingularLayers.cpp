// The passes that grow the layers of nodes around the singular nodes, ring by
// ring through the volume mesh, and gather the used nodes of curved meshes.
#include "modeler/Modeler.h"
#include "modeler/mesh/NodeFields.h"

namespace Morvek {

void Modeler::BeginFindSing2L()
{
    if (settings.curvedElements)
        mesh.UsedNodes().assign(model->GetNodes().size(), false);
}

void Modeler::FindSing2LElement(const int nodeIds[4])
{
    if (settings.curvedElements) {
        std::vector<int> nodes;
        GetTetrahedronNodes(nodeIds, nodes);
        for (int id : nodes) {
            RequireNodeId(*model, id, "FindSing2L");
            // A node made after the pass started still counts as used.
            if (static_cast<std::size_t>(id) > mesh.UsedNodes().size())
                mesh.UsedNodes().resize(static_cast<std::size_t>(id), false);
            mesh.UsedNodes()[static_cast<std::size_t>(id - 1)] = true;
        }
    }
    assembly.AddToSingularLayer(1, nodeIds);
}

void Modeler::EndFindSing2L()
{
    // Without a gathering (no pass start) no node is known to be unused.
    if (!settings.curvedElements || mesh.UsedNodes().empty())
        return;
    const Vector<boost::shared_ptr<Node> > nodes = model->GetNodes();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (i < mesh.UsedNodes().size() && mesh.UsedNodes()[i])
            continue;
        const Node& node = *nodes[i];
        ZeroAndFix(*model, node, cEx, node.GetDofX());
        ZeroAndFix(*model, node, cEy, node.GetDofY());
        ZeroAndFix(*model, node, cEz, node.GetDofZ());
    }
    std::vector<bool>().swap(mesh.UsedNodes());
}

void Modeler::FindSing3L(const int nodeIds[4]) { assembly.AddToSingularLayer(2, nodeIds); }
void Modeler::FindSing4L(const int nodeIds[4]) { assembly.AddToSingularLayer(3, nodeIds); }
void Modeler::FindSing5L(const int nodeIds[4]) { assembly.AddToSingularLayer(4, nodeIds); }
void Modeler::FindSing6L(const int nodeIds[4]) { assembly.AddToSingularLayer(5, nodeIds); }

}  // namespace Morvek
