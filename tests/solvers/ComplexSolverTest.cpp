#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>

#include "TestSupport.h"
#include "core/String.h"
#include "solvers/ComplexSolver.h"
#include "solvers/ParallelProducts.h"

using namespace solvers_test;
using Morvek::BiCGComplexSolver;
using Morvek::CGComplexSolver;
using Morvek::ComplexSolver;
using Morvek::QMRComplexSolver;
using Morvek::String;
using CVector = Morvek::Vector<Complex>;

namespace {

enum class Method { BiCG, QMR, CG };

std::unique_ptr<ComplexSolver> MakeSolver(Method m, int threads, int maxIterations,
                                          int printInterval, double tolerance,
                                          const char* preconditioner) {
  const String name(preconditioner);
  switch (m) {
    case Method::BiCG:
      return std::make_unique<BiCGComplexSolver>(threads, maxIterations, printInterval,
                                                 tolerance, name);
    case Method::QMR:
      return std::make_unique<QMRComplexSolver>(threads, maxIterations, printInterval,
                                                tolerance, name);
    case Method::CG:
      break;
  }
  return std::make_unique<CGComplexSolver>(threads, maxIterations, printInterval, tolerance,
                                           name);
}

const char* MethodName(Method m) {
  return m == Method::BiCG ? "BiCG" : m == Method::QMR ? "QMR" : "CG";
}

// Masks the seconds of the report's timing line.
std::string MaskTime(const std::string& text) {
  const std::string label = "Time spent     : ";
  std::string masked = text;
  for (std::size_t at = masked.find(label); at != std::string::npos; at = masked.find(label, at + 1)) {
    const std::size_t begin = at + label.size();
    const std::size_t end = masked.find(' ', begin);
    if (end != std::string::npos && end > begin && masked.compare(end, 8, " seconds") == 0)
      masked.replace(begin, end - begin, "#");
  }
  return masked;
}

std::string Report(const char* verdict, const std::string& numbers, int maxIterations,
                   const char* tolerance, int size, unsigned iterations) {
  return std::string(verdict) + "\n" + numbers + "\nMax. iterations: " +
         std::to_string(maxIterations) + "\nTolerance      : " + tolerance +
         "\nProblem size   : " + std::to_string(size) + "\n\nIterations     : " +
         std::to_string(iterations) + "\nTime spent     : # seconds\n\n";
}

// a times the identity.
Matrix ScaledIdentity(int n, double a) {
  Matrix A;
  A.Resize(n);
  for (int i = 0; i < n; ++i) A.At(i, i) = a;
  return A;
}
// Report numbers of an exact solve of a 2-row system with b = (2, 2).
const char* const kExactNumbers =
    "\n||b||             = 2.82843\n||Ax-b||          = 0\n"
    "||Ax-b||/||b||    = 0\nSolver estimation = 0\n";

// A complex symmetric test system: the matrix, a known solution and b = A x.
struct System {
  const char* name;
  Matrix A;
  CVector solution;
  CVector b;
};

// A system of n rows filled row by row, with a random known solution.
template <class FillRow>
System MakeSystem(const char* name, std::mt19937& rng, int n, FillRow fillRow) {
  System s{name, {}, {}, {}};
  s.A.Resize(n);
  for (int i = 0; i < n; ++i) fillRow(s.A, i);
  const auto x = RandomVector(rng, n);
  s.solution.assign(x.begin(), x.end());
  s.b.assign(n, Complex(0, 0));
  ParallelSymmetricMultiply(s.A, s.solution, s.b, 1);  // b := A x
  return s;
}

// Lossy Helmholtz-like stencil of bandwidth 2 with complex diagonal.
System Helmholtz(std::mt19937& rng, int n) {
  return MakeSystem("helmholtz", rng, n, [n](Matrix& A, int i) {
    A.At(i, i) = Complex(3.2 + 0.1 * (i % 3), 0.4);
    if (i + 1 < n) A.At(i, i + 1) = Complex(-1.0, 0.05);
    if (i + 2 < n) A.At(i, i + 2) = Complex(-0.3, 0.0);
  });
}

// Dense random complex symmetric matrix with negative real diagonals.
System Indefinite(std::mt19937& rng, int n) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  return MakeSystem("indefinite", rng, n, [&](Matrix& A, int i) {
    A.At(i, i) = Complex((i % 2 ? -4.0 : 5.0) + u(rng), 0.5 * u(rng));
    for (int j = i + 1; j < n; ++j) A.At(i, j) = 0.4 * Complex(u(rng), u(rng));
  });
}

// Tridiagonal matrix whose row 2 stores no diagonal entry at all.
System MissingDiagonal(std::mt19937& rng, int n) {
  return MakeSystem("missing diagonal", rng, n, [n](Matrix& A, int i) {
    if (i != 2) A.At(i, i) = Complex(4.0, 1.0);
    if (i + 1 < n) A.At(i, i + 1) = Complex(-1.0, 0.2);
  });
}

double RelativeError(const CVector& x, const CVector& exact) {
  double err = 0.0, ref = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    err += std::norm(x[i] - exact[i]);
    ref += std::norm(exact[i]);
  }
  return std::sqrt(err / ref);
}

}  // namespace

// Every method, scaled or not, from a zero or a given start vector, reaches
// the known solution of each system.
TEST(ComplexSolver, AllMethodsSolveComplexSymmetricSystems) {
  for (int variant = 0; variant < 3; ++variant) {
    for (Method m : {Method::BiCG, Method::QMR, Method::CG}) {
      for (const char* pre : {"None", "Diagonal"}) {
        for (bool givenStart : {false, true}) {
          std::mt19937 rng(11);
          System s = variant == 0   ? Helmholtz(rng, 30)
                     : variant == 1 ? Indefinite(rng, 12)
                                    : MissingDiagonal(rng, 9);
          SCOPED_TRACE(std::string(s.name) + " " + MethodName(m) + " " + pre +
                       (givenStart ? " given start" : " zero start"));
          CVector x(s.b.size(), Complex(0, 0));
          if (givenStart) {
            const auto start = RandomVector(rng, static_cast<int>(x.size()));
            x.assign(start.begin(), start.end());
          }
          const CVector b0 = s.b;
          auto solver = MakeSolver(m, 3, 5000, 100000, 1e-11, pre);
          Capture out(std::cout);
          solver->Solve(s.A, s.b, x);
          EXPECT_TRUE(solver->Converged());
          EXPECT_NE(out.Text().find("--------> CONVERGENCE ACHIEVED <-------- \n"),
                    std::string::npos);
          EXPECT_GT(solver->GetIterations(), 0u);
          EXPECT_LT(RelativeError(x, s.solution), 1e-8);
          EXPECT_LT(RelativeError(s.b, b0), 1e-14);  // b restored by the scaled loop
          if (variant == 2) {
            // Only the scaled loop reads the diagonal and so stores a zero one.
            EXPECT_EQ(s.A.GetRow(2).size(), std::string(pre) == "Diagonal" ? 2u : 1u);
          }
        }
      }
    }
  }
}

TEST(ComplexSolver, ZeroRightHandSideLeavesTheStartVector) {
  for (Method m : {Method::BiCG, Method::QMR, Method::CG}) {
    Matrix A = ScaledIdentity(2, 1.0);
    CVector b(2, Complex(0, 0)), x = {Complex(5, 1), Complex(-2, 0)};
    const CVector x0 = x;
    auto solver = MakeSolver(m, 1, 100, 1, 1e-8, "Diagonal");
    Capture out(std::cout);
    solver->Solve(A, b, x);
    EXPECT_EQ(x, x0);
    EXPECT_FALSE(solver->Converged());
    const std::string name = m == Method::BiCG  ? "Bi-Conjugate Gradient"
                             : m == Method::QMR ? "Quasi-Minimal Residual"
                                                : "Conjugate Gradient";
    EXPECT_EQ(MaskTime(out.Text()),
              "Iterative solver: " + name + "\nPreconditioner  : Diagonal\n\n\n" +
                  Report("!!!!!!!!!!!!!!! ||b|| = 0 !!!!!!!!!!!!!!!", "", 100, "1e-08", 2, 0));
  }
}

// An empty system, as a second solve without a new assembly finds it.
TEST(ComplexSolver, EmptySystemReportsZeroRightHandSide) {
  Matrix A;
  CVector b, x = {Complex(1, 0)};
  QMRComplexSolver solver(2, 10, 1, 1e-6, String("None"));
  Capture out(std::cout);
  solver.Solve(A, b, x);
  EXPECT_EQ(x[0], Complex(1, 0));
  EXPECT_NE(out.Text().find("!!!!!!!!!!!!!!! ||b|| = 0 !!!!!!!!!!!!!!!"), std::string::npos);
}

TEST(ComplexSolver, StartVectorMeetingTheToleranceRunsNoIteration) {
  for (Method m : {Method::BiCG, Method::QMR, Method::CG}) {
    Matrix A = ScaledIdentity(2, 2.0);
    CVector b(2, Complex(2, 0)), x(2, Complex(1, 0));
    auto solver = MakeSolver(m, 1, 100, 1, 1e-8, "Diagonal");
    Capture out(std::cout);
    solver->Solve(A, b, x);
    EXPECT_EQ(solver->GetIterations(), 0u);
    EXPECT_EQ(x, CVector(2, Complex(1, 0)));
    EXPECT_EQ(A.GetRow(0).size(), 1u);
    const std::string text = MaskTime(out.Text());
    EXPECT_EQ(text.substr(text.find("\n\n\n") + 3),
              Report("--------> CONVERGENCE ACHIEVED <-------- ",
                     kExactNumbers,
                     100, "1e-08", 2, 0));
  }
}

TEST(ComplexSolver, ExactTranscriptOfAConvergedSolve) {
  Matrix A = ScaledIdentity(2, 2.0);
  CVector b(2, Complex(2, 0)), x(2, Complex(0, 0));
  BiCGComplexSolver solver(4, 100, 1, 1e-8, String("None"));
  Capture out(std::cout);
  solver.Solve(A, b, x);
  EXPECT_EQ(x, CVector(2, Complex(1, 0)));
  EXPECT_EQ(MaskTime(out.Text()),
            "Iterative solver: Bi-Conjugate Gradient\nPreconditioner  : None\n\n"
            "it = 1   res = 0\n\n" +
                Report("--------> CONVERGENCE ACHIEVED <-------- ",
                       kExactNumbers,
                       100, "1e-08", 2, 1));
}

// The scaled loop writes the unscaled solution at its progress lines.
TEST(ComplexSolver, ScaledProgressLineWritesTheUnscaledSolution) {
  Matrix A = ScaledIdentity(2, 4.0);
  CVector b(2, Complex(2, 0)), x(2, Complex(0, 0));
  BiCGComplexSolver solver(1, 100, 1, 1e-8, String("Diagonal"));
  solver.SetWriteSolution(true);
  Capture out(std::cout);
  solver.Solve(A, b, x);
  EXPECT_EQ(x, CVector(2, Complex(0.5, 0)));
  EXPECT_EQ(MaskTime(out.Text()),
            "Iterative solver: Bi-Conjugate Gradient\nPreconditioner  : Diagonal\n\n"
            "it = 1   res = 0     <Write result in file done>\n\n" +
                Report("--------> CONVERGENCE ACHIEVED <-------- ",
                       kExactNumbers,
                       100, "1e-08", 2, 1));
  const double half = 0.5, zero = 0.0;
  std::string expected;
  for (int k = 0; k < 2; ++k) {
    expected.append(reinterpret_cast<const char*>(&half), 8);
    expected.append(reinterpret_cast<const char*>(&zero), 8);
  }
  EXPECT_EQ(ReadFile("vector_Xo.dat"), expected);
}

TEST(ComplexSolver, IterationLimitEndsInNoConvergence) {
  Matrix A;
  A.Resize(2);
  A.At(0, 0) = 1.0;
  A.At(1, 1) = 2.0;
  CVector b(2, Complex(1, 0)), x(2, Complex(0, 0));
  BiCGComplexSolver solver(2, 1, 5, 1e-8, String("diagonal"));  // not the scaled loop
  Capture out(std::cout);
  solver.Solve(A, b, x);
  EXPECT_FALSE(solver.Converged());
  EXPECT_EQ(MaskTime(out.Text()),
            "Iterative solver: Bi-Conjugate Gradient\nPreconditioner  : diagonal\n\n\n" +
                Report("!!!!!!!!!!! NO CONVERGENCE !!!!!!!!!!!",
                       "\n||b||             = 1.41421\n||Ax-b||          = 0.471405\n"
                       "||Ax-b||/||b||    = 0.333333\nSolver estimation = 0.333333\n",
                       1, "1e-08", 2, 1));
}

TEST(ComplexSolver, IterationLimitsAndProgressLines) {
  for (Method m : {Method::BiCG, Method::QMR, Method::CG}) {
    SCOPED_TRACE(MethodName(m));
    struct Case {
      int maxIterations, printInterval;
      unsigned iterations;
      const char* lines;
    };
    for (const Case c : {Case{0, 1, 1, "1"}, Case{1, 5, 1, ""}, Case{10, 3, 10, "369"},
                         Case{10, 0, 10, ""}, Case{10, 70000, 10, ""}, Case{10, -1, 10, ""}}) {
      std::mt19937 rng(3);
      Matrix A;
      const int n = 80;
      A.Resize(n);
      for (int i = 0; i < n; ++i) {
        A.At(i, i) = Complex(2.01, 0.001);
        if (i + 1 < n) A.At(i, i + 1) = -1.0;
      }
      CVector b(n), x(n, Complex(0, 0));
      const auto r = RandomVector(rng, n);
      b.assign(r.begin(), r.end());
      auto solver = MakeSolver(m, 2, c.maxIterations, c.printInterval, 1e-14, "None");
      Capture out(std::cout);
      solver->Solve(A, b, x);
      EXPECT_EQ(solver->GetIterations(), c.iterations);
      EXPECT_FALSE(solver->Converged());
      std::string lines;
      // The iteration numbers of the progress lines "it = N   res = ...".
      const std::string text = out.Text();
      for (std::size_t at = text.find("it = "); at != std::string::npos; at = text.find("it = ", at + 1)) {
        std::size_t end = at + 5;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        if (end > at + 5 && text.compare(end, 9, "   res = ") == 0) lines += text.substr(at + 5, end - at - 5);
      }
      EXPECT_EQ(lines, c.lines) << c.maxIterations << " " << c.printInterval;
    }
  }
}

// A negative limit acts as a huge one: the solve runs to convergence.
TEST(ComplexSolver, NegativeIterationLimitIsUnbounded) {
  std::mt19937 rng(5);
  System s = Helmholtz(rng, 20);
  CVector x(20, Complex(0, 0));
  QMRComplexSolver solver(1, -1, 0, 1e-10, String("None"));
  Capture out(std::cout);
  solver.Solve(s.A, s.b, x);
  EXPECT_TRUE(solver.Converged());
  EXPECT_NE(out.Text().find("Max. iterations: -1\n"), std::string::npos);
}

// Breakdowns and non-finite entries end in NO CONVERGENCE, never success.
TEST(ComplexSolver, NonFiniteResidualIsNoConvergence) {
  for (Method m : {Method::BiCG, Method::QMR, Method::CG}) {
    for (int kind = 0; kind < 2; ++kind) {
      SCOPED_TRACE(std::string(MethodName(m)) + (kind ? " NaN entry" : " breakdown"));
      Matrix A;
      A.Resize(2);
      CVector b = {Complex(1, 0), Complex(0, 0)}, x(2, Complex(0, 0));
      if (kind == 0) {
        A.At(0, 1) = 1.0;  // (A b, b) = 0: the bilinear form breaks down
        b = CVector{Complex(1, 0), Complex(0, 1)};
      } else {
        A.At(0, 0) = std::nan("");
        A.At(1, 1) = 1.0;
      }
      auto solver = MakeSolver(m, 1, 50, 1000, 1e-8, "None");
      Capture out(std::cout);
      solver->Solve(A, b, x);
      if (kind == 0 && m == Method::CG) continue;  // the normal equations do not break down
      EXPECT_FALSE(solver->Converged());
      EXPECT_NE(out.Text().find("!!!!!!!!!!! NO CONVERGENCE !!!!!!!!!!!\n"), std::string::npos);
      EXPECT_EQ(out.Text().find("CONVERGENCE ACHIEVED"), std::string::npos);
    }
  }
}

namespace {
class ScalingProbe : public BiCGComplexSolver {
 public:
  using BiCGComplexSolver::BiCGComplexSolver;
  const Morvek::ComplexVector& Scaling() const { return scaling_; }
};
}  // namespace

TEST(ComplexSolver, DiagonalScalingUsesThePrincipalRoot) {
  Matrix A;
  A.Resize(4);
  A.At(0, 0) = -4.0;
  A.At(1, 1) = Complex(0, 2);  // sqrt = 1 + i
  A.At(3, 3) = 9.0;
  A.At(0, 2) = 1.0;  // row 2 has no diagonal
  CVector b = {Complex(1, 0), Complex(1, 1), Complex(0, 1), Complex(2, 0)}, x(4, 0.0);
  ScalingProbe solver(1, 50, 0, 1e-12, String("Diagonal"));
  Capture out(std::cout);
  solver.Solve(A, b, x);
  ASSERT_EQ(solver.Scaling().size(), 4u);
  EXPECT_LT(std::abs(solver.Scaling()[0] - Complex(0, -0.5)), 1e-15);
  EXPECT_LT(std::abs(solver.Scaling()[1] - 1.0 / Complex(1, 1)), 1e-15);
  EXPECT_EQ(solver.Scaling()[2], Complex(1, 0));
  EXPECT_LT(std::abs(solver.Scaling()[3] - 1.0 / 3.0), 1e-15);
  EXPECT_EQ(A.GetRow(2).size(), 1u);  // the scaling stored the zero diagonal
  EXPECT_EQ(A.GetRow(2)[0].first, 2u);
  EXPECT_TRUE(solver.Converged());
}

TEST(ComplexSolver, MismatchedSizesAreRefused) {
  Matrix A;
  A.Resize(3);
  for (int i = 0; i < 3; ++i) A.At(i, i) = 1.0;
  CVector b(3, Complex(1, 0)), x(2, Complex(0, 0));
  CGComplexSolver solver(1, 10, 1, 1e-8, String("None"));
  Capture out(std::cout);
  EXPECT_THROW(solver.Solve(A, b, x), std::invalid_argument);
  CVector shortB(2, Complex(1, 0));
  EXPECT_THROW(solver.Solve(A, shortB, x), std::invalid_argument);
}

// Systems above the reordering size run in the internal order: every method,
// scaled or not, still solves the system in equation order, the matrix keeps
// its entries, and the solution file of a progress line is in equation order.
TEST(ComplexSolver, LargeSystemsSolveInTheirOwnNumbering) {
  std::mt19937 rng(21);
  const int nx = 200, ny = 170;  // above the reordering size
  ASSERT_GE(std::size_t(nx * ny), Morvek::kReorderedSystemSize);
  Matrix A = ShuffledGrid(rng, nx, ny, Complex(5, 1));
  const auto before = Rows(A);
  const std::vector<Complex> exact = RandomVector(rng, nx * ny);
  const std::vector<Complex> rhs = DenseSymmetricProduct(A, exact);
  for (Method m : {Method::BiCG, Method::QMR, Method::CG})
    for (const char* preconditioner : {"Diagonal", "None"}) {
      SCOPED_TRACE(testing::Message() << MethodName(m) << " " << preconditioner);
      CVector b(rhs.begin(), rhs.end()), x(rhs.size(), Complex(0, 0));
      auto solver = MakeSolver(m, 4, 500, 1000, 1e-11, preconditioner);
      Capture out(std::cout);
      solver->Solve(A, b, x);
      EXPECT_TRUE(solver->Converged());
      EXPECT_LT(MaxDifference(x, exact), 1e-8);
      EXPECT_LT(MaxDifference(b, rhs), 1e-14);
      EXPECT_EQ(Rows(A), before);
    }
}

TEST(ComplexSolver, LargeSystemProgressFileAndMissingDiagonal) {
  std::mt19937 rng(22);
  const int nx = 200, ny = 170;
  Matrix grid = ShuffledGrid(rng, nx, ny, Complex(5, 1));
  // The same matrix without the diagonal entry of row 7.
  Matrix A;
  A.Resize(static_cast<unsigned>(grid.Size()));
  for (std::size_t i = 0; i < grid.Size(); ++i)
    for (const auto e : grid.GetRow(i))
      if (!(i == 7 && e.first == 7)) A.At(static_cast<int>(i), static_cast<int>(e.first)) = e.second;
  const auto before = Rows(A);
  const std::vector<Complex> rhs = RandomVector(rng, nx * ny);
  CVector b(rhs.begin(), rhs.end()), x(rhs.size(), Complex(0, 0));
  QMRComplexSolver solver(3, 2, 2, 1e-11, String("Diagonal"));
  solver.SetWriteSolution(true);
  Capture out(std::cout);
  solver.Solve(A, b, x);
  // The file of the progress line after the last iteration holds x itself.
  const std::string file = ReadFile("vector_Xo.dat");
  ASSERT_EQ(file.size(), 16 * x.size());
  EXPECT_EQ(std::memcmp(file.data(), x.data(), file.size()), 0);
  // Row 7 gained a zero diagonal entry at its end; nothing else changed.
  auto expected = before;
  expected[7].emplace_back(7, Complex(0, 0));
  EXPECT_EQ(Rows(A), expected);
}

// A solve allowed to take the matrix gives the solution of one that keeps
// it, bit for bit, and leaves the matrix released.
TEST(ComplexSolver, LargeSystemSolveMayTakeTheMatrix) {
  std::mt19937 rng(23);
  const int nx = 200, ny = 170;
  const Matrix A = ShuffledGrid(rng, nx, ny, Complex(5, 1));
  const std::vector<Complex> rhs = RandomVector(rng, nx * ny);
  CVector kept(rhs.size(), Complex(0, 0)), taken(rhs.size(), Complex(0, 0));
  for (const bool release : {false, true}) {
    Matrix M = A;
    CVector b(rhs.begin(), rhs.end());
    CVector& x = release ? taken : kept;
    QMRComplexSolver solver(4, 300, 1000, 1e-11, String("Diagonal"));
    solver.SetReleaseMatrix(release);
    Capture out(std::cout);
    solver.Solve(M, b, x);
    EXPECT_TRUE(solver.Converged());
    EXPECT_EQ(M.Size(), release ? 0u : A.Size());
  }
  EXPECT_EQ(kept, taken);
}

// A solver that keeps the order of its last solve for the same pattern
// orders once and solves the next system exactly as a fresh solver does; a
// new solver given the same kept order (a LinearSolver statement at every
// step of a sweep) orders no more, and a different pattern is ordered anew.
TEST(ComplexSolver, NextSolveOfTheSamePatternKeepsTheOrder) {
  std::mt19937 rng(24);
  const int nx = 200, ny = 170;
  const Matrix first = ShuffledGrid(rng, nx, ny, Complex(5, 1));
  Matrix second = first;
  for (int i = 0; i < nx * ny; i += 7) second.At(i, i) += Complex(0.5, -0.25);
  const std::vector<Complex> rhs = RandomVector(rng, nx * ny);
  auto solve = [&](QMRComplexSolver& solver, const Matrix& A) {
    Matrix M = A;
    CVector b(rhs.begin(), rhs.end()), x(rhs.size(), Complex(0, 0));
    Capture out(std::cout);
    solver.Solve(M, b, x);
    EXPECT_TRUE(solver.Converged());
    return x;
  };
  QMRComplexSolver sweep(4, 300, 1000, 1e-11, String("Diagonal"));
  QMRComplexSolver fresh(4, 300, 1000, 1e-11, String("Diagonal"));
  solve(sweep, first);
  EXPECT_EQ(solve(sweep, second), solve(fresh, second));
  EXPECT_EQ(sweep.GetKeptOrder().OrdersMade(), 1u);
  EXPECT_EQ(fresh.GetKeptOrder().OrdersMade(), 1u);

  auto kept = std::make_shared<Morvek::KeptOrder>();
  for (int step = 0; step < 3; ++step) {
    QMRComplexSolver next(4, 300, 1000, 1e-11, String("Diagonal"));
    next.SetKeptOrder(kept);
    solve(next, step % 2 ? first : second);
  }
  EXPECT_EQ(kept->OrdersMade(), 1u);
  Matrix other = ShuffledGrid(rng, nx, ny, Complex(5, 1));  // another numbering
  QMRComplexSolver next(4, 300, 1000, 1e-11, String("Diagonal"));
  next.SetKeptOrder(kept);
  solve(next, other);
  EXPECT_EQ(kept->OrdersMade(), 2u);
}
