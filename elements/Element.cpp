/*
 * Supplies the neutral behaviour an element has until a derived class overrides it, plus the
 * checks and numbering helpers that derived classes share. Most default operations leave their
 * arguments untouched. Derived classes are expected to check their nodes first, then number their
 * unknowns, because node access itself dereferences without checking.
 */
#include "elements/Element.h"

#include <sstream>
#include <stdexcept>

namespace Morvek {

// Stores the node-list pointer without copying the list, so the list must outlive the element.
Element::Element(GeometryType* geometry, boost::shared_ptr<Properties> properties)
    : mpProperties(properties), mpGeometry(geometry) {}

// Leaves the property pointer null, so operations that read properties cannot rely on it being
// set.
Element::Element(GeometryType* geometry) : mpProperties(), mpGeometry(geometry) {}

Element::~Element() {}

void Element::ComputeLocalMatrix(LocalMatrixType&) {}
void Element::NoOp1() {}
void Element::ComputeRightHandSide(LocalVectorType&) {}
void Element::NoOp3() {}
void Element::NoOp4() {}
void Element::FillEquationIds(Vector<int>&) {}
void Element::NoOp6() {}
void Element::NoOp7() {}
void Element::NoOp8() {}
void Element::NoOp9() {}
void Element::NoOp10() {}
void Element::NoOp11() {}
void Element::ComputeMagneticField(LocalVectorType&, LocalVectorType&, LocalVectorType&) {}
Element::GeometryType* Element::GetGeometry() { return mpGeometry; }
std::size_t Element::NodeCount() { return mpGeometry ? mpGeometry->size() : 0; }
void Element::SetAngularFrequency(double) {}
void Element::SetDivergenceFactor(double) {}
void Element::SetDivergenceScale(double) {}
// Unlike the other defaults this one clears its output: a 0 by 0 matrix tells the caller that
// there is no correction to add, even if the matrix was used before.
void Element::ComputeDivergenceCorrection(LocalMatrixType& matrix, const DivergenceWeight&, const int*) {
  matrix.Resize(0, 0);
}
// Also what a port numbered 0 would report, so the value alone does not mark an element as a
// non-port.
double Element::GetPortNumber() { return 0.0; }
Element::ComplexType Element::ComputeFieldProjection() { return ComplexType(0.0, 0.0); }
Element::ComplexType Element::ComputeModeNorm() { return ComplexType(0.0, 0.0); }

void Element::RequireNodeCount(std::size_t count, const char* className) const {
  RequireNodes(mpGeometry, count, className);
}

// With count = 3 the list has 9 entries, and the y id of node 1 goes to 1 * 3 + 1 = 4. Check the
// nodes beforehand, as GetNode dereferences the entry directly.
void Element::FillComponentEquationIds(Vector<int>& ids, std::size_t count) const {
  ids.resize(3 * count, 0);
  for (std::size_t i = 0; i < count; ++i)
    for (int c = 0; c < 3; ++c) ids[c * count + i] = ComponentEquationId(GetNode(i), c);
}

void RequireNodes(const Element::GeometryType* geometry, std::size_t count,
                  const char* className) {
  // A missing list counts as holding 0 nodes, so the same message covers both cases. Longer lists
  // pass, and entries beyond count are not examined.
  const std::size_t have = geometry ? geometry->size() : 0;
  if (have < count) {
    std::ostringstream message;
    message << className << " needs " << count << " nodes, the node list holds " << have;
    throw std::invalid_argument(message.str());
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (!(*geometry)[i]) {
      std::ostringstream message;
      message << className << ": node " << i << " of the node list is empty";
      throw std::invalid_argument(message.str());
    }
  }
}

// The component must be 0, 1 or 2: other values would select the z unknown and index outside the
// letters used in the message.
int ComponentEquationId(const Node& node, int component) {
  const boost::shared_ptr<Dof> dof =
      component == 0 ? node.GetDofX() : component == 1 ? node.GetDofY() : node.GetDofZ();
  if (!dof) {
    std::ostringstream message;
    message << "node " << node.GetId() << " has no degree of freedom for component "
            << "xyz"[component];
    throw std::invalid_argument(message.str());
  }
  return dof->GetEquationId();
}

void RequirePropertyLength(const Vector<double>& values, std::size_t count,
                           const char* variableName, const char* className) {
  if (values.size() < count) {
    std::ostringstream message;
    message << className << " reads " << count << " values of the property " << variableName
            << ", which holds " << values.size();
    throw std::invalid_argument(message.str());
  }
}

// The factor is held by reference and must not be an entry of the same vector: scaling {2, 3} by
// its own first entry would give {4, 12}.
Vector<std::complex<double> >& operator*=(Vector<std::complex<double> >& values,
                                          const std::complex<double>& s) {
  for (std::complex<double>& value : values) value *= s;
  return values;
}

}  // namespace Morvek
