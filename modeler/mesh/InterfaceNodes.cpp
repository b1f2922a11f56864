// Material interfaces meshed with shared nodes: the copies of the nodes that
// regions of different permittivity share, the high-order nodes of the
// copies, and the node lists that take them.

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>

#include <boost/make_shared.hpp>

#include "core/String.h"
#include "modeler/mesh/BoundaryGeometry.h"
#include "modeler/mesh/ModelMesh.h"
#include "modeler/mesh/NodeFields.h"
#include "modeler/mesh/PermittivityClasses.h"

namespace Morvek {

namespace {

std::uint64_t CopyKey(int vertex, int classId)
{
    return (static_cast<std::uint64_t>(static_cast<unsigned>(vertex)) << 16) |
           static_cast<std::uint64_t>(static_cast<unsigned>(classId));
}

// The faces of a tetrahedron of sorted vertex ids, each sorted, with the
// vertex opposite each.
const int kFaces[4][4] = {{0, 1, 2, 3}, {0, 1, 3, 2}, {0, 2, 3, 1}, {1, 2, 3, 0}};
const int kEdges[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
// The edges of a triangle, by the positions of its vertices.
const int kFaceEdges[3][2] = {{0, 1}, {1, 2}, {0, 2}};

std::array<int, 2> EdgeKey(int a, int b) { return {std::min(a, b), std::max(a, b)}; }

std::array<int, 3> FaceKey(int a, int b, int c)
{
    std::array<int, 3> k = {a, b, c};
    std::sort(k.begin(), k.end());
    return k;
}

// Whether a vertex of the element (vertex ids and property id) got copies.
bool HasSplitVertex(const std::vector<char>& split, const std::array<int, 5>& element)
{
    for (int i = 0; i < 4; ++i)
        if (split[static_cast<std::size_t>(element[static_cast<std::size_t>(i)])] != 0)
            return true;
    return false;
}

}  // namespace

int ModelMesh::InterfaceCopies::MapVertex(int vertex, int classId) const
{
    const auto found = copies.find(CopyKey(vertex, classId));
    return found == copies.end() ? vertex : found->second;
}

int ModelMesh::AddCopyNode(int nodeId)
{
    const Node& original = *model.GetNode(nodeId - 1);
    const int id = static_cast<int>(model.GetNodes().size()) + 1;
    auto node = MakePooledShared<Node>(id, original[0], original[1], original[2]);
    model.AddNode(node);
    node->AddDof(dofSet);
    return id;
}

void ModelMesh::CopyHONodes(const int given[4], const int mapped[4])
{
    if (settings.elementOrder < 2)
        return;
    std::vector<int> nodes;
    // An edge's nodes run from its lower id to its higher one: the given
    // edge's nodes are read in the direction of the mapped ids.
    for (const auto& edge : kEdges) {
        const int lo = mapped[edge[0]] < mapped[edge[1]] ? edge[0] : edge[1];
        const int hi = lo == edge[0] ? edge[1] : edge[0];
        nodes.clear();
        GetEdgeNodes(mapped[lo], mapped[hi], nodes);
        if (!nodes.empty())
            continue;
        GetEdgeNodes(given[lo], given[hi], nodes);
        if (nodes.empty())
            continue;
        const int head[2] = {mapped[lo], mapped[hi]};
        NodeRecord record(head, 2);
        for (int id : nodes) {
            const int copy = AddCopyNode(id);
            record.Append(&copy, 1);
        }
        edgeNodes.Add(head[0], record);
    }
    // A face's nodes are stored nearest its lowest, middle and highest id.
    if (settings.elementOrder >= 3)
        for (const auto& f : kFaces) {
            std::array<int, 3> at = {f[0], f[1], f[2]};
            std::sort(at.begin(), at.end(), [&](int a, int b) { return mapped[a] < mapped[b]; });
            nodes.clear();
            GetFaceNodes(mapped[at[0]], mapped[at[1]], mapped[at[2]], nodes);
            if (!nodes.empty())
                continue;
            GetFaceNodes(given[at[0]], given[at[1]], given[at[2]], nodes);
            if (nodes.empty())
                continue;
            const int head[3] = {mapped[at[0]], mapped[at[1]], mapped[at[2]]};
            NodeRecord record(head, 3);
            for (int id : nodes) {
                const int copy = AddCopyNode(id);
                record.Append(&copy, 1);
            }
            faceNodes.Add(head[0], record);
        }
    if (settings.elementOrder == 4) {
        nodes.clear();
        GetInteriorNode(mapped, nodes);
        if (nodes.empty()) {
            GetInteriorNode(given, nodes);
            if (!nodes.empty()) {
                NodeRecord record(mapped, 4);
                const int copy = AddCopyNode(nodes[0]);
                record.Append(&copy, 1);
                interiorNodes.Add(*std::min_element(mapped, mapped + 4), record);
            }
        }
    }
    // What the given element lacks is made as for any element.
    CreateHONodes(mapped);
}

int ModelMesh::PlaceId(int vertex) const
{
    const std::size_t v = static_cast<std::size_t>(vertex);
    return v < interfaces.placeIds.size() ? interfaces.placeIds[v] : vertex;
}

const int* ModelMesh::InterfaceVertices(const int* vertexIds, int count, int* mapped) const
{
    if (interfaces.splitCount == 0)
        return vertexIds;
    bool any = false;
    for (int i = 0; i < count; ++i) {
        const std::size_t v = static_cast<std::size_t>(vertexIds[i]);
        any = any || (v < interfaces.split.size() && interfaces.split[v]);
    }
    if (!any)
        return vertexIds;
    int classId = -1;
    if (count == 4) {
        std::array<int, 4> key = {vertexIds[0], vertexIds[1], vertexIds[2], vertexIds[3]};
        std::sort(key.begin(), key.end());
        const auto found = interfaces.elementClass.find(key);
        if (found != interfaces.elementClass.end())
            classId = found->second;
    } else if (count == 3) {
        const auto found = interfaces.faceClass.find(FaceKey(vertexIds[0], vertexIds[1], vertexIds[2]));
        if (found != interfaces.faceClass.end())
            classId = found->second;
    }
    // A face between two regions, or one of no element, keeps the ids given.
    if (classId < 0)
        return vertexIds;
    for (int i = 0; i < count; ++i)
        mapped[i] = interfaces.MapVertex(vertexIds[i], classId);
    return mapped;
}

int ModelMesh::InterfaceFaceClass(const int vertexIds[3]) const
{
    if (interfaces.splitCount == 0)
        return -1;
    bool any = false;
    for (int i = 0; i < 3; ++i) {
        const std::size_t v = static_cast<std::size_t>(vertexIds[i]);
        any = any || (v < interfaces.split.size() && interfaces.split[v]);
    }
    if (!any)
        return -1;
    const auto found = interfaces.faceClass.find(FaceKey(vertexIds[0], vertexIds[1], vertexIds[2]));
    return found == interfaces.faceClass.end() ? -1 : found->second;
}

std::array<double, 3> ModelMesh::NodePlace(int nodeId) const
{
    const Node& node = *model.GetNode(nodeId - 1);
    return std::array<double, 3>{node[0], node[1], node[2]};
}

bool ModelMesh::SplitInterfaceNodes(const std::vector<std::array<int, 5> >& elements)
{
    if (interfaces.found)
        return false;  // split once, by the first pass that found interfaces
    PermittivityClasses permittivity(model);
    InterfaceSplit split(elements, permittivity);
    ClassifyInterfaceVertices(split);
    FindDoubledVertices(split);
    if (split.shared.empty() && split.twins.empty())
        return false;
    interfaces.found = true;
    if (!split.twins.empty())
        interfaces.placeIds = split.canon;
    CopySharedVertices(split);
    CollectFaceSides(split);
    CopyElementNodes(split);
    SortInterfaceFaces(split);
    GroupCoincidentNodes(split);
    FindInterfaceEdges(split);
    return true;
}

void ModelMesh::ClassifyInterfaceVertices(InterfaceSplit& split)
{
    const std::vector<std::array<int, 5> >& elements = split.elements;
    // The classes at each vertex: the first seen, and all of them where
    // there are more.
    const std::size_t nodeCount = model.GetNodes().size() + 1;
    split.nodeCount = nodeCount;
    std::vector<int>& first = split.first;
    first.assign(nodeCount, -1);
    std::vector<int>& classes = split.classes;
    classes.assign(elements.size(), -1);
    for (std::size_t e = 0; e < elements.size(); ++e) {
        const int c = split.permittivity.ClassOf(elements[e][4]);
        classes[e] = c;
        if (c < 0)
            continue;
        if (c > 65535)
            throw std::out_of_range("more than 65536 materials of different permittivity");
        split.classProperty.emplace(c, elements[e][4]);
        for (int i = 0; i < 4; ++i) {
            const std::size_t v = static_cast<std::size_t>(elements[e][static_cast<std::size_t>(i)]);
            if (v >= nodeCount)
                continue;
            if (first[v] < 0)
                first[v] = c;
            else if (first[v] != c) {
                std::set<int>& s = split.shared[static_cast<int>(v)];
                s.insert(first[v]);
                s.insert(c);
            }
        }
    }
}

void ModelMesh::FindDoubledVertices(InterfaceSplit& split) const
{
    // Vertices at one place are one point of an interface: a mesh that
    // doubles its interface nodes (tied by CE statements) has its faces
    // between regions found by the lowest id at each place.
    const std::size_t nodeCount = split.nodeCount;
    std::vector<int>& canon = split.canon;
    canon.resize(nodeCount);
    for (std::size_t v = 0; v < nodeCount; ++v)
        canon[v] = static_cast<int>(v);
    std::vector<int> byPlace;  // the vertices of the elements, by position, then id
    for (std::size_t v = 1; v < nodeCount; ++v)
        if (split.first[v] >= 0)
            byPlace.push_back(static_cast<int>(v));
    std::sort(byPlace.begin(), byPlace.end(), [&](int a, int b) {
        const std::array<double, 3> pa = NodePlace(a), pb = NodePlace(b);
        return pa != pb ? pa < pb : a < b;
    });
    for (std::size_t i = 1; i < byPlace.size(); ++i) {
        const int v = byPlace[i];
        const int before = byPlace[i - 1];
        if (NodePlace(v) != NodePlace(before))
            continue;
        const int lowest = canon[static_cast<std::size_t>(before)];
        canon[static_cast<std::size_t>(v)] = lowest;
        std::vector<int>& ids = split.twins[lowest];
        if (ids.empty())
            ids.push_back(lowest);
        ids.push_back(v);
    }
}

void ModelMesh::CopySharedVertices(InterfaceSplit& split)
{
    // Every class but the one of the smallest modulus gets a copy.
    interfaces.split.assign(split.nodeCount, 0);
    for (const auto& entry : split.shared) {
        std::vector<int> here(entry.second.begin(), entry.second.end());
        std::stable_sort(here.begin(), here.end(), [&](int a, int b) {
            return split.permittivity.Modulus(a) < split.permittivity.Modulus(b);
        });
        interfaces.split[static_cast<std::size_t>(entry.first)] = 1;
        for (std::size_t k = 1; k < here.size(); ++k)
            interfaces.copies[CopyKey(entry.first, here[k])] = AddCopyNode(entry.first);
    }
    interfaces.splitCount = split.shared.size();
}

void ModelMesh::CollectFaceSides(InterfaceSplit& split) const
{
    const std::vector<int>& canon = split.canon;
    for (std::size_t e = 0; e < split.elements.size(); ++e) {
        const int c = split.classes[e];
        const std::array<int, 5>& r = split.elements[e];
        if (c < 0)
            continue;
        bool twinHere = false;
        for (int i = 0; i < 4; ++i) {
            const int v = r[static_cast<std::size_t>(i)];
            twinHere = twinHere || canon[static_cast<std::size_t>(v)] != v || split.twins.count(v) != 0;
        }
        if (!twinHere && !HasSplitVertex(interfaces.split, r))
            continue;
        for (const auto& f : kFaces) {
            // The face by the lowest ids at its places, with the ids as given.
            std::array<std::pair<int, int>, 3> at;
            for (int i = 0; i < 3; ++i)
                at[static_cast<std::size_t>(i)] = {canon[static_cast<std::size_t>(r[f[i]])], r[f[i]]};
            std::sort(at.begin(), at.end());
            InterfaceSplit::FaceSides& s = split.sides[{at[0].first, at[1].first, at[2].first}];
            const int slot = s.classes[0] < 0 ? 0 : 1;
            s.classes[slot] = c;
            s.opposite[slot] = r[f[3]];
            s.given[slot] = {at[0].second, at[1].second, at[2].second};
        }
    }
}

void ModelMesh::CopyElementNodes(InterfaceSplit& split)
{
    // The elements at split vertices: their classes and high-order nodes.
    // An original edge, face or interior that no element takes any more
    // holds nodes of no element: their degrees of freedom are fixed.
    std::set<std::array<int, 2> > usedEdges, leftEdges;
    std::set<std::array<int, 3> > usedFaces, leftFaces;
    std::vector<std::array<int, 4> > leftInteriors;
    for (std::size_t e = 0; e < split.elements.size(); ++e) {
        const int c = split.classes[e];
        const std::array<int, 5>& r = split.elements[e];
        if (c < 0 || !HasSplitVertex(interfaces.split, r))
            continue;
        const std::array<int, 4> key = {r[0], r[1], r[2], r[3]};
        interfaces.elementClass[key] = c;
        int mapped[4];
        for (int i = 0; i < 4; ++i) {
            mapped[i] = interfaces.MapVertex(r[static_cast<std::size_t>(i)], c);
            // The region of a split vertex's node is the region that takes it.
            if (interfaces.split[static_cast<std::size_t>(r[static_cast<std::size_t>(i)])] != 0)
                vertexPropertyIds[static_cast<unsigned>(mapped[i])] = r[4];
        }
        for (const auto& edge : kEdges) {
            usedEdges.insert(EdgeKey(mapped[edge[0]], mapped[edge[1]]));
            leftEdges.insert(EdgeKey(r[edge[0]], r[edge[1]]));
        }
        for (const auto& f : kFaces) {
            usedFaces.insert(FaceKey(mapped[f[0]], mapped[f[1]], mapped[f[2]]));
            leftFaces.insert(FaceKey(r[f[0]], r[f[1]], r[f[2]]));
        }
        if (!std::equal(mapped, mapped + 4, key.begin()))
            leftInteriors.push_back(key);
        CopyHONodes(key.data(), mapped);
    }
    std::vector<int> orphans;
    if (settings.elementOrder >= 2)
        for (const auto& edge : leftEdges)
            if (!usedEdges.count(edge))
                GetEdgeNodes(edge[0], edge[1], orphans);
    if (settings.elementOrder >= 3)
        for (const auto& face : leftFaces)
            if (!usedFaces.count(face))
                GetFaceNodes(face[0], face[1], face[2], orphans);
    if (settings.elementOrder == 4)
        for (const auto& tet : leftInteriors)
            GetInteriorNode(tet.data(), orphans);
    for (int id : orphans) {
        const boost::shared_ptr<Node> node = model.GetNode(id - 1);
        ZeroAndFix(model, *node, cEx, node->GetDofX());
        ZeroAndFix(model, *node, cEy, node->GetDofY());
        ZeroAndFix(model, *node, cEz, node->GetDofZ());
    }
}

void ModelMesh::SortInterfaceFaces(InterfaceSplit& split)
{
    std::vector<InterfaceFace>& faces = interfaces.faces;
    auto modulusOf = [&split](int classId) { return split.permittivity.Modulus(classId); };
    // Faces of one element take its class; a face between two classes is
    // an interface, whose two sides take the copies of each.
    auto unitNormal = [this](const std::array<int, 3>& f) {
        const boundary::Vec3 a = boundary::Coordinates(*model.GetNode(f[0] - 1));
        const boundary::Vec3 b = boundary::Coordinates(*model.GetNode(f[1] - 1));
        const boundary::Vec3 c = boundary::Coordinates(*model.GetNode(f[2] - 1));
        boundary::Vec3 n = boundary::Cross(boundary::Difference(b, a), boundary::Difference(c, a));
        const double length = boundary::Norm(n);
        for (double& x : n)
            x /= length;
        return n;
    };
    std::map<std::array<int, 2>, std::vector<boundary::Vec3> >& boundaryNormals = split.boundaryNormals;
    for (const auto& entry : split.sides) {
        const InterfaceSplit::FaceSides& s = entry.second;
        if (s.classes[1] < 0) {
            const boundary::Vec3 n = unitNormal(entry.first);
            const std::array<int, 3>& f = entry.first;
            for (const auto& edge : {EdgeKey(f[0], f[1]), EdgeKey(f[1], f[2]), EdgeKey(f[0], f[2])})
                boundaryNormals[edge].push_back(n);
        }
        // A statement on a face names it by the ids of one side: that side's
        // copies are its nodes. On a plane of doubled nodes (a contact cut,
        // coincident periodic planes) each side has ids of its own, whether
        // or not the material changes there; a face whose sides share their
        // ids and differ in class keeps the ids given.
        const bool sharedIds = s.classes[1] >= 0 && FaceKey(s.given[0][0], s.given[0][1], s.given[0][2]) ==
                                                        FaceKey(s.given[1][0], s.given[1][1], s.given[1][2]);
        const bool between = s.classes[1] >= 0 && s.classes[1] != s.classes[0];
        for (int k = 0; k < 2; ++k)
            if (s.classes[k] >= 0)
                interfaces.faceClass[FaceKey(s.given[k][0], s.given[k][1], s.given[k][2])] =
                    between && sharedIds ? -1 : s.classes[k];
        if (!between)
            continue;
        // Sides that share their ids are tied here, also where the ids are
        // the doubled ones of a plane the face touches; sides of doubled
        // nodes are tied by their CE statement.
        InterfaceFace face;
        face.tied = sharedIds;
        // Side 0 is the region of the smaller modulus, and the vertices run
        // so that the face's normal points into side 1: the normals of one
        // pair of regions then add up around a node.
        const int low = modulusOf(s.classes[1]) < modulusOf(s.classes[0]) ? 1 : 0;
        std::array<int, 3> order = entry.first;
        const boundary::Vec3 a = boundary::Coordinates(*model.GetNode(order[0] - 1));
        const boundary::Vec3 b = boundary::Coordinates(*model.GetNode(order[1] - 1));
        const boundary::Vec3 c = boundary::Coordinates(*model.GetNode(order[2] - 1));
        const boundary::Vec3 o = boundary::Coordinates(*model.GetNode(s.opposite[low] - 1));
        boundary::Vec3 n = boundary::Cross(boundary::Difference(b, a), boundary::Difference(c, a));
        const double length = boundary::Norm(n);
        const double side = boundary::Dot(n, boundary::Difference(a, o)) >= 0.0 ? 1.0 : -1.0;
        std::array<int, 3> position = {0, 1, 2};
        if (side < 0.0) {
            std::swap(order[1], order[2]);
            std::swap(position[1], position[2]);
        }
        for (int i = 0; i < 3; ++i)
            face.normal[static_cast<std::size_t>(i)] = side * n[static_cast<std::size_t>(i)] / length;
        face.vertices = order;
        for (int k = 0; k < 2; ++k) {
            const int slot = k == 0 ? low : 1 - low;
            const int classId = s.classes[slot];
            int ids[3];
            for (int i = 0; i < 3; ++i)
                ids[i] = interfaces.MapVertex(s.given[slot][position[static_cast<std::size_t>(i)]], classId);
            GetTriangleNodes(ids, face.sides[k]);
            face.propertyIds[k] = split.classProperty.at(classId);
        }
        for (const auto& pair : kFaceEdges) {
            const std::array<int, 2> edge = EdgeKey(entry.first[pair[0]], entry.first[pair[1]]);
            split.edgeNormals[edge].push_back(face.normal);
            split.edgeClasses[edge].insert(s.classes[0]);
            split.edgeClasses[edge].insert(s.classes[1]);
            for (int k = 0; k < 2; ++k)
                split.edgeGiven[edge].insert(EdgeKey(s.given[k][pair[0]], s.given[k][pair[1]]));
        }
        faces.push_back(std::move(face));
    }
}

void ModelMesh::GroupCoincidentNodes(InterfaceSplit& split)
{
    // A point of an interface on a plane of doubled nodes is one node of a
    // region's copies on each side of the plane: the groups of such nodes,
    // by region and place, whose faces together give the interface's normal
    // there.
    interfaces.coincident.clear();
    if (!split.twins.empty()) {
        std::map<std::pair<int, std::array<double, 3> >, std::set<int> > atPlace;
        for (const InterfaceFace& face : interfaces.faces)
            for (int k = 0; k < 2; ++k)
                for (int id : face.sides[k]) {
                    const int classId = face.propertyIds[k] < 0 ? -1 : split.permittivity.ClassOf(face.propertyIds[k]);
                    atPlace[{classId, NodePlace(id)}].insert(id);
                }
        for (const auto& entry : atPlace)
            if (entry.second.size() > 1)
                interfaces.coincident.emplace_back(entry.second.begin(), entry.second.end());
    }
}

}  // namespace Morvek
