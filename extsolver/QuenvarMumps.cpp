// quenvar-mumps: the external solver of quenvar on MUMPS, run by MPI.
//
// Started in the run's folder as `mpirun -np N quenvar-mumps [options]`, it
// reads the system that quenvar wrote there (Matrix_A_int.bin,
// Matrix_A_cmplx.bin: the upper triangle with the diagonal of a complex
// symmetric matrix, 1-based; Vector_b.bin: the right-hand side), each rank
// reading its own share of the entries, factors it with MUMPS's symmetric
// LDL^T (SYM = 2) from distributed input, solves, checks the relative
// residual ||b - Ax|| / ||b||, and writes Vector_x.dat (17 significant
// digits), info_solver.dat (lines ended by the word ENDL) and 1 in
// IsSolved.dat when, and only when, the solve succeeded and the residual is
// small. Any failure is told on standard error and in info_solver.dat, leaves
// 0 in IsSolved.dat and no Vector_x.dat, and ends with exit status 1. The BLAS
// under MUMPS runs one thread a rank unless the user's environment says
// otherwise, and the report names it.

#include <dlfcn.h>
#include <fcntl.h>
#include <mpi.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zmumps_c.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using Complex = std::complex<double>;

const char* const kIndexFile = "Matrix_A_int.bin";
const char* const kValueFile = "Matrix_A_cmplx.bin";
const char* const kRhsFile = "Vector_b.bin";
const char* const kSolutionFile = "Vector_x.dat";
const char* const kSolutionPart = "Vector_x.dat.part";
const char* const kStatusFile = "IsSolved.dat";
const char* const kInfoFile = "info_solver.dat";
const char* const kProgram = "quenvar-mumps";

const int kIndexRecord = 8;   // row + 1, column + 1 as int32
const int kValueRecord = 16;  // real, imaginary as float64

struct Options
{
  std::string ordering = "auto";
  double tolerance = 1e-8;  // largest relative residual taken as solved
  int maxMemoryMb = 0;      // per rank; 0 leaves MUMPS's own estimate
};

const char* const kUsage =
    "usage: mpirun -np N quenvar-mumps [--ordering NAME] [--tolerance T] [--max-memory MB]\n"
    "  --ordering    auto (default), amd, amf, scotch, pord, metis, qamd (sequential\n"
    "                analysis) or ptscotch, parmetis (parallel analysis); one that\n"
    "                this MUMPS lacks is replaced by one it has, named in the report\n"
    "  --tolerance   largest relative residual ||b-Ax||/||b|| taken as solved (1e-8)\n"
    "  --max-memory  working memory allowed to MUMPS on each rank, in MB\n"
    "Run it in the folder of a quenvar run, as the command of <name>-4.dat.\n";

// One ordering choice: the analysis kind (ICNTL(28): 1 sequential, 2
// parallel, 0 MUMPS's choice) and the method (ICNTL(7) or ICNTL(29)).
struct Ordering
{
  const char* name;
  int analysis;
  int method;
};

const Ordering kOrderings[] = {
    {"auto", 0, 7},     {"amd", 1, 0},    {"amf", 1, 2},     {"scotch", 1, 3},
    {"pord", 1, 4},     {"metis", 1, 5},  {"qamd", 1, 6},    {"ptscotch", 2, 1},
    {"parmetis", 2, 2},
};

// The names of INFOG(7), the ordering that the analysis used.
std::string OrderingUsed(int analysis, int method)
{
  static const char* const sequential[] = {"AMD", "given", "AMF", "SCOTCH", "PORD", "METIS", "QAMD"};
  static const char* const parallel[] = {"?", "PT-SCOTCH", "ParMETIS"};
  if (analysis == 2)
    return std::string(method >= 1 && method <= 2 ? parallel[method] : "?") + " (parallel analysis)";
  return std::string(method >= 0 && method <= 6 ? sequential[method] : "?") + " (sequential analysis)";
}

bool ParseOptions(int argc, char** argv, Options& options, std::string& error)
{
  for (int k = 1; k < argc; ++k)
  {
    const std::string word = argv[k];
    if (word == "--help" || word == "-h")
    {
      error = "help";
      return false;
    }
    if (k + 1 >= argc)
    {
      error = "'" + word + "' needs a value or is not an option";
      return false;
    }
    const std::string value = argv[++k];
    char* end = nullptr;
    if (word == "--ordering")
    {
      bool known = false;
      for (const Ordering& o : kOrderings) known = known || value == o.name;
      if (!known)
      {
        error = "unknown ordering '" + value + "'";
        return false;
      }
      options.ordering = value;
    }
    else if (word == "--tolerance")
    {
      options.tolerance = std::strtod(value.c_str(), &end);
      if (end == value.c_str() || *end != '\0' || !(options.tolerance > 0.0))
      {
        error = "--tolerance takes a positive number, not '" + value + "'";
        return false;
      }
    }
    else if (word == "--max-memory")
    {
      const long mb = std::strtol(value.c_str(), &end, 10);
      if (end == value.c_str() || *end != '\0' || mb <= 0 || mb > 1 << 30)
      {
        error = "--max-memory takes a positive number of MB, not '" + value + "'";
        return false;
      }
      options.maxMemoryMb = static_cast<int>(mb);
    }
    else
    {
      error = "unknown option '" + word + "'";
      return false;
    }
  }
  return true;
}

std::string Reason(int number) { return std::string(": ") + std::strerror(number); }

// The size of a regular file, or -1 with the reason in error. The file is
// opened first: on a network file system only an open is sure to see what
// another host has just written, and a FIFO opened without blocking is
// refused instead of hanging the solve.
long long FileSize(const char* name, std::string& error)
{
  const int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
  {
    error = std::string("cannot open ") + name + Reason(errno);
    return -1;
  }
  struct stat info;
  const bool known = fstat(fd, &info) == 0;
  const int reason = errno;
  close(fd);
  if (!known)
  {
    error = std::string("cannot read ") + name + Reason(reason);
    return -1;
  }
  if (!S_ISREG(info.st_mode))
  {
    error = std::string(name) + " is not a regular file";
    return -1;
  }
  return static_cast<long long>(info.st_size);
}

// Reads `count` bytes at `offset` of the file into buffer.
bool ReadBytes(const char* name, long long offset, std::size_t count, unsigned char* buffer,
               std::string& error)
{
  const int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
  {
    error = std::string("cannot open ") + name + Reason(errno);
    return false;
  }
  std::size_t done = 0;
  while (done < count)
  {
    const ssize_t got = pread(fd, buffer + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0)
    {
      error = std::string("cannot read ") + name + (got < 0 ? Reason(errno) : ": it ended early");
      close(fd);
      return false;
    }
    done += static_cast<std::size_t>(got);
  }
  close(fd);
  return true;
}

// Little-endian decoding, whatever the host's byte order.
std::int32_t GetInt32(const unsigned char* p)
{
  const std::uint32_t bits = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                             static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
  std::int32_t v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

double GetFloat64(const unsigned char* p)
{
  std::uint64_t bits = 0;
  for (int k = 7; k >= 0; --k) bits = (bits << 8) | p[k];
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// Removes a file; one that is not there is no error.
bool Remove(const char* name, std::string& error)
{
  if (unlink(name) == 0 || errno == ENOENT) return true;
  error = std::string("cannot remove ") + name + Reason(errno);
  return false;
}

// Creates a file anew (a link or file under its name is replaced, not
// followed) and writes the text into it.
bool WriteFile(const char* name, const std::string& text, std::string& error)
{
  if (!Remove(name, error)) return false;
  const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0)
  {
    error = std::string("cannot create ") + name + Reason(errno);
    return false;
  }
  std::size_t done = 0;
  while (done < text.size())
  {
    const ssize_t put = write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0)
    {
      error = std::string("cannot write ") + name + Reason(errno);
      close(fd);
      unlink(name);
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  if (close(fd) != 0)
  {
    error = std::string("cannot write ") + name + Reason(errno);
    unlink(name);
    return false;
  }
  return true;
}

struct Context
{
  int rank = 0;
  int size = 1;
  std::string host;
};

// True on every rank when any rank failed (its message non-empty); the
// message of the lowest failing rank reaches rank 0, named by rank and host
// on a run of several ranks unless it tells a finding about the whole system.
bool AnyFailed(const Context& c, std::string& message, bool nameRank = true)
{
  const int mine = message.empty() ? c.size : c.rank;
  int first = c.size;
  MPI_Allreduce(&mine, &first, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
  if (first == c.size) return false;
  if (nameRank && c.size > 1 && c.rank == first)
    message = "rank " + std::to_string(c.rank) + " on " + c.host + ": " + message;
  if (first != 0)
  {
    if (c.rank == first)
    {
      const int length = static_cast<int>(message.size());
      MPI_Send(&length, 1, MPI_INT, 0, 0, MPI_COMM_WORLD);
      MPI_Send(message.data(), length, MPI_CHAR, 0, 1, MPI_COMM_WORLD);
    }
    else if (c.rank == 0)
    {
      int length = 0;
      MPI_Recv(&length, 1, MPI_INT, first, 0, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
      message.assign(static_cast<std::size_t>(length), ' ');
      MPI_Recv(&message[0], length, MPI_CHAR, first, 1, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    }
  }
  return true;
}

// Ends a failed solve on rank 0: the message on standard error and in
// info_solver.dat; IsSolved.dat already holds 0 and no solution is left.
int Fail(const Context& c, const std::string& message)
{
  if (c.rank != 0) return 1;
  std::cerr << kProgram << ": error: " << message << std::endl;
  std::string ignored;
  WriteFile(kInfoFile, std::string(kProgram) + ": error: " + message + " ENDL\n" +
                           "Not solved. ENDL\n", ignored);
  return 1;
}

// What a MUMPS error code means, for the user.
std::string MumpsError(int code, int detail)
{
  std::ostringstream text;
  const long long bytes = detail < 0 ? -static_cast<long long>(detail) * 1000000LL : detail;
  switch (code)
  {
    case -6:
      text << "the matrix is structurally singular (structural rank " << detail << ")";
      break;
    case -10:
      text << "the matrix is numerically singular";
      break;
    case -5:
    case -7:
    case -13:
      text << "out of memory: a rank could not allocate " << bytes
           << (code == -7 ? " integers" : " bytes") << "; use more ranks or hosts";
      break;
    case -38:
      text << "parallel analysis needs PT-SCOTCH or ParMETIS, which this MUMPS does not have; "
              "take a sequential ordering";
      break;
    case -19:
      text << "the memory allowed by --max-memory is too small for the factorization";
      break;
    case -8:
    case -9:
    case -11:
    case -14:
    case -15:
    case -17:
    case -20:
      text << "MUMPS ran short of internal workspace";
      break;
    default:
      text << "MUMPS failed";
      break;
  }
  text << " (MUMPS INFOG(1) = " << code << ", INFOG(2) = " << detail << ")";
  return text.str();
}

long PeakResidentMb()
{
  rusage usage;
  if (getrusage(RUSAGE_SELF, &usage) != 0) return -1;
  return usage.ru_maxrss / 1024;  // kilobytes on Linux
}

std::string Fixed(double value, int decimals)
{
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string Scientific(double value)
{
  char text[64];
  std::snprintf(text, sizeof text, "%.3g", value);
  return text;
}

// The same bytes in the other byte order.
template <typename T>
T Swapped(T value)
{
  unsigned char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  std::reverse(bytes, bytes + sizeof value);
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// The numbers quenvar writes (material values, the frequency, lengths in the
// model's units and their products) lie far inside 1e-60 to 1e60 when they
// are not zero. The same bytes read in the other byte order spread over the
// whole range of doubles, most of them far outside it (1.0 reads as 3e-319).
bool PlausibleSize(double v)
{
  const double a = std::fabs(v);
  return a == 0.0 || (a >= 1e-60 && a <= 1e60);
}

// Tells numbers written in the other byte order: most of them are of
// implausible size as read, and few are so when byte-swapped.
struct ByteOrderCheck
{
  long long counts[3] = {0, 0, 0};  // nonzero, implausible, implausible byte-swapped
  long long firstOdd = -1;          // the 1-based entry of the first implausible number
  double odd = 0.0;

  void Add(double v, long long entry)
  {
    if (v == 0.0) return;
    ++counts[0];
    if (!PlausibleSize(Swapped(v))) ++counts[2];
    if (PlausibleSize(v)) return;
    if (counts[1]++ == 0)
    {
      firstOdd = entry;
      odd = v;
    }
  }

  bool WrongOrder() const { return 2 * counts[1] > counts[0] && 4 * counts[2] < counts[1]; }

  std::string Message(const char* file) const
  {
    return std::string(file) + " is of the wrong byte order: most of its numbers are of implausible size as read (entry " +
           std::to_string(firstOdd) + " holds " + Scientific(odd) + ") and plausible byte-swapped (" +
           Scientific(Swapped(odd)) + "); quenvar writes little-endian";
  }
};

// The matrix entries of one rank: its contiguous share of the records.
struct LocalEntries
{
  std::vector<MUMPS_INT> rows, columns;
  std::vector<mumps_double_complex> values;
  ByteOrderCheck order;          // of the values
  long long firstNonFinite = -1;  // the 1-based entry of the first value that is not a finite number
};

std::string EntryText(long long record, long long row, long long column)
{
  return "entry " + std::to_string(record) + " (" + std::to_string(row) + ", " + std::to_string(column) + ")";
}

// Reads this rank's share [first, first + count) of the entries of a system
// of n equations and checks its indices; the values are checked with those
// of the other ranks (CheckValues).
bool ReadLocalEntries(long long n, long long first, long long count, LocalEntries& local,
                      std::string& error)
{
  const std::size_t m = static_cast<std::size_t>(count);
  std::vector<unsigned char> bytes(m * kValueRecord);
  if (!ReadBytes(kIndexFile, first * kIndexRecord, m * kIndexRecord, bytes.data(), error)) return false;
  local.rows.resize(m);
  local.columns.resize(m);
  const auto inRange = [n](long long i) { return i >= 1 && i <= n; };
  for (std::size_t k = 0; k < m; ++k)
  {
    const std::int32_t row = GetInt32(&bytes[k * kIndexRecord]);
    const std::int32_t column = GetInt32(&bytes[k * kIndexRecord + 4]);
    const long long record = first + static_cast<long long>(k) + 1;
    if (!inRange(row) || !inRange(column))
    {
      error = std::string(kIndexFile) + ": " + EntryText(record, row, column) + " is out of the range 1 to " +
              std::to_string(n) + " of " + kRhsFile;
      if (inRange(Swapped(row)) && inRange(Swapped(column)))
        error += "; byte-swapped it reads (" + std::to_string(Swapped(row)) + ", " + std::to_string(Swapped(column)) +
                 "): the file is of the wrong byte order (quenvar writes little-endian)";
      return false;
    }
    if (column < row)
    {
      error = std::string(kIndexFile) + ": " + EntryText(record, row, column) +
              " lies below the diagonal; the files hold the upper triangle only";
      return false;
    }
    local.rows[k] = static_cast<MUMPS_INT>(row);
    local.columns[k] = static_cast<MUMPS_INT>(column);
  }
  if (!ReadBytes(kValueFile, first * kValueRecord, m * kValueRecord, bytes.data(), error)) return false;
  local.values.resize(m);
  for (std::size_t k = 0; k < m; ++k)
  {
    const double re = GetFloat64(&bytes[k * kValueRecord]);
    const double im = GetFloat64(&bytes[k * kValueRecord + 8]);
    const long long record = first + static_cast<long long>(k) + 1;
    local.order.Add(re, record);
    local.order.Add(im, record);
    if ((!std::isfinite(re) || !std::isfinite(im)) && local.firstNonFinite < 0) local.firstNonFinite = record;
    local.values[k] = mumps_double_complex{re, im};
  }
  return true;
}

// The values of all ranks: of the wrong byte order, or not finite numbers.
void CheckValues(const LocalEntries& local, std::string& error)
{
  long long counts[3] = {0, 0, 0};
  MPI_Allreduce(local.order.counts, counts, 3, MPI_LONG_LONG, MPI_SUM, MPI_COMM_WORLD);
  ByteOrderCheck all;
  std::copy(counts, counts + 3, all.counts);
  if (all.WrongOrder())
  {
    if (local.order.firstOdd >= 0) error = local.order.Message(kValueFile);
  }
  else if (local.firstNonFinite >= 0)
    error = std::string(kValueFile) + ": entry " + std::to_string(local.firstNonFinite) + " is not a finite number";
}

// What every row of the n-row matrix holds, over all ranks: quenvar writes
// the diagonal entry of every row, so a row without one tells matrix files
// cut short (by whole records, in both files alike) or damaged; a row and
// column of zeros alone makes the matrix singular.
void CheckRows(const Context& c, long long n, const LocalEntries& local, std::string& error)
{
  const unsigned char diagonal = 1, nonzero = 2;
  std::vector<unsigned char> rows(static_cast<std::size_t>(n), 0);
  for (std::size_t k = 0; k < local.values.size(); ++k)
  {
    const std::size_t i = static_cast<std::size_t>(local.rows[k] - 1);
    const std::size_t j = static_cast<std::size_t>(local.columns[k] - 1);
    if (i == j) rows[i] |= diagonal;
    if (local.values[k].r != 0.0 || local.values[k].i != 0.0)
    {
      rows[i] |= nonzero;
      rows[j] |= nonzero;
    }
  }
  MPI_Allreduce(MPI_IN_PLACE, rows.data(), static_cast<int>(n), MPI_UNSIGNED_CHAR, MPI_BOR, MPI_COMM_WORLD);
  if (c.rank != 0) return;  // the same finding on every rank: rank 0 tells it
  const auto lacking = [&rows](unsigned char bit) {
    return std::count_if(rows.begin(), rows.end(), [bit](unsigned char r) { return (r & bit) == 0; });
  };
  const auto first = [&rows](unsigned char bit) {
    return std::to_string(std::find_if(rows.begin(), rows.end(), [bit](unsigned char r) { return (r & bit) == 0; }) -
                          rows.begin() + 1);
  };
  if (const long long missing = lacking(diagonal))
    error = std::string(kIndexFile) + " holds no diagonal entry for row " + first(diagonal) + " (" +
            std::to_string(missing) + " of " + std::to_string(n) +
            " rows lack one): the matrix files are cut short or damaged; quenvar writes the diagonal of every row";
  else if (const long long zero = lacking(nonzero))
    error = zero == n ? std::string("the matrix is singular: every entry is zero")
                      : "the matrix is singular: row and column " + first(nonzero) + " hold only zeros (" +
                            std::to_string(zero) + " of " + std::to_string(n) + " rows)";
}

// The sizes of the exchange files: n equations and m stored entries.
bool ReadSizes(long long& n, long long& m, std::string& error)
{
  const long long rhsBytes = FileSize(kRhsFile, error);
  if (rhsBytes < 0) return false;
  const long long indexBytes = FileSize(kIndexFile, error);
  if (indexBytes < 0) return false;
  const long long valueBytes = FileSize(kValueFile, error);
  if (valueBytes < 0) return false;
  if (rhsBytes == 0 || rhsBytes % kValueRecord != 0)
  {
    error = std::string(kRhsFile) + " holds " + std::to_string(rhsBytes) +
            " bytes, not a positive multiple of 16 (one real and one imaginary float64 per equation)";
    return false;
  }
  if (indexBytes % kIndexRecord != 0)
  {
    error = std::string(kIndexFile) + " holds " + std::to_string(indexBytes) +
            " bytes, not a multiple of 8 (a row and a column int32 per entry): it is cut short";
    return false;
  }
  if (valueBytes % kValueRecord != 0)
  {
    error = std::string(kValueFile) + " holds " + std::to_string(valueBytes) +
            " bytes, not a multiple of 16 (a real and an imaginary float64 per entry): it is cut short";
    return false;
  }
  n = rhsBytes / kValueRecord;
  m = indexBytes / kIndexRecord;
  if (valueBytes / kValueRecord != m)
  {
    error = std::string(kIndexFile) + " holds " + std::to_string(m) + " entries but " + kValueFile +
            " " + std::to_string(valueBytes / kValueRecord) + ": the two files do not belong together";
    return false;
  }
  if (m == 0)
  {
    error = std::string(kIndexFile) + " holds no entry";
    return false;
  }
  if (n > 2147483647LL)
  {
    error = std::string(kRhsFile) + " holds more equations than 32-bit indices can address";
    return false;
  }
  return true;
}

bool ReadRightHandSide(long long n, std::vector<mumps_double_complex>& b, std::string& error)
{
  std::vector<unsigned char> bytes(static_cast<std::size_t>(n) * kValueRecord);
  if (!ReadBytes(kRhsFile, 0, bytes.size(), bytes.data(), error)) return false;
  b.resize(static_cast<std::size_t>(n));
  ByteOrderCheck order;
  long long firstNonFinite = -1;
  for (std::size_t k = 0; k < b.size(); ++k)
  {
    b[k] = mumps_double_complex{GetFloat64(&bytes[k * kValueRecord]), GetFloat64(&bytes[k * kValueRecord + 8])};
    order.Add(b[k].r, static_cast<long long>(k) + 1);
    order.Add(b[k].i, static_cast<long long>(k) + 1);
    if ((!std::isfinite(b[k].r) || !std::isfinite(b[k].i)) && firstNonFinite < 0)
      firstNonFinite = static_cast<long long>(k) + 1;
  }
  if (order.WrongOrder())
    error = order.Message(kRhsFile);
  else if (firstNonFinite >= 0)
    error = std::string(kRhsFile) + ": entry " + std::to_string(firstNonFinite) + " is not a finite number";
  return error.empty();
}

// The solution text: one "real imaginary" pair a line, 17 significant digits.
std::string SolutionText(const std::vector<mumps_double_complex>& x)
{
  std::string text;
  text.reserve(x.size() * 50);
  char line[96];
  for (const mumps_double_complex& v : x)
  {
    const int length = std::snprintf(line, sizeof line, "%.17g %.17g\n", v.r, v.i);
    text.append(line, static_cast<std::size_t>(length));
  }
  return text;
}

// ||b - A x|| / ||b|| (||b - A x|| for b = 0) of the distributed symmetric
// matrix: each rank multiplies its entries, both triangles, and rank 0 sums.
double RelativeResidual(const Context& c, const LocalEntries& local, long long n,
                        const std::vector<mumps_double_complex>& b, std::vector<mumps_double_complex>& x)
{
  std::vector<double> xs(2 * static_cast<std::size_t>(n));
  if (c.rank == 0)
    for (std::size_t k = 0; k < x.size(); ++k)
    {
      xs[2 * k] = x[k].r;
      xs[2 * k + 1] = x[k].i;
    }
  MPI_Bcast(xs.data(), static_cast<int>(xs.size()), MPI_DOUBLE, 0, MPI_COMM_WORLD);
  const Complex* xv = reinterpret_cast<const Complex*>(xs.data());
  std::vector<Complex> y(static_cast<std::size_t>(n)), sum(c.rank == 0 ? y.size() : 0);
  for (std::size_t k = 0; k < local.values.size(); ++k)
  {
    const std::size_t i = static_cast<std::size_t>(local.rows[k] - 1);
    const std::size_t j = static_cast<std::size_t>(local.columns[k] - 1);
    const Complex a(local.values[k].r, local.values[k].i);
    y[i] += a * xv[j];
    if (i != j) y[j] += a * xv[i];  // the lower triangle by symmetry
  }
  MPI_Reduce(y.data(), c.rank == 0 ? sum.data() : nullptr, static_cast<int>(2 * y.size()), MPI_DOUBLE,
             MPI_SUM, 0, MPI_COMM_WORLD);
  double residual = 0.0;
  if (c.rank == 0)
  {
    double rr = 0.0, bb = 0.0;
    for (std::size_t k = 0; k < sum.size(); ++k)
    {
      const Complex bk(b[k].r, b[k].i);
      rr += std::norm(bk - sum[k]);  // r = b - A x
      bb += std::norm(bk);
    }
    residual = bb > 0.0 ? std::sqrt(rr / bb) : std::sqrt(rr);
  }
  MPI_Bcast(&residual, 1, MPI_DOUBLE, 0, MPI_COMM_WORLD);
  return residual;
}

// The BLAS under MUMPS: which library, and how many threads it runs on each
// rank. Every rank starting one BLAS thread per core oversubscribes the
// machine as soon as it runs more than one rank: without the user's own
// setting, OpenBLAS runs one thread a rank.
struct Blas
{
  std::string userSetting;  // "NAME=value" when the user's environment chose the thread count
};

const char* const kThreadVariables[] = {"OPENBLAS_NUM_THREADS", "GOTO_NUM_THREADS", "OMP_NUM_THREADS"};

// Runs before MPI and MUMPS start. OpenBLAS reads its variables when it is
// loaded, before main, so its count is set through its own call; the variable
// is set as well, for a BLAS that reads it later.
Blas ChooseBlasThreads()
{
  Blas blas;
  for (const char* name : kThreadVariables)
  {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0')
    {
      blas.userSetting = std::string(name) + "=" + value;
      return blas;
    }
  }
  setenv("OPENBLAS_NUM_THREADS", "1", 1);
  using SetThreads = void (*)(int);
  if (const auto set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads"))) set(1);
  return blas;
}

// One line of the report: the file of the BLAS that MUMPS calls (the one
// that defines zgemm_, its links resolved: on Debian that tells which
// libblas.so.3 alternative is in use), OpenBLAS's build, and the thread count.
std::string BlasLine(const Blas& blas)
{
  std::string text = "BLAS: ";
  Dl_info where{};
  void* const gemm = dlsym(RTLD_DEFAULT, "zgemm_");
  if (gemm != nullptr && dladdr(gemm, &where) != 0 && where.dli_fname != nullptr)
  {
    char* const real = realpath(where.dli_fname, nullptr);
    text += real != nullptr ? real : where.dli_fname;
    std::free(real);
  }
  else
    text += "unknown";
  using Config = char* (*)();
  using Threads = int (*)();
  const auto config = reinterpret_cast<Config>(dlsym(RTLD_DEFAULT, "openblas_get_config"));
  const auto threads = reinterpret_cast<Threads>(dlsym(RTLD_DEFAULT, "openblas_get_num_threads"));
  if (config != nullptr) text += std::string(" (") + config() + ")";
  if (threads != nullptr)
  {
    const int count = threads();
    text += ", " + std::to_string(count) + (count == 1 ? " thread" : " threads") + " a rank" +
            (blas.userSetting.empty() ? std::string(" (OPENBLAS_NUM_THREADS sets another count)")
                                      : " (" + blas.userSetting + ")");
  }
  else
    text += ", not OpenBLAS: quenvar-mumps sets no thread count for it (the reference BLAS runs one)";
  return text;
}

// The system as the ranks hold it: the sizes on every rank, the rank's share
// of the entries, and the right-hand side on rank 0.
struct System
{
  long long n = 0, m = 0;
  LocalEntries local;
  std::vector<mumps_double_complex> b;
};

// Takes away what an earlier solve left, on rank 0: IsSolved.dat holds 0, no
// solution is left, and info_solver.dat says that the solve ended before it
// finished until this one reports (a rank killed, out of memory, a library
// that exits). A file that cannot be removed (a read-only folder) fails the
// solve at once; an earlier status or solution is then overwritten in its
// place where the file allows it, and the message says when it cannot be.
bool WithdrawEarlierSolve(std::string& error)
{
  struct Earlier
  {
    const char* name;
    const char* neutral;  // what it is overwritten with in its place
  };
  for (const Earlier& e : {Earlier{kStatusFile, "0\n"}, Earlier{kSolutionFile, ""}, Earlier{kSolutionPart, ""}})
  {
    std::string reason;
    if (Remove(e.name, reason)) continue;
    const int fd = open(e.name, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const std::size_t length = std::strlen(e.neutral);
    bool overwritten = fd >= 0 && write(fd, e.neutral, length) == static_cast<ssize_t>(length);
    const int why = errno;
    if (fd >= 0) overwritten = close(fd) == 0 && overwritten;
    if (overwritten)
      reason += std::string(" (is the run's folder read-only?); it was overwritten with ") +
                (length == 0 ? "nothing" : "0") + " in its place";
    else
      reason += std::string(", nor overwritten") + Reason(why) + "; what an earlier solve left in it stays" +
                (e.name == kStatusFile ? " and may pass for this solve's" : "");
    if (error.empty()) error = reason;  // the first is told; the others are still taken away where they can be
  }
  if (!error.empty()) return false;
  return WriteFile(kStatusFile, "0\n", error) &&
         WriteFile(kInfoFile, std::string(kProgram) +
                                  ": error: the solve ended before it finished (see its standard error) ENDL\n"
                                  "Not solved. ENDL\n", error);
}

// Reads and checks the system on all ranks; false, with the message on rank
// 0, when any rank found it bad.
bool ReadSystem(const Context& c, System& s, std::string& error)
{
  // Every rank reads the sizes itself: on several hosts they tell whether the
  // run's folder is shared with all of them.
  ReadSizes(s.n, s.m, error);
  if (AnyFailed(c, error)) return false;
  long long sizes[2] = {s.n, s.m};
  MPI_Bcast(sizes, 2, MPI_LONG_LONG, 0, MPI_COMM_WORLD);
  if (s.n != sizes[0] || s.m != sizes[1])
    error = "the exchange files differ in size from those rank 0 reads (is the run's folder shared with every host?)";
  if (AnyFailed(c, error)) return false;

  // The entries in contiguous shares, one per rank.
  const long long first = s.m * c.rank / c.size;
  const long long count = s.m * (c.rank + 1) / c.size - first;
  ReadLocalEntries(s.n, first, count, s.local, error);
  if (AnyFailed(c, error)) return false;
  CheckValues(s.local, error);
  if (AnyFailed(c, error, false)) return false;
  CheckRows(c, s.n, s.local, error);
  if (AnyFailed(c, error, false)) return false;
  if (c.rank == 0) ReadRightHandSide(s.n, s.b, error);
  return !AnyFailed(c, error);
}

// One MUMPS instance over all ranks, ended with its scope.
class Mumps
{
public:
  ZMUMPS_STRUC_C id;

  Mumps()
  {
    std::memset(&id, 0, sizeof id);
    id.comm_fortran = static_cast<MUMPS_INT>(MPI_Comm_c2f(MPI_COMM_WORLD));
    id.par = 1;  // the host works too
    id.sym = 2;  // symmetric, not positive definite: LDL^T of the complex symmetric matrix
  }
  ~Mumps()
  {
    if (!started_) return;
    id.job = -2;
    zmumps_c(&id);
  }
  Mumps(const Mumps&) = delete;
  Mumps& operator=(const Mumps&) = delete;

  // Runs one job on every rank; false, with MUMPS's error told, when it failed.
  bool Run(int job, std::string& error)
  {
    id.job = job;
    zmumps_c(&id);
    if (job == -1) started_ = id.infog[0] >= 0;
    if (id.infog[0] >= 0) return true;
    error = MumpsError(id.infog[0], id.infog[1]);
    return false;
  }

private:
  bool started_ = false;
};

void SetOrdering(Mumps& mumps, const Ordering& o)
{
  mumps.id.icntl[27] = o.analysis;
  if (o.analysis == 2)
    mumps.id.icntl[28] = o.method;
  else
    mumps.id.icntl[6] = o.method;
}

// Starts MUMPS on the system: quiet, distributed assembled input, a dense
// right-hand side and the solution on the host, the ordering asked for.
bool StartMumps(const Options& options, System& s, Mumps& mumps, std::string& error)
{
  if (!mumps.Run(-1, error)) return false;
  ZMUMPS_STRUC_C& id = mumps.id;
  // MUMPS's own printing off: quenvar shows info_solver.dat instead.
  id.icntl[0] = -1;
  id.icntl[1] = -1;
  id.icntl[2] = -1;
  id.icntl[3] = 0;
  id.icntl[4] = 0;   // assembled entries
  id.icntl[17] = 3;  // distributed input: each rank gives its own entries
  id.icntl[19] = 0;  // dense right-hand side on the host
  id.icntl[20] = 0;  // centralized solution on the host
  for (const Ordering& o : kOrderings)
    if (options.ordering == o.name) SetOrdering(mumps, o);
  if (options.maxMemoryMb > 0) id.icntl[22] = options.maxMemoryMb;
  id.n = static_cast<MUMPS_INT>(s.n);
  id.nnz_loc = static_cast<MUMPS_INT8>(s.local.values.size());
  id.irn_loc = s.local.rows.data();
  id.jcn_loc = s.local.columns.data();
  id.a_loc = s.local.values.data();
  return true;
}

// The analysis. A parallel ordering that this MUMPS lacks (INFOG(1) = -38)
// is replaced, as a sequential one is by MUMPS itself: the analysis runs
// again, sequential, on the ordering MUMPS chooses, and the report says so.
bool Analyse(Mumps& mumps, std::string& error)
{
  if (mumps.Run(1, error)) return true;
  if (mumps.id.infog[0] != -38) return false;
  error.clear();
  SetOrdering(mumps, kOrderings[0]);
  mumps.id.icntl[27] = 1;
  return mumps.Run(1, error);
}

// The factorization. A workspace estimate that proves too small (INFOG(1) =
// -9 and its kindred) is raised and the factorization run again, as MUMPS
// advises; a true allocation failure is not retried.
bool Factorize(Mumps& mumps, std::string& error)
{
  for (int attempt = 0;; ++attempt)
  {
    if (mumps.Run(2, error)) return true;
    const int code = mumps.id.infog[0];
    const bool workspace = code == -8 || code == -9 || code == -14 || code == -15 || code == -17 || code == -20;
    if (!workspace || attempt == 3) return false;
    error.clear();
    mumps.id.icntl[13] = (mumps.id.icntl[13] > 0 ? mumps.id.icntl[13] : 20) * 2;  // ICNTL(14): percent of extra workspace
  }
}

// The solve for b, the solution x on rank 0.
bool SolveFor(const Context& c, const System& s, Mumps& mumps, std::vector<mumps_double_complex>& x,
              std::string& error)
{
  if (c.rank == 0)
  {
    x = s.b;
    mumps.id.rhs = x.data();
    mumps.id.nrhs = 1;
    mumps.id.lrhs = static_cast<MUMPS_INT>(s.n);
  }
  return mumps.Run(3, error);
}

struct Times
{
  double reading = 0.0, analysis = 0.0, factorization = 0.0, solve = 0.0;
};

// Runs a step and adds its wall time to `time`.
template <typename Step>
bool Timed(double& time, Step step)
{
  const double t = MPI_Wtime();
  const bool done = step();
  time += MPI_Wtime() - t;
  return done;
}

// One report line per rank, on rank 0: factorization time, memory MUMPS used
// in it (INFO(22), MB), peak resident size and host.
std::string RankLines(const Context& c, double factorTime, const Mumps& mumps)
{
  double mine[3] = {factorTime, static_cast<double>(mumps.id.info[21]), static_cast<double>(PeakResidentMb())};
  char host[64] = {};
  std::snprintf(host, sizeof host, "%s", c.host.c_str());
  std::vector<double> all(c.rank == 0 ? 3 * c.size : 0);
  std::vector<char> hosts(c.rank == 0 ? 64 * c.size : 0);
  MPI_Gather(mine, 3, MPI_DOUBLE, all.data(), 3, MPI_DOUBLE, 0, MPI_COMM_WORLD);
  MPI_Gather(host, 64, MPI_CHAR, hosts.data(), 64, MPI_CHAR, 0, MPI_COMM_WORLD);
  std::ostringstream lines;
  for (int r = 0; c.rank == 0 && r < c.size; ++r)
    lines << "Rank " << r << " on " << &hosts[64 * r] << ": factorization " << Fixed(all[3 * r], 3) << " s, "
          << static_cast<long>(all[3 * r + 1]) << " MB used by MUMPS, peak resident "
          << static_cast<long>(all[3 * r + 2]) << " MB ENDL\n";
  return lines.str();
}

std::string Upper(std::string text)
{
  for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return text;
}

// The ordering line. MUMPS takes another ordering when the one asked for is
// not in its build (Debian's libmumps-dev has PORD, AMD, AMF and QAMD;
// libmumps-ptscotch-dev adds SCOTCH and PT-SCOTCH); the line says so, and so
// does a note on standard error.
std::string OrderingLine(const Options& options, const Mumps& mumps)
{
  const std::string used = OrderingUsed(mumps.id.infog[31], mumps.id.infog[6]);
  std::string usedName = used.substr(0, used.find(' '));
  usedName.erase(std::remove(usedName.begin(), usedName.end(), '-'), usedName.end());
  std::string line = "Ordering: " + used;
  if (options.ordering != "auto" && Upper(options.ordering) != Upper(usedName))
  {
    const std::string note = options.ordering + " was asked for, which this MUMPS does not have";
    std::cerr << kProgram << ": note: " << note << "; it took " << used << std::endl;
    line += "; " + note;
  }
  return line + " ENDL\n";
}

// Ends the solve on rank 0: the report, and the solution when the residual
// is within the tolerance. The solution goes under a temporary name and
// takes its own only when complete; success is written last.
int Finish(const Context& c, const Options& options, const Blas& blas, const System& s, const Mumps& mumps,
           const std::vector<mumps_double_complex>& x, const Times& times, double residual,
           const std::string& rankLines)
{
  std::ostringstream info;
  info << kProgram << ": MUMPS " << mumps.id.version_number << ", complex symmetric LDL^T on " << c.size
       << (c.size == 1 ? " rank" : " ranks") << " ENDL\n";
  info << "Equations: " << s.n << ", stored entries (upper triangle): " << s.m << " ENDL\n";
  info << OrderingLine(options, mumps);
  info << BlasLine(blas) << " ENDL\n";
  info << rankLines;
  // INFOG(29): entries in the factors (negative: millions); RINFOG(3): flops.
  const double factorEntries = mumps.id.infog[28] < 0 ? -1e6 * mumps.id.infog[28] : mumps.id.infog[28];
  info << "Factors: " << Scientific(factorEntries) << " entries, " << Scientific(mumps.id.rinfog[2])
       << " flops ENDL\n";
  const std::string timeText = "Times: reading " + Fixed(times.reading, 3) + " s, analysis " +
                               Fixed(times.analysis, 3) + " s, factorization " + Fixed(times.factorization, 3) +
                               " s, solve " + Fixed(times.solve, 3) + " s";
  const std::string residualLine = "Relative residual ||b-Ax||/||b||: " + Scientific(residual) + " ENDL\n";
  std::string error;
  if (!std::isfinite(residual) || residual > options.tolerance)
  {
    info << timeText << " ENDL\n" << residualLine;
    info << "Not solved: the residual exceeds the tolerance " << Scientific(options.tolerance) << " ENDL\n";
    std::cerr << kProgram << ": error: the relative residual " << Scientific(residual)
              << " exceeds the tolerance " << Scientific(options.tolerance)
              << " (the matrix is near singular); the solution is not written" << std::endl;
    WriteFile(kInfoFile, info.str(), error);
    return 1;
  }
  const double t = MPI_Wtime();
  if (!WriteFile(kSolutionPart, SolutionText(x), error) || rename(kSolutionPart, kSolutionFile) != 0)
  {
    if (error.empty()) error = std::string("cannot rename ") + kSolutionPart + Reason(errno);
    unlink(kSolutionPart);
    return Fail(c, error);
  }
  info << timeText << ", writing the solution " << Fixed(MPI_Wtime() - t, 3) << " s ENDL\n" << residualLine;
  info << "Solved. ENDL\n";
  if (!WriteFile(kInfoFile, info.str(), error) || !WriteFile(kStatusFile, "1\n", error))
  {
    unlink(kSolutionFile);
    std::string ignored;
    WriteFile(kStatusFile, "0\n", ignored);
    return Fail(c, error);
  }
  return 0;
}

// The whole solve, in its steps; every rank runs it.
int Solve(const Context& c, const Options& options, const Blas& blas)
{
  std::string error;
  Times times;
  System s;
  const bool read = Timed(times.reading, [&] {
    if (c.rank == 0) WithdrawEarlierSolve(error);
    return !AnyFailed(c, error) && ReadSystem(c, s, error);
  });
  if (!read) return Fail(c, error);

  Mumps mumps;
  std::vector<mumps_double_complex> x;
  if (!StartMumps(options, s, mumps, error) || !Timed(times.analysis, [&] { return Analyse(mumps, error); }) ||
      !Timed(times.factorization, [&] { return Factorize(mumps, error); }) ||
      !Timed(times.solve, [&] { return SolveFor(c, s, mumps, x, error); }))
    return Fail(c, error);

  const double residual = RelativeResidual(c, s.local, s.n, s.b, x);
  const std::string rankLines = RankLines(c, times.factorization, mumps);
  if (c.rank != 0) return std::isfinite(residual) && residual <= options.tolerance ? 0 : 1;
  return Finish(c, options, blas, s, mumps, x, times, residual, rankLines);
}

}  // namespace

int main(int argc, char** argv)
{
  const Blas blas = ChooseBlasThreads();
  MPI_Init(&argc, &argv);
  Context c;
  MPI_Comm_rank(MPI_COMM_WORLD, &c.rank);
  MPI_Comm_size(MPI_COMM_WORLD, &c.size);
  char host[MPI_MAX_PROCESSOR_NAME] = {};
  int length = 0;
  MPI_Get_processor_name(host, &length);
  c.host = host;

  Options options;
  std::string error;
  int status = 0;
  if (ParseOptions(argc, argv, options, error))
    status = Solve(c, options, blas);
  else if (error == "help")
  {
    if (c.rank == 0) std::cerr << kUsage;
  }
  else
  {
    // A bad command line is a failed solve like any other.
    if (c.rank == 0)
    {
      unlink(kSolutionFile);
      std::string ignored;
      WriteFile(kStatusFile, "0\n", ignored);
      std::cerr << kUsage;
    }
    status = Fail(c, error);
  }
  MPI_Finalize();
  return status;
}
