// Re-entrant edges of conducting walls, on data sets written by
// examples/make_discontinuity.py (a WR-90 E-plane step and a capacitive
// iris) and the straight guides and lines of the other generators. The
// field is singular along such an edge: held at zero there, nodal elements
// converge to a wrong limit, and the build warns; with the edge's nodes
// singular and two layers around them the step converges to the
// edge-element reference S11 = 0.088 + 0.352j.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/RunProgram.h"

namespace fs = std::filesystem;

namespace
{

#ifdef QUENVAR_PYTHON3

using namespace apptest;

const fs::path examples = fs::path(QUENVAR_SOURCE_DIR) / "examples";
const std::complex<double> stepReference(0.088, 0.352);

struct GuideRun
{
  Transcript transcript;
  std::complex<double> s11;
  bool read = false;
  std::set<int> singularCandidates;  // the re-entrant vertices the generator knows
};

// The single row of an S-parameter graph file as a complex number.
bool ReadRow(const fs::path& path, std::complex<double>& value)
{
  const std::vector<std::vector<double> > rows = GraphRows(path);
  if (rows.empty() || rows[0].size() < 4) return false;
  value = std::polar(rows[0][2], rows[0][3]);
  return true;
}

// The ids of the "No[id].Sg.Fix(...)" statements of a data file.
std::set<int> SingularIds(const std::string& text)
{
  std::set<int> ids;
  for (std::size_t at = text.find("].Sg.Fix"); at != std::string::npos; at = text.find("].Sg.Fix", at + 1))
  {
    const std::size_t open = text.rfind("No[", at);
    if (open != std::string::npos && open + 3 < at &&
        text.find_first_not_of("0123456789", open + 3) == at)
      ids.insert(std::stoi(text.substr(open + 3, at - open - 3)));
  }
  return ids;
}

// The node ids a re-entrant edge warning names: those of a coarse mesh
// along the edges, or of a polygon's sharp corners.
std::set<int> NamedIds(const std::string& err)
{
  std::set<int> ids;
  std::size_t start = err.find("edges of the walls (nodes ");
  std::size_t end = std::string::npos;
  if (start != std::string::npos)
    end = err.find(')', start);
  else if ((start = err.find("degrees around them): ")) != std::string::npos)
  {
    start += 20;
    end = err.find(';', start);
  }
  else
    return ids;
  end = std::min(end, err.find(" and ", start));
  const std::string list = err.substr(start, end - start);
  for (std::size_t at = list.find_first_of("0123456789"); at != std::string::npos;)
  {
    const std::size_t next = list.find_first_not_of("0123456789", at);
    ids.insert(std::stoi(list.substr(at, next - at)));
    at = next == std::string::npos ? next : list.find_first_of("0123456789", next);
  }
  return ids;
}

void Remove(const fs::path& folder)
{
  fs::remove_all(folder);
  fs::remove(folder.string() + ".out");
  fs::remove(folder.string() + ".err");
}

// Writes a data set with one of the generator scripts, runs it and removes
// the folder. The generator's singular candidates are those of the same
// arguments with --singular added.
GuideRun RunScript(const std::string& script, const std::string& name, const std::string& arguments)
{
  const fs::path folder = UniqueFolder("reentrant");
  GuideRun run;
  if (RunGenerator(script, arguments, folder) == 0)
  {
    run.transcript = RunIn(folder, name);
    run.read = ReadRow(folder / "S11.dat", run.s11);
  }
  Remove(folder);
  return run;
}

GuideRun RunDiscontinuity(const std::string& arguments)
{
  GuideRun run = RunScript("make_discontinuity.py", "guide", arguments);
  const fs::path marked = UniqueFolder("reentrant-marked");
  if (RunGenerator("make_discontinuity.py", arguments + " --singular 2", marked) == 0)
    run.singularCandidates = SingularIds(ReadFile(marked / "guide.dat"));
  Remove(marked);
  return run;
}

// Runs the data set of the folder and reads its S11 and S21, then removes
// the folder; `read` tells whether both graph files held a row.
Transcript RunAndRead(const fs::path& folder, const std::string& name, std::complex<double>& s11,
                      std::complex<double>& s21, bool& read)
{
  const Transcript run = RunIn(folder, name);
  read = ReadRow(folder / "S11.dat", s11) && ReadRow(folder / "S12.dat", s21);
  Remove(folder);
  return run;
}

// A fresh folder holding the data set files of tests/data/<data>.
fs::path CopyOfTestData(const char* data, const char* prefix)
{
  const fs::path folder = UniqueFolder(prefix);
  fs::create_directories(folder);
  for (const auto& entry : fs::directory_iterator(fs::path(QUENVAR_TEST_DATA) / data))
    if (entry.path().extension() == ".dat") fs::copy_file(entry.path(), folder / entry.path().filename());
  return folder;
}

// The step and the capacitive iris come to the edge-element answers on the
// same meshes with no marking (before the weighted divergence term, |S11|
// 0.82 and 0.80 for the step, |S21| 0.097 for the iris): the step within
// 0.016 at 8 cells across b and 0.006 at 16, the iris within 0.011 in
// |S11| and 0.004 in |S21| at 16. The step is silent; the iris's solved
// field keeps a divergence of 0.34 k |E| next to each rim, where every
// model within 0.016 of edge elements kept 0.26 or less, and the run says
// its answer may not have converged there. Marked singular, the edge's
// elements take the weight too and give the same answer, in 558 QMR
// iterations against 4,243 with the term switched off there. At 4 cells the
// weight's reach spans fewer than 3 cells, and the build says so.
TEST(ReentrantEdges, StepAndIrisComeToEdgeElementsWithoutMarking)
{
  const std::complex<double> irisS11(0.310, 0.0), irisS21(0.951, 0.0);
  struct Case
  {
    const char* arguments;
    double within;  // of the reference S11 (the step) or in |S11| and |S21| (the iris)
  };
  const Case steps[] = {{"--kind step --threads 2 --cells 8", 0.03}, {"--kind step --threads 2 --cells 16", 0.01}};
  std::complex<double> eight;
  for (const Case& c : steps)
  {
    SCOPED_TRACE(c.arguments);
    const GuideRun run = RunDiscontinuity(c.arguments);
    ASSERT_EQ(run.transcript.status, 0) << run.transcript.err;
    ASSERT_TRUE(run.read);
    EXPECT_LT(std::abs(run.s11 - stepReference), c.within) << run.s11;
    EXPECT_EQ(run.transcript.err, "");
    if (&c == steps) eight = run.s11;
  }
  const GuideRun marked = RunDiscontinuity("--kind step --threads 2 --cells 8 --singular 2.5");
  ASSERT_EQ(marked.transcript.status, 0) << marked.transcript.err;
  ASSERT_TRUE(marked.read);
  EXPECT_LT(std::abs(marked.s11 - eight), 1e-6) << marked.s11 << " against " << eight;
  EXPECT_EQ(marked.transcript.err, "");

  const fs::path folder = UniqueFolder("reentrant-iris");
  ASSERT_EQ(RunGenerator("make_discontinuity.py", "--kind iris --threads 2 --cells 16", folder), 0);
  std::complex<double> s11, s21;
  bool read = false;
  const Transcript iris = RunAndRead(folder, "guide", s11, s21, read);
  ASSERT_EQ(iris.status, 0) << iris.err;
  ASSERT_TRUE(read);
  EXPECT_NEAR(std::abs(s11), std::abs(irisS11), 0.03);
  EXPECT_NEAR(std::abs(s21), std::abs(irisS21), 0.02);
  // Each of the four rims, a group of its own on this mesh, keeps 0.34.
  EXPECT_EQ(Count(iris.err, "the answer near them may not have converged at 1e+10 Hz: the solved field keeps a "
                            "divergence of 0.34"),
            4u)
      << iris.err;

  const GuideRun coarse = RunDiscontinuity("--kind step --threads 2 --cells 4");
  ASSERT_EQ(coarse.transcript.status, 0);
  EXPECT_NE(coarse.transcript.err.find("which the mesh spans with 1.88728 cells of 0.00278098 m; cells of "
                                       "0.00174949 m or less next to them would put 3 across it"),
            std::string::npos)
      << coarse.transcript.err;
}

// A bend meshed by gmsh (tests/data/bend_mitred_lc1.5): its inner corner is
// a re-entrant edge. With the full divergence term |S21| was 0.24 and |S11|
// 0.97 at 10 GHz; weighted it is within 0.002 of edge elements on the same
// mesh in |S21| and 2.1 degrees in phase, and |S11| 0.033 against 0.016:
// 0.037 off in the complex S21. Its solved field keeps a divergence of
// 0.34 k |E| next to the edge, and the run says the answer may not have
// converged there.
TEST(ReentrantEdges, MeshersBendComesToEdgeElements)
{
  const fs::path folder = CopyOfTestData("bend_mitred_lc1.5", "reentrant-bend");
  std::complex<double> s11, s21;
  bool read = false;
  const Transcript run = RunAndRead(folder, "bend", s11, s21, read);
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(read);
  const std::complex<double> edgeS21 = std::polar(0.999875, 158.530 * 3.14159265358979323846 / 180.0);
  EXPECT_NEAR(std::abs(s21), std::abs(edgeS21), 0.01);
  EXPECT_LT(std::abs(std::arg(s21 / edgeS21)) * 180.0 / 3.14159265358979323846, 3.0) << s21;
  EXPECT_LT(std::abs(s11), 0.05) << s11;
  EXPECT_NE(run.err.find("the solved field keeps a divergence of 0.3359"), std::string::npos) << run.err;
}

// A capacitive post meshed by gmsh (tests/data/post_lc2): the circle of its
// tip is a re-entrant edge the field crosses, spanned by 3.5 cells across
// the weight's reach, so the cell count passed it and the run was silent,
// 0.12 off edge elements in the complex S21. Its solved field keeps a
// divergence of 0.53 k |E| next to the edge, and the run says so.
TEST(ReentrantEdges, MeshersPostIsWarnedFromItsSolvedField)
{
  const fs::path folder = CopyOfTestData("post_lc2", "reentrant-post");
  std::complex<double> s11, s21;
  bool read = false;
  const Transcript run = RunAndRead(folder, "post", s11, s21, read);
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(read);
  ASSERT_NE(run.err.find("may not have converged"), std::string::npos) << run.err;
  const std::string said = "the answer near them may not have converged at 1e+10 Hz: the solved field keeps a "
                           "divergence of ";
  const std::size_t at = run.err.find(said);
  ASSERT_NE(at, std::string::npos) << run.err;
  EXPECT_GE(std::stod(run.err.substr(at + said.size())), 0.28) << run.err;
}

// The S11 rows of a run of the folder's data set with its sweep set to
// start..end GHz in steps of 1 GHz, as complex numbers.
std::vector<std::complex<double> > SweepS11(const fs::path& folder, double startGHz, double endGHz)
{
  const double toOmega = 2.0 * 3.14159265358979323846e9;
  std::ostringstream sweep;
  sweep.precision(17);
  sweep << "SweepFrequency = Sweep(" << startGHz * toOmega << ", " << (endGHz + 0.5) * toOmega << ", "
        << toOmega << ");";
  const std::string text = ReadFile(folder / "guide.dat");
  const std::size_t at = text.find("SweepFrequency = ");
  const std::size_t end = text.find('\n', at);
  std::ofstream(folder / "guide.dat") << text.substr(0, at) << sweep.str() << text.substr(end);
  std::vector<std::complex<double> > s11;
  const Transcript run = RunIn(folder, "guide");
  EXPECT_EQ(run.status, 0) << run.err;
  for (const std::vector<double>& row : GraphRows(folder / "S11.dat"))
    if (row.size() >= 4) s11.push_back(std::polar(row[2], row[3]));
  return s11;
}

// Gives the volume elements whose vertices all lie in the box [low, high]
// the material eps_r 10 (property 9); returns how many.
int MakeDielectricBead(const fs::path& folder, const double low[3], const double high[3])
{
  std::string data = ReadFile(folder / "guide.dat");
  std::map<int, std::array<double, 3> > nodes;
  for (std::size_t at = data.find("No["); at != std::string::npos; at = data.find("No[", at + 1))
  {
    std::array<double, 3> x{};
    int id = 0;
    if (std::sscanf(data.c_str() + at, "No[%d] = P(%lf, %lf, %lf)", &id, &x[0], &x[1], &x[2]) == 4)
      nodes[id] = x;
  }
  const std::string material = "PROPERTIES[1].REAL_MAGNETIC_PERMEABILITY = 1.0;";
  data.insert(data.find(material) + material.size(),
              "\nPROPERTIES[9].REAL_ELECTRIC_PERMITTIVITY = 10.0;\nPROPERTIES[9].REAL_MAGNETIC_PERMEABILITY = 1.0;");
  std::ofstream(folder / "guide.dat") << data;
  std::istringstream in(ReadFile(folder / "guide-1.dat"));
  std::ostringstream out;
  int changed = 0;
  for (std::string line; std::getline(in, line);)
  {
    int v[4], property = 0;
    bool inside = std::sscanf(line.c_str(), "VE(%d, %d, %d, %d, %d);", &v[0], &v[1], &v[2], &v[3], &property) == 5;
    for (int i = 0; inside && i < 4; ++i)
      for (int c = 0; c < 3; ++c)
        inside = inside && nodes[v[i]][c] >= low[c] - 1e-9 && nodes[v[i]][c] <= high[c] + 1e-9;
    if (inside)
    {
      line = "VE(" + std::to_string(v[0]) + ", " + std::to_string(v[1]) + ", " + std::to_string(v[2]) + ", " +
             std::to_string(v[3]) + ", 9);";
      ++changed;
    }
    out << line << '\n';
  }
  std::ofstream(folder / "guide-1.dat") << out.str();
  return changed;
}

// Every step of a sweep is judged: on 4 cells across b the weight's reach
// spans fewer than 3 cells at every step from 8 to 12 GHz, and the one
// warning names them all (the first step alone before).
TEST(ReentrantEdges, SweepWarnsOnceNamingEveryStep)
{
  const fs::path folder = UniqueFolder("reentrant-sweep-warned");
  ASSERT_EQ(RunGenerator("make_discontinuity.py", "--kind step --threads 2 --cells 4", folder), 0);
  const std::vector<std::complex<double> > sweep = SweepS11(folder, 8.0, 12.0);
  const std::string err = ReadFile(folder.string() + ".err");
  Remove(folder);
  ASSERT_EQ(sweep.size(), 5u);
  EXPECT_EQ(Count(err, "may not have converged"), 1u) << err;
  EXPECT_NE(err.find("may not have converged at 8e+09, 9e+09, 1e+10, 1.1e+10 and 1.2e+10 Hz: the solved field "
                     "keeps a divergence of "),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("cells of 0.00145791 m or less next to them would put 3 across it at every step"),
            std::string::npos)
      << err;
}

// Each connected group of edges is judged on its own. A capacitive post
// between two inductive irises (tests/data/post_irises_lc2, 8.5 GHz):
// judged over all edges at once, the irises' field, which runs along their
// rims, hid the post's, and the run was silent while |S21| was 0.127 for
// edge elements' 0.113 (GetDP on the same mesh); the post's tip keeps a
// divergence of 0.54 k |E| and is warned, the irises are not. A round
// inductive post from gmsh (tests/data/inductive_post_lc2, 10 GHz), whose
// triangulated facets crease across the field too, keeps 0.033 k |E| next
// to them at 2.7 cells across the reach and is within 0.01 of edge
// elements: it is silent (warned for its cells before).
TEST(ReentrantEdges, EachGroupOfEdgesIsJudgedOnItsOwn)
{
  std::complex<double> s11, s21;
  bool read = false;
  const fs::path folder = CopyOfTestData("post_irises_lc2", "reentrant-post-irises");
  const std::string data = ReadFile(folder / "post.dat");
  const Transcript run = RunAndRead(folder, "post", s11, s21, read);
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(read);
  EXPECT_GT(std::abs(s21) - 0.1135, 0.01) << s21;
  EXPECT_EQ(Count(run.err, "may not have converged"), 1u) << run.err;
  EXPECT_NE(run.err.find("may not have converged at 8.5e+09 Hz: the solved field keeps a divergence of 0.54"),
            std::string::npos)
      << run.err;
  // The named nodes lie on the post (its tip and its faceted side), not on
  // the irises.
  const std::set<int> named = NamedIds(run.err);
  ASSERT_FALSE(named.empty()) << run.err;
  for (int id : named)
  {
    const std::string node = "No[" + std::to_string(id) + "] = P(";
    const std::size_t at = data.find(node);
    ASSERT_NE(at, std::string::npos) << id;
    double x = 0.0, y = 0.0, z = 0.0;
    ASSERT_EQ(std::sscanf(data.c_str() + at + node.size(), "%lf, %lf, %lf", &x, &y, &z), 3) << id;
    EXPECT_LT(std::hypot(x - 0.02286 / 2, z), 0.001 + 1e-9) << id;
  }

  const fs::path post = CopyOfTestData("inductive_post_lc2", "reentrant-inductive-post");
  const Transcript inductive = RunAndRead(post, "post", s11, s21, read);
  ASSERT_EQ(inductive.status, 0) << inductive.err;
  ASSERT_TRUE(read);
  EXPECT_LT(std::abs(s21 - std::polar(0.528022, 31.839 * 3.14159265358979323846 / 180.0)), 0.01) << s21;
  EXPECT_EQ(inductive.err.find("re-entrant"), std::string::npos) << inductive.err;
}

// The weight's reach comes from each step's own frequency and the material
// at the edge. A step inside an 8-12 GHz sweep gives the answer it gives
// alone (with the reach of the sweep's top for every step, the 8 GHz answer
// moved by 0.107 and the 10 GHz one by 0.06). A bead of eps_r 10 by the
// side wall, 10 mm past the step, where the TE10 field is weak, moves S11
// by its physics, 6e-4 (0.43 when the densest material anywhere set the
// reach).
TEST(ReentrantEdges, WeightFollowsTheStepFrequencyAndTheEdgeMaterial)
{
  const fs::path folder = UniqueFolder("reentrant-sweep");
  ASSERT_EQ(RunGenerator("make_discontinuity.py", "--kind step --threads 2 --cells 8", folder), 0);
  const std::vector<std::complex<double> > sweep = SweepS11(folder, 8.0, 12.0);
  const std::vector<std::complex<double> > first = SweepS11(folder, 8.0, 8.0);
  const std::vector<std::complex<double> > last = SweepS11(folder, 12.0, 12.0);
  Remove(folder);
  ASSERT_EQ(sweep.size(), 5u);
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_LT(std::abs(sweep[0] - first[0]), 1e-5) << sweep[0] << " against " << first[0];
  EXPECT_LT(std::abs(sweep[4] - last[0]), 1e-5) << sweep[4] << " against " << last[0];

  const fs::path plain = UniqueFolder("reentrant-plain");
  const fs::path bead = UniqueFolder("reentrant-bead");
  ASSERT_EQ(RunGenerator("make_discontinuity.py", "--kind step --threads 2 --cells 8 --nx 16", plain), 0);
  ASSERT_EQ(RunGenerator("make_discontinuity.py", "--kind step --threads 2 --cells 8 --nx 16", bead), 0);
  const double low[3] = {0.0, 0.0, 0.025}, high[3] = {0.00143, 0.00127, 0.02625};
  EXPECT_EQ(MakeDielectricBead(bead, low, high), 6);
  const std::vector<std::complex<double> > without = SweepS11(plain, 10.0, 10.0);
  const std::vector<std::complex<double> > with = SweepS11(bead, 10.0, 10.0);
  Remove(plain);
  Remove(bead);
  ASSERT_EQ(without.size(), 1u);
  ASSERT_EQ(with.size(), 1u);
  EXPECT_LT(std::abs(with[0] - without[0]), 0.003) << with[0] << " against " << without[0];
}

// Where the field runs along the edges (an inductive iris, an H-plane step)
// the answer is that of the full divergence term to 0.001, well within the
// change from one mesh to the next (0.013 to 0.02 in S11 from 4 to 8 cells).
TEST(ReentrantEdges, EdgesAlongTheFieldKeepTheirAnswer)
{
  struct Case
  {
    const char* arguments;
    std::complex<double> s11;  // with the full divergence term, 8 cells across b
  };
  const Case cases[] = {{"--kind inductive --threads 2 --cells 8 --nx 16", {-0.4926, 0.5644}},
                        {"--kind hstep --threads 2 --cells 8 --nx 16", {-0.1846, -0.1004}}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.arguments);
    const GuideRun run = RunDiscontinuity(c.arguments);
    ASSERT_EQ(run.transcript.status, 0) << run.transcript.err;
    ASSERT_TRUE(run.read);
    EXPECT_LT(std::abs(run.s11 - c.s11), 0.001) << run.s11;
    EXPECT_EQ(run.transcript.err, "");
  }
}

// The coarse-mesh warning names the nodes of the re-entrant edges (a few of
// them, then a count) and nothing else; convex corners, faceted circles and
// the shipped example are silent. So are the generators' inductive iris
// and H-plane step on their default coarse mesh: the solved field runs along
// their edges (0.1 % of it next to them crosses them, against 99.5 % on the
// E-plane step), and their answers are within 0.004-0.03 of the fine mesh's,
// where the warning named errors of 0.15 to 0.5. Each rim of the iris's
// plates is warned on its own.
TEST(ReentrantEdges, WarningNamesTheEdgeNodesOnly)
{
  struct Case
  {
    const char* name;
    const char* script;
    const char* data;
    const char* arguments;
    bool warns;
    const char* more;  // the count after the named nodes, when there is one
    double within = 0.0;  // of the step's reference S11, when given
  };
  const Case cases[] = {
      {"step", "make_discontinuity.py", "guide", "--kind step --order 1", true, nullptr},
      {"iris", "make_discontinuity.py", "guide", "--kind iris --order 1", true, " and 4 more)"},
      {"marked step", "make_discontinuity.py", "guide", "--kind step --order 1 --singular 2.5",
       true, nullptr},
      {"inductive iris", "make_discontinuity.py", "guide", "--kind inductive", false, nullptr},
      {"H-plane step", "make_discontinuity.py", "guide", "--kind hstep --order 1", false, nullptr},
      // Order 3 needs 2.2 cells across the reach: 2.8 bring the step within
      // 0.002 of edge elements (warned for its cells before), 1.9 leave it
      // 0.014 off.
      {"step, order 3, 6 cells", "make_discontinuity.py", "guide", "--kind step --order 3 --cells 6", false,
       nullptr, 0.005},
      {"step, order 3, 4 cells", "make_discontinuity.py", "guide", "--kind step --order 3", true, nullptr},
      {"rectangular guide", "make_waveguide.py", "waveguide", "--boxes 4 2 4", false, nullptr},
      {"coaxial line", "make_coax.py", "coax", "--cells 2 16 2", false, nullptr},
      {"coaxial line, 8 facets", "make_coax.py", "coax", "--order 1 --cells 1 8 1", false, nullptr},
      {"curved coaxial line", "make_coax.py", "coax", "--curved --cells 2 16 2", false, nullptr},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string script = c.script;
    const GuideRun run = script == "make_discontinuity.py" ? RunDiscontinuity(c.arguments)
                                                      : RunScript(c.script, c.data, c.arguments);
    ASSERT_EQ(run.transcript.status, 0) << run.transcript.err;
    if (c.within > 0.0)
    {
      ASSERT_TRUE(run.read);
      EXPECT_LT(std::abs(run.s11 - stepReference), c.within) << run.s11;
    }
    if (!c.warns)
    {
      // The first-order line of 8 facets is far too coarse for its answer,
      // and is warned about for that alone.
      EXPECT_EQ(WithoutLineCutOffWarnings(run.transcript.err), "");
      continue;
    }
    const std::set<int> named = NamedIds(run.transcript.err);
    ASSERT_FALSE(named.empty()) << run.transcript.err;
    for (int id : named) EXPECT_TRUE(run.singularCandidates.count(id)) << id;
    if (c.more)
      EXPECT_NE(run.transcript.err.find(c.more), std::string::npos) << run.transcript.err;
    else
      EXPECT_EQ(named, run.singularCandidates);
  }

  // The shipped example.
  std::map<std::string, std::string> files;
  for (const char* file : {"waveguide.dat", "waveguide-1.dat", "waveguide-2.dat", "waveguide-5.dat"})
    files[file] = ReadFile(examples / file);
  const fs::path folder = MakeFolder("reentrant-example", files);
  const Transcript example = RunIn(folder, "waveguide");
  Remove(folder);
  EXPECT_EQ(example.status, 0);
  EXPECT_EQ(example.err, "");
}

// The check runs at the solve, when every element of the build is made,
// wherever the solver statement stands: with the LinearSolver statement
// ahead of the build pass the coarse step is weighted and warned as before,
// with the same answer.
TEST(ReentrantEdges, SolverStatementBeforeTheBuildStillWarns)
{
  const fs::path folder = UniqueFolder("reentrant-solver-first");
  ASSERT_EQ(RunGenerator("make_discontinuity.py", "--kind step --order 1", folder), 0);
  const Transcript usual = RunIn(folder, "guide");
  ASSERT_EQ(usual.status, 0) << usual.err;
  std::complex<double> usualS11;
  ASSERT_TRUE(ReadRow(folder / "S11.dat", usualS11));

  std::string solve = ReadFile(folder / "guide-5.dat");
  std::string main = ReadFile(folder / "guide.dat");
  const std::size_t solver = solve.find("LinearSolver ");
  const std::size_t build = main.find("ProblemType = Build;");
  ASSERT_NE(solver, std::string::npos);
  ASSERT_NE(build, std::string::npos);
  const std::size_t end = solve.find('\n', solver) + 1;
  main.insert(build, solve.substr(solver, end - solver));
  solve.erase(solver, end - solver);
  std::ofstream(folder / "guide.dat", std::ios::binary) << main;
  std::ofstream(folder / "guide-5.dat", std::ios::binary) << solve;

  const Transcript moved = RunIn(folder, "guide");
  std::complex<double> movedS11;
  const bool read = ReadRow(folder / "S11.dat", movedS11);
  Remove(folder);
  ASSERT_EQ(moved.status, 0) << moved.err;
  EXPECT_EQ(moved.err, usual.err);
  EXPECT_NE(moved.err.find("warning: PEC: the field is singular along re-entrant edges of the walls"),
            std::string::npos)
      << moved.err;
  ASSERT_TRUE(read);
  EXPECT_EQ(movedS11, usualS11);
}

// ---- polygonal conductors ---------------------------------------------------

// The point of a "No[i] = P(x, y, z);" line and its id; false for another
// line.
bool NodeLine(const std::string& line, int& id, double p[3])
{
  return std::sscanf(line.c_str(), " No[%d] = P(%lf, %lf, %lf);", &id, &p[0], &p[1], &p[2]) == 4;
}

// The text with the point of every node line moved by `move` and written
// with `digits` significant digits in the command language's fixed notation.
template <class Move>
std::string MovedNodes(const std::string& text, Move move, int digits)
{
  std::istringstream lines(text);
  std::string out;
  for (std::string line; std::getline(lines, line);)
  {
    int id = 0;
    double p[3];
    if (NodeLine(line, id, p))
    {
      move(p);
      line = "No[" + std::to_string(id) + "] = P(" + Rounded(p[0], digits) + ", " + Rounded(p[1], digits) + ", " +
             Rounded(p[2], digits) + ");";
    }
    out += line + "\n";
  }
  return out;
}

// Moves every node of a make_coax.py line onto the regular polygon of its
// radius with `sides` corners, one of them at the azimuth `offset`.
void OntoPolygon(double p[3], int sides, double offset)
{
  const double pi = 3.14159265358979323846;
  const double sector = 2.0 * pi / sides;
  const double phi = std::atan2(p[1], p[0]);
  double u = std::fmod(phi - offset, sector);
  if (u < 0.0) u += sector;
  const double scale = std::cos(0.5 * sector) / std::cos(u - 0.5 * sector);
  p[0] *= scale;
  p[1] *= scale;
}

// The nodes at the inner conductor's radius: the polygon's corners.
std::set<int> CornerIds(const std::string& text)
{
  std::set<int> ids;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
  {
    int id = 0;
    double p[3];
    if (NodeLine(line, id, p) && std::abs(std::hypot(p[0], p[1]) - 0.0015) < 1e-9) ids.insert(id);
  }
  return ids;
}

// The nodes as singular nodes with two layers, ahead of the walls.
std::string MarkedSingular(const std::string& text, const std::set<int>& ids)
{
  std::string marks;
  for (int id : ids) marks += "No[" + std::to_string(id) + "].Sg.Fix(2.5);\n";
  marks += "ProblemType = FindSing2L;\nProblemType = FindSing3L;\n\n";
  const std::size_t walls = text.find("// Perfectly conducting walls");
  return walls == std::string::npos ? text : text.substr(0, walls) + marks + text.substr(walls);
}

// The ports' centres (COMPLEX_IBC = [n, x], COMPLEX_IBC_2o = [y, z]) moved
// by `shift` along x, y and z.
std::string ShiftedPorts(const std::string& text, const double shift[3])
{
  auto number = [](double v) {
    std::ostringstream t;
    t.precision(17);
    t << std::fixed << v;
    return t.str();
  };
  const std::string x = "COMPLEX_IBC = [", yz = "COMPLEX_IBC_2o = [";
  std::istringstream lines(text);
  std::string out;
  for (std::string line; std::getline(lines, line);)
  {
    int n = 0;
    double a = 0.0, b = 0.0;
    const std::size_t atX = line.find(x), atYZ = line.find(yz);
    if (atX != std::string::npos && std::sscanf(line.c_str() + atX + x.size(), "%d, %lf]", &n, &a) == 2)
      line = line.substr(0, atX) + x + std::to_string(n) + ", " + number(a + shift[0]) + "]" +
             line.substr(line.find(']', atX) + 1);
    else if (atYZ != std::string::npos && std::sscanf(line.c_str() + atYZ + yz.size(), "%lf, %lf]", &a, &b) == 2)
      line = line.substr(0, atYZ) + yz + number(a + shift[1]) + ", " + number(b + shift[2]) + "]" +
             line.substr(line.find(']', atYZ) + 1);
    out += line + "\n";
  }
  return out;
}

struct PolygonRun
{
  Transcript transcript;
  double transmission = -1.0;
  double reflection = -1.0;
  std::set<int> corners;
};

// Whether a corner at the given azimuth (degrees, 0 to 360) is marked.
using CornerChoice = bool (*)(double azimuth);

bool AllCorners(double) { return true; }

// The corner ids of the text whose azimuth the choice takes.
std::set<int> ChosenCorners(const std::string& text, const std::set<int>& corners, CornerChoice choice)
{
  std::set<int> ids;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
  {
    int id = 0;
    double p[3];
    if (!NodeLine(line, id, p) || !corners.count(id)) continue;
    double azimuth = std::atan2(p[1], p[0]) * 180.0 / 3.14159265358979323846;
    if (azimuth < -1e-6) azimuth += 360.0;
    if (choice(azimuth)) ids.insert(id);
  }
  return ids;
}

// make_coax.py's line with its nodes moved onto polygons (and by `shift`
// metres along x, y and z, written with `digits` digits), marked singular at
// the corners when asked (those the choice takes).
PolygonRun RunPolygon(const std::string& arguments, int sides, double offset, bool marked,
                      double shift = 0.0, int digits = 17, CornerChoice choice = AllCorners)
{
  const fs::path folder = UniqueFolder("polygon");
  PolygonRun run;
  if (RunGenerator("make_coax.py", arguments, folder) != 0) return run;
  std::string main = ReadFile(folder / "coax.dat");
  main = MovedNodes(main, [&](double p[3]) { OntoPolygon(p, sides, offset); }, 17);
  run.corners = CornerIds(main);
  if (marked) main = MarkedSingular(main, ChosenCorners(main, run.corners, choice));
  if (shift != 0.0)
  {
    main = MovedNodes(main, [&](double p[3]) { for (int c = 0; c < 3; ++c) p[c] += shift; }, digits);
    const double by[3] = {shift, shift, shift};
    main = ShiftedPorts(main, by);
  }
  std::ofstream(folder / "coax.dat", std::ios::binary) << main;
  run.transcript = RunIn(folder, "coax");
  const std::vector<std::vector<double> > rows = GraphRows(folder / "S12.dat");
  if (!rows.empty() && rows[0].size() >= 3) run.transmission = rows[0][2];
  const std::vector<std::vector<double> > reflected = GraphRows(folder / "S11.dat");
  if (!reflected.empty() && reflected[0].size() >= 3) run.reflection = reflected[0][2];
  Remove(folder);
  return run;
}

const char* const polygonWarning = "a conductor's wall turns between flat sides at re-entrant edges";

// A coaxial line whose inner conductor is a hexagon or an octagon with each
// side cut into several facets: the wall normals take the corners for bends
// of a smooth wall, and the field is singular there. With the full
// divergence term the line reflected almost everything (|S21| 0.20 on the
// hexagon, 0.46 on the octagon, 0.23 on the quarter whose symmetry plane
// y = 0 holds a corner); weighted near the corners it is right and silent
// (|S21| 0.980, 0.992, 0.985, |S11| 0.013 or less), marked singular or not.
// Moved 10 m out and written with eight digits it is alike, and so is the
// octagon of five facets a side moved 0.1 m out and written with seven,
// whose flat sides the corner test took for bent by the rounding of the
// seventh digit: 10 of its 16 corner edges were lost and |S11| was 0.114
// (0.0072 in place).
TEST(ReentrantEdges, PolygonalConductorIsRightWithoutMarking)
{
  struct Case
  {
    const char* name;
    const char* arguments;
    int sides;
    double offset;  // degrees
    double shift;
    int digits;    // of the moved coordinates
    double right;  // bound of |S21|, marked or not
  };
  const Case cases[] = {
      {"hexagon", "--cells 2 24 2", 6, 0.0, 0.0, 8, 0.97},
      {"octagon, turned", "--cells 2 24 2 --turn 7.5", 8, 7.5, 0.0, 8, 0.98},
      {"hexagon quarter", "--model quarter --cells 2 6 2", 6, 0.0, 0.0, 8, 0.97},
      {"hexagon moved 10 m", "--cells 2 24 2", 6, 0.0, 10.0, 8, 0.97},
      {"octagon moved 0.1 m, 7 digits", "--cells 2 40 2", 8, 0.0, 0.1, 7, 0.98},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const double offset = c.offset * 3.14159265358979323846 / 180.0;
    for (bool marked : {false, true})
    {
      const PolygonRun run = RunPolygon(c.arguments, c.sides, offset, marked, c.shift, c.digits);
      ASSERT_EQ(run.transcript.status, 0) << run.transcript.err;
      EXPECT_GT(run.transmission, c.right) << (marked ? "marked" : "bare");
      EXPECT_GE(run.reflection, 0.0);
      EXPECT_LT(run.reflection, 0.03) << (marked ? "marked" : "bare");
      EXPECT_EQ(run.transcript.err.find("re-entrant"), std::string::npos) << run.transcript.err;
      EXPECT_EQ(run.transcript.err.find("cut-off near"), std::string::npos) << run.transcript.err;
    }
  }
}

// Corners that no element of the model sees whole: on a symmetry plane
// (the mirror image fills the rest), on a periodic seam or a contact cut
// (the other side does), and with one cell layer along the line, where every
// vertex of a side lies on a port's rim. The corners of a square turn
// sharply, so that the wall rules hold their nodes at zero; a square
// conductor is warned as a polygon all the same. Bare, each line reflects
// almost everything (|S21| below 0.6); with the warned corners marked but
// the others not, a seam or cut corner still spoiled it (0.35 on the octagon
// sector). Weighted near every corner the obtuse ones are right and silent,
// marked or not, while the square's stay far off and warned.
bool OffTheCut(double azimuth)
{
  return std::abs(azimuth) > 1.0 && std::abs(azimuth - 180.0) > 1.0 && std::abs(azimuth - 360.0) > 1.0;
}

bool OffTheSeam(double azimuth) { return std::abs(azimuth) > 1.0 && std::abs(azimuth - 90.0) > 1.0; }

TEST(ReentrantEdges, CornersOnPlanesSeamsAndOneLayerAreWeighted)
{
  const char* const sharpWarning = "a conductor's wall turns sharply between flat sides at re-entrant edges";
  struct Case
  {
    const char* name;
    const char* arguments;
    int sides;
    CornerChoice partly;  // corners marked first, the others left bare; null: none
    double right;         // bound of |S21| however marked; 0: stays wrong and warned
  };
  const Case cases[] = {
      {"square quarter, corners on its planes", "--model quarter --cells 2 6 2", 4, nullptr, 0.0},
      {"hexagon, one layer", "--cells 2 24 1", 6, nullptr, 0.95},
      {"octagon sector, corners on the seam bare", "--model sector --cells 2 12 2", 8, OffTheSeam, 0.95},
      {"hexagon contact model, corners on the cut bare", "--model contact --cells 2 24 2", 6, OffTheCut, 0.95},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const PolygonRun bare = c.partly ? RunPolygon(c.arguments, c.sides, 0.0, true, 0.0, 17, c.partly)
                                     : RunPolygon(c.arguments, c.sides, 0.0, false);
    const PolygonRun marked = RunPolygon(c.arguments, c.sides, 0.0, true);
    for (const PolygonRun* run : {&bare, &marked})
    {
      ASSERT_EQ(run->transcript.status, 0) << run->transcript.err;
      if (c.right > 0.0)
      {
        EXPECT_GT(run->transmission, c.right);
        EXPECT_EQ(run->transcript.err.find("re-entrant"), std::string::npos) << run->transcript.err;
        continue;
      }
      EXPECT_LT(run->transmission, 0.9);
      EXPECT_EQ(Count(run->transcript.err, sharpWarning), 1u) << run->transcript.err;
      const std::set<int> named = NamedIds(run->transcript.err);
      EXPECT_FALSE(named.empty()) << run->transcript.err;
      for (int id : named) EXPECT_TRUE(bare.corners.count(id)) << id;
    }
  }
}

// Round conductors given as facets stay silent, however they are meshed,
// cut, turned, moved or rounded: every facet of a circle turns by about the
// same angle, and no vertex of it has all its faces in one plane. So does a
// hexagon of six facets, which is the coarsest circle.
TEST(ReentrantEdges, FacetedCirclesAreNoPolygons)
{
  const char* cases[] = {
      "--cells 2 16 2",
      "--model half --cells 2 8 2",
      "--model quarter --cells 2 4 2",
      "--model sector --cells 2 4 2",
      "--model contact --cells 2 16 2",
      "--model quarter --symmetric --cells 2 8 2",
      "--curved --cells 2 16 2",
      "--cells 2 16 2 --ray-jitter 0.3",
      "--twist --jitter 3 --cells 2 16 2",
      "--cells 2 96 2 --order 1",
      "--cells 2 6 4",
      "--cells 2 16 1",
      "--model quarter --cells 2 4 1",
      "--model sector --cells 2 4 1",
      "--model contact --cells 2 16 1",
  };
  for (const char* arguments : cases)
  {
    SCOPED_TRACE(arguments);
    const GuideRun run = RunScript("make_coax.py", "coax", arguments);
    ASSERT_EQ(run.transcript.status, 0) << run.transcript.err;
    EXPECT_EQ(run.transcript.err.find(polygonWarning), std::string::npos) << run.transcript.err;
  }
  // The default line 100 m out, written with eight digits (10 um).
  for (const int digits : {8, 17})
  {
    SCOPED_TRACE(digits);
    const fs::path folder = UniqueFolder("circle-moved");
    ASSERT_EQ(RunGenerator("make_coax.py", "--cells 2 32 2", folder), 0);
    std::string main = ReadFile(folder / "coax.dat");
    const double by[3] = {100.0, -100.0, 100.0};
    main = MovedNodes(main, [&](double p[3]) { for (int c = 0; c < 3; ++c) p[c] += by[c]; }, digits);
    main = ShiftedPorts(main, by);
    std::ofstream(folder / "coax.dat", std::ios::binary) << main;
    const Transcript moved = RunIn(folder, "coax");
    Remove(folder);
    ASSERT_EQ(moved.status, 0) << moved.err;
    EXPECT_EQ(moved.err.find(polygonWarning), std::string::npos) << moved.err;
  }
}

#endif

}  // namespace
