// Models whose mesh and ports disagree: port faces far off their port's
// plane or outside its section, a face given for two ports, two ports of one
// graph file and a tangled mesh end the run before the solve; a port that
// misses part of its section or that its faces do not fill, a port of
// another material than its tetrahedra, swapped corners and a sweep above the
// next mode's cut-off run with a warning. The valid models of the generators
// (whole and part models, contact cuts and periodic seams, orders 1 to 3)
// run without any, and so do copies of them moved, turned, rounded as a
// mesher writes its coordinates, or with polygons for conductors.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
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
  for (const std::vector<double>& row : GraphRows(path)) rows.push_back(row.at(0));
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
                     "0.005715 m outside it",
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
    cases.push_back({"a port number that shares port 0's graph file", files, 1,
                     "error: RWP: port 0 and port 1e-07 both write the graph file S11.dat, whose name holds the port "
                     "number plus one to six significant digits: their rows would mix in one file; give them numbers "
                     "farther apart",
                     {}, nullptr});
  }
  {
    // Node 22, inside the first layer, moved across its neighbours.
    Files files = ShippedWaveguide();
    files["waveguide.dat"] = Replaced(files["waveguide.dat"], "No[22] = P(0.005715, 0.00508, 0.00375);",
                                      "No[22] = P(0.02, 0.00508, 0.00375);");
    cases.push_back({"a tangled mesh", files, 1,
                     "error: VE: the tetrahedra of nodes 1, 2, 7, 22 (waveguide-1.dat, line 2) and of nodes 2, 7, "
                     "22, 23 (waveguide-1.dat, line 11) share the face of nodes 2, 7, 22 but lie on the same side "
                     "of it: the mesh is tangled (is a node misplaced?)",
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

// The |S| and phase columns of the rows of a graph file.
std::vector<std::array<double, 2> > Parameters(const fs::path& path)
{
  std::vector<std::array<double, 2> > rows;
  for (const std::vector<double>& row : GraphRows(path)) rows.push_back({{row.at(2), row.at(3)}});
  return rows;
}

// The run's scattering parameters equal the reference run's to the rounding
// of the coordinates.
void ExpectParameters(const Transcript& t, const Transcript& reference)
{
  for (const char* graph : {"S11.dat", "S12.dat"})
  {
    const std::vector<std::array<double, 2> > found = Parameters(t.folder / graph);
    const std::vector<std::array<double, 2> > expected = Parameters(reference.folder / graph);
    ASSERT_EQ(found.size(), expected.size()) << graph;
    ASSERT_FALSE(found.empty()) << graph;
    for (std::size_t i = 0; i < found.size(); ++i)
    {
      // 5 digits leave 5 um at 0.1 m, which moves a reflection near 1e-4.
      EXPECT_NEAR(found[i][0], expected[i][0], 3e-4) << graph;
      // The phase of a reflection near zero is noise.
      if (expected[i][0] > 0.1)
      {
        EXPECT_NEAR(found[i][1], expected[i][1], 3e-3) << graph;
      }
    }
  }
}

typedef std::array<double, 3> Point;
typedef std::function<Point(const Point&)> Motion;

// The turn by the angle about the axis through the origin (Rodrigues), then
// the shift.
Motion Turned(double degrees, Point axis, Point shift)
{
  const double length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  for (double& c : axis) c /= length;
  const double angle = degrees * 3.14159265358979323846 / 180.0;
  return [=](const Point& p) {
    const double c = std::cos(angle), s = std::sin(angle);
    const double along = axis[0] * p[0] + axis[1] * p[1] + axis[2] * p[2];
    const Point cross = {axis[1] * p[2] - axis[2] * p[1], axis[2] * p[0] - axis[0] * p[2],
                         axis[0] * p[1] - axis[1] * p[0]};
    Point q;
    for (int i = 0; i < 3; ++i) q[i] = p[i] * c + cross[i] * s + axis[i] * along * (1.0 - c) + shift[i];
    return q;
  };
}

// Every circle about the z axis made a regular polygon with its vertices on
// the circle at angles 0, 360 / sides, ...: a node between two vertices moves
// in along its ray onto the facet.
Motion Polygon(int sides)
{
  return [=](const Point& p) {
    const double step = 2.0 * 3.14159265358979323846 / sides;
    const double angle = std::atan2(p[1], p[0]);
    const double off = angle - step * std::floor(angle / step) - 0.5 * step;
    const double scale = std::cos(0.5 * step) / std::cos(off);
    return Point{p[0] * scale, p[1] * scale, p[2]};
  };
}

// The comma-separated items of a line "HEAD...CLOSE" (HEAD its start,
// CLOSE its end); none when the line is not of that form.
std::vector<std::string> Items(const std::string& line, const std::string& head, const std::string& close)
{
  std::vector<std::string> items;
  if (line.rfind(head, 0) != 0 || line.size() < head.size() + close.size() ||
      line.compare(line.size() - close.size(), close.size(), close) != 0)
    return items;
  std::istringstream list(line.substr(head.size(), line.size() - head.size() - close.size()));
  for (std::string item; std::getline(list, item, ',');)
    items.push_back(item.substr(item.find_first_not_of(' ')));
  return items;
}

// The line of a text that starts with `head`; empty when none does.
std::string LineStarting(const std::string& text, const std::string& head)
{
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(head, 0) == 0) return line;
  return "";
}

// The data set with its nodes, and the corners or the centre of its ports
// (properties 2 and 3), moved and written with the given significant digits.
Files Moved(Files files, const Motion& motion, int digits, bool waveguide)
{
  const auto write = [&](const Point& p) {
    const Point q = motion(p);
    return std::array<std::string, 3>{{Rounded(q[0], digits), Rounded(q[1], digits), Rounded(q[2], digits)}};
  };
  for (auto& [name, text] : files)
  {
    // The port's origin and corners, read before the lines are rewritten.
    std::map<std::string, std::string> ports;  // line start -> its new line
    for (const char* id : {"2", "3"})
    {
      const std::string prefix = std::string("PROPERTIES[") + id + "].";
      const std::vector<std::string> a = Items(LineStarting(text, prefix + "COMPLEX_IBC = ["), prefix + "COMPLEX_IBC = [", "];");
      const std::vector<std::string> b =
          Items(LineStarting(text, prefix + "COMPLEX_IBC_2o = ["), prefix + "COMPLEX_IBC_2o = [", "];");
      if (a.size() != 2 || b.size() != 2) continue;
      const auto o = write({std::stod(a[1]), std::stod(b[0]), std::stod(b[1])});
      ports[prefix + "COMPLEX_IBC = ["] = prefix + "COMPLEX_IBC = [" + a[0] + ", " + o[0] + "];";
      ports[prefix + "COMPLEX_IBC_2o = ["] = prefix + "COMPLEX_IBC_2o = [" + o[1] + ", " + o[2] + "];";
      const std::string flow = prefix + "COMPLEX_NEUMANN_FLOW = [";
      const std::vector<std::string> v = Items(LineStarting(text, flow), flow, "];");
      if (waveguide && v.size() == 6)
      {
        const auto pb = write({std::stod(v[0]), std::stod(v[1]), std::stod(v[2])});
        const auto pa = write({std::stod(v[3]), std::stod(v[4]), std::stod(v[5])});
        ports[flow] = flow + pb[0] + ", " + pb[1] + ", " + pb[2] + ", " + pa[0] + ", " + pa[1] + ", " + pa[2] + "];";
      }
    }
    std::istringstream lines(text);
    std::string out;
    for (std::string line; std::getline(lines, line);)
    {
      const std::size_t close = line.find("] = P(");
      const std::vector<std::string> p = close == std::string::npos ? std::vector<std::string>{}
                                         : Items(line.substr(close), "] = P(", ");");
      if (line.rfind("No[", 0) == 0 && p.size() == 3 &&
          line.find_first_not_of("0123456789", 3) == close)
      {
        const auto q = write({std::stod(p[0]), std::stod(p[1]), std::stod(p[2])});
        line = line.substr(0, close) + "] = P(" + q[0] + ", " + q[1] + ", " + q[2] + ");";
      }
      for (const auto& [head, replacement] : ports)
        if (line.rfind(head, 0) == 0) line = replacement;
      out += line + "\n";
    }
    text = out;
  }
  return files;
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

// A copy of a valid model that must run: with an empty err, silently and
// with the reference's parameters to the rounding; otherwise with that
// standard error (a warning, or the error that stops it).
struct CopyCase
{
  std::string name;
  Files files;
  const Files* reference;
  int status;
  std::string err;
};

void ExpectCopiesRun(const std::vector<CopyCase>& cases, const std::string& name)
{
  std::map<const Files*, Transcript> references;
  for (const CopyCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    if (!references.count(c.reference))
    {
      references[c.reference] = RunIn(MakeFolder("consistency-reference", *c.reference), name);
      ASSERT_EQ(references[c.reference].status, 0) << references[c.reference].err;
    }
    const Transcript t = RunIn(MakeFolder("consistency-copy", c.files), name);
    EXPECT_EQ(t.status, c.status) << t.err;
    if (c.err.empty())
    {
      EXPECT_EQ(t.err, "");
    }
    else
    {
      EXPECT_NE(t.err.find(c.err), std::string::npos) << c.err << "\n" << t.err;
    }
    if (c.status == 0) ExpectParameters(t, references[c.reference]);
  }
}

// The shipped guide turned, moved and rounded as a mesher writes it runs
// silently with the shipped answer: the port checks hold the faces to the
// rounding of their coordinates. A port plane typed 10 um off, more than the
// digits of the data round, runs with the same answer and a warning.
TEST(ModelConsistency, MovedTurnedAndRoundedGuidesRun)
{
  const Files shipped = ShippedWaveguide();
  Files typed = shipped;
  typed["waveguide.dat"] = Replaced(typed["waveguide.dat"], "PROPERTIES[3].COMPLEX_IBC_2o = [0.0, 0.03];",
                                    "PROPERTIES[3].COMPLEX_IBC_2o = [0.0, 0.03001];");
  typed["waveguide.dat"] = Replaced(typed["waveguide.dat"], port1Corners,
                                    "PROPERTIES[3].COMPLEX_NEUMANN_FLOW = [0.0, 0.01016, 0.03001, 0.02286, 0.0, 0.03001];");
  // Port 1's corners on port 0's plane: the faces of another port.
  Files otherPlane = Moved(shipped, Turned(37.0, {1.0, 2.0, 3.0}, {0.1, 0.0, 0.0}), 5, true);
  const std::string main = otherPlane["waveguide.dat"];
  const std::string port0 = LineStarting(main, "PROPERTIES[2].COMPLEX_IBC_2o = [");
  ASSERT_FALSE(port0.empty());
  otherPlane["waveguide.dat"] = Replaced(main, LineStarting(main, "PROPERTIES[3].COMPLEX_IBC_2o = ["),
                                         Replaced(port0, "[2]", "[3]"));
  ExpectCopiesRun(
      {{"turned 37 degrees about (1, 2, 3), 0.1 m from the origin, 5 digits",
        Moved(shipped, Turned(37.0, {1.0, 2.0, 3.0}, {0.1, 0.0, 0.0}), 5, true), &shipped, 0, ""},
       {"turned about (1, 1, 0) and moved by (0.06, 0.06, 0.06), 5 digits",
        Moved(shipped, Turned(60.0, {1.0, 1.0, 0.0}, {0.06, 0.06, 0.06}), 5, true), &shipped, 0, ""},
       {"port 1's plane typed 10 um off", typed, &shipped, 0,
        "warning: RWP: node 123 of the face of nodes 123, 124, 129 is 1e-05 m from the plane of the corners of port 1 "
        "(property 3: COMPLEX_IBC, COMPLEX_IBC_2o, COMPLEX_NEUMANN_FLOW), more than the rounding of its coordinates"},
       {"port 1's origin on port 0's plane in the turned guide", otherPlane, &shipped, 1,
        "does not lie in the plane of the corners of port 1 (property 3: COMPLEX_IBC, COMPLEX_IBC_2o, "
        "COMPLEX_NEUMANN_FLOW): node 121 is "}},
      "waveguide");
}

// Far from the origin a coordinate written with 7 significant digits keeps
// 10 um at 10 m: the shipped guide moved there runs silently with its
// answer, and the port checks still tell a node 3 mm off its port's plane
// (an error), 1 mm off (a warning) and, at 100 m, corners 2 mm wider than
// the faces (a warning) from that rounding, as at the origin. Moved 100 m
// along z only, the planes' z of 100 and 100.03 read as written with one
// and five digits, whose allowance of 4 cm once put port 1's faces into
// port 0's section ("port 0 leaves out the boundary face of nodes 121, 122,
// 127"): held to fewer than 6 digits, no allowance exceeds a fiftieth of a
// face's shortest edge.
TEST(ModelConsistency, GuidesFarFromTheOriginKeepThePortChecks)
{
  const Files shipped = ShippedWaveguide();
  const Motion far = Turned(0.0, {0.0, 0.0, 1.0}, {10.0, 8.0, 6.0});
  // Node 8, in the middle of port 0, moved along the guide.
  const auto off = [&](const std::string& z) {
    Files files = shipped;
    files["waveguide.dat"] =
        Replaced(files["waveguide.dat"], "No[8] = P(0.01143, 0.00508, 0.0);", "No[8] = P(0.01143, 0.00508, " + z + ");");
    return Moved(files, far, 7, true);
  };
  const Files warned = off("0.001");
  // Port 0's corners 2 mm wider than its faces, 100 m out.
  Files wider = shipped;
  wider["waveguide.dat"] = Replaced(wider["waveguide.dat"], port0Corners,
                                    "PROPERTIES[2].COMPLEX_NEUMANN_FLOW = [0.0, 0.01016, 0.0, 0.02486, 0.0, 0.0];");
  wider = Moved(wider, Turned(0.0, {0.0, 0.0, 1.0}, {100.0, 80.0, 60.0}), 7, true);
  const std::string plane = "the plane of the corners of port 0 (property 2: COMPLEX_IBC, COMPLEX_IBC_2o, "
                            "COMPLEX_NEUMANN_FLOW)";
  ExpectCopiesRun({{"moved 10 m, 7 digits", Moved(shipped, far, 7, true), &shipped, 0, ""},
                   {"moved 100 m along z, 7 digits", Moved(shipped, Turned(0.0, {0.0, 0.0, 1.0}, {0.0, 0.0, 100.0}), 7, true),
                    &shipped, 0, ""},
                   {"moved 10 m, node 8 3 mm off port 0", off("0.003"), &shipped, 1,
                    "error: RWP: the face of nodes 2, 3, 8 does not lie in " + plane + ": node 8 is 0.003"},
                   {"moved 10 m, node 8 1 mm off port 0", warned, &warned, 0,
                    "warning: RWP: node 8 of the face of nodes 2, 3, 8 is 0.001"},
                   {"moved 100 m, port 0's corners 2 mm wide", wider, &wider, 0,
                    "warning: RWP: the faces of port 0 cover "}},
                  "waveguide");
}

// A grid of round values is exact, not coarse. The shipped guide mapped onto
// a grid of 5 mm steps (a = 20 mm, b = 10 mm) reads as written with 1 or 2
// digits, whose allowance of 4 mm at 0.03 m once let node 8 of port 0 lie 2
// or 3 mm off its plane silently (|S11| 0.057 and 0.097 against 8e-5). With
// the allowance of fewer than 6 digits bounded by a fiftieth of the face's
// shortest edge, the round
// guide runs silently with the answer of its copy turned about an oblique
// axis (S21 turns by the beta L of the 20 mm guide), and node 8 off its
// plane stops the run at 2 and 3 mm and is warned about at 1 mm.
TEST(ModelConsistency, RoundGridGuidesKeepThePortChecks)
{
  const Motion round = [](const Point& p) { return Point{p[0] * (0.02 / 0.02286), p[1] * (0.01 / 0.01016), p[2]}; };
  const auto off = [&](const std::string& z) {
    Files files = ShippedWaveguide();
    files["waveguide.dat"] =
        Replaced(files["waveguide.dat"], "No[8] = P(0.01143, 0.00508, 0.0);", "No[8] = P(0.01143, 0.00508, " + z + ");");
    return Moved(files, round, 7, true);
  };
  const Files grid = off("0.0");
  ASSERT_NE(grid.at("waveguide.dat").find("No[8] = P(0.01000000, 0.005000000, 0.0);"), std::string::npos);
  const Files turned = Moved(grid, Turned(37.0, {1.0, 2.0, 3.0}, {0.1, 0.05, 0.0}), 7, true);
  const Files warned = off("0.001");
  const std::string plane = "the plane of the corners of port 0 (property 2: COMPLEX_IBC, COMPLEX_IBC_2o, "
                            "COMPLEX_NEUMANN_FLOW)";
  ExpectCopiesRun({{"round grid", grid, &turned, 0, ""},
                   {"round grid, node 8 3 mm off port 0", off("0.003"), &grid, 1,
                    "error: RWP: the face of nodes 2, 3, 8 does not lie in " + plane + ": node 8 is 0.003"},
                   {"round grid, node 8 2 mm off port 0", off("0.002"), &grid, 1,
                    "error: RWP: the face of nodes 2, 3, 8 does not lie in " + plane + ": node 8 is 0.002"},
                   {"round grid, node 8 1 mm off port 0", warned, &warned, 0,
                    "warning: RWP: node 8 of the face of nodes 2, 3, 8 is 0.001 m from " + plane}},
                  "waveguide");
  const Transcript t = RunIn(MakeFolder("consistency-round", grid), "waveguide");
  const std::vector<std::array<double, 2> > transmission = Parameters(t.folder / "S12.dat");
  ASSERT_EQ(transmission.size(), allRows.size());
  for (std::size_t i = 0; i < allRows.size(); ++i)
  {
    const double k0 = 2.0 * 3.14159265358979323846 * allRows[i] / 299792458.0;
    const double beta = std::sqrt(k0 * k0 - std::pow(3.14159265358979323846 / 0.02, 2));
    EXPECT_NEAR(std::remainder(transmission[i][1] - beta * 0.03, 2.0 * 3.14159265358979323846), 0.0, 0.015)
        << allRows[i];
  }
}

// The shipped guide as the half (x < a / 2) or the quarter (and y < b / 2)
// of a guide twice as wide (and high), at 4 and 5 GHz, below the TE20
// cut-off of the wide guide: a magnetic wall (PMC) in place of the
// conducting wall at x = a, and corners that span the wide guide's section.
Files SymmetricPart(bool quarter)
{
  Files files = ShippedWaveguide();
  std::string& main = files["waveguide.dat"];
  std::string kept;
  std::istringstream lines(main);
  for (std::string line; std::getline(lines, line);)
  {
    const std::vector<std::string> m = Items(line, "PEC = Wall([", "]);");
    // The nodes of the wall x = a have ids 5, 10, 15, ...: a magnetic wall.
    if (m.size() == 3 && std::stoi(m[0]) % 5 == 0 && std::stoi(m[1]) % 5 == 0 && std::stoi(m[2]) % 5 == 0)
      kept += "PMC = Symmetry([" + m[0] + ", " + m[1] + ", " + m[2] + "]);\n";
    else
      kept += line + "\n";
  }
  main = kept;
  const std::string height = quarter ? "0.02032" : "0.01016";
  main = Replaced(main, port0Corners, "PROPERTIES[2].COMPLEX_NEUMANN_FLOW = [0.0, " + height + ", 0.0, 0.04572, 0.0, 0.0];");
  main = Replaced(main, port1Corners,
                  "PROPERTIES[3].COMPLEX_NEUMANN_FLOW = [0.0, " + height + ", 0.03, 0.04572, 0.0, 0.03];");
  main = Replaced(main, sweepLine, "SweepFrequency = Sweep(25132741228.71851, 31415926535.897932, 6283185307.179586);");
  return files;
}

// Ports whose faces fill a half or a quarter of their section, as in a
// symmetric part, run silently and match the guide.
TEST(ModelConsistency, SymmetricPartsOfAGuideRunSilently)
{
  for (bool quarter : {false, true})
  {
    SCOPED_TRACE(quarter ? "quarter" : "half");
    const Transcript t = RunIn(MakeFolder("consistency-part", SymmetricPart(quarter)), "waveguide");
    EXPECT_EQ(t.status, 0);
    EXPECT_EQ(t.err, "");
    const std::vector<std::array<double, 2> > reflection = Parameters(t.folder / "S11.dat");
    const std::vector<std::array<double, 2> > transmission = Parameters(t.folder / "S12.dat");
    ASSERT_EQ(reflection.size(), 2u);
    ASSERT_EQ(transmission.size(), 2u);
    // beta L of the 45.72 mm guide at 4 GHz is 1.4388 rad.
    EXPECT_NEAR(transmission[0][1], 1.4388, 5e-3);
    for (int i = 0; i < 2; ++i)
    {
      EXPECT_LT(reflection[i][0], 1e-4);
      EXPECT_GT(transmission[i][0], 0.9999);
    }
  }
}

// A port whose faces do not fill its section, or whose material is not that
// of the tetrahedra on its faces, runs with one warning per port naming both
// figures; below the vacuum cut-off of a filled guide the warning names the
// filling, not the frequency.
struct FillCase
{
  std::string name;
  Files files;
  std::string dataSet;
  std::vector<std::string> warnings;  // each once on standard error
};

void ExpectFillWarnings(const std::vector<FillCase>& cases)
{
  for (const FillCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    const Transcript t = RunIn(MakeFolder("consistency-fill", c.files), c.dataSet);
    EXPECT_EQ(t.status, 0) << t.err;
    for (const std::string& warning : c.warnings)
      EXPECT_EQ(Count(t.err, warning), 1u) << warning << "\n" << t.err;
    EXPECT_EQ(t.err.find("angular"), std::string::npos) << t.err;
  }
}

TEST(ModelConsistency, GuidePortsTheirFacesDoNotFillAreWarned)
{
  Files wide = ShippedWaveguide();
  wide["waveguide.dat"] = Replaced(wide["waveguide.dat"], port1Corners,
                                   "PROPERTIES[3].COMPLEX_NEUMANN_FLOW = [0.0, 0.01016, 0.03, 0.024, 0.0, 0.03];");
  Files filled = ShippedWaveguide();
  filled["waveguide.dat"] = Replaced(filled["waveguide.dat"], "PROPERTIES[1].REAL_ELECTRIC_PERMITTIVITY = 1.0;",
                                     "PROPERTIES[1].REAL_ELECTRIC_PERMITTIVITY = 4.0;");
  Files below = filled;
  below["waveguide.dat"] = Replaced(below["waveguide.dat"], sweepLine,
                                    "SweepFrequency = Sweep(31415926535.897932, 31415926535.897932, 6283185307.179586);");
  const std::string vacuum = "the tetrahedra on the faces of port 0 have eps_r 4 and mu_r 1 (property 1), but a TE10 "
                             "port takes its guide as empty (vacuum)";
  ExpectFillWarnings(
      {{"port 1's corners 24 mm wide", wide, "waveguide",
        {"warning: RWP: the faces of port 1 cover 0.000232258 m^2, but the section that its corners span is "
         "0.00024384 m^2 (property 3: "}},
       {"a TE10 port on a filled guide", filled, "waveguide", {"warning: RWP: " + vacuum}},
       {"a filled guide below the vacuum cut-off", below, "waveguide",
        {"warning: RWP: " + vacuum,
         "warning: port 0 is below the cut-off of its TE10 mode at 5e+09 Hz (the cut-off of its width a = 0.02286 m "
         "is 6.55714e+09 Hz): the mode does not propagate. The tetrahedra on its faces have eps_r 4 and mu_r 1 "
         "(property 1), in which the guide propagates above 3.27857e+09 Hz, but a TE10 port takes its guide as "
         "empty (vacuum).\n"}}});
}

#ifdef QUENVAR_PYTHON3
// The data files a generator writes into a fresh folder.
Files GeneratedFiles(const std::string& script, const std::string& arguments)
{
  const fs::path folder = MakeFolder("consistency-generator", {});
  EXPECT_EQ(RunGenerator(script, arguments, folder), 0) << arguments;
  Files files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".dat") files[entry.path().filename()] = ReadFile(entry.path());
  return files;
}

// The 90-degree sector of the line that gmsh meshed, with magnetic walls on
// its two planes (a committed fixture: the tests run without gmsh).
Files GmshQuarter()
{
  const fs::path data = fs::path(QUENVAR_TEST_DATA) / "coax_sector_unlike_seams";
  Files files;
  files["coax.dat"] = ReadFile(data / "coax-quarter.dat");
  for (const char* side : {"coax-1.dat", "coax-2.dat", "coax-5.dat", "coax-7.dat"})
    files[side] = ReadFile(data / side);
  return files;
}

// The coaxial line moved, turned and rounded, with a centre typed 1 um off
// the axis (warned: more than the rounding of the line's digits), and with
// hexagons for conductors whose facets are cut in four (the nodes between
// the vertices lie inside the inner radius): all run with the answer of the
// line they copy; a face far off its port still stops.
TEST(ModelConsistency, MovedTurnedRoundedAndFacetedLinesRun)
{
  const Files line = GeneratedFiles("make_coax.py", "");
  Files centre = line;
  centre["coax.dat"] = Replaced(centre["coax.dat"], "PROPERTIES[3].COMPLEX_IBC = [1, 0.0];",
                                "PROPERTIES[3].COMPLEX_IBC = [1, 0.000001];");
  const Motion oblique = Turned(37.0, {1.0, 2.0, 3.0}, {0.1, 0.05, 0.0});
  const Files hexagons = Moved(GeneratedFiles("make_coax.py", "--cells 2 24 2"), Polygon(6), 17, false);
  // Port 0's faces given to port 1, and the hexagon's inner radius typed
  // larger than its vertices.
  Files otherPort = Moved(line, oblique, 6, false);
  std::string& ports = otherPort["coax-2.dat"];
  for (std::size_t at = ports.find(", 2);"); at != std::string::npos; at = ports.find(", 2);", at))
    ports.replace(at, 5, ", 3);");
  Files wider = hexagons;
  wider["coax.dat"] = Replaced(wider["coax.dat"], "PROPERTIES[2].COMPLEX_NEUMANN_FLOW = [0.0015, ",
                               "PROPERTIES[2].COMPLEX_NEUMANN_FLOW = [0.002, ");
  const std::string facet = " m inside its inner radius 0.0015 m on a flat facet of the conductor (property ";
  ExpectCopiesRun(
      {{"moved to (0.1, 0.05, 0), 6 digits", Moved(line, Turned(0.0, {0.0, 0.0, 1.0}, {0.1, 0.05, 0.0}), 6, false),
        &line, 0, ""},
       {"turned 37 degrees about (1, 2, 3), 6 digits", Moved(line, Turned(37.0, {1.0, 2.0, 3.0}, {0.0, 0.0, 0.0}), 6, false),
        &line, 0, ""},
       {"turned and moved, 6 digits", Moved(line, oblique, 6, false), &line, 0, ""},
       {"a centre typed 1 um off the axis", centre, &line, 0,
        " m from the axis of port 1, 1e-06 m inside its inner radius 0.0015 m (property 3: COMPLEX_NEUMANN_FLOW), "
        "more than the rounding of its coordinates: is a node, the centre or the radius misplaced?\n"},
       {"hexagons", hexagons, &hexagons, 0, facet},
       {"hexagons turned and moved, 6 digits", Moved(hexagons, oblique, 6, false), &hexagons, 0, facet},
       {"port 0's faces given to port 1", otherPort, &line, 1,
        "does not lie in the plane of port 1 through its centre (property 3: COMPLEX_IBC, COMPLEX_IBC_2o): node "},
       {"the hexagons' inner radius typed wider", wider, &hexagons, 1,
        "lies outside the annulus of port 0 between its radii 0.002 m and 0.0035 m (property 2: "
        "COMPLEX_NEUMANN_FLOW): node "}},
      "coax");
}

// The line and the gmsh-meshed quarter of it (magnetic symmetry planes)
// moved 10 m and 1 m, 7 digits: silent with their answers, no wall or
// symmetry face along a port taken for a face of its section; a centre typed
// 1 mm off the axis still stops there.
TEST(ModelConsistency, LinesFarFromTheOriginKeepThePortChecks)
{
  const Files line = GeneratedFiles("make_coax.py", "");
  const Files quarter = GmshQuarter();
  Files centre = line;
  centre["coax.dat"] = Replaced(centre["coax.dat"], "PROPERTIES[2].COMPLEX_IBC = [0, 0.0];",
                                "PROPERTIES[2].COMPLEX_IBC = [0, 0.001];");
  const Motion far = Turned(0.0, {0.0, 0.0, 1.0}, {10.0, 8.0, 6.0});
  const Motion near = Turned(0.0, {0.0, 0.0, 1.0}, {1.0, 0.8, 0.6});
  ExpectCopiesRun({{"line moved 10 m, 7 digits", Moved(line, far, 7, false), &line, 0, ""},
                   {"line moved 10 m, centre 1 mm off", Moved(centre, far, 7, false), &line, 1,
                    "error: COP: the face of nodes 1, 2, 5 lies outside the annulus of port 0"}},
                  "coax");
  ExpectCopiesRun({{"gmsh quarter moved 1 m, 7 digits", Moved(quarter, near, 7, false), &quarter, 0, ""}}, "coax");
}

// Symmetric parts of the line, from the generator and from gmsh, turned
// about an oblique axis and written with 5 digits, or with 7 digits 10 m
// out: the faces of each symmetry plane, rounded, turn from each other, and
// a wall edge on a plane from its mirror image, by the rounding. Taken as
// one plane and one edge, the part gives the answer of the exact part within
// 0.005 in |S11|; taken apart, the wall normals on the planes lost the
// mirror's half of their faces: |S11| 0.14 (half), 0.13 (quarter) and 0.58
// (gmsh quarter) against 0.058, 0.047 and 0.091.
TEST(ModelConsistency, TurnedAndRoundedSymmetricPartsGiveTheirAnswer)
{
  const Motion turned = Turned(89.14, {0.761, 0.885, 0.764}, {0.0, 0.0, 0.0});
  const Motion out = Turned(89.14, {0.761, 0.885, 0.764}, {10.0, 8.0, 6.0});
  struct Part
  {
    const char* name;
    Files files;
  };
  const std::vector<Part> parts = {{"half", GeneratedFiles("make_coax.py", "--model half --cells 2 16 2")},
                                   {"quarter", GeneratedFiles("make_coax.py", "--model quarter --cells 2 16 2")},
                                   {"gmsh quarter", GmshQuarter()}};
  for (const Part& part : parts)
  {
    SCOPED_TRACE(part.name);
    const Transcript exact = RunIn(MakeFolder("consistency-part-exact", part.files), "coax");
    ASSERT_EQ(exact.status, 0) << exact.err;
    const GraphRow reference = ReadGraphRow(exact.folder / "S11.dat");
    for (const auto& [name, files] :
         {std::make_pair("turned, 5 digits", Moved(part.files, turned, 5, false)),
          std::make_pair("turned, 7 digits, 10 m out", Moved(part.files, out, 7, false))})
    {
      SCOPED_TRACE(name);
      const Transcript t = RunIn(MakeFolder("consistency-part-turned", files), "coax");
      EXPECT_EQ(t.status, 0) << t.err;
      // The copy warns of what the exact part warns of, and of nothing more,
      // but for the estimate of the line's cut-off, which the rounded wall
      // normals of the gmsh quarter 10 m out raise above 4 GHz.
      EXPECT_EQ(WithoutLineCutOffWarnings(t.err), WithoutLineCutOffWarnings(exact.err));
      const GraphRow reflection = ReadGraphRow(t.folder / "S11.dat");
      ASSERT_TRUE(reference.read && reflection.read);
      EXPECT_NEAR(reflection.modulus, reference.modulus, 0.005);
    }
  }
}

// The quarter of a round line (16 facets on 90 degrees, 0.15 mm wide)
// moved to (60, 80, 0) m and written with 7 digits: the 10 um of rounding
// tilt the facet normals by up to 0.07 rad and |S11| is 0.14 against 0.047;
// one warning names the digits, the rounding, the edge and the digits that
// would do. Written with 9 digits the same copy gives the exact quarter's
// answer and nothing is warned.
TEST(ModelConsistency, DigitsThatTiltTheWallNormalsAreWarned)
{
  const Files quarter = GeneratedFiles("make_coax.py", "--model quarter --cells 2 16 2");
  const Motion out = Turned(0.0, {0.0, 0.0, 1.0}, {60.0, 80.0, 0.0});
  ExpectCopiesRun({{"moved 100 m, 9 digits", Moved(quarter, out, 9, false), &quarter, 0, ""}}, "coax");
  const Transcript exact = RunIn(MakeFolder("consistency-digits-exact", quarter), "coax");
  const Transcript t = RunIn(MakeFolder("consistency-digits", Moved(quarter, out, 7, false)), "coax");
  EXPECT_EQ(t.status, 0) << t.err;
  EXPECT_NE(t.err.find("warning: PEC: the wall's vertices are written with 7 significant digits, whose rounding, "
                       "1e-05 m across the wall at node "),
            std::string::npos)
      << t.err;
  EXPECT_NE(t.err.find(" of the shortest wall edge there (0.000139 m): it tilts the wall's normals by up to "),
            std::string::npos)
      << t.err;
  EXPECT_NE(t.err.find("; write the coordinates with more significant digits (8 or more)\n"), std::string::npos)
      << t.err;
  EXPECT_EQ(Count(t.err, "significant digits, whose rounding"), 1u) << t.err;
  // What the warning is about: the rounded copy's answer is off.
  const GraphRow rounded = ReadGraphRow(t.folder / "S11.dat");
  const GraphRow reference = ReadGraphRow(exact.folder / "S11.dat");
  ASSERT_TRUE(rounded.read && reference.read);
  EXPECT_GT(std::abs(rounded.modulus - reference.modulus), 0.05);
}

// The gmsh quarter turned about an oblique axis, moved to (6, 8, 0) m and
// written with 6 digits keeps its |S11| to 7e-4. The rounding tilts its
// wall frames by up to 0.04 rad, which the estimate of the line's cut-off
// took for the mesh's (|S11| up to 0.30 predicted, warned); within what the
// digits may tilt, the frames no longer raise the estimate.
TEST(ModelConsistency, RoundedFramesRaiseNoCutOffWarning)
{
  const Files quarter = GmshQuarter();
  const Transcript exact = RunIn(MakeFolder("consistency-frames-exact", quarter), "coax");
  const Files rounded = Moved(quarter, Turned(89.14, {0.761, 0.885, 0.764}, {6.0, 8.0, 0.0}), 6, false);
  const Transcript t = RunIn(MakeFolder("consistency-frames", rounded), "coax");
  EXPECT_EQ(t.status, 0);
  EXPECT_EQ(t.err, exact.err);
  const GraphRow found = ReadGraphRow(t.folder / "S11.dat");
  const GraphRow expected = ReadGraphRow(exact.folder / "S11.dat");
  ASSERT_TRUE(found.read && expected.read);
  EXPECT_NEAR(found.modulus, expected.modulus, 2e-3);
}

TEST(ModelConsistency, CoaxialPortsTheirFacesDoNotFillAreWarned)
{
  const Files line = GeneratedFiles("make_coax.py", "--order 1");
  const std::string port0 = "PROPERTIES[2].COMPLEX_NEUMANN_FLOW = [0.0015, 0.0035, 1.0, 1.0];";
  Files radii = line;
  radii["coax.dat"] = Replaced(radii["coax.dat"], port0, "PROPERTIES[2].COMPLEX_NEUMANN_FLOW = [0.0014, 0.0036, 1.0, 1.0];");
  Files material = line;
  material["coax.dat"] = Replaced(material["coax.dat"], port0, "PROPERTIES[2].COMPLEX_NEUMANN_FLOW = [0.0015, 0.0035, 1.1, 1.0];");
  ExpectFillWarnings(
      {{"radii 1.4 and 3.6 mm on a line of 1.5 and 3.5 mm", radii, "coax",
        {"warning: COP: the faces of port 0 reach from 0.0015 m to 0.0035 m from its axis, but its radii are "
         "0.0014 m and 0.0036 m (property 2: COMPLEX_NEUMANN_FLOW)"}},
       {"eps_r 1.1 at the port of a vacuum line", material, "coax",
        {"warning: COP: port 0 gives its line eps_r 1.1 and mu_r 1 (property 2: COMPLEX_NEUMANN_FLOW), but the "
         "tetrahedra on its faces have eps_r 1 and mu_r 1 (property 1)"}}});
}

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
       "error: COP: the face of nodes 1, 2, 50 does not lie in the plane of port 0 through its centre (property 2: "
       "COMPLEX_IBC, COMPLEX_IBC_2o): node 50 is 0.0025 m from it\n"}};
  const std::string centreOff = "does not lie in the plane of port 1 through its centre (property 3: COMPLEX_IBC, "
                                "COMPLEX_IBC_2o): node ";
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
      EXPECT_NE(t.err.find(" is 0.001 m from it\n"), std::string::npos) << t.err;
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
    std::string err = "";  // what the run says on standard error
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
  // At order 3 the periodic pair is dropped, with a notice.
  models.push_back({"make_waveguide.py", "--order 3 --split first-pair --boxes 2 1 2", "waveguide",
                    "warning: PBC: the periodic pairs of the 8 PBC faces are not applied at element "
                    "order 3 (they need order 2): their faces are left without a condition\n"});
  // The iris at 8 cells and order 1 is far off (|S21| 0.57 for 0.95), and
  // is warned about for it.
  const std::string irisWarning = "warning: PEC: the field is singular along re-entrant edges of the walls";
  models.push_back({"make_discontinuity.py", "--kind iris --cells 8 --order 1 --singular 0.5", "guide", irisWarning});
  for (const Model& m : models)
  {
    SCOPED_TRACE(std::string(m.script) + " " + m.arguments);
    const Transcript t = Generated(m.script, m.arguments, m.name);
    EXPECT_EQ(t.status, 0) << t.err;
    // The first-order lines and the half line are too coarse to answer
    // right, and are warned about for it.
    if (m.err == irisWarning)
      EXPECT_EQ(t.err.rfind(irisWarning, 0), 0u) << t.err;
    else
      EXPECT_EQ(WithoutLineCutOffWarnings(t.err), m.err);
  }
}

// A magnetic wall stands for the mirror image of the model: one node of the
// quarter's plane x = 0 (No[101], in the middle of the gap, on no wall or
// port) moved off it by 0.3 or 1 times its shortest edge (0.245 mm) gave
// |S11| 0.086 and 0.71 against 0.056, and the gmsh quarter's No[279] 0.3 mm
// off (0.4 of its edge) 0.76 against 0.091, all with exit status 0 and no
// word. Off by more than the rounding the node is named with its distance;
// by more than half its edge the run stops. The planes of the half, the
// quarter and the sector whose rays the generator turns at random stay
// planes, and the three give one answer.
TEST(ModelConsistency, NodesOffTheirSymmetryPlaneAreNamed)
{
  const Files quarter = GeneratedFiles("make_coax.py", "--model quarter");
  const auto moved = [](Files files, const std::string& from, const std::string& to) {
    files["coax.dat"] = Replaced(files["coax.dat"], from, to);
    return files;
  };
  const std::string node101 = "No[101] = P(0.0, 0.0025, 0.0025);";
  const std::string node279 = "No[279] = P(0.0, 0.0022216878364870324, 0.005416666666666661);";
  struct OffCase
  {
    std::string name, data;
    Files files;
    int status;
    std::string err;  // how standard error starts
  };
  const std::vector<OffCase> cases = {
      {"0.3 edges into the quarter", "coax", moved(quarter, node101, "No[101] = P(0.0000735129, 0.0025, 0.0025);"), 0,
       "warning: PMC: node 101 at (0.0000735129, 0.0025, 0.0025) lies 0.0000735129 m off the plane of the other "
       "vertices of its PMC faces (its shortest edge there is 0.000245338 m), more than the rounding"},
      {"an edge out of the quarter", "coax", moved(quarter, node101, "No[101] = P(-0.000245043, 0.0025, 0.0025);"), 1,
       "error: PMC: node 101 at (-0.000245043, 0.0025, 0.0025) lies 0.000245043 m off the plane of the other "
       "vertices of its PMC faces (its shortest edge there is 0.000245338 m), more than half of that edge"},
      {"the gmsh quarter's node 0.3 mm out", "coax",
       moved(GmshQuarter(), node279, "No[279] = P(-0.0003, 0.0022216878364870324, 0.005416666666666661);"), 0,
       "warning: PMC: node 279 at (-0.0003, 0.002221688, 0.005416667) lies 0.0003 m off the plane"},
  };
  for (const OffCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    const Transcript t = RunData("off-plane", c.files, c.data);
    EXPECT_EQ(t.status, c.status) << t.err;
    EXPECT_EQ(t.err.rfind(c.err, 0), 0u) << t.err;
  }
  std::vector<GraphRow> reflections;
  for (const char* model : {"sector", "half", "quarter"})
  {
    SCOPED_TRACE(model);
    const Transcript t = Generated("make_coax.py", std::string("--ray-jitter 0.3 --model ") + model, "coax");
    EXPECT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(WithoutLineCutOffWarnings(t.err), "");
    reflections.push_back(ReadGraphRow(t.folder / "S11.dat"));
    ASSERT_TRUE(reflections.back().read);
  }
  for (std::size_t k = 1; k < reflections.size(); ++k)
    EXPECT_NEAR(reflections[k].modulus, reflections[0].modulus, 0.01);
}

// A guide cut at x = a/2 whose halves the contact or a periodic pair ties
// again: a tie between nodes apart, or the halves overlapping across the
// cut, stops the run before the solve, naming both nodes or both
// tetrahedra; a node a little off is warned about. A slave node of the
// coaxial sector moved 0.3 mm out of its plane gave |S11| 0.047 against
// 0.056, silently. Moving one node of the
// cut (No[93], x 0.01143 -> 0.02286) gave |S11| 0.16 instead of 4e-5 with
// exit status 0 and no word, where the uncut guide stops on the tangle.
TEST(ModelConsistency, TiesApartAndOverlapsAcrossACutStop)
{
  // Node 93 of the left half moved along x; the right half (x > a/2)
  // mirrored onto the left one.
  const auto moved = [](const std::string& to) {
    return [to](Files files) {
      files["waveguide.dat"] = Replaced(files["waveguide.dat"], "No[93] = P(0.01143, 0.0, 0.0225);",
                                        "No[93] = P(" + to + ", 0.0, 0.0225);");
      return files;
    };
  };
  const auto mirrored = [](Files files) {
    const std::string text = ReplacedAll(files["waveguide.dat"], "= P(0.017145,", "= P(0.005715,");
    files["waveguide.dat"] = ReplacedAll(text, "= P(0.02286,", "= P(0.0,");
    return files;
  };
  // A slave node of the coaxial sector moved out of its plane y = 0.
  const auto turnedOff = [](Files files) {
    files["coax.dat"] = Replaced(files["coax.dat"], "No[104] = P(0.0025, 0.0, 0.005);", "No[104] = P(0.0025, -0.0003, 0.005);");
    return files;
  };
  // A master node of the coaxial sector moved 2.45 mm off its plane x = 0,
  // and the sector moved along its axis: 100 m out the rounding once taken
  // as 2.5e-4 of the master side's largest coordinate (25 mm) let it pass
  // with |S11| 0.166 against 0.056.
  const auto masterOff = [](double z) {
    return [z](Files files) {
      files["coax.dat"] = Replaced(files["coax.dat"], "No[101] = P(0.0, 0.0025, 0.0025);", "No[101] = P(-0.00245, 0.0025, 0.0025);");
      return Moved(files, Turned(0.0, {0.0, 0.0, 1.0}, {0.0, 0.0, z}), 17, false);
    };
  };
  const std::string masterTie = " of key 1 is tied to master node 101 at (-0.00245, 0.0025, ";
  struct TieCase
  {
    std::string name, split;  // the waveguide's split, or the coaxial sector
    std::function<Files(Files)> edit;
    int status;
    std::string err;  // how standard error starts
  };
  const std::string tie = "node 93 at (0.02286, 0, 0.0225) and node 154 at (0.01143, 0, 0.0225), which the contact "
                          "ties as one point, lie 0.01143 m apart, more than a tenth of the contact triangles' "
                          "shortest edge (0.00375 m)";
  const std::vector<TieCase> cases = {
      {"a contact node moved a cell", "contact", moved("0.02286"), 1, "error: CE: " + tie},
      {"a contact node moved 11 m", "contact", moved("11.43"), 1, "error: CE: node 93 at (11.43, 0, 0.0225)"},
      {"a contact node a little off", "contact", moved("0.0118"), 0,
       "warning: CE([78, 98, 93, 151, 155, 154]) in waveguide-3.dat, line 23: node 93 at (0.0118, 0, 0.0225) and "
       "node 154 at (0.01143, 0, 0.0225), which the contact ties as one point, lie 0.00037 m apart, more than the "
       "rounding of their coordinates (2e-008 m at the model's largest coordinate 0.03 m)"},
      // Two points 4e-8 m apart show the digits that tell them apart.
      {"a contact node a hair off", "contact", moved("0.01143004"), 0,
       "warning: CE([78, 98, 93, 151, 155, 154]) in waveguide-3.dat, line 23: node 93 at (0.01143004, 0, 0.0225) "
       "and node 154 at (0.01143, 0, 0.0225), which the contact ties as one point, lie 4e-008 m apart"},
      {"contact halves overlapping", "contact", mirrored, 1,
       "error: CE: the tetrahedra of nodes 2, 3, 8, 23 and of nodes 24, 136, 137, 140 lie on the same side of the "
       "contact triangles of nodes 3, 8, 23 and of nodes 136, 137, 140: the two regions overlap across the cut"},
      {"a periodic master node moved a cell", "second-pair", moved("0.02286"), 1,
       "error: PBC: slave node 154 at (0.01143, 0, 0.0225) of key 1 is tied to master node 93 at (0.02286, 0, "
       "0.0225), 0.01143 m off the node's image: the pair moves the key's slave nodes by 0 m along x onto their "
       "masters"},
      {"periodic halves overlapping", "second-pair", mirrored, 1,
       "error: PBC: the tetrahedra of nodes 24, 136, 137, 140 and of nodes 2, 3, 8, 23 lie on the same side of the "
       "slave face of nodes 136, 137, 140 and of its master face of nodes 3, 8, 23"},
      {"a rotational slave node off its plane", "sector", turnedOff, 1,
       "error: PBC: slave node 104 at (0.0025, -0.0003, 0.005) of key 1 is tied to the point (0, 0.002518, 0.005) of "
       "the master edge of nodes 153, 152, 0.000300536 m off the node's image: the pair turns the key's slave nodes "
       "by 90 degrees about the z axis onto their masters"},
      {"a rotational master node off its plane", "sector", masterOff(0.0), 1,
       "error: PBC: slave node 53 at (0.0025, 0, 0.0025)" + masterTie + "0.0025), 0.00189006 m off the node's image"},
      {"a rotational master node off its plane, 100 m out", "sector", masterOff(100.0), 1,
       "error: PBC: slave node 53 at (0.0025, 0, 100.0025) of key 1 is tied to master node 101 at (-0.0024, 0.0025, "
       "100.0025), 0.00189006 m off the node's image"},
  };
  std::map<std::string, Files> splits;
  for (const TieCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    const bool sector = c.split == "sector";
    if (!splits.count(c.split))
      splits[c.split] = sector ? GeneratedFiles("make_coax.py", "--model sector")
                               : GeneratedFiles("make_waveguide.py", "--split " + c.split);
    const Transcript t = RunData("tie", c.edit(splits[c.split]), sector ? "coax" : "waveguide");
    EXPECT_EQ(t.status, c.status) << t.err;
    EXPECT_EQ(t.err.rfind(c.err, 0), 0u) << t.err;
    EXPECT_EQ(t.files.count("S11.dat"), c.status == 0 ? 1u : 0u);
  }
}
#endif

}  // namespace
