#ifndef QUENVAR_SOLVERS_EQUATIONORDER_H
#define QUENVAR_SOLVERS_EQUATIONORDER_H

#include <complex>
#include <cstdint>
#include <vector>

#include "solvers/CSRMatrix.h"

namespace Morvek {

// The internal order of the equations of a large solve, and the digest that
// tells when the next system can keep it.

// Reverse Cuthill-McKee order of the graph of a stored matrix, an entry (i, j)
// linking equations i and j whichever triangle holds it. Entry p of the result
// is the equation placed at position p; coupled equations end up close to each
// other, so the rows of a block of positions touch only a narrow window of
// positions. Each connected part starts from a pseudo-peripheral equation
// found by repeated breadth-first searches; ties are broken by equation id, so
// the order depends on the sparsity pattern alone, the same for every thread
// count. The graph is built, and the long levels of the searches are spread,
// on up to `threads` threads.
std::vector<std::uint32_t> BandwidthReducingOrder(
    const CSRMatrix<std::complex<double>>::Packed& matrix, int threads = 1);

// Largest |position(i) - position(j)| over the stored entries (i, j) when
// equation order[p] stands at position p; an empty order stands for the
// identity.
std::size_t Bandwidth(const CSRMatrix<std::complex<double>>::Packed& matrix,
                      const std::vector<std::uint32_t>& order);

// A 64-bit digest of the sparsity pattern (row lengths and stored columns in
// stored order), the same for every thread count: equal patterns give equal
// digests, so a sweep that assembles the same pattern at every step can keep
// the order of its first step.
std::uint64_t PatternDigest(const CSRMatrix<std::complex<double>>::Packed& matrix,
                            int threads = 1);

// The internal order of the last matrix asked for, kept for the next one of
// the same pattern: a sweep orders once, whichever solvers it goes through.
class KeptOrder {
 public:
  // The bandwidth-reducing order of the matrix, made again only when its
  // pattern differs from the last one's.
  const std::vector<std::uint32_t>& For(const CSRMatrix<std::complex<double>>::Packed& matrix,
                                        int threads);
  // How many orders were made.
  std::size_t OrdersMade() const { return made_; }

 private:
  std::vector<std::uint32_t> order_;
  std::uint64_t digest_ = 0;
  std::size_t made_ = 0;
};

}  // namespace Morvek

#endif
