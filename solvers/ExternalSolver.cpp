#include "solvers/ExternalSolver.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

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

// Removes a file that could not be written completely and says so.
bool ReportNotWritten(const char* name) {
  std::remove(name);
  std::cerr << "error: could not write " << name << std::endl;
  return false;
}

bool ReportNotCreated(const char* name) {
  std::cerr << "error: could not create " << name << std::endl;
  return false;
}

// Buffered little-endian writer of one binary file. A file that fails at any
// point is removed on Close, so no half-written file is left behind.
class BinaryWriter {
 public:
  explicit BinaryWriter(const char* name) : name_(name) {
    out_.open(name, std::ios::binary | std::ios::trunc);
    buffer_.reserve(kChunk);
  }
  bool IsOpen() const { return out_.is_open(); }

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
    out_.close();
    return out_ ? true : ReportNotWritten(name_);
  }

 private:
  static constexpr std::size_t kChunk = 1 << 16;

  void PutBytes(std::uint64_t v, int count) {
    for (int k = 0; k < count; ++k) buffer_.push_back(static_cast<char>((v >> (8 * k)) & 0xff));
    if (buffer_.size() >= kChunk) Flush();
  }
  void Flush() {
    if (!buffer_.empty()) out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
  }

  const char* name_;
  std::ofstream out_;
  std::string buffer_;
};

// Writes one (re, im) record per entry; the banner, if any, is printed once
// the file is open. An uncreatable file is reported on standard error only
// when asked.
bool WriteVectorFile(const char* name, const std::vector<Complex>& v, const char* banner,
                     bool reportUncreatable) {
  BinaryWriter out(name);
  if (!out.IsOpen()) return reportUncreatable ? ReportNotCreated(name) : false;
  if (banner) std::cout << banner << std::endl;
  for (const Complex& c : v) out.PutComplex(c);
  return out.Close();
}

// vector_Xo.dat; an uncreatable file is skipped without any line on
// standard output (the verbose form says so on standard error).
bool WriteResults(const std::vector<Complex>& x, bool verbose) {
  if (!WriteVectorFile(kResultsFile, x, verbose ? "Writing results vector in file..." : nullptr,
                       verbose))
    return false;
  if (verbose) std::cout << "Done." << '\n' << std::endl;
  return true;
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
  if (end == begin || *end != '\0') return false;
  return errno != ERANGE || std::fabs(value) != HUGE_VAL;
}

// What went wrong with a command run through std::system, from its status;
// empty when the command exited with status 0.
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

bool WriteSparseMatrixBinary(const CSRMatrix<Complex>& A) {
  std::cout << "Writing sparse matrix in file..." << std::endl;
  BinaryWriter indices(kMatrixIndexFile);
  if (!indices.IsOpen()) return ReportNotCreated(kMatrixIndexFile);
  BinaryWriter values(kMatrixValueFile);
  if (!values.IsOpen()) {
    indices.Close();
    std::remove(kMatrixIndexFile);
    return ReportNotCreated(kMatrixValueFile);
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
    return false;
  }
  std::cout << "Done." << '\n' << std::endl;
  return true;
}

bool WriteRhsVectorBinary(const std::vector<Complex>& b) {
  std::cout << "Writing dense vector in file..." << std::endl;
  if (!WriteVectorFile(kRhsFile, b, nullptr, true)) return false;
  std::cout << "Done." << '\n' << std::endl;
  return true;
}

bool WriteIsSolved(int value) {
  std::ofstream out(kStatusFile, std::ios::trunc);
  if (!out) return ReportNotCreated(kStatusFile);
  out << value << '\n';
  out.close();
  return out ? true : ReportNotWritten(kStatusFile);
}

int ReadIsSolved() {
  std::ifstream in(kStatusFile);
  int value = 0;
  if (!in || !(in >> value)) return 0;
  return value;
}

void EchoSolverInfo() {
  std::ifstream in(kInfoFile);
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
  std::ifstream in(kSolutionTextFile);
  if (!in) {
    std::cerr << "warning: cannot open " << kSolutionTextFile << "; the solution is not read"
              << std::endl;
    return EndSolutionRead(false);
  }
  std::vector<double> numbers;
  std::string word;
  while (in >> word) {
    double value;
    if (!ParseDouble(word, value))
      throw std::runtime_error(std::string(kSolutionTextFile) + ": '" + word +
                               "' is not a number");
    numbers.push_back(value);
  }
  if (numbers.size() % 2 != 0)
    throw std::runtime_error(std::string(kSolutionTextFile) + ": " +
                             std::to_string(numbers.size()) +
                             " numbers do not form (real, imaginary) pairs");
  const std::size_t pairs = numbers.size() / 2;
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
  std::ifstream in(kResultsFile, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  const std::streamoff expected = static_cast<std::streamoff>(16 * x.size());
  if (size != expected) {
    std::cerr << "warning: " << kResultsFile << " holds " << size << " bytes, not the "
              << expected << " of a system of " << x.size()
              << " equations; the initial guess is not used" << std::endl;
    return false;
  }
  in.seekg(0, std::ios::beg);
  std::cout << "Reading initial guess from file..." << std::endl;
  std::vector<unsigned char> bytes(static_cast<std::size_t>(expected));
  in.read(reinterpret_cast<char*>(bytes.data()), expected);
  if (in.gcount() != expected) {
    std::cerr << "warning: could not read " << kResultsFile << "; the initial guess is not used"
              << std::endl;
    return false;
  }
  std::vector<Complex> guess(x.size());
  for (std::size_t k = 0; k < x.size(); ++k) {
    guess[k] = Complex(GetFloat64(&bytes[16 * k]), GetFloat64(&bytes[16 * k + 8]));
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
  // A FIFO would block the opening and a device would never end.
  struct stat status;
  if (::stat(name.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    std::cerr << "warning: " << name << " is not a regular file; the external solver command is empty"
              << std::endl;
    return;
  }
  std::ifstream in(name);
  if (!in) {
    std::cerr << "warning: cannot open " << name << "; the external solver command is empty"
              << std::endl;
    return;
  }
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
  std::cerr.flush();
  const int status = std::system(command.c_str());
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
