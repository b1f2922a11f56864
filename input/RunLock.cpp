#include "input/RunLock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "core/OutputFiles.h"

namespace Morvek
{

const char* const RunLock::kFileName = "quenvar.lock";

namespace
{

const std::string kQuotedName = std::string("\"") + RunLock::kFileName + "\"";

// The problem name that the holder of the lock wrote into the file; empty
// when it has not written it yet.
std::string Holder(int descriptor)
{
  char text[4096];
  const ssize_t n = pread(descriptor, text, sizeof text, 0);
  if (n <= 0) return std::string();
  std::string name(text, static_cast<std::size_t>(n));
  const std::size_t end = name.find('\n');
  return end == std::string::npos ? std::string() : name.substr(0, end);
}

[[noreturn]] void RefuseRun(const std::string& problemName, const std::string& holder)
{
  const std::string held = " is going on in this folder (it holds the lock file " + kQuotedName;
  if (holder == problemName)
    throw std::runtime_error("another run of problem " + problemName + held +
                             "); wait until it ends");
  const std::string who = holder.empty() ? "another run" : "a run of problem " + holder;
  throw std::runtime_error(who + held + "), and runs in one folder share the graph and solver " +
                           "exchange files; wait until it ends or run problem " + problemName +
                           " in another folder");
}

// The user's name, or the number when the system knows no name for it.
std::string UserName(uid_t user)
{
  const passwd* entry = getpwuid(user);
  return entry ? std::string(entry->pw_name) : "number " + std::to_string(user);
}

// A lock file that is there but cannot be opened for writing: the message
// says what holds it. A run that holds the lock is found through a
// read-only descriptor where the file can be read; otherwise the file's
// owner and mode tell why this user is kept out.
[[noreturn]] void RefuseLockFile(int reason, const struct stat& file)
{
  std::string message =
      "cannot open the folder's lock file " + kQuotedName + SystemReason(reason) + "; ";
  const int reader = open(RunLock::kFileName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  const bool held = reader >= 0 && flock(reader, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  const std::string holder = held ? Holder(reader) : std::string();
  if (reader >= 0) close(reader);
  const std::string owner = "user " + UserName(file.st_uid);
  if (held)
    message += "a run" + (holder.empty() ? "" : " of problem " + holder) +
               " is going on in this folder and holds it (the file is " + owner +
               "'s); wait until that run ends";
  else if (file.st_uid != geteuid() && reader >= 0)
    message += "no run holds it: it is a file of " + owner + " left behind (by a killed run); " +
               "have " + owner + " remove it";
  else if (file.st_uid != geteuid())
    message += "it is a file of " + owner + ", held by a run of " + owner +
               " or left behind by one; wait until that run ends, or have " + owner +
               " remove the file";
  else
  {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(file.st_mode & 07777));
    message += std::string("it is a file of this user whose mode ") + mode +
               " keeps this user out; remove it or give it back read and write permission";
  }
  throw std::runtime_error(message);
}

}  // namespace

RunLock::RunLock(const std::string& problemName)
{
  // The lock is written in place: it must not be another name of an input.
  RefuseOutputOverInput(kFileName, "the lock file " + kQuotedName);
  // A run that ends removes its lock file while it still holds the lock. A
  // run that opened the file just before may then win the lock on a file
  // that no longer has the name, so the lock counts only when the locked
  // file is still the one under the name; otherwise it tries again.
  for (int attempt = 0;; ++attempt)
  {
    // Close-on-exec: the external solver's command must not inherit the lock.
    const int descriptor =
        open(kFileName, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (descriptor < 0)
    {
      const int reason = errno;
      struct stat file;
      const bool there = lstat(kFileName, &file) == 0;
      if ((reason == EACCES || reason == EPERM) && there && S_ISREG(file.st_mode))
        RefuseLockFile(reason, file);
      if (there && S_ISLNK(file.st_mode))
        throw std::runtime_error("the lock file " + kQuotedName +
                                 " is a symbolic link, which a run does not follow: it locks "
                                 "the folder through a file of its own under that name; remove "
                                 "the link and start the run again");
      std::string message = "cannot create the lock file " + kQuotedName + SystemReason(reason);
      if (!there && (reason == EACCES || reason == EPERM || reason == EROFS))
        message += "; a run writes its lock, results and graph files in the folder of its data "
                   "file, so that folder must be writable (or copy the data set to a folder "
                   "that is)";
      throw std::runtime_error(message);
    }
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0)
    {
      const int reason = errno;
      const std::string holder = reason == EWOULDBLOCK ? Holder(descriptor) : std::string();
      close(descriptor);
      if (reason == EWOULDBLOCK) RefuseRun(problemName, holder);
      throw std::runtime_error("cannot lock the lock file " + kQuotedName + SystemReason(reason));
    }
    struct stat locked;
    struct stat named;
    if (fstat(descriptor, &locked) == 0 && lstat(kFileName, &named) == 0 &&
        locked.st_dev == named.st_dev && locked.st_ino == named.st_ino)
    {
      descriptor_ = descriptor;
      // The holder's name, for the message of a run that is refused; a file
      // that cannot take it only makes that message name no problem.
      const std::string line = problemName + "\n";
      const bool named = ftruncate(descriptor_, 0) == 0 &&
                         pwrite(descriptor_, line.data(), line.size(), 0) ==
                             static_cast<ssize_t>(line.size());
      static_cast<void>(named);
      return;
    }
    close(descriptor);
    if (attempt == 100)
      throw std::runtime_error("cannot lock the lock file " + kQuotedName +
                               ": it is removed again and again");
  }
}

RunLock::~RunLock()
{
  unlink(kFileName);
  close(descriptor_);
}

}  // namespace Morvek
