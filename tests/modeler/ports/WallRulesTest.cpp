#include "tests/modeler/ContactHarness.h"

#include "modeler/ports/WallRules.h"

using namespace buildstart_test;

// A field at a wall node keeps the components that the node's frame leaves
// free: the normal one on a conducting wall, the tangential ones on a
// magnetic wall; a node off the walls keeps all of it. Where the wall's
// coordinates are written with too few digits to fix its normal, half the
// tilt that rounding allows is given back.
TEST(WallRules, AWallNodeKeepsTheFreeComponentsOfItsFrame)
{
    struct Case {
        const char* name;
        const char* kind;  // of the wall through the origin
        bool slanted;      // normal (0, 1, 1) / sqrt 2 instead of (0, 0, 1)
        double corner;     // the slanted wall's corner (0, -corner, corner)
        std::array<double, 3> held;
        double tolerance;
        bool conducting;
    };
    // The field v = (1, 2, 3), |v| = sqrt 14: along (0, 1, 1) / sqrt 2 it
    // has 5 / sqrt 2. A corner written as 1 lets rounding tilt the normal
    // by 1 rad, so up to sqrt 14 / 2 of what the wall takes is given back.
    const double back = std::sqrt(14.0) / 2.0 / std::sqrt(2.0);  // per unit of (0, 1, 1) / sqrt 2 taken
    const Case cases[] = {
        {"PEC", "PEC", false, 1.0, {0.0, 0.0, 3.0}, 1e-12, true},
        {"PMC", "PMC", false, 1.0, {1.0, 2.0, 0.0}, 1e-12, false},
        {"slanted PEC", "PEC", true, 1.234567, {0.0, 2.5, 2.5}, 1e-5, true},
        {"slanted PMC", "PMC", true, 1.234567, {1.0, -0.5, 0.5}, 1e-5, false},
        {"slanted PEC of one digit", "PEC", true, 1.0, {1.0, 2.0, 3.0}, 1e-12, true},
        {"slanted PMC of one digit", "PMC", true, 1.0, {1.0, -0.5 + back, 0.5 + back}, 1e-12, false},
    };
    for (const Case& c : cases) {
        Harness h;
        h.modeler.SetOption("1st");
        const int o = h.Node(0, 0, 0), x = h.Node(1, 0, 0), y = h.Node(0, 1, 0);
        const int w = h.Node(0, -c.corner, c.corner), off = h.Node(0, 0, 1);
        const std::vector<int> face = c.slanted ? std::vector<int>{o, w, x} : std::vector<int>{o, y, x};
        testing::internal::CaptureStderr();  // the digits warning of the walls
        if (std::string(c.kind) == "PEC")
            h.modeler.GeneratePECElement(face);
        else
            h.modeler.GeneratePMCElement(face);
        h.Build();
        testing::internal::GetCapturedStderr();
        const WallRules rules(h.modeler.GetWalls(), h.modeler.GetConstraints());
        const boundary::Vec3 value = {1.0, 2.0, 3.0};
        SCOPED_TRACE(c.name);
        ExpectVector(rules.Held(*h.At(o), value), c.held, c.tolerance);
        ExpectVector(rules.Held(*h.At(off), value), value, 0.0);
        EXPECT_EQ(rules.OnConductingWall(*h.At(o)), c.conducting);
        EXPECT_FALSE(rules.OnConductingWall(*h.At(off)));
        EXPECT_FALSE(rules.TakesItsFieldElsewhere(o));
    }
}

// The eliminated node of a contact pair takes its field from its partner:
// the wall rules leave its value whole, though every component of its own
// is fixed and the wall gives it a frame, and it is on no conducting wall.
TEST(WallRules, AnEliminatedContactNodeHoldsWhatItsPartnerHolds)
{
    ContactHarness h;
    h.modeler.SetFrequency(1e9);
    const auto kept = h.Region(1, 1.0);
    const auto eliminated = h.Region(2, 4.0);
    h.Contact(kept, eliminated);
    // A conducting wall through two of the pairs gives them frames.
    h.modeler.GeneratePECElement({eliminated[0], eliminated[1], eliminated[2] + 1});
    testing::internal::CaptureStderr();
    h.Build();
    testing::internal::GetCapturedStderr();  // the digits warning of the wall
    const WallRules rules(h.modeler.GetWalls(), h.modeler.GetConstraints());
    const boundary::Vec3 value = {1.0, 2.0, 3.0};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(h.PartnerOf(eliminated[i]), kept[i]);
        EXPECT_EQ(h.Frame(eliminated[i])[1] != 0.0, i < 2) << i;
        EXPECT_EQ(h.Fixed(eliminated[i]), (std::array<bool, 3>{true, true, true}));
        EXPECT_TRUE(rules.TakesItsFieldElsewhere(eliminated[i]));
        EXPECT_FALSE(rules.TakesItsFieldElsewhere(kept[i]));
        EXPECT_FALSE(rules.OnConductingWall(*h.At(eliminated[i])));
        ExpectVector(rules.Held(*h.At(eliminated[i]), value), value, 0.0);
    }
}
