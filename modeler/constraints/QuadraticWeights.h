#ifndef QUENVAR_MODELER_CONSTRAINTS_QUADRATICWEIGHTS_H
#define QUENVAR_MODELER_CONSTRAINTS_QUADRATICWEIGHTS_H

#include <vector>

namespace Morvek {

// The weights by which a periodic slave node takes the field of its master
// edge or master triangle: the quadratic Lagrange functions at the slave's
// stored local coordinates. The element mapping and the field recovery use
// the same weights, so that the recovered field obeys the relation that
// the assembled system imposed.

// Edge at parameter t: end at 0, end at 1, middle node.
inline std::vector<double> QuadraticEdgeWeights(double t)
{
    return {(2.0 * (1.0 - t) - 1.0) * (1.0 - t), (2.0 * t - 1.0) * t, 4.0 * t * (1.0 - t)};
}

// Triangle at (xi, eta): vertices 0, 1, 2, then the middle nodes of the
// edges 0-1, 1-2, 2-0.
inline std::vector<double> QuadraticFaceWeights(double xi, double eta)
{
    const double lambda = 1.0 - xi - eta;
    return {(2.0 * lambda - 1.0) * lambda, (2.0 * xi - 1.0) * xi, (2.0 * eta - 1.0) * eta,
            4.0 * lambda * xi, 4.0 * xi * eta, 4.0 * eta * lambda};
}

}  // namespace Morvek

#endif
