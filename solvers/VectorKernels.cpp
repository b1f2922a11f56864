/*
 * Complex vector updates and sums, each written as a loop over a half-open index range [i0, i1)
 * that a block helper calls. Kernels that return a number pass their loop to SumOverBlocks, which
 * combines the partial sums; the others pass theirs to ForEachBlock. An update writes entry i from
 * entries i alone, so disjoint ranges share no written data. The range comes from one operand's
 * size and no length is checked, so the caller must supply the other operands at least that long.
 */
#include "solvers/VectorKernels.h"

#include "core/PhaseTimers.h"
#include "solvers/ParallelBlocks.h"

namespace Morvek {

using Complex = std::complex<double>;

namespace {

// Complex product written out: the library's operator checks for infinities,
// which costs a call per entry; the results agree for finite operands.
inline Complex Mul(const Complex& a, const Complex& b) {
  // Four real products and two sums: (1 + 2i)(3 + 4i) gives 3 - 8 = -5 and 4 + 6 = 10.
  return Complex(a.real() * b.real() - a.imag() * b.imag(),
                 a.real() * b.imag() + a.imag() * b.real());
}

}  // namespace

double SquaredNorm(const ComplexVector& v, int threads) {
  const PhaseTimer timer(Phase::VectorKernels);
  return SumOverBlocks<double>(v.size(), threads, [&](std::size_t i0, std::size_t i1) {
    double sum = 0.0;
    // No square root is taken: an entry 3 + 4i adds 25, so callers wanting the norm take the root
    // themselves.
    for (std::size_t i = i0; i < i1; ++i) sum += v[i].real() * v[i].real() + v[i].imag() * v[i].imag();
    return sum;
  });
}

Complex Dot(const ComplexVector& u, const ComplexVector& v, int threads) {
  const PhaseTimer timer(Phase::VectorKernels);
  return SumOverBlocks<Complex>(u.size(), threads, [&](std::size_t i0, std::size_t i1) {
    Complex sum(0.0, 0.0);
    // Without conjugation terms can cancel: u = v = (1, i) gives 1 - 1 = 0, so a zero result does
    // not imply a zero vector.
    for (std::size_t i = i0; i < i1; ++i) sum += Mul(u[i], v[i]);
    return sum;
  });
}

Complex ConjugateDot(const ComplexVector& u, const ComplexVector& v, int threads) {
  const PhaseTimer timer(Phase::VectorKernels);
  return SumOverBlocks<Complex>(u.size(), threads, [&](std::size_t i0, std::size_t i1) {
    Complex sum(0.0, 0.0);
    // The conjugate falls on v, so swapping the operands conjugates the result: u = i, v = 1 gives
    // i, while u = 1, v = i gives -i.
    for (std::size_t i = i0; i < i1; ++i) sum += Mul(u[i], std::conj(v[i]));
    return sum;
  });
}

void AddVector(const ComplexVector& x, ComplexVector& y, int threads) {
  const PhaseTimer timer(Phase::VectorKernels);
  ForEachBlock(y.size(), threads, [&](std::size_t i0, std::size_t i1) {
    for (std::size_t i = i0; i < i1; ++i) y[i] += x[i];
  });
}

void SubtractFrom(const ComplexVector& x, ComplexVector& y, int threads) {
  const PhaseTimer timer(Phase::VectorKernels);
  ForEachBlock(y.size(), threads, [&](std::size_t i0, std::size_t i1) {
    // The old y is subtracted from x, not the reverse: x = 5, y = 2 leaves 3.
    for (std::size_t i = i0; i < i1; ++i) y[i] = x[i] - y[i];
  });
}

void Axpy(Complex a, const ComplexVector& x, ComplexVector& y, int threads) {
  const PhaseTimer timer(Phase::VectorKernels);
  ForEachBlock(y.size(), threads, [&](std::size_t i0, std::size_t i1) {
    // The factor a is a by-value copy, so it stays fixed even if the caller passes an entry of y.
    for (std::size_t i = i0; i < i1; ++i) y[i] += Mul(a, x[i]);
  });
}

void Xpay(const ComplexVector& x, Complex a, ComplexVector& y, int threads) {
  const PhaseTimer timer(Phase::VectorKernels);
  ForEachBlock(y.size(), threads, [&](std::size_t i0, std::size_t i1) {
    // The right side reads y before the store replaces it: x = 1, a = 2, y = 3 gives 7.
    for (std::size_t i = i0; i < i1; ++i) y[i] = x[i] + Mul(a, y[i]);
  });
}

void ScaleInto(double s, const ComplexVector& v, ComplexVector& out, int threads) {
  const PhaseTimer timer(Phase::VectorKernels);
  // The length of out sets the range; out is not resized, so it must have its final size
  // beforehand.
  ForEachBlock(out.size(), threads, [&](std::size_t i0, std::size_t i1) {
    for (std::size_t i = i0; i < i1; ++i) out[i] = s * v[i];
  });
}

void AxpyReal(double s, const ComplexVector& x, ComplexVector& y, int threads) {
  const PhaseTimer timer(Phase::VectorKernels);
  ForEachBlock(y.size(), threads, [&](std::size_t i0, std::size_t i1) {
    // A real s scales the two parts separately, so the full complex product of Mul is not needed.
    for (std::size_t i = i0; i < i1; ++i) y[i] += s * x[i];
  });
}

void ScaleInPlace(double s, ComplexVector& v, int threads) {
  const PhaseTimer timer(Phase::VectorKernels);
  ForEachBlock(v.size(), threads, [&](std::size_t i0, std::size_t i1) {
    for (std::size_t i = i0; i < i1; ++i) v[i] *= s;
  });
}

void LinearCombination(Complex a, const ComplexVector& x, double s, ComplexVector& y,
                       int threads) {
  const PhaseTimer timer(Phase::VectorKernels);
  ForEachBlock(y.size(), threads, [&](std::size_t i0, std::size_t i1) {
    for (std::size_t i = i0; i < i1; ++i) y[i] = Mul(a, x[i]) + s * y[i];
  });
}

Complex ScaleAndSelfDot(double s, ComplexVector& v, int threads) {
  const PhaseTimer timer(Phase::VectorKernels);
  return SumOverBlocks<Complex>(v.size(), threads, [&](std::size_t i0, std::size_t i1) {
    Complex sum(0.0, 0.0);
    for (std::size_t i = i0; i < i1; ++i) {
      // Scaling comes first, so the sum sees the new entry: s = 2, v = 3 stores 6 and adds 36. As
      // this summing body also writes, each index must be visited exactly once.
      v[i] *= s;
      sum += Mul(v[i], v[i]);
    }
    return sum;
  });
}

double XpayAndSquaredNorm(const ComplexVector& x, Complex a, ComplexVector& y, int threads) {
  const PhaseTimer timer(Phase::VectorKernels);
  return SumOverBlocks<double>(y.size(), threads, [&](std::size_t i0, std::size_t i1) {
    double sum = 0.0;
    for (std::size_t i = i0; i < i1; ++i) {
      y[i] = x[i] + Mul(a, y[i]);
      // Uses the y just stored; keep both expressions identical to those in Xpay and SquaredNorm,
      // or the fused result may round differently.
      sum += y[i].real() * y[i].real() + y[i].imag() * y[i].imag();
    }
    return sum;
  });
}

void LinearCombinationAndAdd(Complex a, const ComplexVector& x, double s, ComplexVector& y,
                             ComplexVector& z, int threads) {
  const PhaseTimer timer(Phase::VectorKernels);
  ForEachBlock(y.size(), threads, [&](std::size_t i0, std::size_t i1) {
    for (std::size_t i = i0; i < i1; ++i) {
      y[i] = Mul(a, x[i]) + s * y[i];
      // Adds the updated y: a = 1, x = 2, s = 3, y = 1, z = 10 gives y = 5, then z = 15. z must be
      // a different vector from y, which this line would otherwise double.
      z[i] += y[i];
    }
  });
}

Complex ScaleEntriesAndDot(const ComplexVector& d, ComplexVector& y, const ComplexVector& u,
                           int threads) {
  const PhaseTimer timer(Phase::VectorKernels);
  return SumOverBlocks<Complex>(y.size(), threads, [&](std::size_t i0, std::size_t i1) {
    Complex sum(0.0, 0.0);
    for (std::size_t i = i0; i < i1; ++i) {
      // d is applied before the product with u: d = 2, y = 3, u = 4 stores 6 and adds 24.
      y[i] *= d[i];
      sum += Mul(u[i], y[i]);
    }
    return sum;
  });
}

}  // namespace Morvek
