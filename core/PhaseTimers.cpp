#include "core/PhaseTimers.h"

namespace Morvek {

namespace {

PhaseTotal totals[static_cast<int>(Phase::Count)];

}  // namespace

PhaseTotal GetPhaseTime(Phase phase) { return totals[static_cast<int>(phase)]; }

void ResetPhaseTimes() {
  for (PhaseTotal& t : totals) t = PhaseTotal();
}

void AddPhaseTime(Phase phase, double seconds) {
  PhaseTotal& t = totals[static_cast<int>(phase)];
  t.seconds += seconds;
  ++t.calls;
}

void AddPhaseBytes(Phase phase, double bytes) { totals[static_cast<int>(phase)].bytes += bytes; }

}  // namespace Morvek
