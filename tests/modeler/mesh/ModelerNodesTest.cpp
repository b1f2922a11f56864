/*
 * Checks the nodes that higher-order elements place on edges, on faces and inside: how many there
 * are, where they lie, in which order the lists give them, and that neighbours share them. The
 * tests set the order through an option, make the vertices, create the nodes per tetrahedron and
 * read them back by edge, face, triangle or tetrahedron. List order is checked through the shape
 * tables: node positions become reference coordinates, at which each function must be 1 at its own
 * node and 0 at the others. Other tests cover colliding edge keys, middle nodes given in the data,
 * and refused input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <stdexcept>
#include <vector>

#include "tests/modeler/ModelerFixture.h"
#include "quadrature/ShapeFunctions.h"

using namespace Morvek;

namespace {

typedef std::array<double, 3> P3;

// Two tetrahedra sharing the face (1, 2, 3): vertices 1 to 5.
struct TwoTetrahedra : ModelerFixture {
    // The shared face lies in z = 0, with vertex 4 above it and vertex 5 below, so the two
    // tetrahedra do not overlap.
    void MakeMesh()
    {
        AddNode({0.0, 0.0, 0.0});
        AddNode({1.0, 0.0, 0.0});
        AddNode({0.2, 1.1, 0.0});
        AddNode({0.3, 0.4, 1.2});
        AddNode({0.4, 0.3, -0.9});
    }
    // Needs the order option set and the vertices made. A second call finds the records of the
    // first and creates nothing.
    void CreateAll()
    {
        for (const auto& t : tets)
            modeler.CreateHONodes(t.data());
    }
    std::vector<int> List(const std::array<int, 4>& t)
    {
        std::vector<int> ids;
        modeler.GetTetrahedronNodes(t.data(), ids);
        return ids;
    }
    // Statement order differs from the id order, so edges are met both ways.
    std::vector<std::array<int, 4> > tets{{{3, 1, 4, 2}}, {{2, 5, 1, 3}}};
};

// Reference coordinates of point x in the tetrahedron of vertices v[0..3].
P3 TetraCoordinates(const std::array<P3, 4>& v, const P3& x)
{
    // Cramer's rule for a r = x - v[0], with the edge vectors from v[0] as the columns of a; a
    // flat tetrahedron would make d zero. For x halfway from v[0] to v[1] the right side is half
    // the first column, which gives (0.5, 0, 0).
    double a[3][3], r[3];
    for (int c = 0; c < 3; ++c) {
        for (int k = 0; k < 3; ++k)
            a[c][k] = v[k + 1][c] - v[0][c];
        r[c] = x[c] - v[0][c];
    }
    auto det = [](double m[3][3]) {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
               m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    const double d = det(a);
    P3 result;
    for (int k = 0; k < 3; ++k) {
        double m[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                m[i][j] = j == k ? r[i] : a[i][j];
        result[k] = det(m) / d;
    }
    return result;
}

void TetraShapes(int order, Matrix<double>& N, const std::vector<double>& x,
                 const std::vector<double>& y, const std::vector<double>& z)
{
    switch (order) {
    case 1: CalculateTetraShapeFunctions1(N, x, y, z); break;
    case 2: CalculateTetraShapeFunctions2(N, x, y, z); break;
    case 3: CalculateTetraShapeFunctions3(N, x, y, z); break;
    default: CalculateTetraShapeFunctions4(N, x, y, z); break;
    }
}

void TriangleShapes(int order, Matrix<double>& N, const std::vector<double>& x,
                    const std::vector<double>& y)
{
    switch (order) {
    case 1: CalculateTriangleShapeFunctions1(N, x, y); break;
    case 2: CalculateTriangleShapeFunctions2(N, x, y); break;
    case 3: CalculateTriangleShapeFunctions3(N, x, y); break;
    default: CalculateTriangleShapeFunctions4(N, x, y); break;
    }
}

// Shape function f of the table is 1 at list position f and 0 at the
// others: the node list follows the table's node order.
void ExpectKroneckerTable(const Matrix<double>& N, std::size_t count, const char* what,
                          int order)
{
    // The sizes are checked first because the loops read entries up to count. A failed ASSERT
    // leaves only this helper; the calling test goes on.
    ASSERT_EQ(N.Rows(), count);
    ASSERT_EQ(N.Columns(), count);
    for (unsigned f = 0; f < count; ++f)
        for (unsigned p = 0; p < count; ++p)
            EXPECT_NEAR(N.Entry(f, p), f == p ? 1.0 : 0.0, 1e-10)
                << what << " order " << order << ", function " << f << " at position " << p;
}

// Nodes per element by order p, index 0 being unused: (p + 1)(p + 2)(p + 3) / 6 for the
// tetrahedron, so 4 x 5 x 6 / 6 = 20 for p = 3, and (p + 1)(p + 2) / 2 = 10 for the triangle.
const std::size_t kTetraCount[5] = {0, 4, 10, 20, 35};
const std::size_t kTriangleCount[5] = {0, 3, 6, 10, 15};

}  // namespace

// Runs its tests for orders 1 to 4. The parameter is the order itself and indexes the option words
// and the node counts.
struct EveryOrder : TwoTetrahedra, ::testing::WithParamInterface<int> {
    void SetUp() override
    {
        // The option has to come before CreateAll, which places the nodes of the order in force.
        modeler.SetOption(kOrderWords[GetParam()]);
        MakeMesh();
        CreateAll();
    }
    static const char* const kOrderWords[5];
};
const char* const EveryOrder::kOrderWords[5] = {"", "1st", "2nd", "3rd", "4th"};

TEST_P(EveryOrder, TetrahedronListsFollowTheShapeTableOrder)
{
    const int order = GetParam();
    for (const auto& t : tets) {
        const std::vector<int> ids = List(t);
        ASSERT_EQ(ids.size(), kTetraCount[order]);
        std::array<P3, 4> v;
        for (int k = 0; k < 4; ++k)
            v[k] = Position(t[k]);
        std::vector<double> x, y, z;
        // The nodes go to the shape table as points in list order, so the table must come out as
        // the identity matrix; two nodes listed the wrong way round would put their ones off the
        // diagonal.
        for (int id : ids) {
            const P3 r = TetraCoordinates(v, Position(id));
            x.push_back(r[0]);
            y.push_back(r[1]);
            z.push_back(r[2]);
        }
        Matrix<double> N;
        TetraShapes(order, N, x, y, z);
        ExpectKroneckerTable(N, ids.size(), "tetrahedron", order);
    }
}

TEST_P(EveryOrder, TriangleListsFollowTheShapeTableOrder)
{
    const int order = GetParam();
    // Faces of the first tetrahedron, named in several vertex orders.
    const int triangles[4][3] = {{3, 1, 4}, {4, 2, 3}, {1, 2, 3}, {2, 1, 4}};
    for (const auto& tri : triangles) {
        std::vector<int> ids;
        modeler.GetMesh().GetTriangleNodes(tri, ids);
        std::vector<int> again;
        // The vector overload reads the first three ids; the 99, which is no node, must have no
        // effect.
        modeler.GetMesh().GetTriangleNodes(std::vector<int>{tri[0], tri[1], tri[2], 99}, again);
        EXPECT_EQ(again, ids);
        ASSERT_EQ(ids.size(), kTriangleCount[order]);
        // Local coordinates in the triangle's plane through the edge vectors.
        const P3 p0 = Position(tri[0]), p1 = Position(tri[1]), p2 = Position(tri[2]);
        std::vector<double> x, y;
        for (int id : ids) {
            const P3 q = Position(id);
            double e1[3], e2[3], d[3];
            for (int c = 0; c < 3; ++c) {
                e1[c] = p1[c] - p0[c];
                e2[c] = p2[c] - p0[c];
                d[c] = q[c] - p0[c];
            }
            auto dot = [](const double* a, const double* b) {
                return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
            };
            // Normal equations for d = x e1 + y e2, which a node in the triangle's plane solves
            // exactly. For q halfway from p0 to p1, b1 = a11 / 2 and b2 = a12 / 2, giving x = 0.5
            // and y = 0. det is four times the squared area, so a degenerate triangle would divide
            // by zero.
            const double a11 = dot(e1, e1), a12 = dot(e1, e2), a22 = dot(e2, e2);
            const double b1 = dot(d, e1), b2 = dot(d, e2), det = a11 * a22 - a12 * a12;
            x.push_back((b1 * a22 - b2 * a12) / det);
            y.push_back((a11 * b2 - a12 * b1) / det);
        }
        Matrix<double> N;
        TriangleShapes(order, N, x, y);
        ExpectKroneckerTable(N, ids.size(), "triangle", order);
    }
}

TEST_P(EveryOrder, SharedNodesAreCreatedOnceAndFoundByBoth)
{
    const int order = GetParam();
    // 9 edges, 7 faces, 2 interiors over the two tetrahedra.
    const int expected[5] = {0, 5, 5 + 9, 5 + 9 * 2 + 7, 5 + 9 * 3 + 7 * 3 + 2};
    // The shared face counts once: 6 + 6 - 3 = 9 edges and 4 + 4 - 1 = 7 faces. That gives 5, 14,
    // 30 and 55 nodes for orders 1 to 4.
    EXPECT_EQ(NodeCount(), expected[order]);
    EXPECT_EQ(modeler.GetDofSet().size(), 3u * static_cast<unsigned>(expected[order]));
    // Every created node is used, by one tetrahedron or both.
    std::set<int> used;
    for (const auto& t : tets)
        for (int id : List(t))
            used.insert(id);
    EXPECT_EQ(static_cast<int>(used.size()), NodeCount());
    // The shared face (1, 2, 3) has the same nodes seen from both sides.
    std::vector<int> fromFirst, fromSecond;
    const int first[3] = {3, 1, 2}, second[3] = {1, 3, 2};
    modeler.GetMesh().GetTriangleNodes(first, fromFirst);
    modeler.GetMesh().GetTriangleNodes(second, fromSecond);
    // Sorted because each list follows the vertex order asked; only the set of nodes has to agree.
    std::sort(fromFirst.begin(), fromFirst.end());
    std::sort(fromSecond.begin(), fromSecond.end());
    EXPECT_EQ(fromFirst, fromSecond);
    // A second pass finds every record and creates nothing.
    CreateAll();
    EXPECT_EQ(NodeCount(), expected[order]);
}

INSTANTIATE_TEST_SUITE_P(Orders, EveryOrder, ::testing::Values(1, 2, 3, 4));

TEST_F(ModelerFixture, SingleQuarticTetrahedronNumbersItsNodesInCreationOrder)
{
    modeler.SetOption("4th");
    UnitTetrahedron();
    const int t[4] = {1, 2, 3, 4};
    modeler.CreateHONodes(t);
    // Marking adds no nodes: the 35 are 4 vertices, 6 x 3 on edges, 4 x 3 on faces and 1 inside.
    modeler.MarkHONodes(t, 3);
    ASSERT_EQ(NodeCount(), 35);
    // Edge (1, 2) holds 5-7 from vertex 1; face (1, 2, 3) 23-25, nearest
    // vertices 1, 2, 3; the interior 35.
    EXPECT_EQ(Position(6), (P3{0.5, 0.0, 0.0}));
    EXPECT_EQ(Position(23), (P3{0.25, 0.25, 0.0}));
    EXPECT_EQ(Position(24), (P3{0.5, 0.25, 0.0}));  // nearest vertex 2
    EXPECT_EQ(Position(35), (P3{0.25, 0.25, 0.25}));
    std::vector<int> ids;
    modeler.GetTetrahedronNodes(t, ids);
    // The list takes the edges as (1, 2), (2, 3), (3, 1), (1, 4), (2, 4), (3, 4), which is not the
    // order of their creation, so 14 to 16 follow 7. Edge (1, 3) holds 8, 9, 10 and appears as 10,
    // 9, 8 because the list walks it from 3 to 1. Likewise face (2, 3, 4), with 32 to 34, comes
    // before 29 to 31.
    const std::vector<int> expected{1,  2,  3,  4,  5,  6,  7,  14, 15, 16, 10, 9,
                                    8,  11, 12, 13, 17, 18, 19, 20, 21, 22, 23, 24,
                                    25, 26, 27, 28, 32, 33, 34, 29, 30, 31, 35};
    EXPECT_EQ(ids, expected);

    // The same tetrahedron named in another order finds the same interior
    // node, and a second creation pass in that order makes no new one.
    const int rotated[4] = {2, 3, 1, 4};
    modeler.CreateHONodes(rotated);
    EXPECT_EQ(NodeCount(), 35);
    ids.clear();
    modeler.GetTetrahedronNodes(rotated, ids);
    ASSERT_EQ(ids.size(), 35u);
    EXPECT_EQ(ids.back(), 35);
}

TEST_F(ModelerFixture, EdgeAndFaceLookupsFollowTheOrderAsked)
{
    modeler.SetOption("4th");
    UnitTetrahedron();
    const int t[4] = {1, 2, 3, 4};
    modeler.CreateHONodes(t);

    std::vector<int> forward, backward;
    modeler.GetMesh().GetEdgeNodes(1, 3, forward);
    modeler.GetMesh().GetEdgeNodes(3, 1, backward);
    EXPECT_EQ(forward, (std::vector<int>{8, 9, 10}));
    EXPECT_EQ(backward, (std::vector<int>{10, 9, 8}));

    // Face (2, 3, 4) holds 32 nearest 2, 33 nearest 3, 34 nearest 4.
    const int orders[6][3] = {{2, 3, 4}, {2, 4, 3}, {4, 2, 3}, {3, 2, 4}, {3, 4, 2}, {4, 3, 2}};
    for (const auto& o : orders) {
        std::vector<int> ids;
        modeler.GetMesh().GetFaceNodes(o[0], o[1], o[2], ids);
        ASSERT_EQ(ids.size(), 3u);
        // For {4, 2, 3} the expected ids are 34, 32, 33: each position holds the node nearest to
        // the vertex named there.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(ids[k], 32 + (o[k] - 2)) << o[0] << o[1] << o[2] << " position " << k;
    }

    // Lookups append and never clear; absent records add nothing.
    std::vector<int> list{42};
    modeler.GetMesh().GetEdgeNodes(1, 99, list);
    modeler.GetMesh().GetFaceNodes(1, 2, 99, list);
    const int other[4] = {1, 2, 3, 99};
    modeler.GetMesh().GetInteriorNode(other, list);
    EXPECT_EQ(list, (std::vector<int>{42}));
}

TEST_F(ModelerFixture, EdgesWithEqualKeysKeepTheirOwnNodes)
{
    modeler.SetOption("2nd");
    for (int i = 0; i < 6; ++i)
        AddNode({static_cast<double>(i), static_cast<double>(i * i), 1.0});
    // Edges (1, 6) and (2, 3) share the key 6.
    const int t[4] = {1, 6, 2, 3};
    // Equal keys do not mean equal edges, so a lookup has to tell the end nodes apart too. Six
    // edges add six nodes to the six vertices; taking (2, 3) for (1, 6) would leave 11.
    modeler.CreateHONodes(t);
    EXPECT_EQ(NodeCount(), 12);
    std::vector<int> a, b;
    modeler.GetMesh().GetEdgeNodes(6, 1, a);
    modeler.GetMesh().GetEdgeNodes(2, 3, b);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_NE(a[0], b[0]);
    // Mid-edge nodes sit at the edge middles.
    const P3 p1 = Position(1), p6 = Position(6), m = Position(a[0]);
    for (int c = 0; c < 3; ++c)
        EXPECT_DOUBLE_EQ(m[c], 0.5 * (p1[c] + p6[c]));
}

TEST_F(ModelerFixture, KeysWrapAroundInThirtyTwoBits)
{
    modeler.SetOption("2nd");
    // Node id sits at x = id, so the middle of 65536 and 65537 has x = 65536.5, while a mix-up
    // with edge (1, 65536) would show as 32768.5.
    for (int id = 1; id <= 65537; ++id)
        modeler.GenerateNode(id, id, 0.5 * id, 1.0);
    // 65536 x 65537 wraps to 65536, the key of edge (1, 65536).
    const int t[4] = {1, 65536, 65537, 2};
    modeler.CreateHONodes(t);
    EXPECT_EQ(NodeCount(), 65537 + 6);
    std::vector<int> a, b;
    modeler.GetMesh().GetEdgeNodes(1, 65536, a);
    modeler.GetMesh().GetEdgeNodes(65537, 65536, b);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_NE(a[0], b[0]);
    EXPECT_DOUBLE_EQ(Position(b[0])[0], 65536.5);
}

TEST_F(ModelerFixture, FirstOrderCreatesNothingButRecordsTheProperty)
{
    modeler.SetOption("1st");
    Nodes(6);
    const int t[4] = {1, 2, 3, 4};
    modeler.CreateHONodes(t);
    // Any property id is recorded; only the contact statements need it to
    // fit in 16 bits.
    modeler.MarkHONodes(t, 65536 + 7);
    EXPECT_EQ(modeler.GetMesh().GetVertexPropertyIds().at(3), 65536 + 7);
    // Marking again replaces the property, and so does a later element sharing the vertex: vertex
    // 3 goes from 7 to 9 below.
    modeler.MarkHONodes(t, 7);
    EXPECT_EQ(NodeCount(), 6);
    ASSERT_EQ(modeler.GetMesh().GetVertexPropertyIds().size(), 4u);
    EXPECT_EQ(modeler.GetMesh().GetVertexPropertyIds().at(3), 7);
    const int u[4] = {3, 4, 5, 6};
    modeler.MarkHONodes(u, 9);
    EXPECT_EQ(modeler.GetMesh().GetVertexPropertyIds().at(3), 9);
    std::vector<int> ids;
    modeler.GetTetrahedronNodes(t, ids);
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4}));
    const int bad[4] = {1, 2, 3, 7};
    // Only six nodes exist, so id 7 is refused and must not enter the records either.
    EXPECT_THROW(modeler.MarkHONodes(bad, 1), std::out_of_range);
    EXPECT_THROW(modeler.CreateHONodes(bad), std::out_of_range);
    EXPECT_EQ(modeler.GetMesh().GetVertexPropertyIds().count(7), 0u);
}

TEST_F(ModelerFixture, QuadraticMeshFromTheDataFileRegistersItsMidEdgeNodes)
{
    modeler.SetOption("2nd");
    Nodes(10);
    // Node 11 is a copy of node 5, at its place.
    modeler.GenerateNode(11, 5.0, 0.0, 0.0);
    modeler.GenerateNode(12, 12.0, 0.0, 0.0);
    modeler.GenerateNode(13, 13.0, 0.0, 0.0);
    // Two ten-node tetrahedra sharing edge (1, 2), whose node is 5 in the
    // first and its copy 11 in the second statement: one node, the first.
    modeler.GenerateVEQElement({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 2});
    // Four vertices, six middle nodes in the element's edge order, and the property id. This
    // element names the shared edge as (2, 1), which must still find the record of (1, 2).
    modeler.GenerateVEQElement({2, 1, 12, 13, 11, 6, 7, 8, 9, 10, 3});
    EXPECT_EQ(NodeCount(), 13);
    std::vector<int> ids;
    const int t[4] = {1, 2, 3, 4};
    modeler.GetTetrahedronNodes(t, ids);
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    std::vector<int> shared;
    modeler.GetMesh().GetEdgeNodes(2, 1, shared);
    EXPECT_EQ(shared, (std::vector<int>{5}));
    // Vertex 1 belongs to both elements and carries the property of the later one, 3; vertex 3
    // occurs only in the first and keeps 2.
    EXPECT_EQ(modeler.GetMesh().GetVertexPropertyIds().at(1), 3);
    EXPECT_EQ(modeler.GetMesh().GetVertexPropertyIds().at(3), 2);
    // A middle node elsewhere would part the two elements at the edge.
    EXPECT_THROW(modeler.GenerateVEQElement({2, 1, 12, 13, 12, 6, 7, 8, 9, 10, 3}), std::invalid_argument);
}

TEST_F(ModelerFixture, BadIdsAndShortListsAreRefused)
{
    modeler.SetOption("3rd");
    Nodes(4);
    const int bad[][4] = {{1, 2, 3, 5}, {0, 1, 2, 3}, {-1, 1, 2, 3}};
    for (const auto& t : bad) {
        // Edge (1, 2) of the first case has valid ends, yet no node may be left on it: a refused
        // call must leave the mesh as it was, with four nodes and no edge record.
        EXPECT_THROW(modeler.CreateHONodes(t), std::out_of_range) << t[0] << " " << t[3];
        EXPECT_EQ(NodeCount(), 4);
        std::vector<int> ids;
        modeler.GetMesh().GetEdgeNodes(1, 2, ids);
        EXPECT_TRUE(ids.empty());
    }
    std::vector<int> ids;
    EXPECT_THROW(modeler.GetMesh().GetTriangleNodes(std::vector<int>{1, 2}, ids), std::invalid_argument);
    EXPECT_THROW(modeler.GenerateVEQElement({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}),
                 std::invalid_argument);
    // The count of eleven is right here, but nodes 5 to 10 are not among the four made.
    EXPECT_THROW(modeler.GenerateVEQElement({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1}),
                 std::out_of_range);
    // The refused elements must leave no property on their existing vertices 1 to 4 either.
    EXPECT_TRUE(modeler.GetMesh().GetVertexPropertyIds().empty());
}
