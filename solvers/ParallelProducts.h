#ifndef QUENVAR_SOLVERS_PARALLELPRODUCTS_H
#define QUENVAR_SOLVERS_PARALLELPRODUCTS_H

#include <complex>
#include <vector>

#include "solvers/CSRMatrix.h"

namespace Morvek {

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

}  // namespace Morvek

#endif
