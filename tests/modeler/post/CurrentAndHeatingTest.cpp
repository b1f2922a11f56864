// The current-density pass (conduction current assigned per element, source
// currents added at the end) and the Joule-heating pass.

#include <cmath>
#include <stdexcept>

#include "tests/modeler/FieldsFixture.h"

using namespace Morvek;
using namespace FieldsTest;

namespace {

const double kPi = 3.141592653589793;
const double kEps0 = 8.8541878176e-12;

// Two first-order tetrahedra A = (1, 2, 3, 4) and B = (2, 3, 4, 5) sharing
// the face 2, 3, 4. Node 1 lies at (1, 5, 0), node 2 at (0, 0, 2), node 3 on
// the y axis, node 4 at (2, 0, 1).
struct TwoElementFixture : FieldsFixture {
    void SetUp() override
    {
        modeler.SetOption("1st");
        AddNode(1.0, 5.0, 0.0);
        AddNode(0.0, 0.0, 2.0);
        AddNode(0.0, 3.0, 0.0);
        AddNode(2.0, 0.0, 1.0);
        AddNode(1.0, 1.0, 1.0);
        for (int id = 1; id <= 5; ++id)
            SetField(id, FieldAt(id));
    }

    static FieldVector FieldAt(int id)
    {
        return {Complex(id, 0.5), Complex(-id, 0.0), Complex(0.25, 2.0 * id)};
    }

    void Conductor(int propertyId, double sigma)
    {
        modeler.SetConstantProperty(propertyId, ihl_sigma, sigma);
    }

    void Source(int propertyId, const Vector<double>& s, const Vector<double>& loop)
    {
        modeler.SetConstantProperty(propertyId, S, s);
        modeler.SetConstantProperty(propertyId, cIBC, loop);
    }

    void ExpectCurrent(int id, const FieldVector& j, double tolerance = 1e-15)
    {
        SCOPED_TRACE(id);
        ExpectVector(Value(rJ, id), j[0].real(), j[1].real(), j[2].real(), tolerance);
        ExpectVector(Value(iJ, id), j[0].imag(), j[1].imag(), j[2].imag(), tolerance);
        EXPECT_NEAR(Value(mod_J, id),
                    std::sqrt(std::norm(j[0]) + std::norm(j[1]) + std::norm(j[2])), tolerance);
    }

    static FieldVector Scaled(double s, const FieldVector& v)
    {
        return {s * v[0], s * v[1], s * v[2]};
    }

    static FieldVector Sum(const FieldVector& a, const FieldVector& b)
    {
        return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
    }

    int a[4] = {1, 2, 3, 4};
    int b[4] = {2, 3, 4, 5};
};

}  // namespace

// sigma E is assigned, not summed: the later element sets the shared nodes;
// sigma = 0 writes nothing and a negative sigma is applied.
TEST_F(TwoElementFixture, ConductionCurrentOfTheLastConductingElement)
{
    struct Case {
        double sigmaA, sigmaB;
        double expected[5];  // multiple of E at nodes 1 to 5
    };
    const Case cases[] = {
        {2.0, 5.0, {2.0, 5.0, 5.0, 5.0, 5.0}},
        {2.0, 0.0, {2.0, 2.0, 2.0, 2.0, 0.0}},
        {-3.0, 0.0, {-3.0, -3.0, -3.0, -3.0, 0.0}},
        {0.0, 0.0, {0.0, 0.0, 0.0, 0.0, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sigmaA);
        Conductor(1, c.sigmaA);
        Conductor(2, c.sigmaB);
        modeler.InitializeCalculateJ();
        modeler.CalculateJElement(a, 1);
        modeler.CalculateJElement(b, 2);
        modeler.FinalizeCalculateJ();
        for (int id = 1; id <= 5; ++id)
            ExpectCurrent(id, Scaled(c.expected[id - 1], FieldAt(id)), 1e-14);
    }
}

// The loop current runs along (-z, 0, x) / rho about the y axis, the
// uniform part is amplitude times (cos + j sin) of its phase.
TEST_F(TwoElementFixture, ImpressedCurrentOfTheSourceElements)
{
    const double r5 = std::sqrt(5.0);
    // A loop of amplitude 1 alone.
    Source(3, Vector<double>{0.0, 0.0, 0.0, 0.0, 0.0, 0.0}, Vector<double>{1.0, 0.0});
    modeler.InitializeCalculateJ();
    modeler.CalculateJSourceElement(a, 3);
    modeler.FinalizeCalculateJ();
    ExpectCurrent(1, {Complex(0.0), Complex(0.0), Complex(1.0)});
    ExpectCurrent(2, {Complex(-1.0), Complex(0.0), Complex(0.0)});
    ExpectCurrent(3, {Complex(0.0), Complex(0.0), Complex(0.0)});  // on the axis
    ExpectCurrent(4, {Complex(-1.0 / r5), Complex(0.0), Complex(2.0 / r5)});
    ExpectCurrent(5, {Complex(0.0), Complex(0.0), Complex(0.0)});

    // Uniform (1 at 0, 2 at pi/2, 3 at pi) and a loop of 2 at pi/2.
    Source(3, Vector<double>{1.0, 0.0, 2.0, kPi / 2.0, 3.0, kPi}, Vector<double>{2.0, kPi / 2.0});
    modeler.InitializeCalculateJ();
    modeler.CalculateJSourceElement(a, 3);
    modeler.FinalizeCalculateJ();
    ExpectCurrent(1, {Complex(1.0, 0.0), Complex(0.0, 2.0), Complex(-3.0, 2.0)}, 1e-15);
    ExpectCurrent(3, {Complex(1.0, 0.0), Complex(0.0, 2.0), Complex(-3.0, 0.0)}, 1e-15);
    ExpectCurrent(4, {Complex(1.0, -2.0 / r5), Complex(0.0, 2.0), Complex(-3.0, 4.0 / r5)},
                  1e-15);
}

// Conduction and impressed current add at a node that has both; between
// source elements the later one sets the shared nodes.
TEST_F(TwoElementFixture, ConductionPlusSourceAndTheLastSourceWins)
{
    const FieldVector loopAt2 = {Complex(-1.0), Complex(0.0), Complex(0.0)};
    Conductor(1, 2.0);
    Source(3, Vector<double>{0.0, 0.0, 0.0, 0.0, 0.0, 0.0}, Vector<double>{1.0, 0.0});
    modeler.InitializeCalculateJ();
    modeler.CalculateJElement(a, 1);
    modeler.CalculateJSourceElement(b, 3);
    modeler.FinalizeCalculateJ();
    ExpectCurrent(1, Scaled(2.0, FieldAt(1)), 1e-14);
    ExpectCurrent(2, Sum(Scaled(2.0, FieldAt(2)), loopAt2), 1e-14);
    ExpectCurrent(5, {Complex(-1.0 / std::sqrt(2.0)), Complex(0.0), Complex(1.0 / std::sqrt(2.0))},
                  1e-15);

    Source(4, Vector<double>{7.0, 0.0, 0.0, 0.0, 0.0, 0.0}, Vector<double>{0.0, 0.0});
    Source(5, Vector<double>{0.0, 0.0, 0.0, 0.0, 5.0, 0.0}, Vector<double>{0.0});
    modeler.InitializeCalculateJ();
    modeler.CalculateJSourceElement(a, 4);
    modeler.CalculateJSourceElement(b, 5);
    modeler.FinalizeCalculateJ();
    ExpectCurrent(1, {Complex(7.0), Complex(0.0), Complex(0.0)});
    for (int id = 2; id <= 5; ++id)
        ExpectCurrent(id, {Complex(0.0), Complex(0.0), Complex(5.0)});
}

// Each pass starts from zero and ends with empty source maps.
TEST_F(TwoElementFixture, RepeatedPassesStartAfresh)
{
    Conductor(1, 2.0);
    Source(3, Vector<double>{1.0, 0.0, 0.0, 0.0, 0.0, 0.0}, Vector<double>{1.0, 0.0});
    for (int run = 0; run < 2; ++run) {
        modeler.InitializeCalculateJ();
        modeler.CalculateJElement(a, 1);
        modeler.CalculateJSourceElement(a, 3);
        modeler.FinalizeCalculateJ();
        ExpectCurrent(1, Sum(Scaled(2.0, FieldAt(1)), {Complex(1.0), Complex(0.0), Complex(1.0)}),
                      1e-14);
    }
    // A pass without statements: no conduction and no source current left over.
    modeler.InitializeCalculateJ();
    modeler.FinalizeCalculateJ();
    for (int id = 1; id <= 5; ++id)
        ExpectCurrent(id, {Complex(0.0), Complex(0.0), Complex(0.0)});
}

TEST_F(TwoElementFixture, SourcesWithTooFewValuesAreRefused)
{
    struct Case {
        Vector<double> s, loop;
    };
    const Case cases[] = {
        {Vector<double>{1.0}, Vector<double>{0.0}},            // amplitude without phase
        {Vector<double>{0.0, 0.0, 0.0, 0.0}, Vector<double>{0.0}},
        {Vector<double>{0.0, 0.0, 0.0, 0.0, 0.0, 0.0}, Vector<double>{2.0}},
        {Vector<double>{}, Vector<double>{2.0}},
    };
    modeler.InitializeCalculateJ();
    for (const Case& c : cases) {
        Source(3, c.s, c.loop);
        EXPECT_THROW(modeler.CalculateJSourceElement(a, 3), std::invalid_argument);
    }
    // An absent property is a part switched off by zero amplitudes.
    Source(3, Vector<double>{}, Vector<double>{0.0});
    EXPECT_NO_THROW(modeler.CalculateJSourceElement(a, 3));
    Source(3, Vector<double>{0.0, 0.0, 0.0, 0.0, 0.0, 0.0}, Vector<double>{});
    EXPECT_NO_THROW(modeler.CalculateJSourceElement(a, 3));
    EXPECT_THROW(modeler.CalculateJSourceElement(a, 9), std::invalid_argument);
    EXPECT_THROW(modeler.CalculateJElement(a, 9), std::invalid_argument);
    int outside[4] = {1, 2, 3, 6};
    Conductor(1, 1.0);
    EXPECT_THROW(modeler.CalculateJElement(outside, 1), std::out_of_range);
    // Amplitudes of zero need no phase.
    Source(3, Vector<double>{0.0, 0.0, 0.0, 0.0, 0.0}, Vector<double>{0.0});
    EXPECT_NO_THROW(modeler.CalculateJSourceElement(a, 3));
}

// Joule heating 0.5 (sigma + w eps0 eps_imag) |E|^2, with |E|^2 = 2 from
// rE = (1, 0, 0) and iE = (0, 1, 0); elements whose effective conductivity
// is not positive leave their nodes as they were (7 here).
TEST_F(TwoElementFixture, JouleHeatingOfLossyElements)
{
    struct Case {
        double sigma, epsilonImag, omega, expected;
    };
    const double cancelling = (1.0 * kEps0) * 1e10;
    const Case cases[] = {
        {2.0, 0.0, 1e9, 2.0},                         // conductor
        {0.0, 2.0, 1e10, 2.0 * kEps0 * 1e10},         // dielectric loss alone
        {3.0, 5.0, 0.0, 3.0},                         // at w = 0 only sigma
        {0.0, 0.0, 1e9, 7.0},                         // lossless: untouched
        {1.0, -1.0, 1e12, 7.0},                       // negative: untouched
        {cancelling, -1.0, 1e10, 7.0},                // exactly zero: untouched
    };
    for (int id = 1; id <= 5; ++id) {
        Value(rE, id) = Vector<double>{1.0, 0.0, 0.0};
        Value(iE, id) = Vector<double>{0.0, 1.0, 0.0};
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        for (int id = 1; id <= 5; ++id)
            Value(Joule_heating, id) = 7.0;
        modeler.SetConstantProperty(1, ihl_sigma, c.sigma);
        modeler.SetConstantProperty(1, epsilon_imag, c.epsilonImag);
        modeler.SetFrequency(c.omega);
        modeler.CalculateJouleHeatingElement(a, 1);
        for (int id = 1; id <= 4; ++id)
            EXPECT_NEAR(Value(Joule_heating, id), c.expected, 1e-12 * c.expected);
        EXPECT_EQ(Value(Joule_heating, 5), 7.0);
    }
}

TEST_F(TwoElementFixture, JouleHeatingOfTheLastLossyElementAndItsInputs)
{
    modeler.SetFrequency(1e9);
    modeler.CalculateNodal(rE.Key());
    modeler.CalculateNodal(iE.Key());
    Conductor(1, 2.0);
    Conductor(2, 4.0);
    modeler.CalculateJouleHeatingElement(a, 1);
    modeler.CalculateJouleHeatingElement(b, 2);
    for (int id = 1; id <= 5; ++id) {
        const FieldVector e = FieldAt(id);
        const double squared = std::norm(e[0]) + std::norm(e[1]) + std::norm(e[2]);
        EXPECT_NEAR(Value(Joule_heating, id), 0.5 * (id == 1 ? 2.0 : 4.0) * squared,
                    1e-13 * squared);
    }
    // Without rE and iE at its nodes a lossy element cannot heat.
    const int lone = AddNode(3.0, 3.0, 3.0);
    int withLone[4] = {1, 2, 3, lone};
    EXPECT_THROW(modeler.CalculateJouleHeatingElement(withLone, 1), std::logic_error);
    EXPECT_THROW(modeler.CalculateJouleHeatingElement(a, 9), std::invalid_argument);
}
