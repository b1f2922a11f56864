#include <gtest/gtest.h>

#include <complex>
#include <vector>

#include "tests/modeler/SolveTestSupport.h"

using namespace Morvek;

namespace {

typedef std::complex<double> Complex;

struct Recovery : ModelerSolveFixture, ::testing::Test {
    Recovery()
    {
        // Nodes 1 to 12 on the x axis, 13 at polar angle 0, 14 at 90 degrees.
        for (int id = 1; id <= 12; ++id)
            Node(id, 0.5 * id, 0.0, 1.0);
        Node(13, 2.0, 0.0, 0.0);
        Node(14, 0.0, 3.0, 0.0);
        // Distinct master values: node k holds (k, -k j, 2k + 1).
        for (int id = 1; id <= 14; ++id)
            SetField(id, Complex(id, 0.0), Complex(0.0, -id), Complex(2.0 * id + 1.0, 0.0));
    }

    void Recover() { Access::RecoverConstrainedNodeFields(modeler); }

    void ExpectField(int id, Complex x, Complex y, Complex z, double tolerance = 0.0)
    {
        EXPECT_NEAR(std::abs(Field(cEx, id) - x), 0.0, tolerance) << "cEx of node " << id;
        EXPECT_NEAR(std::abs(Field(cEy, id) - y), 0.0, tolerance) << "cEy of node " << id;
        EXPECT_NEAR(std::abs(Field(cEz, id) - z), 0.0, tolerance) << "cEz of node " << id;
    }

    // Sum of w_k times the master values (k, -k j, 2k + 1).
    void ExpectWeighted(int id, const std::vector<int>& masters, const std::vector<double>& w)
    {
        Complex x, y, z;
        for (std::size_t k = 0; k < masters.size(); ++k) {
            x += w[k] * Complex(masters[k], 0.0);
            y += w[k] * Complex(0.0, -masters[k]);
            z += w[k] * Complex(2.0 * masters[k] + 1.0, 0.0);
        }
        ExpectField(id, x, y, z, 1e-12);
    }
};

}  // namespace

TEST_F(Recovery, WithoutConstraintsNothingChanges)
{
    Recover();
    for (int id = 1; id <= 14; ++id)
        ExpectField(id, Complex(id, 0.0), Complex(0.0, -id), Complex(2.0 * id + 1.0, 0.0));
}

TEST_F(Recovery, NodeEdgeAndFaceSlavesOfEitherFamilyWithoutRotation)
{
    for (bool rz : {false, true}) {
        SCOPED_TRACE(rz ? "second family, plane pair" : "first family");
        Access::NodeConstraints(modeler, rz) = {{10, 3}};
        Access::EdgeConstraints(modeler, rz) = {{11, {1, 2, 4}}};
        Access::EdgeParameters(modeler, rz) = {{11, 0.25}};
        Access::FaceConstraints(modeler, rz) = {{12, {1, 2, 3, 4, 5, 6}}};
        Access::FaceParameters(modeler, rz) = {{12, {1.0 / 3.0, 1.0 / 3.0}}};
        Recover();
        // A node slave is an exact copy.
        ExpectField(10, Complex(3.0, 0.0), Complex(0.0, -3.0), Complex(7.0, 0.0));
        ExpectWeighted(11, {1, 2, 4}, {0.375, -0.125, 0.75});
        const double v = -1.0 / 9.0, m = 4.0 / 9.0;
        ExpectWeighted(12, {1, 2, 3, 4, 5, 6}, {v, v, v, m, m, m});
        Access::NodeConstraints(modeler, rz).clear();
        Access::EdgeConstraints(modeler, rz).clear();
        Access::FaceConstraints(modeler, rz).clear();
    }
}

TEST_F(Recovery, MissingEdgeParameterReadsAsZero)
{
    Access::EdgeConstraints(modeler, false) = {{11, {1, 2, 4}}};
    Recover();
    ExpectWeighted(11, {1, 2, 4}, {1.0, 0.0, 0.0});
    // The recovery only reads the constraints' tables.
    EXPECT_EQ(Access::EdgeParameters(modeler, false).count(11), 0u);
}

TEST_F(Recovery, RotationalSecondPairTurnsTheMasterFieldByThePolarAngle)
{
    Access::RadialPeriodicity(modeler) = true;
    Access::NodeConstraints(modeler, true) = {{13, 2}, {14, 2}};
    Recover();
    const Complex ex(2.0, 0.0), ey(0.0, -2.0), ez(5.0, 0.0);
    ExpectField(13, ey, -ex, ez);  // polar angle 0
    ExpectField(14, ex, ey, ez);   // polar angle 90 degrees
}

// The recovered slave field is the relation the element mapping imposed: a
// right-hand side b at the slave, moved onto the master, gives the same
// b^T E on both sides, for slaves off the axis and on the z axis alike.
TEST_F(Recovery, RotatedSlaveFieldIsTheRelationOfTheElementMapping)
{
    Node(15, 0.0, 0.0, 4.0);  // on the z axis
    SetField(15, Complex(0.0, 0.0), Complex(0.0, 0.0), Complex(0.0, 0.0));
    Access::RadialPeriodicity(modeler) = true;
    Access::NodeConstraints(modeler, true) = {{13, 2}, {14, 2}, {15, 2}};
    Recover();
    const Vector<Complex> b({Complex(0.3, 0.1), Complex(-0.7, 0.2), Complex(0.4, -0.5)});
    auto form = [this](const Vector<Complex>& f, int id) {
        return f[0] * Field(cEx, id) + f[1] * Field(cEy, id) + f[2] * Field(cEz, id);
    };
    for (int slave : {13, 14, 15}) {
        Vector<Complex> moved(b);
        double sine, cosine;
        modeler.GetConstraints().SlaveTurn(slave, sine, cosine);
        ConstraintsTestAccess::ExpandRightHandSide(0, 3, 3, std::vector<double>(1, 1.0), moved, sine, cosine);
        EXPECT_NEAR(std::abs(form(b, slave) - form(moved, 2)), 0.0, 1e-12) << "slave " << slave;
    }
    // On the axis the turn is the identity: the slave copies its master.
    ExpectField(15, Complex(2.0, 0.0), Complex(0.0, -2.0), Complex(5.0, 0.0));
}

TEST_F(Recovery, SecondFamilySlavesOnFirstFamilySlavesWaitForThem)
{
    // 2 is a first-family slave of 1; 3, a second-family slave of 2, waits
    // and ends with node 1's value. 4, a first-family slave of the waiting
    // node 3, reads 3's value from before the wait. 5 is a slave of both
    // families without waiting: its first-family value is final.
    Access::NodeConstraints(modeler, false) = {{2, 1}, {4, 3}, {5, 6}};
    Access::NodeConstraints(modeler, true) = {{3, 2}, {5, 7}};
    Recover();
    ExpectField(2, Complex(1.0, 0.0), Complex(0.0, -1.0), Complex(3.0, 0.0));
    ExpectField(3, Complex(1.0, 0.0), Complex(0.0, -1.0), Complex(3.0, 0.0));
    ExpectField(4, Complex(3.0, 0.0), Complex(0.0, -3.0), Complex(7.0, 0.0));
    ExpectField(5, Complex(6.0, 0.0), Complex(0.0, -6.0), Complex(13.0, 0.0));
}

TEST_F(Recovery, SolveEndsWithTheRecovery)
{
    // Slave 2 is fixed: the solve zeroes it and the recovery copies node 1.
    model->GetNode(1)->GetDofX()->Fix();
    model->GetNode(1)->GetDofY()->Fix();
    model->GetNode(1)->GetDofZ()->Fix();
    modeler.NumberEquations();
    Access::NodeConstraints(modeler, false) = {{2, 1}};
    const int n = modeler.GetFreeEquationCount();
    Access::SystemMatrix(modeler).Resize(static_cast<unsigned>(n));
    for (int k = 0; k < n; ++k) {
        Access::SystemMatrix(modeler).At(k, k) = 1.0;
        Access::RightHandSide(modeler)[k] = Complex(k, 1.0);
    }
    testing::internal::CaptureStdout();
    modeler.CreateLinearSolver("None", "Bi_Conjugate_Gradient", 50, 10, 1e-14);
    modeler.Solve();
    testing::internal::GetCapturedStdout();
    const int x = model->GetNode(0)->GetDofX()->GetEquationId();
    const int y = model->GetNode(0)->GetDofY()->GetEquationId();
    const int z = model->GetNode(0)->GetDofZ()->GetEquationId();
    ExpectField(1, Complex(x, 1.0), Complex(y, 1.0), Complex(z, 1.0), 1e-12);
    ExpectField(2, Complex(x, 1.0), Complex(y, 1.0), Complex(z, 1.0), 1e-12);
}
