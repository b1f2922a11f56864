// Nodal results derived from the values left at the nodes: parts, snapshots,
// moduli and logarithms of E, H and J, the averaging of H and the normals.

#include <cmath>
#include <limits>
#include <stdexcept>

#include "tests/modeler/FieldsFixture.h"

using namespace Morvek;
using namespace FieldsTest;

namespace {

const double kPi = 3.141592653589793;

struct RecoveryFixture : FieldsFixture {
    // Three nodes with a known complex field; the third carries none.
    void SetUp() override
    {
        AddNode(0.0, 0.0, 0.0);
        AddNode(1.0, 0.0, 0.0);
        AddNode(0.0, 1.0, 0.0);
        SetField(1, {Complex(1.0, 2.0), Complex(-3.0, 0.5), Complex(0.0, 4.0)});
        SetField(2, {Complex(0.25, -1.0), Complex(2.0, 0.0), Complex(-0.5, -0.75)});
        modeler.SetFrequency(2.0 * kPi * 1e9);
    }

    FieldVector field[2] = {{Complex(1.0, 2.0), Complex(-3.0, 0.5), Complex(0.0, 4.0)},
                              {Complex(0.25, -1.0), Complex(2.0, 0.0), Complex(-0.5, -0.75)}};
};

double Modulus(const FieldVector& e)
{
    return std::sqrt(std::norm(e[0]) + std::norm(e[1]) + std::norm(e[2]));
}

}  // namespace

TEST_F(RecoveryFixture, RealAndImaginaryPartsOfTheSolvedField)
{
    modeler.CalculateNodal(rE.Key());
    modeler.CalculateNodal(iE.Key());
    for (int id = 1; id <= 2; ++id) {
        const FieldVector& e = field[id - 1];
        ExpectVector(Value(rE, id), e[0].real(), e[1].real(), e[2].real());
        ExpectVector(Value(iE, id), e[0].imag(), e[1].imag(), e[2].imag());
    }
    // A node without a field reads zero.
    ExpectVector(Value(rE, 3), 0.0, 0.0, 0.0);
    ExpectVector(Value(iE, 3), 0.0, 0.0, 0.0);
}

TEST_F(RecoveryFixture, ModulusAndLogarithmOfE)
{
    modeler.CalculateNodal(rE.Key());
    modeler.CalculateNodal(iE.Key());
    modeler.CalculateNodal(mod_E.Key());
    modeler.CalculateNodal(log_mod_E.Key());
    for (int id = 1; id <= 2; ++id) {
        EXPECT_NEAR(Value(mod_E, id), Modulus(field[id - 1]), 1e-14);
        EXPECT_NEAR(Value(log_mod_E, id), std::log10(Modulus(field[id - 1])), 1e-14);
    }
    EXPECT_EQ(Value(mod_E, 3), 0.0);
    EXPECT_EQ(Value(log_mod_E, 3), -std::numeric_limits<double>::infinity());
}

TEST_F(RecoveryFixture, ModuliReadTheStoredPartsNotTheSolvedField)
{
    modeler.CalculateNodal(rE.Key());
    modeler.CalculateNodal(iE.Key());
    SetField(1, {Complex(100.0, 0.0), Complex(0.0, 0.0), Complex(0.0, 0.0)});
    modeler.CalculateNodal(mod_E.Key());
    EXPECT_NEAR(Value(mod_E, 1), Modulus(field[0]), 1e-14);
}

// X(t) = rX cos(w t) + iX sin(w t) for E, H and J.
TEST_F(RecoveryFixture, SnapshotsAtThreeTimes)
{
    struct Group {
        const Variable<Vector<double> >& snapshot;
        const Variable<Vector<double> >& re;
        const Variable<Vector<double> >& im;
    };
    const Group groups[] = {{E, rE, iE}, {H, rH, iH}, {J, rJ, iJ}};
    const double omega = modeler.GetFrequency();
    const double phases[] = {0.0, kPi / 2.0, 0.7};
    for (const Group& g : groups) {
        for (int id = 1; id <= 3; ++id) {
            Value(g.re, id) = Vector<double>{1.0 * id, -2.0, 0.5};
            Value(g.im, id) = Vector<double>{3.0, 0.25 * id, -4.0};
        }
        for (double phase : phases) {
            SCOPED_TRACE(g.snapshot.Name() + " at phase " + std::to_string(phase));
            model->SetTime(phase / omega);
            modeler.CalculateNodal(g.snapshot.Key());
            const double c = std::cos(phase), s = std::sin(phase);
            for (int id = 1; id <= 3; ++id)
                ExpectVector(Value(g.snapshot, id), 1.0 * id * c + 3.0 * s,
                             -2.0 * c + 0.25 * id * s, 0.5 * c - 4.0 * s, 1e-12);
        }
    }
    // At t = 0 and w t = pi / 2 the snapshots are the parts themselves.
    model->SetTime(0.0);
    modeler.CalculateNodal(J.Key());
    EXPECT_EQ(Value(J, 2), Value(rJ, 2));
}

TEST_F(RecoveryFixture, ModulusAndLogarithmOfH)
{
    Value(rH, 1) = Vector<double>{1.0, 2.0, 2.0};
    Value(iH, 1) = Vector<double>{0.0, 4.0, 0.0};
    Value(rH, 2) = Vector<double>{0.0, 0.0, 0.0};
    Value(iH, 2) = Vector<double>{0.0, 0.0, 0.0};
    Value(rH, 3) = Vector<double>{0.0, 0.0, 0.0};
    Value(iH, 3) = Vector<double>{0.0, 0.0, 1e-3};
    modeler.CalculateNodal(mod_H.Key());
    modeler.CalculateNodal(log_mod_H.Key());
    EXPECT_EQ(Value(mod_H, 1), 5.0);
    EXPECT_NEAR(Value(log_mod_H, 1), std::log10(5.0), 1e-15);
    EXPECT_EQ(Value(mod_H, 2), 0.0);
    EXPECT_EQ(Value(log_mod_H, 2), -std::numeric_limits<double>::infinity());
    EXPECT_NEAR(Value(log_mod_H, 3), -3.0, 1e-15);
}

// Without a build start no node has a local frame or a contact record.
TEST_F(RecoveryFixture, NormalsOfNodesWithoutFramesAreZero)
{
    modeler.CalculateNodal(boundary_normals.Key());
    modeler.CalculateNodal(contact_normals.Key());
    for (int id = 1; id <= 3; ++id) {
        ExpectVector(Value(boundary_normals, id), 0.0, 0.0, 0.0);
        ExpectVector(Value(contact_normals, id), 0.0, 0.0, 0.0);
    }
}

// Keys that name no derived result change nothing: the components, the
// parts and modulus of J that the current pass sets, the impressed current
// (named "J" like the current density), materials, time and Sg.
TEST_F(RecoveryFixture, OtherKeysDoNothing)
{
    for (int id = 1; id <= 3; ++id) {
        Value(rJ, id) = Vector<double>{1.0, 2.0, 3.0};
        Value(E, id) = Vector<double>{7.0, 8.0, 9.0};
        Value(mod_J, id) = 6.0;
    }
    const unsigned short keys[] = {Ex.Key(), rEx.Key(), iHz.Key(), rJ.Key(), iJ.Key(),
                                   mod_J.Key(), J_impressed.Key(), epsilon_real.Key(),
                                   T.Key(), Sg.Key(), Joule_heating.Key(), 12345};
    for (unsigned short key : keys)
        modeler.CalculateNodal(key);
    for (int id = 1; id <= 3; ++id) {
        ExpectVector(Value(rJ, id), 1.0, 2.0, 3.0);
        ExpectVector(Value(E, id), 7.0, 8.0, 9.0);
        EXPECT_EQ(Value(mod_J, id), 6.0);
        EXPECT_TRUE(Value(J_impressed, id).empty());
        EXPECT_TRUE(Value(J, id).empty());
        EXPECT_EQ(Value(Ex, id), 0.0);
    }
}

// A snapshot, modulus or heating asked for before its parts exist is an
// error that names the missing part, not a result made of nothing.
TEST_F(RecoveryFixture, ResultsWithoutTheirPartsAreErrors)
{
    const unsigned short keys[] = {E.Key(), mod_E.Key(), log_mod_E.Key(), H.Key(), mod_H.Key(),
                                   J.Key()};
    for (unsigned short key : keys) {
        SCOPED_TRACE(key);
        EXPECT_THROW(modeler.CalculateNodal(key), std::logic_error);
    }
    // REAL_H needs the element counts of a magnetic-field pass.
    EXPECT_THROW(modeler.CalculateNodal(rH.Key()), std::logic_error);
}
