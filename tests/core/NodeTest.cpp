/*
 * Checks degrees of freedom, nodes and the table of variables they refer to. A node gets its
 * position from the model it is added to; AddDof then creates three degrees of freedom with that
 * position and puts them into a DofSet, and node and set share the objects. The set orders them by
 * position and then by variable key, so the keys in the table also decide the order of the
 * unknowns.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

#include <boost/make_shared.hpp>

#include "core/Model.h"
#include "core/Node.h"
#include "core/Variables.h"

using namespace Morvek;

namespace {

// The model must take the node first: AddDof needs the position, and a node without a model throws
// instead.
boost::shared_ptr<Node> AddedNode(Model& model, int id, DofSet& dofs)
{
    auto node = boost::make_shared<Node>(id, 0.0, 0.0, 0.0);
    model.AddNode(node);
    node->AddDof(dofs);
    return node;
}

}  // namespace

TEST(DofOrder, NodesInPositionOrderEachAsZXY)
{
    Model model;
    DofSet dofs;
    auto first = AddedNode(model, 1, dofs);
    auto second = AddedNode(model, 2, dofs);
    ASSERT_EQ(dofs.size(), 6u);

    std::vector<std::pair<int, unsigned short> > order;
    for (const auto& dof : dofs)
        order.emplace_back(dof->GetId(), dof->GetVariableKey());
    // Within a node the keys decide: cEz has 4480, cEx 4508 and cEy 4514, which gives z, x, y.
    const std::vector<std::pair<int, unsigned short> > expected{
        {0, cEz.Key()}, {0, cEx.Key()}, {0, cEy.Key()},
        {1, cEz.Key()}, {1, cEx.Key()}, {1, cEy.Key()}};
    EXPECT_EQ(order, expected);

    // The node keeps its x, y, z degrees of freedom as the set's objects.
    EXPECT_EQ(first->GetDofX()->GetVariableKey(), cEx.Key());
    EXPECT_EQ(first->GetDofY()->GetVariableKey(), cEy.Key());
    EXPECT_EQ(first->GetDofZ()->GetVariableKey(), cEz.Key());
    EXPECT_EQ(*dofs.begin(), first->GetDofZ());
}

TEST(DofOrder, PositionsCompareBeforeKeysAndDuplicatesAreKept)
{
    DofSet dofs;
    // cEy has a larger key than cEz but a smaller position, so it comes first only if positions
    // are compared before keys.
    dofs.insert(boost::make_shared<Dof>(cEy, 0));
    dofs.insert(boost::make_shared<Dof>(cEz, 1));
    auto duplicate = boost::make_shared<Dof>(cEy, 0);
    // Fixing the second object marks it, so the later check can tell that the set kept the first
    // one and turned this one away.
    duplicate->Fix();
    EXPECT_FALSE(dofs.insert(duplicate).second);
    EXPECT_EQ(dofs.size(), 2u);
    EXPECT_FALSE((*dofs.begin())->IsFixed());
    EXPECT_EQ((*dofs.begin())->GetId(), 0);
}

TEST(Dof, FixAndFreeShareTheObjectWithTheSet)
{
    Model model;
    DofSet dofs;
    auto node = AddedNode(model, 1, dofs);
    auto x = node->GetDofX();
    EXPECT_FALSE(x->IsFixed());
    // Fixing twice and freeing once leaves it free: the state is a flag, not a count.
    x->Fix();
    x->Fix();
    EXPECT_TRUE(x->IsFixed());
    const auto inSet = std::find_if(dofs.begin(), dofs.end(), [](const boost::shared_ptr<Dof>& d) {
        return d->GetVariableKey() == cEx.Key();
    });
    EXPECT_TRUE((*inSet)->IsFixed());
    x->Free();
    EXPECT_FALSE((*inSet)->IsFixed());
    x->SetEquationId(4);
    EXPECT_EQ((*inSet)->GetEquationId(), 4);
}

TEST(Node, PositionComesFromTheModelNotTheId)
{
    Model model;
    DofSet dofs;
    // Id 7 and position 0 differ on purpose, so that using one for the other would show.
    auto node = AddedNode(model, 7, dofs);
    EXPECT_EQ(node->GetIndex(), 0);
    EXPECT_EQ(node->Id, 7);
    EXPECT_EQ(node->GetDofX()->GetId(), 0);
    EXPECT_EQ(node->GetPointData()->GetPoint(), node);
}

TEST(Node, WithoutAModelHasNoPositionAndGetsNoDofs)
{
    Node node(3, 1.0, 2.0, 3.0);
    EXPECT_EQ(node.size(), 3u);
    EXPECT_EQ(node[0], 1.0);
    EXPECT_EQ(node[2], 3.0);
    DofSet dofs;
    EXPECT_THROW(node.GetIndex(), std::logic_error);
    // The error comes before anything is inserted, so the set stays empty.
    EXPECT_THROW(node.AddDof(dofs), std::logic_error);
    EXPECT_TRUE(dofs.empty());
}

TEST(Node, NodeAndPointDataDoNotKeepEachOtherAlive)
{
    // Node and point data refer to each other; if both links owned their target, the node would
    // outlive the model. The weak pointer sees whether it does once the model and the set have
    // gone.
    boost::weak_ptr<Node> watch;
    {
        Model model;
        DofSet dofs;
        watch = AddedNode(model, 1, dofs);
    }
    EXPECT_TRUE(watch.expired());
}

TEST(VariableTable, SixtyFiveVariablesWithDistinctKeys)
{
    const auto& table = VariableTable();
    ASSERT_EQ(table.size(), 65u);
    // A set drops repeated keys, so 65 entries giving 65 keys proves them distinct. The counts by
    // type add up the same way: 42 + 17 + 6 = 65.
    std::set<unsigned short> keys;
    std::map<std::string, int> types;
    for (const auto& entry : table) {
        keys.insert(entry.key);
        ++types[entry.valueType];
    }
    EXPECT_EQ(keys.size(), 65u);
    EXPECT_EQ(*keys.begin(), 1);
    EXPECT_EQ(*keys.rbegin(), 7503);
    EXPECT_EQ(types["double"], 42);
    EXPECT_EQ(types["Vector<double>"], 17);
    EXPECT_EQ(types["complex"], 6);
    EXPECT_EQ(table.front().name, "Sg");
    EXPECT_EQ(table.back().name, "contact_normals");
}

TEST(VariableTable, NamesAndKeysTheCodeCompares)
{
    struct Case {
        String name;
        unsigned short key;
        String expectedName;
        unsigned short expectedKey;
    };
    // Names may differ from the C++ identifiers, as "mod(E)" and "ihl-sigma" do, and "J" occurs
    // twice, so only the key tells those two apart.
    const Case cases[] = {
        {Sg.Name(), Sg.Key(), "Sg", 1},
        {T.Name(), T.Key(), "T", 2},
        {w.Name(), w.Key(), "w", 4407},
        {cEx.Name(), cEx.Key(), "cEx", 4508},
        {cEy.Name(), cEy.Key(), "cEy", 4514},
        {cEz.Name(), cEz.Key(), "cEz", 4480},
        {Ex.Name(), Ex.Key(), "Ex", 4509},
        {Ey.Name(), Ey.Key(), "Ey", 4515},
        {Ez.Name(), Ez.Key(), "Ez", 4481},
        {ihl_sigma.Name(), ihl_sigma.Key(), "ihl-sigma", 4471},
        {epsilon_real.Name(), epsilon_real.Key(), "epsilon_real", 6468},
        {mod_E.Name(), mod_E.Key(), "mod(E)", 4497},
        {log_mod_H.Name(), log_mod_H.Key(), "log(mod(H))", 5499},
        {J.Name(), J.Key(), "J", 7500},
        {J_impressed.Name(), J_impressed.Key(), "J", 4410},
        {Joule_heating.Name(), Joule_heating.Key(), "Joule_heating", 6000},
        {log_Joule_heating.Name(), log_Joule_heating.Key(), "log(Joule_heating)", 6002},
        {contact_normals.Name(), contact_normals.Key(), "contact_normals", 6101},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.name, c.expectedName);
        EXPECT_EQ(c.key, c.expectedKey) << c.expectedName;
    }
}

TEST(Variable, CopiesAreTheSameQuantity)
{
    // A copy keeps key and name, so either object can stand for the quantity.
    Variable<double> copy = epsilon_real;
    EXPECT_EQ(copy.Key(), epsilon_real.Key());
    EXPECT_EQ(copy.Name(), "epsilon_real");
}
