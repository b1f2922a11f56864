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

RunLock::RunLock(const std::string& problemName) : fileName_(problemName + ".lock")
{
  // A run that ends removes its lock file while it still holds the lock. A
  // run that opened the file just before may then win the lock on a file
  // that no longer has the name, so the lock counts only when the locked
  // file is still the one under the name; otherwise it tries again.
  for (int attempt = 0;; ++attempt)
  {
    // Close-on-exec: the external solver's command must not inherit the lock.
    const int descriptor = open(fileName_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0)
      throw std::runtime_error("cannot create the lock file /" + fileName_ + "/" +
                               SystemReason(errno));
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0)
    {
      const int reason = errno;
      close(descriptor);
      if (reason == EWOULDBLOCK)
        throw std::runtime_error("another run of problem " + problemName +
                                 " is going on in this folder (it holds the lock file /" +
                                 fileName_ + "/); wait until it ends");
      throw std::runtime_error("cannot lock the lock file /" + fileName_ + "/" +
                               SystemReason(reason));
    }
    struct stat locked;
    struct stat named;
    if (fstat(descriptor, &locked) == 0 && stat(fileName_.c_str(), &named) == 0 &&
        locked.st_dev == named.st_dev && locked.st_ino == named.st_ino)
    {
      descriptor_ = descriptor;
      return;
    }
    close(descriptor);
    if (attempt == 100)
      throw std::runtime_error("cannot lock the lock file /" + fileName_ +
                               "/: it is removed again and again");
  }
}

RunLock::~RunLock()
{
  unlink(fileName_.c_str());
  close(descriptor_);
}

}  // namespace Morvek
