/*
 * Checks how singular values set on nodes spread to the surrounding nodes layer by layer, and how
 * the singular pass treats nodes that no element uses. A singular value is entered with
 * FixComponentDof under Sg before any pass runs. One pass over the elements between
 * BeginFindSing2L and EndFindSing2L then fills layer 1, and a further pass per layer, FindSing3L
 * onwards, grows outward from the layer before.
 */
#include <gtest/gtest.h>

#include <array>
#include <complex>
#include <map>
#include <stdexcept>
#include <vector>

#include "tests/modeler/ModelerFixture.h"

using namespace Morvek;

namespace {

// Node id to the singular value that reached the node.
typedef std::map<int, double> Layer;

// A strip of tetrahedra: each shares three vertices with the next.
struct LayerMesh : ModelerFixture {
    LayerMesh() { Nodes(8); }
    void Pass(void (Modeler::*step)(const int*))
    {
        for (const auto& t : tets)
            (modeler.*step)(t.data());
    }
    void SingularPass()
    {
        modeler.BeginFindSing2L();
        Pass(&Modeler::FindSing2LElement);
        modeler.EndFindSing2L();
    }
    // The last element meets the third at nodes 5 and 6 alone, so nodes 7 and 8 are reached only
    // once those two are in a layer.
    std::vector<std::array<int, 4> > tets{
        {{1, 2, 3, 4}}, {{2, 3, 4, 5}}, {{3, 4, 5, 6}}, {{5, 6, 7, 8}}};
};

}  // namespace

TEST_F(LayerMesh, LayersGrowRingByRingWhileTheValueExceedsTheLayer)
{
    // 2.5 is above 1 and 2 but not 3, so exactly two layers can form.
    modeler.FixComponentDof(1, Sg, 2.5);
    SingularPass();
    EXPECT_EQ(modeler.GetSingularLayer(1), (Layer{{2, 2.5}, {3, 2.5}, {4, 2.5}}));
    // Layer 2 skips the element at the singular node although it touches
    // layer 1, and takes the vertices of the elements touching layer 1.
    Pass(&Modeler::FindSing3L);
    // Elements 2-3-4-5 and 3-4-5-6 touch layer 1 and add 5 and 6. Element 5-6-7-8 touches only
    // these new nodes, so 7 and 8 stay out.
    EXPECT_EQ(modeler.GetSingularLayer(2), (Layer{{5, 2.5}, {6, 2.5}}));
    // 2.5 is not above 3: no third layer.
    Pass(&Modeler::FindSing4L);
    EXPECT_TRUE(modeler.GetSingularLayer(3).empty());
    // A repeated pass writes the same values again.
    Pass(&Modeler::FindSing3L);
    EXPECT_EQ(modeler.GetSingularLayer(2), (Layer{{5, 2.5}, {6, 2.5}}));
    // Layers count from 1. A number outside the range throws, while a valid layer that was not
    // reached is returned empty.
    EXPECT_THROW(modeler.GetSingularLayer(0), std::out_of_range);
    EXPECT_THROW(modeler.GetSingularLayer(6), std::out_of_range);
}

TEST_F(LayerMesh, HighValuesReachEveryLayer)
{
    // 9.0 is above every layer number used here, so only the end of the strip stops the growth.
    modeler.FixComponentDof(1, Sg, 9.0);
    SingularPass();
    Pass(&Modeler::FindSing3L);
    Pass(&Modeler::FindSing4L);
    Pass(&Modeler::FindSing5L);
    Pass(&Modeler::FindSing6L);
    EXPECT_EQ(modeler.GetSingularLayer(1).size(), 3u);
    EXPECT_EQ(modeler.GetSingularLayer(2), (Layer{{5, 9.0}, {6, 9.0}}));
    EXPECT_EQ(modeler.GetSingularLayer(3), (Layer{{7, 9.0}, {8, 9.0}}));
    EXPECT_TRUE(modeler.GetSingularLayer(4).empty());  // nothing beyond the strip
}

TEST_F(LayerMesh, FirstLayerRules)
{
    struct Case {
        const char* name;
        std::map<int, double> singular;
        std::vector<std::array<int, 4> > elements;
        Layer expected;
    };
    // In the last case the first element gives nodes 2, 3 and 4 the value 4.0, then the second
    // overwrites the shared node 4 with 2.0 and adds 5 and 7. Element order therefore affects the
    // result.
    const Case cases[] = {
        {"value 1 makes no layer", {{1, 1.0}}, {{{1, 2, 3, 4}}}, {}},
        {"value 3 reaches the other vertices", {{1, 3.0}}, {{{1, 2, 3, 4}}},
         {{2, 3.0}, {3, 3.0}, {4, 3.0}}},
        {"all vertices singular", {{1, 4.0}, {2, 4.0}, {3, 4.0}, {4, 4.0}}, {{{1, 2, 3, 4}}}, {}},
        {"the largest singular value counts", {{1, 3.0}, {2, 5.0}}, {{{1, 2, 3, 4}}},
         {{3, 5.0}, {4, 5.0}}},
        {"the last element wins, also when smaller", {{1, 4.0}, {6, 2.0}},
         {{{1, 2, 3, 4}}, {{4, 5, 6, 7}}},
         {{2, 4.0}, {3, 4.0}, {4, 2.0}, {5, 2.0}, {7, 2.0}}},
    };
    for (const Case& c : cases) {
        // A new Modeler per case keeps singular values and layers of earlier cases out of the
        // comparison.
        Modeler fresh(model);
        for (const auto& s : c.singular)
            fresh.FixComponentDof(s.first, Sg, s.second);
        fresh.BeginFindSing2L();
        for (const auto& t : c.elements)
            fresh.FindSing2LElement(t.data());
        fresh.EndFindSing2L();
        EXPECT_EQ(fresh.GetSingularLayer(1), c.expected) << c.name;
    }
}

TEST_F(LayerMesh, StraightElementsFixNothingInTheSingularPass)
{
    // Fixing Sg marks the node as singular but must leave its degrees of freedom free.
    modeler.FixComponentDof(1, Sg, 2.0);
    SingularPass();
    EXPECT_TRUE(modeler.GetAssembly().GetUsedNodes().empty());
    for (const auto& dof : modeler.GetDofSet())
        EXPECT_FALSE(dof->IsFixed());
}

TEST_F(ModelerFixture, CurvedSingularPassTakesUnusedNodesOutOfTheSystem)
{
    modeler.SetOption("QE");
    UnitTetrahedron();
    const int unused = AddNode({5, 5, 5});
    const int t[4] = {1, 2, 3, 4};
    modeler.CreateHONodes(t);
    ASSERT_EQ(NodeCount(), 11);
    // Both values start nonzero, so the test can tell the reset of the unused node from the
    // untouched mid-edge node. Ids count from 1 and GetNode from 0, so GetNode(5) is node 6.
    model->GetSolutionStepValue(cEx, *model->GetNode(unused - 1)) = {1.0, 2.0};
    model->GetSolutionStepValue(cEy, *model->GetNode(5)) = {3.0, 0.0};  // a mid-edge node

    modeler.BeginFindSing2L();
    // All 11 nodes are in the set before any element is seen, the unused one included.
    EXPECT_EQ(modeler.GetAssembly().GetUsedNodes().size(), 11u);
    modeler.FindSing2LElement(t);
    modeler.EndFindSing2L();
    EXPECT_TRUE(modeler.GetAssembly().GetUsedNodes().empty());

    for (int id = 1; id <= NodeCount(); ++id) {
        const auto node = model->GetNode(id - 1);
        const bool fixed = id == unused;
        EXPECT_EQ(node->GetDofX()->IsFixed(), fixed) << id;
        EXPECT_EQ(node->GetDofY()->IsFixed(), fixed) << id;
        EXPECT_EQ(node->GetDofZ()->IsFixed(), fixed) << id;
    }
    EXPECT_EQ(model->GetSolutionStepValue(cEx, *model->GetNode(unused - 1)),
              std::complex<double>());
    EXPECT_EQ(model->GetSolutionStepValue(cEy, *model->GetNode(5)),
              std::complex<double>(3.0, 0.0));
    modeler.NumberEquations();
    // 11 nodes with three components give 33, less the three fixed at the unused node.
    EXPECT_EQ(modeler.GetFreeEquationCount(), 30);

    // An element naming a node the model does not hold is refused.
    modeler.BeginFindSing2L();
    // Id 12 is one past the last node.
    const int bad[4] = {1, 2, 3, 12};
    EXPECT_THROW(modeler.FindSing2LElement(bad), std::out_of_range);
}
