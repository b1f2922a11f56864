#include "input/RunLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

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

}  // namespace

RunLock::RunLock(const std::string& problemName)
{
  // A run that ends removes its lock file while it still holds the lock. A
  // run that opened the file just before may then win the lock on a file
  // that no longer has the name, so the lock counts only when the locked
  // file is still the one under the name; otherwise it tries again.
  for (int attempt = 0;; ++attempt)
  {
    // Close-on-exec: the external solver's command must not inherit the lock.
    const int descriptor =
        open(kFileName, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (descriptor < 0)
      throw std::runtime_error("cannot create the lock file " + kQuotedName + SystemReason(errno));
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
