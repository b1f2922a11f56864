#ifndef QUENVAR_SOLVERS_CSRMATRIX_H
#define QUENVAR_SOLVERS_CSRMATRIX_H

#include <complex>
#include <cstdint>
#include <ios>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/Vector.h"

namespace Morvek {

// Writes one matrix value as the standard complex notation "(re,im)" with the
// stream's flags and precision and three exponent digits.
void WriteMatrixValue(std::ostream& os, const std::complex<double>& value);

// Sparse system matrix of a complex symmetric system. Only the upper triangle
// (diagonal included) is stored: an entry (i, j, a) with j > i stands for both
// a(i, j) and a(j, i). Each row is an unsorted list of (column, value) pairs in
// the order in which the columns were first touched.
template <class T>
class CSRMatrix {
 public:
  using Entry = std::pair<std::uint32_t, T>;
  using Row = std::vector<Entry>;

  CSRMatrix() = default;
  virtual ~CSRMatrix() = default;

  virtual void PrintInfo(std::ostream& os) const {
    os << "Compressed row sparse matrix( " << Size() << " * " << Size() << " )";
  }

  // Dense table of every position, lower triangle printed as zero.
  virtual void PrintData(std::ostream& os) const {
    os.setf(std::ios::scientific, std::ios::floatfield);
    const std::size_t n = rows_.size();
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

  std::size_t Size() const { return rows_.size(); }

  // Resizing to the current size keeps every entry; otherwise rows beyond n
  // are dropped and added rows start empty.
  void Resize(unsigned n) {
    if (n == rows_.size()) return;
    rows_.resize(n);
  }

  // Reference to entry (row, column); an absent entry is appended to the end
  // of the row with value zero. The reference stays valid until the same row
  // receives another entry.
  T& At(int row, int column) {
    CheckIndices(row, column, "CSRMatrix::At");
    Row& r = rows_[static_cast<std::size_t>(row)];
    const auto col = static_cast<std::uint32_t>(column);
    for (Entry& e : r)
      if (e.first == col) return e.second;
    r.emplace_back(col, T(0));
    return r.back().second;
  }

  // Value of entry (row, column), zero when the row holds no such entry.
  T GetValue(int row, int column) const {
    CheckIndices(row, column, "CSRMatrix::GetValue");
    return LookUp(static_cast<std::size_t>(row), static_cast<std::uint32_t>(column));
  }

  // Empties every row and the row list and gives their storage back.
  void Release() {
    for (Row& r : rows_) Row().swap(r);
    Vector<Row>().swap(rows_);
  }

  const Row& GetRow(std::size_t i) const { return rows_[i]; }

  // Serial products over the stored entries as they stand, without the
  // symmetric mirror. The result is cleared first.
  void Multiply(const std::vector<T>& x, std::vector<T>& y) const {
    Clear(y);
    for (std::size_t i = 0; i < rows_.size(); ++i)
      for (const Entry& e : rows_[i]) y[i] += e.second * x[e.first];
  }
  void ConjMultiply(const std::vector<T>& x, std::vector<T>& y) const {
    Clear(y);
    for (std::size_t i = 0; i < rows_.size(); ++i)
      for (const Entry& e : rows_[i]) y[i] += std::conj(e.second) * x[e.first];
  }
  void TransposeMultiply(const std::vector<T>& x, std::vector<T>& y) const {
    Clear(y);
    for (std::size_t i = 0; i < rows_.size(); ++i)
      for (const Entry& e : rows_[i]) y[e.first] += e.second * x[i];
  }
  void ConjTransposeMultiply(const std::vector<T>& x, std::vector<T>& y) const {
    Clear(y);
    for (std::size_t i = 0; i < rows_.size(); ++i)
      for (const Entry& e : rows_[i]) y[e.first] += std::conj(e.second) * x[i];
  }

 private:
  T LookUp(std::size_t row, std::uint32_t col) const {
    for (const Entry& e : rows_[row])
      if (e.first == col) return e.second;
    return T(0);
  }

  // Rows and columns must lie inside the matrix: the products read the
  // vectors at every stored column.
  void CheckIndices(int row, int column, const char* where) const {
    const auto n = static_cast<long long>(rows_.size());
    if (row < 0 || row >= n)
      throw std::out_of_range(std::string(where) + ": row " + std::to_string(row) +
                              " outside a matrix of " + std::to_string(n) + " rows");
    if (column < 0 || column >= n)
      throw std::out_of_range(std::string(where) + ": column " + std::to_string(column) +
                              " outside a matrix of " + std::to_string(n) + " rows");
  }

  void Clear(std::vector<T>& y) const {
    for (T& v : y) v = T(0);
  }

  Vector<Row> rows_;
};

}  // namespace Morvek

#endif
