#ifndef QUENVAR_SOLVERS_VECTORKERNELS_H
#define QUENVAR_SOLVERS_VECTORKERNELS_H

#include <complex>
#include <vector>

namespace Morvek {

// Serial dense kernels of the Krylov solvers. Operands have equal lengths;
// a is complex, s is real.
using ComplexVector = std::vector<std::complex<double>>;

// Sum of |v_i|^2.
double SquaredNorm(const ComplexVector& v);
// Unconjugated bilinear form sum u_i v_i, summed from index 0 upwards.
std::complex<double> Dot(const ComplexVector& u, const ComplexVector& v);
// Conjugated inner product sum u_i conj(v_i).
std::complex<double> ConjugateDot(const ComplexVector& u, const ComplexVector& v);
// y := y + x
void AddVector(const ComplexVector& x, ComplexVector& y);
// y := x - y
void SubtractFrom(const ComplexVector& x, ComplexVector& y);
// y := y + a x
void Axpy(std::complex<double> a, const ComplexVector& x, ComplexVector& y);
// y := x + a y
void Xpay(const ComplexVector& x, std::complex<double> a, ComplexVector& y);
// out := s v
void ScaleInto(double s, const ComplexVector& v, ComplexVector& out);
// y := y + s x
void AxpyReal(double s, const ComplexVector& x, ComplexVector& y);
// v := s v
void ScaleInPlace(double s, ComplexVector& v);
// y := a x + s y
void LinearCombination(std::complex<double> a, const ComplexVector& x, double s,
                       ComplexVector& y);

}  // namespace Morvek

#endif
