/*
 * Gives a flat three-node boundary triangle its equation numbers, its closed-form local matrix and
 * a zero right-hand side, without quadrature. The numbering and the matrix both check the corner
 * nodes first. They share one ordering, 3 * c + i for component c at node i.
 */
#include "elements/FarFieldTriangle.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

namespace Morvek {

void RequireCornerNodes(const ElementGeometry* nodes, const char* className) {
  // A null list counts as 0 nodes, and the size test runs first so that the corner lookups stay in
  // range.
  const std::size_t have = nodes ? nodes->size() : 0;
  if (have < 3 || !(*nodes)[0] || !(*nodes)[1] || !(*nodes)[2]) {
    std::ostringstream message;
    message << className << " needs 3 nodes, the node list holds " << have;
    throw std::invalid_argument(message.str());
  }
}

void FillCornerEquationIds(const ElementGeometry* nodes, TriangleIds& ids, const char* className) {
  RequireCornerNodes(nodes, className);
  for (int i = 0; i < 3; ++i) {
    // A node without its degrees of freedom raises, as in the other
    // boundary elements.
    const Node& node = *(*nodes)[i];
    for (int c = 0; c < 3; ++c) ids[3 * c + i] = ComponentEquationId(node, c);
  }
}

// For area 12 the diagonal is 2 and the rest 1; the nine entries sum to 12, the area.
std::array<std::array<double, 3>, 3> FirstOrderTriangleMass(double area) {
  std::array<std::array<double, 3>, 3> M;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) M[i][j] = i == j ? area / 6.0 : area / 12.0;
  return M;
}

void FarFieldTriangle_1st::ComputeRightHandSide(TriangleVector& R) const { R.fill(Complex(0.0, 0.0)); }

void FarFieldTriangle_1st::FillEquationIds(TriangleIds& ids) const {
  FillCornerEquationIds(geometry, ids, "FarFieldTriangle_1st");
}

void FarFieldTriangle_1st::ComputeLocalMatrix(TriangleMatrix& K) const {
  RequireCornerNodes(geometry, "FarFieldTriangle_1st");
  const double A = FlatTriangleArea(*geometry);
  const double h = -((A * angularFrequency) * std::sqrt(7.045789330678206e-6));
  const double d = h / 6.0;
  const double o = h / 12.0;
  // Integer division by 3 gives the component: (4, 5) lies within y and gets o, (4, 1) mixes y and
  // x and is zero.
  for (int r = 0; r < 9; ++r)
    for (int c = 0; c < 9; ++c)
      K[r][c] = r / 3 != c / 3 ? Complex(0.0, 0.0) : Complex(0.0, r == c ? d : o);
}

}  // namespace Morvek
