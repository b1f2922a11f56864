/*
 * Checks which of a node's x, y and z degrees of freedom each formulation pass fixes, that the
 * field values of the fixed components are cleared, and how the fixes carry over into equation
 * ids. The tests add nodes, set fields where clearing matters, run a pass and only then number the
 * equations, because the numbering depends on the fixed flags. Fixing a single component by
 * variable works differently: it leaves the flags alone and records singular nodes, whereas
 * freeing a component does release its flag.
 */
#include <gtest/gtest.h>

#include <complex>
#include <stdexcept>

#include "tests/modeler/ModelerFixture.h"

using namespace Morvek;

namespace {

struct Dofs : ModelerFixture {
    // The fixed flags of a node's x, y and z degrees of freedom.
    std::array<bool, 3> Fixed(int id) const
    {
        // Node ids start at 1, while the model looks nodes up by zero-based position.
        const auto node = model->GetNode(id - 1);
        return {node->GetDofX()->IsFixed(), node->GetDofY()->IsFixed(),
                node->GetDofZ()->IsFixed()};
    }
    void SetFields(int id, std::complex<double> value)
    {
        const auto& node = *model->GetNode(id - 1);
        model->GetSolutionStepValue(cEx, node) = value;
        model->GetSolutionStepValue(cEy, node) = value;
        model->GetSolutionStepValue(cEz, node) = value;
    }
    std::complex<double> Field(const Variable<std::complex<double> >& v, int id) const
    {
        return model->GetSolutionStepValue(v, *model->GetNode(id - 1));
    }
    // Both parts are non-zero, so clearing only the real or the imaginary part would still differ
    // from zero.
    const std::complex<double> one{1.0, -1.0};
    const std::complex<double> zero{};
};

}  // namespace

TEST_F(Dofs, TransverseFormulationFixesTheZComponent)
{
    AddNode({1, 2, 3});
    SetFields(1, one);
    modeler.FixEzDofs();
    modeler.NumberEquations();
    const auto node = model->GetNode(0);
    // z comes first in the set order, yet being fixed it gets the id after the free x and y.
    EXPECT_EQ(node->GetDofZ()->GetEquationId(), 2);
    EXPECT_EQ(node->GetDofX()->GetEquationId(), 0);
    EXPECT_EQ(node->GetDofY()->GetEquationId(), 1);
    EXPECT_EQ(modeler.GetFreeEquationCount(), 2);
    EXPECT_EQ(Field(cEz, 1), zero);
    EXPECT_EQ(Field(cEx, 1), one);
}

TEST_F(Dofs, LongitudinalFormulationKeepsOnlyTheZComponent)
{
    AddNode({1, 2, 3});
    AddNode({0, 0, 0});
    SetFields(2, one);
    modeler.FixExEyDofs();
    EXPECT_EQ(Fixed(1), (std::array<bool, 3>{true, true, false}));
    EXPECT_EQ(Fixed(2), (std::array<bool, 3>{true, true, false}));
    EXPECT_EQ(Field(cEx, 2), zero);
    EXPECT_EQ(Field(cEy, 2), zero);
    EXPECT_EQ(Field(cEz, 2), one);
    modeler.NumberEquations();
    EXPECT_EQ(modeler.GetFreeEquationCount(), 2);
    // Fixed ids count down from the top in set order (z, x, y per node).
    EXPECT_EQ(model->GetNode(0)->GetDofX()->GetEquationId(), 5);
    EXPECT_EQ(model->GetNode(0)->GetDofY()->GetEquationId(), 4);
    EXPECT_EQ(model->GetNode(1)->GetDofX()->GetEquationId(), 3);
    // The free z ids come first, 0 for node 1 and 1 for node 2; the four fixed components hold 5
    // down to 2.
    EXPECT_EQ(model->GetNode(1)->GetDofZ()->GetEquationId(), 1);
}

TEST_F(Dofs, AxisymmetricFormulationFixesTheRadialComponentOnTheAxis)
{
    AddNode({0, 5, 0});       // on the y axis
    AddNode({1e-13, 1, 0});   // within the axis tolerance
    AddNode({1, 0, 0});
    // x is 0 here as well, but the point lies 2 away from the y axis, so its x component must stay
    // free.
    AddNode({0, 0, -2});
    for (int id = 1; id <= 4; ++id)
        SetFields(id, one);
    modeler.FixAxisymmetricDofs();
    EXPECT_EQ(Fixed(1), (std::array<bool, 3>{true, true, true}));
    EXPECT_EQ(Fixed(2), (std::array<bool, 3>{true, true, true}));
    // Off the axis only x remains free; y and z are fixed at all four nodes.
    EXPECT_EQ(Fixed(3), (std::array<bool, 3>{false, true, true}));
    EXPECT_EQ(Fixed(4), (std::array<bool, 3>{false, true, true}));
    EXPECT_EQ(Field(cEx, 1), zero);
    EXPECT_EQ(Field(cEx, 3), one);
    EXPECT_EQ(Field(cEz, 3), zero);
}

TEST_F(Dofs, FormulationFixesAreNeverUndone)
{
    Nodes(1);
    // Fixed by hand before the pass, which has to add z without resetting x.
    model->GetNode(0)->GetDofX()->Fix();
    modeler.FixEzDofs();
    EXPECT_EQ(Fixed(1), (std::array<bool, 3>{true, false, true}));
}

TEST_F(Dofs, FixRecordsSingularNodesOnly)
{
    Nodes(3);
    modeler.FixComponentDof(3, Sg, 2.5);
    modeler.FixComponentDof(3, Ex, 1.0);
    modeler.FixComponentDof(1, Ez, 0.0);
    modeler.FixComponentDof(1, Ex, Vector<double>{1.0});
    // Only the Sg call leaves an entry; the Ex and Ez calls, scalar or vector, change neither this
    // map nor the flags.
    EXPECT_EQ(modeler.GetSingularNodes(), (std::map<int, double>{{3, 2.5}}));
    for (const auto& dof : modeler.GetDofSet())
        EXPECT_FALSE(dof->IsFixed());
    // A second call for the same node replaces 2.5 instead of keeping the first value.
    modeler.FixComponentDof(3, Sg, 4.0);
    EXPECT_EQ(modeler.GetSingularNodes().at(3), 4.0);
}

TEST_F(Dofs, FreeReleasesOneComponent)
{
    Nodes(3);
    modeler.FixExEyDofs();
    modeler.FixEzDofs();
    modeler.FreeComponentDof(3, Ex);
    modeler.FreeComponentDof(2, Ez);
    modeler.FreeComponentDof(1, Sg);
    EXPECT_EQ(Fixed(3), (std::array<bool, 3>{false, true, true}));
    EXPECT_EQ(Fixed(2), (std::array<bool, 3>{true, true, false}));
    EXPECT_EQ(Fixed(1), (std::array<bool, 3>{true, true, true}));
    modeler.FreeComponentDof(1, Ey);
    EXPECT_EQ(Fixed(1), (std::array<bool, 3>{true, false, true}));
    // With three nodes, 4 and 0 are the ids just outside the valid range 1 to 3.
    EXPECT_THROW(modeler.FreeComponentDof(4, Ex), std::out_of_range);
    EXPECT_THROW(modeler.FreeComponentDof(0, Ey), std::out_of_range);
    // An unknown variable is no error, whatever the node.
    modeler.FreeComponentDof(99, Sg);
}
