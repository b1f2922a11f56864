// Output files are made anew without following what stands under their
// names, files read from outside are read only when regular, a commit that
// cannot finish renames nothing, and a signal that ends the run during a
// commit takes effect once all its files are renamed.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/OutputFiles.h"

using namespace Morvek;

namespace
{

// What the renames and syncs of the commit meet here: the signal raised
// after the first rename (0 for none), and the error a sync of a folder
// fails with (0 for none).
int signalAfterFirstRename = 0;
int renamesDone = 0;
int folderSyncError = 0;

}  // namespace

// The test program's own rename and fsync stand in for the C library's,
// so that a signal or a failure can be made to come at a chosen point of a
// commit.
extern "C" int rename(const char* from, const char* to) noexcept
{
  const int result = renameat(AT_FDCWD, from, AT_FDCWD, to);
  if (result == 0 && ++renamesDone == 1 && signalAfterFirstRename != 0) raise(signalAfterFirstRename);
  return result;
}

extern "C" int fsync(int descriptor)
{
  struct stat status;
  if (folderSyncError != 0 && fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode))
  {
    errno = folderSyncError;
    return -1;
  }
  return static_cast<int>(syscall(SYS_fsync, descriptor));
}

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

namespace
{
// The partial files left when the signal arrived; -1 before it did.
volatile sig_atomic_t partialsAtSignal = -1;

void CountPartials(int)
{
  int left = 0;
  for (const char* name : {"a.dat.partial", "b.dat.partial", "c.dat.partial"})
    left += access(name, F_OK) == 0 ? 1 : 0;
  partialsAtSignal = left;
}
}  // namespace

// A signal that ends a run, arriving between the renames of its commit,
// takes effect after the last of them: the folder then holds this run's
// files only, never some beside the last good run's. The signal is held,
// not lost, and the signal mask is as before.
TEST(OutputFiles, SignalDuringTheCommitComesAfterItsRenames)
{
  for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
  {
    SCOPED_TRACE(signal);
    struct sigaction counting = {}, kept = {};
    counting.sa_handler = CountPartials;
    sigemptyset(&counting.sa_mask);
    ASSERT_EQ(sigaction(signal, &counting, &kept), 0);
    sigset_t before, after;
    pthread_sigmask(SIG_SETMASK, nullptr, &before);
    ForgetPartialFiles();
    for (const char* name : {"a.dat", "b.dat", "c.dat"})
    {
      Write(name, "good");
      NotePartialFile(name);
      Write(PartialName(name), "new");
    }
    partialsAtSignal = -1;
    renamesDone = 0;
    signalAfterFirstRename = signal;
    CommitPartialFiles();
    signalAfterFirstRename = 0;
    pthread_sigmask(SIG_SETMASK, nullptr, &after);
    sigaction(signal, &kept, nullptr);
    EXPECT_EQ(renamesDone, 3);
    EXPECT_EQ(partialsAtSignal, 0);
    EXPECT_EQ(sigismember(&after, signal), sigismember(&before, signal));
    for (const char* name : {"a.dat", "b.dat", "c.dat"})
      EXPECT_EQ(Read(name), "new") << name;
  }
}

// A folder whose names cannot be synced after the renames: the error names
// the folder as the other messages name their files.
TEST(OutputFiles, FolderThatCannotBeSyncedIsNamed)
{
  ForgetPartialFiles();
  NotePartialFile("a.dat");
  Write(PartialName("a.dat"), "new");
  folderSyncError = EIO;
  try
  {
    CommitPartialFiles();
    ADD_FAILURE() << "no error";
  }
  catch (const std::runtime_error& error)
  {
    EXPECT_EQ(error.what(), "error syncing the output folder \"" + std::filesystem::current_path().string() +
                                "\": Input/output error");
  }
  folderSyncError = 0;
  EXPECT_EQ(Read("a.dat"), "new");
}
