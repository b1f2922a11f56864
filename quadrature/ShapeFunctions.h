#pragma once

#include <vector>

#include "core/Matrix.h"

namespace Morvek {

// Lagrange nodal shape functions of degree 1 to 4 on the reference
// tetrahedron (0,0,0), (1,0,0), (0,1,0), (0,0,1) and the reference triangle
// (0,0), (1,0), (0,1), evaluated at a list of points.
//
// N is resized to one row per shape function (4, 10, 20, 35 on the
// tetrahedron; 3, 6, 10, 15 on the triangle) and one column per entry of x,
// and every entry N(f, p) = N_f(x[p], y[p] (, z[p])) is written by position,
// so nothing of N's former contents survives. y (and z) must hold at least as
// many entries as x; otherwise std::invalid_argument is raised and N is left
// as it was.
//
// Row f belongs to local node f, in the order shared with the elements and
// the mesh: the vertices; the inner nodes of the edges 0-1, 1-2, 2-0, 0-3,
// 1-3, 2-3 (the triangle has the first three), each from its first-named
// vertex towards the second; the inner nodes of the faces 0-1-2, 0-1-3,
// 1-2-3, 0-2-3, each face's node nearest its first-named vertex first; then
// the interior node. The interior nodes of the triangle follow the rule of a
// face.

void CalculateTetraShapeFunctions1(Matrix<double>& N, const std::vector<double>& x,
                                   const std::vector<double>& y, const std::vector<double>& z);
void CalculateTetraShapeFunctions2(Matrix<double>& N, const std::vector<double>& x,
                                   const std::vector<double>& y, const std::vector<double>& z);
void CalculateTetraShapeFunctions3(Matrix<double>& N, const std::vector<double>& x,
                                   const std::vector<double>& y, const std::vector<double>& z);
void CalculateTetraShapeFunctions4(Matrix<double>& N, const std::vector<double>& x,
                                   const std::vector<double>& y, const std::vector<double>& z);

void CalculateTriangleShapeFunctions1(Matrix<double>& N, const std::vector<double>& x,
                                      const std::vector<double>& y);
void CalculateTriangleShapeFunctions2(Matrix<double>& N, const std::vector<double>& x,
                                      const std::vector<double>& y);
void CalculateTriangleShapeFunctions3(Matrix<double>& N, const std::vector<double>& x,
                                      const std::vector<double>& y);
void CalculateTriangleShapeFunctions4(Matrix<double>& N, const std::vector<double>& x,
                                      const std::vector<double>& y);

}  // namespace Morvek
