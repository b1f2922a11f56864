/*
 * Checks what property lookups answer for constants, for keys without an entry, for lookups
 * without a node and for values held by a node. The fixture puts one node into a model. Tests that
 * use it write a nodal value or an entry first, then read it back through property objects given
 * the model's address, so a wrong source shows up as a wrong number.
 */
#include <gtest/gtest.h>

#include <complex>

#include <boost/make_shared.hpp>

#include "core/Model.h"
#include "core/Properties.h"
#include "core/PropertyFunctions.h"
#include "core/Variables.h"

using namespace Morvek;

namespace {

struct PropertiesFixture : ::testing::Test {
    PropertiesFixture()
    {
        node = boost::make_shared<Node>(1, 0.0, 0.0, 0.0);
        model.AddNode(node);
    }

    Model model;
    boost::shared_ptr<Node> node;
};

}  // namespace

TEST(ConstantProperty, AnswersItsConstantEverywhere)
{
    const Node node(1, 0.0, 0.0, 0.0);
    ConstantProperty<Vector<double> > vector(Vector<double>{1.0, 2.0, 3.0});
    Vector<double> answer = vector.GetValue();
    EXPECT_EQ(answer, (Vector<double>{1.0, 2.0, 3.0}));
    // Changing the returned vector must not reach the stored constant: the next lookup, at another
    // node and time, still starts with 1.0.
    answer[0] = 9.0;
    EXPECT_EQ(vector.GetValueAt(node, 17.0), (Vector<double>{1.0, 2.0, 3.0}));
    // Evaluate does not hand out the constant: it gives an empty vector here, and 0.0 for the
    // scalar whose GetValue is 2.5.
    EXPECT_TRUE(vector.Evaluate().empty());

    ConstantProperty<double> scalar(2.5);
    EXPECT_EQ(scalar.GetValue(), 2.5);
    EXPECT_EQ(scalar.Evaluate(), 0.0);

    Matrix<double> m(2, 2, 1, 1);
    ConstantProperty<Matrix<double> > matrix(m);
    EXPECT_EQ(matrix.GetValue().FirstRow(), 1);
    EXPECT_EQ(matrix.GetValue().Rows(), 2u);
}

TEST_F(PropertiesFixture, DefaultsAnswerZeroWithoutANode)
{
    // The node holds 4.0, so the 0.0 of the lookup without a node cannot be a nodal value.
    model.GetSolutionStepValue(Ex, *node) = 4.0;
    ModelProperties<double> scalar(&model);
    EXPECT_EQ(scalar.GetValue(Ex), 0.0);
    EXPECT_EQ(scalar.GetNodalValue(Ex, *node), 4.0);
    EXPECT_TRUE(ModelProperties<Vector<double> >(&model).GetValue(E).empty());
    EXPECT_EQ(ModelProperties<Matrix<double> >(&model).GetValue(Variable<Matrix<double> >("M", 9)).Rows(),
              0u);
    EXPECT_EQ(PropertiesDefaultFunction<double>().GetNodalValue(Ex, *node), 0.0);
}

TEST_F(PropertiesFixture, ComplexLookupAnswersTheNodesOwnValue)
{
    Properties properties(&model);
    // A reference, so the later HasValue sees what the lookup does to the node's own data.
    auto& values = *model.GetSolutionStepsContainer()->GetCurrentSolutionStepData()->GetNodalData(0);
    EXPECT_FALSE(values.HasValue(cEx));
    // Reading a missing complex value creates it as zero: HasValue is false before this line and
    // true after it.
    EXPECT_EQ(properties.GetValue(cEx, *node), std::complex<double>());
    EXPECT_TRUE(values.HasValue(cEx));

    model.GetSolutionStepValue(cEx, *node) = {1.0, 2.0};
    EXPECT_EQ(properties.GetValue(cEx, *node), std::complex<double>(1.0, 2.0));
    EXPECT_EQ(ModelProperties<std::complex<double> >(&model).GetNodalValueAtTime(cEx, *node, 0.0),
              std::complex<double>(1.0, 2.0));
}

TEST_F(PropertiesFixture, EntriesAnswerAndReplaceWithoutTouchingOtherKeys)
{
    Properties properties(&model);
    properties.SetValue(epsilon_real, boost::shared_ptr<PropertyFunction<double> >(
                                          boost::make_shared<ConstantProperty<double> >(2.5)));
    EXPECT_EQ(properties.GetValue(epsilon_real), 2.5);
    EXPECT_EQ(properties.GetValue(mu_real), 0.0);

    properties.SetValue(epsilon_real, boost::shared_ptr<PropertyFunction<double> >(
                                          boost::make_shared<ConstantProperty<double> >(4.0)));
    EXPECT_EQ(properties.GetValue(epsilon_real), 4.0);
    // Still one entry: the second SetValue replaced the first, and asking for mu_real added none.
    EXPECT_EQ(properties.NumberOfEntries<double>(), 1u);

    properties.SetValue(cIBC, boost::shared_ptr<PropertyFunction<Vector<double> > >(
                                  boost::make_shared<ConstantProperty<Vector<double> > >(
                                      Vector<double>{1.0, 0.5})));
    EXPECT_EQ(properties.GetValue(cIBC), (Vector<double>{1.0, 0.5}));
    EXPECT_TRUE(properties.GetValue(S).empty());
    // Entries are counted per value type, so the scalar entry is not included.
    EXPECT_EQ(properties.NumberOfEntries<Vector<double> >(), 1u);
}
