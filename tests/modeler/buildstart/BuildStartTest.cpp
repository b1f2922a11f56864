#include "Fixture.h"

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
    const auto frames = modeler.GetLocalFrameNormals();
    const int free = modeler.GetFreeEquationCount();
    Build();
    EXPECT_EQ(modeler.GetLocalFrameNormals(), frames);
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

    // Two faces of one wall with opposite orientation cancel at their nodes.
    modeler.GeneratePECElement({o, y, x});
    modeler.GeneratePECElement({o, x, y});
    EXPECT_EQ(InvalidArgumentMessage([&] { Build(); }),
              "PEC normals at node 1 add up to a zero vector: the faces around the node cancel "
              "(check their orientation)");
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
    h.modeler.GenerateVEQElement({a, b, c, d, ab, bc, ca, d, d, d, 7});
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
