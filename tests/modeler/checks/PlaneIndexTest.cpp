// The plane index against the walk through the list of planes it replaces:
// each face's plane is the first filed plane within the tolerances, on
// chains of planes spaced about the tolerances apart (where the first match
// and the nearest differ) and on cell boundaries.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include "modeler/checks/PlaneIndex.h"

namespace {

using Morvek::boundary::Vec3;
using Morvek::checks::PlaneIndex;

struct Entry {
    Vec3 normal;
    double offset;
};

// The walk through the list in order, as the bare-face warning grouped its
// planes before the index.
std::vector<std::size_t> WalkedPlanes(const std::vector<Entry>& entries, double offsetTolerance)
{
    std::vector<Entry> planes;
    std::vector<std::size_t> of;
    for (const Entry& e : entries) {
        std::size_t k = 0;
        while (k < planes.size() &&
               !(Morvek::boundary::Norm(Morvek::boundary::Difference(planes[k].normal, e.normal)) < 1e-6 &&
                 std::fabs(planes[k].offset - e.offset) <= offsetTolerance))
            ++k;
        if (k == planes.size())
            planes.push_back(e);
        of.push_back(k);
    }
    return of;
}

std::vector<std::size_t> IndexedPlanes(const std::vector<Entry>& entries, double offsetTolerance)
{
    PlaneIndex index(offsetTolerance);
    std::vector<std::size_t> of;
    for (const Entry& e : entries)
        of.push_back(index.Find(e.normal, e.offset));
    return of;
}

Vec3 Unit(double x, double y, double z)
{
    const double n = std::sqrt(x * x + y * y + z * z);
    return {x / n, y / n, z / n};
}

TEST(PlaneIndexTest, FindsTheFirstFiledPlaneWithinTheTolerancesAsTheWalkDid)
{
    struct Case {
        const char* name;
        double offsetTolerance;
        double normalStep;  // spacing of the normals along a chain
        double offsetStep;  // spacing of the offsets
        double offsetOrigin;
    };
    const Case cases[] = {
        {"offsets about the tolerance apart", 1e-6, 0.0, 0.7e-6, 0.0},
        {"normals about the tolerance apart", 1e-6, 0.6e-6, 0.0, 0.25},
        {"both, far from the origin", 1e-9, 0.45e-6, 0.55e-9, 1e3},
        {"exact offsets (a model of no extent)", 0.0, 0.0, 0.0, 2.0},
        {"offsets just within the tolerance apart", 1e-6, 0.0, 0.95e-6, 0.3},
        {"normals just within the tolerance apart", 1e-6, 0.8e-6, 0.0, 0.0},
        {"cell boundaries", 1e-6, 2e-6, 2e-6, -4e-6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(7);
        std::uniform_int_distribution<int> step(0, 40);
        std::vector<Entry> entries;
        // Chains whose neighbours are each within the tolerances and whose
        // ends are not, met in a shuffled order, so that a face is near
        // several filed planes.
        for (int chain = 0; chain < 6; ++chain)
            for (int k = 0; k < 400; ++k) {
                const int s = step(random);
                const double t = c.normalStep * s;
                entries.push_back({Unit(1.0, t + chain * 0.1, 0.5 * t), c.offsetOrigin + c.offsetStep * s});
            }
        EXPECT_EQ(IndexedPlanes(entries, c.offsetTolerance), WalkedPlanes(entries, c.offsetTolerance));
    }
}

TEST(PlaneIndexTest, OffsetsBeyondTheGridAreWalkedAndStillMeetTheGriddedPlanes)
{
    const double tolerance = 1e-12;
    const double edge = (1e12 - 0.5) * 4.0 * tolerance;  // where the grid of cells a quarter tolerance wide stops
    std::vector<Entry> entries;
    // Enough other planes first that the index looks faces up in its cells.
    for (int k = 0; k < 40; ++k)
        entries.push_back({Unit(1.0, 0.01 * k, 0.0), 0.0});
    for (int k = 0; k < 50; ++k)
        entries.push_back({Unit(0.0, 0.0, 1.0), edge + (3 - k % 7) * 0.4 * tolerance});
    entries.push_back({Unit(0.0, 0.0, 1.0), std::nan("")});
    entries.push_back({Unit(0.0, 0.0, 1.0), std::nan("")});
    EXPECT_EQ(IndexedPlanes(entries, tolerance), WalkedPlanes(entries, tolerance));
}

}  // namespace
