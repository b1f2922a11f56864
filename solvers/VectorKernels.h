#ifndef QUENVAR_SOLVERS_VECTORKERNELS_H
#define QUENVAR_SOLVERS_VECTORKERNELS_H

#include <complex>
#include <cstddef>
#include <vector>

namespace Morvek {

// Dense kernels of the Krylov solvers. Operands have equal lengths; a is
// complex, s is real. With a thread count above 1 a long vector is split into
// that many contiguous blocks, worked on in parallel; a sum then adds the
// blocks' partial sums in block order, so its result depends on the length
// and the thread count only and equals the serial sum up to rounding. Short
// vectors and one thread run serially, sums from index 0 upwards.
using ComplexVector = std::vector<std::complex<double>>;

// Sum of |v_i|^2.
double SquaredNorm(const ComplexVector& v, int threads = 1);
// Unconjugated bilinear form sum u_i v_i.
std::complex<double> Dot(const ComplexVector& u, const ComplexVector& v, int threads = 1);
// Conjugated inner product sum u_i conj(v_i).
std::complex<double> ConjugateDot(const ComplexVector& u, const ComplexVector& v,
                                  int threads = 1);
// y := y + x
void AddVector(const ComplexVector& x, ComplexVector& y, int threads = 1);
// y := x - y
void SubtractFrom(const ComplexVector& x, ComplexVector& y, int threads = 1);
// y := y + a x
void Axpy(std::complex<double> a, const ComplexVector& x, ComplexVector& y, int threads = 1);
// y := x + a y
void Xpay(const ComplexVector& x, std::complex<double> a, ComplexVector& y, int threads = 1);
// out := s v
void ScaleInto(double s, const ComplexVector& v, ComplexVector& out, int threads = 1);
// y := y + s x
void AxpyReal(double s, const ComplexVector& x, ComplexVector& y, int threads = 1);
// v := s v
void ScaleInPlace(double s, ComplexVector& v, int threads = 1);
// y := a x + s y
void LinearCombination(std::complex<double> a, const ComplexVector& x, double s,
                       ComplexVector& y, int threads = 1);

// Fused kernels of the solver loops: one pass where two kernels above would
// take two, with the same arithmetic per entry and the same order of sums,
// so the results are bit for bit those of the two kernels.
// v := s v, then returns Dot(v, v).
std::complex<double> ScaleAndSelfDot(double s, ComplexVector& v, int threads = 1);
// y := x + a y, then returns SquaredNorm(y).
double XpayAndSquaredNorm(const ComplexVector& x, std::complex<double> a, ComplexVector& y,
                          int threads = 1);
// y := a x + s y, then z := z + y.
void LinearCombinationAndAdd(std::complex<double> a, const ComplexVector& x, double s,
                             ComplexVector& y, ComplexVector& z, int threads = 1);
// y := y * d entry by entry, then returns Dot(u, y).
std::complex<double> ScaleEntriesAndDot(const ComplexVector& d, ComplexVector& y,
                                        const ComplexVector& u, int threads = 1);

}  // namespace Morvek

#endif
