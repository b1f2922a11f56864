/*
 * Scales, adds and normalises vectors and fetches node positions; HasLength is the test to make
 * before Unit, which divides by the length unchecked.
 */
#ifndef QUENVAR_MODELER_WALLS_WALLVECTORS_H
#define QUENVAR_MODELER_WALLS_WALLVECTORS_H

// Small vector helpers shared by the files of the faceted walls.

#include <cmath>

#include "core/Model.h"
#include "modeler/mesh/BoundaryGeometry.h"

namespace Morvek {
namespace boundary {

inline Vec3 Scaled(double s, const Vec3& v)
{
    return {s * v[0], s * v[1], s * v[2]};
}

inline void AddTo(Vec3& sum, const Vec3& v)
{
    for (int c = 0; c < 3; ++c)
        sum[c] += v[c];
}

// A zero vector gives NaN components (0/0), not a zero vector.
inline Vec3 Unit(const Vec3& v)
{
    const double length = Norm(v);
    return {v[0] / length, v[1] / length, v[2] / length};
}

inline bool HasLength(const Vec3& v)
{
    const double length = Norm(v);
    // NaN already fails the comparison; isfinite also rejects an infinite length.
    return length > 0.0 && std::isfinite(length);
}

inline Vec3 Position(Model& model, int id, const char* what)
{
    return Coordinates(*NodeById(model, id, what));
}

}  // namespace boundary
}  // namespace Morvek

#endif
