// The port statements of the facade: a port face joins its port's tables
// and checks, and a projection face adds the projection of the solved
// field on the port's mode, and the mode's norm, to the sums of its port.

#include "modeler/Modeler.h"
#include "modeler/mesh/BoundaryGeometry.h"
#include "modeler/assembly/ElementFactory.h"
#include "modeler/post/Reports.h"

#include "modeler/mesh/IntegralOrder.h"

namespace Morvek {

namespace {

typedef std::complex<double> Complex;
typedef std::vector<boost::shared_ptr<Node> > NodeList;

}  // namespace

// Shared by the port faces of the build (projection false) and the projection faces (true); the
// flag is handed on to the face, section and mode checks, which treat the two kinds apart.
void Modeler::RecordPortFace(const char* statement, const int vertexIds[4], int propertyId,
                             const NodeList& geometry, const boost::shared_ptr<Properties>& properties,
                             double portNumber, bool projection)
{
    checks.NotePortFaceGiven();
    ports.AddPortFace(statement, vertexIds, propertyId, portNumber, projection);
    // Asked before NotePort is given this port number, so that the graph file is checked for a
    // port not yet known and not again for each further face.
    if (!ports.KnowsPort(portNumber))
        checks.CheckGraphFile(statement, "port", "the port number plus one", portNumber, ports.PortNumbers(),
                       PortGraphFileName);
    ports.NotePort(statement, propertyId, *properties, portNumber);
    ports.CheckPortFaceSection(statement, vertexIds, propertyId, *properties, portNumber, projection);
    if (projection)
        checks.WarnOpenPortEnd(statement, vertexIds, portNumber);
    // A true result from the mode check does not stop the face: it only allows the step a loss.
    if (ports.CheckPortMode(statement, vertexIds, propertyId, geometry, *properties, portNumber, projection))
        checks.AllowStepLoss();
}

// The face is built first because its port number is read from the element. The caller's build
// function picks the element type, so both kinds of port share this path.
void Modeler::AddPortProjection(const char* statement, const int nodeIds[4], int propertyId,
                                const Ports::BuildPortElement& build)
{
    Ports::ProjectionFace face;
    ports.MakeProjectionFace(nodeIds, propertyId, mesh, build, face);
    const double port = face.element->GetPortNumber();
    // Recording comes before the integrals: a check that throws here leaves the port's sums
    // without this face.
    RecordPortFace(statement, nodeIds, propertyId, face.geometry, face.properties, port, true);
    checks.NoteResultGathered(statement);
    // Both integrals are computed before either is added, so a throw in one cannot leave a
    // projection in the sums without its norm.
    const Complex projection = face.element->ComputeFieldProjection();
    const Complex norm = face.element->ComputeModeNorm();
    post.AddPortSums(port, projection, norm);
}

void Modeler::GenerateProjectionRWPortTE10(const int nodeIds[4], int propertyId)
{
    const int order = settings.elementOrder;
    // Orders 1 to 4 pass; 0 or 5, for example, goes to BadOrder before an element is made.
    if (order < 1 || order > 4)
        BadOrder("PRWP", order);
    ports.RequirePortFaceArea(nodeIds, "PRWP");
    // There is no curved waveguide port: "QE" builds the second-order
    // element over the six nodes.
    AddPortProjection("PRWP", nodeIds, propertyId,
                      [order](NodeList* geometry, const boost::shared_ptr<Properties>& properties) {
                          // The curved flag is a fixed false here, whatever
                          // settings.curvedElements holds.
                          return CreateElement(ElementFamily::RWPortTE10, false, order, geometry,
                                               properties);
                      });
}

void Modeler::GenerateProjectionCoaxialTEM(const int nodeIds[4], int propertyId)
{
    // Order and curved flag are copied to locals so that the build function captures plain values
    // and not the modeler.
    const int order = settings.elementOrder;
    const bool curved = settings.curvedElements;
    // Unlike the waveguide port, the order is judged together with the curved flag, since this
    // element can be built curved.
    RequireIntegralOrder("PCOP", order, curved);
    ports.RequirePortFaceArea(nodeIds, "PCOP");
    AddPortProjection("PCOP", nodeIds, propertyId,
                      [order, curved](NodeList* geometry, const boost::shared_ptr<Properties>& properties) {
                          return CreateElement(ElementFamily::CoaxialPortTEM, curved, order, geometry,
                                               properties);
                      });
}

}  // namespace Morvek
