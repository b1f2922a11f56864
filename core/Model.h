#ifndef QUENVAR_CORE_MODEL_H
#define QUENVAR_CORE_MODEL_H

#include <cstdint>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "core/GeometryContainers.h"
#include "core/SolutionSteps.h"
#include "core/VariablesContainer.h"

namespace Morvek {

// A process hook kept by the model; the system creates none.
class Process {
public:
    virtual ~Process() = default;
    virtual void Execute() {}
    void Add(const boost::shared_ptr<Process>& process) { mProcesses.push_back(process); }

private:
    std::vector<boost::shared_ptr<Process> > mProcesses;
};

// The model database: current and earlier solution steps, step data by time,
// model-wide values and the model's time. Geometry and nodal values are
// always reached through the current step data.
class Model {
public:
    Model();
    virtual ~Model() = default;

    double GetTime() const { return mTime; }
    double GetDeltaTime() const { return mDeltaTime; }
    // delta time := time - previous time, then time := time.
    void SetTime(double time)
    {
        mDeltaTime = time - mTime;
        mTime = time;
    }

    int GetSolutionStepCounter() const { return mSolutionStepCounter; }
    void IncrementSolutionStepCounter() { ++mSolutionStepCounter; }

    boost::shared_ptr<SolutionStepData> CreateSolutionStep();
    boost::shared_ptr<SolutionStepData> CreateEmptySolutionStep();
    boost::shared_ptr<SolutionStepData> CreateNewTimeStep(double time);
    void AddProcess(const boost::shared_ptr<Process>& process) { mProcesses.push_back(process); }

    const boost::shared_ptr<SolutionStepsDataContainer>& GetSolutionStepsContainer() const
    {
        return mSolutionSteps;
    }
    const boost::shared_ptr<TimeStepsContainer>& GetTimeStepsContainer() const
    {
        return mTimeSteps;
    }

    // Geometry of the current step data.
    Vector<boost::shared_ptr<Node> >& GetNodes();
    // The node at a position counted from 0 (node id - 1); std::out_of_range
    // naming the position for a position outside the node list.
    boost::shared_ptr<Node> GetNode(int position) const;
    void AddNode(const boost::shared_ptr<Node>& node);
    boost::shared_ptr<Properties> GetProperties(int id);
    void SetProperties(int id, const boost::shared_ptr<Properties>& properties);
    // Guarded: an unknown id raises std::invalid_argument with a context line.
    boost::shared_ptr<Element> GetElement(int ElementId) const;
    ElementsContainer::ElementsVector GetElements() const;
    ElementsContainer::ElementsVector& GetElementsGroup(const String& name);
    std::uint64_t RemoveElementsGroup(const String& name);

    // The value of a variable at a node in the current solution step,
    // created with the zero of T when missing.
    template <class T>
    T& GetSolutionStepValue(const Variable<T>& variable, const Node& node)
    {
        return ValueIn(*mSolutionSteps->GetCurrentSolutionStepData(), node.GetIndex(), variable);
    }
    // The same for the node of a degree of freedom.
    template <class T>
    T& GetSolutionStepValue(const Variable<T>& variable, const boost::shared_ptr<Dof>& dof)
    {
        return ValueIn(*mSolutionSteps->GetCurrentSolutionStepData(), dof->GetId(), variable);
    }
    // The value at a node in the step data that the time-steps container
    // chooses for the time.
    template <class T>
    T& GetSolutionStepValueAtTime(const Variable<T>& variable, const Node& node, double time)
    {
        return ValueIn(*mTimeSteps->GetSolutionStepData(time), node.GetIndex(), variable);
    }

    // The model-level value of each variable.
    VariablesContainer& GetModelValues() { return mModelValues; }
    ProcessInfo& GetProcessInfo() { return mProcessInfo; }

private:
    template <class T>
    static T& ValueIn(const SolutionStepData& data, int index, const Variable<T>& variable)
    {
        // The step data keeps the container alive after the shared
        // reference taken here is given up.
        boost::shared_ptr<VariablesContainer> values =
            data.GetNodalData(static_cast<unsigned>(index));
        return values->GetValue(variable);
    }

    boost::shared_ptr<SolutionStepsDataContainer> mSolutionSteps;
    boost::shared_ptr<TimeStepsContainer> mTimeSteps;
    std::vector<boost::shared_ptr<Process> > mProcesses;
    VariablesContainer mModelValues;
    ProcessInfo mProcessInfo;
    double mTime = 0.0;
    double mDeltaTime = 0.0;
    int mSolutionStepCounter = 0;
};

}  // namespace Morvek

#endif
