// The ports of the step: their faces, their descriptions and the cover of
// their modes, and the port elements of the projection faces.

#include "modeler/ports/Ports.h"

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>

#include <boost/make_shared.hpp>

#include "core/PropertyFunctions.h"
#include "core/Variables.h"
#include "elements/BoundaryTriangle.h"
#include "elements/CoaxialPortTEM.h"
#include "elements/RWPortTE10.h"
#include "modeler/mesh/BoundaryGeometry.h"

namespace Morvek {

namespace {

// A mean mode density below this, relative to its largest value 1, is zero
// to rounding: sin(pi) is 1.2e-16, not 0.
const double kVanishingDensity = 1e-12;

// k (a + b) / 2 from which a coaxial port is taken to carry its TE11 mode
// too: that mode's cut-off lies at about 1, a little above for wide gaps.
const double kSecondCoaxialMode = 0.9;

std::string FaceNodes(const int vertexIds[4])
{
    return boundary::NodeIdsText(vertexIds, 3);
}

void AppendValues(std::ostringstream& text, const Vector<double>& values)
{
    text << "[";
    for (std::size_t i = 0; i < values.size(); ++i)
        text << (i ? ", " : "") << values[i];
    text << "]";
}

bool IsCoaxialStatement(const char* statement)
{
    return std::string(statement) == "COP" || std::string(statement) == "PCOP";
}

// The values that describe a port: its family and the three vectors of its
// property set. Two property sets with equal descriptions are one port.
String PortDescription(const char* statement, const Properties& properties)
{
    std::ostringstream text;
    text << (IsCoaxialStatement(statement) ? "coaxial" : "waveguide") << " COMPLEX_IBC = ";
    AppendValues(text, properties.GetValue(cIBC));
    text << ", COMPLEX_IBC_2o = ";
    AppendValues(text, properties.GetValue(cIBC2o));
    text << ", COMPLEX_NEUMANN_FLOW = ";
    AppendValues(text, properties.GetValue(cNF));
    return String(text.str());
}

// The mean of the TE10 density sin^2(pi u / a) over the flat face of the
// first three nodes: 0 on a face where the mode vanishes, about 1/2 on a
// face across the port.
double MeanModeDensity(const WaveguidePort& port, const Ports::NodeList& geometry)
{
    const TriangleQuadrature q = MakeTriangleQuadrature(geometry, 1, 10, false, false);
    std::vector<Vec3> profile;
    std::vector<double> density;
    port.Profile(q, profile, density);
    double weighted = 0.0, weights = 0.0;
    for (std::size_t p = 0; p < density.size(); ++p) {
        weighted += q.weight[p] * density[p];
        weights += q.weight[p];
    }
    return weights > 0.0 ? weighted / weights : 0.0;
}

std::string HertzText(double omega)
{
    std::ostringstream text;
    text << Hertz(omega) << " Hz";
    return text.str();
}

}  // namespace

bool Ports::ModeCover::Vanishes() const { return density < kVanishingDensity * area; }

Ports::Ports(Model& model, const RunSettings& settings, Warnings& warnings)
    : model(&model), settings(settings), warnings(warnings), sections(model, settings, warnings),
      coaxialLines(model, settings, warnings)
{
}

void Ports::ClearStep()
{
    portFaces.clear();
    projectionFaces.clear();
    ports.clear();
    portModes.clear();
    projectionModes.clear();
    sections.Clear();
    coaxialLines.Clear();
}

void Ports::RequirePortFaceArea(const int vertexIds[4], const char* statement) const
{
    // The vertices decide: the high-order nodes lie on the same face.
    const std::vector<int> ids(vertexIds, vertexIds + 3);
    boundary::FlatFaceNormal(*model, ids, statement, ", so it cannot be part of a port");
}

void Ports::AddPortFace(const char* statement, const int vertexIds[4], int propertyId, double portNumber,
                        bool projection)
{
    auto& faces = projection ? projectionFaces : portFaces;
    const auto given = faces.emplace(boundary::SortedFace(vertexIds), portNumber);
    if (!given.second) {
        const double other = given.first->second;
        std::ostringstream message;
        if (other == portNumber)
            message << statement << ": the face of " << FaceNodes(vertexIds) << " is given twice for port "
                    << portNumber << "; a face given twice counts twice in the port";
        else
            message << statement << ": the face of " << FaceNodes(vertexIds) << " is given for port " << other
                    << " and for port " << portNumber << " (property " << propertyId
                    << "); a face belongs to one port";
        throw std::invalid_argument(message.str());
    }
}

std::vector<double> Ports::PortNumbers() const
{
    std::vector<double> others;
    for (const auto& port : ports)
        others.push_back(port.first);
    return others;
}

void Ports::NotePort(const char* statement, int propertyId, const Properties& properties, double portNumber)
{
    // Two property sets may describe one port, but two different ports must
    // not share a number: their sums would be added into one parameter.
    const String description = PortDescription(statement, properties);
    const auto known = ports.find(portNumber);
    if (known == ports.end()) {
        ports[portNumber] = Port{propertyId, description};
    } else if (known->second.propertyId != propertyId && !(known->second.description == description)) {
        std::ostringstream message;
        message << statement << ": property " << known->second.propertyId << " and property "
                << propertyId << " describe two different ports with the same number " << portNumber
                << " (" << known->second.description << "; " << description
                << "); every port needs a number of its own";
        throw std::invalid_argument(message.str());
    }
}

bool Ports::CheckPortMode(const char* statement, const int vertexIds[4], int propertyId, const NodeList& geometry,
                          const Properties& properties, double portNumber, bool projection)
{
    bool lossAllowed = false;
    // Only the waveguide mode has a cut-off and can vanish on a face.
    if (IsCoaxialStatement(statement)) {
        // A line carries its TE11 mode too above k (a + b) / 2 = 1 about;
        // from 0.9 on it is taken to.
        const CoaxialPort port = CoaxialPort::Read(properties);
        const double k = settings.angularFrequency * std::sqrt(port.epsilonR * port.muR * ElementConstants::Mu0TimesEps0);
        const double te11 = k * (port.innerRadius + port.outerRadius) / 2.0;
        if (te11 > kSecondCoaxialMode)
            lossAllowed = true;
        if (te11 > 1.0) {
            // The cut-off frequency scales as k does.
            std::ostringstream text, key;
            text << "port " << portNumber << " is above the cut-off of its TE11 mode at "
                 << HertzText(settings.angularFrequency) << " (the cut-off of its radii " << port.innerRadius << " m and "
                 << port.outerRadius << " m in its filling is about " << Hertz(settings.angularFrequency) / te11
                 << " Hz): that mode propagates too, but the port takes only its TEM mode and reflects the "
                    "other.";
            key << "next mode of port " << portNumber;
            warnings.WarnOnce(key.str(), text.str());
        }
        return lossAllowed;
    }
    const WaveguidePort port = WaveguidePort::Read(properties);
    // Keyed by the port: one warning of each kind per port and run.
    std::ostringstream key;
    key << portNumber;
    const double lightSpeed = 1.0 / std::sqrt(ElementConstants::Mu0TimesEps0);
    // Below the cut-off the warning waits for the tetrahedra on the port's
    // faces, whose filling it names (CheckPortSections).
    if (port.PropagationTerm().real() != 0.0)
        lossAllowed = true;  // no energy reaches the port in its mode
    if (port.PropagationTerm().real() == 0.0) {
        // Above the cut-off of the next mode the guide carries it too, but
        // the port takes only the TE10 mode and reflects the others.
        const double frequency = Hertz(settings.angularFrequency);
        const double te20 = lightSpeed / port.SideA();
        const double te01 = lightSpeed / (2.0 * port.SideB());
        const bool width = te20 <= te01;
        const double next = width ? te20 : te01;
        if (frequency > next) {
            lossAllowed = true;
            std::ostringstream text;
            text << "port " << portNumber << " is above the cut-off of its " << (width ? "TE20" : "TE01")
                 << " mode at " << HertzText(settings.angularFrequency) << " (the cut-off of its "
                 << (width ? "width a = " : "height b = ") << (width ? port.SideA() : port.SideB()) << " m is "
                 << next << " Hz): that mode propagates too, but the port takes only its TE10 mode and "
                            "reflects the other.";
            warnings.WarnOnce("next mode of port " + key.str(), text.str());
        }
    }
    const double density = MeanModeDensity(port, geometry);
    if (density < kVanishingDensity) {
        std::ostringstream text;
        text << statement << ": the TE10 mode of port " << portNumber << " vanishes on the face of "
             << FaceNodes(vertexIds) << ": the port's triangles and its corners (property " << propertyId
             << ") disagree";
        warnings.WarnOnce("vanishing mode of port " + key.str(), text.str());
    }
    const double area = FlatTriangleArea(geometry);
    ModeCover& cover = (projection ? projectionModes : portModes)[portNumber];
    cover.density += density * area;
    cover.area += area;
    return lossAllowed;
}

void Ports::MakeProjectionFace(const int vertexIds[4], int propertyId, const ModelMesh& mesh,
                               const BuildPortElement& build, ProjectionFace& face)
{
    std::vector<int> ids;
    mesh.GetTriangleNodes(vertexIds, ids);
    // High-order nodes that are missing, or were made for another order,
    // would give the port element a node list it does not describe.
    const std::size_t expected = static_cast<std::size_t>((settings.elementOrder + 1) * (settings.elementOrder + 2) / 2);
    if (ids.size() != expected) {
        String message;
        message << "port projection: the face has " << ids.size() << " nodes, order " << settings.elementOrder
                << " needs " << expected << " (" << mesh.MissingNodesReason(vertexIds, false) << ")";
        throw std::invalid_argument(message);
    }
    face.geometry = mesh.NodesOf(ids);
    face.properties = mesh.ExistingProperties(propertyId);
    face.properties->SetValue(w, boost::shared_ptr<PropertyFunction<double> >(
                                     boost::make_shared<ConstantProperty<double> >(settings.angularFrequency)));
    face.element = build(&face.geometry, face.properties);
}

}  // namespace Morvek
