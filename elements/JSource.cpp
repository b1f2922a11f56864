/*
 * Integrates j w N_i J over a tetrahedron to give the right-hand side of an impressed current, for
 * straight-sided elements of degree 1 to 4 and for the curved ten-node one. Both paths read the
 * currents, fill a quadrature rule, turn its weights into physical volume measures, tabulate the
 * shape functions at the same points and leave the sum to AssembleSourceRightHandSide. The scaling
 * comes before that call because the weights carry the measure into it.
 */
#include "elements/JSource.h"

#include <cmath>

#include "elements/ElementSupport.h"
#include "elements/TetraGeometry.h"

namespace Morvek {

namespace {

// Each order's own data: the quadrature rule and the shape table.
struct SourceOrder {
  const char* name;
  TetraRule rule;
  TetraShapeTable shape;
};

// Indexed directly by Degree, so entry 0 is a filler that keeps the index unshifted:
// FlatJSource<3> takes the JSource_3th row.
const SourceOrder kSourceOrders[5] = {
    {"", nullptr, nullptr},
    {"JSource_1st", GetTetraGaussPoints4, CalculateTetraShapeFunctions1},
    {"JSource_2nd", GetTetraGaussPoints3, CalculateTetraShapeFunctions2},
    {"JSource_3th", GetTetraGaussPoints5, CalculateTetraShapeFunctions3},
    {"JSource_4th", GetTetraGaussPoints6, CalculateTetraShapeFunctions4},
};
// Same rule and shape table as degree 2; the curved element differs in its measure, which varies
// from point to point.
const SourceOrder kCurvedSource = {"JSource_2ndQ", GetTetraGaussPoints3,
                                   CalculateTetraShapeFunctions2};

}  // namespace

template <int Degree>
FlatJSource<Degree>::FlatJSource(GeometryType* geometry, boost::shared_ptr<Properties> properties)
    : Element(geometry, properties) {
  RequireNodeCount(NodeTotal, kSourceOrders[Degree].name);
}

template <int Degree>
void FlatJSource<Degree>::ComputeRightHandSide(LocalVectorType& rhs) {
  const SourceOrder& order = kSourceOrders[Degree];
  const SourceCurrents currents = ReadSourceCurrents(mpProperties.get(), order.name);
  std::vector<double> x, y, z, w;
  order.rule(x, y, z, w);
  // The reference tetrahedron has volume 1/6, so the constant Jacobian is V / (1/6) = 6 V; with V
  // = 2 each weight is multiplied by 12.
  const double scale = 6.0 * Volume();
  for (double& weight : w) weight *= scale;  // straight-sided: the measure is 6V
  Matrix<double> n;
  order.shape(n, x, y, z);
  AssembleSourceRightHandSide(currents, *mpGeometry, NodeTotal, w, n, rhs);
}

template <int Degree>
void FlatJSource<Degree>::FillEquationIds(Vector<int>& ids) {
  FillComponentEquationIds(ids, NodeTotal);
}

template <int Degree>
double FlatJSource<Degree>::Volume() const {
  return Tetra::Volume(*mpGeometry);
}

// For this and the two getters below k counts from 1: k = 1 is the first node, and k = 0 throws
// std::out_of_range.
template <int Degree>
double FlatJSource<Degree>::GetNodeX(int k) const {
  return Tetra::NodeCoordinate(*mpGeometry, k, 0);
}

template <int Degree>
double FlatJSource<Degree>::GetNodeY(int k) const {
  return Tetra::NodeCoordinate(*mpGeometry, k, 1);
}

template <int Degree>
double FlatJSource<Degree>::GetNodeZ(int k) const {
  return Tetra::NodeCoordinate(*mpGeometry, k, 2);
}

template class FlatJSource<1>;
template class FlatJSource<2>;
template class FlatJSource<3>;
template class FlatJSource<4>;

JSource_2ndQ::JSource_2ndQ(GeometryType* geometry, boost::shared_ptr<Properties> properties)
    : Element(geometry, properties) {
  RequireNodeCount(NodeTotal, kCurvedSource.name);
}

void JSource_2ndQ::ComputeRightHandSide(LocalVectorType& rhs) {
  const SourceCurrents currents = ReadSourceCurrents(mpProperties.get(), kCurvedSource.name);
  std::vector<double> x, y, z, w, determinants;
  kCurvedSource.rule(x, y, z, w);
  // The determinants belong to the rule's own points, so this runs after the rule is filled and
  // before its weights are scaled.
  CalculateJacobianDeterminants(determinants, x, y, z);
  // W'_q = |det J_q| W_q: the measure does not depend on the node numbering.
  for (std::size_t q = 0; q < w.size(); ++q) w[q] *= std::fabs(determinants[q]);
  Matrix<double> n;
  kCurvedSource.shape(n, x, y, z);
  AssembleSourceRightHandSide(currents, *mpGeometry, NodeTotal, w, n, rhs);
}

void JSource_2ndQ::FillEquationIds(Vector<int>& ids) { FillComponentEquationIds(ids, NodeTotal); }

void JSource_2ndQ::CalculateLocalShapeFunctionsDerivatives(
    Matrix<double>& dxi, Matrix<double>& deta, Matrix<double>& dzeta,
    const std::vector<double>& xi, const std::vector<double>& eta,
    const std::vector<double>& zeta) const {
  Tetra::QuadraticLocalDerivatives(dxi, deta, dzeta, xi, eta, zeta);
}

void JSource_2ndQ::CalculateJacobianDeterminants(std::vector<double>& determinants,
                                                 const std::vector<double>& xi,
                                                 const std::vector<double>& eta,
                                                 const std::vector<double>& zeta) const {
  Tetra::QuadraticJacobianDeterminants(*mpGeometry, determinants, xi, eta, zeta);
}

}  // namespace Morvek
