// The checks of the mesh on their own, over the parts they read: the element
// records they sort keep their places, and the faces they find (every face,
// the faces that one element has, the vertex opposite each and its
// element's property id) are what the contact, periodic and port checks
// read. The faces of a step outlive its element list over the solve and go
// at the step's end.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/Core.h"
#include "modeler/checks/ModelChecks.h"
#include "modeler/walls/Walls.h"

namespace {

using Morvek::MeshElements;
typedef std::array<int, 3> Face;
typedef MeshElements::Record Record;

// The parts of a modeler that the checks read, made lowest first, with
// nodes 1 to 4 a tetrahedron and node 5 below its face 1, 2, 3.
struct ModelChecksTest : ::testing::Test {
    ModelChecksTest()
        : mesh(model, dofSet, settings, warnings), walls(model, mesh, settings, warnings),
          constraints(model, settings, warnings, mesh, walls, Morvek::ConstraintGeometry{}),
          ports(model, settings, warnings), assembly(settings, model, mesh),
          solve(settings, warnings, model, dofSet, problemName, assembly),
          post(model, settings, mesh, walls, constraints, solve),
          checks(model, settings, warnings, problemName, mesh, elements, constraints, ports, assembly, solve, post)
    {
        const double points[5][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.2, 0.2, -1}};
        for (int id = 1; id <= 5; ++id)
            model.AddNode(boost::make_shared<Morvek::Node>(id, points[id - 1][0], points[id - 1][1],
                                                           points[id - 1][2]));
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

}  // namespace
