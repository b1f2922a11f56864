// The whole program on a waveguide section written by make_waveguide.py, at
// several thread counts. Every run takes a child process of its own, so that
// its peak memory and CPU time are its own. Prints each phase's wall time and
// the cores it kept busy, the whole-run speed-ups, the peak memory and the
// bytes per unknown of the solver's structures, and the product's bandwidth
// against a stream triad at the same thread count, measured in the same
// child right after its run.
//
//   run_bench [--boxes NX NY NZ] [--order N] [--frequencies N] [--ghz F]
//             [--threads 1,2,4,8] [--folder DIR] [--report] [benchmark options]
//
// The default case is the 40 x 20 x 80 box WR-90 section at order 2
// (1,526,119 unknowns) at one frequency (9 GHz; --ghz sets the first).
// With --report every run also prints one line of its figures, key=value,
// for bench/run/versus.py, which runs two builds in interleaved pairs.
// Timings on a shared machine are noisy; the ratios of one run are what to
// compare.
#include <benchmark/benchmark.h>
#include <omp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../Triad.h"
#include "core/PhaseTimers.h"
#include "input/Entry.h"
#include "solvers/ComplexSolver.h"

namespace {

using Morvek::Phase;
using Clock = std::chrono::steady_clock;

struct Settings {
  int boxes[3] = {40, 20, 80};
  int order = 2;
  int frequencies = 1;
  double ghz = 0.0;  // the first frequency; 0 keeps the script's
  bool report = false;
  std::vector<int> threads = {1, 2, 4, 8};
  std::string folder;
};
Settings settings;

constexpr int kPhases = static_cast<int>(Phase::Count);

// What a child sends back through its pipe.
struct ChildReport {
  int status = -1;  // the program's exit status
  double wall = 0.0;
  double cpu = 0.0;  // process CPU seconds of the run, all threads
  Morvek::PhaseTotal phases[kPhases];
  double productBytes = 0.0;  // the least traffic of one product
  std::size_t equations = 0;  // of the last solve
  double triadSeconds = 0.0;  // best stream triad at the run's thread count
};

struct RunResult {
  ChildReport child;
  double cpu = 0.0;       // CPU seconds of the run, all its threads
  double peakBytes = 0.0;
};
std::map<int, RunResult> results;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The equations of the last solve, from the solver's report in run.out.
std::size_t LastProblemSize() {
  std::FILE* in = std::fopen("run.out", "r");
  if (!in) return 0;
  std::size_t size = 0;
  char line[512];
  while (std::fgets(line, sizeof line, in)) std::sscanf(line, "Problem size   : %zu", &size);
  std::fclose(in);
  return size;
}

// Best of a few stream triads at the run's thread count.
double TriadSeconds(int threads) {
  Triad triad;
  double best = 1e30;
  for (int repetition = 0; repetition < 7; ++repetition) {
    const auto t0 = Clock::now();
    triad.Run(threads);
    best = std::min(best, Seconds(Clock::now() - t0));
  }
  return best;
}

std::string CaseFolder(int threads) { return settings.folder + "/" + std::to_string(threads) + "pr"; }

void Generate(int threads) {
  const std::string folder = CaseFolder(threads);
  std::ostringstream command;
  command << "mkdir -p '" << folder << "' && python3 '" << QUENVAR_MAKE_WAVEGUIDE << "' --boxes "
          << settings.boxes[0] << ' ' << settings.boxes[1] << ' ' << settings.boxes[2]
          << " --order " << settings.order << " --threads " << threads << " '" << folder << "'";
  if (std::system(command.str().c_str()) != 0) {
    std::fprintf(stderr, "run_bench: could not write the data set: %s\n", command.str().c_str());
    std::exit(1);
  }
  // The sweep of the first `frequencies` steps: its end lies half a step
  // beyond the last one, as the script writes it.
  const std::string file = folder + "/waveguide.dat";
  std::FILE* in = std::fopen(file.c_str(), "r");
  std::string text;
  for (int c; in && (c = std::fgetc(in)) != EOF;) text += static_cast<char>(c);
  if (in) std::fclose(in);
  const std::size_t at = text.find("SweepFrequency = Sweep(");
  double start = 0, end = 0, step = 0;
  if (at == std::string::npos ||
      std::sscanf(text.c_str() + at, "SweepFrequency = Sweep(%lf, %lf, %lf);", &start, &end,
                  &step) != 3) {
    std::fprintf(stderr, "run_bench: no sweep in %s\n", file.c_str());
    std::exit(1);
  }
  if (settings.ghz > 0) start = 2 * 3.14159265358979323846 * settings.ghz * 1e9;
  char sweep[160];
  std::snprintf(sweep, sizeof sweep, "SweepFrequency = Sweep(%.17g, %.17g, %.17g);", start,
                start + (settings.frequencies - 0.5) * step, step);
  text.replace(at, text.find(';', at) + 1 - at, sweep);
  std::FILE* out = std::fopen(file.c_str(), "w");
  if (!out || std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fclose(out)) {
    std::fprintf(stderr, "run_bench: could not write %s\n", file.c_str());
    std::exit(1);
  }
}

// Runs the program in a child process; false when the child failed.
bool RunChild(int threads, RunResult& result) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(fds[0]);
    ChildReport report;
    if (chdir(CaseFolder(threads).c_str()) == 0 && std::freopen("run.out", "w", stdout) &&
        std::freopen("run.err", "w", stderr)) {
      Morvek::ResetPhaseTimes();
      char program[] = "quenvar", name[] = "waveguide";
      char* argv[] = {program, name, nullptr};
      const auto t0 = Clock::now();
      const double cpu0 = Morvek::ProcessCpuSeconds();
      report.status = Morvek::Main(2, argv);
      report.wall = Seconds(Clock::now() - t0);
      report.cpu = Morvek::ProcessCpuSeconds() - cpu0;
      std::fflush(stdout);
      for (int p = 0; p < kPhases; ++p) report.phases[p] = Morvek::GetPhaseTime(static_cast<Phase>(p));
      const Morvek::PhaseTotal products = Morvek::GetPhaseTime(Phase::Products);
      report.productBytes = products.bytes / std::max<std::size_t>(1, products.calls);
      report.equations = LastProblemSize();
      report.triadSeconds = TriadSeconds(threads);
    }
    const ssize_t written = write(fds[1], &report, sizeof report);
    _exit(written == static_cast<ssize_t>(sizeof report) ? 0 : 1);
  }
  close(fds[1]);
  ChildReport report;
  std::size_t got = 0;
  while (got < sizeof report) {
    const ssize_t r = read(fds[0], reinterpret_cast<char*>(&report) + got, sizeof report - got);
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  close(fds[0]);
  int status = 0;
  struct rusage usage;
  wait4(pid, &status, 0, &usage);
  if (got != sizeof report || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      report.status != 0)
    return false;
  result.child = report;
  result.cpu = report.cpu;  // the run's, without the triad after it
  result.peakBytes = usage.ru_maxrss * 1024.0;  // kilobytes on Linux
  return true;
}

void BM_WholeRun(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  Generate(threads);
  for (auto _ : state) {
    RunResult result;
    if (!RunChild(threads, result)) {
      state.SkipWithError(("the program failed; see " + CaseFolder(threads) + "/run.*").c_str());
      return;
    }
    state.SetIterationTime(result.child.wall);
    state.counters["cores_busy"] = result.cpu / result.child.wall;
    state.counters["peak_GB"] = result.peakBytes / 1e9;
    results[threads] = result;
  }
}

// One row of the phase table: wall seconds and CPU seconds of all threads.
struct Span {
  double wall = 0.0, cpu = -1.0;  // cpu < 0: not measured
};

const Morvek::PhaseTotal& Of(const ChildReport& r, Phase p) { return r.phases[static_cast<int>(p)]; }

// The phases of a run in order, from its own timers. Phases the timers nest
// are split: the build is the time from the build start's end to the solve
// statement, the checks the time from the solve statement to the solver.
std::vector<std::pair<std::string, Span>> PhaseRows(const RunResult& result) {
  const ChildReport& c = result.child;
  auto whole = [&](Phase p) {
    const Morvek::PhaseTotal& t = Of(c, p);
    return Span{t.seconds, t.cpuAtFirstStart < 0 ? -1.0 : t.cpuSeconds};
  };
  auto between = [&](double wall0, double cpu0, double wall1, double cpu1) {
    return Span{wall1 - wall0, cpu0 < 0 || cpu1 < 0 ? -1.0 : cpu1 - cpu0};
  };
  const Morvek::PhaseTotal &start = Of(c, Phase::BuildStart), &command = Of(c, Phase::SolveCommand),
                           &solve = Of(c, Phase::Solve);
  const Span ordering = whole(Phase::Ordering), products = whole(Phase::Products),
             kernels = whole(Phase::VectorKernels), solver = whole(Phase::Solve);
  Span loop{solver.wall - ordering.wall - products.wall - kernels.wall,
            solver.cpu - ordering.cpu - products.cpu - kernels.cpu};
  const double after = solve.firstStart + solve.seconds;
  return {
      {"reading", whole(Phase::Reading)},
      {"build start", whole(Phase::BuildStart)},
      {"build", between(start.firstStart + start.seconds, start.cpuAtFirstStart + start.cpuSeconds,
                        command.firstStart, command.cpuAtFirstStart)},
      {"  elements", whole(Phase::ElementMatrices)},
      {"  entries", whole(Phase::MatrixEntries)},
      {"packing", whole(Phase::Packing)},
      {"checks", between(command.firstStart, command.cpuAtFirstStart, solve.firstStart,
                         solve.cpuAtFirstStart)},
      {"ordering", ordering},
      {"products", products},
      {"kernels", kernels},
      {"solver loop", loop},
      {"after the solve", Span{c.wall - after, -1.0}},
      {"before the solve", Span{solve.firstStart, solve.cpuAtFirstStart}},
      {"whole run", Span{c.wall, result.cpu}},
  };
}

// The product's bandwidth, counting every byte it moves, and the triad's.
void Bandwidths(const ChildReport& c, double& product, double& triad, double& perCall) {
  const Morvek::PhaseTotal& p = Of(c, Phase::Products);
  perCall = p.seconds / std::max<std::size_t>(1, p.calls);
  product = perCall > 0 ? c.productBytes / perCall / 1e9 : 0.0;
  triad = Triad::Bytes() / c.triadSeconds / 1e9;
}

void PrintSplit() {
  std::printf("\nPhases of the run (wall seconds, and the cores kept busy: CPU over wall):\n");
  std::printf("%-18s", "threads");
  for (const auto& entry : results) std::printf(" %9d %6s", entry.first, "cores");
  std::printf("\n");
  std::vector<std::vector<std::pair<std::string, Span>>> rows;
  for (const auto& entry : results) rows.push_back(PhaseRows(entry.second));
  for (std::size_t k = 0; !rows.empty() && k < rows[0].size(); ++k) {
    std::printf("%-18s", rows[0][k].first.c_str());
    for (const auto& run : rows) {
      const Span& span = run[k].second;
      if (span.cpu >= 0 && span.wall > 0)
        std::printf(" %9.2f %6.2f", span.wall, span.cpu / span.wall);
      else
        std::printf(" %9.2f %6s", span.wall, "-");
    }
    std::printf("\n");
  }
  std::printf(
      "  build: from the build start to the solve statement (elements and entries, the\n"
      "  side files, boundary and port elements); checks: from the solve statement to the\n"
      "  solver; ordering: internal order and product plan; solver loop: the rest of it;\n"
      "  after the solve: field recovery, post-processing and output.\n");
}

void PrintSpeedUps() {
  if (results.empty()) return;
  const double base = results.begin()->second.child.wall;
  const int baseThreads = results.begin()->first;
  std::printf("\nWhole run (speed-up against %d thread%s):\n", baseThreads,
              baseThreads == 1 ? "" : "s");
  std::printf("%8s %10s %10s %12s %10s %12s\n", "threads", "wall s", "speed-up", "cores busy",
              "peak GB", "peak B/unk");
  for (const auto& [threads, r] : results) {
    const ChildReport& c = r.child;
    std::printf("%8d %10.2f %10.2f %12.2f %10.2f %12.0f\n", threads, c.wall, base / c.wall,
                r.cpu / c.wall, r.peakBytes / 1e9,
                r.peakBytes / std::max<std::size_t>(1, c.equations));
  }
}

void PrintProductBound() {
  std::printf("\nProduct against a stream triad at the same thread count (same child, same run;\n"
              "the product's bytes: entries, row offsets, x read, y written, buffers):\n");
  std::printf("%8s %12s %10s %14s %12s %18s\n", "threads", "product ms", "MB moved",
              "product GB/s", "triad GB/s", "product / triad");
  for (const auto& [threads, r] : results) {
    double product = 0, triad = 0, perCall = 0;
    Bandwidths(r.child, product, triad, perCall);
    std::printf("%8d %12.2f %10.1f %14.2f %12.2f %18.2f\n", threads, perCall * 1e3,
                r.child.productBytes / 1e6, product, triad, product / triad);
  }
}

// One line of the run's figures for versus.py: phase=wall/cpu, cpu "-"
// where not measured.
void PrintReport(int threads, const RunResult& r) {
  std::printf("report threads=%d", threads);
  for (const auto& [name, span] : PhaseRows(r)) {
    std::string key = name;
    key.erase(0, key.find_first_not_of(' '));
    for (char& ch : key)
      if (ch == ' ') ch = '_';
    if (span.cpu >= 0)
      std::printf(" %s=%.4f/%.4f", key.c_str(), span.wall, span.cpu);
    else
      std::printf(" %s=%.4f/-", key.c_str(), span.wall);
  }
  double product = 0, triad = 0, perCall = 0;
  Bandwidths(r.child, product, triad, perCall);
  std::printf(" product_GBs=%.3f triad_GBs=%.3f peak_GB=%.4f\n", product, triad, r.peakBytes / 1e9);
}

void PrintMemory() {
  if (results.empty()) return;
  const auto& [threads, r] = *results.rbegin();
  const ChildReport& c = r.child;
  const double n = static_cast<double>(std::max<std::size_t>(1, c.equations));
  // A product moves 20 bytes per stored entry, the row offsets and two
  // vectors.
  const double entries = std::max(0.0, (c.productBytes - 8 * (n + 1) - 32 * n) / 20);  // the buffers counted in
  const double perRow = entries / n;
  std::printf("\nBytes per unknown (%zu unknowns, %.1f stored entries per row, %d threads):\n",
              c.equations, perRow, threads);
  auto line = [](const char* what, double bytes) { std::printf("  %-66s %8.1f\n", what, bytes); };
  line("while assembling: pending entries (24 per entry, before size-class room)", 24 * perRow);
  line("while assembling: queue of row shares (2^20 entries of 24)", 24.0 * (1 << 20) / n);
  line("matrix, and the solve's copy of it: columns and values (20 per entry)", 20 * perRow);
  // Smaller systems are solved in their own numbering and keep no order.
  line("internal order (kept during the solve and for the next one)",
       c.equations >= Morvek::kReorderedSystemSize ? 4 : 0);
  line("solver vectors: b, x, 4 QMR vectors, residual, scaling, work", 9 * 16);
  line("peak resident memory of the whole run", r.peakBytes / n);
}

std::vector<int> ParseList(const char* text) {
  std::vector<int> values;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) values.push_back(std::atoi(item.c_str()));
  return values;
}

// Takes this benchmark's own options out of argv.
void ParseOptions(int& argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--boxes" && i + 3 < argc) {
      for (int k = 0; k < 3; ++k) settings.boxes[k] = std::atoi(argv[++i]);
    } else if (a == "--order" && i + 1 < argc) {
      settings.order = std::atoi(argv[++i]);
    } else if (a == "--frequencies" && i + 1 < argc) {
      settings.frequencies = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--threads" && i + 1 < argc) {
      settings.threads = ParseList(argv[++i]);
    } else if (a == "--ghz" && i + 1 < argc) {
      settings.ghz = std::atof(argv[++i]);
    } else if (a == "--report") {
      settings.report = true;
    } else if (a == "--folder" && i + 1 < argc) {
      settings.folder = argv[++i];
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  if (settings.folder.empty())
    settings.folder = "/tmp/quenvar-run-bench-" + std::to_string(getpid());
}

}  // namespace

int main(int argc, char** argv) {
  ParseOptions(argc, argv);
  for (int t : settings.threads)
    benchmark::RegisterBenchmark("BM_WholeRun", BM_WholeRun)
        ->Arg(t)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
  benchmark::Initialize(&argc, argv);
  std::printf("case: %d x %d x %d boxes, order %d, %d frequenc%s, data sets under %s\n",
              settings.boxes[0], settings.boxes[1], settings.boxes[2], settings.order,
              settings.frequencies, settings.frequencies == 1 ? "y" : "ies",
              settings.folder.c_str());
  benchmark::RunSpecifiedBenchmarks();
  PrintSplit();
  PrintSpeedUps();
  PrintProductBound();
  PrintMemory();
  if (settings.report)
    for (const auto& [threads, result] : results) PrintReport(threads, result);
  return 0;
}
