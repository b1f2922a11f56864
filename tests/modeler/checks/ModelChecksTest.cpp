// The checks of the mesh on their own, over the parts they read: the element
// records they sort keep their places, and the faces they find (every face,
// the faces that one element has, the vertex opposite each and its
// element's property id) are what the contact, periodic and port checks
// read. The faces of a step outlive its element list over the solve and go
// at the step's end. A mesh large enough to be checked in blocks on the
// team gives the lists and the error of one thread.

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Core.h"
#include "modeler/checks/ModelChecks.h"
#include "modeler/walls/Walls.h"

namespace {

using Morvek::MeshElements;
typedef std::array<int, 3> Face;
typedef MeshElements::Record Record;

// The parts of a modeler that the checks read, made lowest first.
struct ChecksParts {
    ChecksParts()
        : mesh(model, dofSet, settings, warnings), walls(model, mesh, settings, warnings),
          constraints(model, settings, warnings, mesh, walls, Morvek::ConstraintGeometry{}),
          ports(model, settings, warnings), assembly(settings, model, mesh),
          solve(settings, warnings, model, dofSet, problemName, assembly),
          post(model, settings, mesh, walls, constraints, solve),
          checks(model, settings, warnings, problemName, mesh, elements, constraints, ports, assembly, solve, post)
    {
    }

    int AddNode(double x, double y, double z)
    {
        const int id = static_cast<int>(model.GetNodes().size()) + 1;
        model.AddNode(boost::make_shared<Morvek::Node>(id, x, y, z));
        return id;
    }

    Morvek::Model model;
    Morvek::DofSet dofSet;
    Morvek::RunSettings settings;
    Morvek::Warnings warnings;
    Morvek::String problemName;
    Morvek::ModelMesh mesh;
    MeshElements elements;
    Morvek::Walls walls;
    Morvek::Constraints constraints;
    Morvek::Ports ports;
    Morvek::Assembly assembly;
    Morvek::SweepSolver solve;
    Morvek::PostProcessing post;
    Morvek::ModelChecks checks;
};

// Nodes 1 to 4 a tetrahedron and node 5 below its face 1, 2, 3.
struct ModelChecksTest : ::testing::Test, ChecksParts {
    ModelChecksTest()
    {
        const double points[5][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.2, 0.2, -1}};
        for (const auto& p : points)
            AddNode(p[0], p[1], p[2]);
    }
};

// The six faces that one of the two tetrahedra has, sorted, with the vertex
// opposite each: the upper one's faces at node 4, the lower one's at 5.
const std::vector<Face> kBoundaryFaces = {{1, 2, 4}, {1, 2, 5}, {1, 3, 4}, {1, 3, 5}, {2, 3, 4}, {2, 3, 5}};
const std::vector<int> kOpposite = {3, 3, 2, 2, 1, 1};

TEST_F(ModelChecksTest, MeshPassRecordsComeOutSortedWithTheirPlacesAndFaces)
{
    const std::string file = "mesh.dat";
    const int lower[4] = {5, 3, 1, 2};
    const int upper[4] = {4, 2, 1, 3};
    elements.NoteNextPlace(checks.StatementPlace(&file, 9));
    elements.RecordMeshPassElement(lower, 8);
    // A record takes the place noted for it only.
    elements.RecordMeshPassElement(upper, 7);
    checks.CheckMeshPass();
    elements.EndMeshPass();

    EXPECT_TRUE(elements.MeshPassElements().empty());
    ASSERT_EQ(elements.PassedElements(), (std::vector<Record>{{1, 2, 3, 4, 7}, {1, 2, 3, 5, 8}}));
    ASSERT_EQ(elements.PassedPlaces().size(), 2u);
    EXPECT_EQ(elements.PassedPlaces()[0].line, 0);
    EXPECT_EQ(elements.PassedPlaces()[0].file, -1);
    EXPECT_EQ(elements.PassedPlaces()[1].line, 9);
    EXPECT_EQ(elements.PassedPlaces()[1].file, checks.StatementPlace(&file, 1).file);
    EXPECT_EQ(elements.MeshBoundaryFaces(), kBoundaryFaces);
    EXPECT_EQ(elements.MeshBoundaryOpposite(), kOpposite);
    EXPECT_EQ(elements.MeshFaces(), (std::vector<Face>{{1, 2, 3}, {1, 2, 4}, {1, 2, 5}, {1, 3, 4}, {1, 3, 5},
                                                       {2, 3, 4}, {2, 3, 5}}));
    // The step's own lists are not the pass's.
    EXPECT_TRUE(elements.BoundaryFaces().empty());
}

TEST_F(ModelChecksTest, StepFacesOutliveTheElementListOverTheSolveAndGoAtTheStepEnd)
{
    const int upper[4] = {4, 2, 1, 3};
    const int lower[4] = {5, 3, 1, 2};
    elements.RecordVolumeElement(upper, 7);
    elements.RecordVolumeElement(lower, 8);
    const Morvek::ModelChecks::MeshFindings found = checks.CheckMeshBeforeSolve();
    EXPECT_TRUE(found.checked);
    EXPECT_TRUE(found.holeFaces.empty());
    EXPECT_EQ(elements.StepElements(), (std::vector<Record>{{1, 2, 3, 4, 7}, {1, 2, 3, 5, 8}}));
    EXPECT_EQ(elements.BoundaryFaces(), kBoundaryFaces);
    EXPECT_EQ(elements.BoundaryOpposite(), kOpposite);
    // Each face carries the property of the one element that has it.
    EXPECT_EQ(elements.BoundaryFaceProperties(), (std::vector<int>{7, 8, 7, 8, 7, 8}));

    // The solve lets the elements go; a second solve of the step keeps the
    // faces of the first and checks no mesh again.
    elements.ReleaseStepElements();
    EXPECT_TRUE(elements.StepElements().empty());
    EXPECT_TRUE(elements.StepPlaces().empty());
    EXPECT_FALSE(checks.CheckMeshBeforeSolve().checked);
    EXPECT_EQ(elements.BoundaryFaces(), kBoundaryFaces);
    EXPECT_EQ(elements.BoundaryFaceProperties().size(), kBoundaryFaces.size());

    elements.ClearStep();
    checks.ClearStep();
    EXPECT_TRUE(elements.BoundaryFaces().empty());
    EXPECT_TRUE(elements.BoundaryOpposite().empty());
    EXPECT_TRUE(elements.BoundaryFaceProperties().empty());
    // The faces of the mesh last checked stay known to the face statements.
    EXPECT_EQ(elements.MeshFaces().size(), 7u);
}

// What the checks of a mesh before the solve leave: the sorted records with
// the lines of their statements, the faces, and the error raised.
struct CheckedMesh {
    std::vector<Record> records;
    std::vector<int> lines;
    std::vector<Face> boundary, meshFaces;
    std::vector<int> opposite, properties;
    std::string error;
    bool operator==(const CheckedMesh& o) const
    {
        return records == o.records && lines == o.lines && boundary == o.boundary && meshFaces == o.meshFaces &&
               opposite == o.opposite && properties == o.properties && error == o.error;
    }
};

// A grid of 12 x 12 x 12 boxes of six tetrahedra each, given last box
// first, every element on its own line; where `tangled`, two more
// tetrahedra each share a boundary face of the grid on the same side as the
// grid's own, one at the first box and one at the last.
CheckedMesh CheckGrid(int threads, bool tangled)
{
    ChecksParts parts;
    parts.settings.threadCount = threads;
    const int n = 12;
    const auto id = [&](int i, int j, int k) { return 1 + (k * (n + 1) + j) * (n + 1) + i; };
    for (int k = 0; k <= n; ++k)
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i)
                parts.AddNode(double(i) / n, double(j) / n, double(k) / n);
    static const int kSplit[6][4] = {{0, 1, 3, 7}, {0, 1, 5, 7}, {0, 2, 3, 7}, {0, 2, 6, 7}, {0, 4, 5, 7}, {0, 4, 6, 7}};
    std::vector<std::array<int, 4> > tetrahedra;
    for (int k = n - 1; k >= 0; --k)
        for (int j = n - 1; j >= 0; --j)
            for (int i = n - 1; i >= 0; --i)
                for (const auto& t : kSplit) {
                    std::array<int, 4> v{};
                    for (std::size_t c = 0; c < 4; ++c)
                        v[c] = id(i + (t[c] & 1), j + ((t[c] >> 1) & 1), k + ((t[c] >> 2) & 1));
                    tetrahedra.push_back(v);
                }
    if (tangled) {
        // Above the bottom face of the first box's tetrahedron 0, 1, 3, 7,
        // and below the top face of the last box's tetrahedron 0, 4, 6, 7.
        const double h = 1.0 / n;
        tetrahedra.push_back({{id(0, 0, 0), id(1, 0, 0), id(1, 1, 0), parts.AddNode(0.6 * h, 0.3 * h, 0.2 * h)}});
        tetrahedra.push_back({{id(n - 1, n - 1, n), id(n - 1, n, n), id(n, n, n),
                               parts.AddNode(1.0 - 0.6 * h, 1.0 - 0.3 * h, 1.0 - 0.2 * h)}});
    }
    const std::string file = "grid.dat";
    for (std::size_t e = 0; e < tetrahedra.size(); ++e) {
        parts.elements.NoteNextPlace(parts.checks.StatementPlace(&file, static_cast<int>(e) + 1));
        parts.elements.RecordVolumeElement(tetrahedra[e].data(), 1 + static_cast<int>(e % 3));
    }
    CheckedMesh checked;
    try {
        parts.checks.CheckMeshBeforeSolve();
    } catch (const std::invalid_argument& error) {
        checked.error = error.what();
    }
    checked.records = parts.elements.StepElements();
    for (const auto& place : parts.elements.StepPlaces())
        checked.lines.push_back(place.line);
    checked.boundary = parts.elements.BoundaryFaces();
    checked.meshFaces = parts.elements.MeshFaces();
    checked.opposite = parts.elements.BoundaryOpposite();
    checked.properties = parts.elements.BoundaryFaceProperties();
    return checked;
}

TEST(ModelChecksOnTheTeamTest, AMeshCheckedInBlocksGivesTheListsAndTheErrorOfOneThread)
{
    for (const bool tangled : {false, true}) {
        SCOPED_TRACE(tangled ? "tangled" : "sound");
        const CheckedMesh one = CheckGrid(1, tangled);
        ASSERT_EQ(one.records.size(), 6u * 12 * 12 * 12 + (tangled ? 2 : 0));
        ASSERT_EQ(one.lines.size(), one.records.size());
        if (tangled) {
            // The first tangled face in the sorted order is named, and the
            // lists stop at it.
            EXPECT_NE(one.error.find("the tetrahedra of nodes 1, 2, 15, 184 (grid.dat, line 10363) and of nodes "
                                     "1, 2, 15, 2198 (grid.dat, line 10369) share the face of nodes 1, 2, 15"),
                      std::string::npos)
                << one.error;
            EXPECT_LT(one.boundary.size(), 100u);
        } else {
            EXPECT_TRUE(one.error.empty()) << one.error;
            // Six sides of 12 x 12 squares, two triangles each.
            EXPECT_EQ(one.boundary.size(), 6u * 2 * 12 * 12);
            EXPECT_EQ(one.opposite.size(), one.boundary.size());
            EXPECT_EQ(one.properties.size(), one.boundary.size());
        }
        for (const int threads : {2, 8}) {
            SCOPED_TRACE(threads);
            EXPECT_TRUE(CheckGrid(threads, tangled) == one);
        }
    }
}

}  // namespace
