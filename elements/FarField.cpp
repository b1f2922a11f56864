/*
 * Computes the absorbing-boundary matrix and equation numbers of triangular faces by handing
 * degree, rule and curvature to shared face routines.
 */
#include "elements/FarField.h"

#include <cmath>

namespace Morvek {

double FreeSpaceAdmittance() { return std::sqrt(ElementConstants::Eps0OverMu0); }

template <int Degree, int RulePoints, bool Curved>
void FarFieldElement<Degree, RulePoints, Curved>::ComputeLocalMatrix(LocalMatrixType& K) {
  RequireNodeCount(Nodes, "far-field element");
  // The factor stays zero until SetAngularFrequency supplies a frequency.
  const Complex c(0.0, -(FreeSpaceAdmittance() * angularFrequency));  // c = -j w sqrt(eps0/mu0)
  FaceMassMatrix(TriangleFace{mpGeometry, Degree, RulePoints, Curved}, c, FaceComponents::Tangential, K,
                 "far-field element");
}

template <int Degree, int RulePoints, bool Curved>
void FarFieldElement<Degree, RulePoints, Curved>::FillEquationIds(Vector<int>& ids) {
  RequireNodeCount(Nodes, "far-field element");
  FillComponentEquationIds(ids, Nodes);
}

// The member bodies are visible only here, so another parameter combination needs its own line
// here to link.
template class FarFieldElement<1, 6, false>;
template class FarFieldElement<2, 8, false>;
template class FarFieldElement<2, 8, true>;
template class FarFieldElement<3, 11, false>;
template class FarFieldElement<4, 13, false>;

}  // namespace Morvek
