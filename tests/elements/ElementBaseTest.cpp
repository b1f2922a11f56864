#include <cmath>
#include <stdexcept>

#include <gtest/gtest.h>

#include "ElementCases.h"

using namespace quenvar_test;

namespace {

// A class that replaces nothing answers with the base behaviour.
class BareElement : public Element {
public:
  using Element::Element;
};

}  // namespace

TEST(ElementBase, DefaultsLeaveArgumentsUnchanged) {
  TetraModel m;
  m.Build(1, kTetra);
  BareElement e(&m.nodes, m.properties);
  Element::LocalMatrixType k(2, 2);
  k[1][1] = Complex(4, 5);
  Element::LocalVectorType rhs(3, Complex(1, 2)), hx(1), hy, hz(2);
  Morvek::Vector<int> ids{7, 8};
  e.ComputeLocalMatrix(k);
  e.ComputeRightHandSide(rhs);
  e.FillEquationIds(ids);
  e.ComputeMagneticField(hx, hy, hz);
  e.SetAngularFrequency(3.0);
  e.SetDivergenceFactor(0.0);
  EXPECT_EQ(k.Rows(), 2u);
  EXPECT_EQ(k[1][1], Complex(4, 5));
  EXPECT_EQ(rhs.size(), 3u);
  EXPECT_EQ(ids, (Morvek::Vector<int>{7, 8}));
  EXPECT_EQ(hx.size() + hy.size() + hz.size(), 3u);
  EXPECT_EQ(e.GetPortNumber(), 0.0);
  EXPECT_EQ(e.ComputeFieldProjection(), Complex(0, 0));
  EXPECT_EQ(e.ComputeModeNorm(), Complex(0, 0));
  EXPECT_EQ(e.GetGeometry(), &m.nodes);
  m.AddNode(Vec3{5, 5, 5});
  EXPECT_EQ(e.NodeCount(), 5u);  // the whole list, also when longer than the class needs
  BareElement farField(&m.nodes);
  EXPECT_EQ(farField.NodeCount(), 5u);
}

// Equation ids in component blocks: x ids of all nodes, then y, then z.
// Whatever the list held is replaced by exactly 3n entries; fixed degrees of
// freedom keep their ids; nodes beyond the class's n are not used.
TEST(ElementBase, EquationIdsComeInComponentBlocks) {
  for (const VolumeCase& c : VolumeCases()) {
    TetraModel m;
    m.Build(c.degree, kTetra);
    const std::size_t n = m.nodes.size();
    m.nodes[0]->GetDofY()->Fix();
    m.nodes[0]->GetDofY()->SetEquationId(5000);
    m.AddNode(Vec3{9, 9, 9});
    for (std::size_t start : {std::size_t(0), std::size_t(7), 3 * n + 11}) {
      Morvek::Vector<int> ids(start, -1);
      c.make(m)->FillEquationIds(ids);
      ASSERT_EQ(ids.size(), 3 * n) << c.name;
      for (std::size_t i = 0; i < n; ++i) {
        EXPECT_EQ(ids[i], static_cast<int>(100 * i)) << c.name;
        EXPECT_EQ(ids[n + i], i == 0 ? 5000 : static_cast<int>(100 * i + 1)) << c.name;
        EXPECT_EQ(ids[2 * n + i], static_cast<int>(100 * i + 2)) << c.name;
      }
    }
  }
  for (const SourceCase& c : SourceCases()) {
    TetraModel m;
    m.Build(c.degree, kTetra);
    Morvek::Vector<int> ids;
    c.make(m)->FillEquationIds(ids);
    const std::size_t n = m.nodes.size();
    ASSERT_EQ(ids.size(), 3 * n) << c.name;
    EXPECT_EQ(ids[n + 1], 101) << c.name;
    EXPECT_EQ(ids[3 * n - 1], static_cast<int>(100 * (n - 1) + 2)) << c.name;
  }
}

TEST(ElementBase, NodeWithoutDegreesOfFreedomIsAnError) {
  TetraModel m;
  m.Build(1, kTetra);
  m.nodes[2] = boost::make_shared<Morvek::Node>(3, 0.0, 1.0, 0.0);
  Morvek::Vector<int> ids;
  EXPECT_THROW(VolumeCases()[0].make(m)->FillEquationIds(ids), std::invalid_argument);
  m.nodes[2].reset();
  EXPECT_THROW(VolumeCases()[0].make(m), std::invalid_argument);
}

// Releasing the last pointer to an element gives its property reference back.
TEST(ElementBase, ReleasingAnElementReleasesItsProperties) {
  TetraModel m;
  m.Build(2, kTetra);
  const long before = m.properties.use_count();
  {
    boost::shared_ptr<Element> e = VolumeCases()[1].make(m);
    EXPECT_EQ(m.properties.use_count(), before + 1);
  }
  EXPECT_EQ(m.properties.use_count(), before);
}

// The stored vacuum-constant literals are the quotient eps0/mu0 and the
// product mu0 eps0 of the stored permittivity and permeability.
TEST(ElementBase, StoredVacuumRatiosMatchTheirNames) {
  using namespace Morvek::ElementConstants;
  EXPECT_NEAR(Eps0OverMu0, Eps0 / Mu0, 1e-15 * Eps0OverMu0);
  EXPECT_NEAR(Mu0TimesEps0, Mu0 * Eps0, 1e-15 * Mu0TimesEps0);
  EXPECT_NEAR(std::sqrt(Eps0OverMu0), 1.0 / 376.730313, 1e-9);  // free-space admittance
}
