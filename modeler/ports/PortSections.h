#ifndef QUENVAR_MODELER_PORTS_PORTSECTIONS_H
#define QUENVAR_MODELER_PORTS_PORTSECTIONS_H

#include <array>
#include <map>
#include <vector>

#include "core/Model.h"
#include "core/Properties.h"
#include "modeler/RunSettings.h"
#include "modeler/ports/PortSection.h"

namespace Morvek {

// The sections of the step's ports, of RWP and COP and of PRWP and PCOP
// faces, and the checks of the faces against them: a port face must lie in
// the plane of its port and inside the section the port describes, to the
// rounding of its coordinates (a warning beyond it, an error far off); a
// port's faces should fill its section and lie on tetrahedra of its
// material; and a boundary face of the mesh inside a port's section should
// be one of the port's faces.
class PortSections {
public:
    typedef std::array<int, 3> Face;

    PortSections(Model& model, const RunSettings& settings, Warnings& warnings)
        : model(&model), settings(settings), warnings(warnings)
    {
    }

    // Forgets the sections, as a build start and a step end do.
    void Clear();
    // Records a port face in its port's section; a waveguide port's face is
    // checked against the plane and the section of its corners at once.
    void CheckPortFaceSection(const char* statement, const int vertexIds[4], int propertyId,
                              const Properties& properties, double portNumber, bool projection);
    // Once a step's port faces of one kind (`faces`, sorted, with their
    // ports) are all given: fits each coaxial port's plane through its
    // centre and checks its faces against it, and warns once per port
    // where the faces do not fill the section or their tetrahedra are not
    // of the port's material, or where a waveguide port runs below its
    // cut-off, or where a boundary face of the volume mesh lies in the
    // port's section but is not one of its faces. The boundary faces are
    // the sorted faces that only one volume element has, with that
    // element's property id.
    void CheckPortSections(bool projection, const std::map<Face, double>& faces,
                           const std::vector<Face>& boundaryFaces, const std::vector<int>& boundaryFaceProperties);
    const std::map<double, PortSection>& Sections(bool projection) const
    {
        return projection ? projectionSections : portSections;
    }

private:
    // Refuses a port face far off its port's plane or section and warns
    // once per port where it is off by more than the rounding of its
    // coordinates. A coaxial port's node inside its inner radius is warned
    // about where it lies on a facet of a polygonal conductor, found along
    // the outline of the port's faces (each node's neighbours along the
    // edges only one face has).
    void CheckPortFace(const PortSection& section, const char* statement, const int* vertexIds,
                       double portNumber, const std::map<int, std::vector<int> >* outline);
    // The below-cut-off warning of a waveguide port, naming the filling
    // (relative permittivity and permeability, property id 0 for vacuum)
    // of the tetrahedra on its faces where that is not vacuum.
    void WarnBelowCutOff(double portNumber, int propertyId, double epsilonR, double muR, int fillingId);
    // Warns once per port where a boundary face of the volume mesh lies in
    // the port's section but is not one of its faces.
    void WarnPortsMissingFaces(bool projection, const std::map<Face, double>& faces,
                               const std::vector<Face>& boundaryFaces);

    Model* model;                 // not owned
    const RunSettings& settings;  // not owned
    Warnings& warnings;           // not owned
    std::map<double, PortSection> portSections;        // RWP, COP
    std::map<double, PortSection> projectionSections;  // PRWP, PCOP
};

}  // namespace Morvek

#endif
