/*
 * Exercises the modeler's basic services on small models: adding nodes with their degrees of
 * freedom, numbering equations, reading option words, and storing the frequency and material
 * properties. Nodes must arrive with consecutive ids from 1, and each brings three free degrees of
 * freedom into one ordered set. Numbering walks that set, gives free entries the low ids and fixed
 * ones the high ids, and sizes the solution and right-hand side to match. Option words act on
 * settings that persist, so within a test the order of the calls decides what is expected.
 */
#include <gtest/gtest.h>

#include <complex>
#include <stdexcept>
#include <string>

#include <boost/make_shared.hpp>

#include "core/Core.h"
#include "modeler/Modeler.h"
#include "tests/modeler/ModelerFixture.h"
#include "tests/modeler/PartAccess.h"

using namespace Morvek;


TEST_F(ModelerFixture, GenerateNodeAddsTheNodeAndItsThreeFreeDofs)
{
    modeler.GenerateNode(1, 0.0, 0.0, 0.0);
    modeler.GenerateNode(2, 1.0, 0.5, -2.0);
    ASSERT_EQ(model->GetNodes().size(), 2u);
    const auto second = model->GetNode(1);
    EXPECT_EQ(second->Id, 2);
    EXPECT_EQ(second->GetIndex(), 1);
    EXPECT_EQ((*second)[1], 0.5);
    EXPECT_EQ((*second)[2], -2.0);
    ASSERT_EQ(modeler.GetDofSet().size(), 6u);
    for (const auto& dof : modeler.GetDofSet())
        EXPECT_FALSE(dof->IsFixed());
    // The id of a degree of freedom is the zero-based index of its node, so node 2 gives 1.
    EXPECT_EQ(second->GetDofX()->GetId(), 1);
    // The set must contain the node's degree of freedom, since later tests fix it through the node
    // and expect the numbering to notice.
    EXPECT_EQ(modeler.GetDofSet().count(second->GetDofY()), 1u);
}

TEST_F(ModelerFixture, GenerateNodeRejectsIdsThatAreNotTheNextOne)
{
    Nodes(2);
    struct Case {
        int id;
        // The text the error message has to begin with; more may follow it.
        const char* named;
    };
    const Case cases[] = {
        {0, "node id 0 is not positive"},
        {-4, "node id -4 is not positive"},
        {2, "node id 2 is out of order"},    // repeated
        {1, "node id 1 is out of order"},    // going back
        {5, "node id 5 is out of order"},    // leaves a gap
    };
    for (const Case& c : cases) {
        try {
            modeler.GenerateNode(c.id, 0.0, 0.0, 0.0);
            // Ends the whole test, because an accepted id would change which id is expected next
            // and make the remaining cases meaningless.
            FAIL() << "id " << c.id << " accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()).find(c.named), 0u) << e.what();
        }
    }
    // A rejected id must leave no node and no degrees of freedom behind, so 3 is still the next id
    // and is accepted below.
    EXPECT_EQ(model->GetNodes().size(), 2u);
    EXPECT_EQ(modeler.GetDofSet().size(), 6u);
    modeler.GenerateNode(3, 0.0, 0.0, 0.0);
    EXPECT_EQ(model->GetNodes().size(), 3u);
}

TEST_F(ModelerFixture, NumberEquationsWithoutFixedDofsFollowsTheSetOrder)
{
    Nodes(2);
    modeler.NumberEquations();
    EXPECT_EQ(modeler.GetFreeEquationCount(), 6);
    for (int p = 0; p < 2; ++p) {
        const auto node = model->GetNode(p);
        // The order within a node is z, x, y, so the second node gets 3, 4 and 5.
        EXPECT_EQ(node->GetDofZ()->GetEquationId(), 3 * p);
        EXPECT_EQ(node->GetDofX()->GetEquationId(), 3 * p + 1);
        EXPECT_EQ(node->GetDofY()->GetEquationId(), 3 * p + 2);
    }
    EXPECT_EQ(modeler.GetAssembly().Solution().size(), 6u);
    EXPECT_EQ(modeler.GetAssembly().RightHandSide().size(), 6u);
}

TEST_F(ModelerFixture, NumberEquationsGivesFixedDofsTheHighestIds)
{
    Nodes(2);
    model->GetNode(0)->GetDofZ()->Fix();
    model->GetNode(1)->GetDofZ()->Fix();
    modeler.NumberEquations();
    EXPECT_EQ(modeler.GetFreeEquationCount(), 4);
    // Of the ids 0 to 5, the fixed ones are handed out from the top in set order: z of node 1 gets
    // 5, z of node 2 gets 4. The free x and y of both nodes fill 0 to 3.
    EXPECT_EQ(model->GetNode(0)->GetDofZ()->GetEquationId(), 5);
    EXPECT_EQ(model->GetNode(1)->GetDofZ()->GetEquationId(), 4);
    EXPECT_EQ(model->GetNode(0)->GetDofX()->GetEquationId(), 0);
    EXPECT_EQ(model->GetNode(1)->GetDofY()->GetEquationId(), 3);
}

TEST_F(ModelerFixture, RenumberingKeepsIdsAndTheSolution)
{
    Nodes(1);
    model->GetNode(0)->GetDofZ()->Fix();
    modeler.NumberEquations();
    EXPECT_EQ(model->GetNode(0)->GetDofZ()->GetEquationId(), 2);
    EXPECT_EQ(model->GetNode(0)->GetDofX()->GetEquationId(), 0);
    EXPECT_EQ(model->GetNode(0)->GetDofY()->GetEquationId(), 1);
    // A marker value in the entry of y, to be found again after the next numbering.
    ModelerTestAccess::PartAssembly(modeler).Solution()[1] = {3.0, 4.0};

    modeler.NumberEquations();
    EXPECT_EQ(modeler.GetFreeEquationCount(), 2);
    EXPECT_EQ(modeler.GetAssembly().Solution()[1], std::complex<double>(3.0, 4.0));
    EXPECT_EQ(model->GetNode(0)->GetDofZ()->GetEquationId(), 2);

    // Freeing the z component grows the system; new entries start at zero.
    model->GetNode(0)->GetDofZ()->Free();
    modeler.NumberEquations();
    // Has to stop the test on a mismatch, since the next line reads entry 2.
    ASSERT_EQ(modeler.GetAssembly().Solution().size(), 3u);
    // With z free the ids become z 0, x 1 and y 2, and entry 2 is the one that the longer system
    // added.
    EXPECT_EQ(modeler.GetAssembly().Solution()[2], std::complex<double>());
}

TEST_F(ModelerFixture, OptionWords)
{
    modeler.SetOption("Ez3D");
    modeler.SetOption("Ea3D");
    // The field forms exclude each other: the later word switches the earlier one off, and E3D
    // below clears all three.
    EXPECT_TRUE(modeler.GetEa3D());
    EXPECT_FALSE(modeler.GetEz3D());
    EXPECT_FALSE(modeler.GetExy3D());
    modeler.SetOption("Exy3D");
    EXPECT_TRUE(modeler.GetExy3D());
    EXPECT_FALSE(modeler.GetEa3D());
    modeler.SetOption("E3D");
    EXPECT_FALSE(modeler.GetExy3D() || modeler.GetEz3D() || modeler.GetEa3D());

    modeler.SetOption("1st");
    modeler.SetOption("QE");
    EXPECT_TRUE(modeler.GetCurvedElements());
    // QE raises the order from 1 to 2, since curved elements were asked for at first order; LE
    // below drops the curvature but does not bring the first order back.
    EXPECT_EQ(modeler.GetElementOrder(), 2);
    modeler.SetOption("LE");
    EXPECT_FALSE(modeler.GetCurvedElements());
    EXPECT_EQ(modeler.GetElementOrder(), 2);

    struct OrderCase {
        const char* word;
        int order;
    };
    // The cases run on the same modeler, and both spellings of the third order are accepted.
    const OrderCase orders[] = {{"1st", 1}, {"3rd", 3}, {"3th", 3}, {"4th", 4}, {"2nd", 2}, {"5th", 2}};
    for (const OrderCase& c : orders) {
        modeler.SetOption(c.word);
        EXPECT_EQ(modeler.GetElementOrder(), c.order) << c.word;
    }

    struct ThreadCase {
        const char* word;
        int threads;
    };
    // The sequence matters: a word that is not taken leaves the count as it was. So 11pr and 0pr
    // still show the 10 set before them, and pr and 04pr the 1 set by 1pr.
    const ThreadCase threads[] = {{"4pr", 4}, {"10pr", 10}, {"11pr", 10}, {"0pr", 10}, {"1pr", 1},
                                  {"pr", 1},  {"04pr", 1}};
    for (const ThreadCase& c : threads) {
        modeler.SetOption(c.word);
        EXPECT_EQ(modeler.GetThreadCount(), c.threads) << c.word;
    }

    modeler.SetOption("AWg");
    EXPECT_TRUE(modeler.GetContactAWg());
    modeler.SetOption("GAv");
    EXPECT_FALSE(modeler.GetContactAWg());
    modeler.SetOption("RFIG");
    EXPECT_TRUE(modeler.GetReadInitialGuess());
    modeler.SetOption("NRFIG");
    EXPECT_FALSE(modeler.GetReadInitialGuess());
    modeler.SetOption("ESWRIF");
    // The three writing words set both flags together: ESWRIF turns both on, FSWRIF keeps only the
    // one at the end, and NWRIF turns both off.
    EXPECT_TRUE(modeler.GetWriteSolutionEachStep() && modeler.GetWriteSolutionAtEnd());
    modeler.SetOption("FSWRIF");
    EXPECT_FALSE(modeler.GetWriteSolutionEachStep());
    EXPECT_TRUE(modeler.GetWriteSolutionAtEnd());
    modeler.SetOption("NWRIF");
    EXPECT_FALSE(modeler.GetWriteSolutionEachStep() || modeler.GetWriteSolutionAtEnd());

    // Words are compared whole and case-sensitively.
    modeler.SetOption("qe");
    modeler.SetOption("QE ");
    // LE left the flag off earlier, so a looser match of either word would show up as true here.
    EXPECT_FALSE(modeler.GetCurvedElements());
}

TEST_F(ModelerFixture, SetFrequencyStoresOmega)
{
    modeler.SetFrequency(6.283185307179586e9);
    // The value is 2 pi times 1e9, the angular frequency of 1 GHz, and comes back exactly, with no
    // further factor of 2 pi applied.
    EXPECT_EQ(modeler.GetFrequency(), 6.283185307179586e9);
}

TEST_F(ModelerFixture, SetConstantPropertyCreatesTheSetOnDemand)
{
    EXPECT_FALSE(model->GetProperties(3));
    double value = 2.5;
    modeler.SetConstantProperty(3, epsilon_real, value);
    // Changing the caller's variable afterwards must not reach the stored property, which stays
    // 2.5.
    value = 7.0;
    const auto set = model->GetProperties(3);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->NumberOfEntries<double>(), 1u);
    EXPECT_EQ(set->GetValue(epsilon_real), 2.5);
    // A property that was never set reads as zero.
    EXPECT_EQ(set->GetValue(mu_real), 0.0);

    for (int run = 0; run < 3; ++run)
        modeler.SetConstantProperty(3, epsilon_real, 4.0);
    // Repeated calls overwrite the value in the existing set, so pointers to it stay valid. The
    // entry count below is still 1, which also shows that reading the missing mu_real added
    // nothing.
    EXPECT_EQ(model->GetProperties(3), set);
    EXPECT_EQ(set->GetValue(epsilon_real), 4.0);
    EXPECT_EQ(set->NumberOfEntries<double>(), 1u);

    modeler.SetConstantProperty(7, cIBC, Vector<double>{1.0, 0.5});
    EXPECT_EQ(model->GetProperties(7)->GetValue(cIBC), (Vector<double>{1.0, 0.5}));
    // Unset properties read as the empty value of their own type: an empty vector here, 0.0 for
    // the scalar below.
    EXPECT_TRUE(model->GetProperties(7)->GetValue(S).empty());
    EXPECT_EQ(model->GetProperties(7)->GetValue(epsilon_real), 0.0);

    // Property ids may come in any order and with gaps: 5 follows 7, and no set appears for 6.
    modeler.SetConstantProperty(5, epsilon_real, 1.0);
    EXPECT_FALSE(model->GetProperties(6));
    EXPECT_EQ(set->GetValue(epsilon_real), 4.0);
}

TEST_F(ModelerFixture, NodalValuesReachElementsThroughTheirPropertySet)
{
    Nodes(1);
    modeler.SetConstantProperty(1, w, 3.0);
    const auto node = model->GetNode(0);
    model->GetSolutionStepValue(cEy, *node) = {0.0, -1.0};
    // The property set passes on the value stored for the node, although only w was ever set on
    // it.
    EXPECT_EQ(model->GetProperties(1)->GetValue(cEy, *node), std::complex<double>(0.0, -1.0));
}
