#pragma once
// The lock a run holds on its problem in the working folder.

#include <string>

namespace Morvek
{

// An advisory lock on "<name>.lock" held for the life of a run, so that a
// second run of the same problem in the same folder refuses to start rather
// than interleaving its rows with the first run's in the same graph files.
// The lock goes with the process: a killed run leaves the file behind but
// does not block the next run.
class RunLock
{
public:
  // Raises std::runtime_error when another run holds the lock or the lock
  // file cannot be made.
  explicit RunLock(const std::string& problemName);
  // Removes the lock file and releases the lock.
  ~RunLock();

  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

  const std::string& FileName() const { return fileName_; }

private:
  std::string fileName_;
  int descriptor_ = -1;  // owned
};

}  // namespace Morvek
