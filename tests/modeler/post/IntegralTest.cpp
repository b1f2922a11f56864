/*
 * Checks the volume and surface integrals of E, H and J that the modeler accumulates per region
 * over tetrahedra and triangles. Each test builds a one- or two-element mesh, writes nodal fields
 * directly instead of solving, calls the integral statements, and reads the accumulated maps
 * through Access under the region id. The expected numbers are exact polynomial integrals over the
 * unit tetrahedron or triangle, or the results of a second equivalent run. Results add up across
 * calls, so a test that compares two runs clears the maps in between. The later tests cover
 * warnings for stale fields and the refusal of bad input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/modeler/SolveTestSupport.h"

using namespace Morvek;

namespace {

typedef std::complex<double> Complex;
typedef std::function<Complex(double, double, double)> Scalar;

// The unit tetrahedron (0,0,0), (1,0,0), (0,1,0), (0,0,1) with the
// high-order nodes of the chosen order; its face z = 0 is the unit triangle.
struct IntegralSetup : ModelerSolveFixture {
    // Has to run before SetE, because fields are written only to nodes that exist at that moment.
    // It leaves property set 5 tied to region 1.0, the key under which the tests look up their
    // results.
    void Mesh(const char* order)
    {
        // The order must be set before CreateHONodes, which creates the extra nodes for the order
        // in force. A test that raises the order after Mesh therefore works without the nodes it
        // needs.
        modeler.SetOption(order);
        Node(1, 0.0, 0.0, 0.0);
        Node(2, 1.0, 0.0, 0.0);
        Node(3, 0.0, 1.0, 0.0);
        Node(4, 0.0, 0.0, 1.0);
        modeler.CreateHONodes(tet);
        Region(5, 1.0);
        // Every node starts without H and J, as after the field passes.
        ForAllNodes([&](const Morvek::Node& node) {
            // This runs after the high-order nodes have been created, so they get their zeros too.
            // An empty vector would not do in place of three zeros: a node with an empty rH makes
            // the volume integral throw.
            for (const auto* variable : {&rH, &iH, &rJ, &iJ})
                model->GetSolutionStepValue(*variable, node) = Vector<double>(3, 0.0);
        });
    }

    // The first entry of cIBC is the region id under which integrals are collected, for volumes
    // and surfaces alike. Two property sets with the same id share one entry.
    void Region(int propertyId, double region)
    {
        modeler.SetConstantProperty(propertyId, w, 0.0);
        model->GetProperties(propertyId)
            ->SetValue(cIBC, boost::shared_ptr<PropertyFunction<Vector<double> > >(
                                 boost::make_shared<ConstantProperty<Vector<double> > >(
                                     Vector<double>{region, 0.0})));
    }

    void ForAllNodes(const std::function<void(const Morvek::Node&)>& f)
    {
        for (const auto& node : model->GetNodes())
            f(*node);
    }

    // E at every node from three functions of the coordinates.
    void SetE(const Scalar& ex, const Scalar& ey, const Scalar& ez)
    {
        // Only nodal values are stored, so the integrals see the interpolant of the chosen order,
        // not the function itself. At order 1 the function x * x has the vertex values 0, 1, 0, 0
        // and is integrated as x.
        ForAllNodes([&](const Morvek::Node& node) {
            const double x = node[0], y = node[1], z = node[2];
            model->GetSolutionStepValue(cEx, node) = ex(x, y, z);
            model->GetSolutionStepValue(cEy, node) = ey(x, y, z);
            model->GetSolutionStepValue(cEz, node) = ez(x, y, z);
        });
    }

    const int tet[4] = {1, 2, 3, 4};
    // The array has four entries like a tetrahedron, but a triangle uses three vertices. The last
    // entry is 0, which is no node id in this mesh.
    const int tri[4] = {1, 2, 3, 0};
};

// IntegralSetup itself does not derive from ::testing::Test. TestWithParam already contains that
// base, so putting it into the shared setup would give the parameterized fixture two copies of it.
struct Integrals : IntegralSetup, ::testing::Test {};

// An order word with the integral of a vertex shape function over the
// straight tetrahedron, as a share of its volume.
struct OrderCase {
    const char* word;
    double vertexShare;
};

struct IntegralsByOrder : IntegralSetup, ::testing::TestWithParam<OrderCase> {
    // The word is turned into a std::string so that the characters are compared; == on two const
    // char pointers would compare addresses.
    bool Linear() const { return std::string(GetParam().word) == "1st"; }
};

const Scalar kZero = [](double, double, double) { return Complex(0.0, 0.0); };

// The modulus of the complex difference bounds the real and the imaginary error together. A
// tolerance of 0.0 demands exact equality, and a NaN entry fails at any tolerance.
void ExpectVector(const Vector<Complex>& actual, const std::vector<Complex>& expected,
                  double tolerance)
{
    // A size mismatch leaves this helper before the loop can index past the end. It ends only the
    // helper, and the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_NEAR(std::abs(actual[k] - expected[k]), 0.0, tolerance) << "entry " << k;
}

}  // namespace

TEST_P(IntegralsByOrder, ConstantFieldGivesTheVolume)
{
    Mesh(GetParam().word);
    // The shape functions of each order sum to one, so a constant field must give the plain volume
    // 1/6 at every order. The five entries are the integrals of the three components, of the
    // squared modulus and of the modulus, and here the last two equal the first.
    SetE([](double, double, double) { return Complex(1.0, 0.0); }, kZero, kZero);
    modeler.GenerateVolIntElement(tet, 5);
    const double v = 1.0 / 6.0;
    EXPECT_NEAR(Access::Volumes(modeler)[1.0], v, 1e-15);
    ExpectVector(Access::VolumeE(modeler)[1.0], {v, 0.0, 0.0, v, v}, 1e-14);
    ExpectVector(Access::VolumeH(modeler)[1.0], std::vector<Complex>(5), 0.0);
    ExpectVector(Access::VolumeJ(modeler)[1.0], std::vector<Complex>(6), 0.0);
}

TEST_P(IntegralsByOrder, SingleVertexValueGivesTheVertexShapeIntegral)
{
    Mesh(GetParam().word);
    // The condition holds only at vertex 1, since every other node, including those on edges and
    // faces, has a nonzero coordinate. The field is thus 1 at one node and 0 elsewhere, which
    // isolates a single shape function.
    SetE([](double x, double y, double z) { return Complex(x == 0 && y == 0 && z == 0, 0.0); },
         kZero, kZero);
    modeler.GenerateVolIntElement(tet, 5);
    // At order 2 this is -1/20 / 6 = -1/120. The same negative number is expected for the squared
    // modulus and the modulus, which shows that both are formed at the nodes and then
    // interpolated; squaring the interpolated field inside the element would give a positive
    // integral.
    const double s = GetParam().vertexShare / 6.0;
    ExpectVector(Access::VolumeE(modeler)[1.0], {s, 0.0, 0.0, s, s}, 1e-14);
}

TEST_P(IntegralsByOrder, SurfaceIntegralsOfTheUnitTriangle)
{
    Mesh(GetParam().word);
    // Over the unit triangle: x^2 -> 1/12, constant 1 -> 1/2, y -> 1/6.
    SetE([](double x, double, double) { return Complex(x * x, 0.0); },
         [](double, double, double) { return Complex(0.0, 1.0); },
         [](double, double y, double) { return Complex(y, 0.0); });
    modeler.GenerateSurfIntElement(tri, 5);
    EXPECT_NEAR(Access::Areas(modeler)[1.0], 0.5, 1e-15);
    const Vector<Complex>& e = Access::SurfaceE(modeler)[1.0];
    // Stops the test before e[0] to e[2] are read from a vector that is too short.
    ASSERT_EQ(e.size(), 5u);
    // Order 1 interpolates x^2 linearly: the integral of x is 1/6.
    EXPECT_NEAR(std::abs(e[0] - (Linear() ? 1.0 / 6.0 : 1.0 / 12.0)), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(e[1] - Complex(0.0, 0.5)), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(e[2] - 1.0 / 6.0), 0.0, 1e-15);
    // The surface entry for J has five values, while the volume entry has a sixth for E . J*.
    EXPECT_EQ(Access::SurfaceJ(modeler)[1.0].size(), 5u);
}

INSTANTIATE_TEST_SUITE_P(Orders, IntegralsByOrder,
                         ::testing::Values(OrderCase{"1st", 1.0 / 4.0}, OrderCase{"2nd", -1.0 / 20.0},
                                           OrderCase{"3rd", 1.0 / 40.0},
                                           OrderCase{"4th", -1.0 / 84.0}),
                         [](const ::testing::TestParamInfo<OrderCase>& info) {
                             // The suffix gives names such as Order2nd. GoogleTest needs these to
                             // be unique and made of letters, digits or underscores, so a new
                             // order word must keep to that.
                             return std::string("Order") + info.param.word;
                         });

TEST_F(Integrals, QuadraticFieldIsIntegratedExactlyAtOrderTwo)
{
    // Each component is a polynomial of degree two at most, which order 2 interpolates without
    // error. The squared modulus has degree four and would not be exact, so for E only the three
    // component entries are compared.
    Mesh("2nd");
    // Exact integrals over the unit tetrahedron: x^2 -> 1/60, y z -> 1/120,
    // x -> 1/24.
    SetE([](double x, double, double) { return Complex(x * x, 0.0); },
         [](double, double y, double z) { return Complex(0.0, y * z); },
         [](double x, double, double) { return Complex(x, -x); });
    // H = (1, 2j, 0), J = (0, 0, 3) everywhere.
    ForAllNodes([&](const Morvek::Node& node) {
        model->GetSolutionStepValue(rH, node) = Vector<double>{1.0, 0.0, 0.0};
        model->GetSolutionStepValue(iH, node) = Vector<double>{0.0, 2.0, 0.0};
        // iJ keeps the zeros from Mesh, so J is purely real.
        model->GetSolutionStepValue(rJ, node) = Vector<double>{0.0, 0.0, 3.0};
    });
    modeler.GenerateVolIntElement(tet, 5);
    const Vector<Complex>& e = Access::VolumeE(modeler)[1.0];
    EXPECT_NEAR(std::abs(e[0] - 1.0 / 60.0), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(e[1] - Complex(0.0, 1.0 / 120.0)), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(e[2] - Complex(1.0, -1.0) / 24.0), 0.0, 1e-15);
    const double v = 1.0 / 6.0;
    // |H|^2 = 1 + 4 = 5 at every node, so the fourth entry is 5v and the fifth sqrt(5) v.
    ExpectVector(Access::VolumeH(modeler)[1.0], {v, Complex(0.0, 2.0 * v), 0.0, 5.0 * v,
                                                  std::sqrt(5.0) * v},
                 1e-14);
    // E . J* = 3 Ez: the integral of 3 (x - j x).
    const Vector<Complex>& j = Access::VolumeJ(modeler)[1.0];
    // J is constant and Ez linear, so the product is linear and integrated exactly: 3 (1 - j) / 24
    // = (1 - j) / 8.
    EXPECT_NEAR(std::abs(j[5] - 3.0 * Complex(1.0, -1.0) / 24.0), 0.0, 1e-15);
}

TEST_F(Integrals, PowerEntryAndRegionsJoinedByEqualIds)
{
    Mesh("1st");
    // This node is added after Mesh has zeroed H and J, so that loop did not reach it.
    Node(5, 1.0, 1.0, 1.0);
    // E = (j, 0, 0), J = (2, 0, 0): E . J* = 2j.
    SetE([](double, double, double) { return Complex(0.0, 1.0); }, kZero, kZero);
    model->GetSolutionStepValue(rH, *model->GetNode(4)) = Vector<double>(3, 0.0);
    model->GetSolutionStepValue(iH, *model->GetNode(4)) = Vector<double>(3, 0.0);
    ForAllNodes([&](const Morvek::Node& node) {
        model->GetSolutionStepValue(rJ, node) = Vector<double>{2.0, 0.0, 0.0};
        model->GetSolutionStepValue(iJ, node) = Vector<double>(3, 0.0);
    });
    Region(6, 1.0 + 0.0);  // the same region id written differently
    const int other[4] = {2, 3, 4, 5};
    modeler.GenerateVolIntElement(tet, 5);
    modeler.GenerateVolIntElement(other, 6);
    // A single entry shows that both elements were added under the key 1.0, although they use
    // different property sets. The joined volume is 1/6 + 1/3 = 1/2.
    ASSERT_EQ(Access::Volumes(modeler).size(), 1u);
    const double v = 1.0 / 6.0 + 1.0 / 3.0;  // the second tetrahedron has volume 1/3
    EXPECT_NEAR(Access::Volumes(modeler)[1.0], v, 1e-15);
    // With v = 1/2 the entries are 1, 0, 0, 2, 1 and j. The sign of the last one shows that J, not
    // E, is conjugated, although J is real here and only E carries the phase.
    ExpectVector(Access::VolumeJ(modeler)[1.0], {2.0 * v, 0.0, 0.0, 4.0 * v, 2.0 * v,
                                                  Complex(0.0, 2.0 * v)},
                 1e-14);
}

TEST_F(Integrals, CurvedTetrahedronWithStraightEdgesMatchesTheFlatOneInBothOrientations)
{
    Mesh("2nd");
    SetE([](double x, double y, double) { return Complex(x * y, 1.0); }, kZero,
         [](double, double, double z) { return Complex(z, 0.0); });
    modeler.GenerateVolIntElement(tet, 5);
    // A copy, not a reference, because the map is cleared before the comparison.
    const Vector<Complex> flat = Access::VolumeE(modeler)[1.0];
    const double flatVolume = Access::Volumes(modeler)[1.0];
    // Without clearing, the next call would add to the flat result and the volume would come out
    // as 1/3.
    Access::VolumeE(modeler).clear();
    Access::Volumes(modeler).clear();

    // The high-order nodes lie on straight edges, so the quadratic mapping reduces to the linear
    // one and both paths must agree in every entry.
    modeler.SetOption("QE");
    modeler.GenerateVolIntElement(tet, 5);
    EXPECT_NEAR(Access::Volumes(modeler)[1.0], flatVolume, 1e-14);
    ExpectVector(Access::VolumeE(modeler)[1.0], std::vector<Complex>(flat.begin(), flat.end()),
                 1e-14);

    // The negatively oriented vertex order gives the same results.
    Access::VolumeE(modeler).clear();
    Access::Volumes(modeler).clear();
    // Swapping two vertices turns the signed volume into -1/6. The expected results stay positive,
    // so the sign of the Jacobian must not reach the integrals.
    const int turned[4] = {1, 3, 2, 4};
    modeler.GenerateVolIntElement(turned, 5);
    EXPECT_NEAR(Access::Volumes(modeler)[1.0], flatVolume, 1e-14);
    ExpectVector(Access::VolumeE(modeler)[1.0], std::vector<Complex>(flat.begin(), flat.end()),
                 1e-14);
}

TEST_F(Integrals, CurvedTriangleWithStraightEdgesMatchesTheFlatOne)
{
    Mesh("2nd");
    SetE([](double x, double y, double) { return Complex(x * x - y, 2.0); }, kZero, kZero);
    modeler.GenerateSurfIntElement(tri, 5);
    const Vector<Complex> flat = Access::SurfaceE(modeler)[1.0];
    Access::SurfaceE(modeler).clear();
    Access::Areas(modeler).clear();
    modeler.SetOption("QE");
    modeler.GenerateSurfIntElement(tri, 5);
    EXPECT_NEAR(Access::Areas(modeler)[1.0], 0.5, 1e-14);
    ExpectVector(Access::SurfaceE(modeler)[1.0], std::vector<Complex>(flat.begin(), flat.end()),
                 1e-14);
}

// After a solve, a field whose pass has not run since is not reported as a
// number: its integrals are NaN and one warning per solve names the pass.
TEST_F(Integrals, FieldsNotComputedFromTheCurrentSolutionAreNotReportedAsNumbers)
{
    Mesh("1st");
    SetE([](double, double, double) { return Complex(1.0, 0.0); }, kZero, kZero);
    modeler.InitializeCalculateH();
    modeler.InitializeCalculateJ();
    // Raising the count stands in for a solve. A field counts as current only if its pass was
    // initialized after the latest solve, so both fields are stale here until the next line renews
    // H.
    Access::SolveCount(modeler) = 1;  // a solve after both passes
    modeler.InitializeCalculateH();   // H again, J not
    // Capturing starts before the first integral statement, which is the one expected to warn.
    testing::internal::CaptureStderr();
    modeler.GenerateVolIntElement(tet, 5);
    modeler.GenerateVolIntElement(tet, 5);
    modeler.GenerateSurfIntElement(tri, 5);
    const std::string err = testing::internal::GetCapturedStderr();
    const double v = 1.0 / 6.0;
    ExpectVector(Access::VolumeE(modeler)[1.0], {2 * v, 0.0, 0.0, 2 * v, 2 * v}, 1e-14);
    ExpectVector(Access::VolumeH(modeler)[1.0], std::vector<Complex>(5), 0.0);
    // The stale J gives NaN in every entry, including E . J*, while the E and H entries of the
    // same calls stay ordinary numbers.
    for (const Complex& value : Access::VolumeJ(modeler)[1.0])
        EXPECT_TRUE(std::isnan(value.real()) && std::isnan(value.imag()));
    for (const Complex& value : Access::SurfaceJ(modeler)[1.0])
        EXPECT_TRUE(std::isnan(value.real()));
    // One warning per field and solve, from the first statement that reads it.
    EXPECT_NE(err.find("PVIE: the current density J at the nodes is not computed from the current "
                       "solution"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("Run ProblemType = CalculateJ"), std::string::npos) << err;
    // The search resumes one character after the first match, so finding nothing means that the
    // second volume call was silent.
    EXPECT_EQ(err.find("PVIE", err.find("PVIE") + 1), std::string::npos) << err;
    EXPECT_EQ(err.find("PSIE"), std::string::npos) << err;
    EXPECT_EQ(err.find("magnetic field"), std::string::npos) << err;
}

// Where neither field pass has run since the solve, the first statement
// warns of both fields, the current density first, and the next one of
// neither.
TEST_F(Integrals, BothStaleFieldsAreWarnedAboutOnceInAFixedOrder)
{
    Mesh("1st");
    SetE([](double, double, double) { return Complex(1.0, 0.0); }, kZero, kZero);
    modeler.InitializeCalculateH();
    modeler.InitializeCalculateJ();
    Access::SolveCount(modeler) = 1;
    for (const bool volume : {true, false}) {
        // Each round has its own solve count, 2 and then 3, so the warnings given in the first
        // round are due again in the second.
        Access::SolveCount(modeler) += 1;  // a solve after both passes
        testing::internal::CaptureStderr();
        if (volume)
            modeler.GenerateVolIntElement(tet, 5);
        else
            modeler.GenerateSurfIntElement(tri, 5);
        // These repeated statements must add no output, since the comparison below covers the
        // whole captured text.
        modeler.GenerateVolIntElement(tet, 5);
        modeler.GenerateSurfIntElement(tri, 5);
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string statement = volume ? "PVIE" : "PSIE";
        const std::string stale = " at the nodes is not computed from the current solution; its integrals are "
                                  "reported as nan. Run ProblemType = ";
        EXPECT_EQ(err, "warning: " + statement + ": the current density J" + stale +
                           "CalculateJ after the solve and before the integral statements.\n"
                           "warning: " + statement + ": the magnetic field H" + stale +
                           "CalculateH after the solve and before the integral statements.\n");
    }
}

TEST_F(Integrals, BadInputIsRefusedAndLeavesTheMapsUnchanged)
{
    Mesh("1st");
    SetE(kZero, kZero, kZero);
    modeler.GenerateVolIntElement(tet, 5);
    // Copied so that the later comparison is against the old values and not against the map entry
    // itself.
    const Vector<Complex> before = Access::VolumeE(modeler)[1.0];

    // No magnetic field at a node: the CalculateH pass has not run.
    model->GetSolutionStepValue(rH, *model->GetNode(2)) = Vector<double>();
    EXPECT_THROW(modeler.GenerateVolIntElement(tet, 5), std::invalid_argument);
    // The field is restored so that the next refusals come from their own cause and not from the
    // empty H.
    model->GetSolutionStepValue(rH, *model->GetNode(2)) = Vector<double>(3, 0.0);
    // A node id that names no node, a property id without a set, a set
    // without cIBC.
    const int missing[4] = {1, 2, 3, 9};
    EXPECT_THROW(modeler.GenerateVolIntElement(missing, 5), std::invalid_argument);
    EXPECT_THROW(modeler.GenerateVolIntElement(tet, 77), std::invalid_argument);
    modeler.SetConstantProperty(8, w, 1.0);
    EXPECT_THROW(modeler.GenerateSurfIntElement(tri, 8), std::invalid_argument);
    // Curved elements of another order than 2.
    modeler.SetOption("QE");
    modeler.SetOption("3rd");
    EXPECT_THROW(modeler.GenerateVolIntElement(tet, 5), std::invalid_argument);

    EXPECT_EQ(Access::VolumeE(modeler).size(), 1u);
    EXPECT_EQ(Access::VolumeE(modeler)[1.0], before);
    // E is zero in this test, so an element added by a refused call would leave the E entry
    // unchanged and show only here, as 1/3 instead of 1/6.
    EXPECT_NEAR(Access::Volumes(modeler)[1.0], 1.0 / 6.0, 1e-15);
    EXPECT_TRUE(Access::SurfaceE(modeler).empty());
}

TEST_F(Integrals, HigherOrderWithoutItsNodesIsRefused)
{
    Mesh("1st");
    // Mesh created only the vertices needed for order 1, and CreateHONodes is not called again, so
    // the nodes of order 3 do not exist.
    modeler.SetOption("3rd");
    EXPECT_THROW(modeler.GenerateVolIntElement(tet, 5), std::invalid_argument);
    // The refusal must come before the region gets an entry, so not even a zero result may remain.
    EXPECT_TRUE(Access::VolumeE(modeler).empty());
}
