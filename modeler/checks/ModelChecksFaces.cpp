// The faces of the mesh against the statements that name faces: a wall,
// port or boundary face must be a face of a volume element; a closed shell
// of boundary faces inside the mesh without any boundary condition is a
// hole; a port projected on a boundary face without a condition has an
// open end.

#include "modeler/checks/ModelChecks.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <cstring>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include "modeler/checks/PlaneIndex.h"
#include "modeler/mesh/BoundaryGeometry.h"

namespace Morvek {

namespace {

using boundary::Cross;
using boundary::Difference;
using boundary::Dot;
using boundary::Vec3;
typedef std::array<int, 3> Face;

// How many faces of a hole its warning names.
const std::size_t kNamedHoleFaces = 6;
// How many pieces of a mesh in pieces its warning names.
const std::size_t kNamedPieces = 4;
// Faces without a condition joined over at most this many planes are named
// plane by plane; their warning names this many planes or surfaces.
const std::size_t kNamedBarePlanes = 3;
const std::size_t kNamedBareParts = 4;

// A shell encloses a cavity where its signed volume is below minus this
// fraction of the cube of its extent: rounding leaves a closed surface's
// volume at 1e-16 of that, and a cavity of one element is far above it.
const double kCavityVolume = 1e-12;

// The keywords of the walls, then of the ports, whose statements on a face
// are checked against each other.
const char* const kFaceStatementKeywords[] = {"PEC", "PMC", "SPEC", "TEPMC", "RWP", "COP", "PRWP", "PCOP"};
const int kWallKeywords = 4;

int FaceStatementKeyword(const char* keyword)
{
    for (int k = 0; k < 8; ++k)
        if (std::strcmp(keyword, kFaceStatementKeywords[k]) == 0)
            return k;
    return -1;
}

// The orders in which a statement may write a face's sorted vertices, and
// the mark of a statement whose text is kept whole.
const int kOrders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
const std::uint8_t kTextKeptWhole = 255;

// The order of the statement's three node ids among the face's sorted
// vertices, or -1 where it is not written as just those three in the
// keyword's usual form (walls as a list, ports not).
int WrittenOrder(const ModelChecks::FaceStatementSource& statement, const Face& face)
{
    const bool wall = FaceStatementKeyword(statement.keyword) < kWallKeywords;
    if (statement.nodeCount != 3 || statement.nodeList != wall || (wall && statement.hasProperty))
        return -1;
    for (int k = 0; k < 6; ++k) {
        bool same = true;
        for (int i = 0; i < 3 && same; ++i)
            same = statement.nodes[i] == face[static_cast<std::size_t>(kOrders[k][i])];
        if (same)
            return k;
    }
    return -1;
}

bool IsFaceOf(const std::vector<Face>& faces, const Face& face)
{
    return std::binary_search(faces.begin(), faces.end(), face);
}

// Vertices on one line are no face; the statements name that themselves.
bool SpansNoArea(Model& model, const std::array<int, 3>& ids)
{
    const Vec3 p0 = boundary::NodeCoordinates(model, ids[0]);
    const Vec3 a = Difference(boundary::NodeCoordinates(model, ids[1]), p0);
    const Vec3 b = Difference(boundary::NodeCoordinates(model, ids[2]), p0);
    return boundary::IsDegenerate(Cross(b, a), a, b);
}

// What the message says of a face that no element has, after the statement
// (or the statement as written and where it stands).
std::string NoFaceText(const std::string& statement, const std::array<int, 3>& given)
{
    std::ostringstream text;
    text << statement << ": the " << boundary::NodeIdsText(given.data(), 3)
         << " are no face of any volume element (VE) of the mesh: a wall, port or boundary face "
            "must be a face of a tetrahedron (is a node id wrong?)";
    return text.str();
}

// Union-find over the faces of the boundary.
int Root(std::vector<int>& parent, int i)
{
    while (parent[static_cast<std::size_t>(i)] != i) {
        int& up = parent[static_cast<std::size_t>(i)];
        up = parent[static_cast<std::size_t>(up)];
        i = up;
    }
    return i;
}

// The faces joined where they share an edge: the indices of each group of
// faces, keyed by a representative.
std::map<int, std::vector<std::size_t> > JoinedByEdges(const std::vector<Face>& faces)
{
    std::vector<int> parent(faces.size());
    std::iota(parent.begin(), parent.end(), 0);
    std::map<std::pair<int, int>, int> edgeFace;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        for (int e = 0; e < 3; ++e) {
            const int u = faces[i][static_cast<std::size_t>(e)], v = faces[i][static_cast<std::size_t>((e + 1) % 3)];
            const auto known = edgeFace.emplace(std::make_pair(std::min(u, v), std::max(u, v)), static_cast<int>(i));
            if (!known.second)
                parent[static_cast<std::size_t>(Root(parent, static_cast<int>(i)))] = Root(parent, known.first->second);
        }
    }
    std::map<int, std::vector<std::size_t> > groups;
    for (std::size_t i = 0; i < faces.size(); ++i)
        groups[Root(parent, static_cast<int>(i))].push_back(i);
    return groups;
}

}  // namespace

void ModelChecks::CheckMeshPass()
{
    // The contact statements that follow the pass check their faces' sides.
    const MeshElements::CheckedLists lists = meshElements.PassLists();
    CheckMeshElements(lists);
    CheckPendingFaces(lists.elements, lists.places);
}

ModelChecks::StatementReading ModelChecks::NoteFaceStatement(const FaceStatementSource& statement, bool condition,
                                                             const std::function<String()>& source)
{
    const Face face = boundary::SortedFace(statement.nodes);
    const std::array<int, 3> given = {statement.nodes[0], statement.nodes[1], statement.nodes[2]};
    const std::string keyword(statement.keyword);
    const bool wall = keyword == "PEC" || keyword == "PMC" || keyword == "SPEC" || keyword == "TEPMC";
    if (meshElements.MeshFaces().empty())
        pendingFaces.push_back(PendingFace{face, given, source(), wall});
    else if (!IsFaceOf(meshElements.MeshFaces(), face) && !SpansNoArea(model, given))
        throw std::invalid_argument(
            NoFaceText(statement.keyword, given) +
            (!wall ? std::string()
             : meshElements.StepElements().empty()
                 ? ElementNearFaceText(given, meshElements.PassedElements(), meshElements.PassedPlaces())
                 : ElementNearFaceText(given, meshElements.StepElements(), meshElements.StepPlaces())));
    if (condition)
        conditionFaces.insert(face);
    if (keyword == "FF" || keyword == "GRC")
        RefuseBoundaryFaceGivenTwice(statement, face);
    return CheckWallOnPortFace(statement, face, source);
}

void ModelChecks::RefuseBoundaryFaceGivenTwice(const FaceStatementSource& statement, const Face& face)
{
    // The side files of a sweep give the faces again at every step, after
    // the step's own faces are forgotten.
    const std::string keyword(statement.keyword);
    const int property = statement.hasProperty ? statement.propertyId : 0;
    const auto given = stepChecks.boundaryFaces.emplace(std::make_pair(keyword, face), property);
    if (given.second)
        return;
    const bool robin = keyword == "GRC";
    const char* const condition = robin ? "Robin condition" : "absorbing condition";
    std::ostringstream message;
    message << keyword << ": the face of " << boundary::NodeIdsText(statement.nodes, 3);
    if (robin && given.first->second != property)
        message << " is given for property " << given.first->second << " and for property " << property
                << "; a face given twice counts twice in the " << condition << ": give it once, with the "
                << "property meant";
    else
        message << " is given twice" << (robin ? " for property " + std::to_string(property) : std::string())
                << "; a face given twice counts twice in the " << condition;
    throw std::invalid_argument(message.str());
}

ModelChecks::StatementReading ModelChecks::CheckWallOnPortFace(const FaceStatementSource& statement,
                                                               const Face& face,
                                                               const std::function<String()>& source)
{
    const int keyword = FaceStatementKeyword(statement.keyword);
    if (keyword < 0)
        return StatementReading::First;
    const bool wall = keyword < kWallKeywords;
    // The statements of a sweep's side files run again at every step: a
    // face keeps the first statement of its kind.
    FaceStatements& given = faceStatements[face];
    std::uint32_t& own = wall ? given.wall : given.port;
    StatementReading reading = StatementReading::First;
    if (own == 0) {
        own = NoteFaceStatementSource(statement, keyword, face, source);
    } else if (wall) {
        // A face given by walls of several keywords keeps the first of each.
        std::uint32_t first = own;
        if (faceStatementNotes[own - 1].keyword != keyword) {
            std::uint32_t& further = furtherWallKeywords[std::make_pair(face, keyword)];
            if (further == 0)
                further = NoteFaceStatementSource(statement, keyword, face, source);
            else
                first = further;
        }
        if (first != own || faceStatementNotes[own - 1].keyword == keyword)
            reading = IsNotedStatement(first, statement, face, source) ? StatementReading::ReadAgain
                                                                       : StatementReading::GivenBefore;
    }
    const std::uint32_t other = wall ? given.port : given.wall;
    if (other == 0)
        return reading;
    const std::uint32_t wallNote = wall ? own : other;
    const std::uint32_t portNote = wall ? other : own;
    const std::string wallKeyword = kFaceStatementKeywords[faceStatementNotes[wallNote - 1].keyword];
    const std::string faceText = boundary::NodeIdsText(face.data(), 3);
    if (wallKeyword == "PEC" || wallKeyword == "SPEC") {
        // The statement that runs is named by the error's context line.
        std::ostringstream message;
        message << statement.keyword << ": the face of " << faceText << " is also "
                << (wall ? "a port face (" : "a " + wallKeyword + " wall face (") << NotedStatementText(other, face)
                << "): a conducting wall holds the field along the face at zero, so the port can neither "
                   "excite nor take its mode there; a face is either a wall or a port face: leave it "
                   "out of the walls, or give the port the faces of its section";
        throw std::invalid_argument(message.str());
    }
    std::ostringstream text;
    text << "the face of " << faceText << " is a " << wallKeyword << " wall face ("
         << NotedStatementText(wallNote, face) << ") and a port face (" << NotedStatementText(portNote, face) << "): "
         << "a magnetic wall holds the field's component normal to the face at zero, which the port's "
            "mode has none of, so the answer stands; a face is either a wall or a port face: leave it "
            "out of the walls, or give the port the faces of its section";
    warnings.WarnOnce("magnetic wall on a port face", text.str());
    return reading;
}

std::uint32_t ModelChecks::NoteFaceStatementSource(const FaceStatementSource& statement, int keyword, const Face& face,
                                                   const std::function<String()>& source)
{
    FaceStatementNote note;
    note.line = statement.line;
    note.file = StatementFileIndex(statement.file);
    note.keyword = static_cast<std::uint8_t>(keyword);
    note.hasProperty = statement.hasProperty;
    note.propertyId = statement.propertyId;
    const int order = WrittenOrder(statement, face);
    if (order < 0) {
        note.order = kTextKeptWhole;
        note.propertyId = static_cast<std::int32_t>(faceStatementTexts.size());
        faceStatementTexts.push_back(source());
    } else {
        note.order = static_cast<std::uint8_t>(order);
    }
    faceStatementNotes.push_back(note);
    return static_cast<std::uint32_t>(faceStatementNotes.size());
}

bool ModelChecks::IsNotedStatement(std::uint32_t index, const FaceStatementSource& statement, const Face& face,
                                   const std::function<String()>& source)
{
    const FaceStatementNote& note = faceStatementNotes[index - 1];
    if (note.line != statement.line || note.file != StatementFileIndex(statement.file))
        return false;
    const int order = WrittenOrder(statement, face);
    if (note.order == kTextKeptWhole || order < 0)
        return NotedStatementText(index, face) == source();
    return note.order == order && note.hasProperty == statement.hasProperty &&
           (!note.hasProperty || note.propertyId == statement.propertyId);
}

String ModelChecks::NotedStatementText(std::uint32_t index, const Face& face) const
{
    const FaceStatementNote& note = faceStatementNotes[index - 1];
    if (note.order == kTextKeptWhole)
        return faceStatementTexts[static_cast<std::size_t>(note.propertyId)];
    // As the statements describe themselves, then where they stand.
    const char* keyword = kFaceStatementKeywords[note.keyword];
    const int* order = kOrders[note.order];
    String text;
    text << keyword << (note.keyword < kWallKeywords ? "([" : "(");
    for (int i = 0; i < 3; ++i)
        text << (i ? ", " : "") << face[static_cast<std::size_t>(order[i])];
    if (note.keyword < kWallKeywords)
        text << "])";
    else if (note.hasProperty)
        text << ", " << note.propertyId << ") of property id " << note.propertyId;
    else
        text << ")";
    text << " in ";
    if (note.file >= 0)
        text << elementFiles[static_cast<std::size_t>(note.file)] << ", ";
    text << "line " << note.line;
    return text;
}

void ModelChecks::NoteContactFace(const int vertexIds[3])
{
    conditionFaces.insert(boundary::SortedFace(vertexIds));
}

void ModelChecks::CheckPendingFaces(const std::vector<std::array<int, 5> >& elements,
                                    const std::vector<ElementPlace>& places)
{
    for (const PendingFace& pending : pendingFaces) {
        if (IsFaceOf(meshElements.MeshFaces(), pending.face) || SpansNoArea(model, pending.given))
            continue;
        throw std::invalid_argument(NoFaceText(pending.source, pending.given) +
                                    (pending.wall ? ElementNearFaceText(pending.given, elements, places) : ""));
    }
    pendingFaces.clear();
    pendingFaces.shrink_to_fit();
}

std::string ModelChecks::ElementNearFaceText(const std::array<int, 3>& given,
                                             const std::vector<std::array<int, 5> >& elements,
                                             const std::vector<ElementPlace>& places) const
{
    // A wrong node id in an element's statement puts another node x in
    // place of the face's third vertex c: with c back in place of x, the
    // element's two other faces at c are faces of its neighbours. A wrong
    // id in the wall's statement matches no element so: the element whose
    // vertex comes nearest c is named, mostly the one with the right face.
    std::size_t nearest = elements.size();
    int nearestShared = -1;
    double distance = HUGE_VAL;
    int missing = 0;
    for (std::size_t e = 0; e < elements.size(); ++e) {
        const std::array<int, 5>& element = elements[e];
        std::vector<int> others;
        int without = 0;
        for (const int id : given)
            if (std::find(element.begin(), element.begin() + 4, id) == element.begin() + 4)
                without = id;
        for (int k = 0; k < 4; ++k)
            if (std::find(given.begin(), given.end(), element[static_cast<std::size_t>(k)]) == given.end())
                others.push_back(element[static_cast<std::size_t>(k)]);
        if (others.size() != 2)
            continue;
        const Vec3 third = boundary::NodeCoordinates(model, without);
        for (int k = 0; k < 2; ++k) {
            const int x = others[static_cast<std::size_t>(k)], y = others[static_cast<std::size_t>(1 - k)];
            int shared = 0;
            for (const int id : given) {
                const int face[3] = {id, without, y};
                shared += id != without && IsFaceOf(meshElements.MeshFaces(), boundary::SortedFace(face)) ? 1 : 0;
            }
            const Vec3 d = Difference(boundary::NodeCoordinates(model, x), third);
            const double apart = std::sqrt(Dot(d, d));
            if (shared > nearestShared || (shared == nearestShared && apart < distance)) {
                distance = apart;
                nearest = e;
                nearestShared = shared;
                missing = without;
            }
        }
    }
    if (nearest == elements.size())
        return std::string();
    std::vector<int> held;
    for (const int id : given)
        if (id != missing)
            held.push_back(id);
    std::ostringstream text;
    text << "; the tetrahedron nearest it, of "
         << ElementText(elements[nearest].data(), nearest < places.size() ? places[nearest] : ElementPlace())
         << ", has its nodes " << held[0] << ", " << held[1] << " but not " << missing;
    return text.str();
}

std::set<Face> ModelChecks::WarnMeshHoles()
{
    // The boundary faces without a condition, turned to face out of their
    // element, and joined where they share an edge.
    const std::vector<Face>& faces = meshElements.BoundaryFaces();
    std::vector<Face> open;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        if (conditionFaces.count(faces[i]))
            continue;
        Face f = faces[i];
        const Vec3 a = boundary::NodeCoordinates(model, f[0]);
        const Vec3 n = Cross(Difference(boundary::NodeCoordinates(model, f[1]), a),
                             Difference(boundary::NodeCoordinates(model, f[2]), a));
        const Vec3 d = Difference(boundary::NodeCoordinates(model, meshElements.BoundaryOpposite()[i]), a);
        if (Dot(n, d) > 0.0)
            std::swap(f[1], f[2]);
        open.push_back(f);
    }
    if (open.empty())
        return std::set<Face>();
    const std::map<int, std::vector<std::size_t> > shells = JoinedByEdges(open);

    // A shell is closed where every edge is run through once each way; its
    // signed volume is then the volume it encloses, negative where the
    // faces look into a cavity rather than out of the mesh.
    std::size_t holes = 0;
    std::set<Face> holeFaces;
    const std::vector<std::size_t>* first = nullptr;
    double firstVolume = 0.0;
    for (const auto& entry : shells) {
        std::map<std::pair<int, int>, int> balance;
        for (std::size_t i : entry.second)
            for (int e = 0; e < 3; ++e) {
                const int u = open[i][static_cast<std::size_t>(e)], v = open[i][static_cast<std::size_t>((e + 1) % 3)];
                balance[std::make_pair(std::min(u, v), std::max(u, v))] += u < v ? 1 : -1;
            }
        bool closed = true;
        for (const auto& edge : balance)
            closed = closed && edge.second == 0;
        if (!closed)
            continue;
        const Vec3 origin = boundary::NodeCoordinates(model, open[entry.second.front()][0]);
        Vec3 low = origin, high = origin;
        double volume = 0.0;
        for (std::size_t i : entry.second) {
            Vec3 p[3];
            for (int k = 0; k < 3; ++k) {
                p[k] = boundary::NodeCoordinates(model, open[i][static_cast<std::size_t>(k)]);
                for (int c = 0; c < 3; ++c) {
                    low[c] = std::min(low[c], p[k][c]);
                    high[c] = std::max(high[c], p[k][c]);
                }
                p[k] = Difference(p[k], origin);
            }
            volume += Dot(p[0], Cross(p[1], p[2])) / 6.0;
        }
        const double extent = std::max(high[0] - low[0], std::max(high[1] - low[1], high[2] - low[2]));
        if (!(volume < -kCavityVolume * extent * extent * extent))
            continue;
        for (std::size_t i : entry.second) {
            Face f = open[i];
            std::sort(f.begin(), f.end());
            holeFaces.insert(f);
        }
        if (holes++ == 0) {
            first = &entry.second;
            firstVolume = -volume;
        }
    }
    if (holes == 0)
        return holeFaces;
    std::ostringstream text;
    text << "the mesh has " << (holes == 1 ? "a hole" : std::to_string(holes) + " holes") << ": the boundary faces of ";
    for (std::size_t k = 0; k < first->size() && k < kNamedHoleFaces; ++k) {
        Face f = open[(*first)[k]];
        std::sort(f.begin(), f.end());
        text << (k ? "; " : "") << boundary::NodeIdsText(f.data(), 3);
    }
    if (first->size() > kNamedHoleFaces)
        text << " and " << first->size() - kNamedHoleFaces << " more";
    text << " close off a cavity of " << firstVolume << " m^3 inside the mesh"
         << (holes > 1 ? " (the first of them)" : "")
         << " and carry no boundary condition (no PEC, PMC, SPEC, TEPMC, RWP, COP, FF, GRC, PBC or "
            "contact face), so the field takes them as a magnetic wall: is a volume element (VE) missing?";
    warnings.WarnOnce("holes in the mesh", text.str());
    return holeFaces;
}

namespace {

// A plane through a port's axis across which the magnetic field of the
// port's mode has no tangential part, so that the mode meets a magnetic wall
// there without change: any such plane of a coaxial TEM mode, and the plane
// at right angles to the width of a TE10 mode (through the middle of its
// section, along its electric field).
struct PortSymmetry {
    Vec3 point, axis, across;  // across: zero for a coaxial port
    double tolerance;
};

std::vector<PortSymmetry> PortSymmetryPlanes(const Ports& ports)
{
    std::vector<PortSymmetry> symmetries;
    for (const auto& entry : ports.Sections(false)) {
        const PortSection& section = entry.second;
        if (boundary::Norm(section.normal) == 0.0)
            continue;
        PortSymmetry s;
        s.axis = section.normal;
        s.tolerance = 1e-3 * section.size;
        s.point = section.origin;
        s.across = Vec3{0.0, 0.0, 0.0};
        if (!section.coaxial) {
            const double a = boundary::Norm(section.sideA);
            if (!(a > 0.0))
                continue;
            for (int c = 0; c < 3; ++c) {
                s.point[c] += 0.5 * (section.sideA[c] + section.sideB[c]);
                s.across[c] = section.sideA[c] / a;
            }
        }
        symmetries.push_back(s);
    }
    return symmetries;
}

// Whether the face of unit normal `normal` through p lies on one of the
// ports' symmetry planes.
bool OnSymmetryPlane(const std::vector<PortSymmetry>& symmetries, const Vec3& normal, const Vec3& p)
{
    for (const PortSymmetry& s : symmetries) {
        const bool alongAxis = std::fabs(Dot(normal, s.axis)) < 1e-3;
        const bool throughAxis = std::fabs(Dot(normal, Difference(p, s.point))) < s.tolerance;
        const bool acrossWidth = boundary::Norm(s.across) == 0.0 || std::fabs(Dot(normal, s.across)) > 1.0 - 1e-6;
        if (alongAxis && throughAxis && acrossWidth)
            return true;
    }
    return false;
}

// The bare faces, each on its plane: unit normal, its largest component
// positive, and offset; planes within rounding of the model's extent are
// one.
struct BareFaces {
    std::vector<checks::PlaneIndex::Plane> planes;
    std::vector<Face> faces;
    std::vector<std::size_t> planeOf;
};

// The boundary faces that `covered` leaves bare and that lie on a symmetry
// plane of the ports (`onSymmetry`) or on none, with their planes.
template <class Covered>
BareFaces CollectBareFaces(Model& model, const std::vector<Face>& boundaryFaces, const Covered& covered,
                           const std::vector<PortSymmetry>& symmetries, bool onSymmetry)
{
    BareFaces bare;
    double extent = 0.0;
    const Vec3 p0 = boundary::NodeCoordinates(model, 1);
    for (const auto& node : model.GetNodes())
        for (int c = 0; c < 3; ++c)
            extent = std::max(extent, std::fabs((*node)[c] - p0[c]));
    checks::PlaneIndex planes(1e-6 * extent);
    for (const Face& face : boundaryFaces) {
        if (covered(face))
            continue;
        const Vec3 a = boundary::NodeCoordinates(model, face[0]);
        Vec3 n = Cross(Difference(boundary::NodeCoordinates(model, face[1]), a),
                       Difference(boundary::NodeCoordinates(model, face[2]), a));
        const double length = boundary::Norm(n);
        if (!(length > 0.0))
            continue;
        int largest = 0;
        for (int c = 1; c < 3; ++c)
            if (std::fabs(n[c]) > std::fabs(n[largest]))
                largest = c;
        const double scale = (n[largest] < 0.0 ? -1.0 : 1.0) / length;
        for (int c = 0; c < 3; ++c)
            n[c] *= scale;
        if (OnSymmetryPlane(symmetries, n, a) != onSymmetry)
            continue;
        bare.faces.push_back(face);
        bare.planeOf.push_back(planes.Find(n, Dot(n, a)));
    }
    bare.planes = planes.Planes();
    return bare;
}

// A part of the bare faces the warning names: the faces of one plane, or a
// curved or faceted surface with its bounding box.
struct BarePart {
    std::size_t faces = 0;
    Face first{};
    bool curved = false;
    Vec3 low{}, high{};
    std::size_t plane = 0;  // of a part on a plane
};

// Faces joined by their edges make surfaces: one of a few planes is named
// plane by plane, one of more is a curved or faceted surface. The curved
// surfaces come first, then the planes in their order, each sorted by its
// number of faces, the largest first.
std::vector<BarePart> BareParts(Model& model, const BareFaces& bare)
{
    const std::map<int, std::vector<std::size_t> > surfaces = JoinedByEdges(bare.faces);
    std::map<std::size_t, BarePart> onPlanes;  // by plane
    std::vector<BarePart> parts;
    for (const auto& surface : surfaces) {
        std::set<std::size_t> spanned;
        for (std::size_t i : surface.second)
            spanned.insert(bare.planeOf[i]);
        if (spanned.size() <= kNamedBarePlanes) {
            for (std::size_t i : surface.second) {
                BarePart& part = onPlanes[bare.planeOf[i]];
                if (part.faces++ == 0)
                    part.first = bare.faces[i];
            }
            continue;
        }
        BarePart part;
        part.curved = true;
        part.faces = surface.second.size();
        part.first = bare.faces[surface.second.front()];
        part.low = part.high = boundary::NodeCoordinates(model, part.first[0]);
        for (std::size_t i : surface.second)
            for (int id : bare.faces[i]) {
                const Vec3 p = boundary::NodeCoordinates(model, id);
                for (int c = 0; c < 3; ++c) {
                    part.low[c] = std::min(part.low[c], p[c]);
                    part.high[c] = std::max(part.high[c], p[c]);
                }
            }
        parts.push_back(part);
    }
    for (auto& entry : onPlanes) {
        entry.second.plane = entry.first;
        parts.push_back(entry.second);
    }
    std::stable_sort(parts.begin(), parts.end(),
                     [](const BarePart& a, const BarePart& b) { return a.faces > b.faces; });
    return parts;
}

// The largest parts of the bare faces by their planes or surfaces, and how
// many faces lie elsewhere.
void WriteBareParts(std::ostream& text, Model& model, const BareFaces& bare, const std::vector<BarePart>& parts)
{
    std::size_t named = 0;
    for (std::size_t k = 0; k < parts.size() && k < kNamedBareParts; ++k, ++named) {
        const BarePart& part = parts[k];
        text << (k ? "; " : "") << part.faces << " on ";
        if (part.curved) {
            text << "a curved or faceted surface within (" << part.low[0] << ", " << part.low[1] << ", "
                 << part.low[2] << ") to (" << part.high[0] << ", " << part.high[1] << ", " << part.high[2] << ")";
        } else {
            const checks::PlaneIndex::Plane& plane = bare.planes[part.plane];
            int axis = -1;
            for (int c = 0; c < 3; ++c)
                if (std::fabs(plane.normal[c]) > 1.0 - 1e-9)
                    axis = c;
            if (axis >= 0) {
                text << "the plane " << "xyz"[axis] << " = " << plane.offset * plane.normal[axis];
            } else {
                const Vec3 p = boundary::NodeCoordinates(model, part.first[0]);
                text << "the plane through (" << p[0] << ", " << p[1] << ", " << p[2] << ") normal to ("
                     << plane.normal[0] << ", " << plane.normal[1] << ", " << plane.normal[2] << ")";
            }
        }
        text << " (among them the face of " << boundary::NodeIdsText(part.first.data(), 3) << ")";
    }
    if (parts.size() > named) {
        std::size_t rest = 0;
        for (std::size_t k = named; k < parts.size(); ++k)
            rest += parts[k].faces;
        text << "; " << rest << " elsewhere";
    }
}

// The warning: how many faces are bare, and where.
std::string BareFacesText(Model& model, const BareFaces& bare, const std::vector<BarePart>& parts)
{
    std::ostringstream text;
    text << bare.faces.size() << (bare.faces.size() == 1 ? " boundary face carries" : " boundary faces carry")
         << " no boundary condition (no PEC, PMC, SPEC, TEPMC, RWP, COP, FF, GRC, PBC or contact face), so the "
            "field takes "
         << (bare.faces.size() == 1 ? "it as a magnetic wall: " : "them as magnetic walls: ");
    WriteBareParts(text, model, bare, parts);
    text << ". Is a wall left out? A conducting wall needs its PEC (or SPEC) faces; where a magnetic wall is "
            "meant, give it as PMC faces, which this warning leaves alone";
    return text.str();
}

// The warning of bare faces on the ports' symmetry planes.
std::string BareSymmetryText(Model& model, const BareFaces& bare, const std::vector<BarePart>& parts)
{
    std::ostringstream text;
    text << bare.faces.size()
         << (bare.faces.size() == 1 ? " boundary face" : " boundary faces")
         << " on a symmetry plane of a port's mode " << (bare.faces.size() == 1 ? "carries" : "carry")
         << " no boundary condition: ";
    WriteBareParts(text, model, bare, parts);
    text << ". Left bare, a plane is no symmetry plane: the field's normal part is free there, which its "
            "mirror image does not allow (half and quarter coaxial lines left so were 0.019 and 0.024 off in "
            "S21); where the model is a part of a symmetric whole, give the plane as PMC faces";
    return text.str();
}

}  // namespace

void ModelChecks::WarnBareFaces(const std::set<Face>& holeFaces)
{
    // A face without a condition is a magnetic wall that leaves the field's
    // normal part free, which the field of a port's mode meets without
    // change only on its symmetry planes; there a part model that leaves its
    // symmetry planes bare is still off by the normal part it leaves free.
    const std::vector<PortSymmetry> symmetries = PortSymmetryPlanes(ports);
    const auto covered = [&](const Face& face) {
        return conditionFaces.count(face) || holeFaces.count(face) || ports.PortFaces(true).count(face);
    };
    const BareFaces bare = CollectBareFaces(model, meshElements.BoundaryFaces(), covered, symmetries, false);
    if (!bare.faces.empty())
        warnings.WarnOnce("faces without a condition", BareFacesText(model, bare, BareParts(model, bare)));
    const BareFaces symmetric = CollectBareFaces(model, meshElements.BoundaryFaces(), covered, symmetries, true);
    if (!symmetric.faces.empty())
        warnings.WarnOnce("symmetry planes without a condition",
                          BareSymmetryText(model, symmetric, BareParts(model, symmetric)));
}

namespace {

// Where a point in the plane of a waveguide port lies along the width of its
// section: its distance from the side u = 0 along side A.
double AlongWidth(const PortSection& section, const Vec3& p)
{
    const Vec3 d = Difference(p, section.origin);
    const double aa = Dot(section.sideA, section.sideA), ab = Dot(section.sideA, section.sideB);
    const double bb = Dot(section.sideB, section.sideB);
    const double det = aa * bb - ab * ab;
    return (Dot(d, section.sideA) * bb - Dot(d, section.sideB) * ab) / det * std::sqrt(aa);
}

// A side of a port's section along its height and the faces beyond its
// edges that hold no wall.
struct OpenSide {
    std::size_t faces = 0;
    Face first{};
    std::pair<int, int> edge{0, 0};  // of the first face
    bool absorbing = false;          // an FF face among them
};

}  // namespace

void ModelChecks::WarnPortSidesWithoutWalls()
{
    const std::vector<Face>& boundaryFaces = meshElements.BoundaryFaces();
    for (const auto& entry : ports.Sections(false)) {
        const PortSection& section = entry.second;
        const double width = boundary::Norm(section.sideA);
        if (section.coaxial || boundary::Norm(section.normal) == 0.0 || !(width > 0.0))
            continue;
        // The edges of the port's faces that no other face of the port
        // shares, and of those the ones along a side u = 0 or u = a.
        std::map<std::pair<int, int>, int> rim;
        for (const std::array<int, 3>& face : section.faces)
            for (int i = 0; i < 3; ++i) {
                const int u = face[static_cast<std::size_t>(i)], v = face[static_cast<std::size_t>((i + 1) % 3)];
                ++rim[std::make_pair(std::min(u, v), std::max(u, v))];
            }
        const double tolerance = std::max(section.rounding, 1e-6 * section.size);
        std::map<std::pair<int, int>, int> sideOf;  // 0: u = 0, 1: u = a
        for (const auto& edge : rim) {
            if (edge.second != 1)
                continue;
            const double s0 = AlongWidth(section, boundary::NodeCoordinates(model, edge.first.first));
            const double s1 = AlongWidth(section, boundary::NodeCoordinates(model, edge.first.second));
            for (int side = 0; side < 2; ++side) {
                const double at = side * width;
                if (std::fabs(s0 - at) <= tolerance && std::fabs(s1 - at) <= tolerance)
                    sideOf[edge.first] = side;
            }
        }
        if (sideOf.empty())
            continue;
        // The other boundary faces on those edges: a wall (PEC, PMC, SPEC,
        // TEPMC), a Robin face, a tie or a port face holds the side; a bare
        // face or an absorbing one does not.
        OpenSide open[2];
        for (const Face& face : boundaryFaces) {
            if (ports.PortFaces(false).count(face) || ports.PortFaces(true).count(face))
                continue;
            for (int i = 0; i < 3; ++i) {
                const int u = face[static_cast<std::size_t>(i)], v = face[static_cast<std::size_t>((i + 1) % 3)];
                const auto side = sideOf.find(std::make_pair(std::min(u, v), std::max(u, v)));
                if (side == sideOf.end())
                    continue;
                const auto statements = faceStatements.find(face);
                if (statements != faceStatements.end() && statements->second.wall != 0)
                    break;
                const bool absorbing =
                    stepChecks.boundaryFaces.count(std::make_pair(std::string("FF"), face)) > 0;
                if (!absorbing && conditionFaces.count(face))
                    break;
                OpenSide& found = open[side->second];
                if (found.faces++ == 0) {
                    found.first = face;
                    found.edge = side->first;
                }
                found.absorbing = found.absorbing || absorbing;
                break;
            }
        }
        for (int side = 0; side < 2; ++side) {
            const OpenSide& found = open[side];
            if (found.faces == 0)
                continue;
            Vec3 from = section.origin;
            for (int c = 0; c < 3; ++c)
                from[c] += side * section.sideA[c];
            Vec3 to = from;
            for (int c = 0; c < 3; ++c)
                to[c] += section.sideB[c];
            std::ostringstream text;
            text << "port " << entry.first << ": the side u = " << (side ? "a" : "0") << " of its section, from ("
                 << from[0] << ", " << from[1] << ", " << from[2] << ") to (" << to[0] << ", " << to[1] << ", "
                 << to[2] << "), lies on " << found.faces
                 << (found.faces == 1 ? " boundary face" : " boundary faces") << " without a wall condition ("
                 << (found.absorbing ? "absorbing FF faces, or bare ones"
                                     : "bare faces, which the field takes as a magnetic wall")
                 << "): the face of " << boundary::NodeIdsText(found.first.data(), 3)
                 << " (at the port's edge of nodes " << found.edge.first << ", " << found.edge.second << ")";
            if (found.faces > 1)
                text << " and " << found.faces - 1 << " more";
            text << ". The port's TE10 mode sin(pi u / a) vanishes there and needs a conducting wall along that "
                    "side; without one the guide's field is not the port's mode and the port's parameters are "
                    "off. Is a wall left out? Give that side its PEC (or SPEC) faces";
            std::ostringstream key;
            key << "port side without a wall " << entry.first << " " << side;
            warnings.WarnOnce(key.str(), text.str());
        }
    }
}

void ModelChecks::WarnMeshPieces(const std::vector<std::array<int, 5> >& elements)
{
    // The vertices joined by the elements, and by the ties that join the
    // field of one node to another's: contact pairs, periodic constraints,
    // and the faces of one periodic key (whether or not its pairs apply).
    std::vector<int> parent(model.GetNodes().size() + 1);
    std::iota(parent.begin(), parent.end(), 0);
    const auto join = [&parent](int a, int b) {
        if (a <= 0 || b <= 0 || static_cast<std::size_t>(a) >= parent.size() ||
            static_cast<std::size_t>(b) >= parent.size())
            return;
        parent[static_cast<std::size_t>(Root(parent, a))] = Root(parent, b);
    };
    for (const std::array<int, 5>& e : elements)
        for (int k = 1; k < 4; ++k)
            join(e[0], e[static_cast<std::size_t>(k)]);
    for (const auto& pair : constraints.GetContactPairs())
        join(static_cast<int>(pair.first), pair.second);
    for (const auto& record : constraints.GetContactRecords())
        join(static_cast<int>(record.first), record.second.partnerNode);
    for (const auto* nodes : {&constraints.GetNodeConstraints(1), &constraints.GetNodeConstraints(2)})
        for (const auto& tie : *nodes)
            join(tie.first, tie.second);
    for (const auto* ties : {&constraints.GetEdgeConstraints(1), &constraints.GetEdgeConstraints(2),
                             &constraints.GetFaceConstraints(1), &constraints.GetFaceConstraints(2)})
        for (const auto& tie : *ties)
            for (int master : tie.second)
                join(tie.first, master);
    std::map<std::pair<int, unsigned int>, int> keyNodes;  // a node of each pair's key
    int lists = 0;
    const auto& unapplied = constraints.GetUnappliedPeriodicFaces();
    for (const auto* faces : {&constraints.GetPeriodicFaces(11), &constraints.GetPeriodicFaces(12),
                              &constraints.GetPeriodicFaces(21), &constraints.GetPeriodicFaces(22), &unapplied[0],
                              &unapplied[1], &unapplied[2], &unapplied[3]}) {
        const int pair = lists++ % 4 < 2 ? 1 : 2;
        for (const auto& key : *faces)
            for (const std::vector<int>& face : key.second)
                for (int id : face)
                    join(id, keyNodes.emplace(std::make_pair(pair, key.first), id).first->second);
    }

    // Each piece: its elements, its lowest and highest vertex and its first
    // element; ordered by the lowest vertex.
    struct Piece {
        std::size_t elements = 0;
        int lowest = 0;
        int highest = 0;
        std::array<int, 4> first{};
    };
    std::map<int, Piece> pieces;
    for (const std::array<int, 5>& e : elements) {
        Piece& piece = pieces[Root(parent, e[0])];
        if (piece.elements++ == 0) {
            piece.lowest = e[0];
            piece.first = {{e[0], e[1], e[2], e[3]}};
        }
        piece.lowest = std::min(piece.lowest, e[0]);
        piece.highest = std::max(piece.highest, e[3]);
    }
    if (pieces.size() < 2)
        return;
    std::vector<const Piece*> order;
    for (const auto& entry : pieces)
        order.push_back(&entry.second);
    std::sort(order.begin(), order.end(), [](const Piece* a, const Piece* b) { return a->lowest < b->lowest; });
    std::ostringstream text;
    text << "the mesh falls apart into " << pieces.size()
         << " pieces that share no node (nor a contact or periodic tie), so no field passes from one to another: ";
    for (std::size_t k = 0; k < order.size() && k < kNamedPieces; ++k) {
        const Piece& piece = *order[k];
        text << (k ? "; " : "") << piece.elements << (piece.elements == 1 ? " tetrahedron" : " tetrahedra")
             << " on nodes " << piece.lowest << " to " << piece.highest << " (among them the VE of "
             << boundary::NodeIdsText(piece.first.data(), 4) << ")";
    }
    if (order.size() > kNamedPieces)
        text << " and " << order.size() - kNamedPieces << " more";
    text << ". Volumes that touch must share the nodes of their common faces (in gmsh, fragment them before "
            "meshing), or be tied by contact (CE) or periodic (PBC) faces";
    warnings.WarnOnce("mesh in pieces", text.str());
}

void ModelChecks::WarnOpenPortEnd(const char* statement, const int vertexIds[4], double portNumber)
{
    const Face face = boundary::SortedFace(vertexIds);
    const std::vector<Face>& boundaryFaces = meshElements.BoundaryFaces();
    if (conditionFaces.count(face) || !IsFaceOf(boundaryFaces, face))
        return;
    const bool coaxial = std::string(statement) == "PCOP";
    std::ostringstream key, text;
    key << "open end of port " << portNumber;
    text << statement << ": port " << portNumber << " is projected on the face of "
         << boundary::NodeIdsText(vertexIds, 3)
         << ", which lies on the boundary of the mesh and carries no boundary condition (no "
         << (coaxial ? "COP" : "RWP")
         << " face of the port, no wall and no absorbing face): the end of the line is open there, a "
            "magnetic wall that reflects the whole wave, and the port's parameters are not those of "
            "a matched port; give its faces as "
         << (coaxial ? "COP" : "RWP") << " faces too";
    warnings.WarnOnce(String(key.str()), String(text.str()));
}

}  // namespace Morvek
