// The re-entrant edge check of conducting walls: dihedral angles of
// tetrahedra, the field-domain angle summed around an edge, and which edges
// the warning names.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "modeler/ReentrantEdges.h"
#include "tests/modeler/ModelerFixture.h"

namespace {

using Morvek::boundary::DihedralAngle;
using Morvek::boundary::ReentrantEdgeCheck;
using Morvek::boundary::WallFace;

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

    std::string Warning(ReentrantEdgeCheck& check, const std::map<int, double>& singular)
    {
        for (int k = 0; k < 4; ++k) {
            const int ids[4] = {1, 2, 3 + k, 3 + (k + 1) % 4};
            check.AddElement(*model, ids);
        }
        std::ostringstream out;
        check.Report(*model, singular, "PEC", out);
        return out.str();
    }
};

TEST_F(EdgeFan, FreeEdgeOfASheetIsReentrant)
{
    // One face ending at the edge: the free edge of a septum, 360 degrees.
    ReentrantEdgeCheck check;
    check.AddWallFaces({WallFace{{1, 2, 3}, {0, 1, 0}, false, false}});
    // The wall rule is wrong at the edge only where the field crosses it:
    // the warning says both cases and leaves the choice to the user.
    EXPECT_EQ(Warning(check, {}),
              "warning: PEC: a wall has a re-entrant edge (the field fills 360 degrees around "
              "it) whose nodes are not singular: 1, 2; holding the field at zero there is wrong "
              "where the electric field crosses the edge (an E-plane step, a capacitive iris): "
              "the answer then converges to a wrong limit unless the edge's nodes are singular "
              "nodes (Fix on Sg) with layers (FindSing2L, FindSing3L); it is right where the "
              "field runs along the edge (an inductive iris, a post), and singular nodes there "
              "slow or stop the solver: decide from the field at the edge\n");
}

TEST_F(EdgeFan, SingularNodesOrAFlatSheetAreSilent)
{
    {
        ReentrantEdgeCheck check;
        check.AddWallFaces({WallFace{{1, 2, 3}, {0, 1, 0}, false, false}});
        EXPECT_EQ(Warning(check, {{1, 2.5}, {2, 2.5}}), "");
    }
    {
        // A sheet through the edge, field on both sides: the edge is inside
        // the sheet, not one of its edges.
        ReentrantEdgeCheck check;
        check.AddWallFaces({WallFace{{1, 2, 3}, {0, 1, 0}, false, false},
                            WallFace{{1, 2, 5}, {0, 1, 0}, false, false}});
        EXPECT_EQ(Warning(check, {}), "");
    }
}

}  // namespace
