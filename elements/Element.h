#ifndef QUENVAR_ELEMENTS_ELEMENT_H
#define QUENVAR_ELEMENTS_ELEMENT_H

#include <complex>
#include <cstddef>
#include <functional>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "core/Matrix.h"
#include "core/Node.h"
#include "core/Properties.h"
#include "core/Vector.h"

namespace Morvek {

// Physical and numerical constants shared by every element family.
namespace ElementConstants {
constexpr double Mu0 = 1.2566370614359173e-06;        // vacuum permeability
constexpr double Eps0 = 8.8541878176e-12;             // vacuum permittivity
constexpr double Pi = 3.141592653589793;
constexpr double TwoPi = 6.283185307179586;
constexpr double Eps0OverMu0 = 7.045938791175405e-6;  // eps0 / mu0: sqrt gives the free-space admittance
constexpr double Mu0TimesEps0 = 1.1126500560510562e-17;  // mu0 eps0: sqrt gives 1 / c0
}  // namespace ElementConstants

// Base of every finite element: holds the property set and the borrowed node
// list, and declares the operations through which the modeler and the passes
// talk to an element. The operations keep their declaration order; the NoOp
// slots are empty placeholders that no class replaces.
class Element {
public:
  typedef std::vector<boost::shared_ptr<Node> > GeometryType;
  typedef std::complex<double> ComplexType;
  typedef Matrix<ComplexType> LocalMatrixType;
  typedef Vector<ComplexType> LocalVectorType;

  Element(GeometryType* geometry, boost::shared_ptr<Properties> properties);
  explicit Element(GeometryType* geometry);
  // Virtual, so that an element released through a base pointer is still
  // destroyed as its concrete class.
  virtual ~Element();

  virtual void ComputeLocalMatrix(LocalMatrixType& matrix);                 // 1
  virtual void NoOp1();                                                     // 2
  virtual void ComputeRightHandSide(LocalVectorType& rhs);                  // 3
  virtual void NoOp3();                                                     // 4
  virtual void NoOp4();                                                     // 5
  virtual void FillEquationIds(Vector<int>& ids);                           // 6
  virtual void NoOp6();                                                     // 7
  virtual void NoOp7();                                                     // 8
  virtual void NoOp8();                                                     // 9
  virtual void NoOp9();                                                     // 10
  virtual void NoOp10();                                                    // 11
  virtual void NoOp11();                                                    // 12
  virtual void ComputeMagneticField(LocalVectorType& hx, LocalVectorType& hy,
                                    LocalVectorType& hz);                   // 13
  virtual GeometryType* GetGeometry();                                      // 14
  virtual std::size_t NodeCount();                                          // 15
  virtual void SetAngularFrequency(double omega);                           // 16
  virtual void SetDivergenceFactor(double factor);                          // 17
  virtual double GetPortNumber();                                           // 18
  virtual ComplexType ComputeFieldProjection();                             // 19
  virtual ComplexType ComputeModeNorm();                                    // 20

  // A weight w(x, y, z) in [0, 1] of the divergence term at a point.
  typedef std::function<double(double, double, double)> DivergenceWeight;
  // What the divergence term weighted by w adds to the local matrix, the
  // matrix of (1/mu) ((w - 1) div E, div F); elements without a divergence
  // term leave it empty. The rule does not integrate the weight exactly and
  // is not symmetric: its reference vertices are laid on the element's
  // vertices vertexOrder[0..3] (null: in the node list's order), so that
  // elements that list the vertices of one place in another order take the
  // weight at the same points.
  virtual void ComputeDivergenceCorrection(LocalMatrixType& matrix,
                                           const DivergenceWeight& weight,
                                           const int* vertexOrder);
  // A factor c > 0 of the divergence term where the switch leaves it on:
  // c (1/mu) (div E, div F); elements without the term ignore it.
  virtual void SetDivergenceScale(double scale);

protected:
  // Throws std::invalid_argument naming the class when the node list is
  // missing or holds fewer than `count` nodes.
  void RequireNodeCount(std::size_t count, const char* className) const;

  // The equation-id list of the first `count` nodes in component blocks:
  // entry i is the x id, entry count + i the y id, entry 2 count + i the z id
  // of node i.
  void FillComponentEquationIds(Vector<int>& ids, std::size_t count) const;

  // Node i of the borrowed node list.
  Node& GetNode(std::size_t i) const { return *(*mpGeometry)[i]; }

  boost::shared_ptr<Properties> mpProperties;  // shared with the model
  GeometryType* mpGeometry;                    // not owned: the creator's node list
};

// Throws std::invalid_argument naming the class when the node list is
// missing, holds fewer than `count` nodes or has an empty entry among them.
void RequireNodes(const Element::GeometryType* geometry, std::size_t count,
                  const char* className);

// The equation id of a node's degree of freedom of component c (0 = x,
// 1 = y, 2 = z); std::invalid_argument when the node has none.
int ComponentEquationId(const Node& node, int component);

// Throws std::invalid_argument naming the property and the class when a
// vector property holds fewer values than an element reads from it.
void RequirePropertyLength(const Vector<double>& values, std::size_t count,
                           const char* variableName, const char* className);

// Multiplies every entry in place by s, in index order.
Vector<std::complex<double> >& operator*=(Vector<std::complex<double> >& values,
                                          const std::complex<double>& s);

}  // namespace Morvek

#endif
