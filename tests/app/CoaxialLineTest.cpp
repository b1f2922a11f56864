// End-to-end checks of a straight matched coaxial line with a TEM port at
// each end (COP and PCOP), written by examples/make_coax.py and run by the
// built program. The line reflects nothing and transmits S21 = e^(+j k L),
// k = w sqrt(eps_r) / c, in the e^(-jwt) convention of the program. The
// conductor walls are circles given as flat facets (orders 1 to 4) or as
// curved second-order faces.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/RunProgram.h"

namespace fs = std::filesystem;

namespace
{

#ifdef QUENVAR_PYTHON3

using namespace apptest;

const double pi = 3.141592653589793;
const double speedOfLight = 1.0 / std::sqrt(1.1126500560510562e-17);
const double frequency = 5.0e9;
const double length = 0.01;  // the generator's default line length, metres

struct Port
{
  double decibels = 0.0, modulus = 0.0, phase = 0.0;
  bool read = false;
};

// The single frequency row of an S-parameter graph file.
Port ReadRow(const fs::path& path, double rowFrequency)
{
  Port port;
  std::istringstream in(ReadFile(path));
  std::string line;
  while (std::getline(in, line))
  {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    double f = 0.0;
    fields >> f >> port.decibels >> port.modulus >> port.phase;
    port.read = !fields.fail() && std::abs(f - rowFrequency) < 1e-6 * rowFrequency;
    break;
  }
  return port;
}

struct LineRun
{
  Transcript transcript;
  Port reflection;    // S11.dat, port 0
  Port transmission;  // S12.dat, port 1
  std::string mesh;   // coax.dat
  std::string volume; // coax-1.dat
};

// Writes the line with the generator's arguments (into a folder the edit
// may change), runs it and removes what both left behind.
LineRun RunLine(const std::string& name, const std::string& arguments,
                const std::function<void(const fs::path&)>& edit = {}, double rowFrequency = frequency)
{
  const fs::path folder = MakeFolder(name, {});
  LineRun run;
  if (RunGenerator("make_coax.py", arguments, folder) == 0)
  {
    if (edit) edit(folder);
    run.transcript = RunIn(folder, "coax");
    run.reflection = ReadRow(folder / "S11.dat", rowFrequency);
    run.transmission = ReadRow(folder / "S12.dat", rowFrequency);
    run.mesh = ReadFile(folder / "coax.dat");
    run.volume = ReadFile(folder / "coax-1.dat");
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  for (const char* suffix : {".out", ".err"}) fs::remove(folder.string() + suffix, ignored);
  return run;
}

// The number of equations the run reports.
long ProblemSize(const LineRun& run)
{
  const std::string key = "Problem size   : ";
  const size_t at = run.transcript.out.find(key);
  return at == std::string::npos ? -1 : std::stol(run.transcript.out.substr(at + key.size()));
}

std::complex<double> Value(const Port& port) { return std::polar(port.modulus, port.phase); }

// Phase error of S21 against k L, brought into (-pi, pi].
double PhaseError(const Port& transmission, double epsR)
{
  const double k = 2.0 * pi * frequency * std::sqrt(epsR) / speedOfLight;
  return std::arg(std::polar(1.0, transmission.phase - k * length));
}

struct Case
{
  const char* name;
  const char* arguments;  // of make_coax.py
  double epsR;
  double reflection;  // largest |S11|
  double phase;       // largest phase error of S21 (rad)
  double modulus;     // largest deviation of |S21| from 1
};

std::string Arguments(const Case& c)
{
  std::ostringstream text;
  text << c.arguments << " --eps-r " << c.epsR;
  return text.str();
}

void ExpectMatchedLine(const Case& c, const LineRun& run)
{
  SCOPED_TRACE(c.name);
  ASSERT_EQ(run.transcript.status, 0) << run.transcript.err;
  EXPECT_EQ(run.transcript.err, "");
  EXPECT_NE(run.transcript.out.find("--------> CONVERGENCE ACHIEVED <--------"), std::string::npos)
      << run.transcript.out;
  ASSERT_TRUE(run.reflection.read);
  ASSERT_TRUE(run.transmission.read);
  EXPECT_LT(run.reflection.modulus, c.reflection);
  EXPECT_LT(std::abs(PhaseError(run.transmission, c.epsR)), c.phase)
      << "phase " << run.transmission.phase;
  EXPECT_NEAR(run.transmission.modulus, 1.0, c.modulus);
}

// Each order on a coarse mesh, in vacuum and with a dielectric filling. The
// bounds are a few times what the program gives; before the walls' nodal
// normals followed the circles, orders 1, 3 and 4 reflected most of the wave
// on these meshes (|S11| 0.98 at order 3).
TEST(CoaxialLine, MatchedLineAtEveryOrder)
{
  const Case cases[] = {
      // name, generator arguments, eps_r, |S11|, phase error (rad), ||S21| - 1|
      {"order 2, 2 x 16", "--order 2 --cells 2 16 2", 1.0, 0.25, 0.35, 0.02},
      {"order 2, 2 x 16, eps_r 2.25", "--order 2 --cells 2 16 2", 2.25, 0.1, 0.3, 3e-3},
      {"order 3, 2 x 16", "--order 3 --cells 2 16 2", 1.0, 0.01, 0.015, 2e-4},
      {"order 3, 2 x 16, eps_r 2.25", "--order 3 --cells 2 16 2", 2.25, 0.005, 0.012, 1e-4},
      {"order 4, 1 x 8, eps_r 2.25", "--order 4 --cells 1 8 1", 2.25, 0.015, 0.04, 1.5e-3},
      {"curved order 2, 2 x 16", "--curved --cells 2 16 2", 1.0, 0.05, 0.08, 1e-3},
      {"curved order 2, 2 x 16, eps_r 2.25", "--curved --cells 2 16 2", 2.25, 0.03, 0.08, 1e-3},
  };
  for (const Case& c : cases) ExpectMatchedLine(c, RunLine("coax", Arguments(c)));
}

// Refining the cross-section brings the flat first- and second-order lines
// to the analytic one: the reflection and the phase error both fall, the
// second-order reflection below -40 dB on 4 x 32 cells.
TEST(CoaxialLine, RefinedCrossSectionConverges)
{
  struct Refinement
  {
    const char* coarse;
    const char* fine;
    double epsR;
    double fineReflection;  // largest |S11| on the fine mesh
  };
  // First-order elements need the axial refinement as much as the
  // cross-section's.
  const Refinement refinements[] = {
      {"--order 1 --cells 4 32 4", "--order 1 --cells 8 64 8", 1.0, 0.3},
      {"--order 2 --cells 2 16 2", "--order 2 --cells 4 32 2", 2.25, 0.01},
  };
  for (const Refinement& r : refinements)
  {
    SCOPED_TRACE(r.fine);
    const std::string filling = " --eps-r " + std::to_string(r.epsR);
    const LineRun coarse = RunLine("coarse", r.coarse + filling);
    const LineRun fine = RunLine("fine", r.fine + filling);
    ASSERT_TRUE(coarse.transmission.read && coarse.reflection.read);
    ASSERT_TRUE(fine.transmission.read && fine.reflection.read);
    EXPECT_LT(fine.reflection.modulus, coarse.reflection.modulus / 2.0);
    EXPECT_LT(std::abs(PhaseError(fine.transmission, r.epsR)),
              std::abs(PhaseError(coarse.transmission, r.epsR)) / 2.0);
    EXPECT_LT(fine.reflection.modulus, r.fineReflection);
  }
}

// No piecewise polynomial field holds the line's static field exactly: the
// mesh gives the line a cut-off (near 3 GHz on 2 x 16 cells at order 2), and
// the port, which takes the TEM wave number, reflects more the lower the
// frequency. A run warns where the reflection of the matched line it
// predicts from its port faces is large, and is right to: at 1 GHz order 2
// reflects 0.6 on these cells, order 3 only 0.03 and stays silent.
TEST(CoaxialLine, CutOffOfTheMeshIsWarnedAboutWhereItSpoilsTheAnswer)
{
  const double low = 1.0e9;
  const std::string cells = " --cells 2 16 2 --frequency 1e9";
  const LineRun second = RunLine("second", "--order 2" + cells, {}, low);
  ASSERT_EQ(second.transcript.status, 0) << second.transcript.err;
  ASSERT_TRUE(second.reflection.read);
  EXPECT_GT(second.reflection.modulus, 0.3);
  for (const char* port : {"0", "1"})
  {
    const std::string head = std::string("warning: coaxial port ") + port +
                             ": the mesh of its faces gives the line a cut-off near ";
    const std::size_t at = second.transcript.err.find(head);
    ASSERT_NE(at, std::string::npos) << second.transcript.err;
    // The cut-off it names, and the reflection it predicts against the
    // reflection the run gives.
    const double cutOff = std::stod(second.transcript.err.substr(at + head.size()));
    EXPECT_GT(cutOff, 2.0e9);
    EXPECT_LT(cutOff, 5.0e9);
    const std::string bound = "|S11| ";
    const std::size_t b = second.transcript.err.find(bound, at);
    ASSERT_NE(b, std::string::npos);
    const double predicted = std::stod(second.transcript.err.substr(b + bound.size()));
    EXPECT_GT(predicted, second.reflection.modulus);
    EXPECT_LT(predicted, 2.0 * second.reflection.modulus);
  }
  const LineRun third = RunLine("third", "--order 3" + cells, {}, low);
  ASSERT_EQ(third.transcript.status, 0) << third.transcript.err;
  ASSERT_TRUE(third.reflection.read);
  EXPECT_LT(third.reflection.modulus, 0.05);
  EXPECT_EQ(third.transcript.err, "");
}

// The warned line over a sweep of 1 to 6 GHz: the mesh's cut-off is the
// same at every frequency, and the warning names the frequencies of the
// sweep whose answer it spoils, not only the first. The answers in the band
// are off by more than those above it.
TEST(CoaxialLine, CutOffWarningNamesTheBandOfTheSweep)
{
  const double step = 2.0 * pi * 1.0e9;
  const auto sweep = [&](const fs::path& folder) {
    std::string text = ReadFile(folder / "coax.dat");
    const std::size_t at = text.find("SweepFrequency = Sweep(");
    ASSERT_NE(at, std::string::npos);
    std::ostringstream line;
    line.precision(17);
    line << "SweepFrequency = Sweep(" << step << ", " << 6.0 * step << ", " << step << ");";
    text.replace(at, text.find('\n', at) - at, line.str());
    std::ofstream(folder / "coax.dat") << text;
  };
  const fs::path folder = MakeFolder("band", {});
  ASSERT_EQ(RunGenerator("make_coax.py", "--order 2 --cells 2 16 2 --frequency 1e9", folder), 0);
  sweep(folder);
  const Transcript run = RunIn(folder, "coax");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::vector<double> > rows = GraphRows(folder / "S11.dat");
  ASSERT_EQ(rows.size(), 6u);
  for (const char* port : {"0", "1"})
  {
    const std::string head = std::string("warning: coaxial port ") + port +
                             ": the mesh of its faces gives the line a cut-off near ";
    const std::size_t at = run.err.find(head);
    ASSERT_NE(at, std::string::npos) << run.err;
    const std::string band = "from 1e+09 to 4e+09 Hz (4 of the 6 frequencies of the sweep from 1e+09 to 6e+09 Hz)";
    EXPECT_NE(run.err.find(band, at), std::string::npos) << run.err;
  }
  for (std::size_t i = 0; i < rows.size(); ++i)
  {
    ASSERT_GE(rows[i].size(), 3u);
    if (i < 4)
      EXPECT_GT(rows[i][2], 0.15) << rows[i][0];
    else
      EXPECT_LT(rows[i][2], 0.15) << rows[i][0];
  }
}

// A wall vertex off the circle of the others: the quarter's inner-conductor
// node 127 (radius 1.5 mm, 0.15 mm edges around) moved out radially. Its
// faces tilt by the distance over the edge, and the answer of the matched
// line with them (|S11| 0.056 in place, 0.097 at 15 um, 0.44 at 50 um); the
// run names the node and how far it lies off.
TEST(CoaxialLine, WallNodeOffTheSurfaceOfItsNeighboursIsWarnedAbout)
{
  struct Move
  {
    double distance;       // outwards, metres
    const char* text;      // the distance as the warning prints it; none in place
    double reflection;     // least |S11|
  };
  const Move moves[] = {{0.0, nullptr, 0.0}, {15e-6, "lies 1.5e-05 m off", 0.08}, {50e-6, "lies 5e-05 m off", 0.3}};
  for (const Move& move : moves)
  {
    SCOPED_TRACE(move.distance);
    const auto moveNode = [&](const fs::path& folder) {
      std::istringstream in(ReadFile(folder / "coax.dat"));
      std::string out;
      for (std::string line; std::getline(in, line);)
      {
        double p[3];
        if (std::sscanf(line.c_str(), "No[127] = P(%lf, %lf, %lf);", &p[0], &p[1], &p[2]) == 3)
        {
          const double r = std::hypot(p[0], p[1]);
          const double s = (r + move.distance) / r;
          std::ostringstream moved;
          moved.precision(17);
          moved << "No[127] = P(" << p[0] * s << ", " << p[1] * s << ", " << p[2] << ");";
          line = moved.str();
        }
        out += line + "\n";
      }
      std::ofstream(folder / "coax.dat") << out;
    };
    const LineRun run = RunLine("offwall", "--model quarter", moveNode);
    ASSERT_EQ(run.transcript.status, 0) << run.transcript.err;
    ASSERT_TRUE(run.reflection.read);
    EXPECT_GT(run.reflection.modulus, move.reflection);
    if (!move.text)
    {
      EXPECT_EQ(run.transcript.err, "");
      continue;
    }
    const std::string head = "warning: PEC: node 127 at (";
    const std::size_t at = run.transcript.err.find(head);
    ASSERT_NE(at, std::string::npos) << run.transcript.err;
    const std::size_t end = run.transcript.err.find('\n', at);
    const std::string warning = run.transcript.err.substr(at, end - at);
    EXPECT_NE(warning.find(move.text), std::string::npos) << warning;
    EXPECT_NE(warning.find("off the smooth surface of the wall's vertices around it"), std::string::npos)
        << warning;
  }
}

// The integers of every line of a data file that starts with the prefix.
std::vector<std::vector<long> > Statements(const std::string& text, const std::string& prefix)
{
  std::vector<std::vector<long> > lists;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
  {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    std::vector<long> ids;
    for (size_t i = prefix.size(); i < line.size();)
    {
      if (!std::isdigit(static_cast<unsigned char>(line[i])))
      {
        ++i;
        continue;
      }
      size_t used = 0;
      ids.push_back(std::stol(line.substr(i), &used));
      i += used;
    }
    lists.push_back(ids);
  }
  return lists;
}

// The number of equations of a second-order line whose wall nodes all keep
// their normal component free: three per node (vertex or edge node of a
// tetrahedron) less two per node of a wall face.
long SecondOrderSizeWithoutCorners(const LineRun& run)
{
  using Edge = std::pair<long, long>;
  auto edge = [](long a, long b) { return Edge(std::min(a, b), std::max(a, b)); };
  std::set<long> vertices, wallVertices;
  std::set<Edge> edges, wallEdges;
  for (const auto& t : Statements(run.volume, "VE("))
    for (int a = 0; a < 4; ++a)
    {
      vertices.insert(t[a]);
      for (int b = a + 1; b < 4; ++b) edges.insert(edge(t[a], t[b]));
    }
  for (const auto& f : Statements(run.mesh, "PEC"))
    for (int a = 0; a < 3; ++a)
    {
      wallVertices.insert(f[a]);
      wallEdges.insert(edge(f[a], f[(a + 1) % 3]));
    }
  const long nodes = static_cast<long>(vertices.size() + edges.size());
  const long wallNodes = static_cast<long>(wallVertices.size() + wallEdges.size());
  return 3 * nodes - 2 * wallNodes;
}

// The same line modelled in parts gives the whole line's answer to the
// solver's tolerance: the half and the quarter with magnetic walls on their
// symmetry planes, the line cut through its axis and tied by contact, and
// the 90-degree sector tied by the rotational periodic pair. The nodes on a
// symmetry plane or a seam get the wall normal the whole surface gives them;
// when they saw only their own side, the quarter reflected -4 dB where the
// whole line reflects below -19 dB, and the sector transmitted nothing. A
// symmetric ring (its cells mirrored in every other quarter) is what the
// symmetry planes cut; the periodic sector repeats the plain ring's cells.
// The contact partners are one node to rounding: when the region y < 0
// writes its copies of the cut one unit in the last place off and its walls
// the other way round, the orientation pass still turns its walls to match
// the other region's across the cut (compared for exact equality, the two
// halves stayed opposite and the line reflected everything).
TEST(CoaxialLine, PartsOfTheLineGiveTheWholeLine)
{
  struct Part
  {
    const char* name;
    const char* whole;  // generator arguments of the whole line
    const char* part;   // of the part
  };
  const Part parts[] = {
      {"half, order 2", "--order 2 --cells 2 16 2 --symmetric",
       "--order 2 --cells 2 8 2 --symmetric --model half"},
      {"quarter, order 2", "--order 2 --cells 2 16 2 --symmetric",
       "--order 2 --cells 2 4 2 --symmetric --model quarter"},
      {"quarter, order 3", "--order 3 --cells 2 16 2 --symmetric",
       "--order 3 --cells 2 4 2 --symmetric --model quarter"},
      {"half, order 3", "--order 3 --cells 2 16 2 --symmetric",
       "--order 3 --cells 2 8 2 --symmetric --model half"},
      {"contact, order 2", "--order 2 --cells 2 16 2", "--order 2 --cells 2 16 2 --model contact"},
      {"contact, order 3", "--order 3 --cells 2 16 2", "--order 3 --cells 2 16 2 --model contact"},
      {"contact, rounded cut, lower walls reversed", "--order 2 --cells 2 16 2",
       "--order 2 --cells 2 16 2 --model contact --rounded-cut --reverse-lower"},
      {"sector, order 2", "--order 2 --cells 2 16 2", "--order 2 --cells 2 4 2 --model sector"},
  };
  std::map<std::string, LineRun> wholes;  // each whole line runs once
  for (const Part& p : parts)
  {
    SCOPED_TRACE(p.name);
    if (!wholes.count(p.whole)) wholes[p.whole] = RunLine("whole", p.whole);
    const LineRun& whole = wholes[p.whole];
    const LineRun part = RunLine("part", p.part);
    ASSERT_EQ(part.transcript.status, 0) << part.transcript.err;
    ASSERT_TRUE(whole.reflection.read && whole.transmission.read);
    ASSERT_TRUE(part.reflection.read && part.transmission.read);
    EXPECT_LT(whole.reflection.modulus, 0.12);
    EXPECT_LT(std::abs(Value(part.reflection) - Value(whole.reflection)), 1e-6);
    EXPECT_LT(std::abs(Value(part.transmission) - Value(whole.transmission)), 1e-6);
  }
}

// A line whose conductors are hexagons (neighbouring facets 60 degrees
// apart) is a smooth wall at every vertex line, whichever way the mesh is
// turned about the axis: congruent nodes are decided alike, no wall node has
// its normal component fixed, and the answer does not change with the turn.
// With the threshold at exactly 60 degrees, rounding fixed 0 to 5 of the 5
// nodes of a vertex line, differently for every turn.
TEST(CoaxialLine, CongruentNodesOfAHexagonalLineAreTreatedAlike)
{
  const LineRun first = RunLine("hexagon", "--order 2 --cells 2 6 4");
  ASSERT_EQ(first.transcript.status, 0) << first.transcript.err;
  ASSERT_TRUE(first.reflection.read && first.transmission.read);
  EXPECT_EQ(ProblemSize(first), SecondOrderSizeWithoutCorners(first));
  for (const char* turn : {"10", "30", "77"})
  {
    SCOPED_TRACE(turn);
    const LineRun turned = RunLine("hexagon", std::string("--order 2 --cells 2 6 4 --turn ") + turn);
    ASSERT_EQ(turned.transcript.status, 0) << turned.transcript.err;
    EXPECT_EQ(ProblemSize(turned), ProblemSize(first));
    EXPECT_LT(std::abs(Value(turned.reflection) - Value(first.reflection)), 1e-6);
    EXPECT_LT(std::abs(Value(turned.transmission) - Value(first.transmission)), 1e-6);
  }
}

// An irregular triangulation of the conductors' hexagonal cylinders, as a
// mesher writes one (layers turned by half a cell against each other, every
// vertex moved at random): neighbouring wall faces meet within 40 degrees,
// but at some vertices two faces that share no edge are 67.6 degrees apart,
// past the sharp-edge angle of 66. The wall is smooth: no node has its
// normal component fixed (the same number of equations as the regular
// twisted mesh), and the line transmits. When every pair of faces at a
// vertex decided, those vertices were fixed fully and the line reflected.
TEST(CoaxialLine, IrregularWallTriangulationIsASmoothWall)
{
  const LineRun regular = RunLine("regular", "--order 3 --cells 2 6 4 --length 0.02 --twist");
  const LineRun irregular =
      RunLine("irregular", "--order 3 --cells 2 6 4 --length 0.02 --twist --jitter 20");
  ASSERT_EQ(irregular.transcript.status, 0) << irregular.transcript.err;
  ASSERT_TRUE(irregular.reflection.read && irregular.transmission.read);
  EXPECT_EQ(ProblemSize(irregular), ProblemSize(regular));
  EXPECT_LT(irregular.reflection.modulus, 0.35);
  EXPECT_GT(irregular.transmission.modulus, 0.93);
}

// A wall face given twice, in the same or the other vertex order, is the
// same wall: the run warns once per such face, naming the statement, its
// file and line, and gives the answer of the line without the copies to the
// last digit. When the orientation pass took a reversed copy as a second
// face, it turned one copy against the other and the build stopped on a
// zero normal at a generated node.
TEST(CoaxialLine, WallFaceGivenTwiceIsUsedOnce)
{
  const std::string arguments = "--order 2 --cells 2 16 2";
  const LineRun plain = RunLine("plain", arguments);
  std::vector<std::string> expected;
  const LineRun doubled = RunLine("doubled", arguments, [&](const fs::path& folder) {
    std::istringstream in(ReadFile(folder / "coax.dat"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::vector<size_t> walls;
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].compare(0, 4, "PEC ") == 0) walls.push_back(i);
    ASSERT_GT(walls.size(), 10u);
    int a = 0, b = 0, c = 0;
    ASSERT_EQ(std::sscanf(lines[walls[0]].c_str(), "PEC = Wall([%d, %d, %d]);", &a, &b, &c), 3);
    int d = 0, e = 0, f = 0;
    ASSERT_EQ(std::sscanf(lines[walls[9]].c_str(), "PEC = Wall([%d, %d, %d]);", &d, &e, &f), 3);
    // The first face again right after it, reversed; the tenth face twice
    // more after the last wall, as it was.
    const std::string reversed = "PEC = Wall([" + std::to_string(a) + ", " + std::to_string(c) + ", " +
                                 std::to_string(b) + "]);";
    const std::string again = lines[walls[9]];
    lines.insert(lines.begin() + static_cast<long>(walls.back()) + 1, {again, again});
    lines.insert(lines.begin() + static_cast<long>(walls[0]) + 1, reversed);
    std::ofstream out(folder / "coax.dat", std::ios::binary);
    for (const std::string& line : lines) out << line << "\n";
    // Line numbers from 1; the reversed copy moved the later lines down by one.
    expected.push_back("warning: PEC([" + std::to_string(a) + ", " + std::to_string(c) + ", " +
                       std::to_string(b) + "]) in coax.dat, line " + std::to_string(walls[0] + 2) +
                       ": the PEC face of nodes " + std::to_string(a) + ", " + std::to_string(c) +
                       ", " + std::to_string(b) +
                       " is given twice; a face given twice is the same wall, it is used once");
    expected.push_back("warning: PEC([" + std::to_string(d) + ", " + std::to_string(e) + ", " +
                       std::to_string(f) + "]) in coax.dat, line " + std::to_string(walls.back() + 3) +
                       ": the PEC face of nodes " + std::to_string(d) + ", " + std::to_string(e) +
                       ", " + std::to_string(f) +
                       " is given twice; a face given twice is the same wall, it is used once");
  });
  ASSERT_EQ(plain.transcript.status, 0) << plain.transcript.err;
  ASSERT_EQ(doubled.transcript.status, 0) << doubled.transcript.err;
  ASSERT_EQ(expected.size(), 2u);
  EXPECT_EQ(doubled.transcript.err, expected[0] + "\n" + expected[1] + "\n");
  ASSERT_TRUE(plain.reflection.read && doubled.reflection.read);
  ASSERT_TRUE(plain.transmission.read && doubled.transmission.read);
  EXPECT_EQ(ProblemSize(doubled), ProblemSize(plain));
  for (const auto& pair : {std::make_pair(plain.reflection, doubled.reflection),
                           std::make_pair(plain.transmission, doubled.transmission)})
  {
    EXPECT_EQ(pair.first.decibels, pair.second.decibels);
    EXPECT_EQ(pair.first.modulus, pair.second.modulus);
    EXPECT_EQ(pair.first.phase, pair.second.phase);
  }
}

// One middle node of the outer wall moved off its edge (3 m out, 1 mm out)
// or into the filling so that its element folds: the run stops at the
// element's VEQ statement, naming the element, the node, the file and the
// line. Before the check the 3 m and the 0.5 mm moves stopped at the
// element's VE line as tangled, naming no node, and the 1 mm move ran to the
// end with a wrong answer (|S11| 0.073 against 0.028) and only the warning
// that the port parameters' energy is above 1. The coarsest curved line
// (six cells around, 60 degrees of arc per wall edge, turned) passes.
TEST(CoaxialLine, CurvedElementsOffTheirEdgesStopTheRun)
{
  const double outer = 0.0035;
  struct Move
  {
    const char* name;
    std::function<std::array<double, 3>(double, double, double)> to;
    const char* error;
  };
  const auto radial = [](double x, double y, double z, double by) {
    const double r = std::hypot(x, y);
    return std::array<double, 3>{x * (r + by) / r, y * (r + by) / r, z};
  };
  const Move moves[] = {
      {"3 m out", [](double x, double, double z) { return std::array<double, 3>{x, 3.0, z}; },
       "m from the middle of the edge, more than half the edge's length"},
      {"1 mm out", [&](double x, double y, double z) { return radial(x, y, z, 0.001); },
       "m from the middle of the edge, more than half the edge's length"},
      {"0.5 mm in", [&](double x, double y, double z) { return radial(x, y, z, -0.0005); },
       "folds: its Jacobian determinant is"},
  };
  for (const Move& move : moves)
  {
    SCOPED_TRACE(move.name);
    int moved = 0;
    const LineRun run = RunLine("folded", "--curved", [&](const fs::path& folder) {
      std::istringstream in(ReadFile(folder / "coax.dat"));
      std::string text, line;
      bool middles = false;
      while (std::getline(in, line))
      {
        middles = middles || line.find("Mid-edge nodes") != std::string::npos;
        int id = 0;
        double x = 0.0, y = 0.0, z = 0.0;
        // The first middle node on the outer wall at z = 0.
        if (middles && moved == 0 && std::sscanf(line.c_str(), "No[%d] = P(%lf, %lf, %lf);", &id, &x, &y, &z) == 4 &&
            z == 0.0 && std::abs(std::hypot(x, y) - outer) < 1e-9)
        {
          const std::array<double, 3> p = move.to(x, y, z);
          std::ostringstream written;
          written.precision(17);
          written << "No[" << id << "] = P(" << p[0] << ", " << p[1] << ", " << p[2] << ");";
          line = written.str();
          moved = id;
        }
        text += line + "\n";
      }
      std::ofstream(folder / "coax.dat", std::ios::binary) << text;
    });
    ASSERT_NE(moved, 0);
    EXPECT_EQ(run.transcript.status, 1) << run.transcript.err;
    const std::string& err = run.transcript.err;
    EXPECT_EQ(err.rfind("error: VEQ: the curved tetrahedron of nodes ", 0), 0u) << err;
    EXPECT_NE(err.find(move.error), std::string::npos) << err;
    EXPECT_NE(err.find(" in coax-6.dat, line "), std::string::npos) << err;
    EXPECT_NE(err.find(std::to_string(moved)), std::string::npos) << err;
  }
  const Case coarse = {"curved order 2, 2 x 6, turned", "--curved --cells 2 6 2 --turn 17", 1.0, 0.08, 0.2, 3e-3};
  ExpectMatchedLine(coarse, RunLine("coarse", Arguments(coarse)));
}


// Flat second-order elements read from VEQ lists whose middle nodes lie on
// the walls' arcs: a flat element takes those nodes at the middles of its
// edges, and the line gives the answer of the same mesh made by the
// high-order node pass (|S11| 0.1309). The cut-off estimate took them on the
// arcs and warned of |S11| 0.70; it takes them where the elements do.
TEST(CoaxialLine, FlatElementsOfCurvedNodesAreTheFlatLine)
{
  const LineRun flat = RunLine("flat", "");
  const LineRun read = RunLine("flat-veq", "--curved", [](const fs::path& folder) {
    std::string mesh = ReadFile(folder / "coax.dat");
    const std::string curved = "ProblemType = QE;";
    mesh.replace(mesh.find(curved), curved.size(), "ProblemType = 2nd;");
    std::ofstream(folder / "coax.dat", std::ios::binary) << mesh;
  });
  ASSERT_EQ(read.transcript.status, 0) << read.transcript.err;
  EXPECT_EQ(read.transcript.err.find("warning"), std::string::npos) << read.transcript.err;
  ASSERT_TRUE(flat.reflection.read && read.reflection.read);
  EXPECT_NEAR(read.reflection.modulus, flat.reflection.modulus, 1e-4);
  EXPECT_NEAR(read.transmission.modulus, flat.transmission.modulus, 1e-4);
}

// A bead of eps_r over 10 < z < 20 mm of a curved line 30 mm long, its
// faces across the line: the TEM field runs along them, and the line
// reflects as a slab of a TEM line, S11 = r (1 - q) / (1 - r^2 q) e^(2j k0
// 10 mm), r = (1 - n) / (1 + n), q = e^(2j k0 n 10 mm). The copies of the
// bead's interface vertices took straight middle nodes on their edges,
// while the VEQ statements gave them on the walls' arcs: |S11| 0.47 for
// eps_r 1.001 (exact 0.0004) and 0.086 for 2.2 (exact 0.375) on 3 x 24 x 6
// cells; the copies now keep the given nodes (0.0027 and 0.378).
TEST(CoaxialLine, CurvedLineWithABeadReflectsAsASlab)
{
  const double start = 0.01, end = 0.02;
  for (const double epsR : {1.001, 2.2})
  {
    SCOPED_TRACE(epsR);
    const auto bead = [&](const fs::path& folder) {
      std::map<int, double> z;
      std::string mesh = ReadFile(folder / "coax.dat");
      {
        std::istringstream in(mesh);
        std::string line;
        int id = 0;
        double x = 0.0, y = 0.0, at = 0.0;
        while (std::getline(in, line))
          if (std::sscanf(line.c_str(), "No[%d] = P(%lf, %lf, %lf);", &id, &x, &y, &at) == 4) z[id] = at;
      }
      // The elements whose centroid lies in the bead take its property.
      for (const char* file : {"coax-1.dat", "coax-6.dat"})
      {
        std::istringstream in(ReadFile(folder / file));
        std::string text, line;
        while (std::getline(in, line))
        {
          int v[4] = {0, 0, 0, 0};
          if (std::sscanf(line.c_str(), "VE(%d, %d, %d, %d, 1);", &v[0], &v[1], &v[2], &v[3]) == 4 ||
              std::sscanf(line.c_str(), "VEQ = Tetra([%d, %d, %d, %d,", &v[0], &v[1], &v[2], &v[3]) == 4)
          {
            const double centre = (z[v[0]] + z[v[1]] + z[v[2]] + z[v[3]]) / 4.0;
            const std::size_t last = line.rfind(", 1");
            if (centre > start && centre < end && last != std::string::npos) line.replace(last, 3, ", 4");
          }
          text += line + "\n";
        }
        std::ofstream(folder / file, std::ios::binary) << text;
      }
      std::ostringstream material;
      material.precision(17);
      material << "PROPERTIES[4].REAL_ELECTRIC_PERMITTIVITY = " << epsR
               << ";\nPROPERTIES[4].REAL_MAGNETIC_PERMEABILITY = 1.0;\n";
      std::ofstream(folder / "coax.dat", std::ios::binary)
          << Replaced(mesh, "ProblemType = E3D;", material.str() + "ProblemType = E3D;");
    };
    const LineRun run = RunLine("bead", "--curved --cells 3 24 6 --length 0.03", bead);
    ASSERT_EQ(run.transcript.status, 0) << run.transcript.err;
    EXPECT_EQ(run.transcript.err, "");
    ASSERT_TRUE(run.reflection.read);
    const double k0 = 2.0 * pi * frequency / speedOfLight, n = std::sqrt(epsR);
    const double r = (1.0 - n) / (1.0 + n);
    const std::complex<double> q = std::polar(1.0, 2.0 * k0 * n * (end - start));
    const std::complex<double> exact = r * (1.0 - q) / (1.0 - r * r * q) * std::polar(1.0, 2.0 * k0 * start);
    // The empty line reflects 0.0026 on these cells, and its phase is off
    // by 0.07 rad with the bead of 2.2.
    EXPECT_NEAR(run.reflection.modulus, std::abs(exact), 0.01);
    if (epsR > 2.0)
    {
      EXPECT_LT(std::abs(std::arg(Value(run.reflection) / exact)), 0.15);
    }
  }
}

// A converter that keeps gmsh's ten-node order swaps the middle nodes of the
// last two edges. Flat second-order elements never look at where the middle
// nodes are, and the line gave |S11| 0.99 against 0.13 without a word: they
// now stop at the first edge that two VEQ lines give different middle nodes,
// naming the edge and both nodes. The curved elements stop at the first
// element, which folds. Both messages give the order VEQ takes against
// gmsh's.
TEST(CoaxialLine, TenNodesInAnotherOrderStopTheRun)
{
  const std::pair<const char*, const char*> cases[] = {
      {"QE", "error: VEQ: the curved tetrahedron of nodes 1, 2, 5, 53 folds"},
      {"2nd", "error: VEQ: the edge of nodes "}};
  for (const auto& c : cases)
  {
    const char* elements = c.first;
    const char* error = c.second;
    SCOPED_TRACE(elements);
    const LineRun run = RunLine("swapped", "--curved", [&](const fs::path& folder) {
      std::string mesh = ReadFile(folder / "coax.dat");
      const std::string curved = "ProblemType = QE;";
      mesh.replace(mesh.find(curved), curved.size(), std::string("ProblemType = ") + elements + ";");
      std::ofstream(folder / "coax.dat", std::ios::binary) << mesh;
      std::istringstream in(ReadFile(folder / "coax-6.dat"));
      std::string text, line;
      while (std::getline(in, line))
      {
        std::vector<std::string> items;
        const std::size_t open = line.find("VEQ = Tetra([");
        if (open == 0)
        {
          std::istringstream list(line.substr(13, line.find("]") - 13));
          for (std::string item; std::getline(list, item, ',');) items.push_back(item);
          std::swap(items[8], items[9]);
          line = "VEQ = Tetra([";
          for (std::size_t i = 0; i < items.size(); ++i) line += (i ? "," : "") + items[i];
          line += "]);";
        }
        text += line + "\n";
      }
      std::ofstream(folder / "coax-6.dat", std::ios::binary) << text;
    });
    const std::string& err = run.transcript.err;
    EXPECT_EQ(run.transcript.status, 1) << err;
    EXPECT_EQ(err.rfind(error, 0), 0u) << err;
    if (std::string(elements) == "2nd")
    {
      EXPECT_NE(err.find("in an earlier VEQ statement, "), std::string::npos) << err;
    }
    EXPECT_NE(err.find(" in coax-6.dat, line "), std::string::npos) << err;
    EXPECT_NE(err.find("1-4, 2-4, 3-4 (gmsh's ten-node tetrahedron swaps the last two)"), std::string::npos)
        << err;
  }
}

#endif

}  // namespace
