#ifndef QUENVAR_TESTS_MODELER_GRIDTETRAHEDRA_H
#define QUENVAR_TESTS_MODELER_GRIDTETRAHEDRA_H

// A structured mesh of boxes, each split into six tetrahedra around its
// diagonal from its lowest to its highest corner (neighbouring boxes then
// share the diagonals of their common faces), with the grid lines of each
// axis placed by a function: uniform, graded or refined toward a point.

#include <array>
#include <cstddef>
#include <functional>
#include <vector>

#include "core/Model.h"
#include "modeler/Modeler.h"

namespace gridmesh {

typedef std::array<int, 5> Element;  // four vertex ids, property id

// The position of grid line i of n along an axis.
typedef std::function<double(int i, int n)> Lines;

// Lines 0 .. n over [0, 1], evenly spaced.
inline double Uniform(int i, int n) { return static_cast<double>(i) / n; }

// Lines whose spacing grows by `ratio` from one cell to the next.
inline Lines Graded(double ratio)
{
    return [ratio](int i, int n) {
        double at = 0.0, width = 1.0, total = 0.0;
        for (int k = 0; k < n; ++k) {
            if (k < i)
                at += width;
            total += width;
            width *= ratio;
        }
        return at / total;
    };
}

// Lines graded by `ratio` toward the middle from both ends: the cells
// shrink toward the grid's centre point on every axis.
inline Lines RefinedAtMiddle(double ratio)
{
    return [ratio](int i, int n) {
        const int half = n / 2;
        const Lines outward = Graded(ratio);
        return i <= half ? 0.5 - 0.5 * outward(half - i, half) : 0.5 + 0.5 * outward(i - half, n - half);
    };
}

// Adds the grid's nodes to the model through the modeler, the box of
// n[0] x n[1] x n[2] cells scaled by `size` and moved by `shift`, and
// appends its tetrahedra with the property id.
inline void AddGrid(Morvek::Model& model, Morvek::Modeler& modeler, const std::array<int, 3>& n, const Lines& lines,
                    double size, const std::array<double, 3>& shift, int propertyId, std::vector<Element>& elements)
{
    const int first = static_cast<int>(model.GetNodes().size()) + 1;
    const auto id = [&](int i, int j, int k) { return first + (k * (n[1] + 1) + j) * (n[0] + 1) + i; };
    for (int k = 0; k <= n[2]; ++k)
        for (int j = 0; j <= n[1]; ++j)
            for (int i = 0; i <= n[0]; ++i)
                modeler.GenerateNode(id(i, j, k), shift[0] + size * lines(i, n[0]), shift[1] + size * lines(j, n[1]),
                                     shift[2] + size * lines(k, n[2]));
    // The box's corners by their bits (x 1, y 2, z 4).
    static const int kSplit[6][4] = {{0, 1, 3, 7}, {0, 1, 5, 7}, {0, 2, 3, 7},
                                     {0, 2, 6, 7}, {0, 4, 5, 7}, {0, 4, 6, 7}};
    for (int k = 0; k < n[2]; ++k)
        for (int j = 0; j < n[1]; ++j)
            for (int i = 0; i < n[0]; ++i)
                for (const auto& tetrahedron : kSplit) {
                    Element element{};
                    for (std::size_t v = 0; v < 4; ++v) {
                        const int corner = tetrahedron[v];
                        element[v] = id(i + (corner & 1), j + ((corner >> 1) & 1), k + ((corner >> 2) & 1));
                    }
                    element[4] = propertyId;
                    elements.push_back(element);
                }
}

}  // namespace gridmesh

#endif
