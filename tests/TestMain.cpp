// The entry of every test program. Each test runs in a fresh folder of its
// own under the system's temporary folder: the code under test writes its
// graph and exchange files into the current directory, and test programs
// running at the same time (two suites at once, in one build folder or two)
// must never share or clear each other's files. A passing test's folder is
// removed; a failing test's folder is kept and named on standard error. A
// death test run as a fresh copy of the program ("threadsafe" style) works
// in the folder of the test that started it.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

namespace
{

namespace fs = std::filesystem;

// Names the running test's folder for the copies of the program that its
// death tests start.
const char* const kFolderVariable = "QUENVAR_TEST_FOLDER";

bool IsDeathTestChild(int argc, char** argv)
{
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).rfind("--gtest_internal_run_death_test", 0) == 0) return true;
  return false;
}

class FreshFolderPerTest : public testing::EmptyTestEventListener
{
public:
  explicit FreshFolderPerTest(fs::path home) : home_(std::move(home)) {}

  void OnTestStart(const testing::TestInfo&) override
  {
    std::string pattern = (fs::temp_directory_path() / "quenvar-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
    {
      std::perror(("cannot create a folder from " + pattern).c_str());
      std::abort();
    }
    folder_ = pattern;
    fs::current_path(folder_);
    setenv(kFolderVariable, pattern.c_str(), 1);
  }

  void OnTestEnd(const testing::TestInfo& info) override
  {
    fs::current_path(home_);
    if (info.result()->Failed())
    {
      std::cerr << "files of " << info.test_suite_name() << "." << info.name() << " kept in "
                << folder_.string() << std::endl;
      return;
    }
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

private:
  fs::path home_;
  fs::path folder_;
};

}  // namespace

int main(int argc, char** argv)
{
  const char* parentFolder = std::getenv(kFolderVariable);
  if (IsDeathTestChild(argc, argv) && parentFolder)
    fs::current_path(parentFolder);
  else
    testing::UnitTest::GetInstance()->listeners().Append(new FreshFolderPerTest(fs::current_path()));
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
