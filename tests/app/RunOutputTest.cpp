// What a run writes and where: port numbers name their graph files as the
// text append writes them, two ports of one graph file stop before the
// solve, no output replaces the data file or a side file, closed standard
// streams do not give their numbers to the run's files, a lost transcript
// fails the run but not its results, and the look for earlier graph files reads only their
// first line.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/app/RunProgram.h"

namespace fs = std::filesystem;

namespace
{

using namespace apptest;

typedef std::map<std::string, std::string> Files;

const std::string port0Number = "PROPERTIES[2].COMPLEX_IBC = [0, ";
const std::string port1Number = "PROPERTIES[3].COMPLEX_IBC = [1, ";
const std::string sweepLine =
    "SweepFrequency = Sweep(56548667764.61628, 72256631032.56525, 6283185307.179586);";
const std::string solverLine = "LinearSolver Diagonal = Quasi_Minimal_Residual(20000, 1000, 0.000000001);";
const std::string noOverwrite =
    ", which this run reads: a run writes nothing over its own input (give the data set another name)\n";

// The shipped example with its two ports numbered a and b.
Files Numbered(const std::string& a, const std::string& b)
{
  Files files = ShippedWaveguide();
  std::string& data = files["waveguide.dat"];
  data = Replaced(data, port0Number, "PROPERTIES[2].COMPLEX_IBC = [" + a + ", ");
  data = Replaced(data, port1Number, "PROPERTIES[3].COMPLEX_IBC = [" + b + ", ");
  return files;
}

// The example's files under the problem name: <name>.dat, <name>-1.dat, ...
Files Renamed(const Files& files, const std::string& name)
{
  Files renamed;
  for (const auto& [file, content] : files) renamed[name + file.substr(std::string("waveguide").size())] = content;
  return renamed;
}

// The rows of a graph file (the lines after its three header lines).
std::vector<std::string> Rows(const std::string& text)
{
  std::vector<std::string> rows;
  std::size_t start = 0;
  for (int line = 0; start < text.size(); ++line)
  {
    const std::size_t end = text.find('\n', start);
    if (line >= 3) rows.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return rows;
}

const Transcript& ShippedRun() { return RunOfTheShippedExample().t; }

std::string ShippedGraph(const std::string& name) { return RunOfTheShippedExample().graphs.at(name); }

// Ports numbered as the text append writes them: 0.5 writes S11.5.dat, 1.5
// S12.5.dat and -1 S10.dat, with the shipped example's rows. Two ports whose
// graph file names agree stop at the port statement, before the solve, and
// the message tells the numbers apart.
TEST(RunOutput, PortNumbersNameTheirGraphFiles)
{
  ASSERT_EQ(ShippedRun().status, 0) << ShippedRun().err;
  struct Case
  {
    std::string a, b;
    std::string fileA, fileB;  // the graph files of the ports when the run goes well
    std::string err;           // the error, when the numbers share a graph file
  };
  const std::string tail = ": their rows would mix in one file; give them numbers farther apart\n";
  const std::vector<Case> cases = {
      {"0", "0.5", "S11.dat", "S11.5.dat", ""},
      {"0", "1.5", "S11.dat", "S12.5.dat", ""},
      {"0", "-1", "S11.dat", "S10.dat", ""},
      {"0", "999998", "S11.dat", "S1999999.dat", ""},
      {"999999", "1000000", "", "",
       "error: RWP: port 999999 and port 1000000 both write the graph file S11e+006.dat, whose name holds "
       "the port number plus one to six significant digits" + tail},
      {"0", "0.0000001", "", "",
       "error: RWP: port 0 and port 1e-07 both write the graph file S11.dat, whose name holds the port number "
       "plus one to six significant digits" + tail},
      {"0.1234561", "0.1234562", "", "",
       "error: RWP: port 0.1234561 and port 0.1234562 both write the graph file S11.12346.dat, whose name "
       "holds the port number plus one to six significant digits" + tail},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.a + " and " + c.b);
    const Transcript t = RunData("numbered", Numbered(c.a, c.b), "waveguide");
    if (!c.err.empty())
    {
      EXPECT_EQ(t.status, 1);
      EXPECT_EQ(t.err.substr(0, c.err.size()), c.err) << t.err;
      EXPECT_EQ(t.sizes, "") << "the run solved before it stopped";
      continue;
    }
    EXPECT_EQ(t.status, 0) << t.err;
    ASSERT_TRUE(t.files.count(c.fileA) && t.files.count(c.fileB)) << t.err;
    // Port 0 reflects and the other transmits as in the example.
    EXPECT_EQ(Rows(ReadFile(t.folder / c.fileA)), Rows(ShippedGraph("S11.dat")));
    EXPECT_EQ(Rows(ReadFile(t.folder / c.fileB)), Rows(ShippedGraph("S12.dat")));
    const std::string graph = c.fileB.substr(0, c.fileB.size() - 4);
    EXPECT_EQ(ReadFile(t.folder / c.fileB).rfind("# Graf: \"" + graph + "\"\n#\n", 0), 0u);
  }
}

// Two integral regions of one graph file stop at their statement as two
// ports do.
TEST(RunOutput, RegionsOfOneGraphFileStop)
{
  Files files = ShippedWaveguide();
  files["waveguide.dat"] = Replaced(files["waveguide.dat"], sweepLine,
                                    "PROPERTIES[9].COMPLEX_IBC = [1000000, 0.0];\n"
                                    "PROPERTIES[10].COMPLEX_IBC = [1000001, 0.0];\n" + sweepLine);
  files["waveguide-5.dat"] +=
      "ProblemType = CalculateH;\nProblemType = CalculateJ;\nPVIE(1, 2, 7, 22, 9);\nPVIE(2, 7, 22, 23, 10);\n";
  const Transcript t = RunData("regions", files, "waveguide");
  EXPECT_EQ(t.status, 1);
  const std::string err =
      "error: PVIE: region 1000000 and region 1000001 both write the graph file V1e+006.dat, whose name holds the "
      "region id to six significant digits: their rows would mix in one file; give them numbers farther apart\n";
  EXPECT_NE(t.err.find(err), std::string::npos) << t.err;
  EXPECT_FALSE(t.files.count("V1e+006.dat.partial"));
}

// A data set whose name or side file name is that of a file the run writes:
// the run stops before it writes over it, and every data file stays as it
// was. The same names run where the run does not write them.
TEST(RunOutput, NoOutputReplacesTheRunsInput)
{
  struct Case
  {
    std::string name;     // the problem
    Files files;
    std::string err;      // the first line of standard error; none for a good run
    std::function<void(const fs::path&)> prepare;
  };
  std::vector<Case> cases;
  const Files shipped = ShippedWaveguide();
  cases.push_back({"S11", Renamed(shipped, "S11"),
                   "error: RWP: the graph file S11.dat of port 0 would replace the data file S11.dat" + noOverwrite,
                   nullptr});
  cases.push_back({"S12", Renamed(shipped, "S12"),
                   "error: RWP: the graph file S12.dat of port 1 would replace the data file S12.dat" + noOverwrite,
                   nullptr});
  // Port -2 writes S1-1.dat, the mesh side file of problem S1.
  cases.push_back({"S1", Renamed(Numbered("0", "-2"), "S1"),
                   "error: RWP: the graph file S1-1.dat of port -2 would replace the side file S1-1.dat" +
                       noOverwrite,
                   nullptr});
  {
    // Region 7 writes V7.dat, region 3 Surf3.dat.
    for (const std::string& kind : {std::string("V7"), std::string("Surf3")})
    {
      const bool volume = kind == "V7";
      Files files = shipped;
      files["waveguide.dat"] = Replaced(files["waveguide.dat"], sweepLine,
                                        std::string("PROPERTIES[9].COMPLEX_IBC = [") + (volume ? "7" : "3") +
                                            ", 0.0];\n" + sweepLine);
      files["waveguide-5.dat"] += volume ? "PVIE(1, 2, 7, 22, 9);\n" : "PSIE(1, 2, 7, 9);\n";
      cases.push_back({kind, Renamed(files, kind),
                       std::string("error: ") + (volume ? "PVIE" : "PSIE") + ": the graph file " + kind +
                           ".dat of region " + (volume ? "7" : "3") + " would replace the data file " + kind +
                           ".dat" + noOverwrite,
                       nullptr});
    }
  }
  {
    Files files = shipped;
    files["waveguide-5.dat"] =
        Replaced(files["waveguide-5.dat"], solverLine, "LinearSolver Diagonal = External_solver(1, 1, 0.1);");
    files["waveguide-4.dat"] = "true\n";
    for (const std::string name : {"Vector_x", "IsSolved", "info_solver"})
      cases.push_back({name, Renamed(files, name),
                       "error: the external solver's exchange file " + name + ".dat would replace the data file " +
                           name + ".dat" + noOverwrite,
                       nullptr});
  }
  {
    Files files = shipped;
    files["waveguide.dat"] = Replaced(files["waveguide.dat"], "ProblemType = 2nd;", "ProblemType = 2nd;\nProblemType = ESWRIF;");
    cases.push_back({"vector_Xo", Renamed(files, "vector_Xo"),
                     "error: the solution file vector_Xo.dat would replace the data file vector_Xo.dat" + noOverwrite,
                     nullptr});
  }
  {
    // The data file is a link to S11.dat, which holds the data.
    Files files = Renamed(shipped, "model");
    files["S11.dat"] = files["model.dat"];
    files.erase("model.dat");
    cases.push_back({"model", files,
                     "error: RWP: the graph file S11.dat of port 0 would replace the data file model.dat (S11.dat is "
                     "another name of it)" + noOverwrite,
                     [](const fs::path& folder) { fs::create_symlink("S11.dat", folder / "model.dat"); }});
  }
  cases.push_back({"waveguide", shipped,
                   "error: the lock file \"quenvar.lock\" would replace the side file waveguide-2.dat (quenvar.lock "
                   "is another name of it)" + noOverwrite,
                   [](const fs::path& folder) { fs::create_hard_link(folder / "waveguide-2.dat", folder / "quenvar.lock"); }});
  // Names the run does not write: one frequency writes no graph file, and
  // the graph files of a sweep leave a data set S13 alone.
  {
    Files files = Renamed(shipped, "S11");
    files["S11.dat"] = Replaced(files["S11.dat"], sweepLine, "ProblemFrequency = 56548667764.61628;");
    cases.push_back({"S11", files, "", nullptr});
  }
  cases.push_back({"S13", Renamed(shipped, "S13"), "", nullptr});

  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name + (c.err.empty() ? " (runs)" : ""));
    const fs::path folder = MakeFolder(c.name, c.files);
    if (c.prepare) c.prepare(folder);
    const Transcript t = RunIn(folder, c.name);
    for (const auto& [file, content] : c.files) EXPECT_EQ(ReadFile(folder / file), content) << file;
    if (c.err.empty())
    {
      EXPECT_EQ(t.status, 0) << t.err;
      EXPECT_TRUE(t.files.count(c.name + ".velmor.res")) << t.err;
      continue;
    }
    EXPECT_EQ(t.status, 1);
    EXPECT_EQ(t.err.substr(0, t.err.find('\n') + 1), c.err) << t.err;
  }
}

// Closed standard streams take no file of the run: the run goes as with
// open ones, its results file is a whole compressed file and its graph files
// are the example's.
TEST(RunOutput, ClosedStandardStreamsAreNoFilesOfTheRun)
{
  ASSERT_EQ(ShippedRun().status, 0) << ShippedRun().err;
  for (const std::string closed : {"<&- >&- 2>&-", "<&-", ">&-", "2>&-", "<&- 2>&-"})
  {
    SCOPED_TRACE(closed);
    const fs::path folder = MakeFolder("closed", ShippedWaveguide());
    // Streams the shell leaves open go to files beside the folder.
    const std::string out = closed.find(">&-") == std::string::npos ? " > '" + folder.string() + ".out'" : "";
    const std::string err = closed.find("2>&-") == std::string::npos ? " 2> '" + folder.string() + ".err'" : "";
    const std::string command = "cd '" + folder.string() + "' && '" QUENVAR_BINARY_DIR "/quenvar' waveguide " +
                                closed + out + err;
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0);
    // A whole gzip stream (which a plain file would pass for when read).
    EXPECT_EQ(ReadFile(folder / "waveguide.velmor.res").rfind("\x1f\x8b", 0), 0u);
    EXPECT_TRUE(ResultsFileComplete(folder / "waveguide.velmor.res"));
    EXPECT_EQ(ReadFile(folder / "S11.dat"), ShippedGraph("S11.dat"));
    EXPECT_EQ(ReadFile(folder / "S12.dat"), ShippedGraph("S12.dat"));
    EXPECT_EQ(FilesIn(folder), ShippedRun().files);
    if (!out.empty())
    {
      EXPECT_NE(ReadFile(folder.string() + ".out").find("QUENVAR analysis finished."), std::string::npos);
    }
  }
}

// Runs quenvar waveguide in the folder with standard output on a pipe whose
// reader has already gone; standard error goes to "<folder>.err". The wait
// status.
int RunIntoClosedPipe(const fs::path& folder)
{
  int ends[2];
  if (pipe(ends) != 0) return -1;
  close(ends[0]);
  const std::string program = QUENVAR_BINARY_DIR "/quenvar";
  const std::string err = folder.string() + ".err";
  const pid_t pid = fork();
  if (pid == 0)
  {
    const int errFile = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (errFile < 0 || chdir(folder.c_str()) != 0) _exit(127);
    dup2(ends[1], 1);
    dup2(errFile, 2);
    execl(program.c_str(), program.c_str(), "waveguide", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ends[1]);
  int raw = -1;
  while (pid > 0 && waitpid(pid, &raw, 0) < 0 && errno == EINTR)
  {
  }
  return raw;
}

// Standard output on a full device, or on a pipe whose reader has left: the
// transcript is lost, but the run goes to its end, gives its results their
// own names in place of an earlier run's and exits with 1, saying that only
// the transcript was lost. The help text fails the same way.
TEST(RunOutput, LostTranscriptKeepsTheResults)
{
  ASSERT_EQ(ShippedRun().status, 0) << ShippedRun().err;
  const std::string program = "'" QUENVAR_BINARY_DIR "/quenvar'";
  const std::string head = "error: standard output could not be written";
  for (const std::string reason : {"No space left on device", "Broken pipe"})
  {
    SCOPED_TRACE(reason);
    Files files = ShippedWaveguide();
    files["S11.dat"] = "an earlier run's graph\n";
    const fs::path folder = MakeFolder("lost", files);
    const std::string err = folder.string() + ".err";
    const int raw = reason == "Broken pipe"
                        ? RunIntoClosedPipe(folder)
                        : std::system(("cd '" + folder.string() + "' && " + program +
                                       " waveguide > /dev/full 2> '" + err + "'").c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << raw;
    Transcript t;
    TakeStandardError(t, ReadFile(err));
    EXPECT_EQ(t.err, head + ": " + reason +
                         ": only the run's transcript is lost; the run went to its end and wrote "
                         "its results under their own names\n");
    EXPECT_EQ(FilesIn(folder), ShippedRun().files);
    EXPECT_EQ(ReadFile(folder / "S11.dat"), ShippedGraph("S11.dat"));
    EXPECT_EQ(ReadFile(folder / "S12.dat"), ShippedGraph("S12.dat"));
    EXPECT_TRUE(ResultsFileComplete(folder / "waveguide.velmor.res"));
  }

  const std::string err = UniqueFolder("help").string() + ".err";
  const int raw = std::system((program + " --help > /dev/full 2> '" + err + "'").c_str());
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << raw;
  EXPECT_EQ(ReadFile(err), head + ": No space left on device\n");
}

// Beside large files of the graph file names (sparse, so they take no
// room), the look for an earlier run's graph files reads their first line
// only: the run uses no more memory than without them. A file it cannot
// read is named in a warning; the run goes well.
TEST(RunOutput, LookForEarlierGraphFilesReadsTheirFirstLine)
{
  const long long large = 800LL << 20;
  const fs::path folder = MakeFolder("large", ShippedWaveguide());
  for (const char* name : {"S1x.dat", "Vector_x.dat"})
  {
    std::ofstream(folder / name).put('\n');
    fs::resize_file(folder / name, large);
  }
  rusage usage{};
  const Transcript t = Collect(folder, StartIn(folder, "waveguide"), &usage);
  EXPECT_EQ(t.status, 0) << t.err;
  EXPECT_EQ(t.err, "");
  // ru_maxrss is in kilobytes: far below the file's size.
  EXPECT_LT(usage.ru_maxrss, large / 1024 / 4);

  // An earlier run's graph file that this user cannot read.
  std::string prefix;
  if (geteuid() == 0)
  {
    if (std::system("setpriv --reuid=65534 --regid=65534 --clear-groups true") != 0)
      GTEST_SKIP() << "cannot run the program as another user here";
    prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups";
  }
  const fs::path other = MakeFolder("unreadable", ShippedWaveguide());
  // The other user must reach and write the folder.
  fs::permissions(other, fs::perms(0777));
  fs::permissions(other.parent_path(), fs::perms::others_exec, fs::perm_options::add);
  std::ofstream(other / "S13.dat") << "# Graf: \"S13\"\n#\n";
  fs::permissions(other / "S13.dat", fs::perms::none);
  if (geteuid() == 0) fs::permissions(other / "S13.dat", fs::perms(0600));
  const Transcript u = RunIn(other, "waveguide", prefix);
  EXPECT_EQ(u.status, 0) << u.err;
  EXPECT_EQ(u.err, "warning: cannot read S13.dat: Permission denied; it is not known whether it is a graph file of "
                   "an earlier run\n");
  EXPECT_TRUE(u.files.count("S11.dat") && u.files.count("waveguide.velmor.res"));
}

}  // namespace
