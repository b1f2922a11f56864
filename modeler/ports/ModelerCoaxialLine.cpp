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

#include "modeler/Modeler.h"

#include <algorithm>
#include <cmath>
#include <complex>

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
Modeler::NodeList AsFlatElementsPlaceThem(const Modeler::NodeList& nodes, std::size_t vertices, int order)
{
    static const int edges[6][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
    if (order != 2 || nodes.size() < vertices)
        return nodes;
    Modeler::NodeList placed(nodes);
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

// The share of the digits' bound on a frame's tilt that the estimate leaves
// to the held profile.
const double kDigitsTiltShare = 0.5;

// The unit normal of a face's first three nodes.
Vec3 FaceNormal(const Modeler::NodeList& geometry)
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
double OffRadii(const CoaxialPort& port, const Modeler::NodeList& geometry, std::size_t j)
{
    const Vec3 axis = FaceNormal(geometry);
    const Node& node = *geometry[j];
    const Vec3 d = {node[0] - port.centre[0], node[1] - port.centre[1], node[2] - port.centre[2]};
    const double along = boundary::Dot(d, axis);
    const Vec3 radial = {d[0] - along * axis[0], d[1] - along * axis[1], d[2] - along * axis[2]};
    const double r = boundary::Norm(radial);
    return std::min(std::abs(r - port.innerRadius), std::abs(r - port.outerRadius));
}

}  // namespace

Vec3 Modeler::HeldByWallRules(const Node& node, const Vec3& value) const
{
    // A wall node keeps only the components of its frame that are free (the
    // normal one on a conducting wall, the tangential ones on a magnetic
    // wall); a node held at zero keeps none.
    // A node that takes its field from another (a periodic slave, the
    // eliminated node of a contact pair) holds what that node holds.
    const auto frame = walls.GetLocalFrameNormals().find(static_cast<unsigned>(node.GetId()));
    if (frame == walls.GetLocalFrameNormals().end() || TakesItsFieldElsewhere(static_cast<int>(node.GetId())))
        return value;
    const bool fixed[3] = {node.GetDofX()->IsFixed(), node.GetDofY()->IsFixed(), node.GetDofZ()->IsFixed()};
    std::vector<double> axes[3];
    axes[0].assign(frame->second.begin(), frame->second.end());
    const double length = std::sqrt(axes[0][0] * axes[0][0] + axes[0][1] * axes[0][1] + axes[0][2] * axes[0][2]);
    for (double& c : axes[0])
        c /= length;
    Walls::CalculateTangents(axes[0], axes[1], axes[2]);
    Vec3 held = value;
    for (int c = 0; c < 3; ++c) {
        if (!fixed[c])
            continue;
        const double along = held[0] * axes[c][0] + held[1] * axes[c][1] + held[2] * axes[c][2];
        for (int k = 0; k < 3; ++k)
            held[k] -= along * axes[c][k];
    }
    // The written digits may tilt the frame by up to the node's entry of
    // wallDigitsTilt. That bound is the worst the rounding may do, and the
    // answer feels less of it than the held profile would (the gmsh
    // quarter turned, moved to (6, 8, 0) m and written with 6 digits keeps
    // its |S11| to 7e-4), but leaving the whole bound to the profile also
    // leaves what the wall rules take from it on the exact frames (the gmsh
    // sector of 120 degrees, warned at 0.31, fell silent when moved 9 m at
    // 6 digits): a share of it is left.
    const Vec3 lost = boundary::Difference(value, held);
    const double loss = boundary::Norm(lost);
    const auto tilt = walls.GetWallDigitsTilt().find(static_cast<int>(node.GetId()));
    const double allowed =
        tilt == walls.GetWallDigitsTilt().end() ? 0.0 : kDigitsTiltShare * tilt->second * boundary::Norm(value);
    if (!(loss > allowed))
        return value;
    for (int k = 0; k < 3; ++k)
        held[k] += lost[k] * (allowed / loss);
    return held;
}

bool Modeler::TakesItsFieldElsewhere(int id) const
{
    if (constraints.TiesNode(1, id) || constraints.TiesNode(2, id))
        return true;
    return constraints.GetContactRecords().count(static_cast<unsigned>(id)) != 0;
}

bool Modeler::OnConductingWall(const Node& node) const
{
    return walls.GetLocalFrameNormals().count(static_cast<unsigned>(node.GetId())) && node.GetDofY()->IsFixed() &&
           node.GetDofZ()->IsFixed() && !TakesItsFieldElsewhere(static_cast<int>(node.GetId()));
}

void Modeler::AddCoaxialLineVolumes(const std::vector<std::array<int, 5> >& elements)
{
    // The tetrahedra on the faces of each coaxial port: the line's static
    // field, transverse to the port's axis, at their nodes as the wall rules
    // hold it. The mesh can carry that field, so its energy bounds the
    // mesh's own cut-off from above, and it sees what the port's faces do
    // not: how the tetrahedra and the wall facets next to the port vary
    // along the line.
    CoaxialLines& lines = ports.GetCoaxialLines();
    std::map<std::array<int, 3>, double> faces;
    for (const auto& face : ports.PortFaces(false))
        if (lines.Lines().count(face.second))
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
        CoaxialLines::CoaxialLine& line = lines.Line(*port);
        std::vector<int> nodeIds;
        GetTetrahedronNodes(vertexIds, nodeIds);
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
            values.push_back(HeldByWallRules(node, {d[0] / r2, d[1] / r2, d[2] / r2}));
        }
        if (values.size() != nodeIds.size())
            continue;
        const StaticFieldEnergy volume = TetrahedronStaticFieldEnergy(nodes, settings.elementOrder, settings.curvedElements, values);
        line.volumeEnergy += volume.energy;
        line.volumeNorm += volume.norm;
    }
}

void Modeler::RecordCoaxialLineFace(const NodeList& geometry, const Properties& properties, double portNumber)
{
    const CoaxialPort port = CoaxialPort::Read(properties);
    // The profile on the face as the wall rules hold it, and as it is (for
    // polygonal conductors, whose field the round profile is not); the
    // conducting-wall vertices that lie off the port's radii tell the two
    // apart.
    const std::vector<Vec3> profile = CoaxialProfileAtNodes(
        port, settings.curvedElements ? geometry : AsFlatElementsPlaceThem(geometry, 3, settings.elementOrder), settings.elementOrder);
    std::vector<Vec3> values = profile;
    CoaxialLines::CoaxialLine& line = ports.GetCoaxialLines().Line(portNumber);
    const double edge = geometry.size() < 3 ? 0.0
                                            : boundary::ShortestSide(boundary::Coordinates(*geometry[0]),
                                                                     boundary::Coordinates(*geometry[1]),
                                                                     boundary::Coordinates(*geometry[2]));
    for (std::size_t j = 0; j < values.size() && j < geometry.size(); ++j) {
        const Node& node = *geometry[j];
        values[j] = HeldByWallRules(node, values[j]);
        if (j < 3 && OnConductingWall(node)) {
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

}  // namespace Morvek
