#include "solvers/ParallelProducts.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/PhaseTimers.h"
#include "solvers/VectorKernels.h"
#include "solvers/WorkerTeam.h"

namespace Morvek {

namespace {

using Complex = std::complex<double>;

// Complex vectors read as interleaved (re, im) doubles, which the standard
// allows for arrays of std::complex<double>.
inline double* AsDoubles(Complex* p) { return reinterpret_cast<double*>(p); }
inline const double* AsDoubles(const Complex* p) { return reinterpret_cast<const double*>(p); }

// Adds one row of the symmetric product: the row sum of the stored entries
// lands in acc at the row's own position p, and every entry off the diagonal
// adds its mirrored contribution a x_p at the entry's column. acc holds the
// position origin at its entry 0. The arithmetic is written out on doubles:
// the library's complex product checks for infinities, which costs a call per
// entry.
template <bool Conjugate>
inline void AddRow(const std::uint32_t* __restrict columns, const double* __restrict values,
                   std::size_t k0, std::size_t k1, const double* __restrict x, std::size_t p,
                   double* __restrict acc, std::size_t origin) {
  const double xr = x[2 * p], xi = x[2 * p + 1];
  double sr = 0.0, si = 0.0;
  for (std::size_t k = k0; k < k1; ++k) {
    const std::size_t j = columns[k];
    const double ar = values[2 * k];
    const double ai = Conjugate ? -values[2 * k + 1] : values[2 * k + 1];
    const double pr = x[2 * j], pi = x[2 * j + 1];
    sr += ar * pr - ai * pi;  // row sum a x_j
    si += ar * pi + ai * pr;
    if (j != p) {  // mirrored contribution a x_p to y_j
      double* to = acc + 2 * (j - origin);
      to[0] += ar * xr - ai * xi;
      to[1] += ar * xi + ai * xr;
    }
  }
  acc[2 * (p - origin)] += sr;
  acc[2 * (p - origin) + 1] += si;
}

template <bool Conjugate>
void FreeProduct(const CSRMatrix<Complex>& A, const std::vector<Complex>& x,
                 std::vector<Complex>& y, int threadCount) {
  const std::size_t n = A.Size();
  if (x.size() < n || y.size() < n)
    throw std::invalid_argument("ParallelSymmetricMultiply: vectors of " +
                                std::to_string(x.size()) + " and " + std::to_string(y.size()) +
                                " entries for a matrix of " + std::to_string(n) + " rows");
  // Entries beyond the matrix are cleared here, the others by the product.
  std::fill(y.begin() + static_cast<std::ptrdiff_t>(n), y.end(), Complex(0.0, 0.0));
  if (n == 0) return;
  const SymmetricProduct product(A, threadCount);
  if (Conjugate)
    product.ConjMultiply(x, y);
  else
    product.Multiply(x, y);
}

}  // namespace

void ParallelSymmetricMultiply(const CSRMatrix<Complex>& A, const std::vector<Complex>& x,
                               std::vector<Complex>& y, int threadCount) {
  FreeProduct<false>(A, x, y, threadCount);
}

void ParallelSymmetricConjMultiply(const CSRMatrix<Complex>& A, const std::vector<Complex>& x,
                                   std::vector<Complex>& y, int threadCount) {
  FreeProduct<true>(A, x, y, threadCount);
}

// ---------------------------------------------------------------------------
// SymmetricProduct

SymmetricProduct::SymmetricProduct(const CSRMatrix<Complex>& A, int threadCount)
    : packed_(A.GetPacked()), threads_(std::max(1, threadCount)) {
  Plan();
}

SymmetricProduct::SymmetricProduct(CSRMatrix<Complex>& A, int threadCount,
                                   std::vector<std::uint32_t> order)
    : packed_(A.GetPacked()), order_(std::move(order)), threads_(std::max(1, threadCount)) {
  const std::size_t n = packed_.rows;
  if (order_.size() != n)
    throw std::invalid_argument("SymmetricProduct: an order of " + std::to_string(order_.size()) +
                                " equations for a matrix of " + std::to_string(n) + " rows");
  std::vector<std::uint32_t> position(n, std::uint32_t(-1));
  for (std::size_t p = 0; p < n; ++p) {
    if (order_[p] >= n || position[order_[p]] != std::uint32_t(-1))
      throw std::invalid_argument("SymmetricProduct: the order is not a permutation");
    position[order_[p]] = static_cast<std::uint32_t>(p);
  }
  A.RenumberColumns(position, threads_);
  renumbered_ = &A;
  try {
    Plan();
  } catch (...) {
    A.RenumberColumns(order_, threads_);
    throw;
  }
}

SymmetricProduct::~SymmetricProduct() {
  if (renumbered_) renumbered_->RenumberColumns(order_, threads_);
}

void SymmetricProduct::Plan() {
  const std::size_t n = packed_.rows;
  blocks_ = std::max<std::size_t>(1, std::min<std::size_t>(threads_, n));
  // Blocks of about equal entry counts (of equal row counts in a matrix
  // without entries), in position order.
  const std::size_t total = Entries();
  const std::size_t weightSum = total > 0 ? total : n;
  blockStart_.assign(blocks_ + 1, n);
  blockStart_[0] = 0;
  std::size_t done = 0, block = 1;
  for (std::size_t p = 0; p < n && block < blocks_; ++p) {
    while (block < blocks_ && done * blocks_ >= weightSum * block) blockStart_[block++] = p;
    const std::size_t i = Equation(p);
    done += total > 0 ? packed_.start[i + 1] - packed_.start[i] : 1;
  }
  windowLow_.assign(blocks_, 0);
  windowHigh_.assign(blocks_, n);
  bufferAt_.assign(blocks_, 0);
  if (blocks_ == 1) return;  // one block adds straight into the result
  // The windows: the positions each block's rows touch, its own included.
  WorkerTeam::Shared().Run(threads_, static_cast<int>(blocks_), [&](int block) {
    const std::size_t b = static_cast<std::size_t>(block);
    std::size_t lo = blockStart_[b], hi = blockStart_[b + 1];
    for (std::size_t p = blockStart_[b]; p < blockStart_[b + 1]; ++p) {
      const std::size_t i = Equation(p);
      for (std::size_t k = packed_.start[i]; k < packed_.start[i + 1]; ++k) {
        lo = std::min<std::size_t>(lo, packed_.columns[k]);
        hi = std::max<std::size_t>(hi, std::size_t(packed_.columns[k]) + 1);
      }
    }
    windowLow_[b] = lo;
    windowHigh_[b] = hi;
  });
  std::size_t size = 0;
  for (std::size_t b = 0; b < blocks_; ++b) {
    bufferAt_[b] = size;
    size += windowHigh_[b] - windowLow_[b];
  }
  buffer_.assign(size, Complex(0.0, 0.0));
}

void SymmetricProduct::Multiply(const std::vector<Complex>& x, std::vector<Complex>& y) const {
  Product<false>(x, y);
}

void SymmetricProduct::ConjMultiply(const std::vector<Complex>& x, std::vector<Complex>& y) const {
  Product<true>(x, y);
}

template <bool Conjugate>
void SymmetricProduct::AccumulateBlock(std::size_t block, const double* x, double* to,
                                       std::size_t origin) const {
  const double* values = AsDoubles(packed_.values);
  for (std::size_t p = blockStart_[block]; p < blockStart_[block + 1]; ++p) {
    const std::size_t i = Equation(p);
    AddRow<Conjugate>(packed_.columns, values, packed_.start[i], packed_.start[i + 1], x, p, to,
                      origin);
  }
}

void SymmetricProduct::ReduceBlock(std::size_t block, std::vector<Complex>& y) const {
  // The block's own buffer covers the whole block and comes first, then the
  // other buffers that reach into it in block order; each consumed buffer
  // entry is zeroed for the next product.
  const std::size_t p0 = blockStart_[block], p1 = blockStart_[block + 1];
  for (std::size_t step = 0; step < blocks_; ++step) {
    const std::size_t t = step == 0 ? block : (step <= block ? step - 1 : step);
    const std::size_t from = std::max(p0, windowLow_[t]), to = std::min(p1, windowHigh_[t]);
    if (from >= to) continue;
    double* src = AsDoubles(buffer_.data() + bufferAt_[t] + (from - windowLow_[t]));
    double* dst = AsDoubles(y.data() + from);
    const std::size_t count = 2 * (to - from);
    if (step == 0) {
      for (std::size_t k = 0; k < count; ++k) dst[k] = src[k];
    } else {
      for (std::size_t k = 0; k < count; ++k) dst[k] += src[k];
    }
    std::fill(src, src + count, 0.0);
  }
}

template <bool Conjugate>
void SymmetricProduct::Product(const std::vector<Complex>& x, std::vector<Complex>& y) const {
  const PhaseTimer timer(Phase::Products);
  const std::size_t n = packed_.rows;
  if (x.size() < n || y.size() < n)
    throw std::invalid_argument("SymmetricProduct: vectors of " + std::to_string(x.size()) +
                                " and " + std::to_string(y.size()) + " entries for a matrix of " +
                                std::to_string(n) + " rows");
  if (n == 0) return;
  const double* xd = AsDoubles(x.data());
  if (blocks_ == 1) {
    std::fill(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(n), Complex(0.0, 0.0));
    AccumulateBlock<Conjugate>(0, xd, AsDoubles(y.data()), 0);
    return;
  }
  Complex* buffer = buffer_.data();
  WorkerTeam& team = WorkerTeam::Shared();
  const int blocks = static_cast<int>(blocks_);
  team.Run(threads_, blocks, [&](int b) {
    AccumulateBlock<Conjugate>(b, xd, AsDoubles(buffer + bufferAt_[b]), windowLow_[b]);
  });
  // Every buffer is complete before any block sums them.
  team.Run(threads_, blocks, [&](int b) { ReduceBlock(b, y); });
}

void SymmetricProduct::ToInternal(std::vector<Complex>& v) const {
  if (order_.empty()) return;
  std::vector<Complex> moved(v.size());
  const std::size_t n = order_.size();
  ForEachBlock(n, threads_, [&](std::size_t p0, std::size_t p1) {
    for (std::size_t p = p0; p < p1; ++p) moved[p] = v[order_[p]];
  });
  v.swap(moved);
}

void SymmetricProduct::ToExternal(std::vector<Complex>& v) const {
  if (order_.empty()) return;
  std::vector<Complex> moved(v.size());
  CopyToExternal(v, moved);
  v.swap(moved);
}

void SymmetricProduct::CopyToExternal(const std::vector<Complex>& v,
                                      std::vector<Complex>& out) const {
  out.resize(v.size());
  if (order_.empty()) {
    std::copy(v.begin(), v.end(), out.begin());
    return;
  }
  const std::size_t n = order_.size();
  ForEachBlock(n, threads_, [&](std::size_t p0, std::size_t p1) {
    for (std::size_t p = p0; p < p1; ++p) out[order_[p]] = v[p];
  });
}

bool SymmetricProduct::Diagonal(std::size_t p, Complex& value) const {
  const std::size_t i = Equation(p);
  for (std::size_t k = packed_.start[i]; k < packed_.start[i + 1]; ++k)
    if (packed_.columns[k] == p) {
      value = packed_.values[k];
      return true;
    }
  return false;
}

}  // namespace Morvek
