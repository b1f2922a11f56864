// The geometric tolerance that the port, wall and symmetry checks share:
// the digits a coordinate was written with, and the allowance of 4 units of
// the last carried digit at the model's largest magnitude, that of fewer
// than 6 digits bounded by a fiftieth of the shortest edge at the place, and
// points written as plain decimals.

#include <gtest/gtest.h>

#include <cmath>

#include "modeler/mesh/GeometricTolerance.h"

namespace {

using Morvek::geometry::PlainDecimal;
using Morvek::geometry::PointText;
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
// at 0.03 m their allowance would be 4 mm, which a fiftieth of the shortest
// edge at the place bounds, never below the allowance of 6 digits; data
// written with 6 or more digits keep theirs.
TEST(GeometricTolerance, FewDigitsAreHeldToAFiftiethOfTheLocalEdge)
{
    EXPECT_EQ(WrittenDigits(0.005), 1);
    const Tolerance round(0.03, 2);
    EXPECT_NEAR(round.Distance(), 4e-3, 1e-15);
    EXPECT_NEAR(round.AtEdge(0.005).Distance(), 1e-4, 1e-15);
    EXPECT_NEAR(round.AtEdge(0.1).Distance(), 2e-3, 1e-15);
    EXPECT_NEAR(round.AtEdge(0.0).Distance(), 4e-7, 1e-18);
    EXPECT_NEAR(round.AtEdge(1.0).Distance(), 4e-3, 1e-15);
    // 7 digits at 100 m and 6 digits at 1 m, whatever the edge.
    EXPECT_NEAR(Tolerance(100.0).AtEdge(1e-4).Distance(), 4e-4, 1e-15);
    EXPECT_NEAR(Tolerance(1.0, 6).AtEdge(1e-4).Distance(), 4e-5, 1e-15);
    // A direction along the edge then turns by a twenty-fifth of a radian.
    EXPECT_NEAR(round.AtEdge(0.005).Angle(0.005), 0.04, 1e-12);
    EXPECT_NEAR(Morvek::geometry::AtEdge(4e-3, 0.03, 0.005), 1e-4, 1e-15);
}

// Points in messages are written as the command language writes numbers:
// plain decimals to the unit, no exponent, rounding noise as 0.
TEST(GeometricTolerance, PointsAreWrittenAsPlainDecimals)
{
    struct Case {
        double value;
        double unit;
        const char* text;
    };
    const Case cases[] = {{-1.95373e-16, 1e-8, "0"}, {5e-5, 1e-8, "0.00005"}, {0.01143004, 1e-9, "0.01143004"},
                          {0.011430000000000001, 1e-9, "0.01143"}, {-0.0003, 1e-8, "-0.0003"},
                          {11.43, 1e-5, "11.43"}, {120.0, 1e-4, "120"}, {1e12, 1e5, "1000000000000"}};
    for (const Case& c : cases)
        EXPECT_EQ(PlainDecimal(c.value, c.unit), c.text) << c.value;
    const double point[3] = {0.0225, -1e-19, 3.0};
    EXPECT_EQ(PointText(point, 1e-8), "(0.0225, 0, 3)");
}

}  // namespace
