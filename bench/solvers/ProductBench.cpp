// Throughput of the threaded symmetric product on a 3D 7-point stencil with
// three field components per node, against a plain threaded copy of the same
// amount of data. Prints speed-ups and the ratio of copy bandwidth to product
// bandwidth (1 = as fast as memory allows) measured in the same run.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <complex>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "solvers/CSRMatrix.h"
#include "solvers/ParallelProducts.h"

namespace {

using Complex = std::complex<double>;
using Morvek::CSRMatrix;

constexpr int kGrid = 80;  // nodes per direction: 3 * 80^3 = 1.536 million unknowns
constexpr int kThreads[] = {1, 2, 4, 8};

struct Problem {
  CSRMatrix<Complex> A;
  std::vector<Complex> x, y;
  std::size_t entries = 0;
  std::size_t bytes = 0;  // matrix storage plus one read of x and one write of y
  std::vector<char> copyFrom, copyTo;
};

// Upper triangle of a 7-point node stencil with a full 3x3 block per node
// pair, numbered node by node as the modeler numbers equations.
std::unique_ptr<Problem> Build() {
  auto p = std::make_unique<Problem>();
  const int g = kGrid, nodes = g * g * g, n = 3 * nodes;
  p->A.Resize(n);
  auto node = [g](int i, int j, int k) { return (k * g + j) * g + i; };
  for (int k = 0; k < g; ++k)
    for (int j = 0; j < g; ++j)
      for (int i = 0; i < g; ++i) {
        const int a = node(i, j, k);
        int neighbours[4] = {a, -1, -1, -1};
        if (i + 1 < g) neighbours[1] = node(i + 1, j, k);
        if (j + 1 < g) neighbours[2] = node(i, j + 1, k);
        if (k + 1 < g) neighbours[3] = node(i, j, k + 1);
        for (int b : neighbours) {
          if (b < 0) continue;
          for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
              const int row = 3 * a + r, col = 3 * b + c;
              if (col < row) continue;
              p->A.At(row, col) += Complex(row == col ? 6.0 : -1.0 / (1 + r + c), 0.01 * c);
            }
        }
      }
  for (int i = 0; i < n; ++i) p->entries += p->A.GetRow(i).size();
  p->x.assign(n, Complex(1.0, -0.5));
  p->y.assign(n, Complex(0.0, 0.0));
  // Columns and values per entry, one row offset per row.
  p->bytes = p->entries * (sizeof(std::uint32_t) + sizeof(Complex)) +
             (n + 1) * sizeof(std::size_t) + 2 * n * sizeof(Complex);
  p->copyFrom.assign(p->bytes / 2, 1);
  p->copyTo.assign(p->bytes / 2, 0);
  return p;
}

Problem& Shared() {
  static std::unique_ptr<Problem> problem = Build();
  return *problem;
}

void BM_SymmetricProduct(benchmark::State& state) {
  Problem& p = Shared();
  const int threads = static_cast<int>(state.range(0));
  // Prepared once, as the solvers prepare it for a solve.
  const Morvek::SymmetricProduct product(p.A, threads);
  for (auto _ : state) {
    product.Multiply(p.x, p.y);
    benchmark::DoNotOptimize(p.y.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.bytes));
}

// Copies half the product's data volume, so that read plus write traffic
// equals the bytes the product has to move at least.
void BM_Copy(benchmark::State& state) {
  Problem& p = Shared();
  const int threads = static_cast<int>(state.range(0));
  const std::size_t size = p.copyFrom.size();
  for (auto _ : state) {
#pragma omp parallel num_threads(threads)
    {
      const std::size_t t = omp_get_thread_num(), team = omp_get_num_threads();
      const std::size_t from = size * t / team, to = size * (t + 1) / team;
      std::memcpy(p.copyTo.data() + from, p.copyFrom.data() + from, to - from);
    }
    benchmark::DoNotOptimize(p.copyTo.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * size));
}

// Collects the best real time per iteration over the repetitions of every
// benchmark, by name.
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        // The best repetition: the least disturbed by other load.
        const double count = static_cast<double>(run.iterations);
        const double real = run.real_accumulated_time / count;
        auto found = seconds.find(run.benchmark_name());
        if (found == seconds.end() || real < found->second) {
          seconds[run.benchmark_name()] = real;
          cpuSeconds[run.benchmark_name()] = run.cpu_accumulated_time / count;
        }
      }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
  std::map<std::string, double> cpuSeconds;  // of the calling thread
};

}  // namespace

BENCHMARK(BM_SymmetricProduct)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()
    ->Unit(benchmark::kMillisecond)->MinTime(0.3)->Repetitions(7)->ReportAggregatesOnly(false);
BENCHMARK(BM_Copy)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()
    ->Unit(benchmark::kMillisecond)->MinTime(0.3)->Repetitions(7)->ReportAggregatesOnly(false);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Problem& p = Shared();
  std::printf("matrix: %zu unknowns, %zu stored entries, %.1f MB moved per product\n",
              p.A.Size(), p.entries, p.bytes / 1e6);
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);

  const auto& s = collector.seconds;
  // Run names carry the thread count right after the benchmark's name.
  auto find = [&](const std::string& name, int t, const std::map<std::string, double>& from) {
    const std::string prefix = name + "/" + std::to_string(t) + "/";
    for (const auto& entry : from)
      if (entry.first.compare(0, prefix.size(), prefix) == 0) return entry.second;
    return 0.0;
  };
  auto product = [&](int t) { return find("BM_SymmetricProduct", t, s); };
  auto productCpu = [&](int t) { return find("BM_SymmetricProduct", t, collector.cpuSeconds); };
  auto copy = [&](int t) { return find("BM_Copy", t, s); };
  // The calling thread's CPU time shows how its share of the work shrinks
  // even when other load on the machine delays the team's barrier.
  std::printf("\n%8s %12s %10s %14s %12s %18s %14s\n", "threads", "product ms", "speed-up",
              "product GB/s", "copy GB/s", "copy/product bw", "cpu speed-up");
  for (int t : kThreads) {
    const double bwProduct = p.bytes / product(t) / 1e9;
    const double bwCopy = p.bytes / copy(t) / 1e9;
    std::printf("%8d %12.2f %10.2f %14.2f %12.2f %18.2f %14.2f\n", t, product(t) * 1e3,
                product(1) / product(t), bwProduct, bwCopy, bwCopy / bwProduct,
                productCpu(1) / productCpu(t));
  }
  return 0;
}
