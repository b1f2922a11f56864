// Output files are made anew without following what stands under their
// names, files read from outside are read only when regular, and a commit
// that cannot finish renames nothing.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/OutputFiles.h"

using namespace Morvek;

namespace
{

std::string Read(const std::string& name)
{
  std::ifstream in(name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void Write(const std::string& name, const std::string& text)
{
  std::ofstream(name, std::ios::binary) << text;
}

bool IsRegular(const std::string& name)
{
  struct stat status;
  return lstat(name.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

// A file or a link (symbolic or hard) under the name is replaced by a new
// file, and what it led to keeps its content; a folder or a FIFO under the
// name stays and the creation fails.
TEST(OutputFiles, CreationReplacesFilesAndLinksOnly)
{
  struct Case
  {
    const char* name;
    std::function<void()> plant;  // what stands under "out" before
    int error;                    // 0: created
  };
  const Case cases[] = {
      {"nothing", [] {}, 0},
      {"an old file", [] { Write("out", "old"); }, 0},
      {"a symbolic link", [] { ASSERT_EQ(symlink("outside", "out"), 0); }, 0},
      {"a dangling symbolic link", [] { ASSERT_EQ(symlink("nowhere/file", "out"), 0); }, 0},
      {"a hard link", [] { ASSERT_EQ(link("outside", "out"), 0); }, 0},
      {"a folder", [] { ASSERT_EQ(mkdir("out", 0755), 0); }, EISDIR},
      {"a FIFO", [] { ASSERT_EQ(mkfifo("out", 0644), 0); }, EEXIST},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Write("outside", "outside");
    c.plant();
    errno = 0;
    const int descriptor = CreateOutputFile("out");
    if (c.error == 0)
    {
      ASSERT_GE(descriptor, 0);
      ASSERT_TRUE(WriteAll(descriptor, "new", 3));
      close(descriptor);
      EXPECT_TRUE(IsRegular("out"));
      EXPECT_EQ(Read("out"), "new");
      unlink("out");
    }
    else
    {
      EXPECT_EQ(descriptor, -1);
      EXPECT_EQ(errno, c.error);
      EXPECT_FALSE(IsRegular("out"));
      rmdir("out");
      unlink("out");
    }
    EXPECT_EQ(Read("outside"), "outside");
  }
}

// A new output file takes the mode the umask leaves of 0666, as other tools'
// files do: under umask 002 the group keeps its write bit.
TEST(OutputFiles, CreationModeFollowsTheUmask)
{
  for (const mode_t mask : {mode_t(002), mode_t(022), mode_t(077)})
  {
    SCOPED_TRACE(mask);
    const mode_t previous = umask(mask);
    const int descriptor = CreateOutputFile("out");
    umask(previous);
    ASSERT_GE(descriptor, 0);
    close(descriptor);
    struct stat status;
    ASSERT_EQ(lstat("out", &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
    unlink("out");
  }
}

TEST(OutputFiles, OnlyRegularFilesAreRead)
{
  std::string text = "kept";
  EXPECT_EQ(ReadRegularFile("missing", text), FileRead::Missing);
  ASSERT_EQ(mkfifo("fifo", 0644), 0);  // an open for reading would block
  EXPECT_EQ(ReadRegularFile("fifo", text), FileRead::NotRegular);
  ASSERT_EQ(mkdir("folder", 0755), 0);
  EXPECT_EQ(ReadRegularFile("folder", text), FileRead::NotRegular);
  EXPECT_EQ(text, "kept");
  Write("file", std::string(100000, 'x') + "end");
  EXPECT_EQ(ReadRegularFile("file", text), FileRead::Read);
  EXPECT_EQ(text, std::string(100000, 'x') + "end");
}

// Every partial file is checked before the first rename: a commit that
// cannot finish leaves the last good files and the partial files as they
// are, and says which file stopped it.
TEST(OutputFiles, CommitThatCannotFinishRenamesNothing)
{
  struct Case
  {
    const char* name;
    std::function<void()> spoil;  // done to the second file before the commit
    std::string error;
  };
  const Case cases[] = {
      {"a link under the partial name",
       [] {
         unlink("b.dat.partial");
         ASSERT_EQ(symlink("outside", "b.dat.partial"), 0);
       },
       "error committing output file \"b.dat.partial\": Too many levels of symbolic links"},
      {"a folder under the final name",
       [] {
         unlink("b.dat");
         ASSERT_EQ(mkdir("b.dat", 0755), 0);
       },
       "error renaming output file \"b.dat.partial\" to \"b.dat\": Is a directory"},
      {"no partial file", [] { unlink("b.dat.partial"); },
       "error committing output file \"b.dat.partial\": No such file or directory"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    unlink("b.dat.partial");
    Write("outside", "outside");
    Write("a.dat", "good a");
    Write("b.dat", "good b");
    ForgetPartialFiles();
    for (const char* name : {"a.dat", "b.dat"})
    {
      NotePartialFile(name);
      Write(PartialName(name), std::string("new ") + name);
    }
    c.spoil();
    try
    {
      CommitPartialFiles();
      ADD_FAILURE() << "no error";
    }
    catch (const std::runtime_error& error)
    {
      EXPECT_EQ(error.what(), c.error);
    }
    EXPECT_EQ(Read("a.dat"), "good a");
    EXPECT_EQ(Read("a.dat.partial"), "new a.dat");
    EXPECT_EQ(Read("outside"), "outside");
    rmdir("b.dat");
  }
  // Nothing in the way: both take their final names.
  Write("b.dat.partial", "new b.dat");
  ForgetPartialFiles();
  NotePartialFile("a.dat");
  NotePartialFile("b.dat");
  CommitPartialFiles();
  EXPECT_EQ(Read("a.dat"), "new a.dat");
  EXPECT_EQ(Read("b.dat"), "new b.dat");
  EXPECT_FALSE(IsRegular("a.dat.partial"));
  EXPECT_FALSE(IsRegular("b.dat.partial"));
}
