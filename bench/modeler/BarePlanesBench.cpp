// The planes of the faces a curved surface left bare, as the warning of
// faces without a condition groups them: the walk through the list of
// planes found so far (once per face, quadratic where every face has its own
// plane) against the plane index, on a faceted sphere of n and 4 n faces,
// and on the six planes of a box cut into as many faces (where the walk
// meets few planes). Prints, from the one run, each one's times and its
// growth from n to 4 n (4 for linear growth, 16 for quadratic), and the
// walk's time over the index's.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/BestCpuTimes.h"
#include "modeler/checks/PlaneIndex.h"

namespace {

using Morvek::boundary::Vec3;

struct Entry {
    Vec3 normal;
    double offset;
};

// The faces of a sphere of radius 0.01 m cut into rings x sectors quads of
// two triangles each, as (unit normal with its largest component positive,
// offset).
std::vector<Entry> SphereFaces(int rings)
{
    const double pi = 3.14159265358979323846, radius = 0.01;
    const int sectors = 2 * rings;
    const auto at = [&](int i, int j) {
        const double theta = pi * (i + 0.5) / (rings + 1), phi = 2.0 * pi * j / sectors;
        return Vec3{radius * std::sin(theta) * std::cos(phi), radius * std::sin(theta) * std::sin(phi),
                    radius * std::cos(theta)};
    };
    std::vector<Entry> faces;
    const auto add = [&faces](const Vec3& a, const Vec3& b, const Vec3& c) {
        Vec3 n = Morvek::boundary::Cross(Morvek::boundary::Difference(b, a), Morvek::boundary::Difference(c, a));
        const double length = Morvek::boundary::Norm(n);
        int largest = 0;
        for (int k = 1; k < 3; ++k)
            if (std::fabs(n[k]) > std::fabs(n[largest]))
                largest = k;
        const double scale = (n[largest] < 0.0 ? -1.0 : 1.0) / length;
        for (int k = 0; k < 3; ++k)
            n[k] *= scale;
        faces.push_back({n, Morvek::boundary::Dot(n, a)});
    };
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < sectors; ++j) {
            const Vec3 a = at(i, j), b = at(i + 1, j), c = at(i + 1, (j + 1) % sectors), d = at(i, (j + 1) % sectors);
            add(a, b, c);
            add(a, c, d);
        }
    return faces;
}

// The faces of the six sides of a cube of edge 0.02 m, about as many as the
// sphere's.
std::vector<Entry> BoxFaces(int rings)
{
    std::vector<Entry> faces;
    const std::size_t count = 4 * static_cast<std::size_t>(rings) * static_cast<std::size_t>(rings);
    for (std::size_t k = 0; k < count; ++k) {
        const int side = static_cast<int>(k % 6);
        Vec3 n{0.0, 0.0, 0.0};
        n[static_cast<std::size_t>(side % 3)] = 1.0;
        faces.push_back({n, side < 3 ? 0.0 : 0.02});
    }
    return faces;
}

// The former search: the first plane of the list within the tolerances.
std::size_t WalkPlanes(const std::vector<Entry>& faces, double offsetTolerance)
{
    std::vector<Entry> planes;
    for (const Entry& e : faces) {
        std::size_t k = 0;
        while (k < planes.size() &&
               !(Morvek::boundary::Norm(Morvek::boundary::Difference(planes[k].normal, e.normal)) < 1e-6 &&
                 std::fabs(planes[k].offset - e.offset) <= offsetTolerance))
            ++k;
        if (k == planes.size())
            planes.push_back(e);
    }
    return planes.size();
}

std::size_t IndexPlanes(const std::vector<Entry>& faces, double offsetTolerance)
{
    Morvek::checks::PlaneIndex index(offsetTolerance);
    for (const Entry& e : faces)
        index.Find(e.normal, e.offset);
    return index.Planes().size();
}

const int kSmall = 48, kLarge = 96;  // rings: 2 rings^2 quads, 4 rings^2 faces
const double kOffsetTolerance = 1e-6 * 0.02;  // 1e-6 of the model's extent
std::map<std::string, double> facesOf;

void BM_BarePlanes(benchmark::State& state)
{
    const bool indexed = state.range(0) != 0, box = state.range(2) != 0;
    const std::vector<Entry> faces =
        box ? BoxFaces(static_cast<int>(state.range(1))) : SphereFaces(static_cast<int>(state.range(1)));
    std::size_t planes = 0;
    for (auto _ : state) {
        planes = indexed ? IndexPlanes(faces, kOffsetTolerance) : WalkPlanes(faces, kOffsetTolerance);
        benchmark::DoNotOptimize(planes);
    }
    state.SetLabel(std::string(indexed ? "index" : "walk") + (box ? ", box" : ", sphere"));
    state.counters["faces"] = static_cast<double>(faces.size());
    state.counters["planes"] = static_cast<double>(planes);
}

}  // namespace

BENCHMARK(BM_BarePlanes)
    ->ArgsProduct({{0, 1}, {kSmall, kLarge}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(false);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BestCpuTimes collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    const auto at = [&](int indexed, int rings, int box) {
        const std::string name = "BM_BarePlanes/" + std::to_string(indexed) + "/" + std::to_string(rings) + "/" +
                                 std::to_string(box) + "/repeats:3";
        const auto found = collector.seconds.find(name);
        return found == collector.seconds.end() ? 0.0 : found->second;
    };
    std::printf("\nplanes of bare faces, %d and %d faces (linear growth: 4, quadratic: 16)\n", 4 * kSmall * kSmall,
                4 * kLarge * kLarge);
    for (int box = 0; box < 2; ++box) {
        const double walk1 = at(0, kSmall, box), walk4 = at(0, kLarge, box);
        const double index1 = at(1, kSmall, box), index4 = at(1, kLarge, box);
        if (!(walk1 > 0 && walk4 > 0 && index1 > 0 && index4 > 0))
            continue;
        const char* kind = box ? "box   " : "sphere";
        std::printf("%s walk  %8.2f ms, %8.2f ms: growth %.1f\n", kind, walk1 * 1e3, walk4 * 1e3, walk4 / walk1);
        std::printf("%s index %8.2f ms, %8.2f ms: growth %.1f\n", kind, index1 * 1e3, index4 * 1e3, index4 / index1);
        std::printf("%s walk over index: %.2f at n, %.2f at 4 n\n", kind, walk1 / index1, walk4 / index4);
    }
    return 0;
}
