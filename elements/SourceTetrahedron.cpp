/*
 * Spreads a uniform impressed current evenly over the four vertices of a first-order tetrahedron
 * and contributes a zero matrix. The entries are grouped by component, so component c of vertex i
 * is rhs[4 c + i].
 */
#include "elements/SourceTetrahedron.h"

#include "core/Variables.h"
#include "elements/ElementSupport.h"

namespace Morvek {

namespace {
const char* const kName = "SourceTetrahedron_1st";
}

SourceTetrahedron_1st::SourceTetrahedron_1st(GeometryType* geometry,
                                             boost::shared_ptr<Properties> properties)
    : ArrayTetrahedron_1st(geometry, properties, kName) {}

void SourceTetrahedron_1st::ComputeLocalMatrix(ComplexType matrix[12][12]) {
  for (int r = 0; r < 12; ++r)
    for (int c = 0; c < 12; ++c) matrix[r][c] = ComplexType(0.0, 0.0);
}

void SourceTetrahedron_1st::ComputeRightHandSide(ComplexType rhs[12]) {
  Properties& p = GetProperties();
  const double omega = p.GetValue(w);
  const Vector<double> s = p.GetValue(S);
  // Must precede the indexing below: component c reads s[2 c] and s[2 c + 1], up to s[5].
  RequirePropertyLength(s, 6, DataFileKeyword(S), kName);
  const double q = Volume() * 0.25;  // I[L_i] = V / 4
  for (int c = 0; c < 3; ++c) {
    const ComplexType jwJ = JwPhasor(omega, s[2 * c], s[2 * c + 1]);
    for (int i = 0; i < 4; ++i) rhs[4 * c + i] = jwJ * q;
  }
}

}  // namespace Morvek
