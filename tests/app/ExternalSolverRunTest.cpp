// The external solver as the program runs it, on the waveguide example at
// one frequency: what the command inherits from the run, and what a
// solution file the run cannot use costs it.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "tests/SystemSupport.h"
#include "tests/app/RunProgram.h"

namespace fs = std::filesystem;

namespace
{

using namespace apptest;

const fs::path examples = fs::path(QUENVAR_SOURCE_DIR) / "examples";

// The example at 9 GHz only, solved by "sh solver.sh" with the given script.
fs::path ExternalExample(const std::string& name, const std::string& script)
{
  std::map<std::string, std::string> files;
  for (const char* file : {"waveguide.dat", "waveguide-1.dat", "waveguide-2.dat", "waveguide-5.dat"})
    files[file] = ReadFile(examples / file);
  const auto edit = [](std::string& text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at == std::string::npos) throw std::runtime_error(from + " is not in the example");
    text.replace(at, from.size(), to);
  };
  edit(files["waveguide.dat"], "Sweep(56548667764.61628, 72256631032.56525,",
       "Sweep(56548667764.61628, 56548667764.61628,");
  edit(files["waveguide-5.dat"], "Quasi_Minimal_Residual(20000, 1000, 0.000000001)",
       "External_solver(1, 1, 0.1)");
  files["waveguide-4.dat"] = "sh solver.sh\n";
  files["solver.sh"] = script;
  return MakeFolder(name, files);
}

// The command sees standard input, output and error only: not the data
// files the scanner reads, the partial results file or the folder's lock.
TEST(ExternalSolverRun, CommandHoldsNoDescriptorOfTheRun)
{
  const fs::path folder = ExternalExample("external-fds", "ls -l /proc/self/fd > fds.txt\n");
  const Transcript t = RunIn(folder, "waveguide");
  EXPECT_EQ(t.status, 1) << t.err;  // the command solved nothing
  const std::string listing = ReadFile(folder / "fds.txt");
  EXPECT_EQ(testsupport::DescriptorsOfListing(listing), (std::set<int>{0, 1, 2})) << listing;
}

// The command runs under the program itself, under its own name, and sees
// OpenMP's wait settings as the user left them: unset when unset.
TEST(ExternalSolverRun, CommandSeesTheProgramAndTheUsersEnvironment)
{
  const std::string script =
      "echo \"${OMP_WAIT_POLICY-unset} ${GOMP_SPINCOUNT-unset}\" > wait.txt\n"
      "p=$PPID\n"
      "while [ \"$(cat /proc/$p/comm)\" = sh ]; do p=$(cut -d' ' -f4 /proc/$p/stat); done\n"
      "cat /proc/$p/comm > name.txt\n";
  const std::map<std::string, std::string> cases = {
      {"", "unset unset\n"},
      {"OMP_WAIT_POLICY=active", "active unset\n"},
      {"GOMP_SPINCOUNT=1234", "unset 1234\n"},
  };
  for (const auto& [settings, seen] : cases)
  {
    SCOPED_TRACE(settings);
    const fs::path folder = ExternalExample("external-environment", script);
    const Transcript t =
        RunIn(folder, "waveguide", "env -u OMP_WAIT_POLICY -u GOMP_SPINCOUNT " + settings);
    EXPECT_EQ(t.status, 1) << t.err;  // the command solved nothing
    EXPECT_EQ(ReadFile(folder / "wait.txt"), seen);
    EXPECT_EQ(ReadFile(folder / "name.txt"), "quenvar\n");
  }
}

// A solution file that holds a huge word, or is a link to a huge file, is
// not used; the warning quotes a few dozen characters, and the run reads no
// more of the file than a solution of its system can take.
TEST(ExternalSolverRun, HugeSolutionFileCostsLittle)
{
  const std::map<std::string, std::string> scripts = {
      {"word", "head -c 100000000 /dev/zero | tr '\\0' a > Vector_x.dat\necho 1 > IsSolved.dat\n"},
      {"link",
       "truncate -s 3G big.dat && ln -s big.dat Vector_x.dat\necho 1 > IsSolved.dat\n"},
  };
  for (const auto& [name, script] : scripts)
  {
    SCOPED_TRACE(name);
    const fs::path folder = ExternalExample("external-" + name, script);
    const Transcript t = RunIn(folder, "waveguide");
    EXPECT_EQ(t.status, 1);
    EXPECT_NE(t.err.find("warning: Vector_x.dat holds more than the "), std::string::npos)
        << t.err.substr(0, 1000);
    EXPECT_LT(t.err.size(), 2000u);
    fs::remove(folder / "big.dat");
  }
  // No run (nor anything it started) grew to a gigabyte.
  rusage usage;
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
  EXPECT_LT(usage.ru_maxrss, 1L << 20);  // kilobytes
}

}  // namespace
