#ifndef QUENVAR_MODELER_PORTS_PORTS_H
#define QUENVAR_MODELER_PORTS_PORTS_H

#include <array>
#include <functional>
#include <map>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "core/Model.h"
#include "core/Node.h"
#include "core/Properties.h"
#include "core/String.h"
#include "elements/Element.h"
#include "modeler/RunSettings.h"
#include "modeler/mesh/ModelMesh.h"
#include "modeler/ports/CoaxialLines.h"
#include "modeler/ports/PortSections.h"

namespace Morvek {

// The ports part: the ports that the port statements (RWP, COP, PRWP,
// PCOP) of the current step gave, with their faces, sections, mode covers
// and coaxial line estimates, and the checks of their faces. Emptied at
// every build start and step end.
class Ports {
public:
    typedef std::vector<boost::shared_ptr<Node> > NodeList;
    typedef std::array<int, 3> Face;
    // The port of each sorted face.
    typedef std::map<Face, double> FaceMap;
    // A port as its property set describes it: the first property id that
    // gave the number, and its family and description values.
    struct Port {
        int propertyId = 0;
        String description;
    };
    // Sums of the TE10 mode density times the face area, and the areas, of
    // a waveguide port's faces.
    struct ModeCover {
        double density = 0.0;
        double area = 0.0;
        // Whether the mode vanishes on all the faces: its mean density is
        // zero to rounding.
        bool Vanishes() const;
    };

    Ports(Model& model, const RunSettings& settings, Warnings& warnings);

    Ports(const Ports&) = delete;
    Ports& operator=(const Ports&) = delete;

    // Forgets the step's ports, as a build start and a step end do.
    void ClearStep();

    // --- recording a port face (RWP, COP; PRWP, PCOP for a projection) --
    // A port face whose vertices span no area would add nothing to the
    // system but still count in the port sums: an invalid_argument naming
    // the statement and the face.
    void RequirePortFaceArea(const int vertexIds[4], const char* statement) const;
    // Records the face as one of the port's; refuses a face given twice or
    // for two ports.
    void AddPortFace(const char* statement, const int vertexIds[4], int propertyId, double portNumber,
                     bool projection);
    // Whether a face of the step gave the port number before.
    bool KnowsPort(double portNumber) const { return ports.count(portNumber) != 0; }
    // The numbers of the ports known so far, in increasing order.
    std::vector<double> PortNumbers() const;
    // Notes the port that the property set describes; refuses two different
    // ports of one number.
    void NotePort(const char* statement, int propertyId, const Properties& properties, double portNumber);
    // Records a port face in its port's section; a waveguide port's face is
    // checked against the plane and the section of its corners at once.
    void CheckPortFaceSection(const char* statement, const int vertexIds[4], int propertyId,
                              const Properties& properties, double portNumber, bool projection)
    {
        sections.CheckPortFaceSection(statement, vertexIds, propertyId, properties, portNumber, projection);
    }
    // Warns once per port below the cut-off of its mode, above the next
    // mode's or on a face on which its mode vanishes, and sums the mode's
    // cover of the port. True when energy may leave the model other than
    // through the port's mode: the mode does not propagate or another
    // mode does too.
    bool CheckPortMode(const char* statement, const int vertexIds[4], int propertyId, const NodeList& geometry,
                       const Properties& properties, double portNumber, bool projection);

    // Once a step's port faces of one kind are all given: checks them
    // against their sections, given the sorted faces that only one volume
    // element has and the property ids of those elements.
    void CheckPortSections(bool projection, const std::vector<Face>& boundaryFaces,
                           const std::vector<int>& boundaryFaceProperties)
    {
        sections.CheckPortSections(projection, PortFaces(projection), boundaryFaces, boundaryFaceProperties);
    }

    // --- projection faces (PRWP, PCOP) ----------------------------------
    // A projection face and the port element built over it. The element
    // borrows the node list and is released before it.
    struct ProjectionFace {
        NodeList geometry;
        boost::shared_ptr<Properties> properties;
        boost::shared_ptr<Element> element;
    };
    // Builds the port element of the order over the node list of a face
    // and its property set.
    typedef std::function<boost::shared_ptr<Element>(NodeList*, const boost::shared_ptr<Properties>&)>
        BuildPortElement;
    // The projection face of these vertices for the current order: a face
    // without the full node list of the order, or whose property id has no
    // set, is an invalid_argument; the set takes the current frequency
    // before the element is built.
    void MakeProjectionFace(const int vertexIds[4], int propertyId, const ModelMesh& mesh,
                            const BuildPortElement& build, ProjectionFace& face);

    // --- read access ----------------------------------------------------
    const FaceMap& PortFaces(bool projection) const { return projection ? projectionFaces : portFaces; }
    const std::map<double, PortSection>& Sections(bool projection) const { return sections.Sections(projection); }
    const std::map<double, Port>& GetPorts() const { return ports; }
    const std::map<double, ModeCover>& ModeCovers(bool projection) const
    {
        return projection ? projectionModes : portModes;
    }
    CoaxialLines& GetCoaxialLines() { return coaxialLines; }
    const CoaxialLines& GetCoaxialLines() const { return coaxialLines; }

private:
    Model* model;                   // not owned
    const RunSettings& settings;    // not owned
    Warnings& warnings;             // not owned
    FaceMap portFaces;              // RWP, COP
    FaceMap projectionFaces;        // PRWP, PCOP
    std::map<double, Port> ports;
    std::map<double, ModeCover> portModes;        // RWP faces
    std::map<double, ModeCover> projectionModes;  // PRWP faces
    PortSections sections;
    CoaxialLines coaxialLines;
};

}  // namespace Morvek

#endif
