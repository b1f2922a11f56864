#include "solvers/VectorKernels.h"

#include <cstddef>

namespace Morvek {

double SquaredNorm(const ComplexVector& v) {
  double sum = 0.0;
  for (const auto& c : v) sum += c.real() * c.real() + c.imag() * c.imag();
  return sum;
}

std::complex<double> Dot(const ComplexVector& u, const ComplexVector& v) {
  std::complex<double> sum(0.0, 0.0);
  for (std::size_t i = 0; i < u.size(); ++i) sum += u[i] * v[i];
  return sum;
}

std::complex<double> ConjugateDot(const ComplexVector& u, const ComplexVector& v) {
  std::complex<double> sum(0.0, 0.0);
  for (std::size_t i = 0; i < u.size(); ++i) sum += u[i] * std::conj(v[i]);
  return sum;
}

void AddVector(const ComplexVector& x, ComplexVector& y) {
  for (std::size_t i = 0; i < y.size(); ++i) y[i] += x[i];
}

void SubtractFrom(const ComplexVector& x, ComplexVector& y) {
  for (std::size_t i = 0; i < y.size(); ++i) y[i] = x[i] - y[i];
}

void Axpy(std::complex<double> a, const ComplexVector& x, ComplexVector& y) {
  for (std::size_t i = 0; i < y.size(); ++i) y[i] += a * x[i];
}

void Xpay(const ComplexVector& x, std::complex<double> a, ComplexVector& y) {
  for (std::size_t i = 0; i < y.size(); ++i) y[i] = x[i] + a * y[i];
}

void ScaleInto(double s, const ComplexVector& v, ComplexVector& out) {
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = s * v[i];
}

void AxpyReal(double s, const ComplexVector& x, ComplexVector& y) {
  for (std::size_t i = 0; i < y.size(); ++i) y[i] += s * x[i];
}

void ScaleInPlace(double s, ComplexVector& v) {
  for (auto& c : v) c *= s;
}

void LinearCombination(std::complex<double> a, const ComplexVector& x, double s,
                       ComplexVector& y) {
  for (std::size_t i = 0; i < y.size(); ++i) y[i] = a * x[i] + s * y[i];
}

}  // namespace Morvek
