/*
 * Builds the local matrix, the recovered magnetic field and the divergence correction for
 * tetrahedral volume elements of degree 1 to 4, straight-sided or curved. Straight-sided elements
 * look up their quadrature rule and shape table by degree and, above degree 1, map integrals made
 * once on the unit tetrahedron through their constant barycentric gradients. The curved quadratic
 * element integrates point by point with its own Jacobian determinants. On both paths the
 * integrals are collected in a TetraForms and then combined with the material in an assembly
 * helper. The divergence factor and scale have to be set before the local matrix is computed,
 * since they are read at that moment.
 */
#include "elements/VolumeElement.h"

#include <cmath>
#include <sstream>

#include "elements/ElementSupport.h"
#include "elements/MatrixEntry.h"
#include "elements/TetraGeometry.h"

namespace Morvek {

namespace {

// Each order's own data: the quadrature rule and the shape table.
struct VolumeOrder {
  // Passed along to the checking, material, recovery and assembly helpers.
  const char* name;
  TetraRule rule;
  // Fills a matrix with one row per node and one column per point; the points passed in must be
  // the ones the weights belong to.
  TetraShapeTable shape;
};

// Indexed directly by the polynomial degree, so row 0 only pads the table and its null pointers
// must never be called. No instantiated element uses degree 0.
const VolumeOrder kVolumeOrders[5] = {
    {"", nullptr, nullptr},
    {"VolumeElement_1st", GetTetraGaussPoints3, CalculateTetraShapeFunctions1},
    {"VolumeElement_2nd", GetTetraGaussPoints3, CalculateTetraShapeFunctions2},
    {"VolumeElement_3th", GetTetraGaussPoints5, CalculateTetraShapeFunctions3},
    {"VolumeElement_4th", GetTetraGaussPoints6, CalculateTetraShapeFunctions4},
};
// Same rule and shape table as the straight-sided degree 2 row; the curved element differs only in
// how the geometry enters the derivatives and the measure.
const VolumeOrder kCurvedOrder = {"VolumeElement_2ndQ", GetTetraGaussPoints3,
                                  CalculateTetraShapeFunctions2};

// The integrals of an order over the unit tetrahedron with its own rule and
// shape table, made once: on a straight-sided tetrahedron the derivatives
// are the reference ones times a constant Jacobian, so every element's forms
// follow from these without quadrature.
template <int Degree>
const ReferenceTetraForms& ReferenceForms() {
  // A function-local static in a template gives one object per degree, filled on first use by the
  // lambda and then shared by all elements of that degree. Initialisation runs once even with
  // several threads, and the returned reference stays valid until program exit.
  static const ReferenceTetraForms forms = [] {
    const VolumeOrder& order = kVolumeOrders[Degree];
    std::vector<double> x, y, z, w;
    order.rule(x, y, z, w);
    Matrix<double> n, dxi, deta, dzeta;
    order.shape(n, x, y, z);
    // Barycentric gradients of the unit tetrahedron (entry 4c + i is
    // dL_i/dx_c): the Cartesian derivatives are those along xi, eta, zeta.
    const double unit[12] = {-1.0, 1.0, 0.0, 0.0, -1.0, 0.0, 1.0, 0.0, -1.0, 0.0, 0.0, 1.0};
    // With the unit gradients the chain rule returns plain reference derivatives. For example L_0
    // = 1 - x - y - z has slope -1 along each axis, which is entry 0 of each group of four.
    Tetra::FlatShapeFunctionsDerivatives(Degree, unit, dxi, deta, dzeta, x, y, z);
    ReferenceTetraForms reference;
    IntegrateReferenceTetraForms(w, n, dxi, deta, dzeta, reference);
    return reference;
  }();
  return forms;
}

// Only whether the factor is zero matters: zero removes the divergence term.
inline double DivergenceSwitch(double factor) { return factor == 0.0 ? 0.0 : 1.0; }

}  // namespace

// ---------------------------------------------------------------------------
// Straight-sided volume elements.

template <int Degree>
FlatVolumeElement<Degree>::FlatVolumeElement(GeometryType* geometry,
                                             boost::shared_ptr<Properties> properties)
    : Element(geometry, properties), mDivergenceFactor(1.0) {
  RequireNodeCount(NodeTotal, kVolumeOrders[Degree].name);
}

template <int Degree>
void FlatVolumeElement<Degree>::ComputeLocalMatrix(LocalMatrixType& matrix) {
  const VolumeOrder& order = kVolumeOrders[Degree];
  const VolumeMaterial material = ReadVolumeMaterial(mpProperties.get(), order.name);
  // The factor acts only as a switch and the size comes from the scale: factor 0.3 with scale 2
  // gives s = 2, while factor 0 gives s = 0 whatever the scale.
  const double s = DivergenceSwitch(mDivergenceFactor) * mDivergenceScale;
  // Ratio of the element's volume to the unit tetrahedron's 1/6. Volume() is |det| / 6, so the
  // value does not depend on the vertex numbering.
  const double scale = 6.0 * Volume();
  TetraForms forms;
  double gradients[12];
  CalculateBarycentricGradients(gradients);
  double coefficientScale = 1.0;
  // An ordinary if, so both branches are compiled for every degree, but the reference forms are
  // built only where the else branch runs. The volume must enter exactly once: for V = 2 the
  // linear branch passes 2 to the forms and keeps the coefficient scale at 1, the other passes 12
  // to the coefficients.
  if (Degree == 1) {
    // Constant gradients: the forms are exact without quadrature, with or
    // without the divergence term.
    LinearTetraForms(scale / 6.0, gradients, forms);
  } else {
    // The element scale 6V enters the coefficients.
    MapReferenceTetraForms(ReferenceForms<Degree>(), gradients, forms);
    coefficientScale = scale;
  }
  AssembleVolumeMatrix(matrix, forms, material, coefficientScale, s, order.name);
}

template <int Degree>
void FlatVolumeElement<Degree>::FillEquationIds(Vector<int>& ids) {
  FillComponentEquationIds(ids, NodeTotal);
}

template <int Degree>
void FlatVolumeElement<Degree>::ComputeMagneticField(LocalVectorType& hx, LocalVectorType& hy,
                                                     LocalVectorType& hz) {
  Matrix<double> dx, dy, dz;
  // Derivatives are taken at the nodes rather than at quadrature points, because the field is
  // recovered as nodal values.
  CalculateNodalShapeFunctionsDerivatives(dx, dy, dz);
  RecoverMagneticField(mpProperties.get(), *mpGeometry, NodeTotal, dx, dy, dz, hx, hy, hz,
                       kVolumeOrders[Degree].name);
}

// The value is later compared with exactly zero, so any nonzero factor, however small or negative,
// keeps the divergence term on.
template <int Degree>
void FlatVolumeElement<Degree>::SetDivergenceFactor(double factor) {
  mDivergenceFactor = factor;
}

// Integrates the divergence term with weight - 1 in place of 1, that is, the difference between a
// weighted term and the plain one. Neither mDivergenceFactor nor mDivergenceScale is read here, so
// the result does not carry them.
template <int Degree>
void FlatVolumeElement<Degree>::ComputeDivergenceCorrection(LocalMatrixType& matrix,
                                                            const DivergenceWeight& weight,
                                                            const int* vertexOrder) {
  const VolumeOrder& order = kVolumeOrders[Degree];
  const VolumeMaterial material = ReadVolumeMaterial(mpProperties.get(), order.name);
  std::vector<double> x, y, z, w;
  DivergenceCorrectionPoints(Degree, vertexOrder, x, y, z, w);
  Matrix<double> n, dx, dy, dz;
  order.shape(n, x, y, z);
  CalculateShapeFunctionsDerivatives(dx, dy, dz, x, y, z);
  // The affine map from the vertices: |det J| = 6V at every point.
  const double measure = 6.0 * std::fabs(Volume());
  for (std::size_t q = 0; q < w.size(); ++q) {
    // Barycentric coordinates of the point; they sum to 1, so p is a weighted mean of the
    // vertices. At (0.25, 0.25, 0.25) all four are 0.25 and p is the centroid.
    const double l[4] = {1.0 - x[q] - y[q] - z[q], x[q], y[q], z[q]};
    double p[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < 4; ++k)
      for (int c = 0; c < 3; ++c) p[c] += l[k] * Tetra::NodeCoordinate(*mpGeometry, k + 1, c);
    // A point where the weight is 1 contributes nothing. With measure 12 and weight 0.25 the
    // quadrature weight is multiplied by 12 * (0.25 - 1) = -9, so negative weights are normal
    // here.
    w[q] *= measure * (weight(p[0], p[1], p[2]) - 1.0);
  }
  TetraForms forms;
  IntegrateTetraForms(w, n, dx, dy, dz, forms);
  AssembleDivergenceMatrix(matrix, forms, material, order.name);
}

template <int Degree>
double FlatVolumeElement<Degree>::Volume() const {
  return Tetra::Volume(*mpGeometry);
}

template <int Degree>
void FlatVolumeElement<Degree>::CalculateBarycentricGradients(double gradients[12]) const {
  Tetra::BarycentricGradients(*mpGeometry, gradients);
}

// k counts from 1, as in the two accessors below; an index outside the node list throws
// std::out_of_range.
template <int Degree>
double FlatVolumeElement<Degree>::GetNodeX(int k) const {
  return Tetra::NodeCoordinate(*mpGeometry, k, 0);
}

template <int Degree>
double FlatVolumeElement<Degree>::GetNodeY(int k) const {
  return Tetra::NodeCoordinate(*mpGeometry, k, 1);
}

template <int Degree>
double FlatVolumeElement<Degree>::GetNodeZ(int k) const {
  return Tetra::NodeCoordinate(*mpGeometry, k, 2);
}

template <int Degree>
double FlatVolumeElement<Degree>::DistanceToAxis(double xi, double eta, double zeta) const {
  return Tetra::DistanceToAxis(*mpGeometry, xi, eta, zeta);
}

template <int Degree>
void FlatVolumeElement<Degree>::CalculateShapeFunctionsDerivatives(
    Matrix<double>& dx, Matrix<double>& dy, Matrix<double>& dz, const std::vector<double>& xi,
    const std::vector<double>& eta, const std::vector<double>& zeta) const {
  // The gradients are constant over a straight-sided element, so one evaluation serves all points.
  // A degenerate tetrahedron throws std::invalid_argument here.
  double gradients[12];
  CalculateBarycentricGradients(gradients);
  Tetra::FlatShapeFunctionsDerivatives(Degree, gradients, dx, dy, dz, xi, eta, zeta);
}

template <int Degree>
void FlatVolumeElement<Degree>::CalculateNodalShapeFunctionsDerivatives(Matrix<double>& dx,
                                                                        Matrix<double>& dy,
                                                                        Matrix<double>& dz) const {
  std::vector<double> xi, eta, zeta;
  Tetra::NodeLocalCoordinates(Degree, xi, eta, zeta);
  CalculateShapeFunctionsDerivatives(dx, dy, dz, xi, eta, zeta);
}

// The member bodies are visible only in this source, and the header declares these four
// instantiations extern. A further degree needs a table row, an instantiation here and an extern
// declaration there.
template class FlatVolumeElement<1>;
template class FlatVolumeElement<2>;
template class FlatVolumeElement<3>;
template class FlatVolumeElement<4>;

// ---------------------------------------------------------------------------
// Curved quadratic volume element.

VolumeElement_2ndQ::VolumeElement_2ndQ(GeometryType* geometry,
                                       boost::shared_ptr<Properties> properties)
    : Element(geometry, properties), mDivergenceFactor(1.0) {
  RequireNodeCount(NodeTotal, kCurvedOrder.name);
}

void VolumeElement_2ndQ::ComputeLocalMatrix(LocalMatrixType& matrix) {
  const VolumeMaterial material = ReadVolumeMaterial(mpProperties.get(), kCurvedOrder.name);
  const double s = DivergenceSwitch(mDivergenceFactor) * mDivergenceScale;
  std::vector<double> x, y, z, w, determinants;
  kCurvedOrder.rule(x, y, z, w);
  CalculateJacobianDeterminants(determinants, x, y, z);
  // Has to come before the absolute values below, which discard the sign this check depends on.
  RequireUntangled(determinants);
  // W'_q = |det J_q| W_q: the measure does not depend on the node numbering.
  for (std::size_t q = 0; q < w.size(); ++q) w[q] *= std::fabs(determinants[q]);
  Matrix<double> n, dx, dy, dz;
  kCurvedOrder.shape(n, x, y, z);
  CalculateShapeFunctionsDerivatives(dx, dy, dz, x, y, z);
  TetraForms forms;
  IntegrateTetraForms(w, n, dx, dy, dz, forms);
  // The coefficient scale is 1 because |det J| is already in the weights; a volume factor here
  // would count the measure twice.
  AssembleVolumeMatrix(matrix, forms, material, 1.0, s, kCurvedOrder.name);
}

// Either sign is accepted as long as it is uniform: {-0.5, -0.1} passes and {0.5, -0.1} throws. A
// zero sets neither flag, so it passes here; a singular point is rejected when the Cartesian
// derivatives are computed there.
void VolumeElement_2ndQ::RequireUntangled(const std::vector<double>& determinants) const {
  // The map is one-to-one only where the determinant keeps one sign: a
  // tangled element folds over itself, and |det J| would count the fold
  // twice. The sign is checked at the quadrature points and at the nodes.
  struct Nodes {
    std::vector<double> xi, eta, zeta;
    Nodes() { Tetra::NodeLocalCoordinates(2, xi, eta, zeta); }
  };
  // Reference coordinates are the same for every element, so they are built once; the determinants
  // at them depend on the geometry and are recomputed on each call.
  static const Nodes nodes;  // the reference nodes of the quadratic element
  std::vector<double> atNodes;
  CalculateJacobianDeterminants(atNodes, nodes.xi, nodes.eta, nodes.zeta);
  bool positive = false, negative = false;
  const std::vector<double>* lists[] = {&determinants, &atNodes};
  for (const std::vector<double>* list : lists)
    for (double d : *list) {
      positive = positive || d > 0.0;
      negative = negative || d < 0.0;
    }
  if (positive && negative) {
    std::ostringstream message;
    message << kCurvedOrder.name << ": the curved tetrahedron with vertices";
    // Only the four vertices are listed, which is enough to find the element in the mesh.
    for (int i = 0; i < 4; ++i) message << (i ? ", " : " ") << GetNode(i).GetId();
    message << " is tangled: its Jacobian determinant changes sign inside the element";
    throw std::invalid_argument(message.str());
  }
}

void VolumeElement_2ndQ::FillEquationIds(Vector<int>& ids) {
  FillComponentEquationIds(ids, NodeTotal);
}

void VolumeElement_2ndQ::ComputeMagneticField(LocalVectorType& hx, LocalVectorType& hy,
                                              LocalVectorType& hz) {
  Matrix<double> dx, dy, dz;
  CalculateNodalShapeFunctionsDerivatives(dx, dy, dz);
  RecoverMagneticField(mpProperties.get(), *mpGeometry, NodeTotal, dx, dy, dz, hx, hy, hz,
                       kCurvedOrder.name);
}

void VolumeElement_2ndQ::SetDivergenceFactor(double factor) { mDivergenceFactor = factor; }

void VolumeElement_2ndQ::ComputeDivergenceCorrection(LocalMatrixType& matrix,
                                                     const DivergenceWeight& weight,
                                                     const int* vertexOrder) {
  const VolumeMaterial material = ReadVolumeMaterial(mpProperties.get(), kCurvedOrder.name);
  std::vector<double> x, y, z, w, determinants;
  DivergenceCorrectionPoints(2, vertexOrder, x, y, z, w);
  // Evaluated at the correction points, not at those of the element's own rule, so that
  // determinants, shape values and weights share the index q.
  CalculateJacobianDeterminants(determinants, x, y, z);
  Matrix<double> n, dx, dy, dz;
  kCurvedOrder.shape(n, x, y, z);
  CalculateShapeFunctionsDerivatives(dx, dy, dz, x, y, z);
  // The point of the curved map: x = sum_j N_j x_j over the ten nodes.
  for (std::size_t q = 0; q < w.size(); ++q) {
    double p[3] = {0.0, 0.0, 0.0};
    // All ten nodes take part, since the mid-edge nodes bend the map; the four vertices alone
    // would place the point on the straight-sided tetrahedron. NodeCoordinate counts nodes from 1,
    // hence j + 1.
    for (std::size_t j = 0; j < NodeTotal; ++j)
      for (int c = 0; c < 3; ++c) p[c] += At(n, j, q) * Tetra::NodeCoordinate(*mpGeometry, static_cast<int>(j) + 1, c);
    w[q] *= std::fabs(determinants[q]) * (weight(p[0], p[1], p[2]) - 1.0);
  }
  TetraForms forms;
  IntegrateTetraForms(w, n, dx, dy, dz, forms);
  AssembleDivergenceMatrix(matrix, forms, material, kCurvedOrder.name);
}

void VolumeElement_2ndQ::CalculateShapeFunctionsDerivatives(
    Matrix<double>& dx, Matrix<double>& dy, Matrix<double>& dz, const std::vector<double>& xi,
    const std::vector<double>& eta, const std::vector<double>& zeta) const {
  // The inverse Jacobian differs from point to point here, and a point where the map is singular
  // throws std::invalid_argument.
  Tetra::QuadraticShapeFunctionsDerivatives(*mpGeometry, dx, dy, dz, xi, eta, zeta);
}

void VolumeElement_2ndQ::CalculateNodalShapeFunctionsDerivatives(Matrix<double>& dx,
                                                                 Matrix<double>& dy,
                                                                 Matrix<double>& dz) const {
  std::vector<double> xi, eta, zeta;
  Tetra::NodeLocalCoordinates(2, xi, eta, zeta);
  CalculateShapeFunctionsDerivatives(dx, dy, dz, xi, eta, zeta);
}

void VolumeElement_2ndQ::CalculateLocalShapeFunctionsDerivatives(
    Matrix<double>& dxi, Matrix<double>& deta, Matrix<double>& dzeta,
    const std::vector<double>& xi, const std::vector<double>& eta,
    const std::vector<double>& zeta) const {
  Tetra::QuadraticLocalDerivatives(dxi, deta, dzeta, xi, eta, zeta);
}

void VolumeElement_2ndQ::CalculateJacobianDeterminants(std::vector<double>& determinants,
                                                       const std::vector<double>& xi,
                                                       const std::vector<double>& eta,
                                                       const std::vector<double>& zeta) const {
  // Signs are kept: the tangling check needs them, and the integrating methods take the absolute
  // value themselves.
  Tetra::QuadraticJacobianDeterminants(*mpGeometry, determinants, xi, eta, zeta);
}

}  // namespace Morvek
