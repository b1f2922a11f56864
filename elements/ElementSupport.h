#ifndef QUENVAR_ELEMENTS_ELEMENTSUPPORT_H
#define QUENVAR_ELEMENTS_ELEMENTSUPPORT_H

#include <complex>
#include <cstddef>
#include <vector>

#include "elements/Element.h"
#include "quadrature/GaussPoints.h"
#include "quadrature/ShapeFunctions.h"

namespace Morvek {

// A tetrahedron quadrature rule and a tetrahedron shape table, as the
// quadrature library provides them.
typedef int (*TetraRule)(std::vector<double>&, std::vector<double>&, std::vector<double>&,
                         std::vector<double>&);
typedef void (*TetraShapeTable)(Matrix<double>&, const std::vector<double>&,
                                const std::vector<double>&, const std::vector<double>&);

// Material of a volume element: mu = mu0 (mu_real + j mu_imag) and
// eps = eps0 epsilon_real + j (sigma / w + eps0 epsilon_imag).
struct VolumeMaterial {
  double omega;
  std::complex<double> mu;
  std::complex<double> eps;
};

// Reads w, ihl-sigma, epsilon_real, epsilon_imag, mu_real, mu_imag. Throws
// std::invalid_argument naming the values when the permeability is zero or
// the coefficients are not finite.
// What a frequency of 0 rad/s is refused with: the loss term sigma / w is
// not defined there and the problem has no waves.
const char* ZeroFrequencyText();

VolumeMaterial ReadVolumeMaterial(Properties* properties, const char* className);

// Element integrals of products of shape functions and of their Cartesian
// derivatives: mass(i, k) = I[N_i N_k] and grad[a][b](i, k) = I[D_a N_i D_b N_k]
// for a <= b, n x n row-major.
struct TetraForms {
  std::size_t n = 0;
  std::vector<double> mass;
  std::vector<double> grad[3][3];
};

// The forms by quadrature: weights w_q (already including any scale), shape
// table and derivative matrices with one row per shape function.
void IntegrateTetraForms(const std::vector<double>& weights, const Matrix<double>& shape,
                         const Matrix<double>& dx, const Matrix<double>& dy,
                         const Matrix<double>& dz, TetraForms& forms);

// Integrals over the unit tetrahedron that do not depend on the element:
// mass(i, k) = sum_q W_q N_i N_k and, with the derivatives along the three
// reference coordinates, stiffness[9 (i n + k) + 3 r + t] =
// sum_q W_q dN_i/dxi_r dN_k/dxi_t.
struct ReferenceTetraForms {
  std::size_t n = 0;
  std::vector<double> mass;
  std::vector<double> stiffness;
};

// The reference integrals from a rule, its shape table and the derivative
// matrices along xi, eta and zeta (one row per shape function).
void IntegrateReferenceTetraForms(const std::vector<double>& weights, const Matrix<double>& shape,
                                  const Matrix<double>& dxi, const Matrix<double>& deta,
                                  const Matrix<double>& dzeta, ReferenceTetraForms& reference);

// The forms of a straight-sided tetrahedron per unit of its scale 6V: with
// the constant Jacobian j(a, r) = dL_(r+1)/dx_a of the barycentric gradients,
// I[D_a N_i D_b N_k] / 6V = sum_(r,t) j(a, r) R_rt(i, k) j(b, t) and the mass
// is the reference one. Costs a fixed number of operations per pair of shape
// functions, whatever the number of quadrature points.
void MapReferenceTetraForms(const ReferenceTetraForms& reference, const double gradients[12],
                            TetraForms& forms);

// The exact forms of the linear tetrahedron of volume v with constant
// barycentric gradients (component-major).
void LinearTetraForms(double v, const double gradients[12], TetraForms& forms);

// The local matrix in component blocks from the forms:
//   K(a_i, a_k) = c (s G_aa + sum_{b != a} G_bb) - m M
//   K(a_i, b_k) = c (s G_ab(i, k) - G_ab(k, i)),  a < b, mirrored below,
// with c = scale / mu and m = w^2 scale eps. Throws std::runtime_error when
// an entry comes out non-finite.
void AssembleVolumeMatrix(Element::LocalMatrixType& matrix, const TetraForms& forms,
                          const VolumeMaterial& material, double scale, double s,
                          const char* className);

// The divergence part alone, K(a_i, b_k) = c G_ab(i, k) for a <= b and
// mirrored below, with c = 1 / mu: the forms' weights carry the measure and
// the weight of the term.
void AssembleDivergenceMatrix(Element::LocalMatrixType& matrix, const TetraForms& forms,
                              const VolumeMaterial& material, const char* className);

// The rule of the divergence correction of an element of the given degree:
// exact for its polynomial products with two degrees to spare for the
// weight, which varies inside the element.
TetraRule DivergenceCorrectionRule(int degree);
// That rule's points and weights with its reference vertices laid on the
// element's vertices vertexOrder[0..3] (null: in their own order), in the
// element's reference coordinates.
void DivergenceCorrectionPoints(int degree, const int* vertexOrder, std::vector<double>& x,
                                std::vector<double>& y, std::vector<double>& z,
                                std::vector<double>& w);

// H = curl E_h / (j w mu) at the element's nodes from the nodal derivative
// matrices (entry (k, j): derivative of shape function k at node j).
void RecoverMagneticField(Properties* properties, Element::GeometryType& nodes, std::size_t n,
                          const Matrix<double>& dx, const Matrix<double>& dy,
                          const Matrix<double>& dz, Element::LocalVectorType& hx,
                          Element::LocalVectorType& hy, Element::LocalVectorType& hz,
                          const char* className);

// The impressed current of a source element: the uniform density of `S` and
// the loop current about the y axis of `cIBC`, each already multiplied by j w.
struct SourceCurrents {
  bool uniform = false;
  std::complex<double> density[3];
  bool loop = false;
  std::complex<double> loopDensity;
};

// c = j w a e^(j phase) as (-(sin(phase) (w a)), cos(phase) (w a)).
std::complex<double> JwPhasor(double omega, double amplitude, double phase);

// Reads w, S and cIBC. Throws std::invalid_argument when S or cIBC holds
// fewer values than the element reads.
SourceCurrents ReadSourceCurrents(Properties* properties, const char* className);

// The local right-hand side j w I[N_i J] in component blocks: the uniform part
// integrates the shape functions, the loop part applies the element mass
// matrix to the nodal loop-current values. `weights` include the measure.
void AssembleSourceRightHandSide(const SourceCurrents& currents, Element::GeometryType& nodes,
                                 std::size_t n, const std::vector<double>& weights,
                                 const Matrix<double>& shape, Element::LocalVectorType& rhs);

// The values of cEx, cEy, cEz at the first n nodes, through the property set's
// nodal lookup.
void NodalFieldValues(Properties& properties, Element::GeometryType& nodes, std::size_t n,
                      std::complex<double>* ex, std::complex<double>* ey,
                      std::complex<double>* ez);

// The missing-property-set error of the element families that read properties.
Properties& RequireProperties(Properties* properties, const char* className);

}  // namespace Morvek

#endif
