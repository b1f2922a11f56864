// Wall-condition statements (PEC, PMC, SPEC, TEPMC) and the build-start step
// that turns their face normals into local frames and fixed components.

#include "modeler/walls/Walls.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iomanip>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "core/Variables.h"
#include "modeler/mesh/BoundaryGeometry.h"
#include "modeler/mesh/GeometricTolerance.h"
#include "modeler/mesh/NodeFields.h"

namespace Morvek {

using boundary::Vec3;

namespace {

// Unit normals whose dot product is this close to 1 agree to the rounding
// of the double arithmetic that made them.
const double kSameDirection = 1e-12;

// A vertex of a magnetic wall may lie off the plane of its neighbours by the
// rounding of the coordinates, but by no more than this share of its
// shortest edge: a larger offset bends the symmetry plane.
const double kFlatEdgeShare = 0.05;
// Off by more than this share of its shortest edge, a vertex changes
// the shape of the faces at it: no rounding of a valid model moves it so far.
const double kBentEdgeShare = 0.5;
// Wall normals that the written digits may tilt by more than this (in
// radians) spoil the answer. Of 384 coaxial lines moved 1 to 100 m and
// written with 6 to 8 digits, every copy whose |S11| was off by more than
// 0.05 had 0.068 or more; every copy below 0.06 kept its answer.
const double kDigitsTiltBound = 0.06;

template <class V>
Vec3 ToVec3(const V& v)
{
    return {v[0], v[1], v[2]};
}

template <class V>
void Store(V& target, const Vec3& v)
{
    target = V(v.begin(), v.end());
}

}  // namespace

// ---- statements -------------------------------------------------------------

Walls::Walls(Model& model, const ModelMesh& mesh, const RunSettings& settings, Warnings& warnings)
    : model(model), mesh(mesh), settings(settings), warnings(warnings)
{
}

std::vector<Vector<double> > Walls::FaceNormalsAtNodes(const std::vector<int>& list, bool curved,
                                                       const char* statement) const
{
    if (curved) {
        if (settings.elementOrder != 2) {
            String message;
            message << statement << ": curved faces need element order 2, the order is "
                    << settings.elementOrder;
            throw std::invalid_argument(message);
        }
        Matrix<double> dXi;
        Matrix<double> dEta;
        mesh.QuadraticTriangleNodeDerivatives(dXi, dEta);
        return boundary::CurvedFaceNormals(model, list, dXi, dEta, settings.contactAWg, statement);
    }
    const Vector<double> n =
        boundary::RecordedNormal(boundary::FlatFaceNormal(model, list, statement), settings.contactAWg);
    return std::vector<Vector<double> >(list.size(), n);
}

bool Walls::AddWallNormals(NormalLists& lists, std::vector<boundary::WallFace>& faces,
                           const std::vector<int>& ids, bool curved, const char* statement, bool buildStarted)
{
    const std::vector<int> list = mesh.FullTriangleNodes(ids, statement);
    // A face given again for the same condition (in either vertex order) is
    // the same wall: it is used once.
    std::array<int, 3> vertices = {list[0], list[1], list[2]};
    std::sort(vertices.begin(), vertices.end());
    if (!givenWallFaces.insert({statement, vertices}).second)
        return false;
    const std::vector<Vector<double> > normals = FaceNormalsAtNodes(list, curved, statement);
    lastWallLeavesBuiltNormals = buildStarted && LeavesBuiltNormals(lists, list, normals);
    for (std::size_t i = 0; i < list.size(); ++i)
        lists[static_cast<unsigned>(list[i])].push_back(normals[i]);
    Vec3 direction{0.0, 0.0, 0.0};
    if (!curved) {
        direction = ToVec3(normals[0]);
        const double length = boundary::Norm(direction);
        for (double& c : direction)
            c /= length;
    }
    faces.push_back({list, direction, curved, settings.contactAWg});
    return true;
}

bool Walls::GeneratePECElement(const std::vector<int>& nodeIds, bool buildStarted)
{
    if (settings.curvedElements)
        return GeneratePECElementQE(nodeIds, buildStarted);
    return AddWallNormals(pecNormals, pecFaces, nodeIds, false, "PEC", buildStarted);
}

bool Walls::GeneratePECElementQE(const std::vector<int>& nodeIds, bool buildStarted)
{
    return AddWallNormals(pecNormals, pecFaces, nodeIds, true, "PEC", buildStarted);
}

bool Walls::GeneratePMCElement(const std::vector<int>& nodeIds, bool buildStarted)
{
    return AddWallNormals(pmcNormals, pmcFaces, nodeIds, false, "PMC", buildStarted);
}

bool Walls::GenerateSPECElement(const std::vector<int>& nodeIds, bool buildStarted)
{
    return AddWallNormals(specNormals, specFaces, nodeIds, false, "SPEC", buildStarted);
}

bool Walls::GenerateTEPMCElement(const std::vector<int>& nodeIds, bool buildStarted)
{
    return AddWallNormals(tepmcNormals, tepmcFaces, nodeIds, false, "TEPMC", buildStarted);
}

// ---- build start --------------------------------------------------------------

void Walls::ProjectOntoPlane(const Vec3& v, const Vec3& n, Vec3& out)
{
    // out = (n x v) x n = v (n.n) - n (n.v), then scaled to unit length. When
    // v is parallel to n nothing of it lies in the plane; v is then kept, so
    // that a frame is never replaced by a vector without direction.
    const Vec3 c = boundary::Cross(n, v);
    const Vec3 p = boundary::Cross(c, n);
    const double length = boundary::Norm(p);
    if (!(length > 1e-12 * boundary::Norm(v) * boundary::Norm(n) * boundary::Norm(n))) {
        out = v;
        return;
    }
    const double scale = 1.0 / length;
    for (int i = 0; i < 3; ++i)
        out[i] = p[i] * scale;
}

void Walls::AddReentrantEdgeFaces()
{
    reentrantEdges.AddWallFaces(pecFaces);
    reentrantEdges.AddMirrorFaces(pmcFaces);
    reentrantEdges.AddMirrorFaces(tepmcFaces);
}

void Walls::CheckSymmetryPlanesFlat(const std::vector<std::array<int, 3> >& meshFaces)
{
    CheckSymmetryPlanesFlat(pmcFaces, "PMC", meshFaces);
    CheckSymmetryPlanesFlat(tepmcFaces, "TEPMC", meshFaces);
}

void Walls::SmoothWallNormals(const boundary::SeamImages& seams)
{
    // Each kind of wall on its own: the faces of one condition approximate
    // one surface. Conducting walls continue across the seams of the model.
    reentrantEdges.AddSeamImages(seams);
    const boundary::SeamImages none;
    WarnDigitsTilt();
    WarnWallNodeOffSurface();
    sharpPecNodes = boundary::SmoothFacetedWallNormals(model, pecFaces, seams, pecNormals, "PEC");
    boundary::SmoothFacetedWallNormals(model, specFaces, seams, specNormals, "SPEC");
    boundary::SmoothFacetedWallNormals(model, pmcFaces, none, pmcNormals, "PMC");
    boundary::SmoothFacetedWallNormals(model, tepmcFaces, none, tepmcNormals, "TEPMC");
    for (auto* faces : {&pecFaces, &specFaces, &pmcFaces, &tepmcFaces})
        faces->clear();
    givenWallFaces.clear();
    for (const NormalLists* lists : {&pecNormals, &specNormals, &pmcNormals, &tepmcNormals}) {
        std::map<unsigned int, std::size_t>& counts = builtWallNormals[lists];
        for (const auto& entry : *lists)
            counts[entry.first] = entry.second.size();
    }
}

bool Walls::LeavesBuiltNormals(const NormalLists& lists, const std::vector<int>& list,
                                 const std::vector<Vector<double> >& normals) const
{
    const auto built = builtWallNormals.find(&lists);
    if (built == builtWallNormals.end())
        return false;
    // A face that continues a wall its node held lies along one of the
    // node's normals to the rounding of its coordinates (bounded by its
    // shortest edge) over its size.
    double size = 0.0;
    for (int i = 0; i < 3; ++i)
        size = std::max(size, boundary::Norm(boundary::Difference(
                                  boundary::NodeCoordinates(model, list[static_cast<std::size_t>(i)]),
                                  boundary::NodeCoordinates(model, list[static_cast<std::size_t>((i + 1) % 3)]))));
    const double shortest = boundary::ShortestSide(boundary::NodeCoordinates(model, list[0]),
                                                   boundary::NodeCoordinates(model, list[1]),
                                                   boundary::NodeCoordinates(model, list[2]));
    const geometry::Tolerance tolerance = geometry::Tolerance::OfWrittenNodes(model, list).AtEdge(shortest);
    const double sine = size > 0.0 ? 4.0 * tolerance.Distance() / size : 0.0;
    for (std::size_t i = 0; i < list.size() && i < normals.size(); ++i) {
        const auto count = built->second.find(static_cast<unsigned>(list[i]));
        if (count == built->second.end() || count->second == 0)
            continue;
        const auto held = lists.find(static_cast<unsigned>(list[i]));
        if (held == lists.end())
            continue;
        const Vec3 n = ToVec3(normals[i]);
        bool along = false;
        for (std::size_t k = 0; k < count->second && k < held->second.size() && !along; ++k) {
            const Vec3 m = ToVec3(held->second[k]);
            const double scale = boundary::Norm(n) * boundary::Norm(m);
            along = scale > 0.0 && boundary::Norm(boundary::Cross(n, m)) <= sine * scale &&
                    boundary::Dot(n, m) > 0.0;
        }
        if (!along)
            return true;
    }
    return false;
}

void Walls::CheckSymmetryPlanesFlat(const std::vector<boundary::WallFace>& faces, const char* statement,
                                    const std::vector<std::array<int, 3> >& meshFaces)
{
    if (faces.empty())
        return;
    // Per vertex, the other vertices of its faces, and every node an edge of
    // the wall or of the mesh's faces links it to.
    std::map<int, std::set<int> > around;
    std::map<int, std::set<int> > linked;
    std::vector<int> vertices;
    auto at = [&](int id) { return boundary::Coordinates(*boundary::NodeById(model, id, statement)); };
    for (const boundary::WallFace& face : faces)
        for (int i = 0; i < 3; ++i) {
            vertices.push_back(face.nodes[i]);
            for (int j = 1; j < 3; ++j) {
                around[face.nodes[i]].insert(face.nodes[(i + j) % 3]);
                linked[face.nodes[i]].insert(face.nodes[(i + j) % 3]);
            }
        }
    for (const std::array<int, 3>& face : meshFaces)
        for (int i = 0; i < 3; ++i) {
            const auto links = linked.find(face[i]);
            if (links != linked.end())
                for (int j = 1; j < 3; ++j)
                    links->second.insert(face[(i + j) % 3]);
        }
    const double rounding = geometry::Tolerance::OfWrittenNodes(model, vertices).Distance();
    struct Bend {
        int node = 0;
        double distance = 0.0;
        double edge = 0.0;
        double allowance = 0.0;
    };
    std::vector<Bend> bent;
    for (const auto& entry : around) {
        // The plane of the other vertices: through their centroid, normal to
        // the largest cross product of two of their offsets from it. Where
        // they span no plane (the vertex is on an edge where planes meet, or
        // on a curved wall) nothing is checked.
        std::vector<Vec3> q;
        for (int id : entry.second)
            q.push_back(at(id));
        Vec3 c{0.0, 0.0, 0.0};
        for (const Vec3& p : q)
            for (int k = 0; k < 3; ++k)
                c[k] += p[k] / static_cast<double>(q.size());
        Vec3 n{0.0, 0.0, 0.0};
        double largest = 0.0;
        double reach = 0.0;
        for (std::size_t i = 0; i < q.size(); ++i) {
            reach = std::max(reach, boundary::Norm(boundary::Difference(q[i], c)));
            for (std::size_t j = i + 1; j < q.size(); ++j) {
                const Vec3 cross = boundary::Cross(boundary::Difference(q[i], c), boundary::Difference(q[j], c));
                if (boundary::Norm(cross) > largest) {
                    largest = boundary::Norm(cross);
                    n = cross;
                }
            }
        }
        if (!(largest > 0.01 * reach * reach))
            continue;
        for (double& v : n)
            v /= largest;
        // The vertex's shortest edge, taken from its place in the plane.
        const Vec3 v = at(entry.first);
        const double offset = boundary::Dot(boundary::Difference(v, c), n);
        const Vec3 inPlane{v[0] - offset * n[0], v[1] - offset * n[1], v[2] - offset * n[2]};
        double edge = HUGE_VAL;
        for (int id : linked[entry.first])
            edge = std::min(edge, boundary::Norm(boundary::Difference(at(id), inPlane)));
        // The rounding, never more than a small share of the vertex's edge.
        const double allowance = std::min(rounding, kFlatEdgeShare * edge);
        double spread = 0.0;
        for (const Vec3& p : q)
            spread = std::max(spread, std::abs(boundary::Dot(boundary::Difference(p, c), n)));
        if (spread > allowance)
            continue;
        const double distance = std::abs(offset);
        if (distance > allowance + spread)
            bent.push_back({entry.first, distance, edge, allowance});
    }
    if (bent.empty())
        return;
    // A vertex off its plane puts the plane of its neighbours' other
    // vertices off too where they are only three, which span a plane
    // whatever their places: of two neighbours that both lie off, the one
    // with more neighbours (the better plane), or the farther off, is
    // the bent one.
    std::map<int, const Bend*> byNode;
    for (const Bend& b : bent)
        byNode[b.node] = &b;
    auto outweighs = [&](const Bend& a, const Bend& b) {
        const std::size_t na = around[a.node].size();
        const std::size_t nb = around[b.node].size();
        return na != nb ? na > nb : a.distance > b.distance;
    };
    std::vector<const Bend*> kept;
    for (const Bend& b : bent) {
        bool outweighed = false;
        for (int id : around[b.node]) {
            const auto other = byNode.find(id);
            outweighed = outweighed || (other != byNode.end() && outweighs(*other->second, b));
        }
        if (!outweighed)
            kept.push_back(&b);
    }
    // The vertex farthest off against its edge stands for the others.
    const Bend* worst = kept.front();
    for (const Bend* b : kept)
        if (b->distance / b->edge > worst->distance / worst->edge)
            worst = b;
    const Vec3 p = at(worst->node);
    String text;
    // Plain decimals, as the data set writes them, to the digits that show
    // the distance.
    using geometry::PlainSignificant;
    const double unit = std::min(geometry::CarriedDigitUnit(geometry::LargestMagnitude(model)),
                                 geometry::CarriedDigitUnit(worst->distance, 6));
    text << statement << ": node " << worst->node << " at " << geometry::PointText(p, unit) << " lies "
         << PlainSignificant(worst->distance) << " m off the plane of the other vertices of its " << statement
         << " faces (its shortest edge there is " << PlainSignificant(worst->edge) << " m)";
    if (kept.size() > 1)
        text << "; " << kept.size() << " vertices of the " << statement << " faces lie off their planes";
    if (worst->distance > kBentEdgeShare * worst->edge && worst->distance > rounding) {
        text << ", more than half of that edge: a magnetic wall is a symmetry plane, and its faces at the node "
                "must lie in one plane; is the node misplaced?";
        throw std::invalid_argument(text);
    }
    text << ", more than the rounding of the coordinates allows (" << PlainSignificant(worst->allowance)
         << " m): a magnetic wall is a symmetry plane, which the faces at the node bend; is the node a little off?";
    warnings.WarnOnce(text);
}

void Walls::WarnDigitsTilt()
{
    // The kind of wall whose normals the digits tilt most speaks for all.
    const char* worstWall = nullptr;
    boundary::DigitsTilt worst;
    const std::pair<const std::vector<boundary::WallFace>*, const char*> wallKinds[] = {
        {&pecFaces, "PEC"}, {&specFaces, "SPEC"}, {&pmcFaces, "PMC"}, {&tepmcFaces, "TEPMC"}};
    for (const auto& wall : wallKinds) {
        const boundary::DigitsTilt tilt =
            boundary::WrittenDigitsTilt(model, *wall.first, wall.second, &wallDigitsTilt);
        if (tilt.tilt > worst.tilt) {
            worst = tilt;
            worstWall = wall.second;
        }
    }
    if (!(worst.tilt > kDigitsTiltBound))
        return;
    // The tilt falls tenfold with every further digit.
    const int enough = worst.digits + static_cast<int>(std::ceil(std::log10(worst.tilt / kDigitsTiltBound)));
    const Vec3 p = boundary::Coordinates(*boundary::NodeById(model, worst.node, worstWall));
    std::ostringstream text;
    text << std::setprecision(3) << worstWall << ": the wall's vertices are written with " << worst.digits
         << " significant digits, whose rounding, " << worst.rounding << " m across the wall at node " << worst.node
         << std::setprecision(worst.digits) << " (" << p[0] << ", " << p[1] << ", " << p[2] << "), is "
         << std::setprecision(3) << worst.tilt
         << " of the shortest wall edge there (" << worst.edge << " m): it tilts the wall's normals by up to "
         << worst.tilt << " rad, and the answer with them; write the coordinates with more significant digits ("
         << enough << " or more)";
    warnings.WarnOnce("digits of the walls", text.str());
}

void Walls::WarnWallNodeOffSurface()
{
    // Magnetic walls are symmetry planes, whose bent vertices are told by
    // their own check. The vertex that tilts the normals most speaks for
    // its wall.
    const std::pair<const std::vector<boundary::WallFace>*, const char*> wallKinds[] = {{&pecFaces, "PEC"},
                                                                                   {&specFaces, "SPEC"}};
    for (const auto& wall : wallKinds) {
        const boundary::OffSurface off = boundary::NodeOffSmoothSurface(model, *wall.first, wall.second);
        if (!(off.tilt > kDigitsTiltBound))
            continue;
        const Vec3 p = boundary::Coordinates(*boundary::NodeById(model, off.node, wall.second));
        std::ostringstream text;
        text << std::setprecision(3) << wall.second << ": node " << off.node << " at (" << p[0] << ", " << p[1]
             << ", " << p[2] << ") lies " << off.distance
             << " m off the smooth surface of the wall's vertices around it, " << off.tilt
             << " of the shortest wall edge there (" << off.edge << " m): it tilts the wall's normals by up to "
             << off.tilt << " rad, and the answer with them; is the node misplaced?";
        warnings.WarnOnce(String("node off the surface of ") + wall.second, text.str());
    }
}

void Walls::AddSymmetryPlaneImages(boundary::SeamImages& seams) const
{
    // A conducting-wall node on a magnetic wall that is plane there (one or
    // two planes through the node) lies on a symmetry plane: the mirror image
    // of its faces continues the wall.
    std::vector<const boundary::WallFace*> touching;
    std::vector<int> vertices;
    for (const auto* faces : {&pmcFaces, &tepmcFaces})
        for (const boundary::WallFace& face : *faces)
            for (int id : face.nodes) {
                const unsigned key = static_cast<unsigned>(id);
                if (!pecNormals.count(key) && !specNormals.count(key))
                    continue;
                touching.push_back(&face);
                vertices.insert(vertices.end(), face.nodes.begin(), face.nodes.begin() + 3);
                break;
            }
    if (touching.empty())
        return;
    // The faces of one plane, rounded, turn from each other by the rounding
    // over their size: the faces at a node whose normals lie within that of
    // each other's are one plane, whose normal is the mean of theirs (the
    // first face's where all agree to the last bits, as exact data do).
    const geometry::Tolerance tolerance = geometry::Tolerance::OfWrittenNodes(model, vertices);
    struct Plane {
        Vec3 sum;     // the faces' unit normals, turned alike
        Vec3 first;   // the first face's
        double turn;  // the sine by which the first face's normal may be off
        bool exact;   // all the faces' normals equal the first's to double rounding
    };
    std::map<int, std::vector<Plane> > planes;
    for (const boundary::WallFace* face : touching) {
        Vec3 p[3];
        for (int i = 0; i < 3; ++i)
            p[i] = boundary::Coordinates(*boundary::NodeById(model, face->nodes[i], "PMC"));
        double longest = 0.0;
        for (int i = 0; i < 3; ++i)
            longest = std::max(longest, boundary::Norm(boundary::Difference(p[(i + 1) % 3], p[i])));
        const double twiceArea =
            boundary::Norm(boundary::Cross(boundary::Difference(p[1], p[0]), boundary::Difference(p[2], p[0])));
        // The face's normal may turn by the rounding (bounded by its shortest
        // edge) over its lowest height.
        const double turn = tolerance.AtEdge(boundary::ShortestSide(p[0], p[1], p[2]))
                                .Angle(longest > 0.0 ? twiceArea / longest : 0.0);
        const Vec3& n = face->normal;
        for (int id : face->nodes) {
            const unsigned key = static_cast<unsigned>(id);
            if (!pecNormals.count(key) && !specNormals.count(key))
                continue;
            std::vector<Plane>& known = planes[id];
            bool found = false;
            for (Plane& plane : known) {
                const double along = boundary::Dot(plane.first, n);
                const double sine = boundary::Norm(boundary::Cross(plane.first, n));
                if (!(sine <= plane.turn + turn))
                    continue;
                for (int c = 0; c < 3; ++c)
                    plane.sum[c] += along < 0.0 ? -n[c] : n[c];
                plane.exact = plane.exact && std::abs(along) >= 1.0 - kSameDirection;
                found = true;
                break;
            }
            if (!found)
                known.push_back({n, n, turn, true});
        }
    }
    for (const auto& entry : planes) {
        if (entry.second.size() > 2)
            continue;
        const Vec3 p = boundary::Coordinates(*boundary::NodeById(model, entry.first, "PMC"));
        for (const Plane& plane : entry.second) {
            const double length = boundary::Norm(plane.sum);
            const Vec3 n = plane.exact ? plane.first
                                       : Vec3{plane.sum[0] / length, plane.sum[1] / length, plane.sum[2] / length};
            seams[entry.first].push_back({entry.first, boundary::Motion::Mirror(p, n), false});
        }
    }
}

void Walls::ShareConductingNormals(const std::vector<NodePair>& pairs)
{
    for (const NodePair& pair : pairs) {
        for (NormalLists* lists : {&pecNormals, &specNormals}) {
            const auto found = lists->find(pair.first);
            if (found == lists->end())
                continue;
            const auto copy = found->second;
            auto& target = (*lists)[pair.second];
            target.insert(target.end(), copy.begin(), copy.end());
        }
    }
}

std::vector<std::pair<unsigned, Vector<double> > > Walls::ShareLocalFrames(const std::vector<NodePair>& pairs)
{
    std::vector<std::pair<unsigned, Vector<double> > > taken;
    for (const NodePair& pair : pairs) {
        const auto frame = localFrameNormals.find(pair.second);
        if (frame == localFrameNormals.end())
            continue;
        const Vector<double> n = frame->second;
        localFrameNormals[pair.first] = n;
        taken.emplace_back(pair.first, n);
    }
    return taken;
}

void Walls::FixWallComponents(unsigned nodeId, bool tangential, const char* what)
{
    const boost::shared_ptr<Node> node = boundary::NodeById(model, nodeId, what);
    if (tangential) {
        ZeroAndFix(model, *node, cEy, node->GetDofY());
        ZeroAndFix(model, *node, cEz, node->GetDofZ());
    } else {
        ZeroAndFix(model, *node, cEx, node->GetDofX());
    }
}

void Walls::SetPECDofs()
{
    for (const auto& entry : pecNormals) {
        const Vec3 s = boundary::UnitSum(entry.second, entry.first, "PEC normals");
        Store(localFrameNormals[entry.first], s);
        FixWallComponents(entry.first, true, "PEC");
        // Where conducting faces meet at a sharp edge or corner the field
        // would have to be normal to each of them. At a convex edge (less
        // than half a turn of field around it, the corners of a rectangular
        // guide) the field is zero there, so the component along the summed
        // normal is fixed as well. At a re-entrant edge (a step, an iris, a
        // ridge) the field is singular, not zero: held at zero, nodal
        // elements converge there only when the edge's nodes are singular
        // nodes with layers, whose elements lose the divergence term (the
        // build warns otherwise, see ReentrantEdges.h).
        if (sharpPecNodes.count(entry.first))
            FixWallComponents(entry.first, false, "PEC");
    }
    pecNormals.clear();
    sharpPecNodes.clear();
}

void Walls::ApplyWallNormals(NormalLists& lists, bool tangential, const char* what)
{
    for (const auto& entry : lists) {
        const Vec3 s = boundary::UnitSum(entry.second, entry.first, what);
        const auto frame = localFrameNormals.find(entry.first);
        if (frame == localFrameNormals.end()) {
            Store(localFrameNormals[entry.first], s);
            FixWallComponents(entry.first, tangential, what);
        } else {
            // A second condition at a framed node turns the frame normal into
            // the plane of the new wall; the fixed components stay.
            Vec3 projected;
            ProjectOntoPlane(ToVec3(frame->second), s, projected);
            Store(frame->second, projected);
        }
    }
    lists.clear();
}

void Walls::SetSPECDofs()
{
    ApplyWallNormals(specNormals, true, "SPEC normals");
}

void Walls::SetPMCDofs()
{
    ApplyWallNormals(pmcNormals, false, "PMC normals");
}

void Walls::SetTEPMCDofs()
{
    ApplyWallNormals(tepmcNormals, false, "TEPMC normals");
}

}  // namespace Morvek
