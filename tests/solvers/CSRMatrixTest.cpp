#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "TestSupport.h"
#include "solvers/ParallelBlocks.h"

using namespace solvers_test;

TEST(CSRMatrix, AtAppendsOnceInFirstTouchOrder) {
  Matrix A;
  EXPECT_EQ(A.Size(), 0u);
  A.Resize(6);
  A.At(1, 5) += Complex(1, 1);
  A.At(1, 3) += Complex(2, 0);
  A.At(1, 4) += Complex(3, 0);
  A.At(1, 5) += Complex(0, 1);  // existing entry: no new one
  ASSERT_EQ(A.GetRow(1).size(), 3u);
  EXPECT_EQ(A.GetRow(1)[0].first, 5u);
  EXPECT_EQ(A.GetRow(1)[1].first, 3u);
  EXPECT_EQ(A.GetRow(1)[2].first, 4u);
  EXPECT_EQ(A.GetValue(1, 5), Complex(1, 2));

  // An absent entry reads as zero and leaves the row alone.
  EXPECT_EQ(A.GetValue(1, 2), Complex(0, 0));
  EXPECT_EQ(A.GetRow(1).size(), 3u);
  Complex& fresh = A.At(2, 2);
  EXPECT_EQ(fresh, Complex(0, 0));
  EXPECT_EQ(A.GetRow(2).size(), 1u);
}

TEST(CSRMatrix, ResizeAndRelease) {
  Matrix A;
  A.Resize(3);
  A.At(0, 0) = 1.0;
  A.At(2, 1) = 2.0;
  A.Resize(3);  // same size keeps every entry
  EXPECT_EQ(A.GetValue(0, 0), Complex(1, 0));
  EXPECT_EQ(A.GetValue(2, 1), Complex(2, 0));
  A.Release();
  EXPECT_EQ(A.Size(), 0u);
  A.Release();
  EXPECT_EQ(A.Size(), 0u);
  A.Resize(4);
  EXPECT_EQ(A.Size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(A.GetRow(i).empty());
}

TEST(CSRMatrix, IndicesOutsideTheMatrixAreRefused) {
  Matrix A;
  A.Resize(2);
  EXPECT_THROW(A.At(2, 0), std::out_of_range);
  EXPECT_THROW(A.At(0, 2), std::out_of_range);
  EXPECT_THROW(A.At(-1, 0), std::out_of_range);
  EXPECT_THROW(A.GetValue(0, -1), std::out_of_range);
  EXPECT_TRUE(A.GetRow(0).empty());
}

TEST(CSRMatrix, PrintInfo) {
  Matrix A;
  std::ostringstream empty;
  A.PrintInfo(empty);
  EXPECT_EQ(empty.str(), "Compressed row sparse matrix( 0 * 0 )");
  A.Resize(3);
  std::ostringstream three;
  A.PrintInfo(three);
  EXPECT_EQ(three.str(), "Compressed row sparse matrix( 3 * 3 )");
}

TEST(CSRMatrix, PrintDataWritesTheDenseUpperTriangle) {
  Matrix A;
  A.Resize(2);
  A.At(0, 1) = Complex(1234567.0, -0.5);
  A.At(0, 0) = Complex(1.0, 2.0);
  A.At(1, 1) = Complex(0.0, 1e-300);
  std::ostringstream os;
  os.precision(3);
  A.PrintData(os);
  EXPECT_EQ(os.str(),
            "(1.000e+000,2.000e+000) , (1.235e+006,-5.000e-001) , \n"
            "(0.000e+000,0.000e+000) , (0.000e+000,1.000e-300) , \n");
  EXPECT_EQ(os.flags() & std::ios::floatfield, std::ios::fmtflags(0));

  Matrix none;
  std::ostringstream nothing;
  nothing.setf(std::ios::fixed, std::ios::floatfield);
  none.PrintData(nothing);
  EXPECT_EQ(nothing.str(), "");
  EXPECT_EQ(nothing.flags() & std::ios::floatfield, std::ios::fmtflags(0));
}

TEST(CSRMatrix, SerialProductsUseTheStoredEntriesAsTheyStand) {
  Matrix A;
  A.Resize(3);
  const Complex a(1, 2), c(3, -1);
  A.At(0, 2) = a;
  A.At(1, 1) = c;
  const std::vector<Complex> x = {Complex(1, 1), Complex(2, 0), Complex(0, 3)};
  std::vector<Complex> y(3, Complex(9, 9));
  A.Multiply(x, y);
  EXPECT_EQ(y, (std::vector<Complex>{a * x[2], c * x[1], 0.0}));
  A.ConjMultiply(x, y);
  EXPECT_EQ(y, (std::vector<Complex>{std::conj(a) * x[2], std::conj(c) * x[1], 0.0}));
  A.TransposeMultiply(x, y);
  EXPECT_EQ(y, (std::vector<Complex>{0.0, c * x[1], a * x[0]}));
  A.ConjTransposeMultiply(x, y);
  EXPECT_EQ(y, (std::vector<Complex>{0.0, std::conj(c) * x[1], std::conj(a) * x[0]}));
}

// Entries created after a reader packed the rows go behind the packed ones,
// so a row keeps its first-touch order through any mix of assembly and
// products; existing entries are still found and added into.
TEST(CSRMatrix, EntriesAddedAfterAProductKeepTheirOrder) {
  Matrix A;
  A.Resize(3);
  A.At(0, 2) = Complex(1, 0);
  A.At(1, 1) = Complex(2, 0);
  A.At(0, 0) = Complex(3, 0);
  const std::vector<Complex> x = {Complex(1, 1), Complex(0, 2), Complex(-1, 0)};
  EXPECT_EQ(DenseSymmetricProduct(A, x)[0], Complex(3, 0) * x[0] + x[2]);  // packs
  A.At(0, 1) += Complex(0, 1);   // new: behind the packed entries
  A.At(0, 2) += Complex(1, 0);   // packed entry
  A.At(2, 2) += Complex(5, 0);   // new row entry
  EXPECT_EQ(A.GetValue(0, 1), Complex(0, 1));  // found before packing
  const auto row = A.GetRow(0);
  ASSERT_EQ(row.size(), 3u);
  EXPECT_EQ(row.Column(0), 2u);
  EXPECT_EQ(row.Column(1), 0u);
  EXPECT_EQ(row.Column(2), 1u);
  EXPECT_EQ(row.Value(0), Complex(2, 0));
  std::vector<unsigned> walked;
  for (const auto& entry : A.GetRow(0)) walked.push_back(entry.first);
  EXPECT_EQ(walked, (std::vector<unsigned>{2, 0, 1}));
  EXPECT_EQ(A.GetValue(2, 2), Complex(5, 0));
  std::vector<Complex> y(3);
  A.Multiply(x, y);
  EXPECT_EQ(y[0], Complex(2, 0) * x[2] + Complex(3, 0) * x[0] + Complex(0, 1) * x[1]);
}

// Shrinking keeps the first rows but not their entries in columns that no
// longer exist, which a product would read past the end of its vectors.
TEST(CSRMatrix, ShrinkingDropsEntriesOutsideTheNewSize) {
  Matrix A;
  A.Resize(4);
  A.At(0, 3) = Complex(1, 0);
  A.At(0, 1) = Complex(2, 0);
  A.At(1, 1) = Complex(3, 0);
  A.At(3, 3) = Complex(4, 0);
  A.Resize(2);
  ASSERT_EQ(A.Size(), 2u);
  ASSERT_EQ(A.GetRow(0).size(), 1u);
  EXPECT_EQ(A.GetRow(0)[0], (Matrix::Entry{1u, Complex(2, 0)}));
  EXPECT_EQ(A.GetValue(1, 1), Complex(3, 0));
  A.Resize(4);  // regrown rows start empty
  EXPECT_TRUE(A.GetRow(3).empty());
  EXPECT_EQ(A.GetValue(0, 3), Complex(0, 0));
}

// A row share added in one merge gives the same row, entry order and values
// to the last bit as adding pair by pair through At in the loop's order, with
// repeated columns, new and existing entries, and after a packing.
TEST(CSRMatrix, SortedRowShareEqualsAddingThroughAt) {
  Matrix merged, reference;
  merged.Resize(40);
  reference.Resize(40);
  unsigned seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7fff;
  };
  for (int round = 0; round < 300; ++round) {
    const int row = static_cast<int>(next() % 8);
    // Pairs in loop order (touch = position), some columns repeated.
    const std::size_t count = 1 + next() % 12;
    std::vector<std::uint32_t> loopColumns(count);
    std::vector<Complex> loopValues(count);
    for (std::size_t p = 0; p < count; ++p) {
      loopColumns[p] = static_cast<std::uint32_t>(row + next() % (40 - row));
      loopValues[p] = Complex(1.0 / (1 + next()), -3.0 / (1 + next()));
      reference.At(row, static_cast<int>(loopColumns[p])) += loopValues[p];
    }
    std::vector<std::uint32_t> order(count);
    for (std::size_t p = 0; p < count; ++p) order[p] = static_cast<std::uint32_t>(p);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
      return loopColumns[a] < loopColumns[b];
    });
    std::vector<std::uint32_t> columns, touch;
    std::vector<Complex> values;
    for (std::uint32_t p : order) {
      columns.push_back(loopColumns[p]);
      values.push_back(loopValues[p]);
      touch.push_back(p);
    }
    merged.AddSortedToRow(row, count, columns.data(), values.data(), touch.data());
    if (round == 150) {
      // Rows packed by a reader take later shares behind their entries.
      merged.GetPacked();
      reference.GetPacked();
    }
  }
  for (std::size_t i = 0; i < 40; ++i) {
    const auto a = merged.GetRow(i), b = reference.GetRow(i);
    ASSERT_EQ(a.size(), b.size()) << "row " << i;
    for (std::size_t k = 0; k < a.size(); ++k) {
      EXPECT_EQ(a.Column(k), b.Column(k)) << "row " << i << " position " << k;
      EXPECT_EQ(a.Value(k), b.Value(k)) << "row " << i << " position " << k;
    }
  }
  const std::uint32_t outside = 40;
  const Complex one(1.0, 0.0);
  const std::uint32_t first = 0;
  EXPECT_THROW(merged.AddSortedToRow(0, 1, &outside, &one, &first), std::out_of_range);
  EXPECT_THROW(merged.AddSortedToRow(40, 1, &first, &one, &first), std::out_of_range);
}

// Shares queued for a threaded fill end up exactly as the same shares added
// one by one: same entries, same stored order, same sums, also when a read
// or an At in between makes the queue be added early, and when the fill
// switches to adding at once because no second core is free (as inside a
// step) and back.
TEST(CSRMatrix, QueuedSharesEqualSharesAddedOneByOne) {
  std::mt19937 rng(31);
  const int n = 70000;  // several groups of rows
  std::uniform_int_distribution<int> rowOf(0, n - 1), width(1, 40);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  struct Share {
    int row;
    std::vector<std::uint32_t> columns, touch;
    std::vector<Complex> values;
  };
  std::vector<Share> shares(60000);
  for (Share& share : shares) {
    share.row = rowOf(rng);
    // Ascending columns from the row on, some repeated, touched in reverse.
    int c = share.row;
    for (int k = width(rng); k > 0 && c < n; --k) {
      share.columns.push_back(static_cast<std::uint32_t>(c));
      share.values.emplace_back(u(rng), u(rng));
      if (u(rng) > 0.3) c += 1 + static_cast<int>(rng() % 50);
    }
    for (std::size_t p = 0; p < share.columns.size(); ++p)
      share.touch.push_back(static_cast<std::uint32_t>(share.columns.size() - 1 - p));
  }
  // Adds shares [first, last) to the matrix, queued or one by one, with a
  // read at share 20000 and an At at share 40000.
  auto add = [&](Matrix& m, bool queue, std::size_t first, std::size_t last) {
    for (std::size_t k = first; k < last; ++k) {
      const Share& s = shares[k];
      if (queue)
        m.QueueSortedToRow(s.row, s.columns.size(), s.columns.data(), s.values.data(),
                           s.touch.data());
      else
        m.AddSortedToRow(s.row, s.columns.size(), s.columns.data(), s.values.data(),
                         s.touch.data());
      if (k == 20000) m.GetValue(s.row, s.row);
      if (k == 40000) m.At(5, 7) += Complex(1, 0);
    }
  };
  Matrix serial, queued, switched;
  for (Matrix* m : {&serial, &queued, &switched}) m->Resize(n);
  queued.SetFillThreads(5);
  switched.SetFillThreads(5);
  add(serial, false, 0, shares.size());
  add(queued, true, 0, shares.size());
  // Inside a step no other thread is free: the middle third is added at once.
  add(switched, true, 0, 15000);
  Morvek::RunBlocks(2, 2, [&](int b) {
    if (b == 0) add(switched, true, 15000, 35000);
  });
  add(switched, true, 35000, shares.size());
  EXPECT_EQ(Rows(queued), Rows(serial));
  EXPECT_EQ(Rows(switched), Rows(serial));
}

// Packing on a team gives the same arrays as on one thread, to the last bit,
// and those of a plain model of the rows (entries in first-touch order, sums
// in the order added): on several groups of rows, with rows packed by an
// earlier read that take new entries behind their packed ones, rows that
// only wait, and empty rows.
TEST(CSRMatrix, PackingOnATeamGivesTheSameArrays) {
  const int n = 70000;  // more than four groups of rows
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> rowOf(0, n - 1), width(1, 12);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  struct Add {
    int row, column;
    Complex value;
  };
  // Two rounds of additions, read in between; every third row stays empty.
  std::vector<Add> adds[2];
  for (std::vector<Add>& round : adds)
    for (int k = 0; k < 40000; ++k) {
      const int row = rowOf(rng) / 3 * 3 + 1;
      if (row >= n) continue;
      for (int w = width(rng); w > 0; --w)
        round.push_back({row, row + static_cast<int>(rng() % std::min(400, n - row)), Complex(u(rng), u(rng))});
    }
  std::vector<std::vector<std::pair<std::uint32_t, Complex>>> model(n);
  for (const std::vector<Add>& round : adds)
    for (const Add& a : round) {
      auto& row = model[a.row];
      auto it = std::find_if(row.begin(), row.end(), [&](const std::pair<std::uint32_t, Complex>& e) {
        return e.first == static_cast<std::uint32_t>(a.column);
      });
      if (it == row.end()) it = row.insert(row.end(), {static_cast<std::uint32_t>(a.column), Complex(0)});
      it->second += a.value;
    }
  std::vector<std::size_t> start(1, 0);
  std::vector<std::uint32_t> columns;
  std::vector<Complex> values;
  for (const auto& row : model) {
    for (const auto& e : row) {
      columns.push_back(e.first);
      values.push_back(e.second);
    }
    start.push_back(columns.size());
  }
  for (const int threads : {1, 2, 4, 8}) {
    Matrix A;
    A.Resize(n);
    A.SetFillThreads(threads);
    for (const Add& a : adds[0]) A.At(a.row, a.column) += a.value;
    A.GetPacked();
    for (const Add& a : adds[1]) A.At(a.row, a.column) += a.value;
    const Matrix::Packed p = A.GetPacked();
    ASSERT_EQ(p.rows, static_cast<std::size_t>(n));
    EXPECT_TRUE(std::equal(start.begin(), start.end(), p.start)) << threads << " threads";
    EXPECT_TRUE(std::equal(columns.begin(), columns.end(), p.columns)) << threads << " threads";
    EXPECT_EQ(std::memcmp(values.data(), p.values, values.size() * sizeof(Complex)), 0) << threads << " threads";
  }
}
