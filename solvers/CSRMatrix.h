#ifndef QUENVAR_SOLVERS_CSRMATRIX_H
#define QUENVAR_SOLVERS_CSRMATRIX_H

#include <complex>
#include <cstddef>
#include <cstdint>
#include <ios>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/PhaseTimers.h"
#include "solvers/VectorKernels.h"

namespace Morvek {

// Writes one matrix value as the standard complex notation "(re,im)" with the
// stream's flags and precision and three exponent digits.
void WriteMatrixValue(std::ostream& os, const std::complex<double>& value);

// Sparse system matrix of a complex symmetric system. Only the upper triangle
// (diagonal included) is stored: an entry (i, j, a) with j > i stands for both
// a(i, j) and a(j, i). Each row is an unsorted list of (column, value) pairs in
// the order in which the columns were first touched.
//
// Storage: the rows lie one after the other in two contiguous arrays (columns
// and values), which the products stream through; entries created since the
// last packing wait in a short list per row and are moved behind their row's
// packed entries, keeping the order, the first time a reader needs the
// contiguous form (a product, GetRow). Packing runs on the calling thread and
// is not safe against another thread using the matrix at the same time; the
// system uses a matrix from the main thread only.
template <class T>
class CSRMatrix {
 public:
  using Entry = std::pair<std::uint32_t, T>;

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

  std::size_t Size() const { return pending_.size(); }

  // Resizing to the current size keeps every entry; otherwise rows beyond n
  // are dropped and added rows start empty.
  void Resize(unsigned n) {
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
    pending_.resize(n);
  }

  // Reference to entry (row, column); an absent entry is appended to the end
  // of the row with value zero. The reference stays valid until the same row
  // receives another entry or a reader packs the matrix.
  T& At(int row, int column) {
    CheckIndices(row, column, "CSRMatrix::At");
    const auto r = static_cast<std::size_t>(row);
    const auto col = static_cast<std::uint32_t>(column);
    for (std::size_t k = start_[r]; k < start_[r + 1]; ++k)
      if (columns_[k] == col) return values_[k];
    std::vector<Entry>& waiting = pending_[r];
    for (Entry& e : waiting)
      if (e.first == col) return e.second;
    waiting.emplace_back(col, T(0));
    ++pendingCount_;
    return waiting.back().second;
  }

  // Value of entry (row, column), zero when the row holds no such entry.
  T GetValue(int row, int column) const {
    CheckIndices(row, column, "CSRMatrix::GetValue");
    return LookUp(static_cast<std::size_t>(row), static_cast<std::uint32_t>(column));
  }

  // Empties every row and the row list and gives their storage back.
  void Release() {
    std::vector<std::size_t>(1, 0).swap(start_);
    std::vector<std::uint32_t>().swap(columns_);
    std::vector<T>().swap(values_);
    std::vector<std::vector<Entry>>().swap(pending_);
    pendingCount_ = 0;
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

  // Replaces every stored column j by map[j]; map holds Size() entries. The
  // solvers run their products in an internal order of the equations this
  // way and restore the columns afterwards; the rows stay where they are.
  void RenumberColumns(const std::vector<std::uint32_t>& map, int threadCount) {
    if (map.size() != Size())
      throw std::invalid_argument("CSRMatrix::RenumberColumns: a map of " +
                                  std::to_string(map.size()) + " entries for a matrix of " +
                                  std::to_string(Size()) + " rows");
    Pack();
    std::uint32_t* columns = columns_.data();
    const std::uint32_t* to = map.data();
    ForEachBlock(columns_.size(), threadCount, [&](std::size_t k0, std::size_t k1) {
      for (std::size_t k = k0; k < k1; ++k) columns[k] = to[columns[k]];
    });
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
  T LookUp(std::size_t row, std::uint32_t col) const {
    for (std::size_t k = start_[row]; k < start_[row + 1]; ++k)
      if (columns_[k] == col) return values_[k];
    for (const Entry& e : pending_[row])
      if (e.first == col) return e.second;
    return T(0);
  }

  // Moves the waiting entries behind their rows' packed entries.
  void Pack() const {
    if (pendingCount_ == 0) return;
    const PhaseTimer timer(Phase::Packing);
    const std::size_t n = Size();
    std::vector<std::size_t> start(n + 1);
    std::vector<std::uint32_t> columns(columns_.size() + pendingCount_);
    std::vector<T> values(columns.size());
    std::size_t at = 0;
    for (std::size_t i = 0; i < n; ++i) {
      start[i] = at;
      for (std::size_t k = start_[i]; k < start_[i + 1]; ++k, ++at) {
        columns[at] = columns_[k];
        values[at] = values_[k];
      }
      for (const Entry& e : pending_[i]) {
        columns[at] = e.first;
        values[at] = e.second;
        ++at;
      }
    }
    start[n] = at;
    start_.swap(start);
    columns_.swap(columns);
    values_.swap(values);
    for (std::vector<Entry>& waiting : pending_) std::vector<Entry>().swap(waiting);
    pendingCount_ = 0;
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
  mutable std::vector<std::uint32_t> columns_;
  mutable std::vector<T> values_;
  // Per row, the entries created since the last packing, in creation order;
  // its length is the number of rows.
  mutable std::vector<std::vector<Entry>> pending_;
  mutable std::size_t pendingCount_ = 0;
};

}  // namespace Morvek

#endif
