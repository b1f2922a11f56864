#ifndef QUENVAR_CORE_SOLUTIONSTEPS_H
#define QUENVAR_CORE_SOLUTIONSTEPS_H

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "core/GeometryContainers.h"
#include "core/VariablesContainer.h"

namespace Morvek {

// The data of one solution step: its geometry (shared with the step data it
// was copied from) and one value container per node, at the node's index.
class SolutionStepData {
public:
    SolutionStepData();
    // Same id and geometry, deep copies of every nodal value container.
    SolutionStepData(const SolutionStepData& other);
    virtual ~SolutionStepData() = default;

    int GetId() const { return mId; }
    void SetId(int id) { mId = id; }

    boost::shared_ptr<ModelGeometryContainer> GetGeometry() const { return mGeometry; }

    // The value container of the node at an index; std::out_of_range for an
    // index without a container.
    boost::shared_ptr<VariablesContainer> GetNodalData(unsigned index) const;
    std::size_t NumberOfNodalData() const { return mNodalValues.size(); }

    Vector<boost::shared_ptr<Node> >& GetNodes() { return mGeometry->GetNodes(); }
    boost::shared_ptr<Node> GetNode(int index) const { return mGeometry->GetNode(index); }
    // Adds the node to the geometry and appends an empty value container.
    void AddNode(const boost::shared_ptr<Node>& node);

    boost::shared_ptr<Properties> GetProperties(int id) { return mGeometry->GetProperties(id); }
    void SetProperties(int id, const boost::shared_ptr<Properties>& properties)
    {
        mGeometry->SetProperties(id, properties);
    }

    boost::shared_ptr<Element> GetElement(int ElementId) const
    {
        return mGeometry->GetElement(ElementId);
    }
    ElementsContainer::ElementsVector GetElements() const { return mGeometry->GetElements(); }
    ElementsContainer::ElementsVector& GetElementsGroup(const String& name)
    {
        return mGeometry->GetElementsGroup(name);
    }
    std::uint64_t RemoveElementsGroup(const String& name)
    {
        return mGeometry->RemoveElementsGroup(name);
    }

private:
    int mId;
    boost::shared_ptr<ModelGeometryContainer> mGeometry;
    std::vector<boost::shared_ptr<VariablesContainer> > mNodalValues;
};

// The current step data and a bounded history of earlier ones, newest first.
class SolutionStepsDataContainer {
public:
    explicit SolutionStepsDataContainer(int bufferSize);
    virtual ~SolutionStepsDataContainer() = default;

    // A reference: the model reaches its nodes through it at every lookup,
    // and a copy would count the owners up and down each time.
    const boost::shared_ptr<SolutionStepData>& GetCurrentSolutionStepData() const { return mCurrent; }
    // A copy of the current step data becomes current; the old one goes to
    // the front of the history.
    boost::shared_ptr<SolutionStepData> CreateSolutionStepData();
    // A new default step data (new empty geometry) becomes current.
    boost::shared_ptr<SolutionStepData> CreateEmptySolutionStepData();

    const std::deque<boost::shared_ptr<SolutionStepData> >& GetHistory() const { return mHistory; }
    int GetBufferSize() const { return mBufferSize; }

private:
    void PushCurrentToHistory();

    std::deque<boost::shared_ptr<SolutionStepData> > mHistory;
    boost::shared_ptr<SolutionStepData> mCurrent;
    int mBufferSize;
    int mStepDataCounter = 0;
};

// Step data by time: the current one and a bounded history of (time, data)
// records, newest first.
class TimeStepsContainer {
public:
    using Record = std::pair<double, boost::shared_ptr<SolutionStepData> >;

    TimeStepsContainer(const boost::shared_ptr<SolutionStepData>& data, int bufferSize);
    virtual ~TimeStepsContainer() = default;

    // std::runtime_error (subject layout) for a time not after the current
    // one or for the current step data itself.
    boost::shared_ptr<SolutionStepData> CreateNewTimeStepData(
        double time, const boost::shared_ptr<SolutionStepData>& data);
    // The step data nearest to a time; see the source for the tie rules.
    boost::shared_ptr<SolutionStepData> GetSolutionStepData(double time) const;

    boost::shared_ptr<SolutionStepData> GetCurrentSolutionStepData() const { return mCurrent; }
    double GetCurrentTime() const { return mCurrentTime; }
    double GetLastStepSize() const { return mLastStepSize; }
    const std::deque<Record>& GetHistory() const { return mHistory; }

private:
    std::deque<Record> mHistory;
    boost::shared_ptr<SolutionStepData> mCurrent;
    int mBufferSize;
    double mCurrentTime = 0.0;
    double mLastStepSize = 0.0;
};

}  // namespace Morvek

#endif
