// The mesh printing of the PrintHOMesh pass: every volume element is written
// as linear tetrahedra that fill it, built on its own high-order nodes.

#include <stdexcept>
#include <string>

#include "input/Kernel.h"
#include "input/MeshSplit.h"
#include "modeler/Modeler.h"
#include "postprocess/Output.h"

namespace Morvek
{

void Kernel::WriteMeshTetrahedron(int a, int b, int c, int d, int propertyId)
{
  int element[5] = {a, b, c, d, propertyId};
  ++meshElementCounter_;
  GetOutput().WriteElement(meshElementCounter_, element);
}

void Kernel::WriteSplit(int order, const int* nodes, int propertyId)
{
  for (const auto& row : LinearSubTetrahedra(order))
    WriteMeshTetrahedron(nodes[row[0]], nodes[row[1]], nodes[row[2]], nodes[row[3]], propertyId);
}

void Kernel::PrintTetrahedron(const int nodeIds[4], int propertyId) { WriteSplit(1, nodeIds, propertyId); }

void Kernel::PrintQuadraticTetrahedron(const int nodeIds[10], int propertyId)
{
  WriteSplit(2, nodeIds, propertyId);
}

void Kernel::PrintVolumeElement(int order, const int vertexIds[4], int propertyId)
{
  int vertices[4] = {vertexIds[0], vertexIds[1], vertexIds[2], vertexIds[3]};
  Vector<int> nodes;
  modeler_->GetTetrahedronNodes(vertices, nodes);
  // The split reads the whole node list; an element whose high-order nodes
  // were never created cannot be written.
  const std::size_t expected = static_cast<std::size_t>(TetrahedronNodeCount(order));
  if (nodes.size() != expected)
    throw std::runtime_error("element (" + std::to_string(vertexIds[0]) + ", " +
                             std::to_string(vertexIds[1]) + ", " + std::to_string(vertexIds[2]) +
                             ", " + std::to_string(vertexIds[3]) + ") has " +
                             std::to_string(nodes.size()) + " nodes, " + std::to_string(expected) +
                             " needed: create its high-order nodes first");
  WriteSplit(order, nodes.data(), propertyId);
}

void Kernel::PrintVolumeElement2(const int vertexIds[4], int propertyId)
{
  PrintVolumeElement(2, vertexIds, propertyId);
}

void Kernel::PrintVolumeElement3(const int vertexIds[4], int propertyId)
{
  PrintVolumeElement(3, vertexIds, propertyId);
}

void Kernel::PrintVolumeElement4(const int vertexIds[4], int propertyId)
{
  PrintVolumeElement(4, vertexIds, propertyId);
}

}  // namespace Morvek
