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
// 0 in IsSolved.dat and no Vector_x.dat, and ends with exit status 1.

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

// Creates a file anew (a link or file under its name is replaced, not
// followed) and writes the text into it.
bool WriteFile(const char* name, const std::string& text, std::string& error)
{
  unlink(name);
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
// message of the lowest failing rank, named by rank and host on a run of
// several ranks, reaches rank 0.
bool AnyFailed(const Context& c, std::string& message)
{
  const int mine = message.empty() ? c.size : c.rank;
  int first = c.size;
  MPI_Allreduce(&mine, &first, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
  if (first == c.size) return false;
  if (c.size > 1 && c.rank == first)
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

// The matrix entries of one rank: its contiguous share of the records.
struct LocalEntries
{
  std::vector<MUMPS_INT> rows, columns;
  std::vector<mumps_double_complex> values;
};

// Reads and checks this rank's share [first, first + count) of the entries of
// a system of n equations.
bool ReadLocalEntries(long long n, long long first, long long count, LocalEntries& local,
                      std::string& error)
{
  const std::size_t m = static_cast<std::size_t>(count);
  std::vector<unsigned char> bytes(m * kValueRecord);
  if (!ReadBytes(kIndexFile, first * kIndexRecord, m * kIndexRecord, bytes.data(), error)) return false;
  local.rows.resize(m);
  local.columns.resize(m);
  for (std::size_t k = 0; k < m; ++k)
  {
    const long long row = GetInt32(&bytes[k * kIndexRecord]);
    const long long column = GetInt32(&bytes[k * kIndexRecord + 4]);
    const long long record = first + static_cast<long long>(k) + 1;
    if (row < 1 || row > n || column < 1 || column > n)
    {
      error = std::string(kIndexFile) + ": entry " + std::to_string(record) + " (" +
              std::to_string(row) + ", " + std::to_string(column) +
              ") is out of the range 1 to " + std::to_string(n) + " of " + kRhsFile;
      return false;
    }
    if (column < row)
    {
      error = std::string(kIndexFile) + ": entry " + std::to_string(record) + " (" +
              std::to_string(row) + ", " + std::to_string(column) +
              ") lies below the diagonal; the files hold the upper triangle only";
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
    if (!std::isfinite(re) || !std::isfinite(im))
    {
      error = std::string(kValueFile) + ": entry " + std::to_string(first + static_cast<long long>(k) + 1) +
              " is not a finite number";
      return false;
    }
    local.values[k] = mumps_double_complex{re, im};
  }
  return true;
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
  for (std::size_t k = 0; k < b.size(); ++k)
  {
    b[k] = mumps_double_complex{GetFloat64(&bytes[k * kValueRecord]), GetFloat64(&bytes[k * kValueRecord + 8])};
    if (!std::isfinite(b[k].r) || !std::isfinite(b[k].i))
    {
      error = std::string(kRhsFile) + ": entry " + std::to_string(k + 1) + " is not a finite number";
      return false;
    }
  }
  return true;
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

int Solve(const Context& c, const Options& options)
{
  const double start = MPI_Wtime();
  std::string error;
  // A solution or success left by an earlier solve must not pass for this one,
  // and a solve that is ended before it can report (a rank killed, out of
  // memory, a library that exits) leaves a report that says so.
  if (c.rank == 0)
  {
    unlink(kSolutionFile);
    unlink(kSolutionPart);
    if (WriteFile(kStatusFile, "0\n", error))
      WriteFile(kInfoFile, std::string(kProgram) +
                               ": error: the solve ended before it finished (see its standard error) ENDL\n"
                               "Not solved. ENDL\n", error);
  }
  if (AnyFailed(c, error)) return Fail(c, error);

  // Every rank reads the sizes itself: on several hosts they tell whether the
  // run's folder is shared with all of them.
  long long n = 0, m = 0;
  ReadSizes(n, m, error);
  if (AnyFailed(c, error)) return Fail(c, error);
  long long sizes[2] = {n, m};
  MPI_Bcast(sizes, 2, MPI_LONG_LONG, 0, MPI_COMM_WORLD);
  if (n != sizes[0] || m != sizes[1])
    error = "the exchange files differ in size from those rank 0 reads (is the run's folder shared with every host?)";
  if (AnyFailed(c, error)) return Fail(c, error);

  // The entries in contiguous shares, one per rank.
  const long long first = m * c.rank / c.size;
  const long long count = m * (c.rank + 1) / c.size - first;
  LocalEntries local;
  ReadLocalEntries(n, first, count, local, error);
  if (AnyFailed(c, error)) return Fail(c, error);
  std::vector<mumps_double_complex> b, x;
  if (c.rank == 0) ReadRightHandSide(n, b, error);
  if (AnyFailed(c, error)) return Fail(c, error);
  const double readTime = MPI_Wtime() - start;

  ZMUMPS_STRUC_C id;
  std::memset(&id, 0, sizeof id);
  id.comm_fortran = static_cast<MUMPS_INT>(MPI_Comm_c2f(MPI_COMM_WORLD));
  id.par = 1;  // the host works too
  id.sym = 2;  // symmetric, not positive definite: LDL^T of the complex symmetric matrix
  id.job = -1;
  zmumps_c(&id);
  if (id.infog[0] < 0) return Fail(c, MumpsError(id.infog[0], id.infog[1]));
  struct Terminate
  {
    ZMUMPS_STRUC_C& id;
    ~Terminate()
    {
      id.job = -2;
      zmumps_c(&id);
    }
  } terminate{id};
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
    if (options.ordering == o.name)
    {
      id.icntl[27] = o.analysis;
      if (o.analysis == 2)
        id.icntl[28] = o.method;
      else
        id.icntl[6] = o.method;
    }
  if (options.maxMemoryMb > 0) id.icntl[22] = options.maxMemoryMb;
  id.n = static_cast<MUMPS_INT>(n);
  id.nnz_loc = static_cast<MUMPS_INT8>(local.values.size());
  id.irn_loc = local.rows.data();
  id.jcn_loc = local.columns.data();
  id.a_loc = local.values.data();

  double t = MPI_Wtime();
  id.job = 1;  // analysis
  zmumps_c(&id);
  const double analysisTime = MPI_Wtime() - t;
  if (id.infog[0] < 0) return Fail(c, MumpsError(id.infog[0], id.infog[1]));

  // A workspace estimate that proves too small (INFOG(1) = -9 and its
  // kindred) is raised and the factorization run again, as MUMPS advises;
  // a true allocation failure is not retried.
  double factorTime = 0.0;
  for (int attempt = 0;; ++attempt)
  {
    t = MPI_Wtime();
    id.job = 2;
    zmumps_c(&id);
    factorTime = MPI_Wtime() - t;
    const int code = id.infog[0];
    const bool workspace = code == -8 || code == -9 || code == -14 || code == -15 || code == -17 || code == -20;
    if (!workspace || attempt == 3) break;
    id.icntl[13] = (id.icntl[13] > 0 ? id.icntl[13] : 20) * 2;  // ICNTL(14): percent of extra workspace
  }
  if (id.infog[0] < 0) return Fail(c, MumpsError(id.infog[0], id.infog[1]));

  if (c.rank == 0)
  {
    x = b;
    id.rhs = x.data();
    id.nrhs = 1;
    id.lrhs = static_cast<MUMPS_INT>(n);
  }
  t = MPI_Wtime();
  id.job = 3;
  zmumps_c(&id);
  const double solveTime = MPI_Wtime() - t;
  if (id.infog[0] < 0) return Fail(c, MumpsError(id.infog[0], id.infog[1]));

  const double residual = RelativeResidual(c, local, n, b, x);

  // Per rank: factorization time, memory MUMPS used in it (INFO(22), MB),
  // peak resident size and host.
  double mine[3] = {factorTime, static_cast<double>(id.info[21]), static_cast<double>(PeakResidentMb())};
  char host[64] = {};
  std::snprintf(host, sizeof host, "%s", c.host.c_str());
  std::vector<double> all(c.rank == 0 ? 3 * c.size : 0);
  std::vector<char> hosts(c.rank == 0 ? 64 * c.size : 0);
  MPI_Gather(mine, 3, MPI_DOUBLE, all.data(), 3, MPI_DOUBLE, 0, MPI_COMM_WORLD);
  MPI_Gather(host, 64, MPI_CHAR, hosts.data(), 64, MPI_CHAR, 0, MPI_COMM_WORLD);
  if (c.rank != 0) return std::isfinite(residual) && residual <= options.tolerance ? 0 : 1;

  std::ostringstream info;
  info << kProgram << ": MUMPS " << id.version_number << ", complex symmetric LDL^T on " << c.size
       << (c.size == 1 ? " rank" : " ranks") << " ENDL\n";
  info << "Equations: " << n << ", stored entries (upper triangle): " << m << " ENDL\n";
  // MUMPS takes another ordering when the one asked for is not in its build
  // (Debian's libmumps-dev has PORD, AMD, AMF and QAMD; libmumps-ptscotch-dev
  // adds SCOTCH and PT-SCOTCH).
  const std::string used = OrderingUsed(id.infog[31], id.infog[6]);
  std::string asked = options.ordering;
  for (char& ch : asked) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  std::string usedName = used.substr(0, used.find(' '));
  usedName.erase(std::remove(usedName.begin(), usedName.end(), '-'), usedName.end());
  for (char& ch : usedName) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  info << "Ordering: " << used;
  if (options.ordering != "auto" && asked != usedName)
    info << "; " << options.ordering << " was asked for, which this MUMPS does not have";
  info << " ENDL\n";
  for (int r = 0; r < c.size; ++r)
    info << "Rank " << r << " on " << &hosts[64 * r] << ": factorization " << Fixed(all[3 * r], 3)
         << " s, " << static_cast<long>(all[3 * r + 1]) << " MB used by MUMPS, peak resident "
         << static_cast<long>(all[3 * r + 2]) << " MB ENDL\n";
  // INFOG(29): entries in the factors (negative: millions); RINFOG(3): flops.
  const double factorEntries = id.infog[28] < 0 ? -1e6 * id.infog[28] : id.infog[28];
  info << "Factors: " << Scientific(factorEntries) << " entries, " << Scientific(id.rinfog[2])
       << " flops ENDL\n";
  const std::string times = "Times: reading " + Fixed(readTime, 3) + " s, analysis " + Fixed(analysisTime, 3) +
                            " s, factorization " + Fixed(factorTime, 3) + " s, solve " + Fixed(solveTime, 3) + " s";
  const std::string residualLine = "Relative residual ||b-Ax||/||b||: " + Scientific(residual) + " ENDL\n";
  if (!std::isfinite(residual) || residual > options.tolerance)
  {
    info << times << " ENDL\n" << residualLine;
    info << "Not solved: the residual exceeds the tolerance " << Scientific(options.tolerance) << " ENDL\n";
    std::cerr << kProgram << ": error: the relative residual " << Scientific(residual)
              << " exceeds the tolerance " << Scientific(options.tolerance)
              << " (the matrix is near singular); the solution is not written" << std::endl;
    WriteFile(kInfoFile, info.str(), error);
    return 1;
  }
  // The solution goes under a temporary name and takes its own only when
  // complete; success is written last.
  t = MPI_Wtime();
  if (!WriteFile(kSolutionPart, SolutionText(x), error) || rename(kSolutionPart, kSolutionFile) != 0)
  {
    if (error.empty()) error = std::string("cannot rename ") + kSolutionPart + Reason(errno);
    unlink(kSolutionPart);
    return Fail(c, error);
  }
  info << times << ", writing the solution " << Fixed(MPI_Wtime() - t, 3) << " s ENDL\n" << residualLine;
  info << "Solved. ENDL\n";
  if (!WriteFile(kInfoFile, info.str(), error) || !WriteFile(kStatusFile, "1\n", error))
  {
    unlink(kSolutionFile);
    WriteFile(kStatusFile, "0\n", error);
    return Fail(c, error);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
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
    status = Solve(c, options);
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
