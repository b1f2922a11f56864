#ifndef QUENVAR_MODELER_CHECKS_CHECKBLOCKS_H
#define QUENVAR_MODELER_CHECKS_CHECKBLOCKS_H

// The blocks the checks of a large mesh split their lists into on the
// team, and the vertex coordinates they read there without touching the
// model's shared nodes from several threads.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "core/Model.h"
#include "modeler/mesh/BoundaryGeometry.h"
#include "solvers/ParallelBlocks.h"

namespace Morvek {
namespace checks {

// The blocks n entries are split into on `threads` threads: a few per
// thread, taken one at a time by the threads that find a core, none much
// smaller than a few thousand entries. What a check finds in them does not
// depend on the split.
inline int RangeBlocks(std::size_t n, int threads)
{
    return threads > 1 ? static_cast<int>(std::min<std::size_t>(4 * std::size_t(threads), n / 4096 + 1)) : 1;
}

// Runs body(begin, end) over the blocks of [0, n) on the team.
template <class Body>
void ForEachRange(std::size_t n, int threads, const Body& body)
{
    const int blocks = RangeBlocks(n, threads);
    RunBlocks(threads, blocks, [&](int b) {
        body(KernelBlockStart(n, blocks, b), KernelBlockStart(n, blocks, b + 1));
    });
}

// How many of the first d entries of the merge of the sorted a[0, na) and
// b[0, nb) come from a: the merge splits there into two independent parts.
template <class T>
std::size_t MergeSplit(const T* a, std::size_t na, const T* b, std::size_t nb, std::size_t d)
{
    std::size_t low = d > nb ? d - nb : 0, high = std::min(d, na);
    while (low < high) {
        const std::size_t i = low + (high - low) / 2;  // i from a, d - i from b
        if (b[d - i - 1] < a[i])
            high = i;
        else
            low = i + 1;
    }
    return low;
}

// Sorts data[0, n) on the team: blocks sorted each, then neighbouring runs
// merged pairwise, every merge cut into parts of about equal length, so
// that all threads stay busy to the last round. The result is the sorted
// list std::sort gives, whatever the blocks, where entries that compare
// equal are alike. `buffer` is room for n entries.
template <class T>
void SortOnTeam(T* data, T* buffer, std::size_t n, int threads)
{
    const int blocks = RangeBlocks(n, threads);
    std::vector<std::size_t> bounds;
    for (int b = 0; b <= blocks; ++b)
        bounds.push_back(KernelBlockStart(n, blocks, b));
    RunBlocks(threads, blocks, [&](int b) {
        std::sort(data + bounds[static_cast<std::size_t>(b)], data + bounds[static_cast<std::size_t>(b) + 1]);
    });
    T* from = data;
    T* to = buffer;
    while (bounds.size() > 2) {
        // Each merge of two runs in parts of at most n / blocks entries.
        struct Part {
            std::size_t begin, middle, end;  // the runs a = [begin, middle), b = [middle, end)
            std::size_t first, last;         // the part's output positions, from begin
        };
        std::vector<Part> parts;
        const std::size_t runs = bounds.size() - 1, most = n / static_cast<std::size_t>(blocks) + 1;
        for (std::size_t r = 0; r < runs; r += 2) {
            const std::size_t begin = bounds[r], middle = bounds[std::min(r + 1, runs)],
                              end = bounds[std::min(r + 2, runs)];
            for (std::size_t d = 0; d < end - begin; d += most)
                parts.push_back(Part{begin, middle, end, d, std::min(end - begin, d + most)});
        }
        RunBlocks(threads, static_cast<int>(parts.size()), [&](int k) {
            const Part& p = parts[static_cast<std::size_t>(k)];
            const T* a = from + p.begin;
            const T* b = from + p.middle;
            const std::size_t na = p.middle - p.begin, nb = p.end - p.middle;
            const std::size_t i0 = MergeSplit(a, na, b, nb, p.first), i1 = MergeSplit(a, na, b, nb, p.last);
            std::merge(a + i0, a + i1, b + (p.first - i0), b + (p.last - i1), to + p.begin + p.first);
        });
        std::swap(from, to);
        std::vector<std::size_t> next;
        for (std::size_t r = 0; r <= runs; r += 2)
            next.push_back(bounds[r]);
        if (next.back() != bounds.back())
            next.push_back(bounds.back());
        bounds.swap(next);
    }
    if (from != data)
        std::copy(from, from + n, data);
}

// The coordinates of every node of the model by id, copied once: read on
// any thread, where the model's nodes are shared pointers whose copies
// every thread would count up and down.
class NodeCoordinateTable {
public:
    NodeCoordinateTable(Model& model, int threads) : model_(model)
    {
        const auto& nodes = model.GetNodes();
        at_.resize(nodes.size());
        ForEachRange(nodes.size(), threads, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                at_[i] = boundary::Coordinates(*nodes[i]);
        });
    }

    // The node of this id (counted from 1); an id of no node raises what
    // the model's lookup raises.
    boundary::Vec3 operator()(int id) const
    {
        if (id < 1 || static_cast<std::size_t>(id) > at_.size())
            return boundary::NodeCoordinates(model_, id);
        return at_[static_cast<std::size_t>(id) - 1];
    }

private:
    Model& model_;  // not owned
    std::vector<boundary::Vec3> at_;
};

}  // namespace checks
}  // namespace Morvek

#endif
