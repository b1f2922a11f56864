#ifndef QUENVAR_MODELER_CHECKS_PLANEINDEX_H
#define QUENVAR_MODELER_CHECKS_PLANEINDEX_H

// The planes that faces lie on, filed in the order they are first met. A
// face's plane is the first plane filed whose unit normal lies within 1e-6
// of the face's and whose offset lies within the offset tolerance of the
// face's: the plane a walk through the list in order finds first, found
// here through a grid of cells over (normal, offset) in time independent of
// the number of planes.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include <boost/functional/hash.hpp>
#include <vector>

#include "modeler/mesh/BoundaryGeometry.h"

namespace Morvek {
namespace checks {

class PlaneIndex {
public:
    struct Plane {
        boundary::Vec3 normal;
        double offset;
    };

    // Normals closer than this (in length of their difference) are one.
    static constexpr double kNormalTolerance = 1e-6;
    // Up to this many planes, the list is walked through.
    static constexpr std::size_t kWalkedPlanes = 16;

    explicit PlaneIndex(double offsetTolerance) : offsetTolerance_(offsetTolerance)
    {
        // Cells four times as wide as the tolerances, centred on round
        // values (0, 1): a value within a tolerance of another lies in the
        // other's cell or in the one neighbour on the side the other is
        // near the edge of, whatever the rounding of the division.
        cellWidth_ = {{4.0 * kNormalTolerance, 4.0 * kNormalTolerance, 4.0 * kNormalTolerance,
                       offsetTolerance_ > 0.0 ? 4.0 * offsetTolerance_ : 1.0}};
    }

    // Whether the plane (normal, offset) is the filed plane p.
    bool Same(const Plane& p, const boundary::Vec3& normal, double offset) const
    {
        return boundary::Norm(boundary::Difference(p.normal, normal)) < kNormalTolerance &&
               std::fabs(p.offset - offset) <= offsetTolerance_;
    }

    // The index of the face's plane, filing a new plane where none is the
    // same.
    std::size_t Find(const boundary::Vec3& normal, double offset)
    {
        const std::array<double, 4> values = {{normal[0], normal[1], normal[2], offset}};
        Key key{};
        // Per coordinate, the neighbouring cell a plane within the
        // tolerance may lie in (-1, +1), or none (0): a tolerance is a
        // quarter of a cell, and a margin covers the rounding.
        std::array<long long, 4> side{};
        bool gridded = true;
        for (std::size_t c = 0; c < 4; ++c) {
            const double q = values[c] / cellWidth_[c] + 0.5;
            const double cell = std::floor(q);
            // Beyond this the rounding of the division nears a share of a
            // cell (or the value is no number): the whole list is walked.
            gridded = gridded && std::fabs(cell) < 1e12;
            key[c] = gridded ? static_cast<long long>(cell) : 0;
            const double within = q - cell;
            side[c] = within < 0.3 ? -1 : within > 0.7 ? 1 : 0;
        }
        std::size_t found = planes_.size();
        // A few planes are walked through faster than their cells.
        if (gridded && planes_.size() > kWalkedPlanes) {
            // The face's cell and its neighbours on the near sides.
            for (unsigned mask = 0; mask < 16; ++mask) {
                Key at = key;
                bool skip = false;
                for (std::size_t c = 0; c < 4; ++c)
                    if (mask & (1u << c)) {
                        skip = skip || side[c] == 0;
                        at[c] += side[c];
                    }
                if (skip)
                    continue;
                const auto cell = cells_.find(at);
                if (cell == cells_.end())
                    continue;
                for (std::size_t k : cell->second)
                    if (k < found && Same(planes_[k], normal, offset))
                        found = k;
            }
            // A plane off the grid may be the same too.
            for (std::size_t k : offGrid_)
                if (k < found && Same(planes_[k], normal, offset))
                    found = k;
        } else {
            for (std::size_t k = 0; k < planes_.size() && found == planes_.size(); ++k)
                if (Same(planes_[k], normal, offset))
                    found = k;
        }
        if (found == planes_.size()) {
            planes_.push_back(Plane{normal, offset});
            if (gridded)
                cells_[key].push_back(found);
            else
                offGrid_.push_back(found);
        }
        return found;
    }

    const std::vector<Plane>& Planes() const { return planes_; }

private:
    using Key = std::array<long long, 4>;
    struct Hash {
        std::size_t operator()(const Key& k) const { return boost::hash_range(k.begin(), k.end()); }
    };

    double offsetTolerance_;
    std::array<double, 4> cellWidth_;
    std::vector<Plane> planes_;
    std::unordered_map<Key, std::vector<std::size_t>, Hash> cells_;
    std::vector<std::size_t> offGrid_;  // planes filed off the grid
};

}  // namespace checks
}  // namespace Morvek

#endif
