/*
 * Keeps nodal values per solution step and finds them again by order or by time. Step data share
 * one geometry when copied but own their value containers, so writing to a new step leaves older
 * values alone. Both containers hold a current step and push the former one to the front of a
 * bounded history, dropping the oldest record beyond the buffer size.
 */
#include "core/SolutionSteps.h"

#include <cmath>
#include <stdexcept>

#include <boost/make_shared.hpp>

#include "core/Error.h"

namespace Morvek {

SolutionStepData::SolutionStepData()
    : mId(0), mGeometry(boost::make_shared<ModelGeometryContainer>())
{
}

SolutionStepData::SolutionStepData(const SolutionStepData& other)
    : mId(other.mId), mGeometry(other.mGeometry)
{
    mNodalValues.reserve(other.mNodalValues.size());
    for (const auto& values : other.mNodalValues)
        mNodalValues.push_back(MakePooledShared<VariablesContainer>(*values));
}

boost::shared_ptr<VariablesContainer> SolutionStepData::GetNodalData(unsigned index) const
{
    if (index >= mNodalValues.size()) {
        String message;
        message << "no nodal values at node position " << index << " in solution step "
                << mId << ", which holds values of " << static_cast<int>(mNodalValues.size())
                << " nodes";
        throw std::out_of_range(message);
    }
    return mNodalValues[index];
}

void SolutionStepData::AddNode(const boost::shared_ptr<Node>& node)
{
    // Copied steps hold this same geometry object, so the node reaches them too, while only this
    // step gains a value container for it.
    mGeometry->AddNode(node);
    mNodalValues.push_back(MakePooledShared<VariablesContainer>());
}

SolutionStepsDataContainer::SolutionStepsDataContainer(int bufferSize)
    : mCurrent(boost::make_shared<SolutionStepData>()), mBufferSize(bufferSize)
{
}

void SolutionStepsDataContainer::PushCurrentToHistory()
{
    // With a buffer size of 0 the entry just pushed is dropped again, so no history is kept.
    mHistory.push_front(mCurrent);
    if (static_cast<int>(mHistory.size()) > mBufferSize)
        mHistory.pop_back();
}

boost::shared_ptr<SolutionStepData> SolutionStepsDataContainer::CreateSolutionStepData()
{
    PushCurrentToHistory();
    mCurrent = boost::make_shared<SolutionStepData>(*mCurrent);
    // Only copies advance the counter; an empty step keeps id 0. Copy, empty, copy gives the ids
    // 1, 0, 2.
    mCurrent->SetId(++mStepDataCounter);
    return mCurrent;
}

boost::shared_ptr<SolutionStepData> SolutionStepsDataContainer::CreateEmptySolutionStepData()
{
    PushCurrentToHistory();
    mCurrent = boost::make_shared<SolutionStepData>();
    return mCurrent;
}

TimeStepsContainer::TimeStepsContainer(const boost::shared_ptr<SolutionStepData>& data,
                                       int bufferSize)
    : mCurrent(data), mBufferSize(bufferSize)
{
}

boost::shared_ptr<SolutionStepData> TimeStepsContainer::CreateNewTimeStepData(
    double time, const boost::shared_ptr<SolutionStepData>& data)
{
    const String location = "TimeStepsContainer::CreateNewTimeStepData";
    if (time - mCurrentTime <= 0.0)
        throw ErrorWithSubject(
            location,
            std::runtime_error("Can not create time step older or in the same time as current"),
            "");
    if (data == mCurrent)
        throw ErrorWithSubject(
            location,
            std::runtime_error("Can not create time step with the same step data as current"), "");

    // The record needs the old time and data, and the step size the old time, so both come before
    // the current values are overwritten.
    mHistory.emplace_front(mCurrentTime, mCurrent);
    mLastStepSize = time - mCurrentTime;
    mCurrentTime = time;
    if (static_cast<int>(mHistory.size()) > mBufferSize)
        mHistory.pop_back();
    mCurrent = data;
    return mCurrent;
}

// With steps at times 0, 2 and 3 the last step size is 1: time 2.5 still gives the current data,
// since 0.5 >= 0.5. Time 1 is 2 away from the current step and 1 away from both records; the one
// at 2 comes first and stays.
boost::shared_ptr<SolutionStepData> TimeStepsContainer::GetSolutionStepData(double time) const
{
    // At or after the current time, or at most half a step before it.
    if (0.5 * mLastStepSize >= mCurrentTime - time)
        return mCurrent;

    // Otherwise the nearest record, newest first; a record wins only when it
    // is strictly nearer, so ties go to the newer data.
    boost::shared_ptr<SolutionStepData> answer = mCurrent;
    double best = mCurrentTime - time;
    for (const Record& record : mHistory) {
        const double distance = std::abs(time - record.first);
        if (distance < best) {
            best = distance;
            answer = record.second;
        }
    }
    return answer;
}

}  // namespace Morvek
