// Node frames of element systems: local boundary frames and the cylindrical
// frames of the axisymmetric formulation.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <stdexcept>

#include <boost/make_shared.hpp>

#include "core/Variables.h"
#include "tests/modeler/AssemblyAccess.h"

using namespace Morvek;
using namespace assembly_test;

namespace {

// Checks how a modeler's walls object turns nodal vectors and element matrices between Cartesian
// components and frames at the nodes, first frames built on a normal, then cylindrical ones around
// the y axis. FramedModel supplies nodes and frames and loads or reads the field stored in the
// model. The tests turn a vector or matrix in, have the stored field turned back, and compare with
// the start or with an equal quadratic form. Vectors lie in component blocks, x, then y, then z,
// so with n nodes the node of id k sits at k - 1, k - 1 + n and k - 1 + 2n.
typedef std::array<double, 3> V3;

double DotV(const std::vector<double>& a, const std::vector<double>& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

std::vector<double> Cross(const std::vector<double>& a, const std::vector<double>& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Unit lengths and right angles alone would also accept c = -(a x b), so the loop at the end
// compares a x b with c. The order of the arguments matters for that reason: swapping two vectors
// of a good frame fails. The vectors need three entries, since the helpers index them directly.
void ExpectOrthonormalRightHanded(const std::vector<double>& a, const std::vector<double>& b,
                                  const std::vector<double>& c)
{
    EXPECT_NEAR(DotV(a, a), 1.0, 1e-14);
    EXPECT_NEAR(DotV(b, b), 1.0, 1e-14);
    EXPECT_NEAR(DotV(c, c), 1.0, 1e-14);
    EXPECT_NEAR(DotV(a, b), 0.0, 1e-14);
    EXPECT_NEAR(DotV(a, c), 0.0, 1e-14);
    EXPECT_NEAR(DotV(b, c), 0.0, 1e-14);
    const std::vector<double> axb = Cross(a, b);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(axb[i], c[i], 1e-14);
}

struct FramedModel {
    FramedModel() : model(boost::make_shared<Model>()), modeler(model), access(modeler) {}

    int AddNode(const V3& p)
    {
        // The id is the node count plus one, so ids run 1, 2, 3 without gaps as long as nodes
        // enter through here. AllNodes and the block positions rely on that.
        const int id = static_cast<int>(model->GetNodes().size()) + 1;
        modeler.GenerateNode(id, p[0], p[1], p[2]);
        return id;
    }

    void SetFrame(int node, const V3& n)
    {
        // Scaling to unit length lets callers pass a plain direction such as (1, -2, 3). A zero
        // vector has no direction and must not be passed. The frame is filed under the node id,
        // not under the position counted from 0.
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        Vector<double> unit;
        unit.assign({n[0] / length, n[1] / length, n[2] / length});
        access.Frames()[static_cast<unsigned>(node)] = unit;
    }

    // Nodal values of the nodes 1 .. n in component blocks, and back.
    LocalVector NodalValues() const
    {
        const std::size_t n = model->GetNodes().size();
        LocalVector v(3 * n, C(0.0, 0.0));
        for (std::size_t i = 0; i < n; ++i) {
            const Node& node = *model->GetNode(static_cast<int>(i));
            // With 4 nodes the y value of node 2 is at 1 + 4 = 5.
            v[i] = model->GetSolutionStepValue(cEx, node);
            v[i + n] = model->GetSolutionStepValue(cEy, node);
            v[i + 2 * n] = model->GetSolutionStepValue(cEz, node);
        }
        return v;
    }

    // Fills the stored field through the references GetSolutionStepValue returns, in the layout
    // NodalValues reads; v needs 3n entries. The back transforms take no vector and change this
    // field in place, so a test loads it afresh before calling one.
    void SetNodalValues(const LocalVector& v)
    {
        const std::size_t n = model->GetNodes().size();
        for (std::size_t i = 0; i < n; ++i) {
            const Node& node = *model->GetNode(static_cast<int>(i));
            model->GetSolutionStepValue(cEx, node) = v[i];
            model->GetSolutionStepValue(cEy, node) = v[i + n];
            model->GetSolutionStepValue(cEz, node) = v[i + 2 * n];
        }
    }

    std::vector<int> AllNodes() const
    {
        std::vector<int> ids;
        for (std::size_t i = 0; i < model->GetNodes().size(); ++i)
            ids.push_back(static_cast<int>(i) + 1);
        return ids;
    }

    // Members are built in the order declared: the modeler takes the model and the access object
    // takes the modeler, so these three must keep their order.
    boost::shared_ptr<Model> model;
    Modeler modeler;
    ModelerAssemblyTestAccess access;
};

void ExpectNear(const LocalVector& a, const LocalVector& b, double tolerance)
{
    // On a size mismatch ASSERT leaves this helper before the loop can index past the shorter
    // vector; the calling test goes on.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR(std::abs(a[i] - b[i]), 0.0, tolerance) << "entry " << i;
}

}  // namespace

TEST(LocalFrames, TangentsCompleteARightHandedFrame)
{
    FramedModel setup;
    struct Case {
        V3 n, t1, t2;
    };
    // In these rows n x t1 = t2, for example (0, 0, -1) x (-1, 0, 0) = (0, 1, 0). The components
    // are whole numbers, so they are compared without a tolerance.
    const Case cases[] = {
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
        {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
    };
    std::vector<double> t1, t2;
    for (const Case& test : cases) {
        setup.modeler.GetWalls().CalculateTangents({test.n[0], test.n[1], test.n[2]}, t1, t2);
        EXPECT_EQ(t1, (std::vector<double>{test.t1[0], test.t1[1], test.t1[2]}));
        EXPECT_EQ(t2, (std::vector<double>{test.t2[0], test.t2[1], test.t2[2]}));
    }
    // 1 + 4 + 9 = 14, so s makes (1, -2, 3) a unit vector. This is the slanted case: t1 must still
    // have a z component of exactly 0, while the rest is checked up to rounding.
    const double s = 1.0 / std::sqrt(14.0);
    const std::vector<double> n = {s, -2.0 * s, 3.0 * s};
    setup.modeler.GetWalls().CalculateTangents(n, t1, t2);
    EXPECT_EQ(t1[2], 0.0);
    ExpectOrthonormalRightHanded(n, t1, t2);
    EXPECT_THROW(setup.modeler.GetWalls().CalculateTangents({1.0, 0.0}, t1, t2), std::invalid_argument);
}

// Rotating nodal values into the frames (R^T v) and turning the solved
// values back (R u) gives the values again; the element matrix keeps its
// quadratic form and a multiple of the identity stays one.
TEST(LocalFrames, IntoTheFramesAndBackIsTheIdentity)
{
    FramedModel setup;
    setup.AddNode({0.0, 0.0, 0.0});
    setup.AddNode({1.0, 0.0, 0.0});
    setup.AddNode({0.0, 1.0, 0.0});
    setup.AddNode({0.0, 0.0, 1.0});
    // Nodes 2 and 4 get frames and nodes 1 and 3 none, so one vector holds turned and unturned
    // nodes side by side.
    setup.SetFrame(2, {1.0, -2.0, 3.0});
    setup.SetFrame(4, {0.0, 0.0, -1.0});
    const std::vector<int> ids = setup.AllNodes();

    const LocalVector cartesian = RandomVector(12, 1);
    LocalVector local = cartesian;
    setup.modeler.GetWalls().RotateRightHandSide(ids, local);
    EXPECT_EQ(local[0], cartesian[0]) << "an unframed node keeps its components";
    // Position 1 is the x value of node 2, which has a frame. Without this check the round trip
    // below would also pass if both transforms did nothing.
    EXPECT_NE(local[1], cartesian[1]);
    setup.SetNodalValues(local);
    setup.modeler.GetWalls().TransformLocalFrameFieldsToCartesian();
    ExpectNear(setup.NodalValues(), cartesian, 1e-14);

    // x^T (R^T A R) y = (R x)^T A (R y).
    const LocalMatrix a = RandomSymmetric(12, 2);
    LocalMatrix rotated = a;
    setup.modeler.GetWalls().RotateLocalMatrix(ids, rotated);
    // Two different vectors probe entries off the diagonal too. R x and R y come from the field
    // transform, so the check also ties the matrix rotation to the same R.
    const LocalVector x = RandomVector(12, 3), y = RandomVector(12, 4);
    setup.SetNodalValues(x);
    setup.modeler.GetWalls().TransformLocalFrameFieldsToCartesian();
    const LocalVector rx = setup.NodalValues();
    setup.SetNodalValues(y);
    setup.modeler.GetWalls().TransformLocalFrameFieldsToCartesian();
    const LocalVector ry = setup.NodalValues();
    EXPECT_NEAR(std::abs(Form(x, rotated, y) - Form(rx, a, ry)), 0.0, 1e-12);

    LocalMatrix identity(12, 12);
    for (unsigned i = 0; i < 12; ++i)
        identity[i][i] = C(2.0, -1.0);
    setup.modeler.GetWalls().RotateLocalMatrix(ids, identity);
    for (unsigned i = 0; i < 12; ++i)
        for (unsigned j = 0; j < 12; ++j)
            EXPECT_NEAR(std::abs(identity[i][j] - (i == j ? C(2.0, -1.0) : C(0.0, 0.0))), 0.0, 1e-15);
}

TEST(LocalFrames, NothingTurnsWithoutFramesOrUnderEz3D)
{
    // The two passes have different reasons to turn nothing: in the first no frame exists, in the
    // second node 1 has one and the option must keep it from being used. The comparisons are
    // exact, so even a change of rounding size fails.
    for (bool ez3D : {false, true}) {
        FramedModel setup;
        setup.AddNode({0.0, 0.0, 0.0});
        setup.AddNode({1.0, 0.0, 0.0});
        if (ez3D) {
            setup.modeler.SetOption("Ez3D");
            setup.SetFrame(1, {0.0, 1.0, 0.0});
        }
        const LocalMatrix a = RandomSymmetric(6, 5);
        LocalMatrix m = a;
        LocalVector b = RandomVector(6, 6);
        const LocalVector b0 = b;
        setup.modeler.GetWalls().RotateLocalMatrix(setup.AllNodes(), m);
        setup.modeler.GetWalls().RotateRightHandSide(setup.AllNodes(), b);
        setup.SetNodalValues(b0);
        setup.modeler.GetWalls().TransformLocalFrameFieldsToCartesian();
        EXPECT_EQ(m.Data(), a.Data());
        EXPECT_EQ(b, b0);
        EXPECT_EQ(setup.NodalValues(), b0);
    }
}

TEST(Axisymmetric, CylindricalFramesAreOrthonormal)
{
    FramedModel setup;
    const int a = setup.AddNode({2.0, 5.0, 0.0});
    const int b = setup.AddNode({0.0, 5.0, 3.0});
    const int c = setup.AddNode({-1.5, 0.3, 0.8});
    std::vector<double> phi, r, axis;
    // With rho = sqrt(x^2 + z^2) the expected frames are r = (x, 0, z) / rho and phi = (-z, 0, x)
    // / rho. Node b at (0, 5, 3) has rho = 3, hence r = (0, 0, 1) and phi = (-1, 0, 0).
    setup.modeler.GetWalls().GetCylindricalFrame(a, phi, r, axis);
    EXPECT_EQ(r, (std::vector<double>{1.0, 0.0, 0.0}));
    EXPECT_EQ(phi, (std::vector<double>{0.0, 0.0, 1.0}));
    setup.modeler.GetWalls().GetCylindricalFrame(b, phi, r, axis);
    EXPECT_EQ(r, (std::vector<double>{0.0, 0.0, 1.0}));
    EXPECT_EQ(phi, (std::vector<double>{-1.0, 0.0, 0.0}));
    EXPECT_EQ(axis, (std::vector<double>{0.0, 1.0, 0.0}));
    setup.modeler.GetWalls().GetCylindricalFrame(c, phi, r, axis);
    // phi x r = y: the slots (x, y, z) hold a right-handed frame.
    ExpectOrthonormalRightHanded(phi, r, axis);
    // 2.25 + 0.64 = 2.89, a radius of 1.7; the height y = 0.3 does not count.
    EXPECT_NEAR(setup.modeler.GetWalls().GetNodeRadius(c), std::sqrt(1.5 * 1.5 + 0.8 * 0.8), 1e-15);
}

// Under "Ea3D" only nodes off the axis without a local frame are turned;
// the right-hand side turned in and the nodal values turned back agree.
TEST(Axisymmetric, SelectedNodesTurnAndTurnBack)
{
    FramedModel setup;
    setup.AddNode({2.0, 5.0, 0.0});     // turned
    // At 1e-12 instead of 0 this node needs an axis test with a tolerance.
    setup.AddNode({1e-12, 1.0, 0.0});   // on the axis
    setup.AddNode({0.0, 1.0, 0.0});     // on the axis
    setup.AddNode({1.0, 2.0, 1.0});     // local frame instead
    setup.AddNode({-0.4, 0.0, 0.3});    // turned
    setup.SetFrame(4, {0.0, 1.0, 0.0});
    const std::vector<int> ids = setup.AllNodes();
    const LocalVector cartesian = RandomVector(15, 8);

    LocalVector b = cartesian;
    // b comes out unchanged, so it can serve again as input once the option is set.
    setup.modeler.GetWalls().TransformAxisymmetricRightHandSide(ids, b);
    EXPECT_EQ(b, cartesian) << "nothing turns without Ea3D";

    setup.modeler.SetOption("Ea3D");
    setup.modeler.GetWalls().TransformAxisymmetricRightHandSide(ids, b);
    // Node 1 at (2, 5, 0): x slot = z component, y slot = x component.
    EXPECT_EQ(b[0], cartesian[10]);
    // With 5 nodes the blocks start at 0, 5 and 10, and the slots take the components along phi, r
    // and the axis. Here r = (1, 0, 0) picks the x value at 0.
    EXPECT_EQ(b[5], cartesian[0]);
    EXPECT_EQ(b[10], cartesian[5]);
    for (std::size_t node : {1u, 2u, 3u})
        for (std::size_t block = 0; block < 3; ++block)
            EXPECT_EQ(b[node + 5 * block], cartesian[node + 5 * block]) << "node " << node + 1;

    // Node 4 went in unturned despite its frame, so the way back must leave it alone as well. Node
    // 5, at radius 0.5 with r = (-0.8, 0, 0.6), is covered by this round trip and not by fixed
    // positions.
    setup.SetNodalValues(b);
    setup.modeler.GetWalls().TransformNodalFieldsToCartesian();
    ExpectNear(setup.NodalValues(), cartesian, 1e-15);

    // The matrix transform is C^T A C with the same frames.
    const LocalMatrix a = RandomSymmetric(15, 9);
    LocalMatrix turned = a;
    setup.modeler.GetWalls().TransformAxisymmetricMatrix(ids, turned);
    const LocalVector x = RandomVector(15, 10);
    // C x is taken from the field transform, so matrix and field must select the same nodes for
    // the two forms to agree.
    setup.SetNodalValues(x);
    setup.modeler.GetWalls().TransformNodalFieldsToCartesian();
    const LocalVector cx = setup.NodalValues();
    EXPECT_NEAR(std::abs(Form(x, turned, x) - Form(cx, a, cx)), 0.0, 1e-12);
}
