/*
 * Exercises the model's data from single values up to whole time steps. A VariablesContainer holds
 * values by variable; step data holds one such container per node and refers to a geometry with
 * the nodes themselves. The model reads and writes the current solution step, while a separate
 * time-steps container finds step data by time. Both start from the same step data but advance by
 * different calls, so several tests check which of them has moved. Nodes must be added before
 * values are asked for them.
 */
#include <gtest/gtest.h>

#include <complex>
#include <map>
#include <stdexcept>
#include <string>

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>

#include "core/Model.h"
#include "core/Properties.h"
#include "core/Variables.h"
#include "core/VariablesContainer.h"

using namespace Morvek;

namespace {

// The model and the caller share the returned node, so tests can compare pointers; its coordinates
// play no part.
boost::shared_ptr<Node> AddNode(Model& model, int id)
{
    auto node = boost::make_shared<Node>(id, 0.0, 0.0, 0.0);
    model.AddNode(node);
    return node;
}

}  // namespace

TEST(VariablesContainer, MissingValuesAreCreatedAsZero)
{
    // HasValue only looks, while GetValue creates a missing entry, so the first check must come
    // before the first GetValue.
    VariablesContainer values;
    EXPECT_FALSE(values.HasValue(Ex));
    double& ex = values.GetValue(Ex);
    EXPECT_EQ(ex, 0.0);
    EXPECT_TRUE(values.HasValue(Ex));
    ex = 5.0;
    // Asking again yields the same storage, not a copy, so the 5.0 written through the reference
    // is what the container holds.
    EXPECT_EQ(&values.GetValue(Ex), &ex);
    EXPECT_EQ(values.GetValue(Ey), 0.0);
    EXPECT_EQ(values.GetValue(cEx), std::complex<double>());
    EXPECT_TRUE(values.GetValue(E).empty());
    EXPECT_EQ(values.GetValue(Variable<Matrix<double> >("M", 9)).Rows(), 0u);
    EXPECT_TRUE(values.GetValue(Variable<std::vector<double> >("v", 9)).empty());

    // The same key in two value types names two entries.
    values.GetValue(Variable<std::complex<double> >("c", Ex.Key())) = {1.0, 1.0};
    EXPECT_EQ(values.GetValue(Ex), 5.0);
}

TEST(VariablesContainer, TheTwoCurrentDensitiesAreDifferentQuantities)
{
    // Both variables carry the name "J" and hold vectors; they differ in key, 7500 against 4410,
    // so a lookup by name would mix them up.
    VariablesContainer values;
    values.GetValue(J) = Vector<double>{1.0, 2.0, 3.0};
    EXPECT_TRUE(values.GetValue(J_impressed).empty());
    values.GetValue(J_impressed) = Vector<double>{4.0};
    EXPECT_EQ(values.GetValue(J).size(), 3u);
}

TEST(VariablesContainer, CopiesAreDeep)
{
    auto source = boost::make_shared<VariablesContainer>();
    source->GetValue(E) = Vector<double>{1.0, 2.0, 3.0};
    VariablesContainer copy(*source);
    // The copy was taken before this change and must still read 1.0.
    source->GetValue(E)[0] = 9.0;
    EXPECT_EQ(copy.GetValue(E)[0], 1.0);
    // Destroying the source shows that the copy does not lean on its storage.
    source.reset();
    EXPECT_EQ(copy.GetValue(E)[2], 3.0);

    // A type that held no value in the source holds none in the copy, and
    // each takes its own values of it after.
    VariablesContainer other(copy);
    EXPECT_FALSE(other.HasValue(Ex));
    other.GetValue(Ex) = 2.0;
    EXPECT_FALSE(copy.HasValue(Ex));
    // An assignment takes the values of the assigned container, types it had
    // none of included, and keeps none of its own.
    copy.GetValue(Ey) = 4.0;
    other = copy;
    EXPECT_FALSE(other.HasValue(Ex));
    EXPECT_EQ(other.GetValue(Ey), 4.0);
    copy.GetValue(Ey) = 5.0;
    EXPECT_EQ(other.GetValue(Ey), 4.0);
    // Assigning an empty container also drops E, which had arrived here through two copies.
    other = VariablesContainer();
    EXPECT_FALSE(other.HasValue(E));
}

TEST(Model, NewModelState)
{
    Model model;
    // The solution-steps and time-steps containers begin with one shared step data object of id 0,
    // and neither counts it as history.
    const auto current = model.GetSolutionStepsContainer()->GetCurrentSolutionStepData();
    EXPECT_EQ(current->GetId(), 0);
    EXPECT_EQ(current->NumberOfNodalData(), 0u);
    EXPECT_TRUE(model.GetNodes().empty());
    EXPECT_TRUE(model.GetSolutionStepsContainer()->GetHistory().empty());
    EXPECT_TRUE(model.GetTimeStepsContainer()->GetHistory().empty());
    EXPECT_EQ(model.GetTimeStepsContainer()->GetCurrentSolutionStepData(), current);
    EXPECT_EQ(model.GetTime(), 0.0);
    EXPECT_EQ(model.GetDeltaTime(), 0.0);
    EXPECT_EQ(model.GetSolutionStepCounter(), 0);
}

TEST(Model, SetTimeKeepsTheLastChange)
{
    Model model;
    // The time difference is taken from the previously set time: 3.5 - 2.0 = 1.5, not the distance
    // from the start.
    model.SetTime(2.0);
    model.SetTime(3.5);
    EXPECT_EQ(model.GetTime(), 3.5);
    EXPECT_EQ(model.GetDeltaTime(), 1.5);
}

TEST(Model, NodalValuesByNodeAndByDof)
{
    Model model;
    auto first = AddNode(model, 1);
    auto second = AddNode(model, 2);
    // GetNode takes a position counted from zero, so the node with id 1 is found at 0.
    EXPECT_EQ(model.GetNode(0), first);
    EXPECT_EQ(second->GetIndex(), 1);

    model.GetSolutionStepValue(Ex, *first) = 5.0;
    EXPECT_EQ(model.GetSolutionStepValue(Ex, *first), 5.0);
    EXPECT_EQ(model.GetSolutionStepValue(Ex, *second), 0.0);
    EXPECT_TRUE(model.GetSolutionStepValue(H, *second).empty());
    EXPECT_EQ(model.GetSolutionStepValue(Variable<Matrix<double> >("M", 9), *second).Columns(), 0u);

    // The degree of freedom names position 1, which is the second node; a value written through it
    // is read back through the node.
    auto dof = boost::make_shared<Dof>(cEx, 1);
    model.GetSolutionStepValue(cEx, dof) = {1.0, 2.0};
    EXPECT_EQ(model.GetSolutionStepValue(cEx, *second), std::complex<double>(1.0, 2.0));
}

TEST(Model, NodePositionsOutsideTheListAreReported)
{
    // Ids 5 and 6 stand at positions 0 and 1, so asking for 5 fails although a node has that id.
    Model model;
    AddNode(model, 5);
    AddNode(model, 6);
    EXPECT_EQ(model.GetNode(1)->Id, 6);
    try {
        model.GetNode(5);
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_NE(std::string(e.what()).find("position 5"), std::string::npos) << e.what();
    }
    EXPECT_THROW(model.GetNode(-1), std::out_of_range);
    EXPECT_THROW(model.GetSolutionStepsContainer()->GetCurrentSolutionStepData()->GetNodalData(2),
                 std::out_of_range);
}

TEST(SolutionSteps, NewStepCopiesValuesAndSharesGeometry)
{
    Model model;
    auto node = AddNode(model, 1);
    model.GetSolutionStepValue(Ex, *node) = 1.0;
    // This reference points into the data of step 0 and is kept to see what later writes do to it.
    double& old = model.GetSolutionStepValue(Ex, *node);

    const auto step = model.CreateSolutionStep();
    EXPECT_EQ(step->GetId(), 1);
    EXPECT_EQ(model.GetSolutionStepCounter(), 1);
    const auto& history = model.GetSolutionStepsContainer()->GetHistory();
    ASSERT_EQ(history.size(), 1u);
    // The former current data moves to the front of the history, so the newest past step comes
    // first.
    EXPECT_EQ(history.front()->GetId(), 0);
    EXPECT_EQ(history.front()->GetGeometry(), step->GetGeometry());
    EXPECT_EQ(model.GetNodes().size(), 1u);

    // The write reaches the new step's own copy; step 0 keeps 1.0, both through the old reference
    // and through the history.
    model.GetSolutionStepValue(Ex, *node) = 2.0;
    EXPECT_EQ(old, 1.0);
    EXPECT_EQ(history.front()->GetNodalData(0)->GetValue(Ex), 1.0);

    // A node added now has values only in the current step data.
    AddNode(model, 2);
    EXPECT_EQ(step->NumberOfNodalData(), 2u);
    EXPECT_EQ(history.front()->NumberOfNodalData(), 1u);
}

TEST(SolutionSteps, HistoryKeepsThreeSteps)
{
    Model model;
    // Weak pointers watch the step data without keeping it alive, which a shared pointer held here
    // would do.
    boost::weak_ptr<SolutionStepData> first;
    boost::weak_ptr<SolutionStepData> zero = model.GetSolutionStepsContainer()->GetCurrentSolutionStepData();
    // After five steps the current id is 5 and the history holds 4, 3 and 2. Steps 0 and 1 have
    // left it, and nothing else owns step 1.
    for (int k = 1; k <= 5; ++k) {
        const auto step = model.CreateSolutionStep();
        EXPECT_EQ(step->GetId(), k);
        if (k == 1)
            first = step;
    }
    const auto& history = model.GetSolutionStepsContainer()->GetHistory();
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[0]->GetId(), 4);
    EXPECT_EQ(history[1]->GetId(), 3);
    EXPECT_EQ(history[2]->GetId(), 2);
    EXPECT_TRUE(first.expired());
    EXPECT_FALSE(zero.expired());  // still the time-steps container's data
}

TEST(SolutionSteps, EmptyStepHasANewGeometryAndIdZero)
{
    Model model;
    AddNode(model, 1);
    // The counter rises although the new step has id 0. The step after it gets id 1, one more than
    // the current step's id, so id and counter no longer match.
    const auto step = model.CreateEmptySolutionStep();
    EXPECT_EQ(step->GetId(), 0);
    EXPECT_TRUE(model.GetNodes().empty());
    EXPECT_EQ(model.GetSolutionStepCounter(), 1);
    EXPECT_EQ(model.CreateSolutionStep()->GetId(), 1);
}

TEST(TimeSteps, CreationErrorsComeInOrderAndChangeNothing)
{
    auto data = boost::make_shared<SolutionStepData>();
    TimeStepsContainer steps(data, 3);
    const std::string layout = "in  TimeStepsContainer::CreateNewTimeStepData\nwith subject    :  ";
    struct Case {
        double time;
        bool sameData;
        std::string message;
    };
    // The container stands at time 0, so 0.0 is "the same time". The third case breaks both rules
    // and expects the message about time, which proves that the time is checked first.
    const Case cases[] = {
        {0.0, false, "Can not create time step older or in the same time as current"},
        {-1.0, false, "Can not create time step older or in the same time as current"},
        {0.0, true, "Can not create time step older or in the same time as current"},
        {1.0, true, "Can not create time step with the same step data as current"},
    };
    for (const Case& c : cases) {
        try {
            // A fresh step data leaves the time as the only possible fault; passing the current
            // data brings in the second rule.
            steps.CreateNewTimeStepData(c.time, c.sameData ? data
                                                           : boost::make_shared<SolutionStepData>());
            FAIL() << c.time;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), layout + c.message);
        }
    }
    // After four refused calls the data, the time and the history are as they were at
    // construction.
    EXPECT_EQ(steps.GetCurrentSolutionStepData(), data);
    EXPECT_EQ(steps.GetCurrentTime(), 0.0);
    EXPECT_TRUE(steps.GetHistory().empty());
}

TEST(TimeSteps, LookupPrefersCurrentThenNearestNewer)
{
    auto d0 = boost::make_shared<SolutionStepData>();
    TimeStepsContainer steps(d0, 3);
    EXPECT_EQ(steps.GetSolutionStepData(-100.0), d0);  // never advanced
    std::map<double, boost::shared_ptr<SolutionStepData> > at;
    // Four advances with room for three past steps leave 9, 8 and 7 in the history and 10 as
    // current; the initial data d0 has dropped out.
    for (double time : {7.0, 8.0, 9.0, 10.0}) {
        at[time] = boost::make_shared<SolutionStepData>();
        EXPECT_EQ(steps.CreateNewTimeStepData(time, at[time]), at[time]);
    }
    ASSERT_EQ(steps.GetHistory().size(), 3u);
    EXPECT_EQ(steps.GetHistory().front().first, 9.0);
    EXPECT_EQ(steps.GetHistory().back().first, 7.0);
    EXPECT_EQ(steps.GetLastStepSize(), 1.0);

    struct Case {
        double time;
        double chosen;
    };
    // Times past the current step give the current one, and times before the oldest give the
    // oldest, as 2.0 gives 7. In between the nearest step wins: 9.6 is 0.4 from 10 and 0.6 from 9.
    // At 9.5 the distances are equal and the newer step, 10, is taken.
    const Case cases[] = {
        {12.0, 10.0}, {10.0, 10.0}, {9.6, 10.0}, {9.5, 10.0}, {9.4, 9.0},
        {8.5, 9.0},  // as near to 9 as to 8: the newer wins
        {8.0, 8.0},  {2.0, 7.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(steps.GetSolutionStepData(c.time), at[c.chosen]) << "time " << c.time;
}

TEST(TimeSteps, ModelCreatesASolutionStepFirst)
{
    Model model;
    const auto step = model.CreateNewTimeStep(1.0);
    EXPECT_EQ(step->GetId(), 1);
    EXPECT_EQ(model.GetTimeStepsContainer()->GetCurrentSolutionStepData(), step);
    // The solution step is created before the time is checked, so a refused time still leaves step
    // 2 as the current solution step, and callers cannot count on a rollback.
    EXPECT_THROW(model.CreateNewTimeStep(1.0), std::runtime_error);
    EXPECT_EQ(model.GetSolutionStepCounter(), 2);  // the step stays created
    EXPECT_EQ(model.GetSolutionStepsContainer()->GetCurrentSolutionStepData()->GetId(), 2);
}

TEST(Model, NodalValueAtATimeReadsTheChosenStepData)
{
    Model model;
    auto node = AddNode(model, 1);
    // This value goes into the step data both containers share; after the next step, 4.0 goes only
    // into the new current data.
    model.GetSolutionStepValue(Ex, *node) = 3.0;
    model.CreateSolutionStep();
    model.GetSolutionStepValue(Ex, *node) = 4.0;
    // The time-steps container was never advanced: its first step data answers.
    EXPECT_EQ(model.GetSolutionStepValueAtTime(Ex, *node, 50.0), 3.0);
}

TEST(Geometry, PropertiesByIdAndElementGroups)
{
    Model model;
    // An unknown id gives an empty pointer rather than an error, and setting an id twice replaces
    // the first entry.
    EXPECT_FALSE(model.GetProperties(4));
    auto first = boost::make_shared<Properties>(&model);
    auto second = boost::make_shared<Properties>(&model);
    model.SetProperties(4, first);
    EXPECT_EQ(model.GetProperties(4), first);
    model.SetProperties(4, second);
    EXPECT_EQ(model.GetProperties(4), second);

    // Asking for an unknown group creates it empty, and asking again returns the same object.
    // Removal reports how many groups went: 1, then 0.
    auto& group = model.GetElementsGroup("walls");
    EXPECT_TRUE(group.empty());
    EXPECT_EQ(&model.GetElementsGroup("walls"), &group);
    EXPECT_EQ(model.RemoveElementsGroup("walls"), 1u);
    EXPECT_EQ(model.RemoveElementsGroup("walls"), 0u);
    EXPECT_TRUE(model.GetElements().empty());
}

TEST(Geometry, PositionsPointDataAndPointsAgree)
{
    Model model;
    for (int id = 1; id <= 3; ++id)
        AddNode(model, id);
    // The geometry keeps nodes and their point data in parallel lists, so one position must lead
    // to the same node in both, while ids run one ahead of positions.
    const auto geometry = model.GetSolutionStepsContainer()->GetCurrentSolutionStepData()->GetGeometry();
    const auto& points = geometry->GetPoints();
    for (int p = 0; p < 3; ++p) {
        const auto node = model.GetNode(p);
        EXPECT_EQ(node->Id, p + 1);
        EXPECT_EQ(node->GetIndex(), p);
        EXPECT_EQ(points.GetPointData()[p], node->GetPointData());
        EXPECT_EQ(points.GetPoints()[p], node);
    }
}
