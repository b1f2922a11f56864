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
