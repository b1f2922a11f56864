// The overlap search of the volume elements on structured meshes of n and
// 8 n tetrahedra: uniform, graded 1.28 per cell along each axis, refined
// 1.7 per cell toward the centre, and in two halves a kilometre apart.
// Prints, from the one run, each kind's time at 8 n over its time at n
// divided by 8 log(8 n) / log(n) (about 1 for n log n growth, 8 / log
// growth for quadratic), its time and work (candidate pairs looked at) per
// element against the uniform mesh's.
#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/BestCpuTimes.h"
#include "core/Core.h"
#include "modeler/checks/ElementOverlaps.h"
#include "modeler/Modeler.h"
#include "tests/modeler/GridTetrahedra.h"

namespace {

const char* const kKinds[] = {"uniform", "graded", "refined", "far apart"};
const int kSmall = 16, kLarge = 32;  // cells along each axis

struct Mesh {
    boost::shared_ptr<Morvek::Model> model = boost::make_shared<Morvek::Model>();
    Morvek::Modeler modeler{model};
    std::vector<gridmesh::Element> elements;
};

void Make(int kind, int cells, Mesh& mesh)
{
    const std::array<int, 3> whole = {cells, cells, cells}, half = {cells, cells, cells / 2};
    switch (kind) {
        case 0: gridmesh::AddGrid(*mesh.model, mesh.modeler, whole, gridmesh::Uniform, 0.01, {0, 0, 0}, 1, mesh.elements); break;
        case 1:
            gridmesh::AddGrid(*mesh.model, mesh.modeler, whole, gridmesh::Graded(1.28), 0.01, {0, 0, 0}, 1, mesh.elements);
            break;
        case 2:
            gridmesh::AddGrid(*mesh.model, mesh.modeler, whole, gridmesh::RefinedAtMiddle(1.7), 0.01, {0, 0, 0}, 1,
                              mesh.elements);
            break;
        default:
            gridmesh::AddGrid(*mesh.model, mesh.modeler, half, gridmesh::Uniform, 0.01, {0, 0, 0}, 1, mesh.elements);
            gridmesh::AddGrid(*mesh.model, mesh.modeler, half, gridmesh::Uniform, 0.01, {1000, 0, 0}, 1, mesh.elements);
    }
}

struct Figures {
    double seconds = 0.0;  // best CPU time of one search
    double elements = 0.0;
    double work = 0.0;     // candidate pairs of one search
};
std::map<std::pair<int, int>, Figures> figures;

void BM_OverlapSearch(benchmark::State& state)
{
    const int kind = static_cast<int>(state.range(0)), cells = static_cast<int>(state.range(1));
    Mesh mesh;
    Make(kind, cells, mesh);
    std::size_t tested = 0;
    for (auto _ : state) {
        const auto pairs = Morvek::mesh::OverlappingElements(*mesh.model, mesh.elements, 64, &tested);
        if (!pairs.empty())
            state.SkipWithError("the mesh overlaps itself");
        benchmark::DoNotOptimize(pairs.data());
    }
    Figures& f = figures[{kind, cells}];
    f.elements = static_cast<double>(mesh.elements.size());
    f.work = static_cast<double>(tested);
    state.SetLabel(kKinds[kind]);
    state.counters["elements"] = f.elements;
    state.counters["pairs/element"] = f.work / f.elements;
}

}  // namespace

BENCHMARK(BM_OverlapSearch)
    ->ArgsProduct({{0, 1, 2, 3}, {kSmall, kLarge}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(false);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BestCpuTimes collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    const auto at = [&](int kind, int cells) {
        const std::string name =
            "BM_OverlapSearch/" + std::to_string(kind) + "/" + std::to_string(cells) + "/repeats:3";
        const auto found = collector.seconds.find(name);
        return found == collector.seconds.end() ? 0.0 : found->second;
    };
    std::printf("\noverlap search, %d^3 and %d^3 boxes of six tetrahedra (n log n: 1, quadratic: about %.1f)\n",
                kSmall, kLarge, 8.0 / (std::log(8.0 * 6 * kSmall * kSmall * kSmall) / std::log(6.0 * kSmall * kSmall * kSmall)));
    const double uniformSmall = at(0, kSmall), uniformLarge = at(0, kLarge);
    for (int kind = 0; kind < 4; ++kind) {
        const Figures& small = figures[{kind, kSmall}];
        const Figures& large = figures[{kind, kLarge}];
        const double t1 = at(kind, kSmall), t8 = at(kind, kLarge);
        if (!(t1 > 0 && t8 > 0 && uniformSmall > 0 && uniformLarge > 0 && small.elements > 0 && large.elements > 0))
            continue;
        const double nlogn = (large.elements * std::log(large.elements)) / (small.elements * std::log(small.elements));
        std::printf("%-10s %8.0f elements %7.1f ms, %8.0f elements %7.1f ms: growth over n log n %.2f; "
                    "time per element against uniform %.2f at n, %.2f at 8n; pairs per element %.1f (uniform %.1f)\n",
                    kKinds[kind], small.elements, t1 * 1e3, large.elements, t8 * 1e3, (t8 / t1) / nlogn,
                    (t1 / small.elements) / (uniformSmall / figures[{0, kSmall}].elements),
                    (t8 / large.elements) / (uniformLarge / figures[{0, kLarge}].elements), large.work / large.elements,
                    figures[{0, kLarge}].work / figures[{0, kLarge}].elements);
    }
    return 0;
}
