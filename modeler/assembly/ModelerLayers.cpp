// Layers of nodes around the singular nodes, grown ring by ring through the
// volume mesh, and the used-node gathering of curved meshes.
#include <stdexcept>

#include "modeler/Modeler.h"
#include "modeler/mesh/NodeFields.h"

namespace Morvek {

const std::map<int, double>& Modeler::GetSingularLayer(int layer) const
{
    if (layer < 1 || layer > static_cast<int>(assembly.singularLayers.size())) {
        String message;
        message << "singular layer " << layer << " does not exist: layers are 1 to "
                << static_cast<int>(assembly.singularLayers.size());
        throw std::out_of_range(message);
    }
    return assembly.singularLayers[static_cast<std::size_t>(layer - 1)];
}

namespace {

// One element's step of building layer `layer` (1 to 5) from the layer
// inside it; layer 0 is the map of singular nodes.
void LayerStep(const std::map<int, double>& innerNodes,
               std::array<std::map<int, double>, 5>& layers, int layer, const int vertexIds[4])
{
    auto inner = [&](int k) -> const std::map<int, double>& {
        return k == 0 ? innerNodes : layers[static_cast<std::size_t>(k - 1)];
    };
    // Elements touching a layer further inside belong to those layers.
    for (int k = 0; k <= layer - 2; ++k)
        for (int i = 0; i < 4; ++i)
            if (inner(k).count(vertexIds[i]))
                return;
    const std::map<int, double>& previous = inner(layer - 1);
    double value = layer;
    for (int i = 0; i < 4; ++i) {
        const auto found = previous.find(vertexIds[i]);
        if (found != previous.end() && value < found->second)
            value = found->second;
    }
    if (!(value > layer))
        return;
    std::map<int, double>& target = layers[static_cast<std::size_t>(layer - 1)];
    for (int i = 0; i < 4; ++i)
        if (!previous.count(vertexIds[i]))
            target[vertexIds[i]] = value;
}

}  // namespace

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
    LayerStep(assembly.singularNodes, assembly.singularLayers, 1, nodeIds);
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

void Modeler::FindSing3L(const int nodeIds[4]) { LayerStep(assembly.singularNodes, assembly.singularLayers, 2, nodeIds); }
void Modeler::FindSing4L(const int nodeIds[4]) { LayerStep(assembly.singularNodes, assembly.singularLayers, 3, nodeIds); }
void Modeler::FindSing5L(const int nodeIds[4]) { LayerStep(assembly.singularNodes, assembly.singularLayers, 4, nodeIds); }
void Modeler::FindSing6L(const int nodeIds[4]) { LayerStep(assembly.singularNodes, assembly.singularLayers, 5, nodeIds); }

}  // namespace Morvek
