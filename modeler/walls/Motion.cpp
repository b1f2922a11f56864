// The rigid motions that carry a wall's faces across the seams of a model:
// translations, mirrors, turns about the z axis and their products.

#include "modeler/walls/FacetedWalls.h"

#include <cmath>

#include "modeler/walls/WallVectors.h"

namespace Morvek {
namespace boundary {

// Holds a motion as an orthogonal matrix and a shift, so that translations, mirrors and turns
// chain, invert and compare alike. Points take both parts, directions the matrix alone. Inversion
// transposes the matrix, so it needs a unit mirror normal and a cosine and sine of one angle.
Motion Motion::Identity()
{
    return {{{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}}, {0.0, 0.0, 0.0}};
}

Motion Motion::Translation(const Vec3& shift)
{
    Motion m = Identity();
    m.shift = shift;
    return m;
}

Motion Motion::Mirror(const Vec3& point, const Vec3& n)
{
    // x -> x - 2 ((x - point) . n) n
    Motion m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m.turn[i][j] = (i == j ? 1.0 : 0.0) - 2.0 * n[i] * n[j];
    // For the plane z = 3 the shift is (0, 0, 6), so z = 1 goes to 5.
    m.shift = Scaled(2.0 * Dot(point, n), n);
    return m;
}

Motion Motion::TurnAboutZ(double cosine, double sine)
{
    return {{{{cosine, -sine, 0.0}, {sine, cosine, 0.0}, {0.0, 0.0, 1.0}}}, {0.0, 0.0, 0.0}};
}

Vec3 Motion::Direction(const Vec3& v) const
{
    return {Dot(turn[0], v), Dot(turn[1], v), Dot(turn[2], v)};
}

Vec3 Motion::Point(const Vec3& x) const
{
    Vec3 p = Direction(x);
    AddTo(p, shift);
    return p;
}

Motion Motion::After(const Motion& first) const
{
    Motion m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m.turn[i][j] = turn[i][0] * first.turn[0][j] + turn[i][1] * first.turn[1][j] +
                           turn[i][2] * first.turn[2][j];
    // The first shift is turned too, so the order of the motions matters.
    m.shift = Point(first.shift);
    return m;
}

Motion Motion::Inverse() const
{
    Motion m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m.turn[i][j] = turn[j][i];
    // From x = transposed turn (y - shift); m.turn must be filled before this.
    m.shift = Scaled(-1.0, m.Direction(shift));
    return m;
}

bool Motion::Matches(const Motion& other, double scale) const
{
    const double tolerance = 1e-9;
    for (int i = 0; i < 3; ++i) {
        // Written negated so that a NaN never matches.
        for (int j = 0; j < 3; ++j)
            if (!(std::abs(turn[i][j] - other.turn[i][j]) <= tolerance))
                return false;
        // Shifts are lengths: 1e-6 is allowed at scale 1000, nothing at scale 0.
        if (!(std::abs(shift[i] - other.shift[i]) <= tolerance * scale))
            return false;
    }
    return true;
}

}  // namespace boundary
}  // namespace Morvek
