// Element node lists and the creation of the high-order Lagrange nodes of
// edges, faces and tetrahedron interiors.
#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <sstream>
#include <stdexcept>

#include <boost/make_shared.hpp>

#include "elements/TetraGeometry.h"
#include "modeler/mesh/BoundaryGeometry.h"
#include "modeler/mesh/GeometricTolerance.h"
#include "modeler/mesh/ModelMesh.h"
#include "modeler/mesh/NodeFields.h"

namespace Morvek {

namespace {

typedef ModelMesh::NodeRecordTable RecordTable;
// A record is a head of two, three or four vertex ids (edge, face, tetrahedron) followed by the
// ids of the nodes on it: the edge 5, 9 with nodes 20 and 21 is {5, 9, 20, 21}.
typedef ModelMesh::NodeRecord NodeRecord;
typedef std::array<double, 3> Position;

bool HeadMatches(const NodeRecord& record, const int* head, std::size_t count)
{
    // The size is tested first, so that the comparison does not read past the end of a short
    // record.
    return record.size() >= count && std::equal(head, head + count, record.begin());
}

// Whether the record's first four entries are the four ids in any order: a
// tetrahedron has one interior whatever order its statements name the
// vertices in.
bool SameTetrahedron(const NodeRecord& record, const int* head)
{
    if (record.size() < 4)
        return false;
    // Copies are sorted, so neither the caller's ids nor the stored record change their order.
    std::array<int, 4> a{head[0], head[1], head[2], head[3]};
    std::array<int, 4> b{record[0], record[1], record[2], record[3]};
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

// Every record whose head is the given ids (one record at most, as the
// writers test for an existing record first). Edge and face heads are sorted
// ids; an interior head is matched in any order.
template <class F>
void ForEachRecord(const RecordTable& table, const int* head, std::size_t count, F&& visit)
{
    // Records are filed under the lowest id of their head, and the writers below pass that same id
    // to Add. A record added under another key would not be found here, and its nodes would be
    // made a second time.
    table.ForEachWithLowest(*std::min_element(head, head + count), [&](const NodeRecord& record) {
        if (count == 4 ? SameTetrahedron(record, head) : HeadMatches(record, head, count))
            visit(record);
    });
}

bool HasRecord(const RecordTable& table, const int* head, std::size_t count)
{
    bool found = false;
    ForEachRecord(table, head, count, [&](const NodeRecord&) { found = true; });
    return found;
}

Position VertexPosition(Model& model, int nodeId)
{
    // Node n stands at index n - 1, so the id must be checked before it is used for the lookup.
    RequireNodeId(model, nodeId, "high-order node creation");
    const Node& node = *model.GetNode(nodeId - 1);
    return {node[0], node[1], node[2]};
}

// (hi - lo) t + lo per component.
Position OnEdge(const Position& lo, const Position& hi, double t)
{
    Position p;
    for (int c = 0; c < 3; ++c)
        p[c] = (hi[c] - lo[c]) * t + lo[c];
    return p;
}

// ((a - o) s + (b - o) t) + o per component.
Position OnFace(const Position& o, const Position& a, double s, const Position& b, double t)
{
    Position p;
    for (int c = 0; c < 3; ++c)
        p[c] = ((a[c] - o[c]) * s + (b[c] - o[c]) * t) + o[c];
    return p;
}

}  // namespace

// ---------------------------------------------------------------- lookups

namespace {

// Edges and faces of a tetrahedron in node-list order; a triangle has the
// first three edges and the first face.
const int kListEdges[6][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
const int kListFaces[4][3] = {{0, 1, 2}, {0, 1, 3}, {1, 2, 3}, {0, 2, 3}};

// Appends the vertices, then by element order the nodes of the first
// `edgeCount` edges and `faceCount` faces of the lists above.
void AppendSimplexNodes(const ModelMesh& mesh, int order, const int* v, int vertexCount,
                        int edgeCount, int faceCount, std::vector<int>& nodeIds)
{
    // An edge or face without a record adds nothing and raises no error; the list just comes out
    // short. FullTriangleNodes finds missing nodes by that length.
    nodeIds.insert(nodeIds.end(), v, v + vertexCount);
    if (order == 1)
        return;
    // Each edge is asked in the direction of the list, for instance from vertex 2 to vertex 0, and
    // GetEdgeNodes turns the stored nodes round where that runs from the higher id to the lower.
    for (int e = 0; e < edgeCount; ++e)
        mesh.GetEdgeNodes(v[kListEdges[e][0]], v[kListEdges[e][1]], nodeIds);
    if (order == 2)
        return;
    for (int f = 0; f < faceCount; ++f)
        mesh.GetFaceNodes(v[kListFaces[f][0]], v[kListFaces[f][1]], v[kListFaces[f][2]],
                          nodeIds);
}

}  // namespace

void ModelMesh::GetTetrahedronNodes(const int vertexIds[4], std::vector<int>& nodeIds) const
{
    int mapped[4];
    const int* v = InterfaceVertices(vertexIds, 4, mapped);
    // With all records present the list has 4 entries at order 1, 10 at order 2, 4 + 6 * 2 + 4 =
    // 20 at order 3 and 4 + 6 * 3 + 4 * 3 = 34 at order 4, where the interior node below makes 35.
    AppendSimplexNodes(*this, settings.elementOrder, v, 4, 6, 4, nodeIds);
    if (settings.elementOrder == 4)
        GetInteriorNode(v, nodeIds);
}

void ModelMesh::GetTriangleNodes(const int vertexIds[3], std::vector<int>& nodeIds) const
{
    int mapped[3];
    AppendSimplexNodes(*this, settings.elementOrder, InterfaceVertices(vertexIds, 3, mapped), 3, 3, 1, nodeIds);
}

void ModelMesh::GetTriangleNodes(const std::vector<int>& vertexIds, std::vector<int>& nodeIds) const
{
    if (vertexIds.size() < 3) {
        String message;
        message << "a triangle needs three vertex ids, the list holds "
                << static_cast<int>(vertexIds.size());
        throw std::invalid_argument(message);
    }
    // Ids after the third are ignored, so a list that carries more entries is accepted.
    const int vertices[3] = {vertexIds[0], vertexIds[1], vertexIds[2]};
    GetTriangleNodes(vertices, nodeIds);
}

// Explains a node list that came out short, by naming the first edge, or else the first face, that
// has no record. Edges are tried first, as a vertex id from elsewhere in the mesh usually shows
// there already.
String ModelMesh::MissingNodesReason(const int* v, bool tetrahedron) const
{
    String reason;
    // Without any high-order nodes every list misses them: no id is wrong.
    if (!edgeNodes.empty()) {
        for (int e = 0; e < (tetrahedron ? 6 : 3); ++e) {
            const int a = v[kListEdges[e][0]], b = v[kListEdges[e][1]];
            const int head[2] = {std::min(a, b), std::max(a, b)};
            if (!HasRecord(edgeNodes, head, 2)) {
                reason << "the nodes " << a << " and " << b
                       << " are joined by no edge of a volume element: is a node id wrong?";
                return reason;
            }
        }
    }
    // Faces have nodes of their own from order 3 on; at order 2 a missing face record says nothing
    // about the ids.
    if (settings.elementOrder >= 3 && !faceNodes.empty()) {
        for (int f = 0; f < (tetrahedron ? 4 : 1); ++f) {
            int head[3] = {v[kListFaces[f][0]], v[kListFaces[f][1]], v[kListFaces[f][2]]};
            std::sort(head, head + 3);
            if (!HasRecord(faceNodes, head, 3)) {
                reason << "the nodes " << head[0] << ", " << head[1] << " and " << head[2]
                       << " are no face of a volume element: is a node id wrong?";
                return reason;
            }
        }
    }
    // Reached when the tables looked at are empty or hold every edge and face asked for, so no
    // single id can be blamed.
    reason << "are the high-order nodes made for this order?";
    return reason;
}

// Appends the nodes inside an edge in the order met when going from a to b. With the record {5, 9,
// 20, 21}, asking for 5, 9 appends 20, 21 and asking for 9, 5 appends 21, 20. Neighbouring
// elements thus share one record whichever way each runs along the edge. The two head ids are left
// out in both directions.
void ModelMesh::GetEdgeNodes(int a, int b, std::vector<int>& nodeIds) const
{
    const int head[2] = {std::min(a, b), std::max(a, b)};
    ForEachRecord(edgeNodes, head, 2, [&](const NodeRecord& record) {
        // Stored nodes run from the lower id towards the higher one.
        if (a < b)
            nodeIds.insert(nodeIds.end(), record.begin() + 2, record.end());
        else
            nodeIds.insert(nodeIds.end(), record.rbegin(), record.rend() - 2);
    });
}

void ModelMesh::OrderFaceNodes(const NodeRecord& record, int a, int b, int c,
                             std::vector<int>& nodeIds)
{
    if (record.size() < 6)
        return;
    // The stored nodes are nearest the lowest, middle and highest vertex;
    // append them so that the k-th is nearest the k-th vertex asked.
    const int first = record[3], second = record[4], third = record[5];
    // The branches sort out which of a, b and c is lowest, middle and highest. For a = 9, b = 2, c
    // = 5 the test a < b fails, a < c fails and b < c holds, which appends third, first, second:
    // the nodes nearest 9, 2 and 5 in turn.
    if (a < b) {
        if (b < c)
            nodeIds.insert(nodeIds.end(), {first, second, third});
        else if (a < c)
            nodeIds.insert(nodeIds.end(), {first, third, second});
        else
            nodeIds.insert(nodeIds.end(), {second, third, first});
    } else {
        if (a < c)
            nodeIds.insert(nodeIds.end(), {second, first, third});
        else if (b < c)
            nodeIds.insert(nodeIds.end(), {third, first, second});
        else
            nodeIds.insert(nodeIds.end(), {third, second, first});
    }
}

void ModelMesh::GetFaceNodes(int a, int b, int c, std::vector<int>& nodeIds) const
{
    int head[3] = {a, b, c};
    std::sort(head, head + 3);
    // The record is found by the sorted head, but a, b and c go on in the order asked. At order 3
    // the face has a single node and needs no ordering; at order 4 the three nodes must follow the
    // caller's vertices, or the elements on both sides would pair them differently.
    ForEachRecord(faceNodes, head, 3, [&](const NodeRecord& record) {
        if (settings.elementOrder == 3 && record.size() >= 4)
            nodeIds.push_back(record[3]);
        else if (settings.elementOrder == 4)
            OrderFaceNodes(record, a, b, c, nodeIds);
    });
}

void ModelMesh::GetInteriorNode(const int vertexIds[4], std::vector<int>& nodeIds) const
{
    // The ids are passed unsorted, as a head of four is matched in any order; entry 4 is the first
    // one after that head.
    ForEachRecord(interiorNodes, vertexIds, 4, [&](const NodeRecord& record) {
        if (settings.elementOrder == 4 && record.size() >= 5)
            nodeIds.push_back(record[4]);
    });
}

// Two VEQ statements that name different middle nodes for one edge would
// leave the elements on either side of it apart there. Copies of one node at
// one place are one node, as the first given; a node elsewhere is an error.
// A converter that kept gmsh's ten-node order (its last two edges swapped)
// gives this at the first edge its elements share.
void ModelMesh::RequireSameMiddleNode(const int edge[2], int given, int middle) const
{
    // Both ids index the model directly, so they must already be known to name nodes.
    const Node& first = *model.GetNode(given - 1);
    const Node& other = *model.GetNode(middle - 1);
    double magnitude = 0.0, apart = 0.0;
    for (int c = 0; c < 3; ++c) {
        // The largest coordinate of the two nodes, by magnitude, sets the tolerance, so the
        // distance allowed follows the size of the numbers compared.
        magnitude = std::max({magnitude, std::fabs(first[c]), std::fabs(other[c])});
        apart += (first[c] - other[c]) * (first[c] - other[c]);
    }
    apart = std::sqrt(apart);
    // Returning here leaves the edge record as it is: the node given first stays the edge's middle
    // node and the copy is not recorded.
    if (apart <= geometry::Tolerance(magnitude).Distance())
        return;
    std::ostringstream message;
    message << "VEQ: the edge of nodes " << edge[0] << ", " << edge[1] << " has the middle node " << middle
            << " here but " << given << " in an earlier VEQ statement, " << apart
            << " m apart: " << VEQNodeOrderText();
    throw std::invalid_argument(message.str());
}

const char* ModelMesh::VEQNodeOrderText()
{
    return "VEQ lists the middle nodes of the edges 1-2, 2-3, 3-1, 1-4, 2-4, 3-4 "
           "(gmsh's ten-node tetrahedron swaps the last two)";
}

void ModelMesh::RequireVEQNodes(const std::vector<int>& nodeIds) const
{
    if (nodeIds.size() < 11) {
        String message;
        message << "a VEQ element needs 11 entries (10 node ids and the property id), the "
                << "list holds " << static_cast<int>(nodeIds.size());
        throw std::invalid_argument(message);
    }
    // Only the ten node ids are checked here; the eleventh entry is the property id and is not a
    // node.
    for (int i = 0; i < 10; ++i)
        RequireNodeId(model, nodeIds[i], "VEQ");
}

// Files the middle nodes of a VEQ statement as edge records, as if they had been created here.
// CreateEdgeNodes then finds these edges taken and makes no nodes for them. The list must have
// passed RequireVEQNodes, since its first ten entries are read without a check.
void ModelMesh::AddVEQMiddleNodes(const std::vector<int>& nodeIds)
{
    const int vertexIds[4] = {nodeIds[0], nodeIds[1], nodeIds[2], nodeIds[3]};
    // Vertex pairs in creation order, with the position of their mid-edge
    // node in the ten-node list.
    static const int pairs[6][3] = {{0, 1, 4}, {0, 2, 6}, {0, 3, 7},
                                    {1, 2, 5}, {1, 3, 8}, {2, 3, 9}};
    for (const auto& pair : pairs) {
        const int a = nodeIds[pair[0]], b = nodeIds[pair[1]];
        const int head[2] = {std::min(a, b), std::max(a, b)};
        const int middle = nodeIds[pair[2]];
        // Node ids start at 1, so 0 can stand for an edge that has no record yet.
        int given = 0;
        ForEachRecord(edgeNodes, head, 2, [&](const NodeRecord& record) { given = record[2]; });
        if (given == 0) {
            NodeRecord record(head, 2);
            record.Append(&middle, 1);
            edgeNodes.Add(head[0], record);
        } else if (given != middle)
            RequireSameMiddleNode(head, given, middle);
    }
    // The curved element as the build makes it: its vertices and the middle
    // nodes its edges have now (an edge keeps the node first given for it).
    if (!settings.curvedElements)
        return;
    std::vector<int> element(vertexIds, vertexIds + 4);
    // The nodes are read back from the table instead of taken from the statement, because an edge
    // shared with an earlier element may have kept that element's node.
    for (const auto& edge : Tetra::Edges)
        GetEdgeNodes(vertexIds[edge[0]], vertexIds[edge[1]], element);
    // Ten entries are the four vertices and one middle node for each of the six edges.
    if (element.size() == 10)
        CheckCurvedTetrahedron(element);
}

// --------------------------------------------------------------- creation

ModelMesh::ModelMesh(Model& model, DofSet& dofSet, const RunSettings& settings, Warnings& warnings)
    : model(model), dofSet(dofSet), settings(settings), warnings(warnings)
{
}

void ModelMesh::CreateHONodes(const int nodeIds[4])
{
    // Every vertex is checked first, so that a bad id leaves no partly
    // created element behind.
    for (int i = 0; i < 4; ++i)
        RequireNodeId(model, nodeIds[i], "CreateHONodes");
    // Elements of order 1 have their vertices only, so the ids are still checked but no node is
    // made.
    if (settings.elementOrder < 2)
        return;
    // New ids are given in this order: edges, faces, interior. For a first tetrahedron of order 4
    // on nodes 1 to 4, the edges get 5 to 22, the faces 23 to 34 and the interior 35. Changing the
    // order renumbers the model.
    CreateEdgeNodes(nodeIds);
    if (settings.elementOrder >= 3)
        CreateFaceNodes(nodeIds);
    if (settings.elementOrder == 4)
        CreateInteriorNode(nodeIds);
}

void ModelMesh::MarkHONodes(const int nodeIds[4], int propertyId)
{
    for (int i = 0; i < 4; ++i)
        RequireNodeId(model, nodeIds[i], "CreateHONodes");
    // Marking starts after all four ids have passed, so a bad id leaves no vertex marked. A vertex
    // shared by several elements keeps the property id of the last one marked.
    for (int i = 0; i < 4; ++i)
        vertexPropertyIds[static_cast<unsigned int>(nodeIds[i])] = propertyId;
}

void ModelMesh::CreateEdgeNodes(const int vertexIds[4])
{
    // This order decides the ids of the new nodes. It differs from kListEdges, which decides the
    // order within an element's node list; records are looked up by their head, so the two need
    // not agree.
    static const int pairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    for (const auto& pair : pairs) {
        const int a = vertexIds[pair[0]], b = vertexIds[pair[1]];
        const int head[2] = {std::min(a, b), std::max(a, b)};
        // An edge shared with an earlier element, or given its middle node by a VEQ statement,
        // keeps its nodes. Making them again would leave two nodes at one place and the elements
        // unconnected there.
        if (HasRecord(edgeNodes, head, 2))
            continue;
        switch (settings.elementOrder) {
        case 2: CreateQuadraticEdgeNode(head[0], head[1]); break;
        case 3: CreateCubicEdgeNodes(head[0], head[1]); break;
        case 4: CreateQuarticEdgeNodes(head[0], head[1]); break;
        default: break;
        }
    }
}

void ModelMesh::CreateFaceNodes(const int vertexIds[4])
{
    static const int triples[4][3] = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
    for (const auto& triple : triples) {
        int head[3] = {vertexIds[triple[0]], vertexIds[triple[1]], vertexIds[triple[2]]};
        // Sorting gives the two tetrahedra on a face the same head, and hands the creators below
        // their lowest, middle and highest vertex in that order.
        std::sort(head, head + 3);
        if (HasRecord(faceNodes, head, 3))
            continue;
        if (settings.elementOrder == 3)
            CreateCubicFaceNode(head[0], head[1], head[2]);
        else if (settings.elementOrder == 4)
            CreateQuarticFaceNodes(head[0], head[1], head[2]);
    }
}

void ModelMesh::CreateInteriorNode(const int vertexIds[4])
{
    // The test catches a tetrahedron stated twice, even with its vertices in another order.
    if (settings.elementOrder == 4 && !HasRecord(interiorNodes, vertexIds, 4))
        CreateQuarticInteriorNode(vertexIds);
}

namespace {

// Makes one node per position with the next free ids, appends the record
// [head..., new ids...] to the table and gives the nodes their degrees of
// freedom.
void AddRecordNodes(Model& model, DofSet& dofSet, RecordTable& table, std::initializer_list<int> head,
                    std::initializer_list<Position> positions)
{
    // Ids continue from the node count, which keeps node n at index n - 1 as VertexPosition needs.
    // In a model of 8 nodes, two positions become nodes 9 and 10.
    int next = static_cast<int>(model.GetNodes().size());
    NodeRecord record(head.begin(), head.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const int id = next + 1 + static_cast<int>(i);
        record.Append(&id, 1);
    }
    // The record is filed before its nodes exist. It holds the ids that the loop below hands out
    // with ++next, so both loops must count alike and in the order of the positions.
    table.Add(*std::min_element(head.begin(), head.end()), record);
    for (const Position& p : positions) {
        auto node = MakePooledShared<Node>(++next, p[0], p[1], p[2]);
        model.AddNode(node);
        node->AddDof(dofSet);
    }
}

}  // namespace

// Expects lo < hi, as do the cubic and quartic versions: the nodes are stored from lo towards hi,
// and GetEdgeNodes relies on that direction.
void ModelMesh::CreateQuadraticEdgeNode(int lo, int hi)
{
    const Position a = VertexPosition(model, lo), b = VertexPosition(model, hi);
    AddRecordNodes(model, dofSet, edgeNodes, {lo, hi}, {OnEdge(a, b, 0.5)});
}

void ModelMesh::CreateCubicEdgeNodes(int lo, int hi)
{
    const Position a = VertexPosition(model, lo), b = VertexPosition(model, hi);
    // The node a third of the way from lo comes first: between x = 0 at lo and x = 3 at hi the
    // nodes lie at 1 and 2.
    AddRecordNodes(model, dofSet, edgeNodes, {lo, hi}, {OnEdge(a, b, 1.0 / 3.0), OnEdge(a, b, 2.0 / 3.0)});
}

void ModelMesh::CreateQuarticEdgeNodes(int lo, int hi)
{
    const Position a = VertexPosition(model, lo), b = VertexPosition(model, hi);
    AddRecordNodes(model, dofSet, edgeNodes, {lo, hi},
                   {OnEdge(a, b, 0.25), OnEdge(a, b, 0.5), OnEdge(a, b, 0.75)});
}

void ModelMesh::CreateCubicFaceNode(int lowest, int middle, int highest)
{
    // A third of the way towards each of the other two vertices is the centroid of the face: x =
    // 0, 3 and 6 give 0 + 2 + 1 = 3.
    const Position lo = VertexPosition(model, lowest);
    const Position mid = VertexPosition(model, middle);
    const Position hi = VertexPosition(model, highest);
    const double third = 1.0 / 3.0;
    AddRecordNodes(model, dofSet, faceNodes, {lowest, middle, highest}, {OnFace(lo, hi, third, mid, third)});
}

void ModelMesh::CreateQuarticFaceNodes(int lowest, int middle, int highest)
{
    // The positions must run from the node nearest the lowest vertex to the one nearest the
    // highest, as OrderFaceNodes reads them back by place. With x = 0, 4 and 8 at the lowest,
    // middle and highest vertex they lie at 3, 4 and 5.
    const Position lo = VertexPosition(model, lowest);
    const Position mid = VertexPosition(model, middle);
    const Position hi = VertexPosition(model, highest);
    // Barycentric (1/2, 1/4, 1/4), (1/4, 1/2, 1/4), (1/4, 1/4, 1/2) of
    // (lowest, middle, highest).
    AddRecordNodes(model, dofSet, faceNodes, {lowest, middle, highest},
                   {OnFace(lo, mid, 0.25, hi, 0.25), OnFace(lo, mid, 0.5, hi, 0.25),
                    OnFace(lo, hi, 0.5, mid, 0.25)});
}

void ModelMesh::CreateQuarticInteriorNode(const int vertexIds[4])
{
    Position p[4];
    for (int i = 0; i < 4; ++i)
        p[i] = VertexPosition(model, vertexIds[i]);
    // Each vertex has the weight 1/4, so the place does not depend on the order of the vertices,
    // apart from rounding.
    Position centroid;
    for (int c = 0; c < 3; ++c)
        centroid[c] = (((p[2][c] - p[0][c]) * 0.25 + (p[1][c] - p[0][c]) * 0.25) +
                       (p[3][c] - p[0][c]) * 0.25) + p[0][c];
    // The head keeps the order of the statement, unlike those of edges and faces; SameTetrahedron
    // allows for that when the record is looked up.
    AddRecordNodes(model, dofSet, interiorNodes, {vertexIds[0], vertexIds[1], vertexIds[2], vertexIds[3]},
                   {centroid});
}


// ------------------------------------------- node lists and property sets by id

ModelMesh::NodeList ModelMesh::NodesOf(const std::vector<int>& nodeIds) const
{
    NodeList list;
    NodesOf(nodeIds.data(), nodeIds.size(), list);
    return list;
}

void ModelMesh::NodesOf(const int* nodeIds, std::size_t count, NodeList& list) const
{
    Vector<boost::shared_ptr<Node> >& nodes = model.GetNodes();
    // The caller's list is replaced, not extended, so one list can serve call after call. If an id
    // is refused, it holds the nodes before that id.
    list.clear();
    list.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        const int id = nodeIds[k];
        // Valid ids run from 1 to the number of nodes, both included. The test for id < 1 comes
        // first, so that no negative id reaches the cast.
        if (id < 1 || static_cast<std::size_t>(id) > nodes.size()) {
            String message;
            message << "node id " << id << " names no node of the model (" << nodes.size()
                    << " nodes)";
            throw std::invalid_argument(message);
        }
        list.push_back(nodes[static_cast<std::size_t>(id - 1)]);
    }
}

// Turns a missing property set into an exception, so that callers can use the result without
// testing it for null.
boost::shared_ptr<Properties> ModelMesh::ExistingProperties(int propertyId) const
{
    boost::shared_ptr<Properties> properties = model.GetProperties(propertyId);
    if (!properties) {
        String message;
        message << "property id " << propertyId << " has no property set";
        throw std::invalid_argument(message);
    }
    return properties;
}

std::vector<int> ModelMesh::FullTriangleNodes(const std::vector<int>& ids, const char* statement) const
{
    boundary::RequireIds(ids.size(), 3, statement);
    // The ids are checked before the lookup, so that a wrong id is reported under the statement's
    // name and not as missing high-order nodes.
    for (int i = 0; i < 3; ++i)
        boundary::NodeById(model, ids[i], statement);
    const int vertices[3] = {ids[0], ids[1], ids[2]};
    std::vector<int> list;
    GetTriangleNodes(vertices, list);
    // A triangle of order p has (p + 1)(p + 2) / 2 nodes: 3, 6, 10 and 15 for orders 1 to 4. At
    // order 4 these are 3 vertices, 3 * 3 edge nodes and 3 face nodes.
    const std::size_t expected =
        static_cast<std::size_t>((settings.elementOrder + 1) * (settings.elementOrder + 2) / 2);
    if (list.size() != expected) {
        String message;
        message << statement << ": the face of nodes " << ids[0] << ", " << ids[1] << ", "
                << ids[2] << " has " << list.size() << " of its " << expected
                << " nodes at element order " << settings.elementOrder
                << " (the high-order nodes must be created first)";
        throw std::invalid_argument(message);
    }
    return list;
}

// ------------------------------------------------------------ edge lengths

void ModelMesh::UpdateEdgeLengthStatistics(const int nodeIds[4], const boost::shared_ptr<Node> nodes[4])
{
    static const int edges[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    // Entry i of nodes must be the node of nodeIds[i]: lengths are measured on the one and
    // reported with the ids of the other.
    auto length = [&](const int* e) {
        const Node& a = *nodes[e[0]];
        const Node& b = *nodes[e[1]];
        return std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) +
                         (b[2] - a[2]) * (b[2] - a[2]));
    };
    // The shortest starts from the first edge of the first tetrahedron.
    if (shortestEdgeLength == 0.0) {
        // Zero stands for no edge measured yet. Without this start no length could fall below it,
        // and the shortest edge would stay at zero.
        shortestEdgeLength = length(edges[0]);
        shortestEdgeNodes[0] = nodeIds[0];
        shortestEdgeNodes[1] = nodeIds[1];
    }
    for (const auto& e : edges) {
        const double l = length(e);
        // Both comparisons are strict, so of equally long edges the first one met is kept. For
        // lengths 3, 5 and 2 in a first tetrahedron, the shortest starts at 3, the longest goes to
        // 3 and then 5, and the last edge makes the shortest 2.
        if (l > longestEdgeLength) {
            longestEdgeLength = l;
            longestEdgeNodes[0] = nodeIds[e[0]];
            longestEdgeNodes[1] = nodeIds[e[1]];
        } else if (l < shortestEdgeLength) {
            shortestEdgeLength = l;
            shortestEdgeNodes[0] = nodeIds[e[0]];
            shortestEdgeNodes[1] = nodeIds[e[1]];
        }
    }
}

double ModelMesh::LargestNodeCoordinate() const
{
    const Vector<boost::shared_ptr<Node> >& nodes = model.GetNodes();
    // The scan over all nodes is repeated only when their number has changed since the last one,
    // which keeps frequent calls cheap. This takes a node's coordinates as fixed once it is in the
    // model.
    if (nodes.size() != largestCoordinateNodes) {
        largestNodeCoordinate = geometry::LargestMagnitude(model);
        largestCoordinateNodes = nodes.size();
    }
    return largestNodeCoordinate;
}

}  // namespace Morvek
