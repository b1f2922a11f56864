#ifndef QUENVAR_SOLVERS_PARALLELBLOCKS_H
#define QUENVAR_SOLVERS_PARALLELBLOCKS_H

#include <algorithm>
#include <cstddef>
#include <string>

namespace Morvek {

// The parallel steps of the solver and the assembly: loops over fixed blocks,
// so that a result depends on the block split only, never on how many
// threads run the blocks or which thread runs which.
//
// The steps run on a team of the program's own threads: the threads asked
// for, never more than the cores the process may run on (sched_getaffinity)
// whatever the wait settings. The blocks of a step are taken one at a time,
// so a thread that waits for a core holds up no block it has not taken.
// Between steps a waiting thread spins for a short while and then sleeps;
// while other work leaves fewer than half of the team's threads a core of
// their own (counted from the running tasks, again every tenth of a second
// or so), it sleeps at once, as a thread that sleeps gets its core back as
// soon as it is woken; the steps of short vector kernels then run on the
// thread that starts them. Where the environment says how OpenMP's threads
// wait (OMP_WAIT_POLICY, GOMP_SPINCOUNT) the threads wait that way instead,
// and the load is not counted.

// Runs call(context, b) for b = 0 .. blocks - 1 on up to `threads` threads and
// returns when every block is done. An error a block throws, on any thread,
// is raised here once the blocks already taken are done.
void RunBlocksOnTeam(int threads, int blocks, void (*call)(const void*, int), const void* context);

// The threads a step of `threads` blocks would run on now, with the cores
// counted afresh: for reports. Where that is fewer, why is set to the reason
// ("the process may run on 2 cores", or that no more threads could be
// started).
int ThreadsAtWork(int threads, std::string* why = nullptr);

// The threads of a step of `threads` blocks started now that would find a
// core free of other work, from the last count of the load (counted again
// when it is old): cheap enough to ask before every batch of work that only
// pays on more than one thread running at once. 1 inside a step and while
// another thread runs one.
int StepThreadsNow(int threads);

// Runs body(b) for b = 0 .. blocks - 1 in one parallel step of up to
// `threads` threads; returns when every block is done, or raises what a
// block threw.
template <class Body>
void RunBlocks(int threads, int blocks, const Body& body) {
  const int team = std::max(1, std::min(threads, blocks));
  if (team == 1) {
    for (int b = 0; b < blocks; ++b) body(b);
    return;
  }
  RunBlocksOnTeam(team, blocks, [](const void* context, int b) {
    (*static_cast<const Body*>(context))(b);
  }, &body);
}

// Vectors shorter than this run serially whatever the thread count: below it
// the cost of starting the threads outweighs the work.
constexpr std::size_t kParallelKernelLength = 16384;

// The fewest equations a thread of a solve or an assembly is given: a
// smaller system runs on fewer threads than asked for, on one below twice
// this. Each step of a small system is too short to pay for waking the
// threads, and on a busy machine for waiting until every one of them gets
// a core. The blocks follow the threads used, so a system of fewer than
// 2 x 8192 equations gives the results of one thread.
constexpr std::size_t kEquationsPerThread = 8192;

inline int SystemThreads(int threads, std::size_t equations) {
  const std::size_t most = std::max<std::size_t>(1, equations / kEquationsPerThread);
  return threads <= 1 ? 1 : static_cast<int>(std::min<std::size_t>(threads, most));
}

// Number of blocks n entries are split into with the given threads.
inline int KernelBlocks(std::size_t n, int threads) {
  return threads > 1 && n >= kParallelKernelLength ? std::min(threads, 64) : 1;
}

// Vectors shorter than this run their kernels on the starting thread while
// no second core is free of other work: such a step (a fraction of a
// millisecond on one thread) is too short to pay for waking a thread that
// must then wait for a core; a longer one still gains from the threads.
constexpr std::size_t kBusyMachineKernelLength = 262144;

// Runs the blocks of a vector kernel of n entries on the team, or on this
// thread where it is short and no second core is free. The blocks are the
// same either way, and so are the results.
template <class Body>
void RunKernelBlocks(std::size_t n, int blocks, const Body& body) {
  if (n < kBusyMachineKernelLength && StepThreadsNow(blocks) <= 1) {
    for (int b = 0; b < blocks; ++b) body(b);
    return;
  }
  RunBlocks(blocks, blocks, body);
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
  RunKernelBlocks(n, blocks, [&](int b) {
    body(KernelBlockStart(n, blocks, b), KernelBlockStart(n, blocks, b + 1));
  });
}

// Sum of body(begin, end) over the blocks of [0, n), added in block order.
template <class T, class Body>
T SumOverBlocks(std::size_t n, int threads, Body body) {
  const int blocks = KernelBlocks(n, threads);
  if (blocks == 1) return body(std::size_t(0), n);
  T partial[64];
  RunKernelBlocks(n, blocks, [&](int b) {
    partial[b] = body(KernelBlockStart(n, blocks, b), KernelBlockStart(n, blocks, b + 1));
  });
  T sum = partial[0];
  for (int b = 1; b < blocks; ++b) sum += partial[b];
  return sum;
}

}  // namespace Morvek

#endif
