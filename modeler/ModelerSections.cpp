// Checks of the mesh against itself and against its ports: two tetrahedra
// that share a face must lie on opposite sides of it; a port face must lie
// in the plane of its port and inside the section the port describes; and a
// boundary face of the mesh inside a port's section should be one of the
// port's faces.

#include "modeler/Modeler.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>

#include "elements/CoaxialPortTEM.h"
#include "elements/RWPortTE10.h"
#include "modeler/BoundaryGeometry.h"

namespace Morvek {

namespace {

using boundary::Cross;
using boundary::Difference;
using boundary::Dot;
using boundary::NodeIdsText;
using boundary::Norm;
typedef std::array<double, 3> Xyz;
typedef PortSection Section;

// A face or a node is in a port's plane and section to this fraction of the
// port's size, so that the rounding of a mesher's coordinates passes.
const double kSectionTolerance = 1e-4;

// Two tetrahedra on one side of their shared face are tangled only where
// both stand clear of its plane: the sine of the angle between the face and
// the edge to the opposite vertex exceeds this. A flat sliver is left to
// the element checks.
const double kSideSine = 1e-9;

Xyz Coordinates(Model& model, int id) { return boundary::Coordinates(*model.GetNode(id - 1)); }

Xyz Unit(const Xyz& v)
{
    const double length = Norm(v);
    return length > 0.0 ? Xyz{v[0] / length, v[1] / length, v[2] / length} : Xyz{0.0, 0.0, 0.0};
}

// The parallelogram O + s A + t B, 0 <= s, t <= 1, of a waveguide port.
Section WaveguideSection(const WaveguidePort& port)
{
    Section section;
    section.origin = port.origin;
    section.sideA = Difference(port.cornerA, port.origin);
    section.sideB = Difference(port.cornerB, port.origin);
    section.normal = Unit(Cross(section.sideA, section.sideB));
    section.size = std::max(Norm(section.sideA), Norm(section.sideB));
    return section;
}

double PlaneDistance(const Section& section, const Xyz& p)
{
    return std::fabs(Dot(Difference(p, section.origin), section.normal));
}

double AxisDistance(const Section& section, const Xyz& p)
{
    const Xyz d = Difference(p, section.origin);
    const double along = Dot(d, section.normal);
    return std::sqrt(std::max(0.0, Dot(d, d) - along * along));
}

// Whether the point, taken to lie in the plane, is inside the section to
// the tolerance.
bool InsideSection(const Section& section, const Xyz& p, double tolerance)
{
    if (section.coaxial) {
        const double r = AxisDistance(section, p);
        return r >= section.inner - tolerance && r <= section.outer + tolerance;
    }
    // The coordinates (s, t) of d = s A + t B from the Gram system.
    const Xyz d = Difference(p, section.origin);
    const double aa = Dot(section.sideA, section.sideA), ab = Dot(section.sideA, section.sideB);
    const double bb = Dot(section.sideB, section.sideB);
    const double da = Dot(d, section.sideA), db = Dot(d, section.sideB);
    const double det = aa * bb - ab * ab;
    const double s = (da * bb - db * ab) / det;
    const double t = (db * aa - da * ab) / det;
    const double la = std::sqrt(aa), lb = std::sqrt(bb);
    return s * la >= -tolerance && s * la <= la + tolerance && t * lb >= -tolerance && t * lb <= lb + tolerance;
}

const char* PortStatement(bool coaxial, bool projection)
{
    if (coaxial)
        return projection ? "PCOP" : "COP";
    return projection ? "PRWP" : "RWP";
}

// One face of a volume element: its sorted vertex ids and the fourth vertex.
struct ElementFace {
    std::array<int, 3> face;
    int opposite;
    bool operator<(const ElementFace& other) const
    {
        return face < other.face || (face == other.face && opposite < other.opposite);
    }
};

}  // namespace

void Modeler::CheckMeshElements(std::vector<std::array<int, 5> >& elements,
                                std::vector<std::array<int, 3> >& boundary, std::vector<int>& opposite)
{
    std::sort(elements.begin(), elements.end());
    const auto twice = std::adjacent_find(elements.begin(), elements.end(),
                                          [](const std::array<int, 5>& a, const std::array<int, 5>& b) {
                                              return std::equal(a.begin(), a.begin() + 4, b.begin());
                                          });
    if (twice != elements.end()) {
        const std::array<int, 5>& a = *twice;
        std::ostringstream message;
        message << "VE: the tetrahedron of nodes " << a[0] << ", " << a[1] << ", " << a[2] << ", " << a[3]
                << " is given twice; an element given twice counts twice in the system";
        throw std::invalid_argument(message.str());
    }
    // Sorting the faces pairs the two sides of every shared face in
    // n log n, and the first tangled pair reported is the same every run.
    std::vector<ElementFace> faces;
    faces.reserve(4 * elements.size());
    for (const std::array<int, 5>& e : elements) {
        // The vertex ids are sorted, so every face keeps them sorted.
        faces.push_back(ElementFace{{{e[1], e[2], e[3]}}, e[0]});
        faces.push_back(ElementFace{{{e[0], e[2], e[3]}}, e[1]});
        faces.push_back(ElementFace{{{e[0], e[1], e[3]}}, e[2]});
        faces.push_back(ElementFace{{{e[0], e[1], e[2]}}, e[3]});
    }
    std::sort(faces.begin(), faces.end());
    boundary.clear();
    opposite.clear();
    meshFaces.clear();
    for (std::size_t i = 0; i < faces.size();) {
        std::size_t j = i + 1;
        while (j < faces.size() && faces[j].face == faces[i].face)
            ++j;
        meshFaces.push_back(faces[i].face);
        if (j == i + 1) {
            boundary.push_back(faces[i].face);
            opposite.push_back(faces[i].opposite);
            i = j;
            continue;
        }
        // Only the vertices count: a curved element's face is judged by
        // the straight tetrahedron of its vertices.
        const std::array<int, 3>& f = faces[i].face;
        const Xyz a = Coordinates(*model, f[0]);
        const Xyz n = Cross(Difference(Coordinates(*model, f[1]), a), Difference(Coordinates(*model, f[2]), a));
        // The first element above and the first below the face's plane.
        std::size_t above = j, below = j;
        for (std::size_t k = i; k < j; ++k) {
            const Xyz d = Difference(Coordinates(*model, faces[k].opposite), a);
            const double scale = Norm(n) * Norm(d);
            const double sine = scale > 0.0 ? Dot(n, d) / scale : 0.0;
            if (std::fabs(sine) <= kSideSine)
                continue;
            std::size_t& seen = sine > 0.0 ? above : below;
            if (seen == j) {
                seen = k;
                continue;
            }
            std::array<int, 4> first = {{f[0], f[1], f[2], faces[seen].opposite}};
            std::array<int, 4> second = {{f[0], f[1], f[2], faces[k].opposite}};
            std::sort(first.begin(), first.end());
            std::sort(second.begin(), second.end());
            std::ostringstream message;
            message << "VE: the tetrahedra of " << NodeIdsText(first.data(), 4) << " and of "
                    << NodeIdsText(second.data(), 4) << " share the face of " << NodeIdsText(f.data(), 3)
                    << " but lie on the same side of it: the mesh is tangled (is a node misplaced?)";
            throw std::invalid_argument(message.str());
        }
        i = j;
    }
}

void Modeler::CheckPortFaceSection(const char* statement, const int vertexIds[4], int propertyId,
                                   const Properties& properties, double portNumber, bool projection)
{
    const bool coaxial = std::string(statement) == "COP" || std::string(statement) == "PCOP";
    std::map<double, Section>& sections = projection ? stepChecks.projectionSections : stepChecks.portSections;
    Section section;
    if (coaxial) {
        const CoaxialPort port = CoaxialPort::Read(properties);
        section.coaxial = true;
        section.origin = port.centre;
        section.inner = port.innerRadius;
        section.outer = port.outerRadius;
        section.size = port.outerRadius;
        const auto known = sections.find(portNumber);
        if (known != sections.end()) {
            section.normal = known->second.normal;
            section.firstFace = known->second.firstFace;
        }
    } else {
        section = WaveguideSection(WaveguidePort::Read(properties));
        // Corners along one line span no section to hold the faces to.
        if (section.normal == Xyz{0.0, 0.0, 0.0})
            return;
    }
    const double tolerance = kSectionTolerance * section.size;
    Xyz p[3];
    for (int i = 0; i < 3; ++i)
        p[i] = Coordinates(*model, vertexIds[i]);
    std::ostringstream message;
    message << statement << ": the face of " << NodeIdsText(vertexIds, 3);
    if (coaxial) {
        const Xyz normal = Unit(Cross(Difference(p[1], p[0]), Difference(p[2], p[0])));
        if (std::fabs(Dot(Difference(section.origin, p[0]), normal)) > tolerance) {
            message << " does not lie in a plane through the centre of port " << portNumber << " (property "
                    << propertyId << ": COMPLEX_IBC, COMPLEX_IBC_2o)";
            throw std::invalid_argument(message.str());
        }
        if (section.normal == Xyz{0.0, 0.0, 0.0}) {
            section.normal = normal;
            section.firstFace = {{vertexIds[0], vertexIds[1], vertexIds[2]}};
        }
    }
    for (int i = 0; i < 3; ++i) {
        const double distance = PlaneDistance(section, p[i]);
        if (distance <= tolerance)
            continue;
        if (coaxial)
            message << " does not lie in the plane of the first face of port " << portNumber << " ("
                    << NodeIdsText(section.firstFace.data(), 3) << "; property " << propertyId << "): node "
                    << vertexIds[i] << " is " << distance << " m from it";
        else
            message << " does not lie in the plane of the corners of port " << portNumber << " (property "
                    << propertyId << ": COMPLEX_IBC, COMPLEX_IBC_2o, COMPLEX_NEUMANN_FLOW): node "
                    << vertexIds[i] << " is " << distance << " m from it";
        throw std::invalid_argument(message.str());
    }
    for (int i = 0; i < 3; ++i) {
        if (InsideSection(section, p[i], tolerance))
            continue;
        if (coaxial)
            message << " lies outside the annulus of port " << portNumber << " between its radii "
                    << section.inner << " m and " << section.outer << " m (property " << propertyId
                    << ": COMPLEX_NEUMANN_FLOW): node " << vertexIds[i] << " is "
                    << AxisDistance(section, p[i]) << " m from its axis";
        else
            message << " lies outside the section that the corners of port " << portNumber << " span (property "
                    << propertyId << ": COMPLEX_IBC, COMPLEX_IBC_2o, COMPLEX_NEUMANN_FLOW): node "
                    << vertexIds[i] << " at (" << p[i][0] << ", " << p[i][1] << ", " << p[i][2]
                    << ") is outside it";
        throw std::invalid_argument(message.str());
    }
    sections.emplace(portNumber, section);
}

void Modeler::WarnPortsMissingFaces(bool projection)
{
    const std::map<double, Section>& sections = projection ? stepChecks.projectionSections : stepChecks.portSections;
    const std::map<std::array<int, 3>, double>& faces = projection ? stepChecks.projectionFaces : stepChecks.portFaces;
    for (const auto& entry : sections) {
        const double port = entry.first;
        const Section& section = entry.second;
        const double tolerance = kSectionTolerance * section.size;
        for (const std::array<int, 3>& face : stepChecks.boundaryFaces) {
            bool inside = true;
            for (int i = 0; i < 3 && inside; ++i) {
                const Xyz p = Coordinates(*model, face[i]);
                inside = PlaneDistance(section, p) <= tolerance && InsideSection(section, p, tolerance);
            }
            if (!inside)
                continue;
            const auto given = faces.find(face);
            if (given != faces.end() && given->second == port)
                continue;
            std::ostringstream key, text;
            key << (projection ? "projection" : "port") << " faces of port " << port;
            text << PortStatement(section.coaxial, projection) << ": port " << port << " leaves out the boundary "
                 << "face of " << NodeIdsText(face.data(), 3) << ", which lies in its section: the port takes "
                 << "only part of the field there (a port face left out?)";
            WarnOnce(String(key.str()), String(text.str()));
            break;
        }
    }
}

}  // namespace Morvek
