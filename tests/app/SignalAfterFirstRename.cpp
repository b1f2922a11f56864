// Preloaded into a run of the program: the first rename that succeeds is
// followed by a SIGTERM to the whole process, as when a run is ended between
// the renames that commit its files.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

extern "C" int rename(const char* from, const char* to) noexcept
{
  static bool signalled = false;
  const int result = renameat(AT_FDCWD, from, AT_FDCWD, to);
  if (result == 0 && !signalled)
  {
    signalled = true;
    kill(getpid(), SIGTERM);
  }
  return result;
}
