#include "input/Entry.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "core/Error.h"
#include "core/OutputFiles.h"
#include "core/String.h"
#include "input/Kernel.h"

namespace Morvek
{

namespace
{
const char kUsage[] =
    "usage: quenvar <name>\n"
    "  reads and runs <name>.dat and its side files <name>-1.dat, ... in the folder of\n"
    "  <name>.dat and writes all its files there (a trailing .dat is taken off the\n"
    "  name); quenvar -h or --help prints this text";

bool IsHelpRequest(const char* argument)
{
  return std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0;
}

// The problem name of the argument: a trailing ".dat" is taken off, so that
// "quenvar waveguide.dat" runs waveguide.dat as "quenvar waveguide" does.
String ProblemName(const std::string& argument)
{
  const std::string suffix = ".dat";
  if (argument.size() > suffix.size() &&
      argument.compare(argument.size() - suffix.size(), suffix.size(), suffix) == 0)
    return String(argument.substr(0, argument.size() - suffix.size()));
  return String(argument);
}

// The current folder's full path; empty when it cannot be told.
std::string CurrentFolder()
{
  char path[PATH_MAX];
  return getcwd(path, sizeof path) ? std::string(path) : std::string();
}

// Moves the process into the folder of the problem's data file and gives
// the problem name without the folder: the run then reads and writes every
// file (data and side files, lock, results, graph and exchange files, the
// external solver's work) in that one folder, so two runs that would write
// the same file always meet at the same lock. The folder as the user gave
// it, or empty when the run stays where it started.
std::string EnterDataFolder(String& name)
{
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return std::string();
  const std::string folder = slash == 0 ? std::string("/") : name.substr(0, slash);
  const std::string started = CurrentFolder();
  if (chdir(folder.c_str()) != 0)
    throw std::invalid_argument("error opening data file: " + name + ".dat" + SystemReason(errno));
  name = String(name.substr(slash + 1));
  const std::string now = CurrentFolder();
  return !started.empty() && started == now ? std::string() : folder;
}
// Whether all that was written to standard output reached it: on a full
// device or a pipe whose reader has left the transcript is lost.
bool TranscriptWritten()
{
  std::cout.flush();
  return !std::cout.fail() && std::fflush(stdout) == 0 && !std::ferror(stdout);
}

// Why the transcript was lost, as the system tells it: a write tried now
// fails for the same cause (the full device, the closed pipe).
std::string TranscriptFailure()
{
  errno = 0;
  const ssize_t written = write(STDOUT_FILENO, "\n", 1);
  return "standard output could not be written" + SystemReason(written == 1 ? 0 : errno);
}

// The status of a run that went well, unless its transcript was lost: its
// results are written all the same, only the transcript is missing.
int WithTranscript(int status, const char* lost)
{
  if (status != 0 || TranscriptWritten()) return status;
  std::cerr << "error: " << TranscriptFailure() << lost << std::endl;
  return 1;
}

const char kRunTranscriptLost[] =
    ": only the run's transcript is lost; the run went to its end and wrote its results under "
    "their own names";

// A failure of the run's error report names what ran out.
std::string ErrorText(const std::exception& error)
{
  if (!dynamic_cast<const std::bad_alloc*>(&error)) return error.what();
  const std::string building = OutOfMemoryNote();
  return "out of memory" + (building.empty() ? std::string() : " while building " + building) +
         ": the run needs more memory than the process may take (see ulimit -v) or the machine "
         "has free";
}

// Writes that fail are errors that the code writing reports, not signals
// that end the run: a pipe on standard output whose reader has left loses
// the transcript only (EPIPE), and a file that would grow beyond the size
// limit fails its write (EFBIG) with a message naming it. Every thread of
// the run shares one malloc arena: an arena per worker thread reserves
// address space that a memory limit (ulimit -v) would then miss for the
// run's own data, so that a limit that one thread works within would fail
// with more. The workers of the parallel steps allocate little.
void SetUpProcess()
{
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  if (!std::getenv("MALLOC_ARENA_MAX")) mallopt(M_ARENA_MAX, 1);
}
}  // namespace

void OpenClosedStandardStreams()
{
  for (int descriptor = 0; descriptor <= 2; ++descriptor)
  {
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    // The lower descriptors are open by now, so the lowest free number is
    // this one; the external solver's command inherits it as the stream it
    // stands for.
    if (open("/dev/null", O_RDWR) < 0) _exit(1);
  }
}

int Main(int argc, char** argv)
{
  SetUpProcess();
  ClearOutOfMemoryNote();
  if (argc >= 2 && IsHelpRequest(argv[1]))
  {
    std::cout << kUsage << std::endl;
    return WithTranscript(0, "");
  }
  std::cout << "QUENVAR analysis started..." << std::endl;
  std::cout << std::endl;
  std::unique_ptr<Kernel> kernel;
  // Messages name the files of a run by their names in the run's folder;
  // when that is not the folder the run started in, the error line says so.
  std::string folder;
  const auto inFolder = [&folder] {
    return folder.empty() ? std::string() : " (in the folder " + folder + ")";
  };
  try
  {
    if (argc < 2) throw std::invalid_argument("data file needed");
    if (argc > 2)
    {
      std::cerr << "warning: quenvar reads one argument, the problem name; the "
                << (argc > 3 ? "arguments after it are" : "argument after it is")
                << " ignored:";
      for (int k = 2; k < argc; ++k) std::cerr << " " << argv[k];
      std::cerr << std::endl;
    }
    String name = ProblemName(argv[1]);
    folder = EnterDataFolder(name);
    kernel.reset(new Kernel());
    kernel->ReadDataFile(name);
    const String failures = kernel->FailedSolveSummary();
    // Only a run that went well gets its output under the final names; one
    // whose solves failed leaves it under the partial names, and the output
    // of the last good run stays.
    if (failures.empty()) kernel->FinishRun();
    kernel.reset();
    std::cout << std::endl;
    std::cout << "QUENVAR analysis finished." << std::endl;
    // A run whose solves failed went to its end, but did not succeed.
    if (!failures.empty())
    {
      std::cerr << "error: " << failures << inFolder() << std::endl;
      return 1;
    }
    // A run whose transcript was lost went well all the same: its results
    // are committed, and the lost transcript fails the run.
    return WithTranscript(0, kRunTranscriptLost);
  }
  catch (...)
  {
    std::string message = "unknown error";
    try
    {
      throw;
    }
    catch (const std::exception& error)
    {
      message = ErrorText(error);
    }
    catch (...)
    {
    }
    // Without a name the usage says what is missing: it comes before the
    // fixed block, so that a terminal shows it first.
    if (argc < 2) std::cerr << "error: " << message << "\n" << kUsage << std::endl;
    std::cout << std::endl;
    std::cout << "!!!!!!!!!!!! Check materials !!!!!!!!!!!!!" << std::endl;
    std::cout << std::endl;
    std::cout << "QUENVAR will not continue building." << std::endl;
    std::cout << "Please, check materials and start again..." << std::endl;
    std::cout << std::endl;
    if (argc >= 2) std::cerr << "error: " << message << inFolder() << std::endl;
    // Releasing the kernel closes the results file with what was written;
    // the run's output keeps its partial names.
    try
    {
      kernel.reset();
    }
    catch (...)
    {
    }
    return 1;
  }
}

}  // namespace Morvek
