#include "solvers/ParallelProducts.h"

#include <omp.h>
#include <pthread.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>

namespace Morvek {

namespace {

using Complex = std::complex<double>;

// One thread's private accumulator. It covers the global indices
// [origin, origin + data.size()) and holds zeros outside a product; it grows
// on demand and keeps its storage from one product to the next, so a product
// allocates nothing once the buffers have reached their working size.
struct Accumulator {
  std::vector<Complex> data;
  std::size_t origin = 0;
  std::size_t low = 0;   // lowest index touched in this product
  std::size_t high = 0;  // one past the highest index touched

  // Makes index j addressable; the values held keep their global indices.
  void Cover(std::size_t j, std::size_t n) {
    if (j < origin) {
      const std::size_t grow = std::max(origin - j, std::min(origin, data.size()));
      data.insert(data.begin(), grow, Complex(0.0, 0.0));
      origin -= grow;
    } else {
      const std::size_t need = j - origin + 1;
      const std::size_t size = std::min(std::max(need, 2 * data.size()), n - origin);
      data.resize(size, Complex(0.0, 0.0));
    }
  }
};

// Where a private buffer lies after it has grown.
struct Window {
  Complex* data;
  std::size_t origin, size;
};

// Grows the buffer to cover index j.
__attribute__((noinline)) Window Grow(Accumulator& acc, std::size_t j, std::size_t n) {
  acc.Cover(j, n);
  return Window{acc.data.data(), acc.origin, acc.data.size()};
}

// Buffers of the calling thread, one per team member.
thread_local std::vector<Accumulator> tBuffers;

// The stack size the OpenMP runtime gives its threads: OMP_STACKSIZE, else
// GOMP_STACKSIZE, read as the runtime reads them (a number, in kilobytes
// unless followed by B, K, M or G); 0 when neither is set or readable.
std::size_t OpenMPStackSize() {
  for (const char* name : {"OMP_STACKSIZE", "GOMP_STACKSIZE"}) {
    const char* text = std::getenv(name);
    if (!text) continue;
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno || end == text) return 0;
    while (std::isspace(static_cast<unsigned char>(*end))) ++end;
    int shift = 10;
    if (*end != '\0') {
      switch (std::tolower(static_cast<unsigned char>(*end))) {
        case 'b': shift = 0; break;
        case 'k': shift = 10; break;
        case 'm': shift = 20; break;
        case 'g': shift = 30; break;
        default: return 0;
      }
      ++end;
      while (std::isspace(static_cast<unsigned char>(*end))) ++end;
      if (*end != '\0') return 0;
    }
    if (((value << shift) >> shift) != value) return 0;
    return static_cast<std::size_t>(value << shift);
  }
  return 0;
}

void* WaitAtGate(void* gate) {
  static_cast<std::mutex*>(gate)->lock();
  static_cast<std::mutex*>(gate)->unlock();
  return nullptr;
}

// The OpenMP runtime ends the whole process when it cannot create the threads
// of a team. Before a team larger than any so far is formed, as many threads
// are therefore created here, with the runtime's stack size, and held at
// once; a failure is raised as an error of the run instead. The runtime
// keeps the threads of a team for its later ones, so each size is tried once.
void RequireThreads(int count) {
  thread_local int verified = 1;
  if (count <= verified) return;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  const std::size_t stackSize = OpenMPStackSize();
  if (stackSize) pthread_attr_setstacksize(&attributes, stackSize);
  std::mutex gate;
  gate.lock();
  std::vector<pthread_t> threads;
  int error = 0;
  for (int t = 1; t < count && error == 0; ++t) {
    pthread_t thread;
    error = pthread_create(&thread, &attributes, WaitAtGate, &gate);
    if (error == 0) threads.push_back(thread);
  }
  gate.unlock();
  for (pthread_t thread : threads) pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  if (error != 0)
    throw std::runtime_error("cannot start the " + std::to_string(count) +
                             " threads of the sparse products (" + std::strerror(error) +
                             "); choose fewer threads");
  verified = count;
}

// First row of block t when n rows are split into `teams` contiguous blocks,
// the first n % teams blocks one row longer (the static schedule's split).
inline std::size_t BlockStart(std::size_t n, std::size_t teams, std::size_t t) {
  const std::size_t q = n / teams, r = n % teams;
  return t * q + std::min(t, r);
}

// Complex vectors read as interleaved (re, im) doubles, which the standard
// allows for arrays of std::complex<double>.
inline double* AsDoubles(Complex* p) { return reinterpret_cast<double*>(p); }
inline const double* AsDoubles(const Complex* p) { return reinterpret_cast<const double*>(p); }

// Adds row i of the symmetric product into acc, whose entry 0 holds global
// index origin: the row sum of the stored entries lands in acc_i and every
// entry off the diagonal adds its mirrored contribution a x_i to acc_j. The
// arithmetic is written out on doubles: the library's complex product checks
// for infinities, which costs a call per entry.
template <bool Conjugate>
inline void AddRow(const CSRMatrix<Complex>::Packed& M, const double* __restrict x,
                   std::size_t i, double* __restrict acc, std::size_t origin) {
  const std::size_t k1 = M.start[i + 1];
  const std::uint32_t* __restrict columns = M.columns;
  const double* __restrict values = AsDoubles(M.values);
  const double xr = x[2 * i], xi = x[2 * i + 1];
  double sr = 0.0, si = 0.0;
  for (std::size_t k = M.start[i]; k < k1; ++k) {
    const std::size_t j = columns[k];
    const double ar = values[2 * k];
    const double ai = Conjugate ? -values[2 * k + 1] : values[2 * k + 1];
    const double pr = x[2 * j], pi = x[2 * j + 1];
    sr += ar * pr - ai * pi;  // row sum a x_j
    si += ar * pi + ai * pr;
    if (j != i) {  // mirrored contribution a x_i to y_j
      double* to = acc + 2 * (j - origin);
      to[0] += ar * xr - ai * xi;
      to[1] += ar * xi + ai * xr;
    }
  }
  acc[2 * (i - origin)] += sr;
  acc[2 * (i - origin) + 1] += si;
}

template <bool Conjugate>
void SymmetricProduct(const CSRMatrix<Complex>& A, const std::vector<Complex>& x,
                      std::vector<Complex>& y, int threadCount) {
  const std::size_t n = A.Size();
  if (x.size() < n || y.size() < n)
    throw std::invalid_argument("ParallelSymmetricMultiply: vectors of " +
                                std::to_string(x.size()) + " and " + std::to_string(y.size()) +
                                " entries for a matrix of " + std::to_string(n) + " rows");
  // Entries beyond the matrix are cleared here, the others by the threads.
  std::fill(y.begin() + static_cast<std::ptrdiff_t>(std::min(n, y.size())), y.end(),
            Complex(0.0, 0.0));
  if (n == 0) return;
  const CSRMatrix<Complex>::Packed M = A.GetPacked();  // packs on this thread
  const double* xd = AsDoubles(x.data());
  const int requested = std::max(1, threadCount);
  RequireThreads(requested);
  omp_set_num_threads(requested);
  std::vector<Accumulator>& buffers = tBuffers;
  if (buffers.size() < static_cast<std::size_t>(requested)) buffers.resize(requested);

  int outOfMemory = 0;
#pragma omp parallel
  {
    const std::size_t teams = static_cast<std::size_t>(omp_get_num_threads());
    const std::size_t me = static_cast<std::size_t>(omp_get_thread_num());
    const std::size_t r0 = BlockStart(n, teams, me);
    std::size_t r1 = BlockStart(n, teams, me + 1);
    Accumulator& acc = buffers[me];

    // A single thread accumulates straight into the result; with several,
    // each accumulates into its private buffer, re-anchored at its block
    // start (it holds zeros, so its contents need no moving).
    Complex* buf = y.data();
    std::size_t origin = 0, size = n;
    if (teams == 1) {
      std::fill(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(n), Complex(0.0, 0.0));
    } else {
      acc.origin = r0;
      if (acc.data.size() < r1 - r0) acc.data.resize(r1 - r0, Complex(0.0, 0.0));
      if (acc.data.size() > n - r0) acc.data.resize(n - r0);
      buf = acc.data.data();
      origin = acc.origin;
      size = acc.data.size();
    }
    std::size_t low = r0, high = r1;  // range of indices touched
    try {
      if (teams == 1) {
        for (std::size_t i = r0; i < r1; ++i) AddRow<Conjugate>(M, xd, i, AsDoubles(buf), 0);
      } else {
        for (std::size_t i = r0; i < r1; ++i) {
          const std::uint32_t* first = M.columns + M.start[i];
          const std::uint32_t* last = M.columns + M.start[i + 1];
          // The row's column range; any growth of the buffer happens here,
          // outside the arithmetic loop, so that loop keeps its state in
          // registers.
          std::size_t lo = i, hi = i;
          for (const std::uint32_t* c = first; c != last; ++c) {
            lo = std::min<std::size_t>(lo, *c);
            hi = std::max<std::size_t>(hi, *c);
          }
          if (lo < origin || hi - origin >= size) {
            Window w{buf, origin, size};
            if (lo < w.origin) w = Grow(acc, lo, n);
            if (hi - w.origin >= w.size) w = Grow(acc, hi, n);
            buf = w.data;
            origin = w.origin;
            size = w.size;
          }
          low = std::min(low, lo);
          high = std::max(high, hi + 1);
          AddRow<Conjugate>(M, xd, i, AsDoubles(buf), origin);
        }
      }
    } catch (const std::bad_alloc&) {
      // An exception must not leave the parallel region; it is raised again
      // by the calling thread.
#pragma omp atomic write
      outOfMemory = 1;
    }
    if (teams > 1) {
      acc.low = low;
      acc.high = high;

#pragma omp barrier
      int failed;
#pragma omp atomic read
      failed = outOfMemory;
      if (failed) r1 = r0;  // no reduction of incomplete buffers
      // Each thread sums the entries of its own block over every buffer that
      // reaches into it, starting with its own, which covers the whole block,
      // and zeroes what it consumed.
      for (std::size_t step = 0; step < teams && r1 > r0; ++step) {
        const std::size_t t = (me + step) % teams;
        Accumulator& other = buffers[t];
        const std::size_t from = std::max(r0, other.low);
        const std::size_t to = std::min(r1, other.high);
        if (from >= to) continue;
        Complex* src = other.data.data() + (from - other.origin);
        Complex* dst = y.data() + from;
        const std::size_t count = to - from;
        if (step == 0) {
          for (std::size_t k = 0; k < count; ++k) dst[k] = src[k];
        } else {
          for (std::size_t k = 0; k < count; ++k) dst[k] += src[k];
        }
        std::fill(src, src + count, Complex(0.0, 0.0));
      }
    }
  }
  if (outOfMemory) {
    // Restore the all-zero state of the buffers before reporting.
    for (Accumulator& b : buffers) std::fill(b.data.begin(), b.data.end(), Complex(0.0, 0.0));
    throw std::bad_alloc();
  }
}

}  // namespace

void ParallelSymmetricMultiply(const CSRMatrix<Complex>& A, const std::vector<Complex>& x,
                               std::vector<Complex>& y, int threadCount) {
  SymmetricProduct<false>(A, x, y, threadCount);
}

void ParallelSymmetricConjMultiply(const CSRMatrix<Complex>& A, const std::vector<Complex>& x,
                                   std::vector<Complex>& y, int threadCount) {
  SymmetricProduct<true>(A, x, y, threadCount);
}

}  // namespace Morvek
