#include "elements/SourceTetrahedron.h"

#include "core/Variables.h"
#include "elements/ElementSupport.h"
#include "elements/TetraGeometry.h"

namespace Morvek {

namespace {
const char* const kName = "SourceTetrahedron_1st";
}

SourceTetrahedron_1st::SourceTetrahedron_1st(GeometryType* geometry,
                                             boost::shared_ptr<Properties> properties)
    : mpProperties(properties), mpGeometry(geometry) {
  RequireNodes(geometry, 4, kName);
}

void SourceTetrahedron_1st::ComputeLocalMatrix(ComplexType matrix[12][12]) {
  for (int r = 0; r < 12; ++r)
    for (int c = 0; c < 12; ++c) matrix[r][c] = ComplexType(0.0, 0.0);
}

double SourceTetrahedron_1st::GetNodeX(int k) const {
  return Tetra::NodeCoordinate(*mpGeometry, k, 0);
}

double SourceTetrahedron_1st::GetNodeY(int k) const {
  return Tetra::NodeCoordinate(*mpGeometry, k, 1);
}

double SourceTetrahedron_1st::GetNodeZ(int k) const {
  return Tetra::NodeCoordinate(*mpGeometry, k, 2);
}

void SourceTetrahedron_1st::FillEquationIds(int ids[12]) {
  for (int i = 0; i < 4; ++i)
    for (int c = 0; c < 3; ++c) ids[4 * c + i] = ComponentEquationId(*(*mpGeometry)[i], c);
}

double SourceTetrahedron_1st::Volume() const { return Tetra::Volume(*mpGeometry); }

void SourceTetrahedron_1st::GetNodalFieldValues(ComplexType values[12]) {
  NodalFieldValues(RequireProperties(mpProperties.get(), kName), *mpGeometry, 4, values,
                   values + 4, values + 8);
}

void SourceTetrahedron_1st::ComputeRightHandSide(ComplexType rhs[12]) {
  Properties& p = RequireProperties(mpProperties.get(), kName);
  const double omega = p.GetValue(w);
  const Vector<double> s = p.GetValue(S);
  RequirePropertyLength(s, 6, "S", kName);
  const double q = Volume() * 0.25;  // I[L_i] = V / 4
  for (int c = 0; c < 3; ++c) {
    const ComplexType jwJ = JwPhasor(omega, s[2 * c], s[2 * c + 1]);
    for (int i = 0; i < 4; ++i) rhs[4 * c + i] = jwJ * q;
  }
}

}  // namespace Morvek
