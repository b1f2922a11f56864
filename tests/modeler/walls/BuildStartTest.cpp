#include "tests/modeler/BuildStartFixture.h"

using namespace buildstart_test;

namespace {

const double r2 = 1.0 / std::sqrt(2.0);

// Nodes O, X, Y, Z at the origin and on the three axes, and W = (0, 1, -1).
struct WallFixture : BuildFixture {
    WallFixture()
    {
        modeler.SetOption("1st");
        o = Node(0, 0, 0);
        x = Node(1, 0, 0);
        y = Node(0, 1, 0);
        z = Node(0, 0, 1);
        w = Node(0, 1, -1);
    }
    int o, x, y, z, w;
};

}  // namespace

TEST_F(BuildFixture, StartBuildPrintsItsLinesInOrder)
{
    const std::string head = "Nodes read.\n\nSetting normals and DOFs...\n";
    const std::string tail = "Done.\n\nBuilding linear system...\n";
    const std::string warning =
        "\nWARNING: PBC condition is only implemented for 2nd order elements.\n"
        "!!!!!!!!!!!!!!!!!!!!!! Change element order !!!!!!!!!!!!!!!!!!!!!!\n\n";
    Node(0, 0, 0);
    struct Case {
        const char* order;
        std::string expected;
    };
    const Case cases[] = {
        {"2nd", head + tail},
        {"1st", head + warning + tail},
        {"3rd", head + warning + tail},
        {"4th", head + warning + tail},
    };
    for (const Case& c : cases) {
        modeler.SetOption(c.order);
        CaptureStdout out;
        modeler.StartBuild();
        EXPECT_EQ(out.Text(), c.expected) << c.order;
    }
    EXPECT_EQ(modeler.GetFreeEquationCount(), 3);
}

TEST_F(WallFixture, FlatPECFaceGivesUnitOutwardNormalAndFixesTangentialComponents)
{
    // A unit square in z = 0, counterclockwise seen from +z: the normal of
    // the face is -z, outward for a domain above the plane.
    const int c = Node(1, 1, 0);
    Value(cEy, x) = {3.0, 1.0};
    modeler.GeneratePECElement({o, x, c});
    modeler.GeneratePECElement({o, c, y, 77});  // integers after the third are ignored
    Build();
    for (int id : {o, x, c, y}) {
        ExpectVector(Frame(id), {0.0, 0.0, -1.0});
        EXPECT_EQ(Fixed(id), (std::array<bool, 3>{false, true, true})) << id;
        EXPECT_EQ(Value(cEy, id), std::complex<double>(0.0, 0.0));
    }
    EXPECT_EQ(Fixed(z), (std::array<bool, 3>{false, false, false}));
    // 6 nodes, 4 of them with two fixed components.
    EXPECT_EQ(modeler.GetFreeEquationCount(), 18 - 8);
    EXPECT_GE(At(o)->GetDofY()->GetEquationId(), modeler.GetFreeEquationCount());
    EXPECT_LT(At(o)->GetDofX()->GetEquationId(), modeler.GetFreeEquationCount());
}

TEST_F(WallFixture, FormulationFixesComeAfterTheWallsAndBeforeTheNumbering)
{
    // Exy3D fixes every z component: with a PEC face on o, x, y the system
    // keeps the x components of those three and x and y of the other two.
    modeler.SetOption("Exy3D");
    modeler.GeneratePECElement({o, y, x});
    Build();
    EXPECT_EQ(modeler.GetFreeEquationCount(), 3 + 2 * 2);
    for (int id : {o, x, y, z, w})
        EXPECT_GE(At(id)->GetDofZ()->GetEquationId(), modeler.GetFreeEquationCount());
}

TEST_F(WallFixture, NormalsAreAveragedAtSharedNodesEquallyOrByArea)
{
    // Faces with normals (1, 0, 0) (area 1/2) and (0, 1, 0) (area 1) that
    // share the edge O-Z.
    const int x2 = Node(2, 0, 0);
    struct Case {
        const char* weighting;
        std::array<double, 3> shared;
    };
    const double r5 = 1.0 / std::sqrt(5.0);
    const Case cases[] = {{"GAv", {r2, r2, 0.0}}, {"AWg", {r5, 2 * r5, 0.0}}};
    for (const Case& c : cases) {
        modeler.SetOption(c.weighting);
        modeler.GeneratePECElement({o, z, y});
        modeler.GeneratePECElement({o, x2, z});
        Build();
        ExpectVector(Frame(o), c.shared);
        ExpectVector(Frame(z), c.shared);
        ExpectVector(Frame(y), {1.0, 0.0, 0.0});
        ExpectVector(Frame(x2), {0.0, 1.0, 0.0});
    }
}

TEST_F(WallFixture, ConditionsMeetingAtANodeCombineTheirFrames)
{
    struct Statement {
        const char* kind;
        std::vector<int> face;
    };
    struct Case {
        const char* name;
        std::vector<Statement> statements;
        std::array<double, 3> frame;
        std::array<bool, 3> fixed;
    };
    WallFixture& f = *this;
    const std::vector<int> zWall{f.o, f.y, f.x};       // normal (0, 0, 1)
    const std::vector<int> xWall{f.o, f.z, f.y};       // normal (1, 0, 0)
    const std::vector<int> slanted{f.o, f.w, f.x};     // normal (0, 1, 1) / sqrt 2
    const Case cases[] = {
        {"PEC only", {{"PEC", zWall}}, {0, 0, 1}, {false, true, true}},
        {"PMC only", {{"PMC", zWall}}, {0, 0, 1}, {true, false, false}},
        {"TEPMC only", {{"TEPMC", zWall}}, {0, 0, 1}, {true, false, false}},
        {"SPEC only", {{"SPEC", zWall}}, {0, 0, 1}, {false, true, true}},
        {"PEC and PMC at a right angle", {{"PMC", xWall}, {"PEC", zWall}}, {0, 0, 1},
         {false, true, true}},
        {"PEC and SPEC", {{"SPEC", slanted}, {"PEC", zWall}}, {0, -r2, r2}, {false, true, true}},
        {"PMC and TEPMC", {{"TEPMC", slanted}, {"PMC", zWall}}, {0, -r2, r2},
         {true, false, false}},
    };
    for (const Case& c : cases) {
        Harness fresh;
        fresh.modeler.SetOption("1st");
        for (int i = 0; i < 5; ++i)
            fresh.Node((*At(i + 1))[0], (*At(i + 1))[1], (*At(i + 1))[2]);
        for (const Statement& s : c.statements) {
            const std::string kind = s.kind;
            if (kind == "PEC")
                fresh.modeler.GeneratePECElement(s.face);
            else if (kind == "PMC")
                fresh.modeler.GeneratePMCElement(s.face);
            else if (kind == "SPEC")
                fresh.modeler.GenerateSPECElement(s.face);
            else
                fresh.modeler.GenerateTEPMCElement(s.face);
        }
        fresh.Build();
        ExpectVector(fresh.Frame(o), c.frame);
        EXPECT_EQ(fresh.Fixed(o), c.fixed) << c.name;
    }
}

TEST_F(WallFixture, RepeatedBuildStartsKeepTheFramesOfTheFirst)
{
    // The statements of a sweep's side files run again before every build
    // start; frames of unchanged walls must come out the same.
    // SPEC (0, 1, 1) / sqrt 2 at o, w, x; PMC (1, 0, 0) at o, z, y; PEC
    // (1, 0, 0) at z, y, w. At y and z the PMC normal is parallel to the PEC
    // frame, so the frame stays as it is.
    struct Expected {
        int node;
        std::array<double, 3> frame;
    };
    const Expected expected[] = {
        {x, {0.0, r2, r2}}, {o, {0.0, r2, r2}}, {w, {1.0, 0.0, 0.0}},
        {y, {1.0, 0.0, 0.0}}, {z, {1.0, 0.0, 0.0}},
    };
    for (int build = 0; build < 3; ++build) {
        modeler.GenerateSPECElement({o, w, x});
        modeler.GeneratePMCElement({o, z, y});
        modeler.GeneratePECElement({z, y, w});
        Build();
        for (const Expected& e : expected) {
            SCOPED_TRACE(testing::Message() << "node " << e.node << ", build " << build);
            ExpectVector(Frame(e.node), e.frame);
        }
    }
    // A build start without new statements changes nothing.
    const auto frames = modeler.GetWalls().GetLocalFrameNormals();
    const int free = modeler.GetFreeEquationCount();
    Build();
    EXPECT_EQ(modeler.GetWalls().GetLocalFrameNormals(), frames);
    EXPECT_EQ(modeler.GetFreeEquationCount(), free);
}

TEST_F(WallFixture, BadWallStatementsRaiseClearErrors)
{
    const int onLine = Node(2, 0, 0);
    struct Case {
        std::vector<int> ids;
        const char* message;
    };
    const Case cases[] = {
        {{o, x, 99}, "PEC: node id 99 names no node (the model has 6 nodes)"},
        {{o, 0, x}, "PEC: node id 0 names no node"},
        {{o, x}, "PEC: 3 node ids are needed, 2 given"},
        {{o, x, onLine}, "PEC: the face of nodes 1, 2, 6 has zero area, so it has no normal"},
        {{o, o, x}, "zero area"},
    };
    for (const Case& c : cases)
        EXPECT_NE(InvalidArgumentMessage([&] { modeler.GeneratePECElement(c.ids); })
                      .find(c.message),
                  std::string::npos)
            << c.message;
    EXPECT_NE(InvalidArgumentMessage([&] { modeler.GenerateTEPMCElement({o, x, onLine}); })
                  .find("TEPMC: the face"),
              std::string::npos);

    // A face given again, in either vertex order, is the same wall: it is
    // not recorded a second time.
    EXPECT_TRUE(modeler.GeneratePECElement({o, y, x}));
    EXPECT_FALSE(modeler.GeneratePECElement({o, x, y}));
    EXPECT_FALSE(modeler.GeneratePECElement({y, x, o}));
    EXPECT_TRUE(modeler.GenerateSPECElement({o, x, y}));
    // Two faces folded onto each other (they share the edge o-y and overlap)
    // are oriented coherently and still cancel at their common nodes.
    EXPECT_TRUE(modeler.GeneratePECElement({o, onLine, y}));
    EXPECT_EQ(InvalidArgumentMessage([&] { Build(); }),
              "PEC normals at node 1 add up to a zero vector: the faces around the node cancel "
              "(check their orientation)");
}

// Two conducting faces in the plane z = 0 that share only the vertex o on
// the magnetic plane x = 0, written the other way round from each other:
// neither has a neighbour across an edge, but each meets the other's mirror
// image across the plane, so the orientation pass turns one to match. Left
// as written, their normals cancelled at o.
TEST_F(WallFixture, OrientationIsCarriedAcrossAMirrorSeam)
{
    const int below = Node(0, -1, 0);
    const int corner = Node(1, -1, 0);
    modeler.GeneratePMCElement({o, y, z});
    modeler.GeneratePMCElement({o, z, below});
    modeler.GeneratePECElement({o, y, x});
    modeler.GeneratePECElement({o, below, corner});
    Build();
    for (int node : {o, x, y, below, corner}) {
        SCOPED_TRACE(node);
        const std::array<double, 3> frame = Frame(node);
        EXPECT_NEAR(std::abs(frame[2]), 1.0, 1e-12);
    }
}

TEST_F(BuildFixture, FacesAtOrderTwoNeedTheirHighOrderNodes)
{
    const int a = Node(0, 0, 0);
    const int b = Node(1, 0, 0);
    const int c = Node(0, 1, 0);
    EXPECT_EQ(InvalidArgumentMessage([&] { modeler.GeneratePMCElement({a, b, c}); }),
              "PMC: the face of nodes 1, 2, 3 has 3 of its 6 nodes at element order 2 (the "
              "high-order nodes must be created first)");
}

namespace {

// The quadratic face (0, 0, 0), (2, 0, 0), (0, 2, 0) with its mid-edge nodes
// registered through a VEQ statement; the mid node of the edge 1-2 is lifted
// by `lift` along z.
std::vector<int> QuadraticFace(Harness& h, double lift)
{
    const int a = h.Node(0, 0, 0);
    const int b = h.Node(2, 0, 0);
    const int c = h.Node(0, 2, 0);
    const int d = h.Node(0, 0, 1);
    const int ab = h.Node(1, 0, 0);
    const int bc = h.Node(1, 1, lift);
    const int ca = h.Node(0, 1, 0);
    // The middle nodes of the edges to d, so that the tetrahedron does not fold.
    const int ad = h.Node(0, 0, 0.5), bd = h.Node(1, 0, 0.5), cd = h.Node(0, 1, 0.5);
    h.modeler.GenerateVEQElement({a, b, c, d, ab, bc, ca, ad, bd, cd, 7});
    return {a, b, c, ab, bc, ca};
}

}  // namespace

TEST_F(BuildFixture, MidEdgeNodesOfAFaceGetItsNormal)
{
    const std::vector<int> face = QuadraticFace(*this, 0.0);
    // The face's six nodes all get its flat normal, midpoints included.
    modeler.GeneratePECElement(face);
    Build();
    for (int id : face)
        ExpectVector(Frame(id), {0.0, 0.0, -1.0});
}

TEST_F(BuildFixture, CurvedPECFacesGetTheNormalOfTheCurvedSurfaceAtEachNode)
{
    // With the lifted mid node the tangents at vertex 1 are (2, 0, 0) and
    // (0, 2, 4 lift); at vertex 0 the face is still flat.
    modeler.SetOption("QE");
    const std::vector<int> face = QuadraticFace(*this, 0.5);
    modeler.GeneratePECElement(face);
    Build();
    ExpectVector(Frame(face[0]), {0.0, 0.0, -1.0});
    ExpectVector(Frame(face[1]), {0.0, r2, -r2});
    // Straight faces give the flat normal in the curved variant as well.
    Harness flat;
    flat.modeler.SetOption("QE");
    const std::vector<int> straight = QuadraticFace(flat, 0.0);
    flat.modeler.GeneratePECElement(straight);
    flat.Build();
    for (int id : straight)
        ExpectVector(flat.Frame(id), {0.0, 0.0, -1.0});
    // The magnetic wall records the flat normal even with curved elements.
    Harness magnetic;
    magnetic.modeler.SetOption("QE");
    const std::vector<int> lifted = QuadraticFace(magnetic, 0.5);
    magnetic.modeler.GeneratePMCElement(lifted);
    magnetic.Build();
    ExpectVector(magnetic.Frame(lifted[1]), {0.0, 0.0, -1.0});
}

namespace {

// A ring of `facets` flat rectangles around the z axis (radius 1, z from 0
// to 1), each cut into two triangles, with normals pointing away from the
// axis; every triangle is the face of a tetrahedron whose fourth vertex is
// on the axis, so that the high-order nodes of the faces exist.
std::vector<std::vector<int> > FacetedRing(Harness& h, int facets)
{
    const double pi = 3.141592653589793;
    std::vector<int> low, high;
    for (int j = 0; j < facets; ++j) {
        const double angle = 2.0 * pi * j / facets;
        low.push_back(h.Node(std::cos(angle), std::sin(angle), 0.0));
        high.push_back(h.Node(std::cos(angle), std::sin(angle), 1.0));
    }
    const int axis = h.Node(0.0, 0.0, 0.5);
    std::vector<std::vector<int> > faces;
    for (int j = 0; j < facets; ++j) {
        const int k = (j + 1) % facets;
        // (P2 - P0) x (P1 - P0) points away from the axis for both.
        faces.push_back({low[j], high[k], low[k]});
        faces.push_back({low[j], high[j], high[k]});
    }
    for (const auto& face : faces) {
        const int tetrahedron[4] = {face[0], face[1], face[2], axis};
        h.modeler.CreateHONodes(tetrahedron);
    }
    return faces;
}

}  // namespace

// The facets of a circle of eight (45 degrees apart) are one smooth wall:
// every node of every face, vertex or not, gets the normal of the circle
// through it, so the conducting-wall condition holds along one surface, and
// only the two tangential components are fixed.
TEST_F(BuildFixture, NodesOfAFacetedCircleGetTheCircleNormalAtEveryOrder)
{
    for (const char* order : {"1st", "2nd", "3rd", "4th"}) {
        SCOPED_TRACE(order);
        Harness h;
        h.modeler.SetOption(order);
        for (const auto& face : FacetedRing(h, 8))
            h.modeler.GeneratePECElement(face);
        h.Build();
        const auto& frames = h.modeler.GetWalls().GetLocalFrameNormals();
        ASSERT_FALSE(frames.empty());
        for (const auto& frame : frames) {
            const int id = static_cast<int>(frame.first);
            const auto node = h.At(id);
            const double x = (*node)[0], y = (*node)[1];
            const double r = std::sqrt(x * x + y * y);
            ExpectVector(h.Frame(id), {x / r, y / r, 0.0}, 1e-12);
            EXPECT_EQ(h.Fixed(id), (std::array<bool, 3>{false, true, true})) << id;
        }
    }
}

// A plane wall keeps its face normal at every node, also at order 4 and
// with faces of different shapes around a node.
TEST_F(BuildFixture, PlaneWallNodesKeepTheFaceNormal)
{
    modeler.SetOption("4th");
    const int a = Node(0, 0, 0), b = Node(2, 0, 0), c = Node(0.5, 1, 0), d = Node(2, 3, 0);
    const int apex = Node(1, 1, 1);
    const std::vector<std::vector<int> > faces = {{a, c, b}, {b, c, d}};
    for (const auto& face : faces) {
        const int tetrahedron[4] = {face[0], face[1], face[2], apex};
        modeler.CreateHONodes(tetrahedron);
        modeler.GeneratePECElement(face);
    }
    Build();
    EXPECT_EQ(modeler.GetWalls().GetLocalFrameNormals().size(), 4u + 5u * 3u + 2u * 3u);
    for (const auto& frame : modeler.GetWalls().GetLocalFrameNormals())
        ExpectVector(Frame(static_cast<int>(frame.first)), {0.0, 0.0, 1.0}, 1e-15);
}

// Where conducting faces meet at a sharp angle (more than 66 degrees) the
// field is zero: the nodes of the edge have all three components fixed.
// Faces 45 or 60 degrees apart (an octagon's or a hexagon's neighbours) are a
// faceted smooth wall and keep the normal component free; 72 degrees (a
// pentagon's) is sharp. The decision does not depend on the vertex order of
// either face.
TEST_F(WallFixture, SharpConductingEdgesFixEveryComponent)
{
    struct Case {
        const char* name;
        std::array<double, 3> far;  // third vertex of the second face
        bool sharp;
    };
    const Case cases[] = {
        {"right angle", {0.0, 1.0, 0.0}, true},
        {"45 degrees", {-1.0, 1.0, 0.0}, false},
        {"60 degrees", {-0.5, 0.8660254037844386, 0.0}, false},
        {"72 degrees", {-0.30901699437494745, 0.9510565162951535, 0.0}, true},
        {"120 degrees", {0.5, 0.8660254037844386, 0.0}, true},
    };
    for (const Case& c : cases) {
        for (const bool reversed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (reversed ? ", second face reversed" : ""));
            Harness h;
            h.modeler.SetOption("2nd");
            const int a = h.Node(0, 0, 0), b = h.Node(0, 0, 1), first = h.Node(1, 0, 0);
            const int second = h.Node(c.far[0], c.far[1], c.far[2]);
            const int apex = h.Node(0.3, 0.3, 0.5);
            // The consistent faces share the edge a-b, which they run through
            // in opposite directions, so that their normals are oriented alike.
            std::vector<std::vector<int> > faces = {{a, first, b}, {a, b, second}};
            if (reversed)
                faces[1] = {a, second, b};
            for (const auto& face : faces) {
                const int tetrahedron[4] = {face[0], face[1], face[2], apex};
                h.modeler.CreateHONodes(tetrahedron);
                h.modeler.GeneratePECElement(face);
            }
            h.Build();
            std::vector<int> edge = {a, b};
            h.modeler.GetMesh().GetEdgeNodes(a, b, edge);
            ASSERT_EQ(edge.size(), 3u);
            for (int id : edge)
                EXPECT_EQ(h.Fixed(id), (std::array<bool, 3>{c.sharp, true, true})) << id;
            EXPECT_EQ(h.Fixed(first), (std::array<bool, 3>{false, true, true}));
            EXPECT_EQ(h.Fixed(second), (std::array<bool, 3>{false, true, true}));
            if (!c.sharp) {
                // The bisector of the consistent faces' normals, (0, -1, 0)
                // and (-fy, fx, 0) / |f|, whichever way round the second face
                // was written (the bisector of the first normal and the
                // reversed second one is a different line).
                const double far = std::hypot(c.far[0], c.far[1]);
                const double bisector[2] = {-c.far[1] / far, c.far[0] / far - 1.0};
                const double length = std::hypot(bisector[0], bisector[1]);
                const std::array<double, 3> frame = h.Frame(a);
                EXPECT_NEAR(frame[2], 0.0, 1e-12);
                EXPECT_NEAR(std::abs(frame[0] * bisector[0] + frame[1] * bisector[1]) / length, 1.0,
                            1e-12);
            }
        }
    }
}

// On a smooth wall the vertex normal weights its faces by their angle at
// the vertex, or by their area with the AWg option. Two faces 30 degrees
// apart share the edge O-Z, both with a right angle at O; the second is
// twice as long and has twice the area.
TEST_F(BuildFixture, SmoothWallWeightsFacesByAngleOrByArea)
{
    const double pi = 3.141592653589793;
    const std::array<double, 3> n1{0.0, 1.0, 0.0};
    const std::array<double, 3> n2{0.5, 0.8660254037844386, 0.0};
    auto unit = [](double w1, const std::array<double, 3>& a, double w2, const std::array<double, 3>& b) {
        std::array<double, 3> s{w1 * a[0] + w2 * b[0], w1 * a[1] + w2 * b[1], w1 * a[2] + w2 * b[2]};
        const double l = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
        return std::array<double, 3>{s[0] / l, s[1] / l, s[2] / l};
    };
    struct Case {
        const char* weighting;
        std::array<double, 3> atO, atZ;
    };
    const Case cases[] = {
        {"GAv", unit(1.0, n1, 1.0, n2), unit(pi / 4.0, n1, std::atan(2.0), n2)},
        {"AWg", unit(0.5, n1, 1.0, n2), unit(0.5, n1, 1.0, n2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weighting);
        Harness h;
        h.modeler.SetOption("1st");
        h.modeler.SetOption(c.weighting);
        const int o = h.Node(0, 0, 0), z = h.Node(0, 0, 1), a = h.Node(1, 0, 0);
        const int b = h.Node(-1.7320508075688772, 1.0, 0.0);
        h.modeler.GeneratePECElement({o, a, z});
        h.modeler.GeneratePECElement({o, z, b});
        h.Build();
        ExpectVector(h.Frame(o), c.atO, 1e-12);
        ExpectVector(h.Frame(z), c.atZ, 1e-12);
        EXPECT_EQ(h.Fixed(o), (std::array<bool, 3>{false, true, true}));
    }
}
