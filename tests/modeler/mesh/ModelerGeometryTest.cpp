/*
 * Checks the mesh's measures against values worked out by hand: volumes and areas, Jacobian
 * determinants, shape function derivatives, polar coordinates, the folding test of curved elements
 * and the edge length extremes. Most tests place nodes through the fixture, turn the ids into a
 * node list and pass it to the mesh with reference points. Quadratic lists hold the vertices first
 * and then one middle node per edge, in a fixed edge order. Derivatives are compared with central
 * differences of the shape tables, and determinants with straight-sided volumes, so that the
 * functions also check each other.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "tests/modeler/ModelerFixture.h"
#include "quadrature/GaussPoints.h"
#include "quadrature/ShapeFunctions.h"

using namespace Morvek;

namespace {

typedef std::array<double, 3> P3;

struct Geometry : ModelerFixture {
    // Returns the new ids in the order of the points, so position k of a node list built from them
    // is point k.
    std::vector<int> Add(const std::vector<P3>& points)
    {
        std::vector<int> ids;
        for (const P3& p : points)
            ids.push_back(AddNode(p));
        return ids;
    }
    // The vertices, then per edge (a, b) the point a + t (b - a): nodes on
    // straight edges, at the middles for t = 1/2.
    template <std::size_t V, std::size_t E>
    Modeler::NodeList OnStraightEdges(const std::array<P3, V>& v, const int (&edges)[E][2],
                                      const double* t)
    {
        std::vector<P3> points(v.begin(), v.end());
        for (std::size_t e = 0; e < E; ++e) {
            // t runs from the edge's first end: with ends at 0 and 2 and t = 0.6 the coordinate is
            // 1.2, on the straight line but off the middle.
            P3 p;
            for (int c = 0; c < 3; ++c)
                p[c] = v[edges[e][0]][c] + t[e] * (v[edges[e][1]][c] - v[edges[e][0]][c]);
            points.push_back(p);
        }
        return NodeList(Add(points));
    }
    Modeler::NodeList StraightTen(const std::array<P3, 4>& v, const double t[6])
    {
        // The third edge runs from vertex 2 back to 0, so t[2] = 0.55 lies 0.55 of the way from
        // vertex 2. The order must match the element's node order, or middle nodes would sit on
        // the wrong edges.
        static const int edges[6][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
        return OnStraightEdges(v, edges, t);
    }
    Modeler::NodeList SixOnTriangle(const std::array<P3, 3>& v, const double t[3])
    {
        static const int edges[3][2] = {{0, 1}, {1, 2}, {2, 0}};
        return OnStraightEdges(v, edges, t);
    }
};

// With the nodes at the middles the quadratic map reduces to the affine one of the vertices, whose
// determinant is constant.
const double kMidpoints[6] = {0.5, 0.5, 0.5, 0.5, 0.5, 0.5};
// Nodes moved along their straight edges: the same solid, a non-affine map.
const double kShifted[6] = {0.6, 0.45, 0.55, 0.4, 0.5, 0.58};

}  // namespace

TEST_F(Geometry, TetrahedronVolumeIsOrientationFree)
{
    const auto ids = Add({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    // {1, 0, 2, 3} is an odd permutation, for which a signed determinant would give -1/6; the
    // volume has to be +1/6 all the same.
    const int orders[][4] = {{0, 1, 2, 3}, {1, 0, 2, 3}, {3, 2, 1, 0}, {2, 3, 0, 1}};
    for (const auto& o : orders)
        EXPECT_DOUBLE_EQ(modeler.GetMesh().TetrahedronVolume(
                             NodeList({ids[o[0]], ids[o[1]], ids[o[2]], ids[o[3]]})),
                         1.0 / 6.0);
    // Sheared and scaled: base 2 x 3 / 2 times height 4 / 3.
    const auto sheared = Add({{1, 1, 1}, {3, 1, 1}, {1.5, 4, 1}, {7, -2, 5}});
    EXPECT_NEAR(modeler.GetMesh().TetrahedronVolume(NodeList(sheared)), 4.0, 1e-13);
    const auto flat = Add({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.3, 0.3, 0}});
    EXPECT_EQ(modeler.GetMesh().TetrahedronVolume(NodeList(flat)), 0.0);
}

TEST_F(Geometry, TriangleArea)
{
    EXPECT_DOUBLE_EQ(modeler.GetMesh().TriangleArea(NodeList(Add({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}))), 0.5);
    // Sides 3 and 4 at a right angle, tilted out of every coordinate plane.
    const double s = 1.0 / std::sqrt(2.0);
    // The sides from the first point are (3s, 3s, 0), of length 3, and (-2, 2, 4s), of length
    // sqrt(4 + 4 + 8) = 4. Their dot product is -6s + 6s = 0, so the area is 3 x 4 / 2 = 6.
    const auto tilted = Add({{1, 1, 1}, {1 + 3 * s, 1 + 3 * s, 1}, {1 - 4 * 0.5, 1 + 4 * 0.5, 1 + 4 * s}});
    EXPECT_NEAR(modeler.GetMesh().TriangleArea(NodeList(tilted)), 6.0, 1e-13);
}

TEST_F(Geometry, MeasuresRefuseShortNodeLists)
{
    // Three nodes are enough for an area, but not for a volume, a six-node surface or a ten-node
    // tetrahedron.
    const auto ids = Add({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    EXPECT_THROW(modeler.GetMesh().TetrahedronVolume(NodeList(ids)), std::invalid_argument);
    EXPECT_THROW(modeler.GetMesh().TriangleArea(NodeList({ids[0], ids[1]})), std::invalid_argument);
    Modeler::NodeList withHole = NodeList(ids);
    // The list keeps its length of three, so a check of the size alone would let the empty pointer
    // through.
    withHole[1].reset();
    EXPECT_THROW(modeler.GetMesh().TriangleArea(withHole), std::invalid_argument);
    std::vector<double> out;
    EXPECT_THROW(modeler.GetMesh().CalculateSurfaceJacobians(out, {0.2}, {0.2}, NodeList(ids)),
                 std::invalid_argument);
    EXPECT_THROW(modeler.GetMesh().CalculateSurfaceJacobians(out, {0.2, 0.1}, {0.2}, NodeList(ids)),
                 std::invalid_argument);
    EXPECT_THROW(modeler.GetMesh().QuadraticTetraJacobianDeterminants(out, {0.1}, {0.1}, {0.1},
                                                             NodeList(ids)),
                 std::invalid_argument);
}

TEST_F(Geometry, SurfaceJacobianOfAStraightTriangleIsTwiceItsArea)
{
    const double t[3] = {0.5, 0.5, 0.5};
    const auto unit = SixOnTriangle({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}, t);
    // Five stale values: the call must shrink the vector to the number of points and overwrite
    // what was there.
    std::vector<double> jacobians{7.0, 7.0, 7.0, 7.0, 7.0};
    // The number of points follows the first coordinate list, here three; the fourth eta, 9.0, is
    // ignored.
    modeler.GetMesh().CalculateSurfaceJacobians(jacobians, {0.0, 0.2, 1.0}, {0.0, 0.7, 0.0, 9.0}, unit);
    ASSERT_EQ(jacobians.size(), 3u);
    for (double j : jacobians)
        EXPECT_NEAR(j, 1.0, 1e-14);
    modeler.GetMesh().CalculateSurfaceJacobians(jacobians, {}, {}, unit);
    EXPECT_TRUE(jacobians.empty());

    // Sides (1, 2, 0) and (-1, 1, 2) have the cross product (4, -2, 3), so the area is sqrt(29) /
    // 2 and the Jacobian sqrt(29), about 5.385, at each point.
    const auto skew = SixOnTriangle({{{1, 2, 3}, {2, 4, 3}, {0, 3, 5}}}, t);
    const double area = modeler.GetMesh().TriangleArea(skew);
    modeler.GetMesh().CalculateSurfaceJacobians(jacobians, {0.1, 0.3, 0.6}, {0.8, 0.3, 0.1}, skew);
    for (double j : jacobians)
        EXPECT_NEAR(j, 2.0 * area, 1e-12);
}

TEST_F(Geometry, SurfaceJacobiansIntegrateToTheArea)
{
    std::vector<double> x, y, w;
    GetTriangleGaussPoints4(x, y, w);
    std::vector<double> jacobians;
    // The area as the sum of weight times Jacobian. On a straight triangle the Jacobian is twice
    // the area, so the weights must add up to 1/2, the area of the reference triangle.
    auto integrate = [&](const Modeler::NodeList& nodes) {
        modeler.GetMesh().CalculateSurfaceJacobians(jacobians, x, y, nodes);
        double sum = 0.0;
        for (std::size_t i = 0; i < w.size(); ++i)
            sum += w[i] * jacobians[i];
        return sum;
    };
    const std::array<P3, 3> v{{{0.5, 0, 1}, {2, 0.5, 1}, {0, 1.5, 2}}};
    const double shifted[3] = {0.6, 0.4, 0.55};
    const double straight[3] = {0.5, 0.5, 0.5};
    const Modeler::NodeList flat = SixOnTriangle(v, straight);
    const double area = modeler.GetMesh().TriangleArea(flat);
    EXPECT_NEAR(integrate(flat), area, 1e-13);
    // Nodes moved along the straight edges: the same surface.
    EXPECT_NEAR(integrate(SixOnTriangle(v, shifted)), area, 1e-12);
    // A planar bulge: the middle node of edge (1, 2) of the unit triangle at
    // (0.6, 0.6) adds the parabolic segment 2/3 x chord x sagitta.
    const auto bulge = NodeList(Add({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.5, 0, 0}, {0.6, 0.6, 0},
                                     {0, 0.5, 0}}));
    // 0.5 + 2/3 x 1.4142 x 0.14142 = 0.63333. In a plane the Jacobian is a polynomial of degree 2,
    // a product of derivatives linear in the coordinates, so quadrature can meet the area to
    // rounding.
    EXPECT_NEAR(integrate(bulge), 0.5 + 2.0 / 3.0 * std::sqrt(2.0) * 0.1 * std::sqrt(2.0), 1e-13);
}

TEST_F(Geometry, PolarCoordinatesAboutTheZAxis)
{
    // These become nodes 1, 2 and 3. The z of 7 must not enter the radius: sqrt(9 + 16) = 5.
    Add({{3, 4, 7}, {0, 0, 2}, {-2, 0, 0}});
    double sine = 0, cosine = 0;
    EXPECT_DOUBLE_EQ(modeler.GetMesh().GetPolarCoordinates(1, sine, cosine), 5.0);
    EXPECT_DOUBLE_EQ(sine, 0.8);
    EXPECT_DOUBLE_EQ(cosine, 0.6);
    EXPECT_EQ(modeler.GetMesh().GetPolarCoordinates(3, sine, cosine), 2.0);
    EXPECT_EQ(sine, 0.0);
    EXPECT_EQ(cosine, -1.0);
    // On the axis: no division by zero, and the azimuth 90 degrees, whose
    // periodic turn is the identity.
    EXPECT_EQ(modeler.GetMesh().GetPolarCoordinates(2, sine, cosine), 0.0);
    EXPECT_EQ(sine, 1.0);
    EXPECT_EQ(cosine, 0.0);
    EXPECT_THROW(modeler.GetMesh().GetPolarCoordinates(4, sine, cosine), std::out_of_range);
    EXPECT_THROW(modeler.GetMesh().GetPolarCoordinates(0, sine, cosine), std::out_of_range);
}

TEST_F(Geometry, QuadraticTetraDerivativesAreThoseOfTheShapeTable)
{
    const std::vector<double> xi{0.1, 0.25, 0.0, 0.6}, eta{0.2, 0.25, 0.0, 0.1},
        zeta{0.3, 0.25, 1.0, 0.05};
    // One matrix starts with a wrong shape and a stale entry, the others empty; the call has to
    // bring all three to 10 functions by 4 points.
    Matrix<double> dXi(2, 3), dEta, dZeta;
    dXi.Entry(0, 0) = 5.0;
    modeler.GetMesh().QuadraticTetraShapeDerivatives(dXi, dEta, dZeta, xi, eta, zeta);
    ASSERT_EQ(dXi.Rows(), 10u);
    ASSERT_EQ(dZeta.Columns(), 4u);
    // Central differences are exact for quadratics up to rounding.
    const double h = 1e-3;
    auto shifted = [&](std::vector<double> v, double d) {
        for (double& x : v)
            x += d;
        return v;
    };
    Matrix<double> plus, minus;
    const Matrix<double>* analytic[3] = {&dXi, &dEta, &dZeta};
    // Only coordinate d is shifted, so the difference quotient is the partial derivative in that
    // direction. Points pushed slightly outside the element do no harm, since the shape functions
    // are polynomials.
    for (int d = 0; d < 3; ++d) {
        CalculateTetraShapeFunctions2(plus, d == 0 ? shifted(xi, h) : xi,
                                      d == 1 ? shifted(eta, h) : eta,
                                      d == 2 ? shifted(zeta, h) : zeta);
        CalculateTetraShapeFunctions2(minus, d == 0 ? shifted(xi, -h) : xi,
                                      d == 1 ? shifted(eta, -h) : eta,
                                      d == 2 ? shifted(zeta, -h) : zeta);
        for (unsigned k = 0; k < 10; ++k)
            for (unsigned p = 0; p < 4; ++p)
                EXPECT_NEAR(analytic[d]->Entry(k, p),
                            (plus.Entry(k, p) - minus.Entry(k, p)) / (2 * h), 1e-9)
                    << "direction " << d << " function " << k << " point " << p;
    }
    modeler.GetMesh().QuadraticTetraShapeDerivatives(dXi, dEta, dZeta, {}, {}, {});
    EXPECT_EQ(dXi.Rows(), 10u);
    EXPECT_EQ(dXi.Columns(), 0u);
}

TEST_F(Geometry, JacobianDeterminantsOfStraightTetrahedra)
{
    const std::vector<double> xi{0.1, 0.25, 0.0, 0.6}, eta{0.2, 0.25, 0.0, 0.1},
        zeta{0.3, 0.25, 1.0, 0.05};
    std::vector<double> det;
    modeler.GetMesh().QuadraticTetraJacobianDeterminants(
        det, xi, eta, zeta, StraightTen({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, kMidpoints));
    ASSERT_EQ(det.size(), 4u);
    for (double d : det)
        EXPECT_NEAR(d, 1.0, 1e-14);

    // The edge vectors (2, 0, 0), (0.5, 3, 0) and (6, -3, 4) form a triangular matrix with
    // determinant 2 x 3 x 4 = 24, six times the volume 4.
    const std::array<P3, 4> v{{{1, 1, 1}, {3, 1, 1}, {1.5, 4, 1}, {7, -2, 5}}};
    const auto right = StraightTen(v, kMidpoints);
    const double volume = modeler.GetMesh().TetrahedronVolume(right);
    modeler.GetMesh().QuadraticTetraJacobianDeterminants(det, xi, eta, zeta, right);
    for (double d : det)
        EXPECT_NEAR(d, 6.0 * volume, 1e-12);
    // Swapping two vertices flips the sign.
    const auto left = StraightTen({{v[1], v[0], v[2], v[3]}}, kMidpoints);
    // Unlike TetrahedronVolume, the determinants keep their sign, here -24.
    modeler.GetMesh().QuadraticTetraJacobianDeterminants(det, xi, eta, zeta, left);
    for (double d : det)
        EXPECT_NEAR(d, -6.0 * volume, 1e-12);
    modeler.GetMesh().QuadraticTetraJacobianDeterminants(det, {}, {}, {}, left);
    EXPECT_TRUE(det.empty());
}

TEST_F(Geometry, CurvedVolumeEqualsStraightVolumeOnStraightGeometry)
{
    std::vector<double> x, y, z, w;
    GetTetraGaussPoints4(x, y, z, w);
    const std::array<P3, 4> v{{{1, 1, 1}, {3, 1, 1}, {1.5, 4, 1}, {7, -2, 5}}};
    // Faces stay plane and edges straight, so this is still the solid of volume 4, although its
    // inner points are distributed differently.
    const auto moved = StraightTen(v, kShifted);
    std::vector<double> det;
    modeler.GetMesh().QuadraticTetraJacobianDeterminants(det, x, y, z, moved);
    double volume = 0.0;
    for (std::size_t i = 0; i < w.size(); ++i)
        volume += w[i] * det[i];
    EXPECT_NEAR(volume, modeler.GetMesh().TetrahedronVolume(moved), 1e-12);
    // The map is not affine: the determinant varies over the element.
    EXPECT_GT(*std::max_element(det.begin(), det.end()) - *std::min_element(det.begin(), det.end()),
              1.0);
}

TEST_F(Geometry, QuadraticTriangleDerivativesAtTheNodes)
{
    Matrix<double> dXi, dEta;
    modeler.GetMesh().QuadraticTriangleNodeDerivatives(dXi, dEta);
    ASSERT_EQ(dXi.Rows(), 6u);
    ASSERT_EQ(dEta.Columns(), 6u);
    // Entries are (function, node). The first function is (1 - xi - eta)(1 - 2 xi - 2 eta), with
    // both derivatives 4 (xi + eta) - 3: -3 at node 0 and 1 at nodes 1 and 2.
    EXPECT_EQ(dXi.Entry(0, 0), -3.0);
    EXPECT_EQ(dEta.Entry(0, 0), -3.0);
    EXPECT_EQ(dXi.Entry(0, 1), 1.0);
    EXPECT_EQ(dEta.Entry(0, 2), 1.0);
    const std::vector<double> xi{0.0, 1.0, 0.0, 0.5, 0.5, 0.0}, eta{0.0, 0.0, 1.0, 0.0, 0.5, 0.5};
    const double h = 1e-3;
    Matrix<double> plus, minus;
    for (int d = 0; d < 2; ++d) {
        // a and b hold the points moved forward, c and e those moved back; the loop moves xi for d
        // = 0 and eta for d = 1.
        std::vector<double> a = xi, b = eta, c = xi, e = eta;
        for (std::size_t i = 0; i < 6; ++i) {
            (d == 0 ? a : b)[i] += h;
            (d == 0 ? c : e)[i] -= h;
        }
        CalculateTriangleShapeFunctions2(plus, a, b);
        CalculateTriangleShapeFunctions2(minus, c, e);
        for (unsigned k = 0; k < 6; ++k)
            for (unsigned p = 0; p < 6; ++p)
                EXPECT_NEAR((d == 0 ? dXi : dEta).Entry(k, p),
                            (plus.Entry(k, p) - minus.Entry(k, p)) / (2 * h), 1e-9)
                    << "direction " << d << " function " << k << " node " << p;
    }
}

namespace {

// The unit tetrahedron's ten nodes with the middle node of edge k (in the
// order (0,1), (1,2), (2,0), (0,3), (1,3), (2,3)) moved from its midpoint by
// offsets[k], turned about (1, 2, 2) / 3 and moved by `shift`.
struct CurvedCase {
    const char* name;
    // Pairs of edge index and displacement; an edge without a pair keeps its midpoint, so an empty
    // list is the straight element.
    std::vector<std::pair<int, P3> > offsets;
    const char* error;  // a part of the message, or null for a valid element
};

// Turning and moving change neither lengths nor determinants, so an element must get the same
// verdict wherever it is placed. For p = (1, 0, 0) and no shift the result is (1/9, 8/9, -4/9),
// still of length 1.
P3 Placed(const P3& p, const P3& shift)
{
    // The rotation by 90 degrees about the unit axis n = (1, 2, 2) / 3:
    // p' = (n . p) n + n x p.
    const double n[3] = {1.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0};
    const double d = n[0] * p[0] + n[1] * p[1] + n[2] * p[2];
    const P3 c{n[1] * p[2] - n[2] * p[1], n[2] * p[0] - n[0] * p[2], n[0] * p[1] - n[1] * p[0]};
    return {d * n[0] + c[0] + shift[0], d * n[1] + c[1] + shift[1], d * n[2] + c[2] + shift[2]};
}

}  // namespace

TEST_F(Geometry, CurvedTetrahedraThatFoldAreRefused)
{
    const double s = 1.0 / std::sqrt(2.0);
    // Edge (1,2) has the length sqrt 2; h is its middle node's distance from
    // the edge's middle over that length.
    const auto across = [s](double h) { return P3{h * std::sqrt(2.0) * s, h * std::sqrt(2.0) * s, 0.0}; };
    // across(h) moves the node by (h, h, 0). The determinant is then 1 + 4h (xi + eta); its least
    // value, on edge (1, 2), is 0.16 for h = -0.21 and -0.12 for h = -0.28. Sliding the node of
    // edge (0, 1) along x by 0.2 or 0.3 leaves 1 - 0.8 = 0.2 or 1 - 1.2 = -0.2 at vertex 1.
    const std::vector<CurvedCase> cases = {
        {"straight", {}, nullptr},
        // Face (0,1,2) bulged out: the Jacobian stays positive however far,
        // so only the distance bound stops it.
        {"bulged out to 0.49 of the edge", {{1, across(0.49)}}, nullptr},
        {"bulged out to 0.57 of the edge", {{1, across(0.57)}}, "more than half the edge's length"},
        {"a middle node 3 m off", {{1, {0.0, 3.0, 0.0}}}, "more than half the edge's length"},
        // Bulged in, the element folds past 0.25 (its determinant at vertex 0
        // falls to zero there).
        {"bulged in to 0.21 of the edge", {{1, across(-0.21)}}, nullptr},
        {"bulged in to 0.28 of the edge", {{1, across(-0.28)}}, "folds: its Jacobian determinant is"},
        // Along its edge: the edge's own map folds beyond a quarter of it.
        {"slid to 0.7 of the edge", {{0, {0.2, 0.0, 0.0}}}, nullptr},
        {"slid to 0.8 of the edge", {{0, {0.3, 0.0, 0.0}}}, "folds: its Jacobian determinant is"},
        {"all edges bent", {{0, {0, -0.1, 0.05}}, {1, across(0.3)}, {2, {-0.1, 0, 0.1}}, {3, {0.1, 0.1, 0}},
                            {4, {0.1, 0, 0.1}}, {5, {0, 0.1, 0.1}}}, nullptr},
    };
    static const int edges[6][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
    const std::array<P3, 4> v{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    // At the origin and turned and moved 100 m out, and with two vertices
    // swapped (the other orientation; the middle nodes follow their edges).
    const std::vector<P3> shifts = {{0, 0, 0}, {100.0, -70.0, 40.0}};
    // Vertices 0 and 1 trade places, and with them the middle nodes of (1, 2) and (2, 0),
    // positions 5 and 6, and of (0, 3) and (1, 3), positions 7 and 8. Positions 4 and 9 stay,
    // since their edges keep the same ends.
    const int swapped[10] = {1, 0, 2, 3, 4, 6, 5, 8, 7, 9};
    for (const CurvedCase& c : cases) {
        for (const P3& shift : shifts) {
            std::vector<P3> points;
            for (const P3& p : v)
                points.push_back(Placed(p, shift));
            for (int e = 0; e < 6; ++e) {
                // The offset is added before the node is placed, so it turns with the element and
                // keeps its direction relative to the edge.
                P3 m;
                for (int k = 0; k < 3; ++k)
                    m[k] = 0.5 * (v[edges[e][0]][k] + v[edges[e][1]][k]);
                for (const auto& o : c.offsets)
                    if (o.first == e)
                        for (int k = 0; k < 3; ++k)
                            m[k] += o.second[k];
                points.push_back(Placed(m, shift));
            }
            const std::vector<int> ids = Add(points);
            std::vector<int> other;
            for (int i : swapped)
                other.push_back(ids[i]);
            // In one of the two orientations a valid element has negative determinants throughout,
            // so a negative sign alone must not count as a fold.
            for (const std::vector<int>& element : {ids, other}) {
                if (!c.error) {
                    EXPECT_NO_THROW(modeler.GetMesh().CheckCurvedTetrahedron(element)) << c.name;
                    continue;
                }
                try {
                    modeler.GetMesh().CheckCurvedTetrahedron(element);
                    ADD_FAILURE() << c.name << ": not refused";
                } catch (const std::invalid_argument& e) {
                    // The message must give the reason and name the first node of the list as
                    // passed, which for the swapped list is ids[1].
                    EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.name << ": " << e.what();
                    EXPECT_NE(std::string(e.what()).find("VEQ: the curved tetrahedron of nodes " +
                                                         std::to_string(element[0])),
                              std::string::npos)
                        << e.what();
                }
            }
        }
    }
}

// Longest and shortest edges over the tetrahedra seen, with their end nodes.
TEST(ModelMeshEdges, EdgeLengthStatisticsKeepTheExtremeEdges)
{
    Model model;
    DofSet dofs;
    RunSettings settings;
    Warnings warnings;
    ModelMesh mesh(model, dofs, settings, warnings);
    // Numbers four nodes from `first` and builds them without a modeler, since the statistics take
    // ids and node pointers directly.
    auto tetrahedron = [](int first, const std::array<P3, 4>& p, int ids[4],
                          boost::shared_ptr<Morvek::Node> nodes[4]) {
        for (int k = 0; k < 4; ++k) {
            ids[k] = first + k;
            nodes[k] = boost::make_shared<Morvek::Node>(ids[k], p[k][0], p[k][1], p[k][2]);
        }
    };
    int ids[4];
    boost::shared_ptr<Morvek::Node> nodes[4];
    // The edges from node 0 are 1, 2 and 0.5 long, the others sqrt(5), sqrt(1.25) and sqrt(4.25).
    tetrahedron(1, {{{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, 0.5}}}, ids, nodes);
    EXPECT_EQ(mesh.GetLongestEdgeLength(), 0.0);
    mesh.UpdateEdgeLengthStatistics(ids, nodes);
    EXPECT_DOUBLE_EQ(mesh.GetLongestEdgeLength(), std::sqrt(5.0));  // edge 1-2
    EXPECT_EQ(mesh.GetLongestEdgeNodes(), (std::array<int, 2>{ids[1], ids[2]}));
    EXPECT_DOUBLE_EQ(mesh.GetShortestEdgeLength(), 0.5);  // edge 0-3
    EXPECT_EQ(mesh.GetShortestEdgeNodes(), (std::array<int, 2>{ids[0], ids[3]}));
    // A smaller tetrahedron lowers the shortest and keeps the longest.
    int small[4];
    boost::shared_ptr<Morvek::Node> smallNodes[4];
    // Edges from 0.1 to sqrt(0.13), about 0.36: the least is below the old shortest of 0.5, the
    // greatest far below the longest of 2.236.
    tetrahedron(5, {{{5, 5, 5}, {5.1, 5, 5}, {5, 5.2, 5}, {5, 5, 5.3}}}, small, smallNodes);
    mesh.UpdateEdgeLengthStatistics(small, smallNodes);
    EXPECT_DOUBLE_EQ(mesh.GetLongestEdgeLength(), std::sqrt(5.0));
    EXPECT_NEAR(mesh.GetShortestEdgeLength(), 0.1, 1e-12);
    EXPECT_EQ(mesh.GetShortestEdgeNodes(), (std::array<int, 2>{small[0], small[1]}));
}
