#include "tests/modeler/BuildStartFixture.h"
#include "tests/modeler/AssemblyAccess.h"

using namespace buildstart_test;

namespace {

// Quadratic faces at element order 2: every face gets its mid-edge nodes,
// registered through a VEQ statement with a spare fourth vertex.
struct PeriodicHarness : Harness {
    PeriodicHarness() { spare = Node(-7, -7, -7); }

    std::array<double, 3> Coordinates(int id)
    {
        return {(*At(id))[0], (*At(id))[1], (*At(id))[2]};
    }

    // The mid-edge node of an edge, shared by the faces that hold the edge.
    int Midpoint(int a, int b)
    {
        const std::pair<int, int> edge(std::min(a, b), std::max(a, b));
        const auto known = midpoints.find(edge);
        if (known != midpoints.end())
            return known->second;
        const auto p = Coordinates(a);
        const auto q = Coordinates(b);
        return midpoints[edge] = Node((p[0] + q[0]) / 2, (p[1] + q[1]) / 2, (p[2] + q[2]) / 2);
    }

    // The six node ids of the face (a, b, c).
    std::vector<int> Face(int a, int b, int c)
    {
        const int ab = Midpoint(a, b);
        const int bc = Midpoint(b, c);
        const int ca = Midpoint(c, a);
        modeler.GenerateVEQElement({a, b, c, spare, ab, bc, ca, spare, spare, spare, 1});
        return {a, b, c, ab, bc, ca};
    }

    void SidePropery(int id, double code, double tolerance)
    {
        modeler.SetConstantProperty(id, cIBC, Vector<double>{code, tolerance});
    }

    void Pbc(const std::vector<int>& face, int key, int property)
    {
        const int ids[4] = {face[0], face[1], face[2], key};
        modeler.GeneratePBCElement(ids, property);
    }

    // Where the recorded master data put the slave, in the master's map.
    std::array<double, 2> RecordedPoint(int family, int slave)
    {
        const auto& nodes = modeler.GetConstraints().GetNodeConstraints(family);
        const auto& edges = modeler.GetConstraints().GetEdgeConstraints(family);
        const auto& faces = modeler.GetConstraints().GetFaceConstraints(family);
        const int kinds = static_cast<int>(nodes.count(slave) + edges.count(slave) +
                                           faces.count(slave));
        EXPECT_EQ(kinds, 1) << "slave " << slave;
        std::array<double, 3> p{0, 0, 0};
        if (nodes.count(slave)) {
            p = Coordinates(nodes.at(slave));
        } else if (edges.count(slave)) {
            // The edge is quadratic: nodes at t = 0, 1 and 1/2.
            const double t = modeler.GetConstraints().GetEdgeParameters(family).at(slave);
            const std::vector<int>& e = edges.at(slave);
            const double n[3] = {(1 - t) * (1 - 2 * t), t * (2 * t - 1), 4 * t * (1 - t)};
            for (int k = 0; k < 3; ++k)
                for (int c = 0; c < 3; ++c)
                    p[c] += n[k] * Coordinates(e[k])[c];
        } else if (faces.count(slave)) {
            const std::vector<double>& xe = modeler.GetConstraints().GetFaceParameters(family).at(slave);
            double u = 0.0;
            double v = 0.0;
            modeler.GetConstraints().InterpolateTriangleXY(xe[0], xe[1], u, v, faces.at(slave));
            return {u, v};
        }
        return {p[0], p[1]};
    }

    int spare;
    std::map<std::pair<int, int>, int> midpoints;
};

struct PeriodicFixture : ::testing::Test, PeriodicHarness {};

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// A plane of n x n cells from origin along u and v (two faces a cell),
// filed as PBC faces of key 1 with the property.
void Plane(PeriodicHarness& t, std::array<double, 3> origin, std::array<double, 3> u,
           std::array<double, 3> v, int n, int property)
{
    std::vector<std::vector<int> > ids(n + 1, std::vector<int>(n + 1));
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j) {
            const double a = static_cast<double>(i) / n;
            const double b = static_cast<double>(j) / n;
            ids[i][j] = t.Node(origin[0] + a * u[0] + b * v[0], origin[1] + a * u[1] + b * v[1],
                               origin[2] + a * u[2] + b * v[2]);
        }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            t.Pbc(t.Face(ids[i][j], ids[i + 1][j], ids[i + 1][j + 1]), 1, property);
            t.Pbc(t.Face(ids[i][j], ids[i + 1][j + 1], ids[i][j + 1]), 1, property);
        }
}

// One master triangle in z = 1; the slave triangle's vertices sit at the
// master's centroid, a quarter along its edge 0-1 and inside it.
struct OffsetFaces {
    explicit OffsetFaces(PeriodicHarness& t)
    {
        a = t.Node(0, 0, 1);
        b = t.Node(1, 0, 1);
        const int c = t.Node(0, 1, 1);
        master = t.Face(a, b, c);
        centroid = t.Node(1.0 / 3, 1.0 / 3, 0);
        quarter = t.Node(0.25, 0, 0);
        slave = t.Face(centroid, quarter, t.Node(0.1, 0.55, 0));
    }
    int a, b, centroid, quarter;
    std::vector<int> master, slave;
};

}  // namespace

TEST_F(PeriodicFixture, MatchingMeshesPairNodeToNode)
{
    // First pair: a unit square in z = 0 against the same square in z = 1.
    // Second pair: a square in the plane x = 0 against the one in x = 2
    // (faces of one x: a translation, y and z compared).
    struct Case {
        int family;
        std::array<double, 3> origin, u, v, shift;
    };
    const Case cases[] = {
        {1, {0.2, 0.3, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {2, {0, 0.2, 0.3}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0}},
    };
    // A tolerance of 0 pairs the coinciding nodes by exact comparison.
    for (const double tolerance : {1e-6, 0.0})
    for (const Case& c : cases) {
        SCOPED_TRACE(tolerance);
        PeriodicHarness t;
        t.SidePropery(1, c.family == 1 ? 11 : 21, tolerance);
        t.SidePropery(2, c.family == 1 ? 12 : 22, tolerance);
        auto corner = [&](double a, double b, const std::array<double, 3>& s) {
            return t.Node(c.origin[0] + a * c.u[0] + b * c.v[0] + s[0],
                          c.origin[1] + a * c.u[1] + b * c.v[1] + s[1],
                          c.origin[2] + a * c.u[2] + b * c.v[2] + s[2]);
        };
        auto square = [&](const std::array<double, 3>& s) {
            const int p0 = corner(0, 0, s);
            const int p1 = corner(1, 0, s);
            const int p2 = corner(1, 1, s);
            const int p3 = corner(0, 1, s);
            return std::vector<std::vector<int> >{t.Face(p0, p1, p2), t.Face(p0, p2, p3)};
        };
        const auto slave = square({0, 0, 0});
        const auto master = square(c.shift);
        for (const auto& face : slave)
            t.Pbc(face, 4, 1);
        for (const auto& face : master)
            t.Pbc(face, 4, 2);
        t.Build();
        const auto& nodes = t.modeler.GetConstraints().GetNodeConstraints(c.family);
        EXPECT_EQ(nodes.size(), 9u);
        EXPECT_TRUE(t.modeler.GetConstraints().GetEdgeConstraints(c.family).empty());
        EXPECT_TRUE(t.modeler.GetConstraints().GetFaceConstraints(c.family).empty());
        EXPECT_TRUE(t.modeler.GetConstraints().GetNodeConstraints(3 - c.family).empty());
        EXPECT_FALSE(t.modeler.GetConstraints().GetRadialPeriodicity());
        for (std::size_t k = 0; k < 2; ++k) {
            for (std::size_t i = 0; i < 6; ++i) {
                const int s = slave[k][i];
                EXPECT_EQ(nodes.at(s), master[k][i]) << "slave " << s;
                EXPECT_EQ(t.Fixed(s), (std::array<bool, 3>{true, true, true}));
                EXPECT_EQ(t.Fixed(master[k][i]), (std::array<bool, 3>{false, false, false}));
            }
        }
        // The pairing consumed its faces: a second build start keeps the maps.
        const std::map<int, int> paired = nodes;
        const int free = t.modeler.GetFreeEquationCount();
        t.Build();
        EXPECT_EQ(t.modeler.GetConstraints().GetNodeConstraints(c.family), paired);
        EXPECT_EQ(t.modeler.GetFreeEquationCount(), free);
    }
}

TEST_F(PeriodicFixture, SlaveNodesAwayFromMasterNodesAreLocatedOnTheMasterSurface)
{
    struct Case {
        double tolerance;
        double pointTolerance;
    };
    for (const Case& tc : {Case{1e-6, 1e-5}, Case{0.05, 0.08}}) {
        SCOPED_TRACE(tc.tolerance);
        PeriodicHarness t;
        const OffsetFaces f(t);
        t.SidePropery(1, 11, tc.tolerance);
        t.SidePropery(2, 12, tc.tolerance);
        t.Pbc(f.slave, 0, 1);
        t.Pbc(f.master, 0, 2);
        t.Build();
        for (int id : f.slave) {
            const auto recorded = t.RecordedPoint(1, id);
            EXPECT_NEAR(recorded[0], t.Coordinates(id)[0], tc.pointTolerance) << "slave " << id;
            EXPECT_NEAR(recorded[1], t.Coordinates(id)[1], tc.pointTolerance) << "slave " << id;
        }
        const auto& faces = t.modeler.GetConstraints().GetFaceConstraints(1);
        ASSERT_EQ(faces.count(f.centroid), 1u);
        EXPECT_EQ(faces.at(f.centroid), f.master);
        const auto& xe = t.modeler.GetConstraints().GetFaceParameters(1).at(f.centroid);
        if (tc.tolerance < 1e-3) {
            EXPECT_NEAR(xe[0], 1.0 / 3, 2e-6);
            EXPECT_NEAR(xe[1], 1.0 / 3, 2e-6);
            const auto& edges = t.modeler.GetConstraints().GetEdgeConstraints(1);
            ASSERT_EQ(edges.count(f.quarter), 1u);
            EXPECT_EQ(edges.at(f.quarter), (std::vector<int>{f.a, f.b, f.master[3]}));
            EXPECT_NEAR(t.modeler.GetConstraints().GetEdgeParameters(1).at(f.quarter), 0.25, 2e-6);
        } else {
            // Without refinement the points come from the grid of step 0.1.
            for (double v : xe)
                EXPECT_NEAR(v * 10, std::round(v * 10), 1e-9);
        }
    }
}

TEST_F(PeriodicFixture, ACoordinateOfZeroFallsBackToTheLocalSearch)
{
    // The match is relative to the slave's coordinates: at x = 0 a master
    // node 1e-15 away fails it, and the local search finds the node.
    const std::vector<int> master = Face(Node(1e-15, 0, 1), Node(1, 0, 1), Node(1e-15, 1, 1));
    const std::vector<int> slave = Face(Node(0, 0, 0), Node(1, 0, 0), Node(0, 1, 0));
    SidePropery(1, 11, 1e-6);
    SidePropery(2, 12, 1e-6);
    Pbc(slave, 0, 1);
    Pbc(master, 0, 2);
    Build();
    const auto& nodes = modeler.GetConstraints().GetNodeConstraints(1);
    ASSERT_EQ(nodes.count(slave[0]), 1u);
    EXPECT_EQ(nodes.at(slave[0]), master[0]);
    // Every other slave is tied to the matching point within the tolerance.
    for (int id : slave) {
        const auto recorded = RecordedPoint(1, id);
        EXPECT_NEAR(recorded[0], Coordinates(id)[0], 2e-6) << "slave " << id;
        EXPECT_NEAR(recorded[1], Coordinates(id)[1], 2e-6) << "slave " << id;
    }
}

// Layouts the pairing cannot tie: the slave nodes' images lie far off the
// master faces, and the build stops naming the farthest node, its image and
// its distance. The sector planes span radii 1.5 to 3.5 and heights 0 to 2.
TEST_F(PeriodicFixture, SlaveImagesOffTheMasterFacesStopTheBuild)
{
    struct Case {
        const char* name;
        int slaveCode;
        std::array<double, 3> slaveOrigin, slaveRadial, masterOrigin, masterRadial, axial;
        std::vector<const char*> parts;
    };
    const std::array<double, 3> z{0, 0, 2};
    const Case cases[] = {
        // Master x = 0, y > 0 and slave x = 0, y < 0: a slave plane x = 0 is
        // moved along x, its y compared with the master's.
        {"180 degrees", 21, {0, -3.5, 0}, {0, 2, 0}, {0, 1.5, 0}, {0, 2, 0}, z,
         {"slave node ", " at (0, -3.5, 0) of key 1: its image at (y, z) = (-3.5, 0) lies 5 m off "
                         "the master faces (the nearest point of them is (y, z) = (1.5, 0)",
          "81 slave nodes of the key lie off them", "a plane x = constant"}},
        // The 90-degree sector with the roles swapped: master y = 0, slave x = 0.
        {"swapped", 21, {0, 1.5, 0}, {0, 2, 0}, {1.5, 0, 0}, {2, 0, 0}, z,
         {"its image at (y, z) = (3.5, 0) lies 3.5 m off", "a plane x = constant",
          "half-plane x = 0, y >= 0"}},
        // Master at 135 degrees: the turn to x = 0 takes the slave's radius
        // as the master's y.
        {"master off x = 0", 21, {1.5, 0, 0}, {2, 0, 0}, {-1.5 * std::sqrt(0.5), 1.5 * std::sqrt(0.5), 0},
         {-2 * std::sqrt(0.5), 2 * std::sqrt(0.5), 0}, z,
         {"its image turned about the z axis to the plane x = 0 at (y, z) = (3.5, 0)",
          "must lie in the half-plane x = 0, y >= 0"}},
        // The first pair's master beside its slave instead of above it.
        {"first pair moved sideways", 11, {0, 0, 0}, {1, 0, 0}, {3, 0, 1}, {1, 0, 0}, {0, 1, 0},
         {"lies 3 m off the master faces", "slave faces moved along z"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PeriodicHarness t;
        t.SidePropery(1, c.slaveCode, 0.001);
        t.SidePropery(2, c.slaveCode + 1, 0.001);
        Plane(t, c.slaveOrigin, c.slaveRadial, c.axial, 4, 1);
        Plane(t, c.masterOrigin, c.masterRadial, c.axial, 2, 2);
        const std::string message = InvalidArgumentMessage([&] { t.Build(); });
        EXPECT_EQ(message.rfind("PBC: slave node ", 0), 0u) << message;
        for (const char* part : c.parts)
            EXPECT_NE(message.find(part), std::string::npos) << part << "\n" << message;
    }
}

// Slave nodes of a finer slave plane lie on master nodes, on master edges
// and inside master faces: all lie on the master faces, and the build is
// silent. A slave plane that reaches past the master's rim by a small share
// of a face (the rims of a curved section faceted unlike on the two sides)
// is warned about, once, and tied to the nearest point.
TEST_F(PeriodicFixture, ImagesOnTheMasterFacesPassAndImagesNearTheirRimWarn)
{
    for (const double reach : {3.5, 3.52}) {
        SCOPED_TRACE(reach);
        PeriodicHarness t;
        t.SidePropery(1, 21, 0.001);
        t.SidePropery(2, 22, 0.001);
        Plane(t, {1.5, 0, 0}, {reach - 1.5, 0, 0}, {0, 0, 2}, 3, 1);
        Plane(t, {0, 1.5, 0}, {0, 2, 0}, {0, 0, 2}, 2, 2);
        testing::internal::CaptureStderr();
        t.Build();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(t.modeler.GetConstraints().GetFaceConstraints(2).empty());
        if (reach == 3.5) {
            EXPECT_EQ(err, "");
        } else {
            EXPECT_EQ(Count(err, "warning: "), 1u) << err;
            EXPECT_NE(err.find("lies 0.02 m off the master faces"), std::string::npos) << err;
            EXPECT_NE(err.find("7 slave nodes of the key lie off them"), std::string::npos) << err;
            EXPECT_NE(err.find("tied to the nearest point found"), std::string::npos) << err;
        }
    }
}

TEST_F(PeriodicFixture, ALargeToleranceTiesEverySlaveToItsNearestMasterNode)
{
    const std::vector<int> master = Face(Node(0, 0, 1), Node(1, 0, 1), Node(0, 1, 1));
    const std::vector<int> slave = Face(Node(0.3, 0.3, 0), Node(0.9, 0.05, 0), Node(0.05, 0.8, 0));
    SidePropery(1, 11, 0.2);
    SidePropery(2, 12.7, 0.2);  // codes are truncated
    Pbc(slave, 3, 1);
    Pbc(master, 3, 2);
    testing::internal::CaptureStderr();
    Build();
    const std::string err = testing::internal::GetCapturedStderr();
    const auto& nodes = modeler.GetConstraints().GetNodeConstraints(1);
    EXPECT_EQ(nodes.size(), 6u);
    EXPECT_EQ(nodes.at(slave[1]), master[1]);
    EXPECT_EQ(nodes.at(slave[2]), master[2]);
    EXPECT_TRUE(modeler.GetConstraints().GetFaceConstraints(1).empty());
    // Every slave image lies on the master face, away from the node it is
    // tied to: one warning names the farthest.
    EXPECT_EQ(Count(err, "warning: "), 1u) << err;
    EXPECT_NE(err.find("a tolerance of 0.2 (above 0.1) ties every slave node to its nearest master "
                       "node; 6 slave nodes of the key are tied so"),
              std::string::npos)
        << err;
}

TEST_F(PeriodicFixture, OtherOrdersWarnAndDropThePeriodicFaces)
{
    const std::vector<int> master = Face(Node(0, 0, 1), Node(1, 0, 1), Node(0, 1, 1));
    const std::vector<int> slave = Face(Node(0, 0, 0), Node(1, 0, 0), Node(0, 1, 0));
    SidePropery(1, 11, 1e-6);
    SidePropery(2, 12, 1e-6);
    modeler.SetOption("1st");
    Pbc(slave, 0, 1);
    Pbc(master, 0, 2);
    // The console lines come at every build start; standard error says once
    // that the periodic statements given are not applied.
    testing::internal::CaptureStderr();
    for (int build = 0; build < 2; ++build) {
        CaptureStdout out;
        modeler.StartBuild();
        EXPECT_NE(out.Text().find("WARNING: PBC condition is only implemented for 2nd order "
                                  "elements.\n"),
                  std::string::npos);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "warning: PBC: the periodic pairs of the 2 PBC faces are not applied at element "
              "order 1 (they need order 2): their faces are left without a condition\n");
    modeler.SetOption("2nd");
    Build();
    EXPECT_TRUE(modeler.GetConstraints().GetNodeConstraints(1).empty());
    for (int id : slave)
        EXPECT_EQ(Fixed(id), (std::array<bool, 3>{false, false, false}));
}

TEST_F(PeriodicFixture, RotationalPairLeavesTheAxialComponentFreeOnTheAxis)
{
    // Slave face in the plane y = 0 with a vertex on the z axis; master face
    // in the half-plane x = 0, y >= 0, its y standing for the radius.
    const int axis = Node(0, 0, 0);
    const std::vector<int> slave = Face(axis, Node(1, 0, 0), Node(1, 0, 1));
    const std::vector<int> master = Face(Node(0, 0, 0), Node(0, 1, 0), Node(0, 1, 1));
    SidePropery(1, 21, 1e-6);
    SidePropery(2, 22, 1e-6);
    Pbc(slave, 0, 1);
    Pbc(master, 0, 2);
    Value(cEz, axis) = {1.0, 2.0};
    Build();
    EXPECT_TRUE(modeler.GetConstraints().GetRadialPeriodicity());
    const auto& nodes = modeler.GetConstraints().GetNodeConstraints(2);
    EXPECT_EQ(nodes.count(axis), 0u);
    EXPECT_EQ(Fixed(axis), (std::array<bool, 3>{true, true, false}));
    EXPECT_EQ(Value(cEz, axis), std::complex<double>(1.0, 2.0));
    // Off the axis every slave has the master node at its radius and height,
    // the mid node of the edge from the axis included (radius 1/2).
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(nodes.at(slave[i]), master[i]) << i;
}

TEST_F(PeriodicFixture, BadPeriodicDataRaiseClearErrors)
{
    const std::vector<int> slave = Face(Node(0, 0, 0), Node(1, 0, 0), Node(0, 1, 0));
    const int ids[4] = {slave[0], slave[1], slave[2], 5};
    EXPECT_EQ(InvalidArgumentMessage([&] { modeler.GeneratePBCElement(ids, 9); }),
              "PBC: property id 9 has no property set");
    modeler.SetConstantProperty(8, cIBC, Vector<double>{11.0});
    EXPECT_EQ(InvalidArgumentMessage([&] { modeler.GeneratePBCElement(ids, 8); }),
              "PBC: property id 8 needs the side code and the tolerance in COMPLEX_IBC, 1 values given");
    const int bad[4] = {slave[0], 99, slave[2], 5};
    SidePropery(1, 11, 1e-6);
    EXPECT_NE(InvalidArgumentMessage([&] { modeler.GeneratePBCElement(bad, 1); })
                  .find("PBC: node id 99 names no node"),
              std::string::npos);

    modeler.GeneratePBCElement(ids, 1);
    EXPECT_EQ(InvalidArgumentMessage([&] { Build(); }),
              "PBC: the slave faces of key 5 have no master faces of the same key");

    // The last statement's tolerance counts, also for a code that files nothing.
    modeler.GeneratePBCElement(ids, 1);
    SidePropery(2, 30, -0.5);
    modeler.GeneratePBCElement(ids, 2);
    EXPECT_EQ(InvalidArgumentMessage([&] { Build(); }),
              "PBC: the tolerance -0.5 must be 0 or positive");
    modeler.GeneratePBCElement(ids, 1);
    SidePropery(3, 30, std::nan(""));
    modeler.GeneratePBCElement(ids, 3);
    EXPECT_NE(InvalidArgumentMessage([&] { Build(); }).find("must be 0 or positive"),
              std::string::npos);
}

// The steps of the pairing, called one by one: the nearest master node, the
// patch around it, the coarse search and the recording on the edge that the
// zero argument picks.
TEST_F(PeriodicFixture, PairingStepsLocateASlaveOnAMasterEdge)
{
    OffsetFaces f(*this);
    SidePropery(1, 11, 1e-6);
    modeler.GeneratePBCElement(std::array<int, 4>{f.master[0], f.master[1], f.master[2], 1}.data(), 1);
    const Constraints::PeriodicTriangles masters{f.master};
    // Vertex 0 and the middle of edge 0-1 are equally near; the tie goes to
    // the node visited last.
    EXPECT_EQ(ModelerAssemblyTestAccess(modeler).Ties().FindNearestMasterNode(1, f.quarter, masters), f.master[3]);
    EXPECT_FALSE(ModelerAssemblyTestAccess(modeler).Ties().TryNodeMatch(1, f.quarter, f.master[3]));
    Constraints::PeriodicTriangles patch{{9, 9, 9, 9, 9, 9}};
    Constraints::CollectTrianglesAtNode(f.master[3], masters, patch);
    ASSERT_EQ(patch, masters);
    std::vector<Constraints::LocalPoint> perTriangle;
    Constraints::PeriodicTriangle bestIds;
    Constraints::LocalPoint best{};
    ModelerAssemblyTestAccess(modeler).Ties().LocateInPatch(1, f.quarter, patch, perTriangle, bestIds, best);
    EXPECT_EQ(bestIds, f.master);
    // The quarter point of edge 0-1 sits at the local point (1/4, 0); the
    // coarse grid of step 0.1 lands next to it.
    EXPECT_NEAR(best[0], 0.25, 0.051);
    EXPECT_NEAR(best[1], 0.0, 1e-12);
    ModelerAssemblyTestAccess(modeler).Ties().RecordEdgeConstraint(1, f.quarter, bestIds, 0.25, 0.0);
    EXPECT_EQ(modeler.GetConstraints().GetEdgeConstraints(1).at(f.quarter),
              (std::vector<int>{f.master[0], f.master[1], f.master[3]}));
    EXPECT_EQ(modeler.GetConstraints().GetEdgeParameters(1).at(f.quarter), 0.25);
    ModelerAssemblyTestAccess(modeler).Ties().RecordEdgeConstraint(1, f.centroid, bestIds, 0.0, 0.75);
    EXPECT_EQ(modeler.GetConstraints().GetEdgeConstraints(1).at(f.centroid),
              (std::vector<int>{f.master[2], f.master[0], f.master[5]}));
    EXPECT_EQ(modeler.GetConstraints().GetEdgeParameters(1).at(f.centroid), 0.25);
}

