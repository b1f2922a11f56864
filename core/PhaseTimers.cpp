/*
 * Sums wall and CPU time per phase in one table indexed by the phase's number. A timer reads the
 * clocks when built and adds the differences to its phase's row when stopped; resetting clears the
 * rows and moves the marks from which first starts are measured. Table and marks are shared
 * without a lock.
 */
#include "core/PhaseTimers.h"

#include <ctime>

namespace Morvek {

namespace {

PhaseTotal totals[static_cast<int>(Phase::Count)];
std::chrono::steady_clock::time_point resetAt = std::chrono::steady_clock::now();
double cpuAtReset = 0.0;

double Since(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

}  // namespace

double ProcessCpuSeconds() {
  timespec t{};
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0) return 0.0;
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

PhaseTotal GetPhaseTime(Phase phase) { return totals[static_cast<int>(phase)]; }

// A timer still running across a reset later adds its whole interval, the part before the reset
// included.
void ResetPhaseTimes() {
  for (PhaseTotal& t : totals) t = PhaseTotal();
  resetAt = std::chrono::steady_clock::now();
  cpuAtReset = ProcessCpuSeconds();
}

void AddPhaseBytes(Phase phase, double bytes) { totals[static_cast<int>(phase)].bytes += bytes; }

PhaseTimer::PhaseTimer(Phase phase, CpuClock clock)
    : phase_(phase),
      clock_(clock),
      start_(std::chrono::steady_clock::now()),
      cpuStart_(clock == CpuClock::Process ? ProcessCpuSeconds() : 0.0) {
  PhaseTotal& t = totals[static_cast<int>(phase_)];
  if (t.firstStart < 0.0) {
    t.firstStart = Since(resetAt, start_);
    // A OneThread timer holds 0 in cpuStart_, so the process clock is read here, once per phase
    // between resets.
    t.cpuAtFirstStart = (clock == CpuClock::Process ? cpuStart_ : ProcessCpuSeconds()) - cpuAtReset;
  }
}

void PhaseTimer::Stop() {
  if (!running_) return;
  running_ = false;
  PhaseTotal& t = totals[static_cast<int>(phase_)];
  const double wall = Since(start_, std::chrono::steady_clock::now());
  t.seconds += wall;
  t.cpuSeconds += clock_ == CpuClock::Process ? ProcessCpuSeconds() - cpuStart_ : wall;
  ++t.calls;
}

}  // namespace Morvek
