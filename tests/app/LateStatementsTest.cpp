// Statements that the build start reads (walls, periodic and contact faces)
// given after the ElementsGroup statement that started
// the build: the build runs without them, which the run warns about, naming
// the statement, where it stands and the ElementsGroup it follows; a run
// whose build went without them and that no later ElementsGroup rebuilt
// ends with an error. One given after the build, for a later ElementsGroup,
// takes effect there without a word.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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

const std::string lastWall = "PEC = Wall([119, 135, 134]);\n";
const std::string elementsGroup = "ElementsGroup = Guide;\n";
const std::string build = "ProblemType = Build;\n";

// The "Reflection  (0): ..." lines of a transcript, in order.
std::vector<std::string> Reflections(const std::string& out)
{
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("Reflection  (0): ", 0) == 0) lines.push_back(line);
  return lines;
}

// The shipped waveguide with its last wall taken out and `edit` applied to
// the main file.
Files WithoutLastWall(const std::string& from, const std::string& to)
{
  Files files = ShippedWaveguide();
  files["waveguide.dat"] = Replaced(Replaced(files["waveguide.dat"], lastWall, ""), from, to);
  return files;
}

const std::string kinds =
    "walls (PEC, PMC, SPEC, TEPMC), periodic faces (PBC) and contact faces (CE, CCN) "
    "are read when ElementsGroup starts the build";

// The last wall moved below ElementsGroup: before the check the run gave
// |S11| 9.68e-4 (as with the line deleted) against 3.99e-5, exit 0, silent.
TEST(LateStatements, AWallAfterElementsGroupIsWarnedAndAnErrorWhereNoBuildReadIt)
{
  const Transcript t = RunIn(MakeFolder("late-wall", WithoutLastWall(elementsGroup, elementsGroup + lastWall)),
                             "waveguide");
  EXPECT_EQ(t.status, 1);
  const std::string statement = "PEC([119, 135, 134]) in waveguide.dat, line 356";
  const std::string group = "ElementsGroup = Guide in waveguide.dat, line 355";
  EXPECT_EQ(t.err, "warning: " + statement + " comes after " + group + ", which started the build: " + kinds +
                       ", so this build runs without it and the others of these kinds after that ElementsGroup; "
                       "give them before it\n"
                       "error: " + statement + " comes after " + group +
                       ", and no later ElementsGroup started a build that reads it: the build ran without it, so "
                       "it never took effect; " + kinds + ", so give it before that ElementsGroup\n");
  // The run's results are not committed: the graph files keep their
  // partial names.
  EXPECT_EQ(t.files.count("S11.dat"), 0u);
}

// Between an ElementsGroup and its build, or in the build's own side files,
// a wall misses that build: warned, and an error unless a later
// ElementsGroup reads it. After the build it waits for the next
// ElementsGroup, whose build gives the shipped answer to the digit, and
// after the last build it has no effect, which is warned.
TEST(LateStatements, WhereTheyStandDecides)
{
  const Transcript clean = RunIn(MakeFolder("late-clean", ShippedWaveguide()), "waveguide");
  ASSERT_EQ(clean.status, 0) << clean.err;
  const std::vector<std::string> right = Reflections(clean.out);
  ASSERT_EQ(right.size(), 3u);
  const std::string missed = "warning: PEC([119, 135, 134]) in waveguide.dat, line 356 comes after ElementsGroup = "
                             "Guide in waveguide.dat, line 355, which started the build: ";
  struct Case
  {
    const char* name;
    Files files;
    int status;
    std::vector<std::string> err;  // the lines of standard error start so, in this order
    bool rebuilt;                  // the last build gives the shipped answer
  };
  // A build that runs without the wall has its face bare, a magnetic wall.
  const std::string bareFace =
      "warning: 1 boundary face carries no boundary condition (no PEC, PMC, SPEC, TEPMC, RWP, COP, FF, GRC, PBC or "
      "contact face), so the field takes it as a magnetic wall: 1 on the plane y = 0.01016 (among them the face of "
      "nodes 119, 134, 135)";
  Files builtAgain = WithoutLastWall(elementsGroup, elementsGroup + lastWall);
  builtAgain["waveguide.dat"] = Replaced(builtAgain["waveguide.dat"], build, build + elementsGroup + build);
  Files inSideFile = WithoutLastWall(build, build);
  inSideFile["waveguide-2.dat"] += lastWall;
  const std::vector<Case> cases = {
      {"between ElementsGroup and its build, then built again", builtAgain, 0, {missed}, true},
      {"after the build, for a second ElementsGroup", WithoutLastWall(build, build + lastWall + elementsGroup + build),
       0, {bareFace}, true},
      {"after the last build", WithoutLastWall(build, build + lastWall), 0,
       {bareFace,
        "warning: PEC([119, 135, 134]) in waveguide.dat, line 360 comes after ElementsGroup = Guide in "
        "waveguide.dat, line 355, and no later ElementsGroup started a build that reads it: it has no effect"},
       false},
      {"in a Build side file", inSideFile, 1,
       {"warning: PEC([119, 135, 134]) in waveguide-2.dat, line 34 comes after ElementsGroup = Guide in "
        "waveguide.dat, line 355, which started the build: ",
        "error: PEC([119, 135, 134]) in waveguide-2.dat, line 34 comes after ElementsGroup = Guide in "
        "waveguide.dat, line 355, and no later ElementsGroup started a build that reads it: the build ran without "
        "it, so it never took effect"},
       false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const Transcript t = RunIn(MakeFolder("late", c.files), "waveguide");
    EXPECT_EQ(t.status, c.status) << t.err;
    std::istringstream lines(t.err);
    std::vector<std::string> err;
    for (std::string line; std::getline(lines, line);) err.push_back(line);
    ASSERT_EQ(err.size(), c.err.size()) << t.err;
    for (std::size_t k = 0; k < err.size(); ++k) EXPECT_EQ(err[k].rfind(c.err[k], 0), 0u) << err[k];
    const std::vector<std::string> answers = Reflections(t.out);
    ASSERT_GE(answers.size(), 3u);
    if (c.rebuilt)
    {
      EXPECT_EQ(std::vector<std::string>(answers.end() - 3, answers.end()), right);
    }
  }
}

// Every PEC statement of the shipped example, in order.
std::vector<std::string> Walls(const std::string& data)
{
  std::vector<std::string> walls;
  std::istringstream in(data);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("PEC = Wall(", 0) == 0) walls.push_back(line + "\n");
  return walls;
}

// Takes the last `count` walls out of the data, returning them in order.
std::string TakeLastWalls(std::string& data, std::size_t count)
{
  const std::vector<std::string> walls = Walls(data);
  std::string taken;
  for (std::size_t k = walls.size() - std::min(count, walls.size()); k < walls.size(); ++k)
  {
    data = Replaced(data, walls[k], "");
    taken += walls[k];
  }
  return taken;
}

// Statements that took effect are not called ineffective: the walls given
// again after ElementsGroup (a doubled list, the copies are the same walls),
// and walls in the side file that the high-order pass reads before
// ElementsGroup and the build reads again. Before, both ended with exit 1,
// "never took effect" and the results left partial, though the answer was
// the shipped one to the digit.
TEST(LateStatements, WallsThatTookEffectAreNotCalledIneffective)
{
  const Transcript clean = RunIn(MakeFolder("walls-clean", ShippedWaveguide()), "waveguide");
  ASSERT_EQ(clean.status, 0) << clean.err;
  Files doubled = ShippedWaveguide();
  std::string copies;
  for (const std::string& wall : Walls(doubled["waveguide.dat"])) copies += wall;
  doubled["waveguide.dat"] = Replaced(doubled["waveguide.dat"], elementsGroup, elementsGroup + copies);
  Files inSideFile = ShippedWaveguide();
  const std::vector<std::string> walls = Walls(inSideFile["waveguide.dat"]);
  inSideFile["waveguide-1.dat"] += TakeLastWalls(inSideFile["waveguide.dat"], 40);
  struct Case
  {
    const char* name;
    Files files;
    std::size_t givenTwice;  // warnings that a face is given twice
  };
  for (const Case& c : {Case{"doubled list", doubled, walls.size()}, Case{"in the high-order side file", inSideFile, 0}})
  {
    SCOPED_TRACE(c.name);
    const Transcript t = RunIn(MakeFolder("walls-took-effect", c.files), "waveguide");
    EXPECT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(Count(t.err, "never took effect"), 0u) << t.err;
    EXPECT_EQ(Count(t.err, "runs without"), 0u) << t.err;
    EXPECT_EQ(Count(t.err, "is given twice"), c.givenTwice) << t.err;
    EXPECT_EQ(Count(t.err, "warning: ") + Count(t.err, "error: "), c.givenTwice) << t.err;
    EXPECT_EQ(Reflections(t.out), Reflections(clean.out));
    EXPECT_EQ(t.files.count("S11.dat"), 1u);
  }
}

#ifdef QUENVAR_PYTHON3
// Periodic faces read after a first build and taken by a later
// ElementsGroup: the later build kept the first one's walls and frames and
// gave |S11| 0.441 against 0.0557, exit 0, with only the first build
// warned. It stops at the later ElementsGroup, naming both; the same later
// build with the periodic faces read before the first stays right.
TEST(LateStatements, PeriodicFacesAfterAFirstBuildStopTheLaterOne)
{
  const fs::path folder = MakeFolder("late-periodic", {});
  ASSERT_EQ(RunGenerator("make_coax.py", "--model sector", folder), 0);
  const std::string data = ReadFile(folder / "coax.dat");
  const std::string impose = "ProblemType = ImposePBC;\n";
  const std::string group = "ElementsGroup = Line;\n";
  const std::string again = build + group + build;
  auto write = [&](const std::string& text) {
    std::ofstream(folder / "coax.dat") << text;
    return RunIn(folder, "coax");
  };
  const Transcript rebuilt = write(Replaced(data, build, again));
  EXPECT_EQ(rebuilt.status, 0) << rebuilt.err;
  const std::vector<std::string> right = Reflections(rebuilt.out);
  ASSERT_EQ(right.size(), 2u);
  EXPECT_EQ(right[0], right[1]);
  const std::string withoutImpose = Replaced(data, impose, "");
  const std::vector<std::string> lateOnes = {
      Replaced(Replaced(withoutImpose, group, group + impose), build, again),  // before the first build
      Replaced(withoutImpose, build, build + impose + group + build),           // after it
  };
  for (const std::string& late : lateOnes)
  {
    const Transcript t = write(late);
    EXPECT_EQ(t.status, 1) << t.err;
    EXPECT_NE(t.err.find("error: PBC(1, 2, 53, 1, 5) of property id 5 in coax-7.dat, line 3 comes after "
                         "ElementsGroup = Line in coax.dat, line 543, which started a build, and ElementsGroup = "
                         "Line in coax.dat, line 549 would build with it"),
              std::string::npos)
        << t.err;
    EXPECT_EQ(Reflections(t.out).size(), 1u);
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

// The last 20 walls of the round coaxial line given after its build, for a
// second ElementsGroup: they bend away from the smoothed normals the first
// build start fixed at the nodes they share, and the second build gave
// |S11| 0.1408 against 0.1309, exit 0, silent. It stops, naming the first
// such wall; flat walls that continue a plane (the waveguide's, above)
// still join the later build.
TEST(LateStatements, CurvedWallsAfterAFirstBuildStopTheLaterOne)
{
  const fs::path folder = MakeFolder("late-curved-walls", {});
  ASSERT_EQ(RunGenerator("make_coax.py", "", folder), 0);
  std::string data = ReadFile(folder / "coax.dat");
  ASSERT_GT(Walls(data).size(), 20u);
  const std::string late = TakeLastWalls(data, 20);
  std::ofstream(folder / "coax.dat") << Replaced(data, build, build + late + "ElementsGroup = Line;\n" + build);
  const Transcript t = RunIn(folder, "coax");
  EXPECT_EQ(t.status, 1) << t.err;
  EXPECT_NE(t.err.find("which started a build, and ElementsGroup = Line in coax.dat, line 529 would build with it: "
                       "a later build start cannot add periodic faces (PBC), contact faces (CE, CCN) or walls "
                       "that bend away from the walls at their nodes"),
            std::string::npos)
      << t.err;
  EXPECT_EQ(t.err.find("error: PEC("), t.err.find("error: "));
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}
#endif

}  // namespace
