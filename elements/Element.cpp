#include "elements/Element.h"

#include <sstream>
#include <stdexcept>

namespace Morvek {

Element::Element(GeometryType* geometry, boost::shared_ptr<Properties> properties)
    : mpProperties(properties), mpGeometry(geometry) {}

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
double Element::GetPortNumber() { return 0.0; }
Element::ComplexType Element::ComputeFieldProjection() { return ComplexType(0.0, 0.0); }
Element::ComplexType Element::ComputeModeNorm() { return ComplexType(0.0, 0.0); }

void Element::RequireNodeCount(std::size_t count, const char* className) const {
  const std::size_t have = mpGeometry ? mpGeometry->size() : 0;
  if (have < count) {
    std::ostringstream message;
    message << className << " needs " << count << " nodes, the node list holds " << have;
    throw std::invalid_argument(message.str());
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (!(*mpGeometry)[i]) {
      std::ostringstream message;
      message << className << ": node " << i << " of the node list is empty";
      throw std::invalid_argument(message.str());
    }
  }
}

void Element::FillComponentEquationIds(Vector<int>& ids, std::size_t count) const {
  ids.resize(3 * count, 0);
  for (std::size_t i = 0; i < count; ++i) {
    Node& node = GetNode(i);
    const boost::shared_ptr<Dof> dofs[3] = {node.GetDofX(), node.GetDofY(), node.GetDofZ()};
    for (std::size_t c = 0; c < 3; ++c) {
      if (!dofs[c]) {
        std::ostringstream message;
        message << "node " << i << " of the element has no degree of freedom for component "
                << "xyz"[c];
        throw std::invalid_argument(message.str());
      }
      ids[c * count + i] = dofs[c]->GetEquationId();
    }
  }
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

Vector<std::complex<double> >& operator*=(Vector<std::complex<double> >& values,
                                          const std::complex<double>& s) {
  for (std::complex<double>& value : values) value *= s;
  return values;
}

}  // namespace Morvek
