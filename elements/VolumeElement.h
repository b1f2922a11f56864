#ifndef QUENVAR_ELEMENTS_VOLUMEELEMENT_H
#define QUENVAR_ELEMENTS_VOLUMEELEMENT_H

#include <cstddef>
#include <vector>

#include "elements/Element.h"

namespace Morvek {

// Volume element on a straight-sided tetrahedron with Lagrange nodal vector
// shape functions of degree 1 to 4. Local matrix of
//   (1/mu) (curl E, curl F) + s (1/mu) (div E, div F) - w^2 eps (E, F),
// with mu = mu0 (mu_real + j mu_imag), eps = eps0 epsilon_real
// + j (sigma / w + eps0 epsilon_imag) and s the divergence switch; the
// magnetic field is recovered as curl E / (j w mu) at the nodes.
template <int Degree>
class FlatVolumeElement : public Element {
public:
  static constexpr std::size_t NodeTotal = (Degree + 1) * (Degree + 2) * (Degree + 3) / 6;

  FlatVolumeElement(GeometryType* geometry, boost::shared_ptr<Properties> properties);

  void ComputeLocalMatrix(LocalMatrixType& matrix) override;
  void FillEquationIds(Vector<int>& ids) override;
  void ComputeMagneticField(LocalVectorType& hx, LocalVectorType& hy,
                            LocalVectorType& hz) override;
  void SetDivergenceFactor(double factor) override;
  void SetDivergenceScale(double scale) override { mDivergenceScale = scale; }
  void ComputeDivergenceCorrection(LocalMatrixType& matrix,
                                   const DivergenceWeight& weight,
                                   const int* vertexOrder) override;

  double Volume() const;
  void CalculateBarycentricGradients(double gradients[12]) const;
  double GetNodeX(int k) const;
  double GetNodeY(int k) const;
  double GetNodeZ(int k) const;
  double DistanceToAxis(double xi, double eta, double zeta) const;

  // dN/dx, dN/dy, dN/dz of every shape function (rows) at the given
  // reference points (columns).
  void CalculateShapeFunctionsDerivatives(Matrix<double>& dx, Matrix<double>& dy,
                                          Matrix<double>& dz, const std::vector<double>& xi,
                                          const std::vector<double>& eta,
                                          const std::vector<double>& zeta) const;
  // The same at the element's own nodes: column k belongs to node k.
  void CalculateNodalShapeFunctionsDerivatives(Matrix<double>& dx, Matrix<double>& dy,
                                               Matrix<double>& dz) const;

private:
  double mDivergenceFactor;  // zero switches the divergence term off
  double mDivergenceScale = 1.0;  // the term's factor where it is on
};

// Degree 1: closed form with the divergence term, quadrature without it.
typedef FlatVolumeElement<1> VolumeElement_1st;
// Degree 2: quadrature with the element scale in the weights.
typedef FlatVolumeElement<2> VolumeElement_2nd;
// Degree 3: quadrature with the element scale in the coefficients.
typedef FlatVolumeElement<3> VolumeElement_3th;
// Degree 4: quadrature with the element scale in the coefficients.
typedef FlatVolumeElement<4> VolumeElement_4th;

// Volume element of degree 2 on a curved tetrahedron: the ten quadratic
// shape functions also map the geometry; same weak form as above, integrated
// with the Jacobian determinant of the map at each point.
class VolumeElement_2ndQ : public Element {
public:
  static constexpr std::size_t NodeTotal = 10;

  VolumeElement_2ndQ(GeometryType* geometry, boost::shared_ptr<Properties> properties);

  void ComputeLocalMatrix(LocalMatrixType& matrix) override;
  void FillEquationIds(Vector<int>& ids) override;
  void ComputeMagneticField(LocalVectorType& hx, LocalVectorType& hy,
                            LocalVectorType& hz) override;
  void SetDivergenceFactor(double factor) override;
  void SetDivergenceScale(double scale) override { mDivergenceScale = scale; }
  void ComputeDivergenceCorrection(LocalMatrixType& matrix,
                                   const DivergenceWeight& weight,
                                   const int* vertexOrder) override;

  void CalculateShapeFunctionsDerivatives(Matrix<double>& dx, Matrix<double>& dy,
                                          Matrix<double>& dz, const std::vector<double>& xi,
                                          const std::vector<double>& eta,
                                          const std::vector<double>& zeta) const;
  void CalculateNodalShapeFunctionsDerivatives(Matrix<double>& dx, Matrix<double>& dy,
                                               Matrix<double>& dz) const;
  // Derivatives with respect to the reference coordinates; reads no element data.
  void CalculateLocalShapeFunctionsDerivatives(Matrix<double>& dxi, Matrix<double>& deta,
                                               Matrix<double>& dzeta,
                                               const std::vector<double>& xi,
                                               const std::vector<double>& eta,
                                               const std::vector<double>& zeta) const;
  // Signed Jacobian determinant of the map at each point.
  void CalculateJacobianDeterminants(std::vector<double>& determinants,
                                     const std::vector<double>& xi,
                                     const std::vector<double>& eta,
                                     const std::vector<double>& zeta) const;

private:
  // Throws std::invalid_argument naming the element when the determinant
  // (given at the quadrature points, computed at the nodes) changes sign.
  void RequireUntangled(const std::vector<double>& determinants) const;

  double mDivergenceFactor;  // zero switches the divergence term off
  double mDivergenceScale = 1.0;  // the term's factor where it is on
};

extern template class FlatVolumeElement<1>;
extern template class FlatVolumeElement<2>;
extern template class FlatVolumeElement<3>;
extern template class FlatVolumeElement<4>;

}  // namespace Morvek

#endif
