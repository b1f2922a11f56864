#ifndef QUENVAR_SOLVERS_PARALLELBLOCKS_H
#define QUENVAR_SOLVERS_PARALLELBLOCKS_H

#include <algorithm>
#include <cstddef>

namespace Morvek {

// The parallel steps of the solver and the assembly: plain OpenMP loops over
// fixed blocks, so that a result depends on the block split only.

// Throws a clear error when the given number of threads cannot be started
// with the OpenMP settings' stack size (the OpenMP runtime would end the
// process instead). Checked once for every new largest count.
void RequireThreads(int threads);

// Runs body(b) for b = 0 .. blocks - 1 in one parallel step of up to
// `threads` threads, block b on thread b % team; returns when every block is
// done. The body must not throw.
template <class Body>
void RunBlocks(int threads, int blocks, const Body& body) {
  const int team = std::max(1, std::min(threads, blocks));
  if (team == 1) {
    for (int b = 0; b < blocks; ++b) body(b);
    return;
  }
  RequireThreads(team);
#pragma omp parallel for num_threads(team) schedule(static, 1)
  for (int b = 0; b < blocks; ++b) body(b);
}

// Vectors shorter than this run serially whatever the thread count: below it
// the cost of starting the threads outweighs the work.
constexpr std::size_t kParallelKernelLength = 16384;

// Number of blocks n entries are split into with the given threads.
inline int KernelBlocks(std::size_t n, int threads) {
  return threads > 1 && n >= kParallelKernelLength ? std::min(threads, 64) : 1;
}

// First entry of block b of `blocks` contiguous blocks of n entries.
inline std::size_t KernelBlockStart(std::size_t n, int blocks, int b) {
  const std::size_t q = n / blocks, r = n % blocks;
  return q * b + std::min<std::size_t>(b, r);
}

// Calls body(begin, end) for every block of [0, n), in parallel.
template <class Body>
void ForEachBlock(std::size_t n, int threads, Body body) {
  const int blocks = KernelBlocks(n, threads);
  if (blocks == 1) {
    body(std::size_t(0), n);
    return;
  }
  RunBlocks(blocks, blocks, [&](int b) {
    body(KernelBlockStart(n, blocks, b), KernelBlockStart(n, blocks, b + 1));
  });
}

// Sum of body(begin, end) over the blocks of [0, n), added in block order.
template <class T, class Body>
T SumOverBlocks(std::size_t n, int threads, Body body) {
  const int blocks = KernelBlocks(n, threads);
  if (blocks == 1) return body(std::size_t(0), n);
  T partial[64];
  RunBlocks(blocks, blocks, [&](int b) {
    partial[b] = body(KernelBlockStart(n, blocks, b), KernelBlockStart(n, blocks, b + 1));
  });
  T sum = partial[0];
  for (int b = 1; b < blocks; ++b) sum += partial[b];
  return sum;
}

}  // namespace Morvek

#endif
