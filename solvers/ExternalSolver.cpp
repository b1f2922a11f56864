#include "solvers/ExternalSolver.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "core/OutputFiles.h"

namespace Morvek {

namespace {

using Complex = std::complex<double>;

const char* const kMatrixIndexFile = "Matrix_A_int.bin";
const char* const kMatrixValueFile = "Matrix_A_cmplx.bin";
const char* const kRhsFile = "Vector_b.bin";
const char* const kStatusFile = "IsSolved.dat";
const char* const kInfoFile = "info_solver.dat";
const char* const kSolutionTextFile = "Vector_x.dat";
const char* const kResultsFile = "vector_Xo.dat";

bool ReportNotCreated(const char* name, int reason) {
  std::cerr << "error: could not create " << name << SystemReason(reason) << std::endl;
  return false;
}

bool ReportNotWritten(const char* name, int reason) {
  std::cerr << "error: could not write " << name << SystemReason(reason) << std::endl;
  return false;
}

// Buffered little-endian writer of one binary file, made anew (never
// written through a link or an existing file under its name). A file that
// fails at any point is removed on Close, so no half-written file is left
// behind; Reason() then tells why.
class BinaryWriter {
 public:
  explicit BinaryWriter(const char* name) : name_(name), descriptor_(CreateOutputFile(name)) {
    if (descriptor_ < 0) reason_ = errno;
    buffer_.reserve(kChunk);
  }
  ~BinaryWriter() {
    if (descriptor_ >= 0) close(descriptor_);
  }
  BinaryWriter(const BinaryWriter&) = delete;
  BinaryWriter& operator=(const BinaryWriter&) = delete;

  bool IsOpen() const { return descriptor_ >= 0; }
  int Reason() const { return reason_; }

  void PutInt32(std::int32_t v) { PutBytes(static_cast<std::uint32_t>(v), 4); }
  void PutFloat64(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    PutBytes(bits, 8);
  }
  void PutComplex(const Complex& c) {
    PutFloat64(c.real());
    PutFloat64(c.imag());
  }

  bool Close() {
    Flush();
    if (close(descriptor_) != 0 && reason_ == 0) reason_ = errno;
    descriptor_ = -1;
    if (reason_ == 0) return true;
    std::remove(name_);
    return false;
  }

 private:
  static constexpr std::size_t kChunk = 1 << 16;

  void PutBytes(std::uint64_t v, int count) {
    for (int k = 0; k < count; ++k) buffer_.push_back(static_cast<char>((v >> (8 * k)) & 0xff));
    if (buffer_.size() >= kChunk) Flush();
  }
  void Flush() {
    if (reason_ == 0 && !WriteAll(descriptor_, buffer_.data(), buffer_.size())) reason_ = errno;
    buffer_.clear();
  }

  const char* name_;
  int descriptor_;  // owned
  int reason_ = 0;  // the error number of the first failure
  std::string buffer_;
};

// Writes one (re, im) record per entry; the banner, if any, is printed once
// the file is open. Returns 0, or the error number of the failure; a file
// that could be made but not written completely is removed.
int WriteVectorFile(const char* name, const std::vector<Complex>& v, const char* banner) {
  BinaryWriter out(name);
  if (!out.IsOpen()) return out.Reason();
  if (banner) std::cout << banner << std::endl;
  for (const Complex& c : v) out.PutComplex(c);
  return out.Close() ? 0 : out.Reason();
}

// vector_Xo.dat is a snapshot for a later start, not a result: a file that
// cannot be written prints nothing on standard output and the run goes on
// as if it had been written, so a failure is a warning on standard error.
// The solvers write the file quietly at every progress line; of those
// writes, only the first failure after a good write is told.
bool WriteResults(const std::vector<Complex>& x, bool verbose) {
  static bool quietWriteFailed = false;
  const int reason =
      WriteVectorFile(kResultsFile, x, verbose ? "Writing results vector in file..." : nullptr);
  const bool told = !verbose && quietWriteFailed;
  if (!verbose) quietWriteFailed = reason != 0;
  if (reason != 0) {
    if (!told)
      std::cerr << "warning: could not write " << kResultsFile << SystemReason(reason)
                << "; the solution is not saved there (the run goes on)" << std::endl;
    return false;
  }
  if (verbose) std::cout << "Done." << '\n' << std::endl;
  return true;
}

// Reads a text file the run takes from outside (the external program or the
// user) into text; a file that is missing, not a regular file (a FIFO would
// block) or unreadable gives false, and the warning names the file and what
// is left out, except for a missing file when quietWhenMissing is set.
bool ReadTextFile(const char* name, std::string& text, const char* leftOut,
                  bool quietWhenMissing, std::size_t limit = static_cast<std::size_t>(-1)) {
  const FileRead read = ReadRegularFile(name, text, limit);
  const int reason = errno;  // before the stream can change it
  if (read == FileRead::Read) return true;
  if (read == FileRead::Missing && quietWhenMissing) return false;
  std::cerr << "warning: ";
  if (read == FileRead::NotRegular)
    std::cerr << name << " is not a regular file";
  else if (read == FileRead::TooLarge)
    std::cerr << name << " holds more than the " << limit << " bytes it can use";
  else
    std::cerr << "cannot open " << name << SystemReason(reason);
  std::cerr << "; " << leftOut << std::endl;
  return false;
}

double GetFloat64(const unsigned char* p) {
  std::uint64_t bits = 0;
  for (int k = 7; k >= 0; --k) bits = (bits << 8) | p[k];
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// Parses a whole word as a double; false for anything else and for values
// beyond the range of a double. Values too small for a normal double are
// kept as the subnormal or zero that strtod gives.
bool ParseDouble(const std::string& word, double& value) {
  const char* begin = word.c_str();
  char* end = nullptr;
  errno = 0;
  value = std::strtod(begin, &end);
  if (end == begin || end != begin + word.size()) return false;  // also a NUL inside the word
  return errno != ERANGE || std::fabs(value) != HUGE_VAL;
}

// A word as a warning quotes it: whole when short, else its head and "...",
// so that a huge word does not flood standard error.
std::string Excerpt(const char* word, std::size_t length) {
  const std::size_t kShown = 40;
  if (length <= kShown) return std::string(word, length);
  return std::string(word, kShown) + "... (" + std::to_string(length) + " characters)";
}

// Closes every descriptor from 3 up, apart from keep: what the run holds
// (data files being read, the results and graph files, the folder's lock)
// is no business of an external command, and a command that leaves a
// process behind must not leave it holding them. Safe between fork and exec.
void CloseInheritedDescriptors(int keep) {
#ifdef SYS_close_range
  bool closed = true;
  if (keep > 3) closed = syscall(SYS_close_range, 3U, static_cast<unsigned int>(keep - 1), 0U) == 0;
  const unsigned int above = static_cast<unsigned int>(keep < 3 ? 3 : keep + 1);
  if (closed && syscall(SYS_close_range, above, ~0U, 0U) == 0) return;
#endif
  // Without close_range: every descriptor the limit allows.
  struct rlimit limit;
  const rlim_t count = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                           ? limit.rlim_cur
                           : 1 << 20;
  for (rlim_t fd = 3; fd < count; ++fd)
    if (static_cast<int>(fd) != keep) close(static_cast<int>(fd));
}

// The keeper of an external command leads the process group that the
// command runs in. The run's death (SIGTERM through the parent-death signal,
// whatever ended the run, SIGKILL too) or a signal to the group ends every
// process of the group, so no solver goes on writing the exchange files
// after the run that holds the folder's lock is gone.
void EndTheGroup(int) { kill(0, SIGKILL); }

// Runs the command through /bin/sh in a process group of its own, led by a
// keeper process, and waits for it. What the command leaves running when the
// shell ends is ended with it. The command inherits standard input, output
// and error only. A group of its own is not the terminal's
// foreground group, so a command that read a terminal would be stopped: its
// standard input is then /dev/null. Returns the shell's wait status, or -1
// when the command could not be started. Between fork and exit the keeper
// calls only functions that are safe in the child of a threaded process.
int RunInOwnGroup(const std::string& command) {
  int statusPipe[2];
  if (pipe2(statusPipe, O_CLOEXEC) != 0) return -1;
  const char* const text = command.c_str();
  const bool inputIsTerminal = isatty(0) == 1;
  const pid_t run = getpid();
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  const pid_t keeper = fork();
  if (keeper == 0) {
    setpgid(0, 0);
    struct sigaction end;
    std::memset(&end, 0, sizeof end);
    end.sa_handler = EndTheGroup;
    sigemptyset(&end.sa_mask);
    sigaction(SIGTERM, &end, nullptr);
    sigaction(SIGHUP, &end, nullptr);
    sigaction(SIGINT, &end, nullptr);
    // The run ignores the signals of failed writes; the command takes them
    // as a command started from a shell does.
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != run) EndTheGroup(0);  // the run ended before the signal was asked for
    CloseInheritedDescriptors(statusPipe[1]);  // the status pipe closes at the exec
    int status = -1;
    const pid_t shell = fork();
    if (shell == 0) {
      if (inputIsTerminal) {
        const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (nothing >= 0) dup2(nothing, 0);
      }
      execl("/bin/sh", "sh", "-c", text, static_cast<char*>(nullptr));
      _exit(127);
    }
    if (shell > 0)
      while (waitpid(shell, &status, 0) < 0 && errno == EINTR) {
      }
    const ssize_t sent = write(statusPipe[1], &status, sizeof status);
    static_cast<void>(sent);
    EndTheGroup(0);  // the keeper ends with the rest of its group
    _exit(0);
  }
  close(statusPipe[1]);
  int status = -1;
  if (keeper > 0) {
    int keeperStatus = 0;
    while (waitpid(keeper, &keeperStatus, 0) < 0 && errno == EINTR) {
    }
    // No status from the keeper: it was ended before the shell ended.
    if (read(statusPipe[0], &status, sizeof status) != static_cast<ssize_t>(sizeof status))
      status = keeperStatus;
  }
  close(statusPipe[0]);
  return status;
}

// What went wrong with an external command, from its wait status; empty
// when the command exited with status 0.
std::string CommandFailure(int status) {
  if (status == -1) return "could not be run";
  if (WIFSIGNALED(status)) return "was ended by signal " + std::to_string(WTERMSIG(status));
  if (!WIFEXITED(status)) return "did not exit normally";
  const int code = WEXITSTATUS(status);
  if (code == 127) return "exited with status 127 (the shell's status for a command it cannot find)";
  if (code != 0) return "exited with status " + std::to_string(code);
  return std::string();
}

// The closing line of a solution read; it ends the read in every case, also
// when the file was not used.
bool EndSolutionRead(bool used) {
  std::cout << "Done." << '\n' << std::endl;
  return used;
}

}  // namespace

void RefuseExchangeFilesOverInputs() {
  for (const char* name : {kMatrixIndexFile, kMatrixValueFile, kRhsFile, kStatusFile, kInfoFile,
                           kSolutionTextFile})
    RefuseOutputOverInput(name, std::string("the external solver's exchange file ") + name);
}

void RefuseSolutionFileOverInputs() {
  RefuseOutputOverInput(kResultsFile, std::string("the solution file ") + kResultsFile);
}

bool WriteSparseMatrixBinary(const CSRMatrix<Complex>& A) {
  std::cout << "Writing sparse matrix in file..." << std::endl;
  BinaryWriter indices(kMatrixIndexFile);
  if (!indices.IsOpen()) return ReportNotCreated(kMatrixIndexFile, indices.Reason());
  BinaryWriter values(kMatrixValueFile);
  if (!values.IsOpen()) {
    indices.Close();
    std::remove(kMatrixIndexFile);
    return ReportNotCreated(kMatrixValueFile, values.Reason());
  }
  const CSRMatrix<Complex>::Packed M = A.GetPacked();
  for (std::size_t i = 0; i < M.rows; ++i) {
    for (std::size_t k = M.start[i]; k < M.start[i + 1]; ++k) {
      indices.PutInt32(static_cast<std::int32_t>(i + 1));
      indices.PutInt32(static_cast<std::int32_t>(M.columns[k] + 1));
      values.PutComplex(M.values[k]);
    }
  }
  const bool indicesOk = indices.Close();
  const bool valuesOk = values.Close();
  if (!indicesOk || !valuesOk) {
    // One file without the other is no matrix.
    std::remove(kMatrixIndexFile);
    std::remove(kMatrixValueFile);
    return indicesOk ? ReportNotWritten(kMatrixValueFile, values.Reason())
                     : ReportNotWritten(kMatrixIndexFile, indices.Reason());
  }
  std::cout << "Done." << '\n' << std::endl;
  return true;
}

bool WriteRhsVectorBinary(const std::vector<Complex>& b) {
  std::cout << "Writing dense vector in file..." << std::endl;
  BinaryWriter out(kRhsFile);
  if (!out.IsOpen()) return ReportNotCreated(kRhsFile, out.Reason());
  for (const Complex& c : b) out.PutComplex(c);
  if (!out.Close()) return ReportNotWritten(kRhsFile, out.Reason());
  std::cout << "Done." << '\n' << std::endl;
  return true;
}

bool WriteIsSolved(int value) {
  const int descriptor = CreateOutputFile(kStatusFile);
  if (descriptor < 0) return ReportNotCreated(kStatusFile, errno);
  const std::string text = std::to_string(value) + "\n";
  const bool written = WriteAll(descriptor, text.data(), text.size());
  const int reason = errno;
  if (close(descriptor) != 0 || !written) {
    std::remove(kStatusFile);
    return ReportNotWritten(kStatusFile, written ? errno : reason);
  }
  return true;
}

int ReadIsSolved() {
  std::string text;
  // The status is one small number: a longer file is not read.
  if (!ReadTextFile(kStatusFile, text, "the external solver's status is taken as 0", true, 4096))
    return 0;
  std::istringstream in(text);
  int value = 0;
  if (!(in >> value)) return 0;
  return value;
}

void EchoSolverInfo() {
  std::string text;
  // The information is a few lines for the console: a file of more than a
  // mebibyte is not read, so a runaway solver cannot flood the transcript.
  ReadTextFile(kInfoFile, text, "the external solver's information is not shown", true,
               1 << 20);
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    if (word == "ENDL")
      std::cout << '\n';
    else
      std::cout << word << ' ';
  }
  std::cout << std::endl;
}

bool ReadSolutionVectorText(std::vector<Complex>& x) {
  std::cout << "Reading dense vector from file..." << std::endl;
  // A number in text needs a few dozen characters; a file longer than 64
  // bytes per number of the system (and a little more) holds no solution of
  // it, and is not read beyond that, whatever its size.
  const std::size_t limit = 4096 + 128 * x.size();
  std::string text;
  if (!ReadTextFile(kSolutionTextFile, text, "the solution is not read", false, limit))
    return EndSolutionRead(false);
  // A file that is not a whole list of number pairs, one per equation, is
  // no solution: it is not used, and only this solve fails. Words are split
  // at the blanks of formatted extraction; only the numbers a solution of
  // this size can take are kept.
  std::vector<double> numbers;
  numbers.reserve(2 * x.size());
  std::size_t count = 0;
  std::string word;
  const char* const end = text.data() + text.size();
  for (const char* p = text.data(); p != end;) {
    if (std::isspace(static_cast<unsigned char>(*p))) {
      ++p;
      continue;
    }
    const char* start = p;
    while (p != end && !std::isspace(static_cast<unsigned char>(*p))) ++p;
    word.assign(start, p);
    double value;
    if (!ParseDouble(word, value)) {
      std::cerr << "warning: " << kSolutionTextFile << ": '" << Excerpt(start, word.size())
                << "' is not a number; it is not used" << std::endl;
      return EndSolutionRead(false);
    }
    if (count < 2 * x.size()) numbers.push_back(value);
    ++count;
  }
  if (count % 2 != 0) {
    std::cerr << "warning: " << kSolutionTextFile << ": " << count
              << " numbers do not form (real, imaginary) pairs; it is not used" << std::endl;
    return EndSolutionRead(false);
  }
  const std::size_t pairs = count / 2;
  if (pairs != x.size()) {
    std::cerr << "warning: " << kSolutionTextFile << " holds " << pairs
              << " values for a system of " << x.size() << " equations; it is not used"
              << std::endl;
    return EndSolutionRead(false);
  }
  // A non-finite value ("nan", "inf") is no solution: like a file of the
  // wrong size, the file is not used.
  for (std::size_t k = 0; k < numbers.size(); ++k) {
    if (!std::isfinite(numbers[k])) {
      std::cerr << "warning: " << kSolutionTextFile << " holds the non-finite value " << numbers[k]
                << " at entry " << k / 2 << "; it is not used" << std::endl;
      return EndSolutionRead(false);
    }
  }
  for (std::size_t k = 0; k < pairs; ++k) x[k] = Complex(numbers[2 * k], numbers[2 * k + 1]);
  return EndSolutionRead(true);
}

bool ReadInitialGuess(std::vector<Complex>& x) {
  // A file longer than the system's records is not read beyond them.
  const std::size_t expected = 16 * x.size();
  std::string bytes;
  if (!ReadTextFile(kResultsFile, bytes, "the initial guess is not used", true, expected))
    return false;
  if (bytes.size() != expected) {
    std::cerr << "warning: " << kResultsFile << " holds " << bytes.size() << " bytes, not the "
              << expected << " of a system of " << x.size()
              << " equations; the initial guess is not used" << std::endl;
    return false;
  }
  std::cout << "Reading initial guess from file..." << std::endl;
  const unsigned char* records = reinterpret_cast<const unsigned char*>(bytes.data());
  std::vector<Complex> guess(x.size());
  for (std::size_t k = 0; k < x.size(); ++k) {
    guess[k] = Complex(GetFloat64(&records[16 * k]), GetFloat64(&records[16 * k + 8]));
    // A non-finite start would make every Krylov step non-finite.
    if (!std::isfinite(guess[k].real()) || !std::isfinite(guess[k].imag())) {
      std::cerr << "warning: " << kResultsFile << " holds a non-finite value at entry " << k
                << "; the initial guess is not used" << std::endl;
      return false;
    }
  }
  x.swap(guess);
  std::cout << "Done." << '\n' << std::endl;
  return true;
}

bool WriteResultsVectorQuiet(const std::vector<Complex>& x) {
  return WriteResults(x, false);
}

bool WriteResultsVector(const std::vector<Complex>& x) {
  return WriteResults(x, true);
}

void ReadExternalSolverCommand(const String& problemName, String& command) {
  const std::string name = std::string(problemName) + "-4.dat";
  std::string text;
  if (!ReadTextFile(name.c_str(), text, "the external solver command is empty", false)) return;
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    command += word;
    command += ' ';
  }
}

bool RunExternalSolver(CSRMatrix<Complex>& A, Vector<Complex>& b, std::vector<Complex>& x,
                       const String& command) {
  const bool matrixOk = WriteSparseMatrixBinary(A);
  const bool rhsOk = WriteRhsVectorBinary(b);
  const bool statusOk = WriteIsSolved(0);
  // Free the system while the external program runs.
  A.Release();
  b.Release();
  if (!matrixOk || !rhsOk || !statusOk) {
    std::cerr << "error: the exchange files could not be written; the external solver is not run"
              << std::endl;
    return false;
  }
  if (command.find_first_not_of(" \t\r\n") == std::string::npos) {
    std::cerr << "error: no external solver command; the external solver is not run"
              << std::endl;
    return false;
  }
  // A solution left by an earlier run must not pass for this one.
  std::remove(kSolutionTextFile);
  std::cout << "QUENVAR finish, solving with an external solver..." << '\n' << std::endl;
  const int status = RunInOwnGroup(command);
  EchoSolverInfo();
  // The status file holds 0 afterwards, also when reading the solution fails.
  struct StatusReset {
    ~StatusReset() { WriteIsSolved(0); }
  } reset;
  // A program that could not be run, was killed or exited with a failure
  // status has not solved the system, whatever its files say.
  const std::string failure = CommandFailure(status);
  if (!failure.empty()) {
    std::cerr << "error: the external solver command " << failure
              << "; the solution is not read" << std::endl;
    return false;
  }
  if (ReadIsSolved() != 1) {
    std::cerr << "error: the external solver did not write 1 to " << kStatusFile
              << "; the solution is not read" << std::endl;
    return false;
  }
  if (!ReadSolutionVectorText(x)) {
    std::cerr << "error: the external solver's solution could not be used" << std::endl;
    return false;
  }
  return true;
}

}  // namespace Morvek
