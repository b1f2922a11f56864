// The magnetic-field pass against the analytic curl of fields that the
// elements represent exactly, at every order, on flat and curved meshes.

#include <cmath>
#include <stdexcept>
#include <string>

#include "tests/modeler/FieldsFixture.h"

using namespace Morvek;
using namespace FieldsTest;

namespace {

const double kMu0 = 1.2566370614359173e-6;
const double kOmega = 1.0e6;
const Complex kAmplitude(1.0, 0.5);
const double kMuReal = 2.0;
const double kMuImag = 0.5;

// E = a (-y^p, x^p, x z^(p-1)), a polynomial field of degree p.
FieldVector PolynomialField(int p, double x, double y, double z)
{
    return {-kAmplitude * std::pow(y, p), kAmplitude * std::pow(x, p),
            kAmplitude * x * std::pow(z, p - 1)};
}

// H = curl E / (j w mu0 (mu_real + j mu_imag)) of that field, with
// curl E = a (0, -z^(p-1), p x^(p-1) + p y^(p-1)).
FieldVector PolynomialH(int p, double x, double y, double z)
{
    const Complex factor = kAmplitude / (Complex(0.0, kOmega) * kMu0 * Complex(kMuReal, kMuImag));
    return {Complex(0.0, 0.0), -factor * std::pow(z, p - 1),
            factor * (p * std::pow(x, p - 1) + p * std::pow(y, p - 1))};
}

// Magnitude of the recovered fields, to state tolerances relative to it.
const double kScale = 1.0 / (kOmega * kMu0 * std::abs(Complex(kMuReal, kMuImag)));

const char* const kOrderWords[] = {"", "1st", "2nd", "3rd", "4th"};

struct MagneticFieldFixture : FieldsFixture {
    void Material(int propertyId)
    {
        modeler.SetConstantProperty(propertyId, mu_real, kMuReal);
        modeler.SetConstantProperty(propertyId, mu_imag, kMuImag);
    }

    void RunPass(const std::vector<Tetrahedron>& tets, int propertyId = 1)
    {
        modeler.InitializeCalculateH();
        for (Tetrahedron t : tets)
            modeler.CalculateHElement(t.data(), propertyId);
    }

    void Average()
    {
        modeler.CalculateNodal(rH.Key());
        modeler.CalculateNodal(iH.Key());
    }

    // Largest distance between the averaged H and the analytic one.
    double LargestError(int p)
    {
        double largest = 0.0;
        for (const auto& node : model->GetNodes()) {
            const FieldVector h = PolynomialH(p, (*node)[0], (*node)[1], (*node)[2]);
            const Vector<double>& re = Value(rH, node->Id);
            const Vector<double>& im = Value(iH, node->Id);
            for (int k = 0; k < 3; ++k)
                largest = std::max(largest, std::abs(Complex(re[k], im[k]) - h[k]));
        }
        return largest;
    }
};

struct OrderFixture : MagneticFieldFixture, ::testing::WithParamInterface<int> {};

}  // namespace

// Each element recovers the exact curl of a field of its own degree, so the
// sums are count times the exact value and the averages the exact value at
// every node, whatever the orientation of the elements around it.
TEST_P(OrderFixture, AveragedFieldIsTheAnalyticCurl)
{
    const int p = GetParam();
    modeler.SetOption(kOrderWords[p]);
    const std::vector<Tetrahedron> tets = Cube();
    if (p > 1)
        CreateHighOrderNodes(tets);
    Material(1);
    modeler.SetConstantProperty(1, w, 123.0);
    modeler.SetFrequency(kOmega);
    SetField([p](double x, double y, double z) { return PolynomialField(p, x, y, z); });

    RunPass(tets);

    // Count the elements around each node from their node lists.
    std::vector<int> counts(model->GetNodes().size(), 0);
    const std::size_t nodesPerElement = (p + 1) * (p + 2) * (p + 3) / 6;
    for (const Tetrahedron& t : tets) {
        const std::vector<int> ids = NodeList(t);
        ASSERT_EQ(ids.size(), nodesPerElement);
        for (int id : ids)
            ++counts[id - 1];
    }
    EXPECT_EQ(counts[0], 6);  // the diagonal's ends lie in every element
    EXPECT_EQ(counts[7], 6);
    for (const auto& node : model->GetNodes()) {
        const FieldVector h = PolynomialH(p, (*node)[0], (*node)[1], (*node)[2]);
        const double n = counts[node->Id - 1];
        ASSERT_GT(n, 0.0);
        ExpectVector(Value(rH, node->Id), n * h[0].real(), n * h[1].real(), n * h[2].real(),
                     1e-9 * kScale);
        ExpectVector(Value(iH, node->Id), n * h[0].imag(), n * h[1].imag(), n * h[2].imag(),
                     1e-9 * kScale);
    }

    Average();
    EXPECT_LT(LargestError(p), 1e-10 * kScale);
    // The pass left the angular frequency in the material.
    EXPECT_EQ(model->GetProperties(1)->GetValue(w), kOmega);
}

INSTANTIATE_TEST_SUITE_P(Orders, OrderFixture, ::testing::Values(1, 2, 3, 4),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(kOrderWords[info.param]);
                         });

// Averaging twice divides by the counts twice; a second pass starts again
// from zero.
TEST_F(MagneticFieldFixture, SumsCountsAndRepeatedPasses)
{
    modeler.SetOption("1st");
    const std::vector<Tetrahedron> tets = Cube();
    const int lonely = AddNode(5.0, 5.0, 5.0);  // in no element
    Material(1);
    modeler.SetFrequency(kOmega);
    SetField([](double x, double y, double z) { return PolynomialField(1, x, y, z); });

    RunPass(tets);
    const Vector<double> firstSum = Value(rH, 1);
    RunPass(tets);
    EXPECT_EQ(Value(rH, 1), firstSum);

    Value(rH, 1) = Vector<double>{6.0, 12.0, 18.0};
    modeler.CalculateNodal(rH.Key());
    ExpectVector(Value(rH, 1), 1.0, 2.0, 3.0);
    modeler.CalculateNodal(rH.Key());
    ExpectVector(Value(rH, 1), 1.0 / 6.0, 2.0 / 6.0, 3.0 / 6.0, 1e-16);

    // A node that no element holds keeps zero rather than 0 / 0.
    modeler.CalculateNodal(iH.Key());
    ExpectVector(Value(rH, lonely), 0.0, 0.0, 0.0);
    ExpectVector(Value(iH, lonely), 0.0, 0.0, 0.0);

    // Before the division the modulus is that of the sums.
    RunPass(tets);
    modeler.CalculateNodal(mod_H.Key());
    const double sumModulus = Value(mod_H, 1);
    Average();
    modeler.CalculateNodal(mod_H.Key());
    EXPECT_NEAR(sumModulus, 6.0 * Value(mod_H, 1), 1e-12 * kScale);
}

// With "QE" the pass uses the curved element, which maps the displaced
// mid-edge node isoparametrically and so still recovers a linear field
// exactly; the flat second-order element on the same nodes does not.
TEST_F(MagneticFieldFixture, CurvedElementsFollowTheirMidEdgeNodes)
{
    modeler.SetOption("QE");
    const std::vector<Tetrahedron> tets = Cube();
    CreateHighOrderNodes(tets);
    // Position 7 of each node list is the mid node of the diagonal 1-8.
    const int diagonalMid = NodeList(tets[0])[7];
    for (const Tetrahedron& t : tets)
        ASSERT_EQ(NodeList(t)[7], diagonalMid);
    Node& mid = NodeOf(diagonalMid);
    mid[0] += 0.06;
    mid[1] -= 0.04;
    mid[2] += 0.03;
    Material(1);
    modeler.SetFrequency(kOmega);
    SetField([](double x, double y, double z) { return PolynomialField(1, x, y, z); });

    RunPass(tets);
    Average();
    EXPECT_LT(LargestError(1), 1e-10 * kScale);

    modeler.SetOption("LE");
    RunPass(tets);
    Average();
    EXPECT_GT(LargestError(1), 1e-3 * kScale);
}

// Bad input fails with a message before the element is counted.
TEST_F(MagneticFieldFixture, BadElementsAreRefusedWithoutCounting)
{
    modeler.SetOption("1st");
    const std::vector<Tetrahedron> tets = Cube();
    Material(1);
    modeler.SetConstantProperty(2, mu_real, 0.0);  // no permeability
    modeler.SetFrequency(kOmega);
    SetField([](double x, double y, double z) { return PolynomialField(1, x, y, z); });
    modeler.InitializeCalculateH();

    int outside[4] = {1, 2, 4, 99};
    EXPECT_THROW(modeler.CalculateHElement(outside, 1), std::out_of_range);
    int first[4] = {tets[0][0], tets[0][1], tets[0][2], tets[0][3]};
    EXPECT_THROW(modeler.CalculateHElement(first, 7), std::invalid_argument);
    EXPECT_THROW(modeler.CalculateHElement(first, 2), std::invalid_argument);
    modeler.SetOption("3rd");  // no high-order nodes were created
    EXPECT_THROW(modeler.CalculateHElement(first, 1), std::invalid_argument);
    modeler.SetOption("1st");

    ExpectVector(Value(rH, 1), 0.0, 0.0, 0.0);
    ExpectVector(Value(iH, 1), 0.0, 0.0, 0.0);
    modeler.CalculateHElement(first, 1);
    Average();
    const FieldVector h = PolynomialH(1, 0.0, 0.0, 0.0);
    ExpectVector(Value(iH, 1), h[0].imag(), h[1].imag(), h[2].imag(), 1e-10 * kScale);

    // A node created after the pass started has no count.
    const int late = AddNode(0.0, 0.0, 2.0);
    int withLate[4] = {1, 2, 4, late};
    EXPECT_THROW(modeler.CalculateHElement(withLate, 1), std::out_of_range);
    EXPECT_THROW(modeler.CalculateNodal(rH.Key()), std::logic_error);
}
