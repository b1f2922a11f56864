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

// The phases timed once per element take no CPU time: the process clock is
// a system call, as long as the element's own work.
bool WithCpu(Phase phase) { return phase != Phase::ElementMatrices && phase != Phase::MatrixEntries; }

}  // namespace

double ProcessCpuSeconds() {
  timespec t{};
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0) return 0.0;
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

PhaseTotal GetPhaseTime(Phase phase) { return totals[static_cast<int>(phase)]; }

void ResetPhaseTimes() {
  for (PhaseTotal& t : totals) t = PhaseTotal();
  resetAt = std::chrono::steady_clock::now();
  cpuAtReset = ProcessCpuSeconds();
}

void AddPhaseBytes(Phase phase, double bytes) { totals[static_cast<int>(phase)].bytes += bytes; }

PhaseTimer::PhaseTimer(Phase phase)
    : phase_(phase),
      start_(std::chrono::steady_clock::now()),
      cpuStart_(WithCpu(phase) ? ProcessCpuSeconds() : 0.0) {
  PhaseTotal& t = totals[static_cast<int>(phase_)];
  if (t.firstStart < 0.0) {
    t.firstStart = Since(resetAt, start_);
    t.cpuAtFirstStart = WithCpu(phase_) ? cpuStart_ - cpuAtReset : -1.0;
  }
}

void PhaseTimer::Stop() {
  if (!running_) return;
  running_ = false;
  PhaseTotal& t = totals[static_cast<int>(phase_)];
  t.seconds += Since(start_, std::chrono::steady_clock::now());
  if (WithCpu(phase_)) t.cpuSeconds += ProcessCpuSeconds() - cpuStart_;
  ++t.calls;
}

}  // namespace Morvek
