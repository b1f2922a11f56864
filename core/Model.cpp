/*
 * Forwards the model's geometry, properties and element calls to the current step data, which is
 * fetched afresh from the solution steps container on each call. New steps come from the same
 * container and are counted here; a time step is a solution step also handed to the time steps
 * container.
 */
#include "core/Model.h"

#include <boost/make_shared.hpp>

#include "core/Error.h"

namespace Morvek {

namespace {
// Shared by both containers, so that they are built with the same size.
const int kStepBufferSize = 3;
}

// Relies on mSolutionSteps being declared before mTimeSteps: members are initialised in
// declaration order, and the second initialiser already dereferences the first.
Model::Model()
    : mSolutionSteps(boost::make_shared<SolutionStepsDataContainer>(kStepBufferSize)),
      mTimeSteps(boost::make_shared<TimeStepsContainer>(
          mSolutionSteps->GetCurrentSolutionStepData(), kStepBufferSize))
{
}

boost::shared_ptr<SolutionStepData> Model::CreateSolutionStep()
{
    ++mSolutionStepCounter;
    return mSolutionSteps->CreateSolutionStepData();
}

boost::shared_ptr<SolutionStepData> Model::CreateEmptySolutionStep()
{
    ++mSolutionStepCounter;
    return mSolutionSteps->CreateEmptySolutionStepData();
}

// The step counter rises by one through CreateSolutionStep. The model's own time stays as it was;
// SetTime changes that.
boost::shared_ptr<SolutionStepData> Model::CreateNewTimeStep(double time)
{
    return mTimeSteps->CreateNewTimeStepData(time, CreateSolutionStep());
}

Vector<boost::shared_ptr<Node> >& Model::GetNodes()
{
    return mSolutionSteps->GetCurrentSolutionStepData()->GetNodes();
}

boost::shared_ptr<Node> Model::GetNode(int position) const
{
    return mSolutionSteps->GetCurrentSolutionStepData()->GetNode(position);
}

void Model::AddNode(const boost::shared_ptr<Node>& node)
{
    mSolutionSteps->GetCurrentSolutionStepData()->AddNode(node);
}

boost::shared_ptr<Properties> Model::GetProperties(int id)
{
    return mSolutionSteps->GetCurrentSolutionStepData()->GetProperties(id);
}

void Model::SetProperties(int id, const boost::shared_ptr<Properties>& properties)
{
    mSolutionSteps->GetCurrentSolutionStepData()->SetProperties(id, properties);
}

boost::shared_ptr<Element> Model::GetElement(int ElementId) const
{
    return Guarded("Model::GetElement(int ElementId)", "", [&] {
        return mSolutionSteps->GetCurrentSolutionStepData()->GetElement(ElementId);
    });
}

// Returns by value, whereas GetElementsGroup returns a reference.
ElementsContainer::ElementsVector Model::GetElements() const
{
    return mSolutionSteps->GetCurrentSolutionStepData()->GetElements();
}

ElementsContainer::ElementsVector& Model::GetElementsGroup(const String& name)
{
    return mSolutionSteps->GetCurrentSolutionStepData()->GetElementsGroup(name);
}

std::uint64_t Model::RemoveElementsGroup(const String& name)
{
    return mSolutionSteps->GetCurrentSolutionStepData()->RemoveElementsGroup(name);
}

}  // namespace Morvek
