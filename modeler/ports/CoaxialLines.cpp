// The cut-off a nodal mesh gives a coaxial line. The line's static field
// E = r / (|r|^2 ln(b/a)) has neither divergence nor curl, but no piecewise
// polynomial field holds it exactly: the best field of the mesh keeps an
// energy lambda per unit norm, so the mesh's line carries its TEM wave with
// beta^2 = k^2 - lambda, as a guide of cut-off wave number sqrt(lambda). The
// port takes beta = k, and the line reflects where k^2 is not large against
// lambda (at low frequencies most, where the line is shorter than a
// wavelength: |S11| about lambda L / 2k). lambda falls as h^(2p) with the
// cells across the gap, and for flat elements with the facets of the walls.
// The estimate takes lambda of the profile at the nodes of the tetrahedra on
// the port's faces, as the wall rules hold it there (the normal component at
// a conducting wall's node): a field the mesh can carry, so its lambda bounds
// the mesh's own from above. The port's faces alone miss how the mesh
// varies along the line, and on a mesher's unequal facets they gave a
// quarter to a half of the mesh's lambda.
//
// The warning where that cut-off makes the answer of the line far off.

#include "modeler/ports/CoaxialLines.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <iomanip>
#include <sstream>
#include <vector>

#include <boost/make_shared.hpp>

#include "core/Variables.h"
#include "elements/CoaxialPortTEM.h"
#include "modeler/mesh/GeometricTolerance.h"

namespace Morvek {

namespace {


// The nodes where flat elements of the order take them. A flat element maps
// its vertices only, and places a second-order node at the middle of its
// edge, wherever a VEQ statement put it (on a round wall's arc, for curved
// elements): the static field it can carry is the one at those places.
// Higher orders are always created in place. Nodes within the rounding of
// their place are kept as they are.
CoaxialLines::NodeList AsFlatElementsPlaceThem(const CoaxialLines::NodeList& nodes, std::size_t vertices, int order)
{
    static const int edges[6][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
    if (order != 2 || nodes.size() < vertices)
        return nodes;
    CoaxialLines::NodeList placed(nodes);
    for (std::size_t j = vertices; j < nodes.size() && j - vertices < 6; ++j) {
        const Node& a = *nodes[static_cast<std::size_t>(edges[j - vertices][0])];
        const Node& b = *nodes[static_cast<std::size_t>(edges[j - vertices][1])];
        const Node& m = *nodes[j];
        double middle[3], off = 0.0, magnitude = 0.0;
        for (int c = 0; c < 3; ++c) {
            middle[c] = 0.5 * (a[c] + b[c]);
            off = std::max(off, std::fabs(m[c] - middle[c]));
            magnitude = std::max(magnitude, std::fabs(m[c]));
        }
        if (off > geometry::Tolerance(magnitude).Distance())
            placed[j] = boost::make_shared<Node>(m.Id, middle[0], middle[1], middle[2]);
    }
    return placed;
}

// The unit normal of a face's first three nodes.
Vec3 FaceNormal(const CoaxialLines::NodeList& geometry)
{
    Vec3 p[3];
    for (int i = 0; i < 3; ++i)
        p[i] = {(*geometry[i])[0], (*geometry[i])[1], (*geometry[i])[2]};
    const Vec3 n = boundary::Cross(boundary::Difference(p[1], p[0]), boundary::Difference(p[2], p[0]));
    const double length = boundary::Norm(n);
    if (!(length > 0.0))
        return {0.0, 0.0, 0.0};
    return {n[0] / length, n[1] / length, n[2] / length};
}

// How far node j of a port face lies off the nearer of the port's radii,
// measured from the axis through the centre along the face's normal.
double OffRadii(const CoaxialPort& port, const CoaxialLines::NodeList& geometry, std::size_t j)
{
    const Vec3 axis = FaceNormal(geometry);
    const Node& node = *geometry[j];
    const Vec3 d = {node[0] - port.centre[0], node[1] - port.centre[1], node[2] - port.centre[2]};
    const double along = boundary::Dot(d, axis);
    const Vec3 radial = {d[0] - along * axis[0], d[1] - along * axis[1], d[2] - along * axis[2]};
    const double r = boundary::Norm(radial);
    return std::min(std::abs(r - port.innerRadius), std::abs(r - port.outerRadius));
}

// A predicted reflection of a matched line above this is warned about.
const double kReflectionBound = 0.2;

// |S11| of a uniform line of length L (infinite: the largest over all
// lengths) whose wave has beta^2 = k^2 - lambda, between ports that take
// beta = k.
double LineReflection(double lambda, double k, double length)
{
    typedef std::complex<double> C;
    const C beta = std::sqrt(C(k * k - lambda, 0.0));
    if (!std::isfinite(length)) {
        if (!(lambda < k * k))
            return 1.0;
        return lambda / (2.0 * k * k - lambda);
    }
    const C z = beta / k;
    const C theta = beta * length;
    const C j(0.0, 1.0);
    const C s11 = j * (z - 1.0 / z) * std::sin(theta) / (2.0 * std::cos(theta) + j * (z + 1.0 / z) * std::sin(theta));
    return std::abs(s11);
}

}  // namespace

void CoaxialLines::AddVolumes(const std::vector<std::array<int, 5> >& elements,
                              const std::map<std::array<int, 3>, double>& portFaces, const ModelMesh& mesh,
                              const WallRules& rules)
{
    // The tetrahedra on the faces of each coaxial port: the line's static
    // field, transverse to the port's axis, at their nodes as the wall rules
    // hold it. The mesh can carry that field, so its energy bounds the
    // mesh's own cut-off from above, and it sees what the port's faces do
    // not: how the tetrahedra and the wall facets next to the port vary
    // along the line.
    std::map<std::array<int, 3>, double> faces;
    for (const auto& face : portFaces)
        if (lines.count(face.second))
            faces.insert(face);
    if (faces.empty())
        return;
    for (const auto& element : elements) {
        const int vertexIds[4] = {element[0], element[1], element[2], element[3]};
        const double* port = nullptr;
        for (int k = 0; k < 4 && !port; ++k) {
            std::array<int, 3> face;
            for (int i = 0, m = 0; i < 4; ++i)
                if (i != k)
                    face[m++] = vertexIds[i];
            const auto found = faces.find(face);
            if (found != faces.end())
                port = &found->second;
        }
        if (!port)
            continue;
        CoaxialLine& line = Line(*port);
        std::vector<int> nodeIds;
        mesh.GetTetrahedronNodes(vertexIds, nodeIds);
        NodeList nodes;
        for (int id : nodeIds)
            nodes.push_back(model->GetNode(id - 1));
        const NodeList places = settings.curvedElements ? nodes : AsFlatElementsPlaceThem(nodes, 4, settings.elementOrder);
        std::vector<Vec3> values;
        for (std::size_t j = 0; j < nodes.size(); ++j) {
            const Node& node = *nodes[j];
            const Node& at = *places[j];
            Vec3 d = {at[0] - line.centre[0], at[1] - line.centre[1], at[2] - line.centre[2]};
            const double along = boundary::Dot(d, line.axis);
            for (int c = 0; c < 3; ++c)
                d[c] -= along * line.axis[c];
            const double r2 = boundary::Dot(d, d);
            if (!(r2 > 0.0))
                break;  // a node on the axis: no static field there
            values.push_back(rules.Held(node, {d[0] / r2, d[1] / r2, d[2] / r2}));
        }
        if (values.size() != nodeIds.size())
            continue;
        const StaticFieldEnergy volume = TetrahedronStaticFieldEnergy(nodes, settings.elementOrder, settings.curvedElements, values);
        line.volumeEnergy += volume.energy;
        line.volumeNorm += volume.norm;
    }
}

void CoaxialLines::RecordFace(const NodeList& geometry, const Properties& properties, double portNumber,
                              const WallRules& rules)
{
    const CoaxialPort port = CoaxialPort::Read(properties);
    // The profile on the face as the wall rules hold it, and as it is (for
    // polygonal conductors, whose field the round profile is not); the
    // conducting-wall vertices that lie off the port's radii tell the two
    // apart.
    const std::vector<Vec3> profile = CoaxialProfileAtNodes(
        port, settings.curvedElements ? geometry : AsFlatElementsPlaceThem(geometry, 3, settings.elementOrder), settings.elementOrder);
    std::vector<Vec3> values = profile;
    CoaxialLine& line = Line(portNumber);
    const double edge = geometry.size() < 3 ? 0.0
                                            : boundary::ShortestSide(boundary::Coordinates(*geometry[0]),
                                                                     boundary::Coordinates(*geometry[1]),
                                                                     boundary::Coordinates(*geometry[2]));
    for (std::size_t j = 0; j < values.size() && j < geometry.size(); ++j) {
        const Node& node = *geometry[j];
        values[j] = rules.Held(node, values[j]);
        if (j < 3 && rules.OnConductingWall(node)) {
            const double off = OffRadii(port, geometry, j);
            line.offRadius = std::max(line.offRadius, off);
            if (off > 0.0)
                line.offEdgeShare = std::max(line.offEdgeShare, edge > 0.0 ? off / edge : HUGE_VAL);
            for (int c = 0; c < 3; ++c)
                line.digits = std::max(line.digits, geometry::WrittenDigits(node[c], geometry::kCarriedDigits));
        }
    }
    const StaticFieldEnergy face = CoaxialStaticFieldEnergy(geometry, settings.elementOrder, settings.curvedElements, values);
    const StaticFieldEnergy free = CoaxialStaticFieldEnergy(geometry, settings.elementOrder, settings.curvedElements, profile);
    line.energy += face.energy;
    line.norm += face.norm;
    line.freeEnergy += free.energy;
    line.freeNorm += free.norm;
    line.waveNumber = port.omega * std::sqrt(port.epsilonR * port.muR * ElementConstants::Mu0TimesEps0);
    line.centre = {{port.centre[0], port.centre[1], port.centre[2]}};
    if (line.faces == 0)
        line.axis = FaceNormal(geometry);
    ++line.faces;
}

bool CoaxialLines::WarnCoaxialLineCutOff()
{
    bool lossAllowed = false;
    if (lines.empty())
        return lossAllowed;
    // Vertices of a round conductor lie on its radius to the rounding of
    // their coordinates and of the port's centre, bounded by the shortest
    // edge of their face.
    const double magnitude = geometry::LargestMagnitude(*model);
    for (const auto& entry : lines) {
        const CoaxialLine& line = entry.second;
        if (!(line.norm > 0.0) || !(line.waveNumber > 0.0))
            continue;
        // The profile as the mesh next to the port holds it bounds the mesh's
        // cut-off from above; the port's faces alone miss how the mesh
        // varies along the line. The round line's profile is no field of a
        // polygonal conductor, whose wall the rules hold elsewhere: there
        // the profile itself on the port's faces gives the estimate, as it
        // always did.
        const bool round = line.offRadius <= geometry::Tolerance(magnitude, line.digits).Distance() &&
                           (line.offRadius <= geometry::Tolerance(magnitude, geometry::kFewestDigits).Distance() ||
                            line.offEdgeShare <= geometry::kEdgeShare);
        const double volume = line.volumeNorm > 0.0 ? line.volumeEnergy / line.volumeNorm : 0.0;
        const double lambda =
            round ? std::max(line.energy / line.norm, volume) : line.freeEnergy / line.freeNorm;
        // The line runs to the nearest other coaxial port.
        double length = INFINITY;
        double nearest = 0.0;
        for (const auto& other : lines) {
            if (other.first == entry.first)
                continue;
            double d2 = 0.0;
            for (int c = 0; c < 3; ++c)
                d2 += (other.second.centre[c] - line.centre[c]) * (other.second.centre[c] - line.centre[c]);
            if (std::sqrt(d2) < length) {
                length = std::sqrt(d2);
                nearest = other.first;
            }
        }
        // lambda is the mesh's, whatever the frequency: the sweep's other
        // frequencies see it as this one does, with k in proportion to w.
        const double reflection = LineReflection(lambda, line.waveNumber, length);
        std::vector<double> off;  // the frequencies of the build whose answer is off
        double worst = 0.0, worstAt = settings.angularFrequency;
        for (const double omega : settings.sweepFrequencies.empty() ? std::vector<double>{settings.angularFrequency} : settings.sweepFrequencies) {
            const double r = LineReflection(lambda, line.waveNumber * omega / settings.angularFrequency, length);
            if (!(r > kReflectionBound))
                continue;
            off.push_back(omega);
            if (r > worst) {
                worst = r;
                worstAt = omega;
            }
        }
        // Beyond the bound the mesh's line is no lossless TEM line to the
        // ports.
        if (reflection > kReflectionBound)
            lossAllowed = true;
        if (off.empty())
            continue;
        // The cut-off frequency of the mesh's line, in its filling.
        const double cutOff = Hertz(settings.angularFrequency * std::sqrt(lambda) / line.waveNumber);
        std::ostringstream text;
        text << std::setprecision(3) << "coaxial port " << entry.first
             << ": the mesh of its faces gives the line a cut-off near " << cutOff
             << " Hz, where a coaxial line has none; ";
        if (settings.sweepFrequencies.size() > 1)
            text << "from " << Hertz(off.front()) << " to " << Hertz(off.back()) << " Hz (" << off.size() << " of the "
                 << settings.sweepFrequencies.size() << " frequencies of the sweep from " << Hertz(settings.sweepFrequencies.front())
                 << " to " << Hertz(settings.sweepFrequencies.back()) << " Hz)";
        else
            text << "at " << Hertz(worstAt) << " Hz";
        text << " a matched line's answer would be off by up to |S11| " << worst;
        if (settings.sweepFrequencies.size() > 1)
            text << " (at " << Hertz(worstAt) << " Hz)";
        if (std::isfinite(length))
            text << " over the " << length << " m to coaxial port " << nearest;
        text << " (more the lower the frequency): take more cells across the gap or a higher element "
                "order (curved elements for round conductors)";
        std::ostringstream key;
        key << "coaxial cut-off of port " << entry.first;
        warnings.WarnOnce(key.str(), text.str());
    }
    return lossAllowed;
}

}  // namespace Morvek
