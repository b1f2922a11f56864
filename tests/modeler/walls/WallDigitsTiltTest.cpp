// How far the written digits of a wall's vertices may tilt its face
// normals: the rounding across the wall over the shortest wall edge at a
// vertex, where coordinates that all vertices of a face share tilt nothing.

#include <vector>

#include "modeler/walls/FacetedWalls.h"
#include "tests/modeler/ModelerFixture.h"

namespace {

using Morvek::boundary::DigitsTilt;
using Morvek::boundary::WallFace;
using Morvek::boundary::WrittenDigitsTilt;

struct WallDigitsTilt : ModelerFixture {
    WallFace Face(int a, int b, int c) { return {{a, b, c}, {0.0, 0.0, 0.0}, false, false}; }
};

TEST_F(WallDigitsTilt, RoundingAcrossAnObliqueWallOverItsEdge)
{
    // A face of the plane with normal (0.6, 0.8, 0) through (60, 80, 0),
    // written with 7 digits: 10 um in x and in y, 10 um across the plane;
    // its shortest edge is 0.2 mm.
    const int a = AddNode({60.0, 80.0, 0.0});
    const int b = AddNode({60.00016, 79.99988, 0.0});
    const int c = AddNode({60.0, 80.0, 0.0005});
    const DigitsTilt tilt = WrittenDigitsTilt(*model, {Face(a, b, c)}, "PEC");
    EXPECT_EQ(tilt.digits, 7);
    EXPECT_NEAR(tilt.rounding, 1e-5, 1e-11);
    EXPECT_NEAR(tilt.edge, 2e-4, 1e-12);
    EXPECT_NEAR(tilt.tilt, 0.05, 1e-6);
    EXPECT_TRUE(tilt.node == a || tilt.node == b);
}

TEST_F(WallDigitsTilt, CoordinatesTheFaceSharesTiltNothing)
{
    // The plane x = 100 written with 7 digits: every vertex has x = 100
    // exactly, and the normal has no y or z part.
    const int a = AddNode({100.0, 80.0, 0.0});
    const int b = AddNode({100.0, 80.0002, 0.0});
    const int c = AddNode({100.0, 80.0, 0.0003});
    const int d = AddNode({100.0, 80.0002, 0.0003});
    const DigitsTilt tilt = WrittenDigitsTilt(*model, {Face(a, b, c), Face(b, d, c)}, "PMC");
    EXPECT_EQ(tilt.tilt, 0.0);
    // No faces, no tilt.
    EXPECT_EQ(WrittenDigitsTilt(*model, std::vector<WallFace>(), "PEC").tilt, 0.0);
}

}  // namespace
