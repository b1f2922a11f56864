#ifndef QUENVAR_MODELER_PORTS_PORTSECTION_H
#define QUENVAR_MODELER_PORTS_PORTSECTION_H

#include <array>
#include <cmath>
#include <vector>

namespace Morvek {

// The plane and the section of a port: the parallelogram that the
// corners of a waveguide port span (origin, sideA, sideB), or the
// annulus of a coaxial port about its centre (origin) in the plane
// that its faces share; and the faces the port was given.
struct PortSection {
    bool coaxial = false;
    std::array<double, 3> origin{{0.0, 0.0, 0.0}};
    std::array<double, 3> sideA{{0.0, 0.0, 0.0}};
    std::array<double, 3> sideB{{0.0, 0.0, 0.0}};
    std::array<double, 3> normal{{0.0, 0.0, 0.0}};  // unit; zero while unknown
    double inner = 0.0;
    double outer = 0.0;
    double size = 0.0;       // the larger side, or the outer radius
    double magnitude = 0.0;  // the model's largest coordinate magnitude
    int digits = 1;          // the significant digits the faces' vertices were written with, at most 7
    double rounding = 0.0;   // how far that rounding may move a node off the section
    double shortestEdge = HUGE_VAL;  // of the faces
    int propertyId = 0;      // the property of the port's first face
    std::vector<std::array<int, 3> > faces;  // vertex ids as the statements gave them
    double area = 0.0;                       // of the faces
};

}  // namespace Morvek

#endif
