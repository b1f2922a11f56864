/*
 * Forms the impedance term of a boundary triangle as one complex multiple of the tangential face
 * mass matrix. The coefficient is read from the property set on each ComputeLocalMatrix call and
 * is not stored, so a changed property takes effect at the next call.
 */
#include "elements/GenericRobin.h"

namespace Morvek {

template <int Degree, int RulePoints, bool Curved>
void GenericRobinElement<Degree, RulePoints, Curved>::ComputeLocalMatrix(LocalMatrixType& K) {
  RequireNodeCount(Nodes, "Robin element");
  const Properties& properties = RequireProperties(mpProperties, "Robin element");
  const Vector<double> ibc = ReadVectorProperty(properties, cIBC, 2, "Robin element");
  const Complex c(-ibc[0], -ibc[1]);  // c = -(alpha_re + j alpha_im)
  FaceMassMatrix(TriangleFace{mpGeometry, Degree, RulePoints, Curved}, c, FaceComponents::Tangential, K,
                 "Robin element");
}

template <int Degree, int RulePoints, bool Curved>
void GenericRobinElement<Degree, RulePoints, Curved>::FillEquationIds(Vector<int>& ids) {
  RequireNodeCount(Nodes, "Robin element");
  FillComponentEquationIds(ids, Nodes);
}

// Each line pairs with an extern template in the header; a new combination needs both.
template class GenericRobinElement<1, 6, false>;
template class GenericRobinElement<2, 8, false>;
template class GenericRobinElement<2, 8, true>;
template class GenericRobinElement<3, 11, false>;
template class GenericRobinElement<4, 13, false>;

}  // namespace Morvek
