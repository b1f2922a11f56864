#include <gtest/gtest.h>

#include "TestSupport.h"
#include <sched.h>

#include <atomic>
#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "solvers/EquationOrder.h"
#include "solvers/ParallelProducts.h"
#include "solvers/ParallelBlocks.h"

using namespace solvers_test;
using Morvek::ParallelSymmetricConjMultiply;
using Morvek::ParallelSymmetricMultiply;

namespace {

// Applies either product with the given thread count.
std::vector<Complex> Product(const Matrix& A, const std::vector<Complex>& x, int threads,
                             bool conjugate) {
  std::vector<Complex> y(A.Size(), Complex(7, -7));  // old values must be cleared
  if (conjugate)
    ParallelSymmetricConjMultiply(A, x, y, threads);
  else
    ParallelSymmetricMultiply(A, x, y, threads);
  return y;
}

}  // namespace

TEST(ParallelProducts, SmallCasesForEveryThreadCount) {
  const Complex a(2, -3), x0(1, 1), x1(5, 0), x2(0, 4);
  const std::vector<Complex> x = {x0, x1, x2};
  Matrix single;  // one stored entry (0, 2, a)
  single.Resize(3);
  single.At(0, 2) = a;
  Matrix diagonal;
  diagonal.Resize(3);
  for (int i = 0; i < 3; ++i) diagonal.At(i, i) = Complex(i + 1, -i);
  Matrix empty;
  for (int threads = 1; threads <= 10; ++threads) {
    SCOPED_TRACE(threads);
    EXPECT_EQ(Product(single, x, threads, false), (std::vector<Complex>{a * x2, 0.0, a * x0}));
    EXPECT_EQ(Product(single, x, threads, true),
              (std::vector<Complex>{std::conj(a) * x2, 0.0, std::conj(a) * x0}));
    EXPECT_EQ(Product(diagonal, x, threads, false),
              (std::vector<Complex>{Complex(1, 0) * x0, Complex(2, -1) * x1, Complex(3, -2) * x2}));
    EXPECT_TRUE(Product(empty, x, threads, false).empty());
    std::vector<Complex> y(2, Complex(1, 1));  // more entries than rows: cleared
    ParallelSymmetricMultiply(empty, x, y, threads);
    EXPECT_EQ(y, std::vector<Complex>(2, 0.0));
  }
}

// Random matrices of three shapes: banded (as a mesh numbering gives),
// couplings across the whole matrix, and entries stored below the diagonal.
TEST(ParallelProducts, ThreadCountsAgreeWithTheDenseReading) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  struct Shape {
    const char* name;
    int band;
    bool lower;
  };
  for (const Shape shape : {Shape{"banded", 12, false}, Shape{"wide", 0, false},
                            Shape{"lower entries", 0, true}}) {
    SCOPED_TRACE(shape.name);
    for (int n : {1, 7, 40, 333}) {
      Matrix A;
      A.Resize(n);
      std::uniform_int_distribution<int> col(0, n - 1);
      for (int i = 0; i < n; ++i) {
        if (i % 5 != 3) A.At(i, i) = Complex(u(rng), u(rng));
        for (int k = 0; k < 6; ++k) {
          int j = shape.band ? std::min(n - 1, i + static_cast<int>(k * shape.band / 6)) : col(rng);
          if (!shape.lower && j < i) continue;
          A.At(i, j) += Complex(u(rng), u(rng));
        }
      }
      const std::vector<Complex> x = RandomVector(rng, n);
      for (bool conjugate : {false, true}) {
        const std::vector<Complex> expected = DenseSymmetricProduct(A, x, conjugate);
        const std::vector<Complex> serial = Product(A, x, 1, conjugate);
        EXPECT_LT(MaxDifference(serial, expected), 1e-13);
        for (int threads : {2, 3, 4, 8, 10, 3, 1, 10}) {
          EXPECT_LT(MaxDifference(Product(A, x, threads, conjugate), serial), 1e-13)
              << "n = " << n << ", threads = " << threads;
        }
      }
    }
  }
}

// The sums of one thread, written out entry by entry: each row's sum in its
// stored order as (sum ar x_j) + i (sum ai x_j), joined once, and the
// mirrored terms added row by row as ar x_p + ai (i x_p). The products must
// give these bits exactly, in the matrix's own numbering and in an internal
// order (an identity order keeps rows stored by column as they are), so that
// a faster kernel cannot change a printed digit of a solve.
std::vector<Complex> RowOrderSums(const Matrix& A, const std::vector<Complex>& x, bool conjugate) {
  const std::size_t n = A.Size();
  std::vector<double> y(2 * n, 0.0);
  for (std::size_t p = 0; p < n; ++p) {
    const double xr = x[p].real(), xi = x[p].imag();
    double r0 = 0, r1 = 0, i0 = 0, i1 = 0;
    for (const auto& entry : A.GetRow(p)) {
      const std::size_t j = entry.first;
      const double ar = entry.second.real(), ai = conjugate ? -entry.second.imag() : entry.second.imag();
      r0 += ar * x[j].real();
      r1 += ar * x[j].imag();
      i0 += ai * x[j].imag();
      i1 += ai * x[j].real();
      if (j != p) {
        y[2 * j] = (y[2 * j] + ar * xr) + ai * -xi;
        y[2 * j + 1] = (y[2 * j + 1] + ar * xi) + ai * xr;
      }
    }
    y[2 * p] += r0 + -i0;
    y[2 * p + 1] += r1 + i1;
  }
  std::vector<Complex> out(n);
  for (std::size_t p = 0; p < n; ++p) out[p] = Complex(y[2 * p], y[2 * p + 1]);
  return out;
}

TEST(ParallelProducts, OneThreadGivesTheSumsOfTheRowOrderBitForBit) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int n : {1, 5, 64, 1000}) {
    // Rows by column, some without a diagonal, values of spread magnitudes so
    // that any other order of the sums rounds differently.
    Matrix A;
    A.Resize(n);
    for (int i = 0; i < n; ++i)
      for (int j = i; j < std::min(n, i + 30); j += 1 + (i + j) % 4)
        if (j != i || i % 7 != 3)
          A.At(i, j) = Complex(u(rng) * std::pow(10.0, (i * j) % 9 - 4), u(rng));
    const std::vector<Complex> x = RandomVector(rng, n);
    std::vector<std::uint32_t> identity(n);
    for (int i = 0; i < n; ++i) identity[i] = static_cast<std::uint32_t>(i);
    for (bool conjugate : {false, true}) {
      const std::vector<Complex> expected = RowOrderSums(A, x, conjugate);
      for (bool ordered : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "n = " << n << (ordered ? ", ordered" : "")
                                          << (conjugate ? ", conjugate" : ""));
        const Morvek::SymmetricProduct product(A, 1, ordered ? identity : std::vector<std::uint32_t>());
        std::vector<Complex> y(n, Complex(3, 3));
        if (conjugate)
          product.ConjMultiply(x, y);
        else
          product.Multiply(x, y);
        for (int i = 0; i < n; ++i) {
          ASSERT_EQ(y[i].real(), expected[i].real()) << "row " << i;
          ASSERT_EQ(y[i].imag(), expected[i].imag()) << "row " << i;
        }
      }
    }
  }
}

// Rows of many kinds for the kernels that take rows sorted by column, some
// of them two at a time: rows of three equations with the same columns (as
// the field components of a node give), rows of scattered columns of any
// length from none to over three hundred, long runs that a following row
// meets only at their ends (so that two rows overlap with any offset), rows
// without a diagonal and rows with nothing but one. Values of spread
// magnitudes, so that any other order of a sum rounds differently.
Matrix MixedRows(std::mt19937& rng, int n) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::uniform_int_distribution<int> kind(0, 9), length(0, 70), exponent(-4, 4);
  std::vector<std::vector<int>> columns(n);
  for (int i = 0; i < n; ++i) {
    std::vector<int>& row = columns[i];
    if (i % 11 != 5) row.push_back(i);
    const int k = kind(rng);
    if (k < 4) {  // the node's own equations and those of a few nodes ahead
      const int node = i / 3;
      for (int near : {0, 1, 2, 5, 9, 14})
        for (int c = 0; c < 3; ++c) row.push_back(3 * (node + near) + c);
    } else if (k < 8) {  // scattered columns of any count in a band
      std::uniform_int_distribution<int> column(i, i + 120);
      for (int e = length(rng); e > 0; --e) row.push_back(column(rng));
    } else if (k == 8) {  // a long run, which the next row meets at its end
      for (int c = 1; c < 300; ++c) row.push_back(i + c);
    }  // else the diagonal alone, or an empty row
    std::sort(row.begin(), row.end());
    row.erase(std::unique(row.begin(), row.end()), row.end());
    row.erase(std::remove_if(row.begin(), row.end(), [&](int c) { return c < i || c >= n; }),
              row.end());
  }
  Matrix A;
  A.Resize(n);
  for (int i = 0; i < n; ++i)
    for (int c : columns[i]) A.At(i, c) = Complex(u(rng) * std::pow(10.0, exponent(rng)), u(rng));
  return A;
}

// The same matrix renumbered: equation order[p] becomes equation p, and each
// row is stored by column, as the products copy it in an internal order.
Matrix Renumbered(const Matrix& A, const std::vector<std::uint32_t>& order) {
  const std::size_t n = A.Size();
  std::vector<std::uint32_t> position(n);
  for (std::size_t p = 0; p < n; ++p) position[order[p]] = static_cast<std::uint32_t>(p);
  std::vector<std::vector<std::pair<std::uint32_t, Complex>>> rows(n);
  for (std::size_t i = 0; i < n; ++i)
    for (const auto& entry : A.GetRow(i)) {
      const std::uint32_t a = position[i], b = position[entry.first];
      rows[std::min(a, b)].emplace_back(std::max(a, b), entry.second);
    }
  Matrix B;
  B.Resize(static_cast<unsigned>(n));
  for (std::size_t p = 0; p < n; ++p) {
    std::sort(rows[p].begin(), rows[p].end(),
              [](const auto& l, const auto& r) { return l.first < r.first; });
    for (const auto& entry : rows[p]) B.At(static_cast<int>(p), static_cast<int>(entry.first)) = entry.second;
  }
  return B;
}

// Products made while it lives take kernels no wider than the given one.
class RowKernelLimit {
 public:
  explicit RowKernelLimit(Morvek::RowKernel widest) : before_(Morvek::LimitRowKernels(widest)) {}
  ~RowKernelLimit() { Morvek::LimitRowKernels(before_); }
  RowKernelLimit(const RowKernelLimit&) = delete;
  RowKernelLimit& operator=(const RowKernelLimit&) = delete;

 private:
  Morvek::RowKernel before_;
};

const char* KernelName(Morvek::RowKernel kernel) {
  switch (kernel) {
    case Morvek::RowKernel::Pairs: return "row pairs";
    case Morvek::RowKernel::Wide: return "wide rows";
    case Morvek::RowKernel::Plain: return "plain rows";
  }
  return "?";
}

// In an internal order the products run kernels of their own on rows sorted
// by column: two rows at a time where the processor has AVX-512, one at a
// time where it has AVX, else the plain one; each kernel is run here on
// every machine that has it, not only the widest. Every product must give
// the bits of the plain row-by-row sums in the matrix's own numbering of the
// renumbered matrix, whose rows and blocks are the same: with every kernel,
// at every thread count, conjugate or not, and for rows of every kind.
TEST(ParallelProducts, SortedRowKernelsGiveTheBitsOfTheRowByRowSums) {
  using Morvek::RowKernel;
  EXPECT_TRUE(Morvek::RunsRowKernel(RowKernel::Plain));
  std::vector<RowKernel> kernels;
  for (const RowKernel k : {RowKernel::Pairs, RowKernel::Wide, RowKernel::Plain})
    if (Morvek::RunsRowKernel(k)) kernels.push_back(k);
  for (const RowKernel kernel : kernels) {
    const RowKernelLimit limit(kernel);
    std::mt19937 rng(23);
    struct Case {
      const char* order;
      int n;
    };
    const Case cases[] = {{"identity", 1},  {"identity", 2},   {"identity", 777},
                          {"bandwidth", 999}, {"bandwidth", 1000}, {"random", 641},
                          {"bandwidth", 4000}};
    for (const Case& c : cases) {
      const Matrix A = MixedRows(rng, c.n);
      std::vector<std::uint32_t> order(c.n);
      for (int i = 0; i < c.n; ++i) order[i] = static_cast<std::uint32_t>(i);
      if (std::string(c.order) == "bandwidth") order = Morvek::BandwidthReducingOrder(A.GetPacked());
      if (std::string(c.order) == "random") std::shuffle(order.begin(), order.end(), rng);
      const Matrix B = Renumbered(A, order);
      const std::vector<Complex> x = RandomVector(rng, c.n);
      for (int threads : {1, 2, 3, 4, 8}) {
        const Morvek::SymmetricProduct sorted(A, threads, order), plain(B, threads);
        // One row makes no pair.
        EXPECT_EQ(sorted.Kernel(), kernel == RowKernel::Pairs && c.n == 1 ? RowKernel::Wide : kernel);
        EXPECT_EQ(plain.Kernel(), RowKernel::Plain);
        for (bool conjugate : {false, true}) {
          SCOPED_TRACE(::testing::Message() << KernelName(kernel) << ", " << c.order << " order, n = "
                                            << c.n << ", threads = " << threads
                                            << (conjugate ? ", conjugate" : ""));
          std::vector<Complex> y(c.n, Complex(3, 3)), expected(c.n, Complex(-1, 2));
          if (conjugate) {
            sorted.ConjMultiply(x, y);
            plain.ConjMultiply(x, expected);
          } else {
            sorted.Multiply(x, y);
            plain.Multiply(x, expected);
          }
          for (int i = 0; i < c.n; ++i) {
            ASSERT_EQ(y[i].real(), expected[i].real()) << "position " << i;
            ASSERT_EQ(y[i].imag(), expected[i].imag()) << "position " << i;
          }
        }
      }
    }
  }
}

TEST(ParallelProducts, ShortVectorsAreRefused) {
  Matrix A;
  A.Resize(3);
  A.At(0, 2) = 1.0;
  std::vector<Complex> x(2), y(3);
  EXPECT_THROW(ParallelSymmetricMultiply(A, x, y, 2), std::invalid_argument);
  std::vector<Complex> x3(3), y2(2);
  EXPECT_THROW(ParallelSymmetricConjMultiply(A, x3, y2, 2), std::invalid_argument);
}

// A system runs on at most one thread per 8192 equations, so one below
// 16384 equations gives the results of one thread; never more threads than
// asked for, never fewer than one.
TEST(ParallelSteps, SmallSystemsRunOnFewerThreads) {
  struct Case {
    int threads;
    std::size_t equations;
    int used;
  };
  const Case cases[] = {{8, 0, 1},         {8, 1411, 1},      {8, 16383, 1},
                        {8, 16384, 2},     {8, 65535, 7},     {8, 65536, 8},
                        {8, 1526119, 8},   {10, 1526119, 10}, {1, 1526119, 1},
                        {0, 1526119, 1},   {-3, 1526119, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(Morvek::SystemThreads(c.threads, c.equations), c.used)
        << c.threads << " threads, " << c.equations << " equations";
}

// Steps whose team grows (2 threads, then 3, 8 and 10, as the suite and a
// data set rebuilt at another thread count do in one process) run every
// block of every step exactly once, and a step returns only when all its
// blocks are done; so does a step of more blocks than one step hands out.
TEST(ParallelSteps, GrowingTeamRunsEveryBlockOnce) {
  auto check = [](int threads, int blocks, int trial) {
    std::vector<std::atomic<int>> runs(static_cast<std::size_t>(blocks));
    for (auto& r : runs) r.store(0);
    Morvek::RunBlocks(threads, blocks, [&](int b) { runs[static_cast<std::size_t>(b)].fetch_add(1); });
    for (int b = 0; b < blocks; ++b)
      ASSERT_EQ(runs[static_cast<std::size_t>(b)].load(), 1)
          << "block " << b << " of " << blocks << " at " << threads << " threads, trial " << trial;
  };
  for (int trial = 0; trial < 10; ++trial)
    for (int threads : {2, 2, 3, 8, 10, 1, 4}) check(threads, 40, trial);
  check(4, 150000, 0);
}

// With every core this process may use kept busy by other work, a step
// keeps the threads asked for (up to the cores) and its blocks still run
// exactly once each.
TEST(ParallelSteps, BusyCoresKeepTheTeam) {
  cpu_set_t set;
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  const int cores = CPU_COUNT(&set);
  std::atomic<bool> stop{false};
  std::vector<std::thread> busy;
  for (int i = 0; i < cores; ++i)
    busy.emplace_back([&stop] {
      while (!stop.load(std::memory_order_relaxed)) {
      }
    });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::string why;
  int used = 0;
  for (int k = 0; k < 3; ++k) used = Morvek::ThreadsAtWork(8, &why);
  constexpr int kBlocks = 40;
  std::atomic<int> runs[kBlocks];
  for (auto& r : runs) r.store(0);
  for (int k = 0; k < 20; ++k) Morvek::RunBlocks(8, kBlocks, [&](int b) { runs[b].fetch_add(1); });
  // A short vector kernel's blocks run on this thread while no core is
  // free, with the sum of the same blocks in the same order as on a quiet
  // machine.
  constexpr std::size_t n = 4 * Morvek::kParallelKernelLength + 7;
  static_assert(n < Morvek::kBusyMachineKernelLength, "a short kernel");
  std::vector<double> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = 1.0 / (1.0 + static_cast<double>(i % 977));
  std::atomic<int> elsewhere{0};
  const std::thread::id self = std::this_thread::get_id();
  auto sum = [&](std::size_t begin, std::size_t end) {
    if (std::this_thread::get_id() != self) elsewhere.fetch_add(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // time for a worker to take one
    double s = 0;
    for (std::size_t i = begin; i < end; ++i) s += v[i] * v[i];
    return s;
  };
  const double busySum = Morvek::SumOverBlocks<double>(n, 8, sum);
  stop = true;
  for (std::thread& t : busy) t.join();
  EXPECT_EQ(used, std::min(8, cores)) << why;
  for (int b = 0; b < kBlocks; ++b) EXPECT_EQ(runs[b].load(), 20) << "block " << b;
  // The user's wait settings turn the load count off (the full-team run).
  if (cores > 1 && !std::getenv("OMP_WAIT_POLICY") && !std::getenv("GOMP_SPINCOUNT")) {
    EXPECT_EQ(elsewhere.load(), 0);
  }
  EXPECT_EQ(Morvek::SumOverBlocks<double>(n, 8, sum), busySum);
}

// A step never takes more threads than the cores this process may run on,
// whatever the wait settings (this suite also runs under
// OMP_WAIT_POLICY=passive), and says so; the blocks still run once each.
TEST(ParallelSteps, AffinityMaskBoundsTheTeam) {
  cpu_set_t all, one;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  CPU_ZERO(&one);
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &all)) {
      CPU_SET(c, &one);
      break;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  std::string why;
  const int used = Morvek::ThreadsAtWork(8, &why);
  constexpr int kBlocks = 24;
  std::atomic<int> runs[kBlocks];
  for (auto& r : runs) r.store(0);
  Morvek::RunBlocks(8, kBlocks, [&](int b) { runs[b].fetch_add(1); });
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(used, 1);
  EXPECT_EQ(why, "the process may run on 1 core");
  for (int b = 0; b < kBlocks; ++b) EXPECT_EQ(runs[b].load(), 1) << "block " << b;
  if (CPU_COUNT(&all) > 1) {
    EXPECT_GT(Morvek::ThreadsAtWork(8, &why), 1);
  }
}

// An error thrown by a block on a worker thread leaves the step on the
// thread that started it, as one thrown there does, once the blocks taken
// are done; the team runs the next step as before. The starter's blocks
// wait a little, so that the workers take some; a machine too busy to give
// the step a second thread skips the check.
TEST(ParallelSteps, ErrorOnAWorkerReachesTheStarter) {
  const std::thread::id starter = std::this_thread::get_id();
  bool thrownOnWorker = false;
  for (int trial = 0; trial < 20 && !thrownOnWorker; ++trial) {
    try {
      Morvek::RunBlocks(4, 64, [&](int) {
        if (std::this_thread::get_id() != starter) throw std::runtime_error("block on a worker");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      });
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "block on a worker");
      thrownOnWorker = true;
    }
  }
  if (!thrownOnWorker) GTEST_SKIP() << "no step ran on a second thread";
  std::vector<std::atomic<int>> runs(40);
  for (auto& r : runs) r.store(0);
  Morvek::RunBlocks(4, 40, [&](int b) { runs[static_cast<std::size_t>(b)].fetch_add(1); });
  for (int b = 0; b < 40; ++b) EXPECT_EQ(runs[static_cast<std::size_t>(b)].load(), 1) << "block " << b;
}
