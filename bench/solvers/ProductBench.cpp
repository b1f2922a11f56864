// Bandwidth of the threaded symmetric product against a stream triad
// (a = b + s c) at the same thread count, measured in the same run with the
// repetitions of both interleaved. The matrix is a 27-point node stencil with
// three field components per node and a full 3x3 block per node pair, about
// the rows of the order-2 waveguide (41 stored entries per row, 1.5 million
// unknowns), prepared as the solver prepares a large system: in its
// bandwidth-reducing order. Prints the product's bandwidth, counting every
// byte it moves, as a ratio of the triad's (1 = as fast as memory allows).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <complex>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../Triad.h"
#include "solvers/CSRMatrix.h"
#include "solvers/EquationOrder.h"
#include "solvers/ParallelProducts.h"

namespace {

using Complex = std::complex<double>;
using Morvek::CSRMatrix;

constexpr int kGrid = 80;  // nodes per direction: 3 * 80^3 = 1.536 million unknowns
constexpr int kThreads[] = {1, 8};

struct Problem {
  std::unique_ptr<Morvek::SymmetricProduct> product[9];  // by thread count
  std::vector<Complex> x, y;
};

// Upper triangle of the stencil, numbered node by node as the modeler
// numbers equations.
CSRMatrix<Complex> Stencil() {
  CSRMatrix<Complex> A;
  const int g = kGrid, n = 3 * g * g * g;
  A.Resize(n);
  auto node = [g](int i, int j, int k) { return (k * g + j) * g + i; };
  for (int k = 0; k < g; ++k)
    for (int j = 0; j < g; ++j)
      for (int i = 0; i < g; ++i) {
        const int a = node(i, j, k);
        for (int dk = -1; dk <= 1; ++dk)
          for (int dj = -1; dj <= 1; ++dj)
            for (int di = -1; di <= 1; ++di) {
              const int ii = i + di, jj = j + dj, kk = k + dk;
              if (ii < 0 || jj < 0 || kk < 0 || ii >= g || jj >= g || kk >= g) continue;
              const int b = node(ii, jj, kk);
              if (b < a) continue;
              for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) {
                  const int row = 3 * a + r, col = 3 * b + c;
                  if (col < row) continue;
                  A.At(row, col) += Complex(row == col ? 6.0 : -1.0 / (1 + r + c), 0.01 * c);
                }
            }
      }
  return A;
}

Problem& Shared() {
  static std::unique_ptr<Problem> problem = [] {
    auto p = std::make_unique<Problem>();
    CSRMatrix<Complex> A = Stencil();
    const std::vector<std::uint32_t> order = Morvek::BandwidthReducingOrder(A.GetPacked());
    // The last product takes the matrix: one copy less at the peak.
    p->product[1] = std::make_unique<Morvek::SymmetricProduct>(
        static_cast<const CSRMatrix<Complex>&>(A), 1, order);
    p->x.assign(A.Size(), Complex(1.0, -0.5));
    p->product[8] = std::make_unique<Morvek::SymmetricProduct>(
        A, 8, order, Morvek::SymmetricProduct::TakeMatrix());
    p->y.assign(p->x.size(), Complex(0.0, 0.0));
    return p;
  }();
  return *problem;
}

// Bytes one product moves, as the product counts them: the stored entries
// (column and value), the row offsets, one read of x and one write of y, the
// per-thread buffers, each entry written once and read once, and the
// product's own small tables.
double ProductBytes(const Morvek::SymmetricProduct& product) { return product.MovedBytes(); }

void BM_SymmetricProduct(benchmark::State& state) {
  Problem& p = Shared();
  const Morvek::SymmetricProduct& product = *p.product[state.range(0)];
  for (auto _ : state) {
    product.Multiply(p.x, p.y);
    benchmark::DoNotOptimize(p.y.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ProductBytes(product)));
}

void BM_Triad(benchmark::State& state) {
  static Triad triad;
  const int threads = static_cast<int>(state.range(0));
  for (auto _ : state) triad.Run(threads);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * triad.Bytes()));
}

// Best real time per iteration over the repetitions, by name: the least
// disturbed by other load.
class BestRealTimes : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        const double real = run.real_accumulated_time / static_cast<double>(run.iterations);
        auto found = seconds.find(run.benchmark_name());
        if (found == seconds.end() || real < found->second) seconds[run.benchmark_name()] = real;
      }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
};

}  // namespace

BENCHMARK(BM_SymmetricProduct)->Arg(1)->Arg(8)->UseRealTime()
    ->Unit(benchmark::kMillisecond)->MinTime(0.2)->Repetitions(7);
BENCHMARK(BM_Triad)->Arg(1)->Arg(8)->UseRealTime()
    ->Unit(benchmark::kMillisecond)->MinTime(0.2)->Repetitions(7);

int main(int argc, char** argv) {
  // The repetitions of the product and the triad take turns, so that the
  // load of the machine falls on both alike.
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  Problem& p = Shared();
  const Morvek::SymmetricProduct& eight = *p.product[8];
  std::printf("matrix: %zu unknowns, %.1f stored entries per row, %.1f MB moved per product "
              "at 8 threads (%.1f MB of it buffers)\n",
              eight.Size(), static_cast<double>(eight.Entries()) / eight.Size(),
              ProductBytes(eight) / 1e6, 2.0 * eight.BufferEntries() * sizeof(Complex) / 1e6);
  BestRealTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);

  auto find = [&](const std::string& name, int t) {
    const std::string prefix = name + "/" + std::to_string(t) + "/";
    for (const auto& entry : times.seconds)
      if (entry.first.compare(0, prefix.size(), prefix) == 0) return entry.second;
    return 0.0;
  };
  std::printf("\n%8s %12s %14s %12s %20s\n", "threads", "product ms", "product GB/s",
              "triad GB/s", "product / triad bw");
  for (int t : kThreads) {
    const double product = find("BM_SymmetricProduct", t), triad = find("BM_Triad", t);
    const double bwProduct = ProductBytes(*p.product[t]) / product / 1e9;
    const double bwTriad = Triad::Bytes() / triad / 1e9;
    std::printf("%8d %12.2f %14.2f %12.2f %20.2f\n", t, product * 1e3, bwProduct, bwTriad,
                bwProduct / bwTriad);
  }
  return 0;
}
