// What a run that fails, is killed or meets another run of its problem
// leaves on disk: the results and graph files of the last good run stay as
// they were, the failed run's output carries the ".partial" suffix, the exit
// status is not 0 and standard error names the file. Every case runs the
// waveguide example in a folder that holds the output of a good run.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/SystemSupport.h"
#include "tests/app/RunProgram.h"

namespace fs = std::filesystem;

namespace
{

using namespace apptest;

const fs::path examples = fs::path(QUENVAR_SOURCE_DIR) / "examples";
const std::string catchAll =
    "\n!!!!!!!!!!!! Check materials !!!!!!!!!!!!!\n\n"
    "QUENVAR will not continue building.\n"
    "Please, check materials and start again...\n\n";

// The contents of the given files of a folder.
std::map<std::string, std::string> Contents(const fs::path& folder,
                                            const std::vector<std::string>& names)
{
  std::map<std::string, std::string> contents;
  for (const std::string& name : names) contents[name] = ReadFile(folder / name);
  return contents;
}

// A fresh folder with the example's data files and the output of a good run
// of them. The good run is made once; its files are kept in memory, since
// the folder it ran in goes with the test that made it.
fs::path FolderWithGoodRun(const std::string& name)
{
  static const std::map<std::string, std::string> good = [] {
    std::map<std::string, std::string> files;
    for (const std::string& file : waveguideDataFiles) files[file] = ReadFile(examples / file);
    const fs::path folder = MakeFolder("good_run", files);
    const Transcript t = RunIn(folder, "waveguide");
    if (t.status != 0) throw std::runtime_error("the example does not run: " + t.err);
    return Contents(folder, std::vector<std::string>(t.files.begin(), t.files.end()));
  }();
  return MakeFolder(name, good);
}

void Edit(const fs::path& file, const std::string& from, const std::string& to)
{
  std::string text = ReadFile(file);
  const size_t at = text.find(from);
  if (at == std::string::npos) throw std::runtime_error(from + " is not in " + file.string());
  text.replace(at, from.size(), to);
  std::ofstream(file, std::ios::binary) << text;
}

// Makes the example's sweep run a hundred thousand frequencies 1 MHz apart,
// so that it is still going on when the test acts.
void MakeTheSweepLong(const fs::path& folder)
{
  Edit(folder / "waveguide.dat",
       "SweepFrequency = Sweep(56548667764.61628, 72256631032.56525, 6283185307.179586);",
       "SweepFrequency = Sweep(56548667764.61628, 57176986295.33423, 6283185.307179586);");
}

size_t LineCount(const std::string& text)
{
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

// The rows of a graph file keep their order: frequencies ascend.
bool RowsAscend(const std::string& graph)
{
  std::istringstream in(graph);
  std::string line;
  double last = -1.0;
  while (std::getline(in, line))
  {
    if (line.empty() || line[0] == '#') continue;
    const double frequency = std::stod(line);
    if (!(frequency > last)) return false;
    last = frequency;
  }
  return true;
}

// A run that ends in an error: its status, the error line, that the last
// good output is untouched and that every file it left is named partial.
TEST(ResultsSafety, FailedRunKeepsTheLastGoodOutput)
{
  struct Case
  {
    const char* name;
    std::function<void(const fs::path&)> prepare;
    long long maxFileBytes;        // -1: no limit
    std::set<std::string> errors;  // the standard error text, one of these
  };
  const std::string badLine = std::to_string(LineCount(ReadFile(examples / "waveguide.dat")) + 1);
  const Case cases[] = {
      {"syntax_error_after_the_sweep",
       [](const fs::path& folder) {
         std::ofstream(folder / "waveguide.dat", std::ios::app) << "Print(;\n";
       },
       -1,
       {"error: in  Reading Input file\nwith subject    :  Pars error in line no " + badLine +
        ", lass token was : ;\nin file waveguide.dat, line " + badLine + "\n"}},
      // The results file grows past the limit when the field is printed; the
      // graph files stay below it.
      {"results_file_write_fails", [](const fs::path&) {}, 8192,
       {"error: error writing results file \"waveguide.velmor.res.partial\": File too large (the file size "
        "limit of the process, 8192 bytes, was reached: see ulimit -f)\n"}},
      // A graph file grows past the limit at the third row.
      {"graph_file_write_fails", [](const fs::path&) {}, 200,
       {"error: error writing graph file \"S11.dat.partial\": File too large (the file size limit of the "
        "process, 200 bytes, was reached: see ulimit -f)\n",
        "error: error writing graph file \"S12.dat.partial\": File too large (the file size limit of the "
        "process, 200 bytes, was reached: see ulimit -f)\n"}},
      {"graph_file_cannot_be_opened",
       [](const fs::path& folder) { fs::create_directory(folder / "S12.dat.partial"); }, -1,
       {"error: error opening graph file \"S12.dat.partial\": Is a directory\n"}},
      {"results_file_cannot_be_opened",
       [](const fs::path& folder) {
         fs::create_directory(folder / "waveguide.velmor.res.partial");
       },
       -1, {"error: error opening results file:/waveguide.velmor.res.partial/: Is a directory\n"}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const fs::path folder = FolderWithGoodRun(c.name);
    const std::set<std::string> before = FilesIn(folder);
    const std::map<std::string, std::string> good = Contents(folder, waveguideOutputFiles);
    c.prepare(folder);
    const Transcript t = Collect(folder, StartIn(folder, "waveguide", c.maxFileBytes));
    EXPECT_EQ(t.status, 1);
    // Standard error is a file under the same limit: a message that would
    // take it beyond the limit is cut there.
    bool named = false;
    for (const std::string& error : c.errors)
    {
      const std::size_t room = c.maxFileBytes < 0 ? error.size()
                                                  : static_cast<std::size_t>(c.maxFileBytes) - t.sizes.size();
      named = named || t.err == error.substr(0, room);
    }
    EXPECT_TRUE(named) << t.err;
    if (c.maxFileBytes < 0)
    {
      EXPECT_EQ(t.out.substr(t.out.size() - std::min(t.out.size(), catchAll.size())), catchAll);
    }
    EXPECT_EQ(Contents(folder, waveguideOutputFiles), good);
    for (const std::string& file : t.files)
    {
      const bool partial = file.size() > 8 && file.compare(file.size() - 8, 8, ".partial") == 0;
      EXPECT_TRUE(before.count(file) || partial) << file << " looks like a good run's";
    }
    EXPECT_FALSE(t.files.count("quenvar.lock")) << "the lock was not released";
  }
}

// A run whose memory runs out while it builds the system matrix (the
// example at order 4, within 32 MB of address space) says so and what it
// was building, blames no line of the data, fails and keeps the last good
// output. The sanitizers reserve far more address space than that limit.
TEST(ResultsSafety, OutOfMemoryNamesWhatWasBuilt)
{
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit";
#endif
  const fs::path folder = FolderWithGoodRun("out_of_memory");
  const std::map<std::string, std::string> good = Contents(folder, waveguideOutputFiles);
  const std::string data =
      Replaced(ReadFile(folder / "waveguide.dat"), "ProblemType = 2nd;", "ProblemType = 4th;");
  std::ofstream(folder / "waveguide.dat", std::ios::binary) << data;
  const Transcript t = RunIn(folder, "waveguide", "ulimit -v 32768;");
  EXPECT_EQ(t.status, 1);
  EXPECT_EQ(t.err,
            "error: out of memory while building the system matrix of 11847 equations: the run "
            "needs more memory than the process may take (see ulimit -v) or the machine has free\n");
  EXPECT_EQ(t.out.substr(t.out.size() - std::min(t.out.size(), catchAll.size())), catchAll);
  EXPECT_EQ(Contents(folder, waveguideOutputFiles), good);
  EXPECT_FALSE(t.files.count("quenvar.lock")) << "the lock was not released";
}

// A run killed in the middle of its sweep leaves the last good output as it
// was, and does not keep the next run from starting: that one replaces the
// output and leaves no partial file behind.
TEST(ResultsSafety, KilledRunKeepsTheLastGoodOutput)
{
  const fs::path folder = FolderWithGoodRun("killed");
  const std::set<std::string> before = FilesIn(folder);
  const std::map<std::string, std::string> good = Contents(folder, waveguideOutputFiles);
  const std::string data = ReadFile(folder / "waveguide.dat");
  MakeTheSweepLong(folder);
  {
    RunningProgram run(StartIn(folder, "waveguide"));
    ASSERT_TRUE(WaitForLines(run.pid, folder / "S12.dat.partial", 4));
    kill(run.pid, SIGKILL);
    const Transcript killed = Collect(folder, run.pid);
    EXPECT_EQ(killed.status, -1);
  }
  EXPECT_EQ(Contents(folder, waveguideOutputFiles), good);
  EXPECT_TRUE(fs::exists(folder / "waveguide.velmor.res.partial"));
  EXPECT_TRUE(fs::exists(folder / "S11.dat.partial"));

  std::ofstream(folder / "waveguide.dat", std::ios::binary) << data;
  const Transcript next = RunIn(folder, "waveguide");
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(next.err, "");
  EXPECT_EQ(next.files, before);
  EXPECT_EQ(Contents(folder, waveguideOutputFiles), good);
  EXPECT_TRUE(ResultsFileComplete(folder / "waveguide.velmor.res"));
}

// A second run in a folder while the first still runs refuses to start and
// touches nothing, whether it runs the same problem or another one (all
// problems in a folder write the same graph and exchange file names); the
// message names the problem that holds the folder. The first run's graph
// rows stay in order.
TEST(ResultsSafety, SecondRunInTheFolderIsRefused)
{
  const fs::path folder = FolderWithGoodRun("concurrent");
  const std::map<std::string, std::string> good = Contents(folder, waveguideOutputFiles);
  // The same data set under the problem name "other".
  for (const std::string& file : waveguideDataFiles)
  {
    std::string text = ReadFile(folder / file);
    fs::path copy = folder / ("other" + file.substr(std::string("waveguide").size()));
    std::ofstream(copy, std::ios::binary) << text;
  }
  MakeTheSweepLong(folder);
  RunningProgram first(StartIn(folder, "waveguide"));
  ASSERT_TRUE(WaitForLines(first.pid, folder / "S12.dat.partial", 3));
  const std::set<std::string> during = FilesIn(folder);

  const std::string held = " is going on in this folder (it holds the lock file \"quenvar.lock\")";
  const Transcript same = RunIn(folder, "waveguide");
  EXPECT_EQ(same.status, 1);
  EXPECT_EQ(same.out, "QUENVAR analysis started...\n\n" + catchAll);
  EXPECT_EQ(same.err, "error: another run of problem waveguide" + held + "; wait until it ends\n");
  const Transcript other = RunIn(folder, "other");
  EXPECT_EQ(other.status, 1);
  EXPECT_EQ(other.out, "QUENVAR analysis started...\n\n" + catchAll);
  EXPECT_EQ(other.err, "error: a run of problem waveguide" + held +
                           ", and runs in one folder share the graph and solver exchange files; "
                           "wait until it ends or run problem other in another folder\n");
  EXPECT_EQ(Contents(folder, waveguideOutputFiles), good);
  for (const std::string& file : other.files)
    EXPECT_TRUE(during.count(file) || file.rfind(".partial") != std::string::npos) << file;
  EXPECT_FALSE(other.files.count("other.velmor.res.partial"));
  EXPECT_TRUE(fs::exists(folder / "quenvar.lock"));

  ASSERT_TRUE(WaitForLines(first.pid, folder / "S12.dat.partial", 5));
  kill(first.pid, SIGKILL);
  Collect(folder, first.pid);
  EXPECT_TRUE(RowsAscend(ReadFile(folder / "S11.dat.partial")));
  EXPECT_TRUE(RowsAscend(ReadFile(folder / "S12.dat.partial")));

  // The killed run's lock file is left, but not its lock.
  const Transcript after = RunIn(folder, "other");
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_FALSE(after.files.count("quenvar.lock"));
}

// Links planted under the names the run writes (the partial names and the
// external solver's exchange files) point outside the folder: the run
// replaces the links with files of its own and the files they point to keep
// their content.
TEST(ResultsSafety, LinksUnderOutputNamesAreNotFollowed)
{
  const fs::path folder = FolderWithGoodRun("links");
  const std::map<std::string, std::string> good = Contents(folder, waveguideOutputFiles);
  const fs::path outside = UniqueFolder("outside");
  const std::vector<std::string> planted = {"S11.dat.partial", "S12.dat.partial",
                                            "waveguide.velmor.res.partial"};
  for (const std::string& name : planted)
  {
    std::ofstream(outside / name) << "outside\n";
    fs::create_symlink(outside / name, folder / name);
  }
  const Transcript t = RunIn(folder, "waveguide");
  EXPECT_EQ(t.status, 0) << t.err;
  for (const std::string& name : planted) EXPECT_EQ(ReadFile(outside / name), "outside\n") << name;
  for (const std::string& name : waveguideOutputFiles)
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / name))) << name;
  EXPECT_EQ(Contents(folder, waveguideOutputFiles), good);
}

// A commit that cannot be finished (a folder stands under a final name) is
// refused before any file is renamed: the last good files all stay, and all
// of the run's files stay under their partial names.
TEST(ResultsSafety, CommitThatCannotFinishRenamesNothing)
{
  const fs::path folder = FolderWithGoodRun("commit");
  const std::map<std::string, std::string> good = Contents(folder, waveguideOutputFiles);
  fs::remove(folder / "S12.dat");
  fs::create_directory(folder / "S12.dat");
  const Transcript t = RunIn(folder, "waveguide");
  EXPECT_EQ(t.status, 1);
  EXPECT_EQ(t.err, "error: error renaming output file \"S12.dat.partial\" to \"S12.dat\": Is a directory\n");
  EXPECT_EQ(ReadFile(folder / "S11.dat"), good.at("S11.dat"));
  EXPECT_EQ(ReadFile(folder / "waveguide.velmor.res"), good.at("waveguide.velmor.res"));
  for (const std::string& name : waveguideOutputFiles)
    EXPECT_TRUE(fs::is_regular_file(folder / (name + ".partial"))) << name;
}

// A run sent SIGTERM after the first rename of its commit ends only once
// the others are done: the folder then holds this run's graph and results
// files, none of the earlier run's beside them and no partial file.
TEST(ResultsSafety, SignalDuringTheCommitEndsTheRunAfterItsRenames)
{
  const std::string sweep = "SweepFrequency = Sweep(56548667764.61628, 72256631032.56525, 6283185307.179586);";
  const std::string shorter = "SweepFrequency = Sweep(56548667764.61628, 62831853071.79586, 6283185307.179586);";
  const fs::path reference = FolderWithGoodRun("commit-signal-reference");
  Edit(reference / "waveguide.dat", sweep, shorter);
  ASSERT_EQ(RunIn(reference, "waveguide").status, 0);
  const fs::path folder = FolderWithGoodRun("commit-signal");
  const std::map<std::string, std::string> earlier = Contents(folder, waveguideOutputFiles);
  Edit(folder / "waveguide.dat", sweep, shorter);
  // The sanitizers' runtime, where there is one, need not come first.
  const Transcript t = RunIn(folder, "waveguide",
                             "LD_PRELOAD='" QUENVAR_SIGNAL_AFTER_RENAME "' ASAN_OPTIONS=verify_asan_link_order=0");
  // The shell that ran it gives 128 + the signal.
  EXPECT_EQ(t.status, 128 + SIGTERM) << "the run was not ended by its signal\n" << t.err;
  for (const char* name : {"S11.dat", "S12.dat"})
  {
    EXPECT_EQ(ReadFile(folder / name), ReadFile(reference / name)) << name;
    EXPECT_NE(ReadFile(folder / name), earlier.at(name)) << name;
  }
  EXPECT_TRUE(ResultsFileComplete(folder / "waveguide.velmor.res"));
  EXPECT_TRUE(ReadFile(folder / "waveguide.velmor.res") != earlier.at("waveguide.velmor.res"))
      << "the results file is the earlier run's";
  for (const std::string& file : t.files)
    EXPECT_EQ(file.find(".partial"), std::string::npos) << file;
}

// A run ended while its external solver works ends the solver with it: the
// solver's whole process group, also when the run is killed with SIGKILL, so
// no solver goes on writing the folder's exchange files once the lock is
// free.
TEST(ResultsSafety, EndedRunEndsItsExternalSolver)
{
  for (const int signal : {SIGTERM, SIGINT, SIGKILL})
  {
    SCOPED_TRACE(signal);
    const fs::path folder = FolderWithGoodRun("external");
    const std::map<std::string, std::string> good = Contents(folder, waveguideOutputFiles);
    Edit(folder / "waveguide-5.dat", "Quasi_Minimal_Residual(20000, 1000, 0.000000001)",
         "External_solver(1, 1, 0.1)");
    std::ofstream(folder / "waveguide-4.dat") << "sh\nslow.sh\n";
    // The shell and a job of its own: both are the solver's.
    std::ofstream(folder / "slow.sh") << "sleep 60 &\necho $$ $! > pids.partial\n"
                                         "mv pids.partial pids.txt\nwait\n";
    RunningProgram run(StartIn(folder, "waveguide"));
    ASSERT_TRUE(WaitForLines(run.pid, folder / "pids.txt", 0));
    std::istringstream pids(ReadFile(folder / "pids.txt"));
    pid_t shell = 0;
    pid_t job = 0;
    ASSERT_TRUE(pids >> shell >> job);
    kill(run.pid, signal);
    const Transcript t = Collect(folder, run.pid);
    EXPECT_EQ(t.status, -1);
    EXPECT_TRUE(testsupport::ProcessEnds(shell));
    EXPECT_TRUE(testsupport::ProcessEnds(job));
    EXPECT_EQ(Contents(folder, waveguideOutputFiles), good);
  }
}

// Whether a mount namespace of the test's own can be made here (it needs root).
bool CanMountPrivately()
{
  return std::system(
             "unshare -m --propagation private sh -c 'mount -t tmpfs tmpfs /mnt' 2> /dev/null") ==
         0;
}

// A working folder that is read-only or full. The run stops with an error
// naming the first file it cannot write, and the last good output stays. Both
// folders are made in a mount namespace of their own (file modes do not stop
// root): a read-only bind mount, and a small memory file system that holds a
// copy of the folder with four pages to spare, less than a results file.
TEST(ResultsSafety, ReadOnlyOrFullFolderIsAnError)
{
  if (!CanMountPrivately()) GTEST_SKIP() << "no mount namespace here";
  struct Case
  {
    const char* name;
    std::string setup;  // makes the working folder $W from the folder $F
    std::string error;
  };
  const Case cases[] = {
      {"read_only", "W=\"$F\" && mount --bind -o ro \"$F\" \"$W\"",
       "error: cannot create the lock file \"quenvar.lock\": Read-only file system; a run writes "
       "its lock, results and graph files in the folder of its data file, so that folder must be "
       "writable (or copy the data set to a folder that is)\n"},
      {"full",
       "W=\"$F.full\" && mkdir \"$W\" && mount -t tmpfs -o size=$SIZE tmpfs \"$W\" && "
       "cp -a \"$F/.\" \"$W/\"",
       "error: error writing results file \"waveguide.velmor.res.partial\": No space left on "
       "device\n"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const fs::path folder = FolderWithGoodRun(c.name);
    const std::set<std::string> before = FilesIn(folder);
    const std::map<std::string, std::string> good = Contents(folder, waveguideOutputFiles);
    long long pages = 4;
    for (const std::string& file : before) pages += (fs::file_size(folder / file) + 4095) / 4096;
    const fs::path left = folder.string() + ".left";  // a copy of what the run left
    fs::create_directory(left);
    const std::string script = "F='" + folder.string() + "' SIZE=" + std::to_string(pages * 4) +
                               "k; " + c.setup + " && cd \"$W\" && '" QUENVAR_BINARY_DIR
                               "/quenvar' waveguide > /dev/null 2> \"$F.err\"; s=$?; cp -a . '" +
                               left.string() + "/'; exit $s";
    std::ofstream(folder.string() + ".sh") << script << "\n";
    const int raw =
        std::system(("unshare -m --propagation private sh '" + folder.string() + ".sh'").c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << raw;
    Transcript run;
    TakeStandardError(run, ReadFile(folder.string() + ".err"));
    EXPECT_EQ(run.err, c.error);
    EXPECT_EQ(Contents(left, waveguideOutputFiles), good);
    for (const std::string& file : FilesIn(left))
    {
      const bool partial = file.size() > 8 && file.compare(file.size() - 8, 8, ".partial") == 0;
      EXPECT_TRUE(before.count(file) || partial) << file << " looks like a good run's";
    }
  }
}

}  // namespace
