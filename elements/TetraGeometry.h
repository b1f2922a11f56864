#ifndef QUENVAR_ELEMENTS_TETRAGEOMETRY_H
#define QUENVAR_ELEMENTS_TETRAGEOMETRY_H

#include <cstddef>
#include <vector>

#include "elements/Element.h"

namespace Morvek {

// Geometry of a tetrahedron given by the first four nodes of an element's
// node list, and the nodal shape-function derivatives of the tetrahedral
// Lagrange elements of degree 1 to 4, straight-sided or curved (degree 2).
namespace Tetra {

typedef Element::GeometryType Nodes;

// Edges and faces of the tetrahedron in the node order of the shape tables.
extern const int Edges[6][2];
extern const int Faces[4][3];

// Number of Lagrange nodes of the given degree: 4, 10, 20, 35.
std::size_t NodeCount(int degree);

// det(P1 - P0, P2 - P0, P3 - P0): positive for positively numbered vertices.
double SignedDeterminant(const Nodes& nodes);

// |det| / 6.
double Volume(const Nodes& nodes);

// Gradients of the four barycentric coordinates, component-major
// (entry 4c + i is dL_i / dx_c). They are the true gradients for either
// numbering of the vertices. Throws std::invalid_argument for a degenerate
// tetrahedron.
void BarycentricGradients(const Nodes& nodes, double gradients[12]);

// Coordinate c (0 = x, 1 = y, 2 = z) of node k - 1 (k counted from 1);
// throws std::out_of_range for an index outside the node list.
double NodeCoordinate(const Nodes& nodes, int k, int c);

// Distance of the point mapped from (xi, eta, zeta) from the line parallel
// to the z axis through (20, 5).
double DistanceToAxis(const Nodes& nodes, double xi, double eta, double zeta);

// Reference coordinates of the nodes of the given degree, in node order.
void NodeLocalCoordinates(int degree, std::vector<double>& xi, std::vector<double>& eta,
                          std::vector<double>& zeta);

// Cartesian derivatives of the degree-k shape functions of a straight-sided
// element at the given reference points, by the chain rule through the
// barycentric gradients. Results are n x P matrices.
void FlatShapeFunctionsDerivatives(int degree, const double gradients[12], Matrix<double>& dx,
                                   Matrix<double>& dy, Matrix<double>& dz,
                                   const std::vector<double>& xi, const std::vector<double>& eta,
                                   const std::vector<double>& zeta);

// Derivatives of the ten quadratic shape functions with respect to the
// reference coordinates, 10 x P matrices.
void QuadraticLocalDerivatives(Matrix<double>& dxi, Matrix<double>& deta, Matrix<double>& dzeta,
                               const std::vector<double>& xi, const std::vector<double>& eta,
                               const std::vector<double>& zeta);

// Signed Jacobian determinants of the isoparametric quadratic map of the ten
// nodes at the given points.
void QuadraticJacobianDeterminants(const Nodes& nodes, std::vector<double>& determinants,
                                   const std::vector<double>& xi, const std::vector<double>& eta,
                                   const std::vector<double>& zeta);

// Cartesian derivatives of the ten quadratic shape functions through the
// inverse Jacobian of the isoparametric map. Throws std::invalid_argument
// where the map is singular.
void QuadraticShapeFunctionsDerivatives(const Nodes& nodes, Matrix<double>& dx,
                                        Matrix<double>& dy, Matrix<double>& dz,
                                        const std::vector<double>& xi,
                                        const std::vector<double>& eta,
                                        const std::vector<double>& zeta);

}  // namespace Tetra
}  // namespace Morvek

#endif
