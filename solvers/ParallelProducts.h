#ifndef QUENVAR_SOLVERS_PARALLELPRODUCTS_H
#define QUENVAR_SOLVERS_PARALLELPRODUCTS_H

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "solvers/CSRMatrix.h"

namespace Morvek {

// The solvers' symmetric sparse products, on a copy of the matrix of their own.

// y := A x, A read as the full symmetric matrix of its stored upper triangle.
// y must hold n = A.Size() entries, x at least n. The rows are split into one
// contiguous block per thread; a thread count below 1 runs one thread.
void ParallelSymmetricMultiply(const CSRMatrix<std::complex<double>>& A,
                               const std::vector<std::complex<double>>& x,
                               std::vector<std::complex<double>>& y, int threadCount);

// y := conj(A) x with the same mirror: every stored value is conjugated.
void ParallelSymmetricConjMultiply(const CSRMatrix<std::complex<double>>& A,
                                   const std::vector<std::complex<double>>& x,
                                   std::vector<std::complex<double>>& y, int threadCount);

// The kernels the products of an internal order (see SymmetricProduct) take
// their rows with, widest first: two rows at a time on eight-double
// registers (AVX-512), one row at a time on four-double registers (AVX), and
// the plain one. Every kernel gives bit for bit the sums of the plain one. A
// product takes the widest kernel the processor runs, no wider than the
// limit in force when it is made; tests lower the limit to run every kernel
// on any machine.
enum class RowKernel { Pairs, Wide, Plain };
// Whether this processor (and this build) runs the kernel.
bool RunsRowKernel(RowKernel kernel);
// Sets the widest kernel of the products made from now on; returns the
// limit before. The limit starts at the widest, Pairs.
RowKernel LimitRowKernels(RowKernel widest);

// The symmetric products of one matrix prepared for many calls, in the
// matrix's own numbering or in an internal order of the equations (position
// p holds equation order[p]). This file pair holds the whole product: its
// storage, its arithmetic and its split over the threads.
//
// The rows, taken in position order, are split into one block per thread with
// about as many stored entries each. A block adds into the result over its
// own positions, and the mirrored contributions its last rows make past its
// end into a private buffer, which the blocks they reach then add in block
// order. So the result depends on the thread count only, never on how the
// threads are scheduled or how many run the blocks, and a buffer costs about
// twice the bandwidth of the order, which an order of small bandwidth keeps
// short. With one thread the product adds straight into the result.
//
// The products work on a copy of the matrix of their own, the one storage
// form of the solve: the rows lie in position order, their columns hold
// positions, and every entry stands in the row of the smaller of its two
// positions. In an internal order each row is sorted by column; in the
// matrix's own numbering the rows keep their stored order, so the sums are
// those of the stored matrix. The matrix itself is either left as it was,
// or taken: its storage is then given back while the copy is made and the
// matrix is left released, which saves holding both when the caller has no
// further use for it. Vectors given to the products are in position order
// (see ToInternal).
class SymmetricProduct {
 public:
  using Complex = std::complex<double>;
  struct TakeMatrix {};

  // Products in the given order, a permutation of 0 .. A.Size() - 1, or in
  // the matrix's own numbering when the order is empty; A is only read.
  explicit SymmetricProduct(const CSRMatrix<Complex>& A, int threadCount,
                            std::vector<std::uint32_t> order = {});
  // The same, taking the matrix's entries; A is left released. An order that
  // is no permutation is refused before anything is taken.
  SymmetricProduct(CSRMatrix<Complex>& A, int threadCount, std::vector<std::uint32_t> order,
                   TakeMatrix);
  SymmetricProduct(const SymmetricProduct&) = delete;
  SymmetricProduct& operator=(const SymmetricProduct&) = delete;

  std::size_t Size() const { return ownStart_.size() - 1; }
  bool Reordered() const { return !order_.empty(); }
  // Equation at position p.
  std::size_t Equation(std::size_t p) const { return order_.empty() ? p : order_[p]; }

  // y := A x and y := conj(A) x in position order; y needs Size() entries.
  void Multiply(const std::vector<Complex>& x, std::vector<Complex>& y) const;
  void ConjMultiply(const std::vector<Complex>& x, std::vector<Complex>& y) const;

  // Moves v from equation order into position order and back, in place.
  void ToInternal(std::vector<Complex>& v) const;
  void ToExternal(std::vector<Complex>& v) const;
  // out := v taken from position order into equation order.
  void CopyToExternal(const std::vector<Complex>& v, std::vector<Complex>& out) const;

  // The stored diagonal value of the row at position p; false when the row
  // holds no diagonal entry.
  bool Diagonal(std::size_t p, Complex& value) const;

  // The kernel the rows are taken with.
  RowKernel Kernel() const { return kernel_; }
  // Stored entries, and the entries of the per-thread buffers.
  std::size_t Entries() const { return ownStart_.back(); }
  std::size_t BufferEntries() const { return buffer_.size(); }
  // Bytes one product moves at least: the entries, the row offsets, one
  // read of x, one write of y, the per-thread buffers, each entry
  // written once and read once, the skews of the row pairs and the reach of
  // the chunks of rows.
  double MovedBytes() const;

 private:
  class SourceRelease;
  // position[i] of every equation i; throws unless the order is empty (the
  // identity) or a permutation.
  std::vector<std::uint32_t> Positions(std::size_t n) const;
  // Makes the product's own rows from the source; release, when given, is
  // told of every row copied.
  void CopyRows(const CSRMatrix<Complex>::Packed& source, const std::vector<std::uint32_t>& position,
                SourceRelease* release);
  // Sorts the copy's entries k0 .. k1 - 1 by column.
  void SortRow(std::size_t k0, std::size_t k1);
  void Plan();
  template <bool Conjugate>
  void Product(const std::vector<Complex>& x, std::vector<Complex>& y) const;
  template <bool Conjugate>
  void AccumulateRows(std::size_t p0, std::size_t p1, const double* x, double* to,
                      std::size_t origin) const;
  template <bool Conjugate>
  void AccumulateBlock(std::size_t block, const double* x, std::vector<Complex>& y) const;
  void ReduceBlock(std::size_t block, std::vector<Complex>& y) const;

  // The copy: row offsets, columns and values (re, im), and all three seen
  // as a packed matrix.
  std::vector<std::size_t> ownStart_ = std::vector<std::size_t>(1, 0);
  std::unique_ptr<std::uint32_t[]> ownColumns_;
  std::unique_ptr<double[]> ownValues_;
  CSRMatrix<Complex>::Packed packed_{};
  std::vector<std::uint32_t> order_;  // empty for the matrix's own numbering
  int threads_ = 1;
  std::size_t blocks_ = 1;
  std::vector<std::size_t> blockStart_;  // blocks_ + 1 positions
  // Per block: its first tail row, the end of the positions it touches and
  // where its buffer starts.
  std::vector<std::size_t> tailRow_, windowHigh_, bufferAt_;
  mutable std::vector<Complex> buffer_;  // the blocks' buffers in turn; zero between products
  // Per position p, the skew of the rows p and p + 1 taken as a pair; empty
  // where the rows are taken one at a time.
  std::vector<std::uint8_t> pairSkew_;
  RowKernel kernel_ = RowKernel::Plain;
  // Per chunk of kClearRows rows, the end of the positions its rows reach;
  // empty where the rows are not sorted by column.
  static constexpr std::size_t kClearRows = 64;
  std::vector<std::uint32_t> chunkReach_;
};

}  // namespace Morvek

#endif
