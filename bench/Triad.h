#ifndef QUENVAR_BENCH_TRIAD_H
#define QUENVAR_BENCH_TRIAD_H

// The stream triad a := b + s c on arrays far larger than the caches, split
// into one contiguous block per thread of an OpenMP team: the bandwidth the
// machine gives a streaming kernel at a thread count, to set the products
// against. The arrays are first touched by the team, as STREAM does.

#include <omp.h>

#include <cstddef>
#include <memory>

class Triad {
 public:
  static constexpr std::size_t kLength = std::size_t(1) << 24;  // doubles per array, 128 MiB

  Triad() : a_(new double[kLength]), b_(new double[kLength]), c_(new double[kLength]) {
#pragma omp parallel for schedule(static)
    for (std::size_t i = 0; i < kLength; ++i) {
      a_[i] = 0.0;
      b_[i] = 1.0;
      c_[i] = 2.0;
    }
  }

  void Run(int threads) {
    double* __restrict a = a_.get();
    const double* __restrict b = b_.get();
    const double* __restrict c = c_.get();
    const double s = scale_;
#pragma omp parallel for num_threads(threads) schedule(static)
    for (std::size_t i = 0; i < kLength; ++i) a[i] = b[i] + s * c[i];
    scale_ = -scale_;  // keeps the values bounded and the loop from being hoisted
  }

  // Bytes one triad moves, counted as STREAM counts them: two reads and one
  // write per entry.
  static double Bytes() { return 3.0 * sizeof(double) * kLength; }

 private:
  std::unique_ptr<double[]> a_, b_, c_;
  double scale_ = 0.5;
};

#endif
