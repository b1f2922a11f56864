// Models whose mesh and ports disagree: port faces off their port's plane or
// outside its section, a face given for two ports, a port number that is no
// whole number and a tangled mesh end the run before the solve; a port that
// misses part of its section, swapped corners and a sweep above the next
// mode's cut-off run with a warning. The valid models of the generators
// (whole and part models, contact cuts and periodic seams, orders 1 to 3)
// run without any.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/app/RunProgram.h"

namespace fs = std::filesystem;

namespace
{

using namespace apptest;

typedef std::map<std::string, std::string> Files;

const fs::path examples = fs::path(QUENVAR_SOURCE_DIR) / "examples";

// The frequencies (Hz) of the rows of a graph file, none when it is missing.
std::vector<double> Rows(const fs::path& path)
{
  std::vector<double> rows;
  std::istringstream in(ReadFile(path));
  std::string line;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '#') rows.push_back(std::stod(line));
  return rows;
}

struct Case
{
  std::string name;
  Files files;
  int status;
  std::string err;            // the line standard error holds
  std::vector<double> rows;   // the rows of S11.dat and S12.dat
  std::function<void(const Transcript&)> check;
};

const std::string port0Corners = "PROPERTIES[2].COMPLEX_NEUMANN_FLOW = [0.0, 0.01016, 0.0, 0.02286, 0.0, 0.0];";
const std::string port1Corners = "PROPERTIES[3].COMPLEX_NEUMANN_FLOW = [0.0, 0.01016, 0.03, 0.02286, 0.0, 0.03];";
const std::string sweepLine =
    "SweepFrequency = Sweep(56548667764.61628, 72256631032.56525, 6283185307.179586);";
const std::vector<double> allRows = {9e9, 1e10, 1.1e10};

// Edits of the shipped waveguide (9, 10 and 11 GHz) whose ports or mesh
// are wrong while every statement is well formed.
std::vector<Case> WaveguideCases()
{
  std::vector<Case> cases;
  {
    Files files = ShippedWaveguide();
    files["waveguide.dat"] = Replaced(files["waveguide.dat"], "PROPERTIES[3].COMPLEX_IBC_2o = [0.0, 0.03];",
                                      "PROPERTIES[3].COMPLEX_IBC_2o = [0.0, 0.0];");
    files["waveguide.dat"] = Replaced(files["waveguide.dat"], port1Corners,
                                      "PROPERTIES[3].COMPLEX_NEUMANN_FLOW = [0.0, 0.01016, 0.0, 0.02286, 0.0, 0.0];");
    cases.push_back({"port 1's corners at z = 0, its faces at z = L", files, 1,
                     "error: RWP: the face of nodes 121, 122, 127 does not lie in the plane of the corners of port 1 "
                     "(property 3: COMPLEX_IBC, COMPLEX_IBC_2o, COMPLEX_NEUMANN_FLOW): node 121 is 0.03 m from it",
                     {}, nullptr});
  }
  {
    Files files = ShippedWaveguide();
    files["waveguide-5.dat"] = Replaced(files["waveguide-5.dat"], "PRWP(1, 2, 7, 2);", "PRWP(1, 2, 22, 2);");
    cases.push_back({"a projection face off the port plane", files, 1,
                     "error: PRWP: the face of nodes 1, 2, 22 does not lie in the plane of the corners of port 0 "
                     "(property 2: COMPLEX_IBC, COMPLEX_IBC_2o, COMPLEX_NEUMANN_FLOW): node 22 is 0.00375 m from it",
                     {}, nullptr});
  }
  {
    // Port 0's width a written as half of it: its right half is outside.
    Files files = ShippedWaveguide();
    files["waveguide.dat"] = Replaced(files["waveguide.dat"], port0Corners,
                                      "PROPERTIES[2].COMPLEX_NEUMANN_FLOW = [0.0, 0.01016, 0.0, 0.01143, 0.0, 0.0];");
    cases.push_back({"port faces outside the section of the corners", files, 1,
                     "error: RWP: the face of nodes 3, 4, 9 lies outside the section that the corners of port 0 span "
                     "(property 2: COMPLEX_IBC, COMPLEX_IBC_2o, COMPLEX_NEUMANN_FLOW): node 4 at (0.017145, 0, 0) is "
                     "outside it",
                     {}, nullptr});
  }
  {
    Files files = ShippedWaveguide();
    files["waveguide-2.dat"] += "RWP(1, 2, 7, 3);\n";
    cases.push_back({"a port-0 face also given for port 1", files, 1,
                     "error: RWP: the face of nodes 1, 2, 7 is given for port 0 and for port 1 (property 3); a face "
                     "belongs to one port",
                     {}, nullptr});
  }
  {
    Files files = ShippedWaveguide();
    files["waveguide.dat"] =
        Replaced(files["waveguide.dat"], "PROPERTIES[3].COMPLEX_IBC = [1, ", "PROPERTIES[3].COMPLEX_IBC = [0.0000001, ");
    cases.push_back({"a port number that is no whole number", files, 1,
                     "error: RWP: property 3 gives the port number 1e-07 (the first value of COMPLEX_IBC), which is "
                     "not a whole number of zero or more; ports are numbered 0, 1, 2, ...",
                     {}, nullptr});
  }
  {
    // Node 22, inside the first layer, moved across its neighbours.
    Files files = ShippedWaveguide();
    files["waveguide.dat"] = Replaced(files["waveguide.dat"], "No[22] = P(0.005715, 0.00508, 0.00375);",
                                      "No[22] = P(0.02, 0.00508, 0.00375);");
    cases.push_back({"a tangled mesh", files, 1,
                     "error: VE: the tetrahedra of nodes 1, 2, 7, 22 and of nodes 2, 7, 22, 23 share the face of "
                     "nodes 2, 7, 22 but lie on the same side of it: the mesh is tangled (is a node misplaced?)",
                     {}, nullptr});
  }
  {
    Files files = ShippedWaveguide();
    files["waveguide-2.dat"] = Replaced(files["waveguide-2.dat"], "RWP(127, 128, 133, 3);\n", "");
    cases.push_back({"an RWP line left out", files, 0,
                     "warning: RWP: port 1 leaves out the boundary face of nodes 127, 128, 133, which lies in its "
                     "section: the port takes only part of the field there (a port face left out?)",
                     allRows, nullptr});
  }
  {
    Files files = ShippedWaveguide();
    files["waveguide-5.dat"] = Replaced(files["waveguide-5.dat"], "PRWP(8, 9, 14, 2);\n", "");
    cases.push_back({"a PRWP line left out", files, 0,
                     "warning: PRWP: port 0 leaves out the boundary face of nodes 8, 9, 14, which lies in its "
                     "section: the port takes only part of the field there (a port face left out?)",
                     allRows, nullptr});
  }
  {
    // The two corners of port 1 swapped: its width a is then 10.16 mm,
    // below cut-off at every frequency of the sweep.
    Files files = ShippedWaveguide();
    files["waveguide.dat"] = Replaced(files["waveguide.dat"], port1Corners,
                                      "PROPERTIES[3].COMPLEX_NEUMANN_FLOW = [0.02286, 0.0, 0.03, 0.0, 0.01016, 0.03];");
    cases.push_back({"swapped corners", files, 0,
                     "warning: port 1 is below the cut-off of its TE10 mode at 9e+09 Hz (the cut-off of its width "
                     "a = 0.01016 m is 1.47536e+10 Hz): the mode does not propagate. Its height b = 0.02286 m is the "
                     "wider side: are its corners swapped? COMPLEX_NEUMANN_FLOW of property 3 gives first the corner "
                     "at the end of the height b (the field direction), then the corner at the end of the width a.",
                     allRows, [](const Transcript& t) {
                       EXPECT_EQ(t.err.find("angular"), std::string::npos) << t.err;
                     }});
  }
  {
    // 13.2 and 14.2 GHz: above the TE20 cut-off c / a = 13.1 GHz of both ports.
    Files files = ShippedWaveguide();
    files["waveguide.dat"] =
        Replaced(files["waveguide.dat"], sweepLine, "SweepFrequency = Sweep(82938046054.76053, 89221231362.0, 6283185307.179586);");
    cases.push_back({"a sweep above the cut-off of the next mode", files, 0,
                     "warning: port 0 is above the cut-off of its TE20 mode at 1.32e+10 Hz (the cut-off of its width "
                     "a = 0.02286 m is 1.31143e+10 Hz): that mode propagates too, but the port takes only its TE10 "
                     "mode and reflects the other.",
                     {1.32e10, 1.42e10}, [](const Transcript& t) {
                       // Once per port, not at every face or frequency.
                       EXPECT_EQ(Count(t.err, "above the cut-off"), 2u) << t.err;
                     }});
  }
  return cases;
}

void ExpectGraphRows(const Transcript& t, const std::vector<double>& rows)
{
  for (const char* graph : {"S11.dat", "S12.dat"})
  {
    const std::vector<double> found = Rows(t.folder / graph);
    ASSERT_EQ(found.size(), rows.size()) << graph;
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_NEAR(found[i], rows[i], 1e-6 * rows[i]) << graph;
  }
}

TEST(ModelConsistency, PortsAndMeshThatDisagreeAreNamed)
{
  for (const Case& c : WaveguideCases())
  {
    SCOPED_TRACE(c.name);
    const Transcript t = RunIn(MakeFolder("consistency", c.files), "waveguide");
    EXPECT_EQ(t.status, c.status) << t.err;
    EXPECT_NE(t.err.find(c.err + "\n"), std::string::npos) << c.err << "\n" << t.err;
    ExpectGraphRows(t, c.rows);
    if (c.status == 0)
    {
      EXPECT_EQ(t.err.find("error"), std::string::npos) << t.err;
    }
    if (c.check) c.check(t);
  }
}

// The unchanged example warns of nothing, nor does it with port corners
// rounded as a mesher's output would be.
TEST(ModelConsistency, ShippedExamplesRunSilently)
{
  Files rounded = ShippedWaveguide();
  rounded["waveguide.dat"] =
      Replaced(rounded["waveguide.dat"], port1Corners,
               "PROPERTIES[3].COMPLEX_NEUMANN_FLOW = [0.0000001, 0.0101601, 0.0299999, 0.0228599, 0.0, 0.0300001];");
  for (const Files& files : {ShippedWaveguide(), rounded})
  {
    const Transcript t = RunIn(MakeFolder("consistency-shipped", files), "waveguide");
    EXPECT_EQ(t.status, 0);
    EXPECT_EQ(t.err, "");
    ExpectGraphRows(t, allRows);
  }
}

#ifdef QUENVAR_PYTHON3
// Runs a generator's model; the transcript of the run.
Transcript Generated(const std::string& script, const std::string& arguments, const std::string& name)
{
  const fs::path folder = MakeFolder("consistency-generated", {});
  EXPECT_EQ(RunGenerator(script, arguments, folder), 0) << arguments;
  return RunIn(folder, name);
}

// Coaxial ports whose centre or radii disagree with their faces.
TEST(ModelConsistency, CoaxialFacesOutsideTheirPort)
{
  struct CoaxCase
  {
    std::string file, from, to, err;
  };
  const std::vector<CoaxCase> cases = {
      // Port 1's centre moved off the end z = L of the line.
      {"coax.dat", "PROPERTIES[3].COMPLEX_IBC_2o = [0.0, 0.01];", "PROPERTIES[3].COMPLEX_IBC_2o = [0.0, 0.011];",
       "error: COP: the face of nodes "},
      // Port 0's inner radius written larger than the line's.
      {"coax.dat", "PROPERTIES[2].COMPLEX_NEUMANN_FLOW = [0.0015, ", "PROPERTIES[2].COMPLEX_NEUMANN_FLOW = [0.002, ",
       "lies outside the annulus of port 0 between its radii 0.002 m and 0.0035 m (property 2: "
       "COMPLEX_NEUMANN_FLOW): node "},
      // A tetrahedron's face across the gap at angle 0, in a plane through
      // the axis.
      {"coax-2.dat", "COP(1, 2, 5, 2);\n", "COP(1, 2, 5, 2);\nCOP(1, 2, 50, 2);\n",
       "error: COP: the face of nodes 1, 2, 50 does not lie in the plane of the first face of port 0 (nodes 1, 2, "
       "5; property 2): node 50 is 0.0025 m from it\n"}};
  const std::string centreOff = "does not lie in a plane through the centre of port 1 (property 3: COMPLEX_IBC, "
                                "COMPLEX_IBC_2o)\n";
  for (std::size_t k = 0; k < cases.size(); ++k)
  {
    const CoaxCase& c = cases[k];
    SCOPED_TRACE(c.to);
    const fs::path folder = MakeFolder("consistency-coax", {});
    ASSERT_EQ(RunGenerator("make_coax.py", "--order 1", folder), 0);
    const std::string edited = Replaced(ReadFile(folder / c.file), c.from, c.to);
    std::ofstream(folder / c.file, std::ios::binary | std::ios::trunc) << edited;
    const Transcript t = RunIn(folder, "coax");
    EXPECT_EQ(t.status, 1);
    EXPECT_NE(t.err.find(c.err), std::string::npos) << t.err;
    if (k == 0)
    {
      EXPECT_NE(t.err.find(centreOff), std::string::npos) << t.err;
    }
  }
}

// Part models cover part of a section, contact cuts and periodic seams add
// boundary faces of their own: none of them is a port missing a face.
TEST(ModelConsistency, GeneratedModelsRunSilently)
{
  struct Model
  {
    const char* script;
    std::string arguments;
    const char* name;
  };
  std::vector<Model> models;
  const char* coaxModels[] = {"whole", "half", "quarter", "contact"};
  for (int k = 0; k < 4; ++k)
  {
    const std::string words = "--order " + std::to_string(k % 3 + 1) + " --cells 1 12 2 --model ";
    models.push_back({"make_coax.py", words + coaxModels[k], "coax"});
  }
  models.push_back({"make_coax.py", "--order 2 --cells 1 12 2 --model quarter --symmetric", "coax"});
  // The cut's copies off the originals and the lower walls reversed: every
  // wall face is still a face of its region's tetrahedra.
  models.push_back({"make_coax.py", "--order 2 --cells 1 12 2 --model contact --rounded-cut --reverse-lower", "coax"});
  models.push_back({"make_coax.py", "--order 2 --cells 1 4 2 --model sector", "coax"});
  models.push_back({"make_coax.py", "--curved --cells 1 12 2 --midpoints straight", "coax"});
  models.push_back({"make_waveguide.py", "--order 1 --split contact --boxes 2 1 2", "waveguide"});
  models.push_back({"make_waveguide.py", "--order 3 --split first-pair --boxes 2 1 2", "waveguide"});
  models.push_back({"make_discontinuity.py", "--kind iris --order 1 --singular 0.5", "guide"});
  for (const Model& m : models)
  {
    SCOPED_TRACE(std::string(m.script) + " " + m.arguments);
    const Transcript t = Generated(m.script, m.arguments, m.name);
    EXPECT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(t.err, "");
  }
}
#endif

}  // namespace
