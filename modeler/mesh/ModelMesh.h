#ifndef QUENVAR_MODELER_MESH_MODELMESH_H
#define QUENVAR_MODELER_MESH_MODELMESH_H

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "core/Matrix.h"
#include "core/Model.h"
#include "core/Node.h"
#include "core/Properties.h"
#include "core/String.h"
#include "modeler/RunSettings.h"

namespace Morvek {

class PermittivityClasses;

// The mesh part of the modeler: the high-order Lagrange nodes of edges,
// faces and tetrahedron interiors with the node lists of elements, the
// vertices' property ids, and the measures, curved maps and shape checks of
// elements.
class ModelMesh {
public:
    // One record of high-order nodes: [vertex ids..., node ids...], six ids
    // at most (an order-4 face: three vertices and three nodes). It holds
    // its ids in place, so that a mesh of a million edges takes no
    // allocation per record.
    class NodeRecord {
    public:
        NodeRecord(const int* head, std::size_t count) { Append(head, count); }
        void Append(const int* ids, std::size_t count)
        {
            assert(size_ + count <= ids_.size());
            std::copy(ids, ids + count, ids_.begin() + size_);
            size_ += static_cast<unsigned char>(count);
        }
        std::size_t size() const { return size_; }
        int operator[](std::size_t i) const { return ids_[i]; }
        const int* begin() const { return ids_.data(); }
        const int* end() const { return ids_.data() + size_; }
        std::reverse_iterator<const int*> rbegin() const { return std::reverse_iterator<const int*>(end()); }
        std::reverse_iterator<const int*> rend() const { return std::reverse_iterator<const int*>(begin()); }

    private:
        std::array<int, 6> ids_{};
        unsigned char size_ = 0;
    };
    // Records of high-order nodes by the lowest vertex id of their head:
    // one list per vertex, threaded through one array in the order the
    // records are made, so that the records of neighbouring elements lie
    // near each other. The records of a vertex are told apart by their
    // vertex ids; records are only looked up, never visited in order.
    class NodeRecordTable {
    public:
        bool empty() const { return entries.empty(); }
        void Add(int lowest, const NodeRecord& record)
        {
            if (lowest < 0)
                throw std::invalid_argument("a record of high-order nodes at a negative vertex id");
            const std::size_t at = static_cast<std::size_t>(lowest);
            if (at >= first.size())
                first.resize(at + 1, 0);
            entries.push_back(Entry{record, first[at]});
            first[at] = static_cast<std::uint32_t>(entries.size());
        }
        // Every record whose head's lowest vertex id is the given one.
        template <class F>
        void ForEachWithLowest(int lowest, F&& visit) const
        {
            if (lowest < 0 || static_cast<std::size_t>(lowest) >= first.size())
                return;
            for (std::uint32_t e = first[static_cast<std::size_t>(lowest)]; e != 0; e = entries[e - 1].next)
                visit(entries[e - 1].record);
        }

    private:
        struct Entry {
            NodeRecord record;
            std::uint32_t next;  // the vertex's entry made before, plus one; 0 ends the list
        };
        std::vector<std::uint32_t> first;  // per vertex id: its last entry, plus one; 0 for none
        std::vector<Entry> entries;
    };

    typedef std::vector<boost::shared_ptr<Node> > NodeList;

    // The mesh makes the high-order nodes in the model and gives them their
    // degrees of freedom in the set.
    ModelMesh(Model& model, DofSet& dofSet, const RunSettings& settings, Warnings& warnings);

    ModelMesh(const ModelMesh&) = delete;
    ModelMesh& operator=(const ModelMesh&) = delete;

    // --- node lists --------------------------------------------------------
    // The lookups append to the caller's list and never clear it; an edge,
    // face or interior without a record contributes nothing.
    void GetTetrahedronNodes(const int vertexIds[4], std::vector<int>& nodeIds) const;
    void GetTriangleNodes(const int vertexIds[3], std::vector<int>& nodeIds) const;
    // The first three entries of the list are the vertex ids.
    void GetTriangleNodes(const std::vector<int>& vertexIds, std::vector<int>& nodeIds) const;
    void GetEdgeNodes(int a, int b, std::vector<int>& nodeIds) const;
    void GetFaceNodes(int a, int b, int c, std::vector<int>& nodeIds) const;
    void GetInteriorNode(const int vertexIds[4], std::vector<int>& nodeIds) const;
    // The face's full node list for the element order, of the first three
    // ids as its vertices; a face that misses high-order nodes is an
    // invalid_argument naming the statement.
    std::vector<int> FullTriangleNodes(const std::vector<int>& ids, const char* statement) const;
    // Why the node list of these vertices (a tetrahedron's four, or a
    // triangle's three) misses nodes: two vertices that no edge of the
    // volume elements joins, three that are no face of them, or else a
    // hint that the high-order nodes were made for another order.
    String MissingNodesReason(const int* vertexIds, bool tetrahedron) const;
    // The nodes of a list of node ids; an id that names no node is an
    // invalid_argument naming it.
    NodeList NodesOf(const std::vector<int>& nodeIds) const;
    // The same into a list whose room is kept between calls.
    void NodesOf(const int* nodeIds, std::size_t count, NodeList& nodes) const;
    // The property set of the id; an id without one is an invalid_argument.
    boost::shared_ptr<Properties> ExistingProperties(int propertyId) const;

    // --- high-order nodes ----------------------------------------------------
    // Makes the nodes of the element's edges, faces and interior that have
    // none yet, for the element order; every vertex id is checked first.
    void CreateHONodes(const int nodeIds[4]);
    // Records the property id of the element at each of its vertices.
    void MarkHONodes(const int nodeIds[4], int propertyId);
    // A VEQ statement's list: 10 node ids (vertices, then the middle nodes
    // of the edges 1-2, 2-3, 3-1, 1-4, 2-4, 3-4) and the property id, every
    // id naming a node.
    void RequireVEQNodes(const std::vector<int>& nodeIds) const;
    // Records the statement's middle nodes for the edges that have none and
    // refuses one that another VEQ statement gave elsewhere; with curved
    // elements, refuses the element as the build makes it where it folds.
    void AddVEQMiddleNodes(const std::vector<int>& nodeIds);
    // The order of the middle nodes in a VEQ list, against gmsh's, for the
    // messages of misplaced middle nodes.
    static const char* VEQNodeOrderText();

    // --- vertices' property ids -------------------------------------------
    // Property id of an element naming each vertex, as written; the contact
    // statements, which keep region ids in 16 bits, refuse one that does not
    // fit there, and give the nodes they split their sides' ids.
    const std::unordered_map<unsigned int, int>& GetVertexPropertyIds() const { return vertexPropertyIds; }
    void SetVertexPropertyId(unsigned int nodeId, int propertyId) { vertexPropertyIds[nodeId] = propertyId; }
    // Gives the table's memory back once the contact statements are done.
    void ReleaseVertexPropertyIds() { decltype(vertexPropertyIds)().swap(vertexPropertyIds); }

    // --- material interfaces with shared nodes ------------------------------
    // Two tetrahedra of different permittivity that share a node hold one
    // field value there, and so the normal component continuous where the
    // normal flux is. The mesh gives every node that regions of different
    // permittivity share one copy per region but the one of the smallest
    // modulus, with the high-order nodes of the copies' edges and faces;
    // the element node lists of the regions take their copies from then on.
    // A face between two such regions, with the node lists of each side.
    struct InterfaceFace {
        std::vector<int> sides[2];
        int propertyIds[2];
        std::array<double, 3> normal;  // unit, from side 0 into side 1
        std::array<int, 3> vertices;   // the vertex ids the elements' statements give
        bool tied = true;              // false: doubled nodes that a CE statement ties
    };
    // Splits the nodes that elements of different permittivity class share
    // (the elements by sorted vertex ids and property id, as the mesh pass
    // recorded them), once, and keeps the faces between regions; none where
    // every element has one class. Whether this call split them: the first
    // pass that finds shared or doubled interface nodes does.
    bool SplitInterfaceNodes(const std::vector<std::array<int, 5> >& elements);
    // The faces between regions of different permittivity.
    const std::vector<InterfaceFace>& InterfaceFaces() const { return interfaces.faces; }
    // The vertex ids whose node lists the element or face of these vertices
    // takes: its region's copies. Returns `vertexIds` where nothing is split.
    const int* InterfaceVertices(const int* vertexIds, int count, int* mapped) const;
    // The class of the region whose copies a face of these vertex ids
    // takes; -1 where none of its vertices is split or the face lies
    // between two regions and keeps the ids given.
    int InterfaceFaceClass(const int vertexIds[3]) const;
    // An edge of an interface: its vertex ids, lower first (the lowest id at
    // each place), a property id of the region of the smallest permittivity
    // modulus there and one of the largest, and the edge as the elements
    // name it, lower first: on a plane of doubled nodes each side has ids of
    // its own, and the walls there are named by them.
    struct InterfaceEdge {
        std::array<int, 2> vertices;
        std::array<int, 2> propertyIds;
        std::vector<std::array<int, 2> > given;
    };
    // The edges of the interfaces where their normal turns by more than 30
    // degrees, or where an interface ends (on a wall, at a third region)
    // other than at right angles to a flat wall: the field is singular
    // along them.
    const std::vector<InterfaceEdge>& InterfaceEdges() const { return interfaces.edges; }
    // The edges where an interface meets a flat wall at right angles.
    const std::vector<InterfaceEdge>& InterfaceRims() const { return interfaces.rims; }
    // Whether a vertex of the interface face lies on a sharp edge of an
    // interface, or on a rim of an interface that has sharp edges.
    bool FaceTouchesInterfaceEdge(const InterfaceFace& face) const;
    // The median angle (degrees) between the normals of neighbouring
    // interface faces: how coarsely the faces follow a curved interface.
    double InterfaceMedianTurn() const { return interfaces.medianTurn; }
    // The nodes of the interface faces that stand at one place on the two
    // sides of a plane of doubled nodes, in one region: one point of the
    // interface, each group sorted.
    const std::vector<std::vector<int> >& CoincidentInterfaceNodes() const { return interfaces.coincident; }
    // The number of vertices that regions share and got copies.
    std::size_t SplitVertexCount() const { return interfaces.splitCount; }
    // The lowest id of the element vertices at the vertex's place: on a plane
    // of doubled nodes the two sides' ids of one point give one; elsewhere
    // the id itself.
    int PlaceId(int vertex) const;

    // --- element measures and curved geometry -----------------------------
    // |det(P1 - P0, P2 - P0, P3 - P0)| / 6 of the first four nodes.
    double TetrahedronVolume(const NodeList& nodes) const;
    // Half the length of (P1 - P0) x (P2 - P0) of the first three nodes.
    double TriangleArea(const NodeList& nodes) const;
    // Length of the tangent cross product of the six-node triangle's
    // quadratic map at each point (u[i], v[i]).
    void CalculateSurfaceJacobians(std::vector<double>& jacobians, const std::vector<double>& u,
                                   const std::vector<double>& v, const NodeList& nodes) const;
    // Distance of the node from the z axis, with the sine and cosine of its
    // azimuth; a node on the axis gets the azimuth 90 degrees.
    double GetPolarCoordinates(int nodeId, double& sine, double& cosine) const;
    // Derivatives of the ten quadratic tetrahedron shape functions, one row
    // per function and one column per point.
    void QuadraticTetraShapeDerivatives(Matrix<double>& dXi, Matrix<double>& dEta,
                                        Matrix<double>& dZeta, const std::vector<double>& xi,
                                        const std::vector<double>& eta,
                                        const std::vector<double>& zeta) const;
    // Signed Jacobian determinant of the ten-node map at each point.
    void QuadraticTetraJacobianDeterminants(std::vector<double>& determinants,
                                            const std::vector<double>& xi,
                                            const std::vector<double>& eta,
                                            const std::vector<double>& zeta,
                                            const NodeList& nodes) const;
    // Derivatives of the six quadratic triangle shape functions at the
    // triangle's own nodes: entry (k, p) is that of function k at node p.
    void QuadraticTriangleNodeDerivatives(Matrix<double>& dXi, Matrix<double>& dEta) const;
    // Refuses a curved ten-node tetrahedron (vertex ids first, then the
    // middle nodes in the order of the shape functions) that folds: a middle
    // node farther from the middle of its edge than half the edge's length,
    // or a Jacobian determinant that takes both signs, beyond the rounding of
    // the coordinates, over the element's nodes and the points of its rule.
    void CheckCurvedTetrahedron(const std::vector<int>& nodeIds) const;
    // The shape of a volume element's tetrahedron of vertices: one flat to
    // the rounding of its coordinates makes the system singular (an error),
    // one whose smallest height is tiny against its longest edge nearly so
    // (a warning naming the statement, as written and where).
    void CheckTetrahedronShape(const int vertexIds[4], const std::function<String()>& source);
    // The length of the element's longest edge, and in `edge` its index in
    // Tetra::Edges.
    double LongestElementEdge(const int vertexIds[4], int& edge) const;

    // Longest and shortest edge seen so far, over the six edges of the
    // tetrahedron, with the ids of their end nodes.
    void UpdateEdgeLengthStatistics(const int nodeIds[4], const boost::shared_ptr<Node> nodes[4]);
    double GetLongestEdgeLength() const { return longestEdgeLength; }
    double GetShortestEdgeLength() const { return shortestEdgeLength; }
    std::array<int, 2> GetLongestEdgeNodes() const { return {longestEdgeNodes[0], longestEdgeNodes[1]}; }
    std::array<int, 2> GetShortestEdgeNodes() const { return {shortestEdgeNodes[0], shortestEdgeNodes[1]}; }
    // The largest coordinate magnitude of the model's nodes, kept while the
    // node count stays the same.
    double LargestNodeCoordinate() const;

private:

    void CreateEdgeNodes(const int vertexIds[4]);
    void CreateFaceNodes(const int vertexIds[4]);
    void CreateInteriorNode(const int vertexIds[4]);
    void CreateQuadraticEdgeNode(int lo, int hi);
    void CreateCubicEdgeNodes(int lo, int hi);
    void CreateQuarticEdgeNodes(int lo, int hi);
    void CreateCubicFaceNode(int lowest, int middle, int highest);
    void CreateQuarticFaceNodes(int lowest, int middle, int highest);
    void CreateQuarticInteriorNode(const int vertexIds[4]);
    // Appends the three face nodes of an order-4 face record ordered like
    // the vertices (a, b, c).
    static void OrderFaceNodes(const NodeRecord& record, int a, int b, int c,
                               std::vector<int>& nodeIds);
    void RequireSameMiddleNode(const int edge[2], int given, int middle) const;

    // The copies of split nodes: by vertex, whether it is split; by vertex
    // and class, its copy; by element and boundary face of a split vertex
    // (sorted vertex ids), its class.
    struct InterfaceCopies {
        std::vector<char> split;
        std::unordered_map<std::uint64_t, int> copies;
        std::map<std::array<int, 4>, int> elementClass;
        std::map<std::array<int, 3>, int> faceClass;  // -1 for a face between two classes
        std::size_t splitCount = 0;
        bool found = false;  // shared or doubled interface nodes have been seen
        std::vector<InterfaceFace> faces;
        std::vector<InterfaceEdge> edges;
        std::vector<InterfaceEdge> rims;
        std::vector<int> edgeVertices;  // sorted: the vertices of the edges, and of the rims where there are edges
        double medianTurn = 0.0;         // degrees between the normals of neighbouring faces
        std::vector<std::vector<int> > coincident;  // nodes of one region at one place of a doubled plane
        std::vector<int> placeIds;  // by vertex id, the lowest id at its place; empty without doubled nodes
        int MapVertex(int vertex, int classId) const;
    };
    // A new node at the place of the given one, with its degrees of freedom.
    int AddCopyNode(int nodeId);
    // The high-order nodes of a region's element at copied vertices (the
    // element's vertices as given, and as its region maps them): copies of
    // the given element's nodes at their places, so that a curved edge
    // keeps the middle node its statement gave.
    void CopyHONodes(const int given[4], const int mapped[4]);

    // What the steps of SplitInterfaceNodes hand on to each other.
    struct InterfaceSplit {
        // The two sides of a face of the elements at split or doubled vertices.
        struct FaceSides {
            int classes[2] = {-1, -1};
            int opposite[2] = {0, 0};
            std::array<int, 3> given[2];  // each side's vertex ids, in the order of the face's key
        };
        InterfaceSplit(const std::vector<std::array<int, 5> >& elements, PermittivityClasses& permittivity)
            : elements(elements), permittivity(permittivity) {}
        const std::vector<std::array<int, 5> >& elements;  // not owned
        PermittivityClasses& permittivity;                 // not owned
        std::size_t nodeCount = 0;               // the model's nodes before the copies, plus one
        std::vector<int> classes;                // by element, its class; -1 for no material
        std::map<int, int> classProperty;        // a property id of each class
        std::vector<int> first;                  // by vertex, the first class seen
        std::map<int, std::set<int> > shared;    // by vertex of more classes, all of them
        std::vector<int> canon;                  // by vertex, the lowest id at its place
        std::map<int, std::vector<int> > twins;  // by the lowest id, every id at its place
        std::map<std::array<int, 3>, FaceSides> sides;  // by the lowest ids at the face's places
        // By edge (the lowest ids at its places): the normals of the
        // interface faces there, their classes, the edge by the sides' own
        // ids, and the normals of the boundary faces there.
        std::map<std::array<int, 2>, std::vector<std::array<double, 3> > > edgeNormals;
        std::map<std::array<int, 2>, std::set<int> > edgeClasses;
        std::map<std::array<int, 2>, std::set<std::array<int, 2> > > edgeGiven;
        std::map<std::array<int, 2>, std::vector<std::array<double, 3> > > boundaryNormals;
    };
    // The steps of SplitInterfaceNodes, in their order.
    // The class of each element, and the classes at the vertices that elements of more classes share.
    void ClassifyInterfaceVertices(InterfaceSplit& split);
    // The vertices at one place, each tied to the lowest id there: the twins and canonical ids.
    void FindDoubledVertices(InterfaceSplit& split) const;
    // The copies of the shared vertices: one per class but the one of the smallest modulus.
    void CopySharedVertices(InterfaceSplit& split);
    // The two sides of each face of the elements at split or doubled vertices.
    void CollectFaceSides(InterfaceSplit& split) const;
    // The classes and high-order nodes of the elements at split vertices; the nodes no element takes are fixed.
    void CopyElementNodes(InterfaceSplit& split);
    // The faces' sides sorted into face classes and interface faces, with the normals and classes at their edges.
    void SortInterfaceFaces(InterfaceSplit& split);
    // The groups of an interface's nodes of one region at one place of a plane of doubled nodes.
    void GroupCoincidentNodes(InterfaceSplit& split);
    // The sharp edges and rims of the interfaces, the median turn of their faces and the vertices of their edges.
    void FindInterfaceEdges(InterfaceSplit& split);
    // The coordinates of a node.
    std::array<double, 3> NodePlace(int nodeId) const;

    Model& model;                  // not owned
    DofSet& dofSet;                // not owned: the facade's
    const RunSettings& settings;   // not owned
    Warnings& warnings;            // not owned
    NodeRecordTable edgeNodes;
    NodeRecordTable faceNodes;
    NodeRecordTable interiorNodes;
    InterfaceCopies interfaces;
    std::unordered_map<unsigned int, int> vertexPropertyIds;  // by vertex id, looked up only
    double longestEdgeLength = 0.0;
    double shortestEdgeLength = 0.0;
    int longestEdgeNodes[2] = {0, 0};
    int shortestEdgeNodes[2] = {0, 0};
    bool flatTetrahedronWarned = false;  // CheckTetrahedronShape names one element
    // The vertices of the element that the checks of every volume element
    // look at, in a list that keeps its room.
    mutable NodeList checkedElementNodes;
    mutable double largestNodeCoordinate = 0.0;
    mutable std::size_t largestCoordinateNodes = 0;
};

}  // namespace Morvek

#endif
