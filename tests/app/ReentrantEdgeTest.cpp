// Re-entrant edges of conducting walls, on data sets written by
// examples/make_discontinuity.py (a WR-90 E-plane step and a capacitive
// iris) and the straight guides and lines of the other generators. The
// field is singular along such an edge: held at zero there, nodal elements
// converge to a wrong limit, and the build warns; with the edge's nodes
// singular and two layers around them the step converges to the
// edge-element reference S11 = 0.088 + 0.352j.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// The node ids a re-entrant edge warning names.
std::set<int> NamedIds(const std::string& err)
{
  std::set<int> ids;
  const std::size_t start = err.find("not singular: ");
  if (start == std::string::npos) return ids;
  std::size_t end = err.find(';', start);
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

// Without singular nodes the step's reflection stays far from the
// reference under refinement (about -0.35 + 0.75j) and the build names the
// edge's nodes; with the edge's nodes singular (value 2.5, layers 1 and 2)
// the distance falls from 0.19 to 0.065 on the next mesh and the build is
// silent.
TEST(ReentrantEdges, StepConvergesWithSingularLayersOnly)
{
  double distances[2] = {0.0, 0.0};
  const char* meshes[2] = {"--cells 4", "--cells 8"};
  for (int m = 0; m < 2; ++m)
  {
    SCOPED_TRACE(meshes[m]);
    const GuideRun plain = RunDiscontinuity(std::string("--kind step --threads 2 ") + meshes[m]);
    ASSERT_EQ(plain.transcript.status, 0) << plain.transcript.err;
    ASSERT_TRUE(plain.read);
    EXPECT_GT(std::abs(plain.s11 - stepReference), 0.5) << plain.s11;
    EXPECT_NE(plain.transcript.err.find("re-entrant edge (the field fills 270 degrees"),
              std::string::npos)
        << plain.transcript.err;

    const GuideRun singular =
        RunDiscontinuity(std::string("--kind step --threads 2 --singular 2.5 ") + meshes[m]);
    ASSERT_EQ(singular.transcript.status, 0) << singular.transcript.err;
    ASSERT_TRUE(singular.read);
    EXPECT_EQ(singular.transcript.err, "");
    distances[m] = std::abs(singular.s11 - stepReference);
  }
  EXPECT_LT(distances[0], 0.25);
  EXPECT_LT(distances[1], distances[0] / 2.0);
  EXPECT_LT(distances[1], 0.1);
}

// The warning names the nodes of the re-entrant edges (a few of them, then a
// count) and nothing else; convex corners, faceted circles and the shipped
// example are silent.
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
  };
  const Case cases[] = {
      {"step", "make_discontinuity.py", "guide", "--kind step --order 1", true, nullptr},
      {"iris", "make_discontinuity.py", "guide", "--kind iris --order 1", true, " and 14 more;"},
      {"marked step", "make_discontinuity.py", "guide", "--kind step --order 1 --singular 2.5",
       false, nullptr},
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
// ahead of the build pass the step warns as before, with the same answer.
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
  EXPECT_NE(moved.err.find("warning: PEC: a wall has a re-entrant edge (the field fills 270 "
                           "degrees around it)"),
            std::string::npos)
      << moved.err;
  ASSERT_TRUE(read);
  EXPECT_EQ(movedS11, usualS11);
}

#endif

}  // namespace
