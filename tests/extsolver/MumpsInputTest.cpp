// quenvar-mumps on hand-made exchange files: a small system solved on one
// and two ranks, and every kind of bad input refused with a message on
// standard error and in info_solver.dat, 0 in IsSolved.dat, no solution file
// and a failure status.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using Complex = std::complex<double>;

struct Entry
{
  std::int32_t row, column;  // 1-based, as quenvar writes them
  Complex value;
};

std::string ReadFile(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes the numbers of `size` bytes each, in the machine's byte order or,
// when `swap`, in the other one.
void Put(std::ofstream& out, const void* p, std::size_t count, std::size_t size, bool swap)
{
  const char* bytes = static_cast<const char*>(p);
  for (std::size_t k = 0; k < count; ++k, bytes += size)
    for (std::size_t b = 0; b < size; ++b) out.put(bytes[swap ? size - 1 - b : b]);
}

// The three exchange files in the current folder (the test's own), as
// quenvar writes them on a little-endian machine; the file named by
// `swapped` in the other byte order.
void WriteSystem(const std::vector<Entry>& entries, const std::vector<Complex>& b, const std::string& swapped = "")
{
  std::ofstream indices("Matrix_A_int.bin", std::ios::binary), values("Matrix_A_cmplx.bin", std::ios::binary),
      rhs("Vector_b.bin", std::ios::binary);
  for (const Entry& e : entries)
  {
    const std::int32_t rc[2] = {e.row, e.column};
    Put(indices, rc, 2, 4, swapped == "Matrix_A_int.bin");
    const double v[2] = {e.value.real(), e.value.imag()};
    Put(values, v, 2, 8, swapped == "Matrix_A_cmplx.bin");
  }
  for (const Complex& c : b)
  {
    const double v[2] = {c.real(), c.imag()};
    Put(rhs, v, 2, 8, swapped == "Vector_b.bin");
  }
}

// The 2-row system A = [1+2i 3; 3 4-i] with the solution x = (1, i).
const std::vector<Entry> twoRows = {{1, 1, {1, 2}}, {1, 2, {3, 0}}, {2, 2, {4, -1}}};
const std::vector<Complex> twoRowsRhs = {{1, 5}, {4, 4}};

struct Outcome
{
  int status = -1;
  std::string err, info, isSolved;
  bool solution = false, part = false;
};

// Runs quenvar-mumps in the current folder, on one rank as a program of its
// own or on more through mpirun, with the environment's settings added.
Outcome RunSolver(int ranks, const std::string& options = "", const std::string& environment = "")
{
  const std::string program = "'" QUENVAR_MUMPS_PROGRAM "' " + options;
  const std::string command =
      "env " + environment + " " +
      (ranks == 1 ? program : "'" QUENVAR_MPIEXEC "' --oversubscribe -np " + std::to_string(ranks) + " " + program) +
      " > out.txt 2> err.txt";
  const int raw = std::system(command.c_str());
  Outcome o;
  o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  o.err = ReadFile("err.txt");
  o.info = ReadFile("info_solver.dat");
  o.isSolved = ReadFile("IsSolved.dat");
  o.solution = fs::exists("Vector_x.dat");
  o.part = fs::exists("Vector_x.dat.part");
  return o;
}

// Every line of info_solver.dat ends with the word ENDL, which quenvar turns
// into its line ends.
void ExpectLinesEndedByEndl(const std::string& info)
{
  std::istringstream lines(info);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count)
    EXPECT_TRUE(line.size() >= 5 && line.compare(line.size() - 5, 5, " ENDL") == 0) << line;
  EXPECT_GT(count, 0);
}

TEST(MumpsInput, TwoRowMatrixSolvedOnOneAndTwoRanks)
{
  for (int ranks : {1, 2})
  {
    SCOPED_TRACE(ranks);
    WriteSystem(twoRows, twoRowsRhs);
    std::ofstream("Vector_x.dat") << "7 7\n7 7\n";  // an earlier solve's
    const Outcome o = RunSolver(ranks);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.isSolved, "1\n");
    EXPECT_FALSE(o.part);
    // One "real imaginary" pair a line, every digit of a double.
    std::istringstream lines(ReadFile("Vector_x.dat"));
    std::vector<Complex> x;
    for (std::string line; std::getline(lines, line);)
    {
      std::istringstream words(line);
      std::string re, im, more;
      ASSERT_TRUE(words >> re >> im) << line;
      EXPECT_FALSE(words >> more) << line;
      x.emplace_back(std::stod(re), std::stod(im));
    }
    ASSERT_EQ(x.size(), 2u);
    EXPECT_NEAR(std::abs(x[0] - Complex(1, 0)), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(x[1] - Complex(0, 1)), 0.0, 1e-15);
    ExpectLinesEndedByEndl(o.info);
    EXPECT_NE(o.info.find(ranks == 1 ? "on 1 rank ENDL" : "on 2 ranks ENDL"), std::string::npos) << o.info;
    EXPECT_NE(o.info.find("Equations: 2, stored entries (upper triangle): 3 ENDL"), std::string::npos);
    EXPECT_NE(o.info.find("Ordering: "), std::string::npos);
    EXPECT_NE(o.info.find("\nBLAS: /"), std::string::npos) << o.info;
    for (int r = 0; r < ranks; ++r)
      EXPECT_NE(o.info.find("Rank " + std::to_string(r) + " on "), std::string::npos) << o.info;
    EXPECT_NE(o.info.find("Relative residual ||b-Ax||/||b||: "), std::string::npos);
    EXPECT_NE(o.info.find("Solved. ENDL"), std::string::npos);
  }
}

void Truncate(const char* name, std::uintmax_t by) { fs::resize_file(name, fs::file_size(name) - by); }

TEST(MumpsInput, BadInputIsRefused)
{
  const double inf = std::numeric_limits<double>::infinity();
  struct Case
  {
    const char* name;
    int ranks;
    std::function<void()> make;
    const char* message;
    const char* options;
  };
  const std::vector<Case> cases = {
      {"no matrix indices", 1, [] { WriteSystem(twoRows, twoRowsRhs); fs::remove("Matrix_A_int.bin"); },
       "cannot open Matrix_A_int.bin: No such file or directory", ""},
      {"no right-hand side", 1, [] { WriteSystem(twoRows, twoRowsRhs); fs::remove("Vector_b.bin"); },
       "cannot open Vector_b.bin: No such file or directory", ""},
      {"indices cut short", 1, [] { WriteSystem(twoRows, twoRowsRhs); Truncate("Matrix_A_int.bin", 3); },
       "Matrix_A_int.bin holds 21 bytes, not a multiple of 8", ""},
      {"right-hand side cut short", 1, [] { WriteSystem(twoRows, twoRowsRhs); Truncate("Vector_b.bin", 1); },
       "Vector_b.bin holds 31 bytes, not a positive multiple of 16", ""},
      {"one value missing", 1, [] { WriteSystem(twoRows, twoRowsRhs); Truncate("Matrix_A_cmplx.bin", 16); },
       "Matrix_A_int.bin holds 3 entries but Matrix_A_cmplx.bin 2", ""},
      {"below the diagonal on the second rank", 2,
       [] { WriteSystem({{1, 1, {1, 0}}, {2, 2, {1, 0}}, {2, 1, {3, 0}}}, twoRowsRhs); },
       "rank 1 on ", ""},
      {"below the diagonal", 1,
       [] { WriteSystem({{1, 1, {1, 0}}, {2, 1, {3, 0}}, {2, 2, {1, 0}}}, twoRowsRhs); },
       "Matrix_A_int.bin: entry 2 (2, 1) lies below the diagonal", ""},
      {"column beyond the system", 1,
       [] { WriteSystem({{1, 1, {1, 0}}, {1, 3, {3, 0}}, {2, 2, {1, 0}}}, twoRowsRhs); },
       "Matrix_A_int.bin: entry 2 (1, 3) is out of the range 1 to 2 of Vector_b.bin", ""},
      {"row zero", 1, [] { WriteSystem({{0, 1, {1, 0}}, {1, 1, {1, 0}}, {2, 2, {1, 0}}}, twoRowsRhs); },
       "Matrix_A_int.bin: entry 1 (0, 1) is out of the range 1 to 2", ""},
      {"an infinite value", 1,
       [inf] { WriteSystem({{1, 1, {1, 0}}, {1, 2, {inf, 0}}, {2, 2, {1, 0}}}, twoRowsRhs); },
       "Matrix_A_cmplx.bin: entry 2 is not a finite number", ""},
      {"both matrix files cut by one record", 2,
       [] {
         WriteSystem(twoRows, twoRowsRhs);
         Truncate("Matrix_A_int.bin", 8);
         Truncate("Matrix_A_cmplx.bin", 16);
       },
       "Matrix_A_int.bin holds no diagonal entry for row 2 (1 of 2 rows lack one): the matrix files are cut short",
       ""},
      {"singular", 2, [] { WriteSystem({{1, 1, {1, 1}}, {1, 2, {1, 1}}, {2, 2, {1, 1}}}, twoRowsRhs); },
       "the matrix is numerically singular (MUMPS INFOG(1) = -10", ""},
      {"every entry zero", 1, [] { WriteSystem({{1, 1, {}}, {1, 2, {}}, {2, 2, {}}}, twoRowsRhs); },
       "the matrix is singular: every entry is zero", ""},
      {"a row of zeros", 1, [] { WriteSystem({{1, 1, {1, 0}}, {1, 2, {}}, {2, 2, {}}}, twoRowsRhs); },
       "the matrix is singular: row and column 2 hold only zeros", ""},
      {"right-hand side of the other byte order", 1, [] { WriteSystem(twoRows, twoRowsRhs, "Vector_b.bin"); },
       "Vector_b.bin is of the wrong byte order: most of its numbers are of implausible size as read (entry 1 holds "
       "3.04e-319) and plausible byte-swapped (1)",
       ""},
      {"matrix values of the other byte order", 1, [] { WriteSystem(twoRows, twoRowsRhs, "Matrix_A_cmplx.bin"); },
       "Matrix_A_cmplx.bin is of the wrong byte order", ""},
      {"matrix indices of the other byte order", 1, [] { WriteSystem(twoRows, twoRowsRhs, "Matrix_A_int.bin"); },
       "Matrix_A_int.bin: entry 1 (16777216, 16777216) is out of the range 1 to 2 of Vector_b.bin; byte-swapped it "
       "reads (1, 1): the file is of the wrong byte order",
       ""},
      {"an unknown option", 1, [] { WriteSystem(twoRows, twoRowsRhs); }, "unknown option '--fast'", "--fast 1"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    for (const char* name : {"Matrix_A_int.bin", "Matrix_A_cmplx.bin", "Vector_b.bin", "info_solver.dat"})
      fs::remove(name);
    c.make();
    // What an earlier good solve left must not pass for this one.
    std::ofstream("Vector_x.dat") << "1 0\n0 1\n";
    std::ofstream("IsSolved.dat") << "1\n";
    const Outcome o = RunSolver(c.ranks, c.options);
    EXPECT_NE(o.status, 0);
    EXPECT_EQ(o.isSolved, "0\n");
    EXPECT_FALSE(o.solution);
    EXPECT_FALSE(o.part);
    EXPECT_NE(o.err.find(std::string("quenvar-mumps: error: ") + c.message), std::string::npos) << o.err;
    EXPECT_NE(o.info.find(std::string("quenvar-mumps: error: ") + c.message), std::string::npos) << o.info;
    ExpectLinesEndedByEndl(o.info);
  }
}

// A rank whose factorization needs more memory than it may take fails like
// any other bad solve: the dense 400-row matrix needs some 10 MB.
TEST(MumpsInput, FactorizationBeyondTheMemoryLimitFails)
{
  const int n = 400;
  std::vector<Entry> dense;
  for (int i = 1; i <= n; ++i)
    for (int j = i; j <= n; ++j) dense.push_back({i, j, {i == j ? 4.0 : 1.0 / (1 + j - i), 0.1}});
  WriteSystem(dense, std::vector<Complex>(n, 1.0));
  const Outcome limited = RunSolver(1, "--max-memory 1");
  EXPECT_NE(limited.status, 0);
  EXPECT_EQ(limited.isSolved, "0\n");
  EXPECT_FALSE(limited.solution);
  EXPECT_NE(limited.err.find("quenvar-mumps: error: the memory allowed by --max-memory is too small"),
            std::string::npos)
      << limited.err;
  EXPECT_NE(limited.info.find("(MUMPS INFOG(1) = -19"), std::string::npos) << limited.info;
  const Outcome free = RunSolver(1);
  EXPECT_EQ(free.status, 0) << free.err;
  EXPECT_EQ(free.isSolved, "1\n");
}

// An ordering that this MUMPS lacks is replaced by one it has, a parallel
// one as a sequential one, and the report and a note on standard error say so.
TEST(MumpsInput, OrderingThatThisMumpsLacksIsReplaced)
{
  for (const char* ordering : {"ptscotch", "parmetis", "metis", "scotch"})
  {
    SCOPED_TRACE(ordering);
    WriteSystem(twoRows, twoRowsRhs);
    const Outcome o = RunSolver(2, std::string("--ordering ") + ordering);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.isSolved, "1\n");
    // A MUMPS built with the ordering takes it, without a note.
    std::string used = o.info.substr(o.info.find("Ordering: ") + 10);
    used = used.substr(0, used.find(' '));
    used.erase(std::remove(used.begin(), used.end(), '-'), used.end());
    std::string asked = ordering;
    for (char& ch : asked) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const std::string note = std::string(ordering) + " was asked for, which this MUMPS does not have";
    if (used != asked)
    {
      EXPECT_NE(o.info.find("; " + note + " ENDL"), std::string::npos) << o.info;
      EXPECT_NE(o.err.find("quenvar-mumps: note: " + note + "; it took "), std::string::npos) << o.err;
    }
  }
}

#ifdef QUENVAR_TEST_OPENBLAS_DIR
// On OpenBLAS every rank runs one BLAS thread unless the user's environment
// sets the count, and the report names the library and the count. One rank,
// not bound to a core by mpirun, so that OpenBLAS may take every core.
TEST(MumpsInput, OneOpenBlasThreadPerRankUnlessTheUserSetsIt)
{
  const std::string library = "LD_LIBRARY_PATH=" QUENVAR_TEST_OPENBLAS_DIR " ";
  struct Case
  {
    std::string environment, expected;
  };
  for (const Case& c : {Case{"", ", 1 thread a rank (OPENBLAS_NUM_THREADS sets another count) ENDL"},
                        Case{"OPENBLAS_NUM_THREADS=3", ", 3 threads a rank (OPENBLAS_NUM_THREADS=3) ENDL"},
                        Case{"OMP_NUM_THREADS=2", ", 2 threads a rank (OMP_NUM_THREADS=2) ENDL"}})
  {
    SCOPED_TRACE(c.environment);
    WriteSystem(twoRows, twoRowsRhs);
    const Outcome o = RunSolver(1, "", "-u OPENBLAS_NUM_THREADS -u GOTO_NUM_THREADS -u OMP_NUM_THREADS " + library +
                                           c.environment);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.info.find("BLAS: " QUENVAR_TEST_OPENBLAS_DIR), std::string::npos) << o.info;
    EXPECT_NE(o.info.find(" (OpenBLAS 0."), std::string::npos) << o.info;
    EXPECT_NE(o.info.find(c.expected), std::string::npos) << o.info;
  }
}
#endif

// In a folder the solver may not change (read-only, here as an unprivileged
// user), the solve fails at once with the reason the earlier files could not
// be removed, and an earlier success is overwritten in its place where the
// files allow it or named where they do not.
TEST(MumpsInput, ReadOnlyFolderTellsWhyAndLeavesNoEarlierSuccess)
{
  const bool root = geteuid() == 0;
  if (root && std::system("setpriv --reuid=65534 --regid=65534 --clear-groups true") != 0)
    GTEST_SKIP() << "setpriv cannot drop to an unprivileged user here";
  fs::permissions(".", fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  struct Case
  {
    fs::perms files;
    const char* isSolved;
    const char* solution;
    const char* message;
  };
  const std::vector<Case> cases = {
      {fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, "1\n", "1 0\n0 1\n",
       "quenvar-mumps: error: cannot remove IsSolved.dat: Permission denied, nor overwritten: Permission denied; "
       "what an earlier solve left in it stays and may pass for this solve's"},
      {fs::perms::all, "0\n", "",
       "quenvar-mumps: error: cannot remove IsSolved.dat: Permission denied (is the run's folder read-only?); it "
       "was overwritten with 0 in its place"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.message);
    fs::create_directory("locked");
    fs::current_path("locked");
    WriteSystem(twoRows, twoRowsRhs);
    std::ofstream("Vector_x.dat") << "1 0\n0 1\n";
    std::ofstream("IsSolved.dat") << "1\n";
    for (const char* name : {"IsSolved.dat", "Vector_x.dat"}) fs::permissions(name, c.files);
    fs::permissions(".", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const std::string drop = root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    const int raw = std::system((drop + "'" QUENVAR_MUMPS_PROGRAM "' 2> ../err.txt").c_str());
    fs::current_path("..");
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << raw;
    const std::string err = ReadFile("err.txt");
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_EQ(err.find("File exists"), std::string::npos) << err;
    EXPECT_EQ(ReadFile("locked/IsSolved.dat"), c.isSolved);
    EXPECT_EQ(ReadFile("locked/Vector_x.dat"), c.solution);
    fs::permissions("locked", fs::perms::owner_all);
    fs::remove_all("locked");
  }
}

}  // namespace
