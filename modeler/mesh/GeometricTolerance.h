#ifndef QUENVAR_MODELER_MESH_GEOMETRICTOLERANCE_H
#define QUENVAR_MODELER_MESH_GEOMETRICTOLERANCE_H

// How far apart the data may put two places that are meant to be one: a
// node and the plane or the section of its port, two faces of one symmetry
// plane, an edge and its mirror image. The port, wall and symmetry checks of
// the modeler all take it from here.
//
// Coordinates reach the program as decimal numbers that a mesher or a script
// rounded. Written with 7 significant digits, a coordinate of the model's
// largest magnitude M is off by up to half a unit of its 7th digit, and so
// is every other coordinate (smaller ones carry finer units). A point is
// then off by up to that in each of its three coordinates, and a plane
// spanned by three such points is off at a point of its section by up to
// the rounding of its corners, extrapolated over the section: the distances
// of such a model stay below 4 units of the 7th digit of M (0.4 mm at 100 m,
// 40 nm at 0.01 m). Data written with more digits (meshers write 16) round
// less and are held to the same allowance. Data written with fewer digits
// (5 or 6, as some scripts write them) are held to 4 units of their own last
// digit at M: the digits the nodes at hand were written with are the fewest
// that give back each of their coordinates exactly.
//
// A direction taken between two points an edge of length h apart carries
// the rounding of both ends: its angle is off by up to twice the allowance
// over h.
//
// The digits are guessed from the values, and a value that is round because
// it is exact (a grid of 5 mm steps reads as 1 or 2 digits) would widen the
// allowance to millimetres, as would 7 digits taken at 100 m on data written
// with 16. Beyond the allowance of 6 digits at the model's largest
// magnitude, which valid models written with 6 or 7 digits reach whatever
// their edges (a coaxial quarter with 0.15 mm edges, turned and written with
// 6 digits at 1 m or 7 at 10 m, rounds its nodes by 5 % of an edge), no
// allowance exceeds a fiftieth of the shortest edge at the place it is
// applied: data written with fewer digits round their nodes by less than
// that on the meshes they describe, and a node off by more is a mistake.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/Model.h"
#include "core/Node.h"

namespace Morvek {
namespace geometry {

// The significant digits that the allowance takes coordinates to carry.
constexpr int kCarriedDigits = 7;
// Units of the last carried digit that a distance between rounded places
// may take.
constexpr double kRoundingUnits = 4.0;
// The digits whose allowance no edge bounds.
constexpr int kFewestDigits = 6;
// The share of the shortest edge at a place that bounds an allowance beyond
// that of the fewest digits.
constexpr double kEdgeShare = 0.02;

// The unit of the last of `digits` significant digits of a magnitude: at 7
// digits 1e-6 at 1 m to 9.9 m, 1e-4 at 100 m. Zero for a zero magnitude.
inline double CarriedDigitUnit(double magnitude, int digits = kCarriedDigits)
{
    if (!(magnitude > 0.0) || !std::isfinite(magnitude))
        return 0.0;
    return std::pow(10.0, std::floor(std::log10(magnitude)) - (digits - 1));
}

// The allowance at a place whose shortest edge has the given length, in a
// model of the given largest magnitude: at most the larger of the allowance
// of the fewest digits and a share of the edge.
inline double AtEdge(double allowance, double magnitude, double edge)
{
    const double fewest = kRoundingUnits * CarriedDigitUnit(magnitude, kFewestDigits);
    return std::min(allowance, std::max(fewest, kEdgeShare * edge));
}

// How far apart two copies of one point may lie when each is written with 7
// significant digits at the given magnitude (the model's largest): half a
// unit of the 7th digit in each coordinate of each copy, up to sqrt(3) units
// between the copies, taken as 2.
inline double CopiesApart(double magnitude)
{
    return 2.0 * CarriedDigitUnit(magnitude);
}

// The fewest significant digits (1 to `most`) whose decimal rounding of the
// value reads back as the same number: the digits it was written with, or
// `most` where it needs that many or more.
inline int WrittenDigits(double value, int most = 17)
{
    if (value == 0.0 || !std::isfinite(value))
        return 1;
    char text[40];
    for (int digits = 1; digits < most; ++digits) {
        std::snprintf(text, sizeof text, "%.*e", digits - 1, value);
        if (std::strtod(text, nullptr) == value)
            return digits;
    }
    return most;
}

// The value as the command language writes a number: a plain decimal with
// no exponent, rounded to the decimals of the unit (a power of ten), with
// trailing zeros dropped: 0.0225, -0.0003, 11.43, 0 (for a value smaller
// than half the unit, too).
inline std::string PlainDecimal(double value, double unit)
{
    const int decimals =
        unit > 0.0 && unit < 1.0 ? std::min(40, static_cast<int>(std::ceil(-std::log10(unit) - 1e-9))) : 0;
    char text[400];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string written(text);
    if (written.find('.') != std::string::npos) {
        written.erase(written.find_last_not_of('0') + 1);
        if (written.back() == '.')
            written.pop_back();
    }
    return written == "-0" ? std::string("0") : written;
}

// The value as a plain decimal of the given significant digits:
// 0.000000123457 for 1.23457e-7 at six.
inline std::string PlainSignificant(double value, int digits = 6)
{
    return PlainDecimal(value, CarriedDigitUnit(std::fabs(value), digits));
}

// "(x, y, z)" (or the first `count` coordinates) of a point, each as
// PlainDecimal writes it.
template <class Point>
std::string PointText(const Point& point, double unit, int count = 3)
{
    std::string text = "(";
    for (int c = 0; c < count; ++c)
        text += (c ? ", " : "") + PlainDecimal(point[c], unit);
    return text + ")";
}

// The largest coordinate magnitude of the model's nodes.
inline double LargestMagnitude(Model& model)
{
    double largest = 0.0;
    for (const auto& node : model.GetNodes())
        if (node)
            for (int c = 0; c < 3; ++c)
                if (std::isfinite((*node)[c]))
                    largest = std::max(largest, std::fabs((*node)[c]));
    return largest;
}

// The significant digits, at least `digits` and at most 7, that the
// coordinates of these nodes (ids counted from 1) were written with. Only
// nodes read from the data tell: the vertices of faces and elements, not the
// nodes the program creates between them.
template <class Ids>
int CarriedDigits(Model& model, const Ids& ids, int digits = 1)
{
    const auto& nodes = model.GetNodes();
    for (const int id : ids) {
        if (digits >= kCarriedDigits)
            break;
        if (id < 1 || static_cast<std::size_t>(id) > nodes.size() || !nodes[id - 1])
            continue;
        for (int c = 0; c < 3; ++c)
            digits = std::max(digits, WrittenDigits((*nodes[id - 1])[c], kCarriedDigits));
    }
    return std::min(digits, kCarriedDigits);
}

// The geometric tolerance of one model: the distance by which rounding may
// move places that are meant to coincide, and the angle by which it may turn
// a direction along an edge of a given length.
class Tolerance {
public:
    Tolerance() = default;
    explicit Tolerance(double largestMagnitude, int digits = kCarriedDigits)
        : distance_(kRoundingUnits * CarriedDigitUnit(largestMagnitude, digits)), magnitude_(largestMagnitude)
    {
    }
    // The allowance of the digits the given nodes were written with (see
    // CarriedDigits) at the model's largest magnitude.
    template <class Ids>
    static Tolerance OfWrittenNodes(Model& model, const Ids& ids)
    {
        return Tolerance(LargestMagnitude(model), CarriedDigits(model, ids));
    }

    double Distance() const { return distance_; }
    // The allowance at a place whose shortest edge has this length (see
    // AtEdge).
    Tolerance AtEdge(double edge) const
    {
        Tolerance bounded = *this;
        bounded.distance_ = geometry::AtEdge(distance_, magnitude_, edge);
        return bounded;
    }
    // The angle (in radians, as a sine) by which the rounding of both ends
    // may turn the direction of an edge of this length; 1 (any angle) for
    // an edge no longer than the rounding.
    double Angle(double edgeLength) const
    {
        return edgeLength > 2.0 * distance_ ? 2.0 * distance_ / edgeLength : 1.0;
    }

private:
    double distance_ = 0.0;
    double magnitude_ = 0.0;
};

}  // namespace geometry
}  // namespace Morvek

#endif
