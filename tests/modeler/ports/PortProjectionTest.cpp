#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <stdexcept>
#include <vector>

#include "tests/modeler/SolveTestSupport.h"
#include "elements/CoaxialPortTEM.h"
#include "elements/RWPortTE10.h"

using namespace Morvek;

namespace {

typedef std::complex<double> Complex;
const double kPi = 3.141592653589793;

struct PortProjection : ModelerSolveFixture, ::testing::Test {
    void VectorProperty(int id, const Variable<Vector<double> >& variable, Vector<double> values)
    {
        model->GetProperties(id)->SetValue(
            variable, boost::shared_ptr<PropertyFunction<Vector<double> > >(
                          boost::make_shared<ConstantProperty<Vector<double> > >(values)));
    }

    // A waveguide port on the face z = 0 with side a along x and b along y;
    // w starts at a value the statement must replace.
    void WaveguidePortProperties(int id, double port)
    {
        modeler.SetConstantProperty(id, w, 1.0);
        VectorProperty(id, cIBC, {port, 0.0});
        VectorProperty(id, cIBC2o, {0.0, 0.0});
        VectorProperty(id, cNF, {0.0, b, 0.0, a, 0.0, 0.0});
    }

    // The face meshed as n strips along x, two triangles each; returns the
    // triangles as vertex-id triples.
    std::vector<std::vector<int> > FaceMesh(int n)
    {
        for (int i = 0; i <= n; ++i) {
            Node(2 * i + 1, a * i / n, 0.0, 0.0);
            Node(2 * i + 2, a * i / n, b, 0.0);
        }
        std::vector<std::vector<int> > triangles;
        for (int i = 0; i < n; ++i) {
            const int p = 2 * i + 1;
            triangles.push_back({p, p + 2, p + 3});
            triangles.push_back({p, p + 3, p + 1});
        }
        return triangles;
    }

    // The mode normalisation of the port, from one of its elements.
    Complex ModeNormalization(int id)
    {
        NodeList nodes = {model->GetNode(0), model->GetNode(2), model->GetNode(3)};
        RWPortTE10_1st element(&nodes, model->GetProperties(id));
        return element.GetModeNormalization();
    }

    typedef std::vector<boost::shared_ptr<Morvek::Node> > NodeList;
    const double a = 0.02;
    const double b = 0.01;
    const double omega = 2.0 * kPi * 1.0e10;
};

}  // namespace

TEST_F(PortProjection, Te10FieldOfAmplitudeSGivesSOnEveryPortAndSMinusOneOnPortZero)
{
    modeler.SetOption("1st");
    modeler.SetFrequency(omega);
    WaveguidePortProperties(1, 1.0);
    WaveguidePortProperties(2, 0.0);
    const std::vector<std::vector<int> > triangles = FaceMesh(32);
    modeler.SetConstantProperty(1, w, omega);
    const Complex nm = ModeNormalization(1);
    // E = s Nm sin(pi x / a) y at the nodes.
    const Complex s(0.3, -0.4);
    for (const auto& node : model->GetNodes())
        SetField(node->GetId(), 0.0, s * nm * std::sin(kPi * (*node)[0] / a), 0.0);

    // The same field projected on port 1 and on the excited port 0. A face
    // belongs to one port of a step, so the checks of the faces are
    // forgotten between the two ports.
    for (int id : {1, 2}) {
        for (const auto& t : triangles) {
            const int ids[4] = {t[0], t[1], t[2], 0};
            modeler.GenerateProjectionRWPortTE10(ids, id);
        }
        Access::ForgetStepChecks(modeler);
    }
    // The statements store the current frequency in the port's properties.
    EXPECT_EQ(model->GetProperties(2)->GetValue(w), omega);
    ASSERT_EQ(Access::ProjectionSums(modeler).size(), 2u);
    ASSERT_EQ(Access::ModeNormSums(modeler).size(), 2u);
    Access::MarkExcitedSolve(modeler);
    testing::internal::CaptureStdout();
    modeler.Project();
    testing::internal::GetCapturedStdout();
    // Linear interpolation of the sine on 32 strips: about 1e-3 of |s|.
    EXPECT_NEAR(std::abs(Access::Parameters(modeler)[1.0] - s), 0.0, 1e-3);
    EXPECT_NEAR(std::abs(Access::Parameters(modeler)[0.0] - (s - 1.0)), 0.0, 1e-3);
}

TEST_F(PortProjection, SumsPerPortAddTheTrianglesAndHalfPortsAreTheirOwnKey)
{
    modeler.SetOption("1st");
    modeler.SetFrequency(omega);
    WaveguidePortProperties(1, 2.0);
    WaveguidePortProperties(2, 1.5);
    WaveguidePortProperties(3, 0.0);
    const std::vector<std::vector<int> > triangles = FaceMesh(2);
    for (const auto& node : model->GetNodes())
        SetField(node->GetId(), 0.0, Complex((*node)[0] * 100.0, 1.0), 0.0);

    // Each triangle's own projection and norm, from its element.
    modeler.SetConstantProperty(1, w, omega);
    Complex p = 0.0, n = 0.0;
    for (int k = 0; k < 2; ++k) {
        NodeList nodes;
        for (int id : triangles[k])
            nodes.push_back(model->GetNode(id - 1));
        RWPortTE10_1st element(&nodes, model->GetProperties(1));
        p += element.ComputeFieldProjection();
        n += element.ComputeModeNorm();
    }

    const int first[4] = {triangles[0][0], triangles[0][1], triangles[0][2], 0};
    const int second[4] = {triangles[1][0], triangles[1][1], triangles[1][2], 0};
    const int third[4] = {triangles[2][0], triangles[2][1], triangles[2][2], 0};
    const int fourth[4] = {triangles[3][0], triangles[3][1], triangles[3][2], 0};
    modeler.GenerateProjectionRWPortTE10(third, 2);  // port 1.5, halved
    modeler.GenerateProjectionRWPortTE10(first, 1);
    modeler.GenerateProjectionRWPortTE10(fourth, 3);
    modeler.GenerateProjectionRWPortTE10(second, 1);

    const auto& sums = Access::ProjectionSums(modeler);
    const auto& norms = Access::ModeNormSums(modeler);
    ASSERT_EQ(sums.size(), 3u);
    EXPECT_EQ(sums.begin()->first, 0.0);
    EXPECT_EQ(std::next(sums.begin())->first, 1.5);
    EXPECT_NEAR(std::abs(sums.at(2.0) - p), 0.0, 1e-12 * std::abs(p));
    EXPECT_NEAR(std::abs(norms.at(2.0) - n), 0.0, 1e-12 * std::abs(n));
    EXPECT_EQ(norms.size(), 3u);

    // The parameter is the ratio of the sums, not the mean of the ratios.
    Access::MarkExcitedSolve(modeler);
    testing::internal::CaptureStdout();
    modeler.Project();
    testing::internal::GetCapturedStdout();
    EXPECT_NEAR(std::abs(Access::Parameters(modeler)[2.0] - p / n), 0.0, 1e-12 * std::abs(p / n));
}

TEST_F(PortProjection, CurvedCoaxialPortUsesTheCurvedElement)
{
    modeler.SetOption("2nd");
    modeler.SetFrequency(1.0e9);
    Node(1, 0.5, 0.0, 0.0);
    Node(2, 0.0, 0.5, 0.0);
    Node(3, 0.5, 0.5, 0.0);
    Node(4, 0.3, 0.3, 0.4);
    const int tet[4] = {1, 2, 3, 4};
    modeler.CreateHONodes(tet);
    const int tri[4] = {1, 2, 3, 0};
    std::vector<int> ids;
    modeler.GetMesh().GetTriangleNodes(tri, ids);
    ASSERT_EQ(ids.size(), 6u);
    // Bend the face: lift the middle node of the edge 2-3.
    (*model->GetNode(ids[4] - 1))[2] = 0.05;
    modeler.SetConstantProperty(7, w, 1.0e9);
    VectorProperty(7, cIBC, {1.0, 0.0});
    VectorProperty(7, cIBC2o, {0.0, 0.0});
    VectorProperty(7, cNF, {0.1, 1.0, 1.0, 1.0});
    for (const auto& node : model->GetNodes())
        SetField(node->GetId(), Complex((*node)[0], 0.0), Complex(0.0, (*node)[1]), 0.0);

    NodeList nodes;
    for (int id : ids)
        nodes.push_back(model->GetNode(id - 1));
    CoaxialPortTEM_2ndQ curved(&nodes, model->GetProperties(7));
    CoaxialPortTEM_2nd flat(&nodes, model->GetProperties(7));
    const Complex curvedProjection = curved.ComputeFieldProjection();
    ASSERT_GT(std::abs(curvedProjection - flat.ComputeFieldProjection()), 1e-6);

    modeler.SetOption("QE");
    modeler.GenerateProjectionCoaxialTEM(tri, 7);
    EXPECT_EQ(Access::ProjectionSums(modeler).at(1.0), curvedProjection);
    EXPECT_EQ(Access::ModeNormSums(modeler).at(1.0), curved.ComputeModeNorm());

    // After "LE" the flat second-order element is built; the face is
    // projected again as at a new step.
    modeler.SetOption("LE");
    Access::ForgetStepChecks(modeler);
    modeler.GenerateProjectionCoaxialTEM(tri, 7);
    EXPECT_NEAR(std::abs(Access::ProjectionSums(modeler).at(1.0) -
                         (curvedProjection + flat.ComputeFieldProjection())),
                0.0, 1e-12);
}

TEST_F(PortProjection, BadStatementsLeaveTheSumsUnchanged)
{
    modeler.SetOption("1st");
    WaveguidePortProperties(1, 1.0);
    FaceMesh(1);
    const int missingNode[4] = {1, 2, 99, 0};
    const int good[4] = {1, 2, 3, 0};
    EXPECT_THROW(modeler.GenerateProjectionRWPortTE10(missingNode, 1), std::invalid_argument);
    EXPECT_THROW(modeler.GenerateProjectionRWPortTE10(good, 42), std::invalid_argument);
    EXPECT_THROW(modeler.GenerateProjectionCoaxialTEM(good, 1), std::invalid_argument);
    modeler.SetOption("QE");
    modeler.SetOption("4th");
    EXPECT_THROW(modeler.GenerateProjectionCoaxialTEM(good, 1), std::invalid_argument);
    EXPECT_TRUE(Access::ProjectionSums(modeler).empty());
    EXPECT_TRUE(Access::ModeNormSums(modeler).empty());
}

TEST_F(PortProjection, FaceWithHighOrderNodesOfAnotherOrderIsRefused)
{
    modeler.SetOption("3rd");
    WaveguidePortProperties(1, 1.0);
    FaceMesh(1);
    Node(5, 0.0, 0.0, 0.01);
    const int tet[4] = {1, 3, 4, 5};
    modeler.CreateHONodes(tet);
    const int face[4] = {1, 3, 4, 0};
    modeler.SetOption("2nd");
    std::vector<int> ids;
    modeler.GetMesh().GetTriangleNodes(face, ids);
    ASSERT_NE(ids.size(), 6u);
    EXPECT_THROW(modeler.GenerateProjectionRWPortTE10(face, 1), std::invalid_argument);
    EXPECT_TRUE(Access::ProjectionSums(modeler).empty());
}
