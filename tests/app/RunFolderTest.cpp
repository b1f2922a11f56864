// A run reads and writes all its files in the folder of its data file,
// wherever it is started: two runs that would write the same files meet at
// one lock, a run started from another folder leaves nothing there, a lock
// file that the run cannot open says what holds it, and graph files that a
// good run did not write are named as an earlier run's.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/RunProgram.h"

namespace fs = std::filesystem;

namespace
{

using namespace apptest;

const fs::path examples = fs::path(QUENVAR_SOURCE_DIR) / "examples";

std::map<std::string, std::string> Contents(const fs::path& folder,
                                            const std::vector<std::string>& names)
{
  std::map<std::string, std::string> contents;
  for (const std::string& name : names) contents[name] = ReadFile(folder / name);
  return contents;
}

std::set<std::string> Names(const std::vector<std::string>& first,
                            const std::vector<std::string>& second = {})
{
  std::set<std::string> names(first.begin(), first.end());
  names.insert(second.begin(), second.end());
  return names;
}

// Standard output with the times masked.
std::string Timeless(const std::string& out)
{
  return WithSecondsMasked(out);
}

// Makes the example's sweep run a hundred thousand frequencies, so that it
// is still going on when the test acts.
void MakeTheSweepLong(const fs::path& folder)
{
  const fs::path file = folder / "waveguide.dat";
  std::string text = ReadFile(file);
  const std::string from =
      "SweepFrequency = Sweep(56548667764.61628, 72256631032.56525, 6283185307.179586);";
  const std::size_t at = text.find(from);
  if (at == std::string::npos) throw std::runtime_error("no sweep in " + file.string());
  text.replace(at, from.size(),
               "SweepFrequency = Sweep(56548667764.61628, 57176986295.33423, 6283185.307179586);");
  std::ofstream(file, std::ios::binary) << text;
}

// `quenvar sub/waveguide` and its like, started in a folder that holds
// only "sub": every file of the run is in sub, nothing is left in the
// folder it started in, and the console shows what a run inside sub shows.
TEST(RunFolder, RunStartedElsewhereWritesEverythingInTheDataFilesFolder)
{
  const Transcript& inside = RunOfTheShippedExample().t;
  ASSERT_EQ(inside.status, 0) << inside.err;
  for (const std::string argument :
       {"sub/waveguide", "sub/waveguide.dat", "./sub/../sub/waveguide", "ABSOLUTE/waveguide"})
  {
    SCOPED_TRACE(argument);
    const fs::path start = UniqueFolder("start");
    const fs::path sub = start / "sub";
    fs::create_directory(sub);
    for (const auto& [name, text] : ShippedWaveguide()) std::ofstream(sub / name) << text;
    std::string given = argument;
    if (given.rfind("ABSOLUTE", 0) == 0) given.replace(0, 8, sub.string());
    const Transcript t = RunIn(start, given);
    EXPECT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(t.err, "");
    EXPECT_EQ(Timeless(t.out), Timeless(inside.out));
    EXPECT_EQ(t.files, std::set<std::string>{"sub"});
    EXPECT_EQ(FilesIn(sub), Names(waveguideDataFiles, waveguideOutputFiles));
    EXPECT_EQ(Contents(sub, {"S11.dat", "S12.dat"}), RunOfTheShippedExample().graphs);
    EXPECT_TRUE(ResultsFileComplete(sub / "waveguide.velmor.res"));
  }
}

// A data file that is not there, named with a folder: the error names the
// file as given when the folder is missing, and the file and the run's
// folder when only the file is; nothing is written anywhere.
TEST(RunFolder, MissingDataFileInAnotherFolderIsNamed)
{
  const fs::path start = UniqueFolder("missing");
  fs::create_directory(start / "sub");
  struct Case
  {
    const char* argument;
    const char* error;
  };
  const Case cases[] = {
      {"none/waveguide", "error: error opening data file: none/waveguide.dat: No such file or directory\n"},
      {"sub/waveguide",
       "error: error opening data file: waveguide.dat: No such file or directory (in the folder sub)\n"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.argument);
    const Transcript t = RunIn(start, c.argument);
    EXPECT_EQ(t.status, 1);
    EXPECT_EQ(t.err, c.error);
    EXPECT_EQ(t.files, std::set<std::string>{"sub"});
    EXPECT_TRUE(fs::is_empty(start / "sub"));
  }
}

// Two runs of one data set at once, one started in the data file's folder
// and one from another folder with the absolute path, in either order: the
// second is refused and writes nothing, the first one's partial files grow
// in order, and the last good output stays until a run ends well. A run
// from the other folder then replaces it, leaving no partial file.
TEST(RunFolder, RunsOfOneFolderFromTwoPlacesMeetAtOneLock)
{
  const std::string held = " is going on in this folder (it holds the lock file \"quenvar.lock\")";
  for (const bool firstFromElsewhere : {true, false})
  {
    SCOPED_TRACE(firstFromElsewhere ? "first from elsewhere" : "first in the folder");
    const fs::path data = MakeFolder("data", ShippedWaveguide());
    const fs::path elsewhere = UniqueFolder("elsewhere");
    const std::string absolute = (data / "waveguide").string();
    ASSERT_EQ(RunIn(data, "waveguide").status, 0);
    const std::map<std::string, std::string> good = Contents(data, waveguideOutputFiles);
    MakeTheSweepLong(data);

    RunningProgram first(firstFromElsewhere ? StartIn(elsewhere, absolute)
                                            : StartIn(data, "waveguide"));
    ASSERT_TRUE(WaitForLines(first.pid, data / "S12.dat.partial", 3));
    const std::set<std::string> during = FilesIn(data);
    const Transcript second =
        firstFromElsewhere ? RunIn(data, "waveguide") : RunIn(elsewhere, absolute);
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err, "error: another run of problem waveguide" + held + "; wait until it ends" +
                              (firstFromElsewhere ? "" : " (in the folder " + data.string() + ")") +
                              "\n");
    EXPECT_TRUE(FilesIn(elsewhere).empty());
    EXPECT_EQ(Contents(data, waveguideOutputFiles), good);
    for (const std::string& file : FilesIn(data)) EXPECT_TRUE(during.count(file)) << file;

    ASSERT_TRUE(WaitForLines(first.pid, data / "S12.dat.partial", 5));
    kill(first.pid, SIGKILL);
    Collect(firstFromElsewhere ? elsewhere : data, first.pid);
    EXPECT_EQ(Contents(data, waveguideOutputFiles), good);

    std::ofstream(data / "waveguide.dat", std::ios::binary) << ShippedWaveguide().at("waveguide.dat");
    const Transcript next = RunIn(elsewhere, absolute);
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(next.err, "");
    EXPECT_TRUE(next.files.empty());
    EXPECT_EQ(FilesIn(data), Names(waveguideDataFiles, waveguideOutputFiles));
    EXPECT_EQ(Contents(data, waveguideOutputFiles), good);
    EXPECT_TRUE(ResultsFileComplete(data / "waveguide.velmor.res"));
  }
}

// A good run that writes fewer graph files than an earlier one: each graph
// file of the folder that it did not write is named on standard error as an
// earlier run's. Files of the graph names that are no graph files (another
// problem's data file) and partial files are not named.
TEST(RunFolder, GraphFilesOfAnEarlierRunAreNamed)
{
  const Transcript& inside = RunOfTheShippedExample().t;
  ASSERT_EQ(inside.status, 0) << inside.err;
  std::map<std::string, std::string> files = ShippedWaveguide();
  std::string s13 = RunOfTheShippedExample().graphs.at("S12.dat");
  s13.replace(s13.find("S12"), 3, "S13");
  files["S13.dat"] = s13;
  files["S13.dat.partial"] = s13;
  files["V7.dat"] = "# Graf: \"V7\"\n#\n";
  files["Surf2.dat"] = "# Graf: \"Surf2\"\n#\n";
  files["V1.dat"] = "NODES\n";                        // a data file of problem V1
  files["Surf3.dat"] = "# Graf: \"Surf4\"\n#\n";      // not this name's header
  const fs::path folder = MakeFolder("earlier", files);
  const Transcript t = RunIn(folder, "waveguide");
  EXPECT_EQ(t.status, 0) << t.err;
  const std::string tail = " is a graph file of an earlier run: this run did not write it\n";
  // The example writes port graph files only: the integral graph files of
  // an earlier run of another problem are no stale part of this one's.
  EXPECT_EQ(t.err, "warning: S13.dat" + tail);
  EXPECT_EQ(Timeless(t.out), Timeless(inside.out));
  EXPECT_EQ(ReadFile(folder / "S13.dat"), s13);

  // A run that failed commits nothing and names nothing.
  std::ofstream(folder / "waveguide.dat", std::ios::app) << "Print(;\n";
  const Transcript failed = RunIn(folder, "waveguide");
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err.find("earlier run"), std::string::npos) << failed.err;
}

// Runs the example in a folder whose "quenvar.lock" this user cannot open.
// As root the run is made as the user nobody on a lock file of root's; the
// message names the file, the reason and what holds it: a run going on
// (the test holds the lock), or a file left behind. Otherwise the user's
// own lock file has mode 0000.
TEST(RunFolder, LockFileThatCannotBeOpenedSaysWhatHoldsIt)
{
  const std::string head =
      "error: cannot open the folder's lock file \"quenvar.lock\": Permission denied; ";
  struct Case
  {
    const char* name;
    mode_t mode;
    bool held;  // the test holds the lock, as a run of problem waveguide
    std::string error;
  };
  std::vector<Case> cases;
  std::string prefix;
  if (geteuid() == 0)
  {
    if (std::system("setpriv --reuid=65534 --regid=65534 --clear-groups true") != 0)
      GTEST_SKIP() << "cannot run the program as another user here";
    prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    cases = {
        {"held", 0644, true,
         head + "a run of problem waveguide is going on in this folder and holds it (the file "
                "is user root's); wait until that run ends\n"},
        {"left_behind", 0644, false,
         head + "no run holds it: it is a file of user root left behind (by a killed run); have "
                "user root remove it\n"},
        {"unreadable", 0600, false,
         head + "it is a file of user root, held by a run of user root or left behind by one; wait "
                "until that run ends, or have user root remove the file\n"},
    };
  }
  else
  {
    cases = {{"own_file", 0000, false,
              head + "it is a file of this user whose mode 0000 keeps this user out; remove it or "
                     "give it back read and write permission\n"}};
  }
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const fs::path folder = MakeFolder(c.name, ShippedWaveguide());
    // The other user must reach the data files, and may not write the folder.
    fs::permissions(folder, fs::perms(0755));
    const fs::path lock = folder / "quenvar.lock";
    const int descriptor = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(write(descriptor, "waveguide\n", 10), 10);
    if (c.held)
    {
      ASSERT_EQ(flock(descriptor, LOCK_EX | LOCK_NB), 0);
    }
    ASSERT_EQ(fchmod(descriptor, c.mode), 0);
    const Transcript t = RunIn(folder, "waveguide", prefix);
    close(descriptor);
    EXPECT_EQ(t.status, 1);
    EXPECT_EQ(t.err, c.error);
    EXPECT_EQ(t.files, Names(waveguideDataFiles, {"quenvar.lock"}));
  }
}

// The lock file takes the mode the umask leaves, as the run's output files
// do: under umask 002, as a group that shares a folder sets it, the group may
// write both, so a member of the group can take the lock a killed run left.
TEST(RunFolder, LockFileFollowsTheUmaskAsTheOutputDoes)
{
  const fs::path folder = MakeFolder("umask", ShippedWaveguide());
  MakeTheSweepLong(folder);
  const mode_t previous = umask(002);
  RunningProgram run(StartIn(folder, "waveguide"));
  umask(previous);
  ASSERT_TRUE(WaitForLines(run.pid, folder / "S12.dat.partial", 3));
  struct stat lock, output;
  ASSERT_EQ(stat((folder / "quenvar.lock").c_str(), &lock), 0);
  ASSERT_EQ(stat((folder / "S12.dat.partial").c_str(), &output), 0);
  kill(run.pid, SIGKILL);
  Collect(folder, run.pid);
  EXPECT_EQ(lock.st_mode & 0777, 0664u);
  EXPECT_EQ(lock.st_mode & 0777, output.st_mode & 0777);
}

}  // namespace
