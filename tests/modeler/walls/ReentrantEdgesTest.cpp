// The re-entrant edge check of conducting walls: dihedral angles of
// tetrahedra, the field-domain angle summed around an edge, and which edges
// the warning names.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "modeler/assembly/DivergenceWeights.h"
#include "modeler/walls/ReentrantEdges.h"
#include "tests/modeler/ModelerFixture.h"

namespace {

using Morvek::boundary::DihedralAngle;
using Morvek::boundary::ReentrantEdgeCheck;
using Morvek::boundary::WallFace;
using Morvek::boundary::DivergenceWeights;
using Morvek::boundary::WeightedEdge;

const double kPi = 3.14159265358979323846;

TEST(ReentrantEdges, DihedralAnglesOfKnownTetrahedra)
{
    struct Case {
        const char* name;
        Morvek::boundary::Vec3 a, b, c, d;
        double degrees;
    };
    const double r = 1.0 / std::sqrt(2.0);
    const Case cases[] = {
        {"corner of the unit tetrahedron", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 90.0},
        {"regular tetrahedron", {1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1},
         std::acos(1.0 / 3.0) * 180.0 / kPi},
        {"wedge of 135 degrees", {0, 0, 0}, {0, 0, 1}, {1, 0, 0.5}, {-r, r, 0.2}, 135.0},
        {"edge reversed", {0, 0, 1}, {0, 0, 0}, {1, 0, 0.5}, {-r, r, 0.2}, 135.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(DihedralAngle(c.a, c.b, c.c, c.d) * 180.0 / kPi, c.degrees, 1e-9) << c.name;
}

// Four tetrahedra around the edge from node 1 (origin) to node 2 (0, 0, 1),
// each a quarter turn: the field fills the whole turn around that edge.
struct EdgeFan : ModelerFixture {
    EdgeFan()
    {
        AddNode({0, 0, 0});
        AddNode({0, 0, 1});
        AddNode({1, 0, 0.5});
        AddNode({0, 1, 0.5});
        AddNode({-1, 0, 0.5});
        AddNode({0, -1, 0.5});
    }

    // The re-entrant edges the check finds, and what it reports.
    std::vector<std::pair<std::pair<int, int>, double> > Edges(ReentrantEdgeCheck& check, std::string& report)
    {
        for (int k = 0; k < 4; ++k) {
            const int ids[4] = {1, 2, 3 + k, 3 + (k + 1) % 4};
            check.AddElement(*model, ids);
        }
        const auto edges = check.ReentrantEdges(*model);
        std::ostringstream out;
        check.Report(*model, "PEC", out);
        report = out.str();
        return edges;
    }
};

TEST_F(EdgeFan, FreeEdgeOfASheetIsReentrantAndWeightedSilently)
{
    // One face ending at the edge: the free edge of a septum, 360 degrees.
    // Its divergence term is weighted, right whichever way the field runs
    // at the edge: nothing is left to warn about.
    ReentrantEdgeCheck check;
    check.AddWallFaces({WallFace{{1, 2, 3}, {0, 1, 0}, false, false}});
    std::string report;
    const auto edges = Edges(check, report);
    ASSERT_EQ(edges.size(), 1u);
    EXPECT_EQ(edges[0].first, std::make_pair(1, 2));
    EXPECT_NEAR(edges[0].second, 360.0, 1e-9);
    EXPECT_EQ(report, "");
    EXPECT_FALSE(check.Gathered());  // the report forgets the edges
}

TEST_F(EdgeFan, ASheetThroughTheEdgeHasNoReentrantEdge)
{
    // Field on both sides of a sheet through the edge: the edge is inside
    // the sheet, not one of its edges.
    ReentrantEdgeCheck check;
    check.AddWallFaces({WallFace{{1, 2, 3}, {0, 1, 0}, false, false},
                        WallFace{{1, 2, 5}, {0, 1, 0}, false, false}});
    std::string report;
    EXPECT_TRUE(Edges(check, report).empty());
    EXPECT_EQ(report, "");
}

}  // namespace

namespace {

// The weight near two edges: (d / R)^2 within the reach of the nearer one,
// 1 beyond every reach, and no edge near a box out of reach.
TEST(DivergenceWeights, WeightIsTheScaledSquareOfTheDistanceWithinReach)
{
    DivergenceWeights weights;
    EXPECT_TRUE(weights.Empty());
    weights.Set({WeightedEdge{{0, 0, 0}, {0, 0, 1}, 0.5, 2.0}, WeightedEdge{{1, 0, 0}, {1, 0, 1}, 0.25, 2.0}});
    const std::vector<std::size_t> both = weights.EdgesNear({{0.1, 0.0, 0.5}, {0.9, 0.1, 0.6}});
    ASSERT_EQ(both, (std::vector<std::size_t>{0, 1}));
    EXPECT_DOUBLE_EQ(weights.Weight({0.2, 0.0, 0.5}, both), 0.16);    // (0.2 / 0.5)^2
    EXPECT_DOUBLE_EQ(weights.Weight({0.9, 0.0, 0.5}, both), 0.16);    // (0.1 / 0.25)^2
    EXPECT_DOUBLE_EQ(weights.Weight({0.0, 0.3, 1.4}, both), 1.0);     // 0.5 from the first end
    EXPECT_DOUBLE_EQ(weights.Weight({0.0, 0.0, -0.25}, both), 0.25);  // beyond the end: to the end
    EXPECT_DOUBLE_EQ(weights.Weight({0.5, 0.0, 0.5}, both), 1.0);
    EXPECT_TRUE(weights.EdgesNear({{0.55, 2.0, 0.5}, {0.6, 2.1, 0.6}}).empty());
    EXPECT_EQ(weights.EdgesNear({{1.2, 0.0, 1.2}}), (std::vector<std::size_t>{1}));
}

}  // namespace
