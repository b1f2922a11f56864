// The mesh against the statements that name its faces: a wall or port face
// that no tetrahedron has ends the run, naming the statement and where it
// stands; a tangled mesh is named before the wall normals it spoils; a
// missing tetrahedron that leaves a hole, a port projected on an open end
// and projections after the sweep's last step run with a warning.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/RunProgram.h"

namespace fs = std::filesystem;

namespace
{

using namespace apptest;

typedef std::map<std::string, std::string> Files;

// The number of data rows of a graph file, 0 when it is missing.
std::size_t RowCount(const fs::path& path)
{
  std::istringstream in(ReadFile(path));
  std::size_t rows = 0;
  std::string line;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '#') ++rows;
  return rows;
}

// |S11| at the first frequency of the run's transcript.
double FirstReflection(const std::string& out)
{
  const std::size_t at = out.find("Reflection  (0): (");
  if (at == std::string::npos) return -1.0;
  std::istringstream line(out.substr(out.find(") ", out.find(" dB", at)) + 2));
  double modulus = -1.0;
  line >> modulus;
  return modulus;
}

struct Case
{
  std::string name;
  Files files;
  int status;
  std::vector<std::string> err;  // lines standard error holds, in this order
  std::size_t rows;              // the rows of S11.dat and S12.dat
  std::function<void(const Transcript&)> check;
};

const std::string wrongWall = "PEC = Wall([109, 62, 125]);";
const std::string rightWall = "PEC = Wall([109, 124, 125]);";
// The message names the tetrahedron nearest the face, with its VE line,
// which holds the right node (124).
const std::string wrongWallError =
    "the nodes 109, 62, 125 are no face of any volume element (VE) of the mesh: a wall, port or boundary face must "
    "be a face of a tetrahedron (is a node id wrong?); the tetrahedron nearest it, of nodes 109, 124, 125, 130 "
    "(waveguide-1.dat, line 360), has its nodes 109, 125 but not 62";

Files FirstOrder(Files files, bool meshPass)
{
  files["waveguide.dat"] = Replaced(files["waveguide.dat"], "ProblemType = 2nd;", "ProblemType = 1st;");
  if (!meshPass)
    files["waveguide.dat"] = Replaced(files["waveguide.dat"], "ProblemType = CreateHONodes;", "");
  return files;
}

std::vector<Case> Cases()
{
  std::vector<Case> cases;
  const Files shipped = ShippedWaveguide();
  {
    // At order 2 the mesh pass has read the elements: the wall statement
    // itself is refused.
    Files files = shipped;
    files["waveguide.dat"] = Replaced(files["waveguide.dat"], rightWall, wrongWall);
    cases.push_back({"a wall face typed with a wrong node", files, 1,
                     {"error: PEC: " + wrongWallError,
                      "while executing :  PEC([109, 62, 125]) in waveguide.dat, line 289"},
                     0, nullptr});
    // A wrong node id in the VE line of the tetrahedron under the wall
    // face: the message named only the wall; it names that VE line too.
    Files typo = shipped;
    typo["waveguide-1.dat"] =
        Replaced(typo["waveguide-1.dat"], "VE(109, 124, 125, 130, 1);", "VE(109, 123, 125, 130, 1);");
    cases.push_back({"a VE line under a wall face typed with a wrong node", typo, 1,
                     {"error: PEC: the nodes 109, 124, 125 are no face of any volume element (VE) of the mesh: a "
                      "wall, port or boundary face must be a face of a tetrahedron (is a node id wrong?); the "
                      "tetrahedron nearest it, of nodes 109, 123, 125, 130 (waveguide-1.dat, line 360), has its "
                      "nodes 109, 125 but not 124",
                      "while executing :  PEC([109, 124, 125]) in waveguide.dat, line 289"},
                     0, nullptr});
    // At order 1 without the pass the elements are known at the solve.
    cases.push_back({"the same at order 1 without a mesh pass",
                     FirstOrder(files, false), 1,
                     {"error: PEC([109, 62, 125]) in waveguide.dat, line 289: " + wrongWallError}, 0, nullptr});
  }
  {
    // The tetrahedron under the port face of nodes 1, 2, 7 left out.
    Files files = shipped;
    files["waveguide-1.dat"] = Replaced(files["waveguide-1.dat"], "VE(1, 2, 7, 22, 1);\n", "");
    cases.push_back({"a tetrahedron under a port face left out", files, 1,
                     {"error: RWP: the nodes 1, 2, 7 are no face of any volume element (VE) of the mesh: a wall, "
                      "port or boundary face must be a face of a tetrahedron (is a node id wrong?)",
                      "while executing :  RWP(1, 2, 7, 2) of property id 2 in waveguide-2.dat, line 2"},
                     0, nullptr});
  }
  {
    // A tetrahedron whose faces all lie inside the guide: the four faces
    // round its cavity are a hole (the answer is |S11| 0.022, not 4e-5).
    const std::string hole =
        "warning: the mesh has a hole: the boundary faces of nodes 2, 7, 22; nodes 2, 7, 23; nodes 2, 22, 23; "
        "nodes 7, 22, 23 close off a cavity of 1.81451e-08 m^3 inside the mesh and carry no boundary condition (no "
        "PEC, PMC, SPEC, TEPMC, RWP, COP, FF, GRC, PBC or contact face), so the field takes them as a magnetic "
        "wall: is a volume element (VE) missing?";
    Files files = shipped;
    files["waveguide-1.dat"] = Replaced(files["waveguide-1.dat"], "VE(2, 7, 22, 23, 1);\n", "");
    cases.push_back({"a tetrahedron left out inside the guide", files, 0, {hole}, 3, [](const Transcript& t) {
                       EXPECT_EQ(Count(t.err, "hole"), 1u) << t.err;
                       EXPECT_GT(FirstReflection(t.out), 0.01) << t.out;
                     }});
    cases.push_back({"the same at order 1", FirstOrder(files, true), 0, {hole}, 3, nullptr});
  }
  {
    // No[25] moved across its neighbours: at order 2 the wall normals at a
    // generated node cancel, but the tangle is what is wrong.
    Files files = shipped;
    files["waveguide.dat"] = Replaced(files["waveguide.dat"], "No[25] = P(0.02286, 0.00508, 0.00375);",
                                      "No[25] = P(0.02286, 0.011176, 0.00375);");
    cases.push_back({"a tangled mesh at order 2", files, 1,
                     {"error: VE: the tetrahedra of nodes 4, 9, 10, 25 (waveguide-1.dat, line 22) and of nodes 9, "
                      "10, 25, 30 (waveguide-1.dat, line 45) share the face of nodes 9, 10, 25 but lie on the same "
                      "side of it: the mesh is tangled (is a node misplaced?)"},
                     0, [](const Transcript& t) { EXPECT_EQ(t.err.find("normals"), std::string::npos) << t.err; }});
  }
  {
    // Port 1 without its RWP faces: the guide ends in a magnetic wall there
    // and its projection reads twice the incident wave.
    Files files = shipped;
    std::string ports;
    std::istringstream in(files["waveguide-2.dat"]);
    for (std::string line; std::getline(in, line);)
      if (line.find(", 3);") == std::string::npos) ports += line + "\n";
    files["waveguide-2.dat"] = ports;
    cases.push_back(
        {"a port with projection faces and no port faces", files, 0,
         {"warning: PRWP: port 1 is projected on the face of nodes 121, 122, 127, which lies on the boundary of the "
          "mesh and carries no boundary condition (no RWP face of the port, no wall and no absorbing face): the end "
          "of the line is open there, a magnetic wall that reflects the whole wave, and the port's parameters are "
          "not those of a matched port; give its faces as RWP faces too",
          "warning: at 9e+09 Hz the energy of the port parameters is 5, above 1 in a model without gain (no JE "
          "source, no GRC face, no material of negative conductivity or imaginary permittivity or permeability): is "
          "an element or a port face given twice, a port face moved, or a port's end left open (projection faces "
          "without port faces)?"},
         3, [](const Transcript& t) { EXPECT_EQ(Count(t.err, "is projected on"), 1u) << t.err; }});
  }
  {
    // The projections moved from the Build side file to the main file's end.
    Files files = shipped;
    std::string solve, projections;
    std::istringstream in(files["waveguide-5.dat"]);
    for (std::string line; std::getline(in, line);)
      (line.rfind("PRWP(", 0) == 0 ? projections : solve) += line + "\n";
    files["waveguide-5.dat"] = solve;
    files["waveguide.dat"] += projections;
    cases.push_back({"projections after the sweep", files, 0,
                     {"warning: the PRWP statements after the last step of the sweep gathered results that no step "
                      "end reports: ProblemType = Build; runs every step of the sweep, so statements after it in "
                      "waveguide.dat come after every step that could use them; put them into a Build side file "
                      "after the Field.Solve(System); statement (waveguide-5.dat), or follow them with ProblemType = "
                      "Project;"},
                     0, nullptr});
  }
  return cases;
}

TEST(MeshFaces, FacesHolesAndEndsThatTakeNoEffectAreNamed)
{
  for (const Case& c : Cases())
  {
    SCOPED_TRACE(c.name);
    const Transcript t = RunIn(MakeFolder("mesh-faces", c.files), "waveguide");
    EXPECT_EQ(t.status, c.status) << t.err;
    std::size_t at = 0;
    for (const std::string& line : c.err)
    {
      const std::size_t found = t.err.find(line + "\n", at);
      EXPECT_NE(found, std::string::npos) << line << "\n" << t.err;
      if (found != std::string::npos) at = found + line.size();
    }
    for (const char* graph : {"S11.dat", "S12.dat"}) EXPECT_EQ(RowCount(t.folder / graph), c.rows) << graph;
    if (c.check) c.check(t);
  }
}

// Vertex order does not matter: a wall face written the other way round,
// and a port face starting at another vertex, are the same faces.
TEST(MeshFaces, FacesInAnyVertexOrderAreFacesOfTheMesh)
{
  Files files = ShippedWaveguide();
  files["waveguide.dat"] = Replaced(files["waveguide.dat"], rightWall, "PEC = Wall([125, 124, 109]);");
  files["waveguide-2.dat"] = Replaced(files["waveguide-2.dat"], "RWP(1, 2, 7, 2);", "RWP(7, 1, 2, 2);");
  for (const Files& data : {files, FirstOrder(files, false)})
  {
    const Transcript t = RunIn(MakeFolder("mesh-faces-order", data), "waveguide");
    EXPECT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(t.err, "");
    EXPECT_EQ(RowCount(t.folder / "S11.dat"), 3u);
  }
}

}  // namespace
