#ifndef QUENVAR_SOLVERS_CSRMATRIX_H
#define QUENVAR_SOLVERS_CSRMATRIX_H

#include <algorithm>
#include <atomic>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <ios>
#include <memory>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/LargePages.h"
#include "core/PhaseTimers.h"
#include "solvers/RowPool.h"
#include "solvers/ParallelBlocks.h"

namespace Morvek {

// The system matrix as the assembly fills it and the exchange files read it.

// Writes one matrix value as the standard complex notation "(re,im)" with the
// stream's flags and precision and three exponent digits.
void WriteMatrixValue(std::ostream& os, const std::complex<double>& value);

// Allocator of the packed arrays: growing a vector leaves the new entries
// unwritten, so that packing can size its arrays at once and the threads that
// write the rows are the first to touch their pages. Only for trivially
// copyable entries; a vector with values to copy constructs them as usual.
template <class U>
class UnwrittenAllocator : public std::allocator<U> {
 public:
  template <class V>
  struct rebind {
    using other = UnwrittenAllocator<V>;
  };
  UnwrittenAllocator() = default;
  template <class V>
  UnwrittenAllocator(const UnwrittenAllocator<V>&) noexcept {}
  template <class V>
  void construct(V*) noexcept {
    static_assert(std::is_trivially_copyable<V>::value, "entries left unwritten must be plain data");
  }
  template <class V, class... Args>
  void construct(V* p, Args&&... args) {
    ::new (static_cast<void*>(p)) V(std::forward<Args>(args)...);
  }
};

// Sparse system matrix of a complex symmetric system. Only the upper triangle
// (diagonal included) is stored: an entry (i, j, a) with j > i stands for both
// a(i, j) and a(j, i). Each row is an unsorted list of (column, value) pairs in
// the order in which the columns were first touched.
//
// Storage: the rows lie one after the other in two contiguous arrays (columns
// and values), which the products stream through; entries created since the
// last packing wait in a list per row, kept sorted by column so that an entry
// is found by binary search or, for a whole row share of an element matrix,
// by one merge through the row. Each waiting entry carries its creation rank,
// and packing moves the waiting entries behind their row's packed entries in
// creation order the first time a reader needs the contiguous form (a
// product, GetRow). The waiting lists of each group of rows live in pools
// of their own, which packing gives back as soon as the group is moved, so
// that the lists and the packed arrays are not held in full at once. Packing
// moves each group's rows on the fill threads and is not safe against
// another thread using the matrix at the same time; the system uses a matrix from the main thread
// only. The solve reads the packed form once, for its pattern and its copy;
// the Krylov loop then works on that copy of its own in the solve's order
// (SymmetricProduct), which may take the packed arrays.
template <class T>
class CSRMatrix {
 public:
  using Entry = std::pair<std::uint32_t, T>;
  // The packed arrays' type: growing one leaves the new entries unwritten.
  template <class U>
  using Array = std::vector<U, UnwrittenAllocator<U>>;

  // One row in stored order.
  class RowView {
   public:
    RowView(const std::uint32_t* columns, const T* values, std::size_t size)
        : columns_(columns), values_(values), size_(size) {}
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::uint32_t Column(std::size_t k) const { return columns_[k]; }
    const T& Value(std::size_t k) const { return values_[k]; }
    Entry operator[](std::size_t k) const { return Entry(columns_[k], values_[k]); }

    // Walks the row's entries as (column, value) pairs, given by value.
    class Iterator {
     public:
      Iterator(const RowView* row, std::size_t k) : row_(row), k_(k) {}
      Entry operator*() const { return (*row_)[k_]; }
      Iterator& operator++() {
        ++k_;
        return *this;
      }
      bool operator!=(const Iterator& other) const { return k_ != other.k_; }

     private:
      const RowView* row_;  // not owned
      std::size_t k_;
    };
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, size_); }

   private:
    const std::uint32_t* columns_;  // not owned
    const T* values_;               // not owned
    std::size_t size_;
  };

  // The contiguous form: row i holds the entries start[i] to start[i+1] - 1.
  struct Packed {
    std::size_t rows;
    const std::size_t* start;       // not owned; rows + 1 offsets
    const std::uint32_t* columns;   // not owned
    const T* values;                // not owned
  };

  CSRMatrix() = default;
  virtual ~CSRMatrix() = default;
  // A copy holds the other matrix's entries packed.
  CSRMatrix(const CSRMatrix& other) {
    other.Pack();
    start_ = other.start_;
    columns_ = other.columns_;
    values_ = other.values_;
    ResizeLists(other.Size());
  }
  CSRMatrix& operator=(const CSRMatrix& other) {
    if (this != &other) {
      CSRMatrix copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  CSRMatrix(CSRMatrix&&) = default;
  CSRMatrix& operator=(CSRMatrix&&) = default;

  virtual void PrintInfo(std::ostream& os) const {
    os << "Compressed row sparse matrix( " << Size() << " * " << Size() << " )";
  }

  // Dense table of every position, lower triangle printed as zero.
  virtual void PrintData(std::ostream& os) const {
    os.setf(std::ios::scientific, std::ios::floatfield);
    const std::size_t n = Size();
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < n; ++j) {
        WriteMatrixValue(os, LookUp(i, static_cast<std::uint32_t>(j)));
        os << " , ";
      }
      os << '\n';
      os.flush();
    }
    os.unsetf(std::ios::floatfield);
  }

  std::size_t Size() const { return lists_.size(); }

  // Resizing to the current size keeps every entry; otherwise rows beyond n
  // are dropped and added rows start empty.
  void Resize(unsigned n) {
    FlushQueue();
    const std::size_t old = Size();
    if (n == old) return;
    if (n < old) {
      // The kept rows lose their entries in columns that no longer exist, so
      // that no product reads past the end of its vectors.
      Pack();
      std::size_t at = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const std::size_t from = start_[i], to = start_[i + 1];
        start_[i] = at;
        for (std::size_t k = from; k < to; ++k)
          if (columns_[k] < n) {
            columns_[at] = columns_[k];
            values_[at] = values_[k];
            ++at;
          }
      }
      start_.resize(std::size_t(n) + 1);
      start_[n] = at;
      columns_.resize(at);
      values_.resize(at);
    } else {
      const std::size_t end = start_.back();
      start_.resize(std::size_t(n) + 1, end);
    }
    ResizeLists(n);
  }

  // Reference to entry (row, column); an absent entry is appended to the end
  // of the row with value zero. The reference stays valid until the same row
  // receives another entry or a reader packs the matrix.
  T& At(int row, int column) {
    CheckIndices(row, column, "CSRMatrix::At");
    FlushQueue();
    const auto r = static_cast<std::size_t>(row);
    const auto col = static_cast<std::uint32_t>(column);
    for (std::size_t k = start_[r]; k < start_[r + 1]; ++k)
      if (columns_[k] == col) return values_[k];
    WaitingList& list = lists_[r];
    const std::size_t at = LowerBound(list, col);
    if (at < list.size && list.data[at].column == col) return list.data[at].value;
    Grow(r, std::size_t(list.size) + 1);
    Waiting* data = list.data;
    for (std::size_t k = list.size; k > at; --k) data[k] = data[k - 1];
    new (data + at) Waiting{col, list.size, T(0)};
    ++list.size;
    ++pendingCount_;
    return data[at].value;
  }

  // One row's share of an element matrix: adds values[p] into entry (row,
  // columns[p]) for p = 0 .. count - 1, with the same result as At(row,
  // columns[p]) += values[p] in the order in which the caller's loop met the
  // pairs, which touch[p] gives. The columns must be ascending, and equal
  // columns come in ascending touch so that their values are added in the
  // loop's order; absent entries are created in touch order, as that loop
  // would have appended them. Costs one merge through the row instead of a
  // search per entry.
  void AddSortedToRow(int row, std::size_t count, const std::uint32_t* columns, const T* values,
                      const std::uint32_t* touch) {
    if (count == 0) return;
    CheckIndices(row, static_cast<int>(columns[count - 1]), "CSRMatrix::AddSortedToRow");
    FlushQueue();
    const auto r = static_cast<std::size_t>(row);
    if (start_[r] != start_[r + 1]) {
      // A row already packed keeps its entries unsorted: add one by one in
      // the loop's order.
      static thread_local std::vector<std::size_t> order;
      order.resize(count);
      for (std::size_t p = 0; p < count; ++p) order[p] = p;
      std::stable_sort(order.begin(), order.end(),
                       [&](std::size_t a, std::size_t b) { return touch[a] < touch[b]; });
      for (std::size_t p : order) At(row, static_cast<int>(columns[p])) += values[p];
      return;
    }
    pendingCount_ += AddToWaitingList(r, count, columns, values, touch);
  }

  // Like AddSortedToRow, but the share may wait in a queue: queued shares
  // are added in one parallel step once enough have gathered, and before
  // any other use of the matrix, with the result of adding them one by one
  // in their order. The pools of the rows are shared out among the fill
  // threads, so every row and its pool are used by one thread only, in the
  // shares' order. A matrix that holds packed entries adds the share
  // at once.
  void QueueSortedToRow(int row, std::size_t count, const std::uint32_t* columns, const T* values,
                        const std::uint32_t* touch) {
    if (count == 0) return;
    if (!columns_.empty() || fillThreads_ <= 1 || AddsAtOnce(count)) {
      AddSortedToRow(row, count, columns, values, touch);
      return;
    }
    CheckIndices(row, static_cast<int>(columns[count - 1]), "CSRMatrix::QueueSortedToRow");
    queue_.Add(row, count, columns, values, touch);
    if (queue_.columns.size() >= kQueueEntries) FlushQueue();
  }

  // Row shares gathered in order: share q holds entries begin[q] ..
  // begin[q+1] - 1 of the arrays for row rows[q], in the form
  // AddSortedToRow takes.
  struct RowShares {
    std::vector<std::uint32_t> rows;
    std::vector<std::size_t> begin = std::vector<std::size_t>(1, 0);
    std::vector<std::uint32_t> columns, touch;
    std::vector<T> values;

    void Add(int row, std::size_t count, const std::uint32_t* c, const T* v, const std::uint32_t* t) {
      rows.push_back(static_cast<std::uint32_t>(row));
      columns.insert(columns.end(), c, c + count);
      values.insert(values.end(), v, v + count);
      touch.insert(touch.end(), t, t + count);
      begin.push_back(columns.size());
    }
    std::size_t Shares() const { return rows.size(); }
    // Keeps the room for the next shares.
    void Clear() {
      rows.clear();
      begin.resize(1);
      columns.clear();
      touch.clear();
      values.clear();
    }
    // Gives the room back.
    void Release() { *this = RowShares(); }
  };

  // The checks AddSortedToRow makes of a share of `count` entries, for
  // shares gathered to be added later.
  void CheckShare(int row, std::size_t count, const std::uint32_t* columns) const {
    if (count > 0) CheckIndices(row, static_cast<int>(columns[count - 1]), "CSRMatrix::AddSortedToRow");
  }

  // Adds the shares of lists[0] .. lists[count - 1], list after list, with
  // the result of AddSortedToRow on each share in that order. The shares
  // are sorted by pool, keeping their order, and the pools are taken one at
  // a time by up to `threads` threads: every row and its pool are used by
  // one thread only, which adds the row's shares in their order, so the
  // sums do not depend on the threads. The shares must have passed
  // CheckShare.
  void AddRowShares(const RowShares* lists, std::size_t count, int threads) {
    FlushQueue();
    std::size_t shares = 0;
    for (std::size_t l = 0; l < count; ++l) shares += lists[l].Shares();
    if (shares == 0) return;
    // Rows with packed entries take their shares one by one.
    if (!columns_.empty() || threads <= 1) {
      for (std::size_t l = 0; l < count; ++l) {
        const RowShares& q = lists[l];
        for (std::size_t s = 0; s < q.Shares(); ++s)
          AddSortedToRow(static_cast<int>(q.rows[s]), q.begin[s + 1] - q.begin[s], q.columns.data() + q.begin[s],
                         q.values.data() + q.begin[s], q.touch.data() + q.begin[s]);
      }
      return;
    }
    // The shares of each pool in their order: (list, share) pairs.
    std::size_t first[kGroupPools + 1] = {};
    for (std::size_t l = 0; l < count; ++l)
      for (const std::uint32_t r : lists[l].rows) ++first[PoolInGroup(r) + 1];
    for (std::size_t p = 0; p < kGroupPools; ++p) first[p + 1] += first[p];
    byPool_.resize(shares);
    std::size_t at[kGroupPools];
    std::copy(first, first + kGroupPools, at);
    for (std::size_t l = 0; l < count; ++l)
      for (std::size_t s = 0; s < lists[l].Shares(); ++s)
        byPool_[at[PoolInGroup(lists[l].rows[s])]++] =
            std::make_pair(static_cast<std::uint32_t>(l), static_cast<std::uint32_t>(s));
    std::size_t created[kGroupPools] = {};
    bool failed[kGroupPools] = {};
    RunBlocks(threads, static_cast<int>(kGroupPools), [&](int p) {
      try {
        for (std::size_t k = first[p]; k < first[p + 1]; ++k) {
          const RowShares& q = lists[byPool_[k].first];
          const std::size_t s = byPool_[k].second;
          created[p] += AddToWaitingList(q.rows[s], q.begin[s + 1] - q.begin[s], q.columns.data() + q.begin[s],
                                         q.values.data() + q.begin[s], q.touch.data() + q.begin[s]);
        }
      } catch (...) {  // no memory left; reported below
        failed[p] = true;
      }
    });
    byPool_.clear();
    for (std::size_t p = 0; p < kGroupPools; ++p) pendingCount_ += created[p];
    for (std::size_t p = 0; p < kGroupPools; ++p)
      if (failed[p]) throw std::bad_alloc();
  }

  // Threads that add the queued shares; 1 adds every share at once.
  void SetFillThreads(int threads) {
    if (threads != fillThreads_) FlushQueue();
    fillThreads_ = std::max(1, std::min(threads, 64));
  }

  // Value of entry (row, column), zero when the row holds no such entry.
  T GetValue(int row, int column) const {
    CheckIndices(row, column, "CSRMatrix::GetValue");
    return LookUp(static_cast<std::size_t>(row), static_cast<std::uint32_t>(column));
  }

  // Empties every row and the row list and gives their storage back.
  void Release() {
    std::vector<std::size_t>(1, 0).swap(start_);
    Array<std::uint32_t>().swap(columns_);
    Array<T>().swap(values_);
    std::vector<WaitingList>().swap(lists_);
    std::vector<RowPool>().swap(pools_);
    std::vector<std::unique_ptr<RowPool::Arena>>().swap(arenas_);
    std::vector<std::pair<std::uint32_t, std::uint32_t>>().swap(byPool_);
    pendingCount_ = 0;
    queue_ = Queue();
  }

  RowView GetRow(std::size_t i) const {
    Pack();
    return RowView(columns_.data() + start_[i], values_.data() + start_[i],
                   start_[i + 1] - start_[i]);
  }

  Packed GetPacked() const {
    Pack();
    return Packed{Size(), start_.data(), columns_.data(), values_.data()};
  }

  // The packed arrays, moved out of the matrix, which is left released.
  struct Storage {
    std::vector<std::size_t> start;
    Array<std::uint32_t> columns;
    Array<T> values;
    std::size_t Rows() const { return start.empty() ? 0 : start.size() - 1; }
  };
  Storage TakePacked() {
    Pack();
    Storage taken{std::move(start_), std::move(columns_), std::move(values_)};
    Release();
    return taken;
  }

  // Serial products over the stored entries as they stand, without the
  // symmetric mirror. The result is cleared first.
  void Multiply(const std::vector<T>& x, std::vector<T>& y) const {
    Scan(y, [&](std::size_t i, std::uint32_t j, const T& a) { y[i] += a * x[j]; });
  }
  void ConjMultiply(const std::vector<T>& x, std::vector<T>& y) const {
    Scan(y, [&](std::size_t i, std::uint32_t j, const T& a) { y[i] += std::conj(a) * x[j]; });
  }
  void TransposeMultiply(const std::vector<T>& x, std::vector<T>& y) const {
    Scan(y, [&](std::size_t i, std::uint32_t j, const T& a) { y[j] += a * x[i]; });
  }
  void ConjTransposeMultiply(const std::vector<T>& x, std::vector<T>& y) const {
    Scan(y, [&](std::size_t i, std::uint32_t j, const T& a) { y[j] += std::conj(a) * x[i]; });
  }

 private:
  // Entries a queue gathers before they are added.
  static constexpr std::size_t kQueueEntries = std::size_t(1) << 20;

  // Shares waiting in the queue.
  using Queue = RowShares;

  // A queue that would be added on one thread only costs its copy: while no
  // second core is free, a batch of shares (of `count` entries now) is added
  // at once, with the same result, and the cores are asked again after it.
  // Asked only while the queue is empty, so that the shares keep their order.
  bool AddsAtOnce(std::size_t count) {
    if (!queue_.rows.empty()) return false;
    if (directLeft_ == 0 && StepThreadsNow(fillThreads_) <= 1) directLeft_ = kQueueEntries;
    if (directLeft_ == 0) return false;
    directLeft_ -= std::min(directLeft_, count);
    return true;
  }

  // Adds the queued shares; only rows without packed entries are queued.
  void FlushQueue() const {
    Queue& q = queue_;
    const std::size_t shares = q.rows.size();
    if (shares == 0) return;
    const int team = fillThreads_;
    auto addShare = [&](std::size_t s) {
      return AddToWaitingList(q.rows[s], q.begin[s + 1] - q.begin[s], q.columns.data() + q.begin[s],
                              q.values.data() + q.begin[s], q.touch.data() + q.begin[s]);
    };
    std::size_t created[64] = {};
    bool failed[64] = {};
    RunBlocks(team, team, [&](int t) {
      try {
        for (std::size_t s = 0; s < shares; ++s)
          if (FillThread(q.rows[s], team) == t) created[t] += addShare(s);
      } catch (...) {  // no memory left; reported below
        failed[t] = true;
      }
    });
    for (int t = 0; t < team; ++t) pendingCount_ += created[t];
    // The room stays for the next shares; packing gives it back.
    q.Clear();
    for (int t = 0; t < team; ++t)
      if (failed[t]) throw std::bad_alloc();
  }

  // The body of AddSortedToRow for a row without packed entries; returns the
  // number of entries it created. Safe to run at once on rows of different
  // pools.
  std::size_t AddToWaitingList(std::size_t r, std::size_t count, const std::uint32_t* columns,
                               const T* values, const std::uint32_t* touch) const {
    WaitingList& list = lists_[r];
    // Columns the row lacks, once each, with the touch of their first pair.
    static thread_local std::vector<std::pair<std::uint32_t, std::uint32_t>> missing, byTouch;
    missing.clear();
    std::size_t k = 0;
    const std::size_t held = list.size;
    for (std::size_t p = 0; p < count; ++p) {
      const std::uint32_t c = columns[p];
      if (p > 0 && c == columns[p - 1]) continue;
      while (k < held && list.data[k].column < c) ++k;
      if (k == held || list.data[k].column != c) missing.emplace_back(touch[p], c);
    }
    if (!missing.empty()) {
      // Ranks in the order in which the loop met the new columns.
      byTouch.assign(missing.begin(), missing.end());
      std::sort(byTouch.begin(), byTouch.end());
      for (std::size_t q = 0; q < byTouch.size(); ++q)
        byTouch[q].first = static_cast<std::uint32_t>(held + q);  // (rank, column)
      std::sort(byTouch.begin(), byTouch.end(),
                [](const std::pair<std::uint32_t, std::uint32_t>& a,
                   const std::pair<std::uint32_t, std::uint32_t>& b) { return a.second < b.second; });
      // Merge from the back so that every entry moves once.
      const std::size_t total = held + byTouch.size();
      Grow(r, total);
      Waiting* data = list.data;
      std::size_t from = held, add = byTouch.size(), to = total;
      while (add > 0) {
        if (from > 0 && data[from - 1].column > byTouch[add - 1].second) {
          --to;
          --from;
          new (data + to) Waiting(data[from]);
        } else {
          --add;
          --to;
          new (data + to) Waiting{byTouch[add].second, byTouch[add].first, T(0)};
        }
      }
      list.size = static_cast<std::uint32_t>(total);
    }
    Waiting* data = list.data;
    k = 0;
    for (std::size_t p = 0; p < count; ++p) {
      const std::uint32_t c = columns[p];
      while (data[k].column < c) ++k;
      data[k].value += values[p];
    }
    return missing.size();
  }

  // An entry waiting to be packed: its column, its rank among the row's
  // waiting entries in creation order, and its value.
  struct Waiting {
    std::uint32_t column;
    std::uint32_t rank;
    T value;
  };

  static_assert(std::is_trivially_copyable<Waiting>::value,
                "waiting entries are moved as raw memory");

  // A row's waiting entries: room for the capacity of the size class, of
  // which the first `size` entries are used, from the row's pool or, when
  // `borrowed`, given back to the same pool of the group before.
  struct WaitingList {
    Waiting* data = nullptr;  // owned by the row's pool or the one it borrowed from
    std::uint32_t size = 0;
    std::uint16_t sizeClass = 0;
    std::uint16_t borrowed = 0;
  };

  // Rows per group, whose pools packing gives back together.
  static constexpr std::size_t kGroupRows = 16384;
  // Each group's rows take their room from kGroupPools pools, runs of
  // kPoolRunRows consecutive rows in turn: a pool's rows lie all over the
  // group, so rooms that one row outgrows serve rows filled later, as in
  // one pool per group, and the pools take their room from one arena per
  // group. A parallel fill gives every pool to one thread: the rows of a
  // batch of neighbouring elements, a few thousand consecutive equations,
  // then keep kGroupPools threads busy.
  static constexpr std::size_t kGroupPools = 8;
  static constexpr std::size_t kPoolRunRows = 16;

  static std::size_t PoolInGroup(std::size_t r) { return (r / kPoolRunRows) % kGroupPools; }
  static std::size_t PoolOf(std::size_t r) { return (r / kGroupRows) * kGroupPools + PoolInGroup(r); }
  // The thread of a team that adds row r's queued shares.
  static int FillThread(std::size_t r, int team) {
    return static_cast<int>(PoolInGroup(r) % static_cast<std::size_t>(team));
  }

  // Position of the first waiting entry of the row whose column is not below
  // col.
  static std::size_t LowerBound(const WaitingList& list, std::uint32_t col) {
    return static_cast<std::size_t>(
        std::lower_bound(list.data, list.data + list.size, col,
                         [](const Waiting& e, std::uint32_t c) { return e.column < c; }) -
        list.data);
  }

  // Makes room for `needed` waiting entries in row r, moving the list into a
  // larger class when it is full. The rows of a group leave rooms behind
  // that no later row of the group needs, while the next group's rows pass
  // through the same classes: a row takes a room its pool was given back,
  // else one the same pool of the group before was given back, and only
  // then new room. A borrowed room goes back to the pool it came from, so
  // that a group's rows only ever hold room of their group and the one
  // before. The same pool of every group is used by one thread at a time.
  void Grow(std::size_t r, std::size_t needed) const {
    WaitingList& list = lists_[r];
    if (list.data && needed <= RowPool::Capacity(list.sizeClass)) return;
    unsigned sizeClass = RowPool::ClassFor(needed);
    if (list.data) sizeClass = std::max(sizeClass, list.sizeClass + 1u);
    const std::size_t p = PoolOf(r);
    RowPool& pool = pools_[p];
    RowPool* before = p >= kGroupPools ? &pools_[p - kGroupPools] : nullptr;
    bool borrowed = false;
    Waiting* moved = static_cast<Waiting*>(pool.Take(sizeClass, before, &borrowed));
    for (std::uint32_t k = 0; k < list.size; ++k) new (moved + k) Waiting(list.data[k]);
    if (list.data) (list.borrowed ? *before : pool).Give(list.data, list.sizeClass);
    list.data = moved;
    list.sizeClass = static_cast<std::uint16_t>(sizeClass);
    list.borrowed = borrowed;
  }

  // n rows of waiting lists and the pools of their groups; the lists of rows
  // beyond n must be empty.
  void ResizeLists(std::size_t n) {
    ResizeInLargePages(lists_, n);
    const std::size_t groups = (n + kGroupRows - 1) / kGroupRows;
    const std::size_t pools = groups * kGroupPools;
    if (pools_.size() > pools) pools_.erase(pools_.begin() + static_cast<std::ptrdiff_t>(pools), pools_.end());
    arenas_.resize(groups);
    for (std::unique_ptr<RowPool::Arena>& arena : arenas_)
      if (!arena) arena.reset(new RowPool::Arena());
    while (pools_.size() < pools) pools_.emplace_back(sizeof(Waiting), arenas_[pools_.size() / kGroupPools].get());
  }

  // Gives back the room of group g's pools and arena.
  void ReleaseGroup(std::size_t g) const {
    for (std::size_t p = 0; p < kGroupPools; ++p) pools_[g * kGroupPools + p].Clear();
    arenas_[g]->Clear();
  }

  T LookUp(std::size_t row, std::uint32_t col) const {
    FlushQueue();
    for (std::size_t k = start_[row]; k < start_[row + 1]; ++k)
      if (columns_[k] == col) return values_[k];
    const WaitingList& list = lists_[row];
    const std::size_t at = LowerBound(list, col);
    if (at < list.size && list.data[at].column == col) return list.data[at].value;
    return T(0);
  }

  // Rows a thread of the packing moves at a time: a group's rows make
  // enough blocks to share out among the threads.
  static constexpr std::size_t kPackRows = 1024;
  static_assert(kGroupRows % kPackRows == 0, "a packing block lies in one group");

  // Moves the waiting entries behind their rows' packed entries, in creation
  // order. The rows' starts come first; then the fill threads move blocks of
  // rows, taken in row order in one parallel step, each into its own part of
  // the new arrays, and a group's pools are given back by the thread that
  // sees its rows and those of the next group, which may borrow from them,
  // all moved. The new arrays only take memory as they are written, so the
  // room held at once is about that of one thread doing the same: the blocks
  // under way span a group or so, and a thread held up keeps back the pools
  // of two groups at most.
  void Pack() const {
    FlushQueue();
    queue_ = Queue();
    if (pendingCount_ == 0) return;
    const PhaseTimer timer(Phase::Packing);
    const std::size_t n = Size();
    std::vector<std::size_t> start(n + 1);
    std::size_t end = 0;
    for (std::size_t i = 0; i < n; ++i) {
      start[i] = end;
      end += start_[i + 1] - start_[i] + lists_[i].size;
    }
    start[n] = end;
    Array<std::uint32_t> columns;
    Array<T> values;
    columns.resize(end);
    values.resize(end);
    PreferLargePages(columns.data(), end * sizeof(std::uint32_t));
    PreferLargePages(values.data(), end * sizeof(T));
    const std::size_t groups = arenas_.size();
    constexpr std::size_t blocksPerGroup = kGroupRows / kPackRows;
    // Per group, its blocks still to move and whether its pools are given back.
    std::unique_ptr<std::atomic<std::size_t>[]> left(new std::atomic<std::size_t>[groups]);
    std::unique_ptr<std::atomic<bool>[]> released(new std::atomic<bool>[groups]);
    for (std::size_t g = 0; g < groups; ++g) {
      left[g] = (std::min(n, (g + 1) * kGroupRows) - g * kGroupRows + kPackRows - 1) / kPackRows;
      released[g] = false;
    }
    auto releaseWhenMoved = [&](std::size_t g) {
      if (left[g] == 0 && left[g + 1] == 0 && !released[g].exchange(true)) ReleaseGroup(g);
    };
    const std::size_t blocks = (n + kPackRows - 1) / kPackRows;
    RunBlocks(fillThreads_, static_cast<int>(blocks), [&](int b) {
      const std::size_t first = std::size_t(b) * kPackRows, last = std::min(n, first + kPackRows);
      for (std::size_t i = first; i < last; ++i) PackRow(i, start[i], columns.data(), values.data());
      const std::size_t g = std::size_t(b) / blocksPerGroup;
      if (--left[g] != 0) return;
      if (g > 0) releaseWhenMoved(g - 1);
      if (g + 1 < groups) releaseWhenMoved(g);
    });
    if (groups > 0) ReleaseGroup(groups - 1);
    start_.swap(start);
    columns_.swap(columns);
    values_.swap(values);
    pendingCount_ = 0;
  }

  // Writes row i from `at` on: its packed entries, then its waiting entries
  // in creation order (the ranks number them 0 .. size - 1), and empties its
  // waiting list.
  void PackRow(std::size_t i, std::size_t at, std::uint32_t* columns, T* values) const {
    const std::size_t from = start_[i], held = start_[i + 1] - from;
    std::copy(columns_.data() + from, columns_.data() + from + held, columns + at);
    std::copy(values_.data() + from, values_.data() + from + held, values + at);
    at += held;
    WaitingList& list = lists_[i];
    for (std::uint32_t q = 0; q < list.size; ++q) {
      const Waiting& e = list.data[q];
      columns[at + e.rank] = e.column;
      values[at + e.rank] = e.value;
    }
    list = WaitingList();
  }

  template <class Add>
  void Scan(std::vector<T>& y, Add add) const {
    for (T& v : y) v = T(0);
    const Packed p = GetPacked();
    for (std::size_t i = 0; i < p.rows; ++i)
      for (std::size_t k = p.start[i]; k < p.start[i + 1]; ++k) add(i, p.columns[k], p.values[k]);
  }

  // Rows and columns must lie inside the matrix: the products read the
  // vectors at every stored column.
  void CheckIndices(int row, int column, const char* where) const {
    const auto n = static_cast<long long>(Size());
    if (row < 0 || row >= n)
      throw std::out_of_range(std::string(where) + ": row " + std::to_string(row) +
                              " outside a matrix of " + std::to_string(n) + " rows");
    if (column < 0 || column >= n)
      throw std::out_of_range(std::string(where) + ": column " + std::to_string(column) +
                              " outside a matrix of " + std::to_string(n) + " rows");
  }

  // Packed rows: offsets, columns and values. Mutable because readers pack.
  mutable std::vector<std::size_t> start_ = std::vector<std::size_t>(1, 0);
  mutable Array<std::uint32_t> columns_;
  mutable Array<T> values_;
  // Per row, the entries created since the last packing, sorted by column;
  // its length is the number of rows, their room in kGroupPools pools per
  // group of rows.
  mutable std::vector<WaitingList> lists_;
  // One arena per group of rows, shared by the group's pools.
  mutable std::vector<std::unique_ptr<RowPool::Arena>> arenas_;
  mutable std::vector<RowPool> pools_;
  // AddRowShares' (list, share) pairs sorted by pool.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> byPool_;
  mutable std::size_t pendingCount_ = 0;
  // Shares waiting to be added, and the threads that add them.
  mutable Queue queue_;
  int fillThreads_ = 1;
  std::size_t directLeft_ = 0;  // entries still to add at once before the cores are asked again
};

}  // namespace Morvek

#endif
