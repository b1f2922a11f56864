#pragma once
// The lock a run holds on the working folder.

#include <string>

namespace Morvek
{

// An advisory lock on the folder's "quenvar.lock", held for the life of a
// run. Every run in a folder writes the same graph and solver exchange file
// names, whatever its problem, so a second run in the folder refuses to start
// rather than overwriting or interleaving the first run's files; the file
// holds the name of the problem whose run holds the lock, for the message.
// The lock goes with the process: a killed run leaves the file behind but
// does not block the next run.
class RunLock
{
public:
  // The lock file's name, in the working folder.
  static const char* const kFileName;

  // Raises std::runtime_error, naming the problem that holds the lock when
  // another run holds it, or naming the reason when the file cannot be made.
  explicit RunLock(const std::string& problemName);
  // Removes the lock file and releases the lock.
  ~RunLock();

  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

private:
  int descriptor_ = -1;  // owned
};

}  // namespace Morvek
