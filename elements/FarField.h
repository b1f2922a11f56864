#ifndef QUENVAR_ELEMENTS_FARFIELD_H
#define QUENVAR_ELEMENTS_FARFIELD_H

#include <type_traits>
#include <vector>

#include "elements/BoundaryTriangle.h"

namespace Morvek {

// First-order absorbing boundary triangle:
// K = -j w sqrt(eps0/mu0) int_T N_i N_j (n x (E x n)).(n x (F x n)) dS: the
// tangential field only, as the absorbing condition n x H = Y0 n x (E x n)
// acts; the normal component, which an oblique wave has, is left alone.
// Degree picks the shape table, RulePoints the triangle rule per direction;
// a Curved face maps its six nodes quadratically. No properties are read.
template <int Degree, int RulePoints, bool Curved>
class FarFieldElement : public Element {
 public:
  static constexpr int Nodes = TriangleNodeCount(Degree);

  explicit FarFieldElement(GeometryType* geometry) : Element(geometry) {}

  void ComputeLocalMatrix(LocalMatrixType& K) override;
  void FillEquationIds(Vector<int>& ids) override;
  void SetAngularFrequency(double omega) override { angularFrequency = omega; }

  // Surface Jacobians of the curved face at the reference points.
  template <bool C = Curved, typename std::enable_if<C, int>::type = 0>
  void CalculateSurfaceJacobians(std::vector<double>& J, const std::vector<double>& xi,
                                 const std::vector<double>& eta) const {
    RequireNodeCount(Nodes, "FarField_2ndQ");
    QuadraticSurfaceJacobians(*mpGeometry, J, xi, eta);
  }

 private:
  double angularFrequency = 0.0;
};

typedef FarFieldElement<1, 6, false> FarField_1st;
typedef FarFieldElement<2, 8, false> FarField_2nd;
typedef FarFieldElement<2, 8, true> FarField_2ndQ;
typedef FarFieldElement<3, 11, false> FarField_3th;
typedef FarFieldElement<4, 13, false> FarField_4th;

extern template class FarFieldElement<1, 6, false>;
extern template class FarFieldElement<2, 8, false>;
extern template class FarFieldElement<2, 8, true>;
extern template class FarFieldElement<3, 11, false>;
extern template class FarFieldElement<4, 13, false>;

// Free-space admittance sqrt(eps0/mu0), from the stored ratio of the vacuum
// constants 8.8541878176e-12 / 1.2566370614359173e-6.
double FreeSpaceAdmittance();

}  // namespace Morvek

#endif
