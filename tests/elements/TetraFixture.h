#ifndef QUENVAR_TESTS_ELEMENTS_TETRAFIXTURE_H
#define QUENVAR_TESTS_ELEMENTS_TETRAFIXTURE_H

#include <array>
#include <complex>
#include <functional>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "core/Model.h"
#include "core/Properties.h"
#include "core/PropertyFunctions.h"
#include "core/Variables.h"
#include "elements/Element.h"
#include "elements/TetraGeometry.h"

namespace quenvar_test {

using Morvek::Element;
typedef std::complex<double> Complex;
typedef std::array<double, 3> Vec3;

// The unit tetrahedron and a general, positively oriented one.
const Vec3 kUnitTetra[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
const Vec3 kTetra[4] = {{0.1, -0.2, 0.3}, {1.3, 0.1, 0.2}, {0.2, 0.9, 0.1}, {0.3, 0.2, 1.1}};

// A model with one element's nodes (each with its three degrees of freedom)
// and one property set.
struct TetraModel {
  Morvek::Model model;
  Morvek::DofSet dofs;
  boost::shared_ptr<Morvek::Properties> properties;
  Element::GeometryType nodes;

  TetraModel() : properties(boost::make_shared<Morvek::Properties>(&model)) {}

  void Set(const Morvek::Variable<double>& variable, double value) {
    properties->SetValue(variable, boost::shared_ptr<Morvek::PropertyFunction<double> >(
                                       new Morvek::ConstantProperty<double>(value)));
  }
  void Set(const Morvek::Variable<Morvek::Vector<double> >& variable,
           const Morvek::Vector<double>& value) {
    properties->SetValue(variable,
                         boost::shared_ptr<Morvek::PropertyFunction<Morvek::Vector<double> > >(
                             new Morvek::ConstantProperty<Morvek::Vector<double> >(value)));
  }

  // Appends a node at p; its equation ids are 100 * position + component.
  void AddNode(const Vec3& p) {
    boost::shared_ptr<Morvek::Node> node =
        boost::make_shared<Morvek::Node>(static_cast<int>(nodes.size()) + 1, p[0], p[1], p[2]);
    model.AddNode(node);
    node->AddDof(dofs);
    const int base = 100 * static_cast<int>(nodes.size());
    node->GetDofX()->SetEquationId(base);
    node->GetDofY()->SetEquationId(base + 1);
    node->GetDofZ()->SetEquationId(base + 2);
    nodes.push_back(node);
  }

  // The Lagrange nodes of the degree on the tetrahedron of the vertices, in
  // element node order; `bend` moves every non-vertex node (curved geometry).
  void Build(int degree, const Vec3 vertex[4],
             std::function<Vec3(const Vec3&)> bend = std::function<Vec3(const Vec3&)>()) {
    std::vector<double> xi, eta, zeta;
    Morvek::Tetra::NodeLocalCoordinates(degree, xi, eta, zeta);
    for (std::size_t k = 0; k < xi.size(); ++k) {
      Vec3 p;
      for (int c = 0; c < 3; ++c)
        p[c] = vertex[0][c] + xi[k] * (vertex[1][c] - vertex[0][c]) +
               eta[k] * (vertex[2][c] - vertex[0][c]) + zeta[k] * (vertex[3][c] - vertex[0][c]);
      if (k >= 4 && bend) p = bend(p);
      AddNode(p);
    }
  }

  Vec3 Position(std::size_t i) const {
    return Vec3{(*nodes[i])[0], (*nodes[i])[1], (*nodes[i])[2]};
  }

  // Stores the field f at every node as its cEx, cEy, cEz.
  void SetField(std::function<std::array<Complex, 3>(const Vec3&)> f) {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const std::array<Complex, 3> e = f(Position(i));
      model.GetSolutionStepValue(Morvek::cEx, *nodes[i]) = e[0];
      model.GetSolutionStepValue(Morvek::cEy, *nodes[i]) = e[1];
      model.GetSolutionStepValue(Morvek::cEz, *nodes[i]) = e[2];
    }
  }
};

// The vertices with vertices 1 and 2 exchanged: negative orientation.
inline std::array<Vec3, 4> Swapped12(const Vec3 vertex[4]) {
  return {vertex[0], vertex[2], vertex[1], vertex[3]};
}

}  // namespace quenvar_test

#endif
