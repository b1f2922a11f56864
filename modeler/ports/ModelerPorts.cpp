// The port statements of the facade: a port face joins its port's tables
// and checks, and a projection face adds the projection of the solved
// field on the port's mode, and the mode's norm, to the sums of its port.

#include "modeler/Modeler.h"
#include "modeler/mesh/BoundaryGeometry.h"
#include "modeler/assembly/ElementFactory.h"
#include "modeler/post/Reports.h"

#include <stdexcept>

#include "core/Variables.h"
#include "modeler/mesh/IntegralOrder.h"

namespace Morvek {

namespace {

typedef std::complex<double> Complex;
typedef std::vector<boost::shared_ptr<Node> > NodeList;

}  // namespace

Modeler::NodeList Modeler::NodesOf(const std::vector<int>& nodeIds) const
{
    return mesh.NodesOf(nodeIds);
}

void Modeler::NodesOf(const int* nodeIds, std::size_t count, NodeList& list) const
{
    mesh.NodesOf(nodeIds, count, list);
}

boost::shared_ptr<Properties> Modeler::ExistingProperties(int propertyId) const
{
    boost::shared_ptr<Properties> properties = model->GetProperties(propertyId);
    if (!properties) {
        String message;
        message << "property id " << propertyId << " has no property set";
        throw std::invalid_argument(message);
    }
    return properties;
}

void Modeler::RecordPortFace(const char* statement, const int vertexIds[4], int propertyId,
                             const NodeList& geometry, const boost::shared_ptr<Properties>& properties,
                             double portNumber, bool projection)
{
    checks.NotePortFaceGiven();
    ports.AddPortFace(statement, vertexIds, propertyId, portNumber, projection);
    if (!ports.KnowsPort(portNumber))
        checks.CheckGraphFile(statement, "port", "the port number plus one", portNumber, ports.PortNumbers(),
                       PortGraphFileName);
    ports.NotePort(statement, propertyId, *properties, portNumber);
    ports.CheckPortFaceSection(statement, vertexIds, propertyId, *properties, portNumber, projection);
    if (projection)
        checks.WarnOpenPortEnd(statement, vertexIds, portNumber);
    if (ports.CheckPortMode(statement, vertexIds, propertyId, geometry, *properties, portNumber, projection))
        checks.AllowStepLoss();
}

template <class Build>
void Modeler::AddPortProjection(const char* statement, const int nodeIds[4], int propertyId, Build build)
{
    std::vector<int> ids;
    mesh.GetTriangleNodes(nodeIds, ids);
    // High-order nodes that are missing, or were made for another order,
    // would give the port element a node list it does not describe.
    const std::size_t expected = static_cast<std::size_t>((settings.elementOrder + 1) * (settings.elementOrder + 2) / 2);
    if (ids.size() != expected) {
        String message;
        message << "port projection: the face has " << ids.size() << " nodes, order " << settings.elementOrder
                << " needs " << expected << " (" << mesh.MissingNodesReason(nodeIds, false) << ")";
        throw std::invalid_argument(message);
    }
    NodeList geometry = NodesOf(ids);
    boost::shared_ptr<Properties> properties = ExistingProperties(propertyId);
    SetConstantProperty(propertyId, w, settings.angularFrequency);
    // The element borrows the geometry, which outlives it here.
    const boost::shared_ptr<Element> element = build(&geometry, properties);
    const double port = element->GetPortNumber();
    RecordPortFace(statement, nodeIds, propertyId, geometry, properties, port, true);
    checks.NoteResultGathered(statement);
    const Complex projection = element->ComputeFieldProjection();
    const Complex norm = element->ComputeModeNorm();
    post.AddPortSums(port, projection, norm);
}

void Modeler::GenerateProjectionRWPortTE10(const int nodeIds[4], int propertyId)
{
    const int order = settings.elementOrder;
    if (order < 1 || order > 4)
        BadOrder("PRWP", order);
    ports.RequirePortFaceArea(nodeIds, "PRWP");
    // There is no curved waveguide port: "QE" builds the second-order
    // element over the six nodes.
    AddPortProjection("PRWP", nodeIds, propertyId,
                      [order](NodeList* geometry, const boost::shared_ptr<Properties>& properties) {
                          return CreateElement(ElementFamily::RWPortTE10, false, order, geometry,
                                               properties);
                      });
}

void Modeler::GenerateProjectionCoaxialTEM(const int nodeIds[4], int propertyId)
{
    const int order = settings.elementOrder;
    const bool curved = settings.curvedElements;
    RequireIntegralOrder("PCOP", order, curved);
    ports.RequirePortFaceArea(nodeIds, "PCOP");
    AddPortProjection("PCOP", nodeIds, propertyId,
                      [order, curved](NodeList* geometry, const boost::shared_ptr<Properties>& properties) {
                          return CreateElement(ElementFamily::CoaxialPortTEM, curved, order, geometry,
                                               properties);
                      });
}

}  // namespace Morvek
