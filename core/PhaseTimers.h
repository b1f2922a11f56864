#ifndef QUENVAR_CORE_PHASETIMERS_H
#define QUENVAR_CORE_PHASETIMERS_H

#include <chrono>
#include <cstddef>

namespace Morvek {

// Phases of a run whose wall-clock and CPU times are summed up for the
// benchmarks. The program itself never prints them.
enum class Phase {
  ElementMatrices,  // element construction, local matrices and their transforms
  MatrixEntries,    // adding local matrices into the system matrix
  Packing,          // moving the entries into the contiguous form
  Ordering,         // the internal equation order and the product plan
  Products,         // sparse products inside the solver
  VectorKernels,    // dense vector kernels inside the solver
  Solve,            // the whole iterative solve, the above three included
  Reading,          // the data file's statements up to the build start
  BuildStart,       // fixed degrees of freedom, frames, constraints, numbering
  SolveCommand,     // the solve statement: the checks before the solve, the
                    // solve and the fields recovered from it
  Count
};

// Sums of each phase since the start of the process or the last
// ResetPhaseTimes. Timers run on the main thread only; phases may nest (a
// product inside a solve counts for both). The CPU time is the whole
// process's, all its threads, so CPU over wall time is the cores the phase
// kept busy.
struct PhaseTotal {
  double seconds = 0.0;
  double cpuSeconds = 0.0;
  std::size_t calls = 0;
  double bytes = 0.0;  // the least memory traffic of the phase, where counted
  // When the phase first started, in wall and process CPU seconds since the
  // reset; negative until it starts (and the CPU time where not taken).
  double firstStart = -1.0;
  double cpuAtFirstStart = -1.0;
};
PhaseTotal GetPhaseTime(Phase phase);
void ResetPhaseTimes();
void AddPhaseBytes(Phase phase, double bytes);

// CPU seconds of the whole process so far.
double ProcessCpuSeconds();

// How a timer counts CPU time: from the process clock, or as its wall time
// for the short intervals timed per element, which run on the calling
// thread alone and would cost as much again in reading the process clock (a
// system call).
enum class CpuClock { Process, OneThread };

// Adds the wall and CPU time from its construction to its destruction, or
// to Stop, to a phase.
class PhaseTimer {
 public:
  explicit PhaseTimer(Phase phase, CpuClock clock = CpuClock::Process);
  ~PhaseTimer() { Stop(); }
  // Ends the interval early; later calls do nothing.
  void Stop();
  PhaseTimer(const PhaseTimer&) = delete;
  PhaseTimer& operator=(const PhaseTimer&) = delete;

 private:
  Phase phase_;
  CpuClock clock_;
  bool running_ = true;
  std::chrono::steady_clock::time_point start_;
  double cpuStart_;
};

}  // namespace Morvek

#endif
