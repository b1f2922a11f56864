#ifndef QUENVAR_BENCH_BESTCPUTIMES_H
#define QUENVAR_BENCH_BESTCPUTIMES_H

// A console reporter that also keeps the best time per iteration over the
// repetitions of each benchmark, by name: CPU time of the measuring thread,
// which other load on the machine disturbs least.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class BestCpuTimes : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override
  {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        const double cpu = run.cpu_accumulated_time / static_cast<double>(run.iterations);
        auto found = seconds.find(run.benchmark_name());
        if (found == seconds.end() || cpu < found->second) seconds[run.benchmark_name()] = cpu;
      }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
};

#endif
