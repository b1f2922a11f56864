#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "TestSupport.h"
#include "solvers/EquationOrder.h"
#include "solvers/ParallelBlocks.h"
#include "solvers/ParallelProducts.h"
#include "solvers/VectorKernels.h"

using namespace solvers_test;
using Morvek::Bandwidth;
using Morvek::BandwidthReducingOrder;
using Morvek::SymmetricProduct;

namespace {

bool IsPermutation(std::vector<std::uint32_t> order, std::size_t n) {
  if (order.size() != n) return false;
  std::sort(order.begin(), order.end());
  for (std::size_t p = 0; p < n; ++p)
    if (order[p] != p) return false;
  return true;
}

// Reverse Cuthill-McKee written plainly, the reference the order must
// equal: neighbour lists in memory, a fresh level structure per search, the
// pseudo-peripheral root taken as the narrowest (degree, then id) vertex of
// the last level while the structure deepens, at most four times, and each
// vertex's unplaced neighbours placed by degree, then id.
std::vector<std::uint32_t> PlainReverseCuthillMcKee(const Matrix& A) {
  const auto P = A.GetPacked();
  const std::size_t n = P.rows;
  std::vector<std::vector<std::uint32_t>> adjacent(n);
  for (std::uint32_t i = 0; i < n; ++i)
    for (std::size_t k = P.start[i]; k < P.start[i + 1]; ++k)
      if (P.columns[k] != i) {
        adjacent[i].push_back(P.columns[k]);
        adjacent[P.columns[k]].push_back(i);
      }
  auto narrower = [&](std::uint32_t a, std::uint32_t b) {
    const std::size_t da = adjacent[a].size(), db = adjacent[b].size();
    return da != db ? da < db : a < b;
  };
  auto levels = [&](std::uint32_t root, std::vector<std::uint32_t>& last) {
    std::vector<char> seen(n, 0);
    std::vector<std::uint32_t> level{root}, next;
    seen[root] = 1;
    std::size_t depth = 0;
    for (; !level.empty(); ++depth, level.swap(next)) {
      last = level;
      next.clear();
      for (const std::uint32_t v : level)
        for (const std::uint32_t w : adjacent[v])
          if (!seen[w]) seen[w] = 1, next.push_back(w);
    }
    return depth;
  };
  std::vector<std::uint32_t> order, last, candidateLast;
  std::vector<char> placed(n, 0);
  for (std::uint32_t s = 0; s < n; ++s) {
    if (placed[s]) continue;
    std::uint32_t root = s;
    std::size_t depth = levels(root, last);
    for (int trial = 0; trial < 4; ++trial) {
      const std::uint32_t candidate = *std::min_element(last.begin(), last.end(), narrower);
      const std::size_t candidateDepth = levels(candidate, candidateLast);
      if (candidateDepth <= depth) break;
      root = candidate;
      depth = candidateDepth;
      last.swap(candidateLast);
    }
    std::size_t head = order.size();
    order.push_back(root);
    placed[root] = 1;
    for (; head < order.size(); ++head) {
      std::vector<std::uint32_t> fresh;
      for (const std::uint32_t w : adjacent[order[head]])
        if (!placed[w]) placed[w] = 1, fresh.push_back(w);
      std::sort(fresh.begin(), fresh.end(), narrower);
      order.insert(order.end(), fresh.begin(), fresh.end());
    }
  }
  std::reverse(order.begin(), order.end());
  return order;
}

// A sparse random graph of n equations, `links` random links each, stored in
// either triangle and some in both, with every `isolatedEvery`-th equation
// left without entries or with its diagonal alone, and a short path on the
// last equations as a part of its own. Its levels grow fast and wide, and its
// degrees are few small numbers: many ties.
Matrix RandomGraph(std::mt19937& rng, int n, int links, int isolatedEvery) {
  Matrix A;
  A.Resize(static_cast<unsigned>(n));
  const int path = 5, linked = n - path;
  std::uniform_int_distribution<int> pick(0, linked - 1);
  auto lone = [&](int v) { return v % isolatedEvery == 0; };
  for (int v = 0; v < linked; ++v) {
    if (lone(v)) {
      if (v % 2 == 0) A.At(v, v) = 1.0;
      continue;
    }
    A.At(v, v) = 4.0;
    for (int l = 0; l < links; ++l) {
      const int w = pick(rng);
      if (w == v || lone(w)) continue;
      A.At(v, w) += Complex(0.5, 0.25);
      if (rng() % 8 == 0) A.At(w, v) += Complex(0.25, -0.5);  // stored both ways
    }
  }
  for (int v = linked; v + 1 < n; ++v) A.At(v + 1, v) = 1.0;  // below the diagonal
  return A;
}

}  // namespace

// The order equals the plain reference exactly, ties and all, at every
// thread count: on grids, whose degrees tie everywhere, and on random graphs
// with isolated equations and parts of their own, large enough that the
// graph is built in blocks and the searches spread their long levels.
TEST(EquationOrder, EqualsThePlainOrderAtEveryThreadCount) {
  std::mt19937 rng(21);
  struct Case {
    const char* name;
    Matrix A;
  };
  Case cases[] = {{"grid", ShuffledGrid(rng, 45, 30, Complex(4, 1))},
                  {"random graph", RandomGraph(rng, 40000, 3, 97)},
                  {"sparser random graph", RandomGraph(rng, 30000, 1, 13)}};
  for (const Case& c : cases) {
    const auto expected = PlainReverseCuthillMcKee(c.A);
    for (const int threads : {1, 2, 4, 8}) {
      SCOPED_TRACE(testing::Message() << c.name << ", threads " << threads);
      EXPECT_EQ(BandwidthReducingOrder(c.A.GetPacked(), threads), expected);
    }
  }
}

// Ties decided by id, by hand: a ring of four (every degree 2), an empty row
// and a pair stored below the diagonal. The ring starts from 0 (2 is no
// deeper a root), and 1 comes before 3 as the smaller id.
TEST(EquationOrder, BreaksTiesByEquationId) {
  Matrix A;
  A.Resize(7);
  A.At(0, 1) = A.At(1, 2) = A.At(2, 3) = A.At(3, 0) = 1.0;
  A.At(6, 5) = 1.0;
  const std::vector<std::uint32_t> expected{6, 5, 4, 2, 3, 1, 0};
  EXPECT_EQ(BandwidthReducingOrder(A.GetPacked()), expected);
  EXPECT_EQ(PlainReverseCuthillMcKee(A), expected);
}

// A grid numbered at random couples equations across the whole matrix; the
// order brings the band back to the order of the grid's short side.
TEST(EquationOrder, ShrinksTheBandOfAShuffledGrid) {
  std::mt19937 rng(3);
  const int nx = 40, ny = 25;
  const Matrix A = ShuffledGrid(rng, nx, ny, Complex(4, 1));
  const auto order = BandwidthReducingOrder(A.GetPacked());
  ASSERT_TRUE(IsPermutation(order, A.Size()));
  EXPECT_GT(Bandwidth(A.GetPacked(), {}), 500u);
  EXPECT_LE(Bandwidth(A.GetPacked(), order), std::size_t(2 * ny));
  EXPECT_EQ(BandwidthReducingOrder(A.GetPacked()), order);  // the pattern alone decides
}

// Separate parts, rows without entries and entries stored below the diagonal
// are all placed exactly once.
TEST(EquationOrder, PlacesEveryEquationOfSeparatePartsOnce) {
  Matrix A;
  A.Resize(9);
  A.At(0, 4) = 1.0;  // part {0, 4, 8}
  A.At(8, 4) = 1.0;  // stored below the diagonal
  A.At(2, 6) = 1.0;  // part {2, 6}
  A.At(3, 3) = 1.0;  // diagonal only; 1, 5, 7 have no entries
  const auto order = BandwidthReducingOrder(A.GetPacked());
  EXPECT_TRUE(IsPermutation(order, 9));
  EXPECT_LE(Bandwidth(A.GetPacked(), order), 2u);
  EXPECT_TRUE(BandwidthReducingOrder(Matrix().GetPacked()).empty());
}

// The products in the internal order agree with the dense reading for every
// thread count, repeat bit for bit also when one thread runs all the blocks
// (as on a machine with no core free), and leave the matrix as it was.
TEST(SymmetricProduct, InternalOrderAgreesAndRestoresTheMatrix) {
  std::mt19937 rng(11);
  Matrix A = ShuffledGrid(rng, 60, 35, Complex(3, -1));
  A.At(17, 5) += Complex(0.25, 0.5);  // an entry below the diagonal is mirrored too
  const auto before = Rows(A);
  const std::vector<Complex> x = RandomVector(rng, static_cast<int>(A.Size()));
  for (const bool conjugate : {false, true}) {
    const std::vector<Complex> expected = DenseSymmetricProduct(A, x, conjugate);
    for (int threads : {1, 2, 3, 8, 10}) {
      SCOPED_TRACE(testing::Message() << "threads " << threads << " conjugate " << conjugate);
      std::vector<Complex> y1, y2;
      {
        SymmetricProduct product(A, threads, BandwidthReducingOrder(A.GetPacked()));
        EXPECT_TRUE(product.Reordered());
        // Only what the blocks put past their ends is buffered: less than
        // one vector in all.
        EXPECT_LT(product.BufferEntries(), A.Size());
        std::vector<Complex> xi = x, y(A.Size(), Complex(9, 9));
        product.ToInternal(xi);
        auto multiply = [&](std::vector<Complex>& out) {
          if (conjugate)
            product.ConjMultiply(xi, y);
          else
            product.Multiply(xi, y);
          product.CopyToExternal(y, out);
        };
        multiply(y1);
        // A step started inside a step runs on its own thread.
        Morvek::RunBlocks(2, 2, [&](int b) {
          if (b == 0) multiply(y2);
        });
        std::vector<Complex> back = xi;
        product.ToExternal(back);
        EXPECT_EQ(back, x);
      }
      EXPECT_LT(MaxDifference(y1, expected), 1e-12);
      EXPECT_EQ(y1, y2);
      EXPECT_EQ(Rows(A), before);
    }
  }
}

TEST(SymmetricProduct, RefusesAnOrderThatIsNoPermutation) {
  Matrix A;
  A.Resize(3);
  A.At(0, 1) = 1.0;
  const auto before = Rows(A);
  EXPECT_THROW(SymmetricProduct(A, 2, {0, 1}), std::invalid_argument);
  EXPECT_THROW(SymmetricProduct(A, 2, {0, 1, 1}), std::invalid_argument);
  EXPECT_THROW(SymmetricProduct(A, 2, {0, 1, 3}), std::invalid_argument);
  EXPECT_EQ(Rows(A), before);
}

// Threaded kernels on long vectors: equal to the serial result up to
// rounding and the same on every call with the same thread count.
TEST(VectorKernels, ThreadedSumsAgreeAndRepeat) {
  std::mt19937 rng(5);
  const int n = static_cast<int>(Morvek::kParallelKernelLength) * 3 + 17;
  const std::vector<Complex> u = RandomVector(rng, n), v = RandomVector(rng, n);
  const Complex dot1 = Morvek::Dot(u, v), conj1 = Morvek::ConjugateDot(u, v);
  const double norm1 = Morvek::SquaredNorm(u);
  for (int threads : {2, 3, 8, 10}) {
    SCOPED_TRACE(threads);
    const Complex dot = Morvek::Dot(u, v, threads);
    EXPECT_LT(std::abs(dot - dot1), 1e-12 * n);
    EXPECT_EQ(Morvek::Dot(u, v, threads), dot);
    EXPECT_LT(std::abs(Morvek::ConjugateDot(u, v, threads) - conj1), 1e-12 * n);
    const double norm = Morvek::SquaredNorm(u, threads);
    EXPECT_NEAR(norm, norm1, 1e-12 * n);
    EXPECT_EQ(Morvek::SquaredNorm(u, threads), norm);
    // Element-wise kernels give the serial result exactly.
    std::vector<Complex> serial = v, threaded = v;
    Morvek::LinearCombination(Complex(0.5, -2), u, 0.25, serial);
    Morvek::LinearCombination(Complex(0.5, -2), u, 0.25, threaded, threads);
    Morvek::Xpay(u, Complex(1, 1), serial);
    Morvek::Xpay(u, Complex(1, 1), threaded, threads);
    EXPECT_EQ(threaded, serial);
  }
}

// A product that takes the matrix computes what one that only reads it does,
// bit for bit and on every call, leaves the matrix released, and refuses an
// order that is no permutation before taking anything.
TEST(SymmetricProduct, TakingTheMatrixGivesTheSameProducts) {
  std::mt19937 rng(12);
  Matrix A = ShuffledGrid(rng, 70, 40, Complex(3, -1));
  A.At(17, 5) += Complex(0.25, 0.5);  // stored both ways: (5, 17) and (17, 5)
  const std::vector<Complex> x = RandomVector(rng, static_cast<int>(A.Size()));
  const auto order = BandwidthReducingOrder(A.GetPacked());
  for (int threads : {1, 3, 8}) {
    SCOPED_TRACE(testing::Message() << "threads " << threads);
    Matrix taken = A;
    EXPECT_THROW(SymmetricProduct(taken, threads, {0, 1}, SymmetricProduct::TakeMatrix()),
                 std::invalid_argument);
    EXPECT_EQ(Rows(taken), Rows(A));
    const SymmetricProduct reading(A, threads, order);
    const SymmetricProduct taking(taken, threads, order, SymmetricProduct::TakeMatrix());
    EXPECT_EQ(taken.Size(), 0u);
    EXPECT_EQ(taking.Entries(), reading.Entries());
    std::vector<Complex> xi = x, y1(A.Size()), y2(A.Size()), y3(A.Size());
    reading.ToInternal(xi);
    reading.Multiply(xi, y1);
    taking.Multiply(xi, y2);
    taking.Multiply(xi, y3);
    EXPECT_EQ(y1, y2);
    EXPECT_EQ(y2, y3);
    std::vector<Complex> y;
    taking.CopyToExternal(y2, y);
    EXPECT_LT(MaxDifference(y, DenseSymmetricProduct(A, x)), 1e-12);
  }
}

// On a system long enough for the copy to be made in blocks, a product that
// takes the matrix (copied in the matrix's own order) holds the same copy as
// one that only reads it (copied in position order): the products agree bit
// for bit at each thread count, and with the plain product up to rounding.
TEST(SymmetricProduct, CopiesInEitherOrderAlike) {
  std::mt19937 rng(22);
  const Matrix A = RandomGraph(rng, 50000, 4, 101);
  const std::vector<Complex> x = RandomVector(rng, static_cast<int>(A.Size()));
  std::vector<Complex> plain(A.Size());
  Morvek::ParallelSymmetricMultiply(A, x, plain, 1);
  const auto order = BandwidthReducingOrder(A.GetPacked(), 8);
  for (const int threads : {2, 8}) {
    SCOPED_TRACE(testing::Message() << "threads " << threads);
    Matrix taken = A;
    const SymmetricProduct reading(A, threads, order);
    const SymmetricProduct taking(taken, threads, order, SymmetricProduct::TakeMatrix());
    std::vector<Complex> xi = x, y1(A.Size()), y2(A.Size()), y;
    reading.ToInternal(xi);
    reading.Multiply(xi, y1);
    taking.Multiply(xi, y2);
    EXPECT_EQ(y1, y2);
    reading.ConjMultiply(xi, y1);
    taking.ConjMultiply(xi, y2);
    EXPECT_EQ(y1, y2);
    taking.Multiply(xi, y2);
    taking.CopyToExternal(y2, y);
    EXPECT_LT(MaxDifference(y, plain), 1e-12);
  }
}

// Each fused kernel gives bit for bit what the two kernels it stands for
// give, serially and threaded.
TEST(VectorKernels, FusedKernelsEqualTheirParts) {
  std::mt19937 rng(6);
  const int n = static_cast<int>(Morvek::kParallelKernelLength) * 2 + 5;
  const std::vector<Complex> u = RandomVector(rng, n), v = RandomVector(rng, n),
                             w = RandomVector(rng, n);
  const Complex a(0.75, -1.5);
  for (int threads : {1, 3, 8}) {
    SCOPED_TRACE(threads);
    std::vector<Complex> parts = v, fused = v;
    Morvek::ScaleInPlace(0.3, parts, threads);
    EXPECT_EQ(Morvek::ScaleAndSelfDot(0.3, fused, threads), Morvek::Dot(parts, parts, threads));
    EXPECT_EQ(fused, parts);

    Morvek::Xpay(u, a, parts, threads);
    EXPECT_EQ(Morvek::XpayAndSquaredNorm(u, a, fused, threads),
              Morvek::SquaredNorm(parts, threads));
    EXPECT_EQ(fused, parts);

    std::vector<Complex> z1 = w, z2 = w;
    Morvek::LinearCombination(a, u, 0.25, parts, threads);
    Morvek::AddVector(parts, z1, threads);
    Morvek::LinearCombinationAndAdd(a, u, 0.25, fused, z2, threads);
    EXPECT_EQ(fused, parts);
    EXPECT_EQ(z2, z1);

    for (std::size_t i = 0; i < parts.size(); ++i) parts[i] *= w[i];
    EXPECT_EQ(Morvek::ScaleEntriesAndDot(w, fused, u, threads), Morvek::Dot(u, parts, threads));
    EXPECT_EQ(fused, parts);
  }
}

// The digest follows the pattern only: values and threads do not change it,
// a new entry does, and so does an entry moved to another column of its row
// (row lengths unchanged), in the first block of rows and in a later one.
TEST(EquationOrder, PatternDigestFollowsThePatternOnly) {
  std::mt19937 rng(13);
  Matrix A = ShuffledGrid(rng, 300, 250, Complex(4, 1));
  const std::uint64_t digest = Morvek::PatternDigest(A.GetPacked());
  EXPECT_EQ(Morvek::PatternDigest(A.GetPacked(), 8), digest);
  Matrix B = A;
  B.At(3, 3) += Complex(1, 1);
  EXPECT_EQ(Morvek::PatternDigest(B.GetPacked(), 3), digest);
  B.At(3, static_cast<int>(B.Size()) - 1) = Complex(1, 0);  // a new entry
  EXPECT_NE(Morvek::PatternDigest(B.GetPacked(), 3), digest);
  const int n = static_cast<int>(A.Size());
  for (const int moved : {5, n - 5000}) {
    // A copy of A whose row `moved` has its last entry in another column.
    Matrix C;
    C.Resize(static_cast<unsigned>(n));
    for (int i = 0; i < n; ++i) {
      const auto row = A.GetRow(static_cast<std::size_t>(i));
      for (std::size_t k = 0; k < row.size(); ++k) {
        int column = static_cast<int>(row.Column(k));
        if (i == moved && k + 1 == row.size())
          for (column = i; C.GetValue(i, column) != Complex(0, 0) || column == int(row.Column(k)) ||
                           A.GetValue(i, column) != Complex(0, 0);)
            ++column;
        C.At(i, column) = row.Value(k);
      }
    }
    ASSERT_EQ(C.GetPacked().start[n], A.GetPacked().start[n]);
    EXPECT_NE(Morvek::PatternDigest(C.GetPacked(), 3), digest) << "row " << moved;
  }
}
