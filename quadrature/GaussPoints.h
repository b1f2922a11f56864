#pragma once

#include <vector>

namespace Morvek {

// Quadrature rules on the reference triangle (0,0), (1,0), (0,1) and the
// reference tetrahedron (0,0,0), (1,0,0), (0,1,0), (0,0,1): collapsed products
// of one-dimensional Gauss-Jacobi rules with n points per direction, exact for
// every polynomial of total degree up to 2n - 1. Rule n has n^2 points on the
// triangle and n^3 on the tetrahedron.
//
// Each function resizes the caller's vectors to the number of points (in
// argument order, new entries 0.0), writes every entry with the rule's
// constants and returns the number of points. Points lie strictly inside the
// simplex; weights are positive and add up to its measure (1/2 on the
// triangle, 1/6 on the tetrahedron).
//
// Point order, triangle: p = i + n*j with x = a_i, y = (1 - a_i) b_j; i runs
// fastest over the nodes a of the rule for the weight (1 - t) from the
// largest down, j over the Gauss-Legendre nodes b from the smallest up.
// Tetrahedron: p = i + n*j + n*n*k with x = a_i, y = (1 - a_i) b_j,
// z = (1 - a_i)(1 - b_j) c_k; a for the weight (1 - t)^2 and b for (1 - t),
// both from the largest down, c Gauss-Legendre from the smallest up.

int GetTriangleGaussPoints1(std::vector<double>& x, std::vector<double>& y, std::vector<double>& w);
int GetTriangleGaussPoints2(std::vector<double>& x, std::vector<double>& y, std::vector<double>& w);
int GetTriangleGaussPoints3(std::vector<double>& x, std::vector<double>& y, std::vector<double>& w);
int GetTriangleGaussPoints4(std::vector<double>& x, std::vector<double>& y, std::vector<double>& w);
int GetTriangleGaussPoints5(std::vector<double>& x, std::vector<double>& y, std::vector<double>& w);
int GetTriangleGaussPoints6(std::vector<double>& x, std::vector<double>& y, std::vector<double>& w);
int GetTriangleGaussPoints7(std::vector<double>& x, std::vector<double>& y, std::vector<double>& w);
int GetTriangleGaussPoints8(std::vector<double>& x, std::vector<double>& y, std::vector<double>& w);
int GetTriangleGaussPoints9(std::vector<double>& x, std::vector<double>& y, std::vector<double>& w);
int GetTriangleGaussPoints10(std::vector<double>& x, std::vector<double>& y, std::vector<double>& w);
int GetTriangleGaussPoints11(std::vector<double>& x, std::vector<double>& y, std::vector<double>& w);
int GetTriangleGaussPoints12(std::vector<double>& x, std::vector<double>& y, std::vector<double>& w);
int GetTriangleGaussPoints13(std::vector<double>& x, std::vector<double>& y, std::vector<double>& w);

int GetTetraGaussPoints1(std::vector<double>& x, std::vector<double>& y, std::vector<double>& z, std::vector<double>& w);
int GetTetraGaussPoints2(std::vector<double>& x, std::vector<double>& y, std::vector<double>& z, std::vector<double>& w);
int GetTetraGaussPoints3(std::vector<double>& x, std::vector<double>& y, std::vector<double>& z, std::vector<double>& w);
int GetTetraGaussPoints4(std::vector<double>& x, std::vector<double>& y, std::vector<double>& z, std::vector<double>& w);
int GetTetraGaussPoints5(std::vector<double>& x, std::vector<double>& y, std::vector<double>& z, std::vector<double>& w);
int GetTetraGaussPoints6(std::vector<double>& x, std::vector<double>& y, std::vector<double>& z, std::vector<double>& w);
int GetTetraGaussPoints7(std::vector<double>& x, std::vector<double>& y, std::vector<double>& z, std::vector<double>& w);
int GetTetraGaussPoints8(std::vector<double>& x, std::vector<double>& y, std::vector<double>& z, std::vector<double>& w);
int GetTetraGaussPoints9(std::vector<double>& x, std::vector<double>& y, std::vector<double>& z, std::vector<double>& w);
int GetTetraGaussPoints10(std::vector<double>& x, std::vector<double>& y, std::vector<double>& z, std::vector<double>& w);
int GetTetraGaussPoints11(std::vector<double>& x, std::vector<double>& y, std::vector<double>& z, std::vector<double>& w);
int GetTetraGaussPoints12(std::vector<double>& x, std::vector<double>& y, std::vector<double>& z, std::vector<double>& w);
int GetTetraGaussPoints13(std::vector<double>& x, std::vector<double>& y, std::vector<double>& z, std::vector<double>& w);

}  // namespace Morvek
