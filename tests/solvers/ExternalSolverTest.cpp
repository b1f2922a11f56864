#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "tests/SystemSupport.h"
#include "core/String.h"
#include "solvers/ExternalSolver.h"

using namespace solvers_test;
using Morvek::String;
using CVector = Morvek::Vector<Complex>;

namespace {

// Little-endian images of the records the exchange files hold.
std::string Int32s(std::initializer_list<std::int32_t> values) {
  std::string s;
  for (std::int32_t v : values) {
    const auto bits = static_cast<std::uint32_t>(v);
    for (int k = 0; k < 4; ++k) s += static_cast<char>((bits >> (8 * k)) & 0xff);
  }
  return s;
}

std::string Float64s(std::initializer_list<double> values) {
  std::string s;
  for (double v : values) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int k = 0; k < 8; ++k) s += static_cast<char>((bits >> (8 * k)) & 0xff);
  }
  return s;
}

// The 2-row matrix (0,0) = 1+2i, (0,1) = 3, (1,1) = 4-i.
Matrix TwoRowMatrix() {
  Matrix A;
  A.Resize(2);
  A.At(0, 0) = Complex(1, 2);
  A.At(0, 1) = Complex(3, 0);
  A.At(1, 1) = Complex(4, -1);
  return A;
}

}  // namespace

TEST(ExternalSolver, MatrixFilesHoldTheStoredEntriesInStoredOrder) {
  Capture out(std::cout);
  ASSERT_TRUE(Morvek::WriteSparseMatrixBinary(TwoRowMatrix()));
  EXPECT_EQ(ReadFile("Matrix_A_int.bin"), Int32s({1, 1, 1, 2, 2, 2}));
  EXPECT_EQ(ReadFile("Matrix_A_cmplx.bin"), Float64s({1, 2, 3, 0, 4, -1}));
  EXPECT_EQ(out.Text(), "Writing sparse matrix in file...\nDone.\n\n");

  Matrix unsorted;  // columns 5, 3, 4 of row 0 stay in that order
  unsorted.Resize(6);
  unsorted.At(0, 5) = 1.0;
  unsorted.At(0, 3) = 2.0;
  unsorted.At(0, 4) = 3.0;
  ASSERT_TRUE(Morvek::WriteSparseMatrixBinary(unsorted));
  EXPECT_EQ(ReadFile("Matrix_A_int.bin"), Int32s({1, 6, 1, 4, 1, 5}));
  EXPECT_EQ(ReadFile("Matrix_A_cmplx.bin"), Float64s({1, 0, 2, 0, 3, 0}));
}

TEST(ExternalSolver, VectorFiles) {
  const CVector v = {Complex(1.5, -2), Complex(0, 1e-300)};
  Capture out(std::cout);
  ASSERT_TRUE(Morvek::WriteRhsVectorBinary(v));
  EXPECT_EQ(ReadFile("Vector_b.bin"), Float64s({1.5, -2, 0, 1e-300}));
  ASSERT_TRUE(Morvek::WriteResultsVectorQuiet(v));
  EXPECT_EQ(ReadFile("vector_Xo.dat"), Float64s({1.5, -2, 0, 1e-300}));
  EXPECT_EQ(out.Text(), "Writing dense vector in file...\nDone.\n\n");

  std::remove("vector_Xo.dat");
  ASSERT_TRUE(Morvek::WriteResultsVector(v));
  EXPECT_EQ(out.Text().substr(out.Text().find("\n\n") + 2),
            "Writing results vector in file...\nDone.\n\n");
  CVector x(2, Complex(9, 9));
  ASSERT_TRUE(Morvek::ReadInitialGuess(x));
  EXPECT_EQ(x, v);
}

TEST(ExternalSolver, InitialGuessOfAnotherSizeOrNonFiniteIsNotUsed) {
  CVector x(3, Complex(7, 0));
  {
    Capture out(std::cout), err(std::cerr);
    EXPECT_FALSE(Morvek::ReadInitialGuess(x));  // no file: silent
    EXPECT_EQ(out.Text(), "");
    EXPECT_EQ(err.Text(), "");
  }
  for (const std::string& content :
       {Float64s({1, 2, 3, 4}), Float64s({1, 2, 3, 4, 5, 6, 7, 8}),
        Float64s({1, 2, 3, 4, 5, 6}).substr(0, 47), Float64s({1, 2, 3, std::nan(""), 5, 6})}) {
    WriteFile("vector_Xo.dat", content);
    Capture out(std::cout), err(std::cerr);
    EXPECT_FALSE(Morvek::ReadInitialGuess(x));
    EXPECT_EQ(x, CVector(3, Complex(7, 0)));
    EXPECT_EQ(out.Text().find("Done."), std::string::npos);
    EXPECT_NE(err.Text().find("vector_Xo.dat"), std::string::npos);
  }
  // A longer file is read no further than the system's 48 bytes.
  WriteFile("vector_Xo.dat", std::string(1 << 20, '\0'));
  Capture out(std::cout), err(std::cerr);
  EXPECT_FALSE(Morvek::ReadInitialGuess(x));
  EXPECT_EQ(err.Text(),
            "warning: vector_Xo.dat holds more than the 48 bytes it can use; the initial guess "
            "is not used\n");
}

TEST(ExternalSolver, StatusFile) {
  EXPECT_EQ(Morvek::ReadIsSolved(), 0);  // missing
  ASSERT_TRUE(Morvek::WriteIsSolved(0));
  EXPECT_EQ(ReadFile("IsSolved.dat"), "0\n");
  for (const auto& c : std::vector<std::pair<std::string, int>>{
           {"1\n", 1}, {"  \n 1", 1}, {"2\n", 2}, {"solved\n", 0}, {"", 0},
           {"1" + std::string(5000, ' '), 0}}) {  // longer than a status can be: not read
    WriteFile("IsSolved.dat", c.first);
    EXPECT_EQ(Morvek::ReadIsSolved(), c.second) << c.first;
  }
}

TEST(ExternalSolver, EchoSolverInfo) {
  {
    Capture out(std::cout);
    Morvek::EchoSolverInfo();  // no file: just the final line end
    EXPECT_EQ(out.Text(), "\n");
  }
  WriteFile("info_solver.dat", "A B\nENDL C");
  {
    Capture out(std::cout);
    Morvek::EchoSolverInfo();
    EXPECT_EQ(out.Text(), "A B \nC \n");
  }
  // A file of more than a mebibyte is not echoed: the console keeps its
  // line end and the warning says so.
  WriteFile("info_solver.dat", std::string((1 << 20) + 1, 'x'));
  Capture out(std::cout);
  Capture err(std::cerr);
  Morvek::EchoSolverInfo();
  EXPECT_EQ(out.Text(), "\n");
  EXPECT_NE(err.Text().find("info_solver.dat holds more than"), std::string::npos) << err.Text();
}

TEST(ExternalSolver, SolutionTextFile) {
  CVector x(2, Complex(9, 9));
  WriteFile("Vector_x.dat", "1 2 3 4");
  {
    Capture out(std::cout);
    ASSERT_TRUE(Morvek::ReadSolutionVectorText(x));
    EXPECT_EQ(x, (CVector{Complex(1, 2), Complex(3, 4)}));
    EXPECT_EQ(out.Text(), "Reading dense vector from file...\nDone.\n\n");
  }
  // Values below the normal range of a double are numbers too.
  WriteFile("Vector_x.dat", "1e-310 -1e-400 3 4");
  Capture quiet(std::cout);
  ASSERT_TRUE(Morvek::ReadSolutionVectorText(x));
  EXPECT_EQ(x, (CVector{Complex(1e-310, 0), Complex(3, 4)}));
  WriteFile("Vector_x.dat", "1e-3\n-2.5E+2\n  7 8\n");
  ASSERT_TRUE(Morvek::ReadSolutionVectorText(x));
  EXPECT_EQ(x, (CVector{Complex(1e-3, -250), Complex(7, 8)}));

  // Fewer or more pairs than equations, no file, a FIFO (which would block a
  // plain open), non-finite values, words that are no numbers or a number
  // without its pair: not used, said so on standard error; the read still
  // ends with its closing line.
  struct Unused {
    const char* content;  // nullptr: no file; "fifo": a FIFO
    const char* reason;
  };
  const Unused unused[] = {{"5 6", "holds 1 values"},
                           {"5 6 7 8 9 10", "holds 3 values"},
                           {"", "holds 0 values"},
                           {nullptr, "cannot open Vector_x.dat"},
                           {"fifo", "Vector_x.dat is not a regular file"},
                           {"nan 0 3 4", "non-finite value"},
                           {"1 2 inf 4", "non-finite value"},
                           {"1 2 3 -inf", "non-finite value"},
                           {"1 NAN 3 4", "non-finite value"},
                           {"1 2 3", "3 numbers do not form"},
                           {"1 2 x 4", "'x' is not a number"},
                           {"1 2 3 4,", "'4,' is not a number"},
                           {"1 2 3 1e999", "'1e999' is not a number"},
                           {"1 2 3 -1e999", "'-1e999' is not a number"}};
  for (const Unused& c : unused) {
    SCOPED_TRACE(c.content ? c.content : "no file");
    std::remove("Vector_x.dat");
    if (c.content && std::string(c.content) == "fifo")
      ASSERT_EQ(mkfifo("Vector_x.dat", 0644), 0);
    else if (c.content)
      WriteFile("Vector_x.dat", c.content);
    Capture out(std::cout), err(std::cerr);
    EXPECT_FALSE(Morvek::ReadSolutionVectorText(x));
    EXPECT_EQ(x, (CVector{Complex(1e-3, -250), Complex(7, 8)}));
    EXPECT_NE(err.Text().find(c.reason), std::string::npos) << err.Text();
    EXPECT_EQ(out.Text(), "Reading dense vector from file...\nDone.\n\n");
  }
  // A NUL byte inside a word does not end it: "4<NUL>x" is no number.
  WriteFile("Vector_x.dat", std::string("1 2 3 4\0x", 9));
  Capture out(std::cout), err(std::cerr);
  EXPECT_FALSE(Morvek::ReadSolutionVectorText(x));
  EXPECT_NE(err.Text().find("is not a number"), std::string::npos) << err.Text();
  std::remove("Vector_x.dat");
}

// A solution file is read no further than a solution of the system's size
// can reach, and a word that is no number is quoted cut short: a huge word
// or a link to a huge file neither floods standard error nor fills memory.
TEST(ExternalSolver, HugeSolutionFileIsNotReadAndHugeWordsAreCutShort) {
  CVector x(2, Complex(9, 9));
  struct Case {
    const char* name;
    std::function<void()> make;
    const char* reason;
  };
  const Case cases[] = {
      {"a word of a megabyte",
       [] { WriteFile("Vector_x.dat", "1 2 3 " + std::string(1000000, 'a')); },
       "Vector_x.dat holds more than the 4352 bytes it can use; the solution is not read"},
      {"a link to a file of 3 GB",
       [] {
         FILE* big = std::fopen("big.dat", "wb");
         ASSERT_NE(big, nullptr);
         ASSERT_EQ(ftruncate(fileno(big), 3LL << 30), 0);  // sparse: no disk used
         std::fclose(big);
         ASSERT_EQ(symlink("big.dat", "Vector_x.dat"), 0);
       },
       "Vector_x.dat holds more than the 4352 bytes it can use; the solution is not read"},
      {"two pairs and 5,000 blanks",
       [] { WriteFile("Vector_x.dat", "1 2 3 4" + std::string(5000, ' ')); },
       "holds more than the 4352 bytes"},
      {"a word of 4,000 characters",
       [] { WriteFile("Vector_x.dat", "1 2 3 " + std::string(4000, 'b')); },
       "Vector_x.dat: 'bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb... (4000 characters)' is not a "
       "number; it is not used"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove("Vector_x.dat");
    c.make();
    Capture out(std::cout), err(std::cerr);
    EXPECT_FALSE(Morvek::ReadSolutionVectorText(x));
    EXPECT_EQ(x, CVector(2, Complex(9, 9)));
    EXPECT_NE(err.Text().find(c.reason), std::string::npos) << err.Text().substr(0, 300);
    EXPECT_LT(err.Text().size(), 200u);
    EXPECT_EQ(out.Text(), "Reading dense vector from file...\nDone.\n\n");
  }
  std::remove("Vector_x.dat");
  std::remove("big.dat");

  // The bound grows with the system: a thousand pairs written with 17
  // digits and wide columns are read.
  CVector y(1000);
  std::string text;
  char number[64];
  for (int k = 0; k < 1000; ++k) {
    std::snprintf(number, sizeof number, "%30.17e %30.17e\n", k + 0.5, -1.0 * k);
    text += number;
  }
  WriteFile("Vector_x.dat", text);
  Capture out(std::cout);
  ASSERT_TRUE(Morvek::ReadSolutionVectorText(y));
  EXPECT_EQ(y[999], Complex(999.5, -999.0));
  std::remove("Vector_x.dat");
}

TEST(ExternalSolver, CommandFile) {
  for (const char* content : {"solver\n-fast\n", "solver\n-fast", "  solver   -fast  "}) {
    WriteFile("job-4.dat", content);
    String command;
    Morvek::ReadExternalSolverCommand(String("job"), command);
    EXPECT_EQ(std::string(command), "solver -fast ");
  }
  WriteFile("job-4.dat", "\n\n");
  String command;
  Morvek::ReadExternalSolverCommand(String("job"), command);
  EXPECT_EQ(std::string(command), "");
  Capture err(std::cerr);
  Morvek::ReadExternalSolverCommand(String("missing"), command);
  EXPECT_EQ(std::string(command), "");
  EXPECT_NE(err.Text().find("missing-4.dat"), std::string::npos);
}

namespace {

// A stand-in external program: records what it found, then answers with the
// given status, information and solution text.
std::string FakeSolver(const std::string& status, const std::string& solution) {
  WriteFile("fake.sh",
            "cp Matrix_A_int.bin seen_int.bin\n"
            "cp Matrix_A_cmplx.bin seen_cmplx.bin\n"
            "cp Vector_b.bin seen_b.bin\n"
            "cp IsSolved.dat seen_status.dat\n"
            "printf 'it took ENDL 3 steps' > info_solver.dat\n"
            "printf '" + solution + "' > Vector_x.dat\n"
            "printf '" + status + "\\n' > IsSolved.dat\n"
            "echo \"$1\" > seen_args.txt\n");
  return "sh fake.sh ok ";
}

}  // namespace

TEST(ExternalSolver, ExternalSolveExchangesFilesWithTheProgram) {
  Matrix A = TwoRowMatrix();
  CVector b = {Complex(1, 0), Complex(0, -1)};
  CVector x(2, Complex(5, 5));
  const std::string command = FakeSolver("1", "0.5 -1\n2 0.25\n");
  Capture out(std::cout);
  ASSERT_TRUE(Morvek::RunExternalSolver(A, b, x, String(command)));
  EXPECT_EQ(x, (CVector{Complex(0.5, -1), Complex(2, 0.25)}));
  EXPECT_EQ(ReadFile("seen_int.bin"), Int32s({1, 1, 1, 2, 2, 2}));
  EXPECT_EQ(ReadFile("seen_cmplx.bin"), Float64s({1, 2, 3, 0, 4, -1}));
  EXPECT_EQ(ReadFile("seen_b.bin"), Float64s({1, 0, 0, -1}));
  EXPECT_EQ(ReadFile("seen_status.dat"), "0\n");
  EXPECT_EQ(ReadFile("seen_args.txt"), "ok\n");
  EXPECT_EQ(ReadFile("IsSolved.dat"), "0\n");
  EXPECT_EQ(A.Size(), 0u);
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(out.Text(),
            "Writing sparse matrix in file...\nDone.\n\n"
            "Writing dense vector in file...\nDone.\n\n"
            "QUENVAR finish, solving with an external solver...\n\n"
            "it took \n3 steps \n"
            "Reading dense vector from file...\nDone.\n\n");
}

TEST(ExternalSolver, UnsuccessfulExternalSolveKeepsTheSolution) {
  for (const char* status : {"0", "2", "no"}) {
    Matrix A = TwoRowMatrix();
    CVector b = {Complex(1, 0), Complex(0, -1)}, x(2, Complex(5, 5));
    const std::string command = FakeSolver(status, "1 1 1 1");
    Capture out(std::cout);
    EXPECT_FALSE(Morvek::RunExternalSolver(A, b, x, String(command)));
    EXPECT_EQ(x, CVector(2, Complex(5, 5)));
    EXPECT_EQ(ReadFile("IsSolved.dat"), "0\n");
    EXPECT_EQ(out.Text().find("Reading dense vector"), std::string::npos);
  }
  // Success claimed with a solution of the wrong length: not used.
  Matrix A = TwoRowMatrix();
  CVector b = {Complex(1, 0), Complex(0, -1)}, x(2, Complex(5, 5));
  const std::string command = FakeSolver("1", "1 1");
  Capture out(std::cout), err(std::cerr);
  EXPECT_FALSE(Morvek::RunExternalSolver(A, b, x, String(command)));
  EXPECT_EQ(x, CVector(2, Complex(5, 5)));
  EXPECT_EQ(ReadFile("IsSolved.dat"), "0\n");
}

// A solution that is no list of numbers, or a FIFO in place of the file,
// fails this solve only: no error is raised, x keeps its values and the
// status file is reset.
TEST(ExternalSolver, MalformedSolutionFailsTheSolveAndResetsTheStatus) {
  const std::string malformed = FakeSolver("1", "1 2 three 4");
  WriteFile("fifo.sh", "rm -f Vector_x.dat && mkfifo Vector_x.dat && echo 1 > IsSolved.dat\n");
  for (const std::string& command : {malformed, std::string("sh fifo.sh ")}) {
    SCOPED_TRACE(command);
    Matrix A = TwoRowMatrix();
    CVector b = {Complex(1, 0), Complex(0, -1)}, x(2, Complex(5, 5));
    Capture out(std::cout), err(std::cerr);
    EXPECT_FALSE(Morvek::RunExternalSolver(A, b, x, String(command)));
    EXPECT_EQ(x, CVector(2, Complex(5, 5)));
    EXPECT_EQ(ReadFile("IsSolved.dat"), "0\n");
    EXPECT_NE(err.Text().find("error: the external solver's solution could not be used"),
              std::string::npos)
        << err.Text();
  }
}

// A stale solution of an earlier run is not taken for the new one.
TEST(ExternalSolver, StaleSolutionIsNotRead) {
  WriteFile("Vector_x.dat", "1 1 1 1");
  WriteFile("quiet.sh", "printf '1\\n' > IsSolved.dat\n");
  Matrix A = TwoRowMatrix();
  CVector b = {Complex(1, 0), Complex(0, -1)}, x(2, Complex(5, 5));
  Capture out(std::cout), err(std::cerr);
  EXPECT_FALSE(Morvek::RunExternalSolver(A, b, x, String("sh quiet.sh ")));
  EXPECT_EQ(x, CVector(2, Complex(5, 5)));
}

TEST(ExternalSolver, FailedExchangeFilesAreReportedAndTheProgramNotRun) {
  ASSERT_EQ(mkdir("Matrix_A_cmplx.bin", 0755), 0);  // cannot be created as a file
  WriteFile("mark.sh", "touch ran.txt\n");
  Matrix A = TwoRowMatrix();
  CVector b = {Complex(1, 0), Complex(0, -1)}, x(2, Complex(5, 5));
  Capture out(std::cout), err(std::cerr);
  EXPECT_FALSE(Morvek::RunExternalSolver(A, b, x, String("sh mark.sh ")));
  EXPECT_FALSE(FileExists("ran.txt"));
  EXPECT_FALSE(FileExists("Matrix_A_int.bin"));  // no half of a matrix left behind
  EXPECT_EQ(out.Text().find("Writing sparse matrix in file...\nDone."), std::string::npos);
  EXPECT_NE(err.Text().find("Matrix_A_cmplx.bin"), std::string::npos);
  EXPECT_EQ(A.Size(), 0u);
  EXPECT_EQ(x, CVector(2, Complex(5, 5)));

  // The same for the right-hand side and the solution file.
  std::remove("Vector_b.bin");
  ASSERT_EQ(mkdir("Vector_b.bin", 0755), 0);
  ASSERT_TRUE(Morvek::WriteResultsVectorQuiet(x));
  std::remove("vector_Xo.dat");
  ASSERT_EQ(mkdir("vector_Xo.dat", 0755), 0);
  Capture later(std::cout), laterErr(std::cerr);
  EXPECT_FALSE(Morvek::WriteRhsVectorBinary(b));
  EXPECT_NE(laterErr.Text().find("error: could not create Vector_b.bin: Is a directory"),
            std::string::npos);
  // vector_Xo.dat is a snapshot, not a result: a warning, and the run goes
  // on; of the quiet writes at the progress lines only the first failure is
  // told.
  const std::string rhsError = laterErr.Text();
  EXPECT_FALSE(Morvek::WriteResultsVector(x));
  EXPECT_FALSE(Morvek::WriteResultsVectorQuiet(x));
  EXPECT_FALSE(Morvek::WriteResultsVectorQuiet(x));
  EXPECT_EQ(later.Text(), "Writing dense vector in file...\n");
  const std::string warning =
      "warning: could not write vector_Xo.dat: Is a directory; the solution is not saved there "
      "(the run goes on)\n";
  EXPECT_EQ(laterErr.Text(), rhsError + warning + warning);
}

// A link planted under the name of a file the run writes is replaced, not
// written through: the file it points to keeps its content.
TEST(ExternalSolver, LinksUnderExchangeFileNamesAreNotFollowed) {
  const CVector v = {Complex(1.5, -2)};
  const std::vector<std::pair<const char*, std::function<bool()>>> writers = {
      {"Vector_b.bin", [&] { return Morvek::WriteRhsVectorBinary(v); }},
      {"Matrix_A_int.bin", [] { return Morvek::WriteSparseMatrixBinary(TwoRowMatrix()); }},
      {"Matrix_A_cmplx.bin", [] { return Morvek::WriteSparseMatrixBinary(TwoRowMatrix()); }},
      {"IsSolved.dat", [] { return Morvek::WriteIsSolved(0); }},
      {"vector_Xo.dat", [&] { return Morvek::WriteResultsVectorQuiet(v); }}};
  for (const auto& [name, write] : writers) {
    SCOPED_TRACE(name);
    WriteFile("outside.txt", "kept\n");
    std::remove(name);
    ASSERT_EQ(symlink("outside.txt", name), 0);
    Capture out(std::cout);
    EXPECT_TRUE(write());
    EXPECT_EQ(ReadFile("outside.txt"), "kept\n");
    struct stat status;
    ASSERT_EQ(lstat(name, &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_NE(ReadFile(name), "kept\n");
  }
}

// A FIFO in place of a file the run reads is not opened for reading (that
// would block until a writer comes): each reader goes on as without a file,
// and says why.
TEST(ExternalSolver, FifosAreNotRead) {
  CVector x(2, Complex(5, 5));
  const std::vector<std::pair<const char*, std::function<void()>>> readers = {
      {"IsSolved.dat", [] { EXPECT_EQ(Morvek::ReadIsSolved(), 0); }},
      {"info_solver.dat", [] { Morvek::EchoSolverInfo(); }},
      {"vector_Xo.dat", [&] { EXPECT_FALSE(Morvek::ReadInitialGuess(x)); }},
      {"job-4.dat", [] {
         String command;
         Morvek::ReadExternalSolverCommand(String("job"), command);
         EXPECT_EQ(std::string(command), "");
       }}};
  for (const auto& [name, read] : readers) {
    SCOPED_TRACE(name);
    ASSERT_EQ(mkfifo(name, 0644), 0);
    Capture out(std::cout), err(std::cerr);
    read();
    EXPECT_NE(err.Text().find(std::string(name) + " is not a regular file"), std::string::npos)
        << err.Text();
    std::remove(name);
  }
  EXPECT_EQ(x, CVector(2, Complex(5, 5)));
}

// What a command leaves running when its shell ends is ended with it: the
// solver's process group does not outlive the solve.
TEST(ExternalSolver, CommandLeavesNothingRunning) {
  WriteFile("leaves.sh", "sleep 60 &\necho $! > job.txt\n");
  Matrix A = TwoRowMatrix();
  CVector b = {Complex(1, 0), Complex(0, -1)}, x(2, Complex(5, 5));
  Capture out(std::cout), err(std::cerr);
  EXPECT_FALSE(Morvek::RunExternalSolver(A, b, x, String("sh leaves.sh ")));
  const pid_t job = std::atoi(ReadFile("job.txt").c_str());
  ASSERT_GT(job, 0);
  EXPECT_TRUE(testsupport::ProcessEnds(job));
}

// The command inherits standard input, output and error only: no data
// file, results file or lock the run holds, so that nothing the command
// leaves behind can hold or write them.
TEST(ExternalSolver, CommandInheritsNoOtherDescriptor) {
  const int held = open("held.dat", O_WRONLY | O_CREAT | O_TRUNC, 0644);  // not close-on-exec
  ASSERT_GE(held, 3);
  WriteFile("fds.sh", "ls -l /proc/self/fd > fds.txt\n");
  Matrix A = TwoRowMatrix();
  CVector b = {Complex(1, 0), Complex(0, -1)}, x(2, Complex(5, 5));
  Capture out(std::cout), err(std::cerr);
  EXPECT_FALSE(Morvek::RunExternalSolver(A, b, x, String("sh fds.sh ")));
  close(held);
  const std::set<int> open = testsupport::DescriptorsOfListing(ReadFile("fds.txt"));
  EXPECT_TRUE(std::all_of(open.begin(), open.end(), [](int fd) { return fd <= 2; }))
      << ReadFile("fds.txt");
  EXPECT_EQ(open.count(1), 1u) << ReadFile("fds.txt");
}

TEST(ExternalSolver, EmptyCommandIsNotRun) {
  Matrix A = TwoRowMatrix();
  CVector b = {Complex(1, 0), Complex(0, -1)}, x(2, Complex(5, 5));
  Capture out(std::cout), err(std::cerr);
  EXPECT_FALSE(Morvek::RunExternalSolver(A, b, x, String("")));
  EXPECT_NE(err.Text().find("no external solver command"), std::string::npos);
  EXPECT_EQ(ReadFile("IsSolved.dat"), "0\n");
}
