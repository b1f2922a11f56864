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

    explicit PlaneIndex(double offsetTolerance) : offsetTolerance_(offsetTolerance)
    {
        // Cells twice as wide as the tolerances: two values within a
        // tolerance of each other fall in one cell or in neighbouring ones,
        // whatever the rounding of the division.
        cellWidth_ = {{2.0 * kNormalTolerance, 2.0 * kNormalTolerance, 2.0 * kNormalTolerance,
                       offsetTolerance_ > 0.0 ? 2.0 * offsetTolerance_ : 1.0}};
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
        bool gridded = true;
        for (std::size_t c = 0; c < 4; ++c) {
            const double q = std::floor(values[c] / cellWidth_[c]);
            // Beyond this the cells no longer step by one in double precision
            // (or the value is no number): the whole list is walked.
            gridded = gridded && std::fabs(q) < 1e15;
            key[c] = gridded ? static_cast<long long>(q) : 0;
        }
        std::size_t found = planes_.size();
        if (gridded) {
            for (long long d0 = -1; d0 <= 1; ++d0)
                for (long long d1 = -1; d1 <= 1; ++d1)
                    for (long long d2 = -1; d2 <= 1; ++d2)
                        for (long long d3 = -1; d3 <= 1; ++d3) {
                            const auto cell = cells_.find(Key{{key[0] + d0, key[1] + d1, key[2] + d2, key[3] + d3}});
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
        std::size_t operator()(const Key& k) const
        {
            std::uint64_t h = 1469598103934665603ull;
            for (long long c : k)
                h = (h ^ static_cast<std::uint64_t>(c)) * 1099511628211ull;
            return static_cast<std::size_t>(h);
        }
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
