// The modeler's steps beside the periodic pairs: the check of the faces a
// pair ties node by node, and the edge statistics of the elements.

#include "modeler/Modeler.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "modeler/mesh/BoundaryGeometry.h"

namespace Morvek {

void Modeler::CheckTiedFaceSides()
{
    const std::vector<std::array<int, 3> >& faces = checks.stepChecks.boundaryFaces;
    if (faces.empty() || (constraints.GetNodeConstraints(1).empty() && constraints.GetNodeConstraints(2).empty()))
        return;
    // The master node a periodic pair ties a node to, or 0.
    auto tied = [this](int id) {
        for (const std::map<int, int>* map : {&constraints.GetNodeConstraints(1), &constraints.GetNodeConstraints(2)}) {
            const auto master = map->find(id);
            if (master != map->end())
                return master->second;
        }
        return 0;
    };
    auto at = [this](int id) { return boundary::NodeCoordinates(*model, id); };
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const std::array<int, 3>& f = faces[i];
        std::array<int, 3> g{};
        bool all = true;
        for (std::size_t k = 0; k < 3 && all; ++k) {
            g[k] = tied(f[k]);
            all = g[k] != 0 && g[k] != f[k];
        }
        if (!all)
            continue;
        std::array<int, 3> key = g;
        std::sort(key.begin(), key.end());
        const auto found = std::lower_bound(faces.begin(), faces.end(), key);
        if (found == faces.end() || *found != key)
            continue;
        const int ownOpposite = checks.stepChecks.boundaryOpposite[i];
        const int otherOpposite = checks.stepChecks.boundaryOpposite[static_cast<std::size_t>(found - faces.begin())];
        // The pair moves one side rigidly onto the other, which keeps the
        // orientation: the two tetrahedra lie on opposite sides where the
        // signs differ.
        if (!boundary::OnOneSide({at(f[0]), at(f[1]), at(f[2]), at(ownOpposite)},
                                 {at(g[0]), at(g[1]), at(g[2]), at(otherOpposite)}))
            continue;
        std::array<int, 4> first = {{f[0], f[1], f[2], ownOpposite}};
        std::array<int, 4> second = {{key[0], key[1], key[2], otherOpposite}};
        std::sort(first.begin(), first.end());
        std::sort(second.begin(), second.end());
        String message;
        message << "PBC: the tetrahedra of " << boundary::NodeIdsText(first.data(), 4) << " and of "
                << boundary::NodeIdsText(second.data(), 4) << " lie on the same side of the slave face of "
                << boundary::NodeIdsText(f.data(), 3) << " and of its master face of "
                << boundary::NodeIdsText(key.data(), 3)
                << " once the periodic pair moves the one onto the other: the two sides overlap across "
                   "the pair (is a node misplaced?)";
        throw std::invalid_argument(message);
    }
}

}  // namespace Morvek
