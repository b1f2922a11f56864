// The geometric tolerance that the port, wall and symmetry checks share:
// the digits a coordinate was written with, and the allowance of 4 units of
// the last carried digit at the model's largest magnitude, bounded by a
// tenth of the shortest edge at the place.

#include <gtest/gtest.h>

#include <cmath>

#include "modeler/GeometricTolerance.h"

namespace {

using Morvek::geometry::Tolerance;
using Morvek::geometry::WrittenDigits;

TEST(GeometricTolerance, DigitsACoordinateWasWrittenWith)
{
    struct Case {
        double value;
        int digits;
    };
    const Case cases[] = {{0.0, 1},       {0.0015, 2},          {-0.01143, 4},      {100.0057, 7},
                          {1.0 / 3.0, 16}, {0.00014702571, 8}, {60.00300, 5}};
    for (const Case& c : cases)
        EXPECT_EQ(WrittenDigits(c.value), c.digits) << c.value;
    // Capped where the checks stop counting.
    EXPECT_EQ(WrittenDigits(1.0 / 3.0, 7), 7);
}

TEST(GeometricTolerance, AllowanceFollowsTheLastCarriedDigitOfTheLargestMagnitude)
{
    struct Case {
        double magnitude;
        int digits;
        double distance;
    };
    // 4 units of the 7th digit: 0.4 mm at 100 m, 40 um at 99.9 m; fewer
    // digits widen it by a decade each.
    const Case cases[] = {{100.0, 7, 4e-4}, {99.9, 7, 4e-5}, {1.0, 7, 4e-6},
                          {0.01, 7, 4e-8},  {0.01, 5, 4e-6}, {0.0, 7, 0.0}};
    for (const Case& c : cases)
        EXPECT_NEAR(Tolerance(c.magnitude, c.digits).Distance(), c.distance, 1e-9 * c.distance) << c.magnitude;
    // A direction along an edge turns by twice the allowance over its
    // length; an edge no longer than that has no direction to rounding.
    const Tolerance far(100.0);
    EXPECT_NEAR(far.Angle(0.01), 0.08, 1e-12);
    EXPECT_EQ(far.Angle(5e-4), 1.0);
}

// Round values read as few digits (0.0015 as 2, a grid of 5 mm steps as 1):
// at 0.03 m their allowance would be 4 mm, which a tenth of the shortest edge
// at the place bounds; an edge long against the allowance leaves it as it is.
TEST(GeometricTolerance, NoAllowanceExceedsATenthOfTheLocalEdge)
{
    EXPECT_EQ(WrittenDigits(0.005), 1);
    const Tolerance round(0.03, 2);
    EXPECT_NEAR(round.Distance(), 4e-3, 1e-15);
    EXPECT_NEAR(round.AtEdge(0.005).Distance(), 5e-4, 1e-15);
    EXPECT_NEAR(round.AtEdge(0.1).Distance(), 4e-3, 1e-15);
    EXPECT_EQ(round.AtEdge(0.0).Distance(), 0.0);
    // 7 digits at 100 m against a 1 mm and a 1 cm edge.
    EXPECT_NEAR(Tolerance(100.0).AtEdge(1e-3).Distance(), 1e-4, 1e-15);
    EXPECT_NEAR(Tolerance(100.0).AtEdge(0.01).Distance(), 4e-4, 1e-15);
    // A direction along the edge then turns by at most a fifth of a radian.
    EXPECT_NEAR(round.AtEdge(0.005).Angle(0.005), 0.2, 1e-12);
    EXPECT_NEAR(Morvek::geometry::AtEdge(2e-8, 1e-3), 2e-8, 1e-20);
}

}  // namespace
