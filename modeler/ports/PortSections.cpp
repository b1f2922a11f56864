// The sections of the ports and the checks of their faces against them.

#include "modeler/ports/PortSections.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "core/Variables.h"
#include "elements/CoaxialPortTEM.h"
#include "elements/RWPortTE10.h"
#include "modeler/mesh/BoundaryGeometry.h"
#include "modeler/mesh/GeometricTolerance.h"

namespace Morvek {

namespace {

using boundary::Cross;
using boundary::Difference;
using boundary::Dot;
using boundary::NodeIdsText;
using boundary::Norm;
typedef std::array<double, 3> Xyz;
typedef PortSection Section;

// Beyond the rounding, a node off its port's plane or section by up to this
// fraction of the port's size is warned about (a coordinate typed a little
// off, a mesh slightly larger than the section); further off, the layout is
// at fault and the run stops.
const double kGrossFraction = 0.05;

// A polygonal conductor's facets lie inside the circle through its vertices
// by up to half the radius (a triangle's): a node further in, or one that
// no straight run of the faces' outline joins to the circle, is no facet's.
const double kFacetDepth = 0.5;

// The faces whose normals lie within 10 degrees of the principal direction
// of a coaxial port's face normals give its plane.
const double kPlaneCosine = 0.984807753012208;

// The faces of a waveguide port cover its section, or a half or a quarter
// of it in a symmetric part, to this fraction of it beyond the rounding
// along its edges.
const double kAreaFraction = 1e-3;

// Relative difference up to which a tetrahedron's permittivity or
// permeability is its port's.
const double kMaterialFraction = 1e-4;

Xyz Coordinates(Model& model, int id) { return boundary::NodeCoordinates(model, id); }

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

// The annulus of a coaxial port; its plane is fitted to its faces.
Section CoaxialSection(const CoaxialPort& port)
{
    Section section;
    section.coaxial = true;
    section.origin = port.centre;
    section.inner = port.innerRadius;
    section.outer = port.outerRadius;
    section.size = port.outerRadius;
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

// How far the point, taken to lie in the plane of a waveguide port, is
// outside its parallelogram along the sides; 0 inside.
double OutsideParallelogram(const Section& section, const Xyz& p)
{
    // The coordinates (s, t) of d = s A + t B from the Gram system.
    const Xyz d = Difference(p, section.origin);
    const double aa = Dot(section.sideA, section.sideA), ab = Dot(section.sideA, section.sideB);
    const double bb = Dot(section.sideB, section.sideB);
    const double da = Dot(d, section.sideA), db = Dot(d, section.sideB);
    const double det = aa * bb - ab * ab;
    const double la = std::sqrt(aa), lb = std::sqrt(bb);
    const double s = (da * bb - db * ab) / det * la;
    const double t = (db * aa - da * ab) / det * lb;
    return std::max(std::max(0.0, std::max(-s, s - la)), std::max(-t, t - lb));
}

// The rounding of a face's nodes: the section's, bounded by the face's
// shortest edge.
double FaceRounding(const Section& section, const Xyz p[3])
{
    return geometry::AtEdge(section.rounding, section.magnitude, boundary::ShortestSide(p[0], p[1], p[2]));
}

// Whether the point, taken to lie in the plane, is inside the section to
// the rounding.
bool InsideSection(const Section& section, const Xyz& p, double tolerance)
{
    if (section.coaxial) {
        const double r = AxisDistance(section, p);
        return r >= section.inner - tolerance && r <= section.outer + tolerance;
    }
    return OutsideParallelogram(section, p) <= tolerance;
}

// Whether a face lies in the section: its vertices in the plane and inside
// the section to the rounding, and the face along the plane. A face that
// only touches the plane with an edge, at right angles to it (a wall or a
// symmetry face along the port's outline), is not in it, however thin the
// layer of elements next to the port.
bool LiesInSection(Model& model, const Section& section, const std::array<int, 3>& face)
{
    Xyz p[3];
    for (int i = 0; i < 3; ++i)
        p[i] = Coordinates(model, face[i]);
    const double rounding = FaceRounding(section, p);
    for (int i = 0; i < 3; ++i)
        if (!(PlaneDistance(section, p[i]) <= rounding) || !InsideSection(section, p[i], rounding))
            return false;
    const Xyz n = Cross(Difference(p[1], p[0]), Difference(p[2], p[0]));
    // Nearer the port's normal than its plane.
    return std::fabs(Dot(n, section.normal)) > std::sqrt(0.5) * Norm(n);
}

// The normal of the plane that a coaxial port's faces share: the principal
// direction of their area-weighted normals (a face out of the plane turns
// it little), refined as the mean normal of the faces within 10 degrees of
// it. The normal of the first face alone, taken to the centre, would carry
// its rounding multiplied by the radius over the face's size.
Xyz FittedNormal(Model& model, const std::vector<std::array<int, 3> >& faces)
{
    std::vector<Xyz> normals;  // twice the area times the unit normal
    double m[3][3] = {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};
    for (const std::array<int, 3>& face : faces) {
        const Xyz a = Coordinates(model, face[0]);
        const Xyz n = Cross(Difference(Coordinates(model, face[1]), a), Difference(Coordinates(model, face[2]), a));
        const double length = Norm(n);
        if (!(length > 0.0))
            continue;
        normals.push_back(n);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                m[i][j] += n[i] * n[j] / length;  // sum of area n n^T
    }
    // Power iteration from the column of the largest diagonal entry, which
    // holds at least a third of the principal direction.
    int k = 0;
    for (int i = 1; i < 3; ++i)
        if (m[i][i] > m[k][k])
            k = i;
    Xyz v = Unit(Xyz{m[0][k], m[1][k], m[2][k]});
    for (int step = 0; step < 50; ++step) {
        const Xyz next = Unit(Xyz{Dot(Xyz{m[0][0], m[0][1], m[0][2]}, v), Dot(Xyz{m[1][0], m[1][1], m[1][2]}, v),
                                  Dot(Xyz{m[2][0], m[2][1], m[2][2]}, v)});
        if (next == Xyz{0.0, 0.0, 0.0})
            break;
        v = next;
    }
    Xyz mean{0.0, 0.0, 0.0};
    for (const Xyz& n : normals) {
        const double along = Dot(n, v);
        if (std::fabs(along) < kPlaneCosine * Norm(n))
            continue;
        for (int i = 0; i < 3; ++i)
            mean[i] += along > 0.0 ? n[i] : -n[i];
    }
    const Xyz refined = Unit(mean);
    return refined == Xyz{0.0, 0.0, 0.0} ? v : refined;
}

// The edges that only one face of a port has, as each node's neighbours
// along them: the outline of the port's faces.
typedef std::map<int, std::vector<int> > Outline;

Outline FaceOutline(const std::vector<std::array<int, 3> >& faces)
{
    std::map<std::pair<int, int>, int> edges;
    for (const std::array<int, 3>& face : faces)
        for (int i = 0; i < 3; ++i)
            ++edges[std::minmax(face[i], face[(i + 1) % 3])];
    Outline outline;
    for (const auto& edge : edges) {
        if (edge.second != 1)
            continue;
        outline[edge.first.first].push_back(edge.first.second);
        outline[edge.first.second].push_back(edge.first.first);
    }
    return outline;
}

double LineDistance(const Xyz& p, const Xyz& a, const Xyz& b)
{
    const Xyz along = Unit(Difference(b, a));
    const Xyz d = Difference(p, a);
    const double t = Dot(d, along);
    return std::sqrt(std::max(0.0, Dot(d, d) - t * t));
}

// Whether a node inside a coaxial port's inner radius lies on a facet of a
// polygonal conductor: the outline runs straight through it both ways to a
// node on the circle (a vertex of the polygon), or to where it turns onto a
// line through the axis (the cut of a symmetric part); the nodes carry the
// given rounding.
bool OnFacet(Model& model, const Section& section, const Outline& outline, int node, double tolerance)
{
    const auto start = outline.find(node);
    if (start == outline.end() || start->second.size() != 2)
        return false;
    const Xyz p = Coordinates(model, node);
    for (int first : start->second) {
        int previous = node, current = first;
        // A first edge along a line through the axis is the cut itself.
        bool reached = LineDistance(section.origin, p, Coordinates(model, first)) <= 4.0 * tolerance;
        // A straight run is no longer than the outline.
        for (std::size_t step = 0; step < outline.size() && !reached; ++step) {
            const Xyz c = Coordinates(model, current);
            if (std::fabs(AxisDistance(section, c) - section.inner) <= tolerance) {
                reached = true;
                break;
            }
            const auto around = outline.find(current);
            if (around == outline.end() || around->second.size() != 2)
                break;
            const int next = around->second[0] == previous ? around->second[1] : around->second[0];
            const Xyz n = Coordinates(model, next);
            // The run's direction from its first node, known the better the
            // longer the run: rounding moves a node off it by a few times
            // the tolerance.
            if (LineDistance(n, p, c) > 4.0 * tolerance) {
                reached = LineDistance(section.origin, c, n) <= 4.0 * tolerance;
                break;
            }
            previous = current;
            current = next;
        }
        if (!reached)
            return false;
    }
    return true;
}

const char* PortStatement(bool coaxial, bool projection)
{
    if (coaxial)
        return projection ? "PCOP" : "COP";
    return projection ? "PRWP" : "RWP";
}

std::string HertzText(double omega)
{
    std::ostringstream text;
    text << Hertz(omega) << " Hz";
    return text.str();
}

}  // namespace

void PortSections::Clear()
{
    portSections.clear();
    projectionSections.clear();
}

void PortSections::CheckPortFaceSection(const char* statement, const int vertexIds[4], int propertyId,
                                   const Properties& properties, double portNumber, bool projection)
{
    const bool coaxial = std::string(statement) == "COP" || std::string(statement) == "PCOP";
    std::map<double, Section>& sections = projection ? projectionSections : portSections;
    auto known = sections.find(portNumber);
    if (known == sections.end()) {
        Section section = coaxial ? CoaxialSection(CoaxialPort::Read(properties))
                                  : WaveguideSection(WaveguidePort::Read(properties));
        // Corners along one line span no section to hold the faces to.
        if (!coaxial && section.normal == Xyz{0.0, 0.0, 0.0})
            return;
        section.propertyId = propertyId;
        section.magnitude = geometry::LargestMagnitude(*model);
        known = sections.emplace(portNumber, section).first;
    }
    Section& section = known->second;
    // The allowance follows the digits of the faces seen so far.
    const std::array<int, 3> vertices = {{vertexIds[0], vertexIds[1], vertexIds[2]}};
    if (section.rounding == 0.0 || section.digits < geometry::kCarriedDigits) {
        section.digits = geometry::CarriedDigits(*model, vertices, section.digits);
        section.rounding = geometry::Tolerance(section.magnitude, section.digits).Distance();
    }
    const Xyz a = Coordinates(*model, vertexIds[0]);
    const Xyz b = Coordinates(*model, vertexIds[1]);
    const Xyz c = Coordinates(*model, vertexIds[2]);
    section.area += 0.5 * Norm(Cross(Difference(b, a), Difference(c, a)));
    section.shortestEdge = std::min(section.shortestEdge, boundary::ShortestSide(a, b, c));
    section.faces.push_back({{vertexIds[0], vertexIds[1], vertexIds[2]}});
    // A coaxial port's plane is known once all its faces are.
    if (!section.coaxial)
        CheckPortFace(section, statement, vertexIds, portNumber, nullptr);
}

void PortSections::CheckPortFace(const PortSection& section, const char* statement, const int* vertexIds,
                            double portNumber, const std::map<int, std::vector<int> >* outline)
{
    Xyz p[3];
    for (int i = 0; i < 3; ++i)
        p[i] = Coordinates(*model, vertexIds[i]);
    const double gross = kGrossFraction * section.size;
    const double rounding = FaceRounding(section, p);
    const std::string faceText = NodeIdsText(vertexIds, 3);
    std::ostringstream port, property;
    port << "port " << portNumber;
    property << "property " << section.propertyId;

    // The node farthest off the plane beyond the rounding.
    int worst = -1;
    double worstExcess = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double excess = PlaneDistance(section, p[i]) - rounding;
        if (excess > worstExcess) {
            worst = i;
            worstExcess = excess;
        }
    }
    if (worst >= 0) {
        const std::string plane =
            section.coaxial ? "the plane of " + port.str() + " through its centre (" + property.str() +
                                  ": COMPLEX_IBC, COMPLEX_IBC_2o)"
                            : "the plane of the corners of " + port.str() + " (" + property.str() +
                                  ": COMPLEX_IBC, COMPLEX_IBC_2o, COMPLEX_NEUMANN_FLOW)";
        std::ostringstream text;
        if (worstExcess > gross) {
            text << statement << ": the face of " << faceText << " does not lie in " << plane << ": node "
                 << vertexIds[worst] << " is " << PlaneDistance(section, p[worst]) << " m from it";
            throw std::invalid_argument(text.str());
        }
        text << statement << ": node " << vertexIds[worst] << " of the face of " << faceText << " is "
             << PlaneDistance(section, p[worst]) << " m from " << plane
             << ", more than the rounding of its coordinates: is a node or the port "
             << (section.coaxial ? "centre" : "corner") << " misplaced?";
        warnings.WarnOnce("plane of " + port.str(), text.str());
    }

    // The node farthest outside the section beyond the rounding; inside a
    // coaxial port's inner radius, the node of a faceted conductor may lie
    // by a facet's sagitta.
    worst = -1;
    worstExcess = 0.0;
    bool inside = false;
    for (int i = 0; i < 3; ++i) {
        const double tolerance = rounding;
        double excess = 0.0;
        bool in = false;
        if (section.coaxial) {
            const double r = AxisDistance(section, p[i]);
            in = section.inner - tolerance - r > 0.0;
            excess = in ? section.inner - tolerance - r : r - section.outer - tolerance;
        } else {
            excess = OutsideParallelogram(section, p[i]) - tolerance;
        }
        if (excess > worstExcess) {
            worst = i;
            worstExcess = excess;
            inside = in;
        }
    }
    if (worst < 0)
        return;
    const double r = AxisDistance(section, p[worst]);
    // Inside the inner radius, a node is a facet's when the outline runs
    // straight from it to the circle; a node that is no facet's is warned
    // about within the band, like one beyond the outer radius.
    const bool facet = inside && r >= kFacetDepth * section.inner - rounding && outline &&
                       OnFacet(*model, section, *outline, vertexIds[worst], rounding);
    const bool fault = inside ? r < kFacetDepth * section.inner - rounding || (!facet && worstExcess > gross)
                              : worstExcess > gross;
    std::ostringstream text;
    if (fault) {
        text << statement << ": the face of " << faceText;
        if (section.coaxial)
            text << " lies outside the annulus of " << port.str() << " between its radii " << section.inner
                 << " m and " << section.outer << " m (" << property.str() << ": COMPLEX_NEUMANN_FLOW): node "
                 << vertexIds[worst] << " is " << r << " m from its axis";
        else
            text << " lies outside the section that the corners of " << port.str() << " span (" << property.str()
                 << ": COMPLEX_IBC, COMPLEX_IBC_2o, COMPLEX_NEUMANN_FLOW): node " << vertexIds[worst] << " at ("
                 << p[worst][0] << ", " << p[worst][1] << ", " << p[worst][2] << ") is "
                 << OutsideParallelogram(section, p[worst]) << " m outside it";
        throw std::invalid_argument(text.str());
    }
    text << statement << ": node " << vertexIds[worst] << " of the face of " << faceText << " is ";
    std::string key;
    if (!section.coaxial) {
        text << OutsideParallelogram(section, p[worst]) << " m outside the section that the corners of "
             << port.str() << " span (" << property.str()
             << ": COMPLEX_IBC, COMPLEX_IBC_2o, COMPLEX_NEUMANN_FLOW), more than the rounding of its "
                "coordinates: is a node or a corner misplaced?";
        key = "section of ";
    } else if (facet) {
        text << r << " m from the axis of " << port.str() << ", " << section.inner - r
             << " m inside its inner radius " << section.inner << " m on a flat facet of the conductor ("
             << property.str() << ": COMPLEX_NEUMANN_FLOW): the port's TEM mode is that of a round one";
        key = "inner radius of ";
    } else if (inside) {
        text << r << " m from the axis of " << port.str() << ", " << section.inner - r
             << " m inside its inner radius " << section.inner << " m (" << property.str()
             << ": COMPLEX_NEUMANN_FLOW), more than the rounding of its coordinates: is a node, the centre or the "
                "radius misplaced?";
        key = "inner radius of ";
    } else {
        text << r << " m from the axis of " << port.str() << ", " << r - section.outer
             << " m beyond its outer radius " << section.outer << " m (" << property.str()
             << ": COMPLEX_NEUMANN_FLOW): is a node or the radius misplaced?";
        key = "outer radius of ";
    }
    warnings.WarnOnce(key + port.str(), text.str());
}

void PortSections::CheckPortSections(bool projection, const std::map<Face, double>& faces,
                                     const std::vector<Face>& boundaryFaces,
                                     const std::vector<int>& boundaryFaceProperties)
{
    std::map<double, Section>& sections = projection ? projectionSections : portSections;
    for (auto& entry : sections) {
        const double portNumber = entry.first;
        Section& section = entry.second;
        const char* statement = PortStatement(section.coaxial, projection);
        std::ostringstream port, property;
        port << "port " << portNumber;
        property << "property " << section.propertyId;
        const Properties& properties = *model->GetProperties(section.propertyId);
        double epsilonR = 1.0, muR = 1.0;
        // The rounding of the faces as a whole, bounded by their shortest edge.
        const double rounding = geometry::AtEdge(section.rounding, section.magnitude, section.shortestEdge);
        if (section.coaxial) {
            section.normal = FittedNormal(*model, section.faces);
            const Outline outline = FaceOutline(section.faces);
            for (const std::array<int, 3>& face : section.faces)
                CheckPortFace(section, statement, face.data(), portNumber, &outline);
            // The radii the faces reach: a faceted conductor's vertices lie
            // on its circle, its facets inside.
            double nearest = section.outer, farthest = section.inner;
            for (const std::array<int, 3>& face : section.faces) {
                for (int id : face) {
                    const double r = AxisDistance(section, Coordinates(*model, id));
                    nearest = std::min(nearest, r);
                    farthest = std::max(farthest, r);
                }
            }
            if (nearest > section.inner + rounding || farthest < section.outer - rounding) {
                std::ostringstream text;
                text << statement << ": the faces of " << port.str() << " reach from " << nearest << " m to "
                     << farthest << " m from its axis, but its radii are " << section.inner << " m and "
                     << section.outer << " m (" << property.str()
                     << ": COMPLEX_NEUMANN_FLOW): the port's TEM mode is not the line's (are the radii those "
                        "of the mesh?)";
                warnings.WarnOnce("reach of " + port.str(), text.str());
            }
            const CoaxialPort line = CoaxialPort::Read(properties);
            epsilonR = line.epsilonR;
            muR = line.muR;
        } else {
            // A symmetric part's port covers a half or a quarter of the
            // section. Rounding moves a node or a corner across the outline
            // by up to half a unit in each of two coordinates, under a fifth
            // of the allowance: the outlines of the faces and of the corners
            // each move by that, and the areas differ by up to the perimeter
            // times half the allowance.
            const double area = Norm(Cross(section.sideA, section.sideB));
            const double slack = (Norm(section.sideA) + Norm(section.sideB)) * rounding;
            bool covered = false;
            for (double part : {1.0, 0.5, 0.25})
                covered = covered || std::fabs(section.area - part * area) <= part * kAreaFraction * area + slack;
            if (!covered) {
                std::ostringstream text;
                text << statement << ": the faces of " << port.str() << " cover " << section.area
                     << " m^2, but the section that its corners span is " << area << " m^2 (" << property.str()
                     << ": COMPLEX_IBC, COMPLEX_IBC_2o, COMPLEX_NEUMANN_FLOW), nor a half or a quarter of it "
                        "as in a symmetric part: the port's TE10 mode is not the guide's (are the corners those "
                        "of the mesh?)";
                warnings.WarnOnce("area of " + port.str(), text.str());
            }
        }
        // The material of the tetrahedra on the port's faces.
        int fillingId = 0;
        double fillingEps = 1.0, fillingMu = 1.0;
        for (const std::array<int, 3>& face : section.faces) {
            std::array<int, 3> sorted = face;
            std::sort(sorted.begin(), sorted.end());
            const auto at = std::lower_bound(boundaryFaces.begin(), boundaryFaces.end(), sorted);
            if (at == boundaryFaces.end() || *at != sorted)
                continue;
            const int id = boundaryFaceProperties[static_cast<std::size_t>(at - boundaryFaces.begin())];
            const boost::shared_ptr<Properties> filling = model->GetProperties(id);
            if (!filling)
                continue;
            const double eps = filling->GetValue(epsilon_real), mu = filling->GetValue(mu_real);
            if (std::fabs(eps - epsilonR) > kMaterialFraction * std::fabs(epsilonR) ||
                std::fabs(mu - muR) > kMaterialFraction * std::fabs(muR)) {
                fillingId = id;
                fillingEps = eps;
                fillingMu = mu;
                break;
            }
        }
        if (fillingId != 0) {
            std::ostringstream text;
            if (section.coaxial)
                text << statement << ": " << port.str() << " gives its line eps_r " << epsilonR << " and mu_r "
                     << muR << " (" << property.str() << ": COMPLEX_NEUMANN_FLOW), but the tetrahedra on its "
                     << "faces have eps_r " << fillingEps << " and mu_r " << fillingMu << " (property "
                     << fillingId << "): the port's TEM mode is not the line's";
            else
                text << statement << ": the tetrahedra on the faces of " << port.str() << " have eps_r "
                     << fillingEps << " and mu_r " << fillingMu << " (property " << fillingId
                     << "), but a TE10 port takes its guide as empty (vacuum): it matches only a vacuum-filled "
                        "guide and reflects a filled one";
            warnings.WarnOnce("material of " + port.str(), text.str());
        }
        if (!section.coaxial)
            WarnBelowCutOff(portNumber, section.propertyId, fillingEps, fillingMu, fillingId);
    }
    WarnPortsMissingFaces(projection, faces, boundaryFaces);
}

void PortSections::WarnPortsMissingFaces(bool projection, const std::map<Face, double>& faces,
                                         const std::vector<Face>& boundaryFaces)
{
    const std::map<double, Section>& sections = projection ? projectionSections : portSections;
    for (const auto& entry : sections) {
        const double port = entry.first;
        const Section& section = entry.second;
        for (const std::array<int, 3>& face : boundaryFaces) {
            if (!LiesInSection(*model, section, face))
                continue;
            const auto given = faces.find(face);
            if (given != faces.end() && given->second == port)
                continue;
            std::ostringstream key, text;
            key << (projection ? "projection" : "port") << " faces of port " << port;
            text << PortStatement(section.coaxial, projection) << ": port " << port << " leaves out the boundary "
                 << "face of " << NodeIdsText(face.data(), 3) << ", which lies in its section: the port takes "
                 << "only part of the field there (a port face left out?)";
            warnings.WarnOnce(String(key.str()), String(text.str()));
            break;
        }
    }
}

void PortSections::WarnBelowCutOff(double portNumber, int propertyId, double epsilonR, double muR, int fillingId)
{
    const WaveguidePort port = WaveguidePort::Read(*model->GetProperties(propertyId));
    if (port.PropagationTerm().real() == 0.0)
        return;
    const double lightSpeed = 1.0 / std::sqrt(ElementConstants::Mu0TimesEps0);
    const double cutOff = lightSpeed / (2.0 * port.SideA());
    std::ostringstream text;
    text << "port " << portNumber << " is below the cut-off of its TE10 mode at " << HertzText(settings.angularFrequency)
         << " (the cut-off of its width a = " << port.SideA() << " m is " << cutOff
         << " Hz): the mode does not propagate.";
    // A filled guide propagates below the vacuum cut-off, which the port
    // takes: the filling is the cause, not the frequency. Below the cut-off
    // at every frequency of the sweep, but above the one its height would
    // have: the corners are likely swapped.
    const double filledCutOff = cutOff / std::sqrt(epsilonR * muR);
    const double highest = Hertz(std::max(settings.angularFrequency, settings.sweepTop));
    if (fillingId != 0 && Hertz(settings.angularFrequency) > filledCutOff)
        text << " The tetrahedra on its faces have eps_r " << epsilonR << " and mu_r " << muR << " (property "
             << fillingId << "), in which the guide propagates above " << filledCutOff
             << " Hz, but a TE10 port takes its guide as empty (vacuum).";
    else if (highest < cutOff && highest > lightSpeed / (2.0 * port.SideB()))
        text << " Its height b = " << port.SideB() << " m is the wider side: are its corners swapped? "
             << "COMPLEX_NEUMANN_FLOW of property " << propertyId
             << " gives first the corner at the end of the height b (the field direction), then the "
                "corner at the end of the width a.";
    else
        text << " Frequencies are angular, in rad/s (2 pi times the frequency in Hz).";
    std::ostringstream key;
    key << "cut-off of port " << portNumber;
    warnings.WarnOnce(key.str(), text.str());
}

}  // namespace Morvek
