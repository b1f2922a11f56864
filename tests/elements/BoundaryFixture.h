#ifndef QUENVAR_TESTS_ELEMENTS_BOUNDARYFIXTURE_H
#define QUENVAR_TESTS_ELEMENTS_BOUNDARYFIXTURE_H

// Small fixtures for the boundary and port element tests: a model with
// nodes and degrees of freedom, one property set, Lagrange node layouts of
// triangles and matrix comparisons.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <vector>

#include <boost/make_shared.hpp>

#include "core/Core.h"
#include "elements/BoundaryTriangle.h"

namespace boundary_test {

using Morvek::Complex;
using Morvek::ElementGeometry;
using Morvek::Matrix;
using Morvek::Vec3;
using Morvek::Vector;

inline Vec3 Lerp3(const Vec3& p0, const Vec3& p1, const Vec3& p2, double l0, double l1, double l2) {
  return Vec3{l0 * p0[0] + l1 * p1[0] + l2 * p2[0], l0 * p0[1] + l1 * p1[1] + l2 * p2[1],
              l0 * p0[2] + l1 * p1[2] + l2 * p2[2]};
}

// Node positions of a straight Lagrange triangle of the given degree in the
// element node order: vertices, edge nodes of (0,1), (1,2), (2,0) from each
// edge's first vertex, then the interior nodes.
inline std::vector<Vec3> LagrangePositions(int degree, const Vec3& p0, const Vec3& p1, const Vec3& p2) {
  std::vector<Vec3> out{p0, p1, p2};
  const int edges[3][2] = {{0, 1}, {1, 2}, {2, 0}};
  for (const auto& e : edges) {
    for (int k = 1; k < degree; ++k) {
      double l[3] = {0.0, 0.0, 0.0};
      l[e[0]] = 1.0 - double(k) / degree;
      l[e[1]] = double(k) / degree;
      out.push_back(Lerp3(p0, p1, p2, l[0], l[1], l[2]));
    }
  }
  if (degree == 3) out.push_back(Lerp3(p0, p1, p2, 1.0 / 3, 1.0 / 3, 1.0 / 3));
  if (degree == 4) {
    for (int m = 0; m < 3; ++m) {
      double l[3] = {0.25, 0.25, 0.25};
      l[m] = 0.5;
      out.push_back(Lerp3(p0, p1, p2, l[0], l[1], l[2]));
    }
  }
  return out;
}

// A model holding nodes with their degrees of freedom and one property set.
class Mesh {
 public:
  Mesh() : properties(boost::make_shared<Morvek::Properties>(&model)) {}

  // Adds a node; its x, y, z equations are 1000 + 3k, 1001 + 3k, 1002 + 3k
  // for the k-th node added.
  boost::shared_ptr<Morvek::Node> AddNode(const Vec3& p) {
    const int k = static_cast<int>(model.GetNodes().size());
    auto node = boost::make_shared<Morvek::Node>(k + 1, p[0], p[1], p[2]);
    model.AddNode(node);
    node->AddDof(dofs);
    node->GetDofX()->SetEquationId(1000 + 3 * k);
    node->GetDofY()->SetEquationId(1001 + 3 * k);
    node->GetDofZ()->SetEquationId(1002 + 3 * k);
    return node;
  }

  ElementGeometry Geometry(const std::vector<Vec3>& positions) {
    ElementGeometry g;
    for (const Vec3& p : positions) g.push_back(AddNode(p));
    return g;
  }

  ElementGeometry Triangle(int degree, const Vec3& p0, const Vec3& p1, const Vec3& p2) {
    return Geometry(LagrangePositions(degree, p0, p1, p2));
  }

  void Set(const Morvek::Variable<Vector<double> >& variable, const std::vector<double>& values) {
    properties->SetValue(variable, boost::shared_ptr<Morvek::PropertyFunction<Vector<double> > >(
                                       new Morvek::ConstantProperty<Vector<double> >(Vector<double>(values))));
  }
  void Set(const Morvek::Variable<double>& variable, double value) {
    properties->SetValue(variable, boost::shared_ptr<Morvek::PropertyFunction<double> >(
                                       new Morvek::ConstantProperty<double>(value)));
  }

  // Stores a nodal field value.
  void SetField(const Morvek::Node& node, const Complex& ex, const Complex& ey, const Complex& ez) {
    model.GetSolutionStepValue(Morvek::cEx, node) = ex;
    model.GetSolutionStepValue(Morvek::cEy, node) = ey;
    model.GetSolutionStepValue(Morvek::cEz, node) = ez;
  }

  Morvek::Model model;
  Morvek::DofSet dofs;
  boost::shared_ptr<Morvek::Properties> properties;
};

inline Vec3 Position(const ElementGeometry& g, int k) { return Morvek::NodeCoordinates(g, k); }

inline double Area(const Vec3& p0, const Vec3& p1, const Vec3& p2) {
  const Vec3 a{p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
  const Vec3 b{p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
  const Vec3 c{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  return 0.5 * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
}

inline double MaxAbs(const Matrix<Complex>& K) {
  double m = 0.0;
  for (const auto& row : K.Data())
    for (const Complex& v : row) m = std::max(m, std::abs(v));
  return m;
}

inline double MaxAbsDiff(const Matrix<Complex>& A, const Matrix<Complex>& B, Complex scaleB = 1.0) {
  EXPECT_EQ(A.Rows(), B.Rows());
  EXPECT_EQ(A.Columns(), B.Columns());
  double m = 0.0;
  for (unsigned r = 0; r < A.Rows() && r < B.Rows(); ++r)
    for (unsigned c = 0; c < A.Columns() && c < B.Columns(); ++c)
      m = std::max(m, std::abs(A.Entry(r, c) - scaleB * B.Entry(r, c)));
  return m;
}

// Checks the block structure shared by every boundary matrix: 3n x 3n,
// symmetric, three equal diagonal blocks, exact zeros between components.
inline void ExpectBlockDiagonal(const Matrix<Complex>& K, int n) {
  ASSERT_EQ(K.Rows(), unsigned(3 * n));
  ASSERT_EQ(K.Columns(), unsigned(3 * n));
  for (int r = 0; r < 3 * n; ++r) {
    for (int c = 0; c < 3 * n; ++c) {
      EXPECT_EQ(K.Entry(r, c), K.Entry(c, r));
      if (r / n != c / n) {
        EXPECT_EQ(K.Entry(r, c), Complex(0.0, 0.0));
      } else {
        EXPECT_EQ(K.Entry(r, c), K.Entry(r % n, c % n));
      }
    }
  }
}

// Sum of the entries of the x block.
inline Complex BlockSum(const Matrix<Complex>& K, int n) {
  Complex s(0.0, 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) s += K.Entry(i, j);
  return s;
}

// e^T K_xx e for a nodal vector e.
inline Complex BlockForm(const Matrix<Complex>& K, const std::vector<double>& e) {
  const int n = static_cast<int>(e.size());
  Complex s(0.0, 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) s += e[i] * K.Entry(i, j) * e[j];
  return s;
}

// Index of the node of g at position p (the permutation between two
// numberings of the same face).
inline int FindNode(const ElementGeometry& g, const Vec3& p) {
  for (int k = 0; k < static_cast<int>(g.size()); ++k) {
    const Vec3 q = Position(g, k);
    if (std::abs(q[0] - p[0]) + std::abs(q[1] - p[1]) + std::abs(q[2] - p[2]) < 1e-12) return k;
  }
  ADD_FAILURE() << "no node at the position";
  return 0;
}

}  // namespace boundary_test

#endif
