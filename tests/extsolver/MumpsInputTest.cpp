// quenvar-mumps on hand-made exchange files: a small system solved on one
// and two ranks, and every kind of bad input refused with a message on
// standard error and in info_solver.dat, 0 in IsSolved.dat, no solution file
// and a failure status.

#include <gtest/gtest.h>

#include <sys/wait.h>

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

void Put(std::ofstream& out, const void* p, std::size_t n) { out.write(static_cast<const char*>(p), n); }

// The three exchange files in the current folder (the test's own), as
// quenvar writes them on a little-endian machine.
void WriteSystem(const std::vector<Entry>& entries, const std::vector<Complex>& b)
{
  std::ofstream indices("Matrix_A_int.bin", std::ios::binary), values("Matrix_A_cmplx.bin", std::ios::binary),
      rhs("Vector_b.bin", std::ios::binary);
  for (const Entry& e : entries)
  {
    Put(indices, &e.row, 4);
    Put(indices, &e.column, 4);
    const double v[2] = {e.value.real(), e.value.imag()};
    Put(values, v, 16);
  }
  for (const Complex& c : b)
  {
    const double v[2] = {c.real(), c.imag()};
    Put(rhs, v, 16);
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
// own or on more through mpirun.
Outcome RunSolver(int ranks, const std::string& options = "")
{
  const std::string program = "'" QUENVAR_MUMPS_PROGRAM "' " + options;
  const std::string command =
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
      {"singular", 2, [] { WriteSystem({{1, 1, {1, 1}}, {1, 2, {1, 1}}, {2, 2, {1, 1}}}, twoRowsRhs); },
       "the matrix is numerically singular (MUMPS INFOG(1) = -10", ""},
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

}  // namespace
