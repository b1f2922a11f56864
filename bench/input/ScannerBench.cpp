// Scanning time of a data file that is one long token: a run of blanks, a
// block comment or a line comment of N bytes. Prints time(2N) / time(N) for
// each kind, measured in the same run: about 2 when scanning is linear in the
// token's length (4 would be quadratic). The same bytes as short lines of
// blanks are the baseline: a long token that costs a constant multiple of
// the baseline at every length is scanned in linear time, whatever the
// memory hierarchy adds at large sizes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BestCpuTimes.h"
#include "input/InputCScanner.h"
#include "input/InputSemanticValue.h"

namespace {

constexpr long kBase = 4L << 20;  // N = 4 MB
const char* const kKinds[] = {"blanks", "block comment", "line comment", "short lines"};

std::string Text(int kind, long length)
{
  switch (kind) {
    case 0: return "PHASE = 1;" + std::string(length, ' ') + "PHASE = 2;\n";
    case 1: return "/*" + std::string(length, 'c') + "*/\nPHASE = 2;\n";
    case 2: return "//" + std::string(length, 'c') + "\nPHASE = 2;\n";
    default: {
      std::string text(length, ' ');
      for (long i = 63; i < length; i += 64) text[i] = '\n';
      return "PHASE = 1;" + text + "PHASE = 2;\n";
    }
  }
}

// Scans the text to its end; returns the number of tokens.
int Scan(const std::string& text)
{
  std::istringstream in(text);
  std::ostringstream echo;
  InputCScanner scanner(&in, &echo);
  InputSemanticValue value;
  int tokens = 0;
  while (scanner.yylex(&value) != 0) ++tokens;
  return tokens;
}

void BM_ScanLongToken(benchmark::State& state)
{
  const int kind = static_cast<int>(state.range(0));
  const long length = state.range(1);
  const std::string text = Text(kind, length);
  for (auto _ : state) benchmark::DoNotOptimize(Scan(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.SetLabel(kKinds[kind]);
}

}  // namespace

BENCHMARK(BM_ScanLongToken)
    ->ArgsProduct({{0, 1, 2, 3}, {kBase, 2 * kBase, 4 * kBase, 8 * kBase}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(false);

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  BestCpuTimes collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  std::printf("\nscanning time against token length (linear: 2, quadratic: 4)\n");
  auto at = [&](int kind, long length) {
    const std::string name = "BM_ScanLongToken/" + std::to_string(kind) + "/" +
                             std::to_string(length) + "/repeats:5";
    const auto found = collector.seconds.find(name);
    return found == collector.seconds.end() ? 0.0 : found->second;
  };
  for (int kind = 0; kind < 4; ++kind) {
    const double t1 = at(kind, kBase), t2 = at(kind, 2 * kBase), t4 = at(kind, 4 * kBase),
                 t8 = at(kind, 8 * kBase);
    const double b1 = at(3, kBase), b8 = at(3, 8 * kBase);
    if (t1 > 0 && t2 > 0 && t4 > 0 && t8 > 0 && b1 > 0 && b8 > 0)
      std::printf("%-14s N = %ld MB: %6.1f ms; time(2N)/time(N) = %.2f, time(4N)/time(2N) = %.2f, "
                  "time(8N)/time(4N) = %.2f; per byte against short lines: %.2f at N, %.2f at 8N\n",
                  kKinds[kind], kBase >> 20, t1 * 1e3, t2 / t1, t4 / t2, t8 / t4, t1 / b1, t8 / b8);
  }
  return 0;
}
