#ifndef QUENVAR_CORE_PHASETIMERS_H
#define QUENVAR_CORE_PHASETIMERS_H

#include <chrono>
#include <cstddef>

namespace Morvek {

// Phases of a run whose wall-clock time is summed up for the benchmarks. The
// program itself never prints them.
enum class Phase {
  ElementMatrices,  // element construction, local matrices and their transforms
  MatrixEntries,    // adding local matrices into the system matrix
  Packing,          // moving the entries into the contiguous form
  Ordering,         // the internal equation order and the product plan
  Products,         // sparse products inside the solver
  VectorKernels,    // dense vector kernels inside the solver
  Solve,            // the whole iterative solve, the above two included
  Count
};

// Sum of seconds and number of timed intervals of each phase since the start
// of the process or the last ResetPhaseTimes. Timers run on the main thread
// only; phases may nest (a product inside a solve counts for both).
struct PhaseTotal {
  double seconds = 0.0;
  std::size_t calls = 0;
  double bytes = 0.0;  // the least memory traffic of the phase, where counted
};
PhaseTotal GetPhaseTime(Phase phase);
void ResetPhaseTimes();
void AddPhaseTime(Phase phase, double seconds);
void AddPhaseBytes(Phase phase, double bytes);

// Adds the time from its construction to its destruction to a phase.
class PhaseTimer {
 public:
  explicit PhaseTimer(Phase phase) : phase_(phase), start_(std::chrono::steady_clock::now()) {}
  ~PhaseTimer() {
    AddPhaseTime(phase_, std::chrono::duration<double>(std::chrono::steady_clock::now() - start_)
                             .count());
  }
  PhaseTimer(const PhaseTimer&) = delete;
  PhaseTimer& operator=(const PhaseTimer&) = delete;

 private:
  Phase phase_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace Morvek

#endif
