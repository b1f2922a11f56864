#pragma once
// The run object: owns the model, the modeler and the result output, holds
// the run-wide state the statements share and runs the problem-type passes.

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "core/PhaseTimers.h"
#include "core/String.h"
#include "core/Variable.h"
#include "core/Vector.h"

namespace Morvek
{
class Model;
class Modeler;
class Output;
class RunLock;

// The angular frequencies a sweep runs: start + i step for i = 0, 1, ...
// while not above end, an end less than a thousandth of a step off the grid
// included (as start + n step); start alone when end is below it. Raises when the step cannot advance the frequency or
// the sweep would run more than Kernel::MaxSweepFrequencies.
std::vector<double> SweepFrequencies(double start, double end, double step);

class Kernel
{
public:
  Kernel();
  virtual ~Kernel();

  Kernel(const Kernel&) = delete;
  Kernel& operator=(const Kernel&) = delete;

  // Opens <name>.dat, takes the lock of the working folder (the data file's
  // folder, which the program enters before the run), opens the results
  // file and reads and executes the data file.
  void ReadDataFile(String name);
  // The frequencies that gave no results (a failed solve, port parameters
  // or integrals that are no results) and why, as one line; empty when
  // every step of the run gave results.
  String FailedSolveSummary() const;
  // Ends a run that went well: finishes the results file, then gives the
  // graph files and the results file their final names, and names on the
  // error stream each graph file of the folder that the run did not write
  // (an earlier run's). Raises when the
  // results file could not be written in full or a file cannot be renamed;
  // a run that ends without this call leaves its output under the partial
  // names.
  void FinishRun();

  // Runs the pass the word names, or hands the word to the modeler as an
  // option. False when the word is neither, and so changed nothing.
  bool SetProblemType(const String& word);
  // Sends one volume element to the operation of the pass whose flag is up.
  // A VE statement; `source` gives it as written and where, for the
  // warnings about its element's shape.
  // In the Build pass the element's assembly is queued when the statement
  // gives where it was written (`file`, `line`).
  void GenerateVolumeElement(int nodeIds[4], int propertyId, const std::function<String()>& source = nullptr,
                             const std::string* file = nullptr, int line = 0);
  // Assembles the volume elements the VE statements queued, or with
  // `whenFull` only once their batch is full; the first that fails is
  // raised as its statement raises errors.
  void FlushVolumeElements(bool whenFull)
  {
    if (volumeElementsQueued_) FlushQueuedVolumeElements(whenFull);
  }

  void SetFrequency(double omega);
  void SetFrequencySweep(double start, double end, double step);
  // The statement that set the frequency or the sweep, and where it was
  // written, for the messages about the frequency.
  void NoteFrequencyStatement(const String& statement) { frequencyStatement_ = statement; }
  // Whether the error on its way names the statement to mend itself, so
  // that the statement it arose in adds no line naming itself.
  bool ErrorNamesItsCause() const { return errorNamesItsCause_; }
  void SetElementsGroup();
  // The ElementsGroup statement as written and where, as it starts the
  // build: the build start takes the statements noted before it.
  void NoteElementsGroup(const String& statement);
  // How a statement that the build start reads was given: for the first
  // time, read again at the same place (a side file that several passes
  // read), or given before at another place.
  enum class BuildStartReading { First, ReadAgain, GivenBefore };
  // A statement that the build start reads (a wall, periodic or contact
  // face): what it gives (the same for statements that give the same face),
  // the statement as written and where, and whether it ties faces (periodic
  // or contact). One that comes after an ElementsGroup takes effect only at
  // the next: it is warned about where the build of that ElementsGroup runs
  // without it. A statement read or given again took effect with the first.
  BuildStartReading NoteBuildStartStatement(const std::string& gives, const String& statement, bool ties);
  // The same for a statement whose reading is known (a wall, which the
  // modeler's record of its face's walls tells from others); the statement
  // is only written out where it comes after an ElementsGroup.
  BuildStartReading NoteBuildStartReading(BuildStartReading reading, const std::function<String()>& statement,
                                          bool ties);
  void GenerateLinearSolver(const String& preconditionerName, const String& solverName,
                            int maxIterations, int printInterval, double tolerance);
  void Solve(const String& first, const String& second);
  void GenerateSolvingStrategy(const String& first, const String& second, const String& third);
  void Execute(const String& first, const String& second);
  void CreateSolutionStep();
  double CreateTimeStep();

  double GetVariableValue(const Variable<double>& variable);
  void SetVariableValue(const Variable<double>& variable, const double& value);
  void SetNodalValue(int position, const Variable<double>& variable, const double& value);

  // Mesh printing of the PrintHOMesh pass: linear tetrahedra that fill the element.
  void PrintTetrahedron(const int nodeIds[4], int propertyId);
  void PrintQuadraticTetrahedron(const int nodeIds[10], int propertyId);
  void PrintVolumeElement2(const int vertexIds[4], int propertyId);
  void PrintVolumeElement3(const int vertexIds[4], int propertyId);
  void PrintVolumeElement4(const int vertexIds[4], int propertyId);

  // The 0-based position of the node with this id; raises when no such node exists.
  int NodePosition(int nodeId) const;
  // Checks that every id names an existing node.
  void CheckNodeIds(const int* nodeIds, int count) const;
  // Refuses a volume element that names one node for two of its vertices.
  static void CheckDistinctVertices(const int nodeIds[4]);

  // Counts one loop iteration against the run's budget; raises when it is spent.
  void CountLoopIteration();
  void SetLoopIterationLimit(long long limit) { loopIterationLimit_ = limit; }

  const boost::shared_ptr<Model>& GetModel() const { return model_; }
  const boost::shared_ptr<Modeler>& GetModeler() const { return modeler_; }
  // The result output; raises when no results file is open yet.
  Output& GetOutput() const;
  void SetOutput(const boost::shared_ptr<Output>& output) { output_ = output; }

  const String& ProblemName() const { return problemName_; }
  double Time() const { return time_; }
  bool IsCalculateJ() const { return calculateJ_; }
  bool IsSweep() const { return sweep_; }
  int MeshElementCounter() const { return meshElementCounter_; }

  // How deep side files may start passes that read side files again.
  static constexpr int MaxPassDepth = 8;
  // The most frequencies one sweep may run.
  static constexpr long long MaxSweepFrequencies = 1000000;

private:
  void ClearPassFlags();
  void ParseSideFile(const char* suffix);
  void ParseBuildFiles();
  void RunBuild();
  // At the end of the run: statements for the build start after the last
  // ElementsGroup took no effect; an error where its build ran without
  // them, a warning where they came after it.
  void CheckBuildStartStatements() const;
  // The warning that the build about to run, or running, misses statements
  // for its start given after its ElementsGroup.
  void WarnBuildRunsWithout() const;
  void WriteMeshTetrahedron(int a, int b, int c, int d, int propertyId);
  void WriteSplit(int order, const int* nodes, int propertyId);
  void PrintVolumeElement(int order, const int vertexIds[4], int propertyId);

  boost::shared_ptr<Model> model_;
  boost::shared_ptr<Modeler> modeler_;
  boost::shared_ptr<Output> output_;
  std::unique_ptr<RunLock> lock_;  // held from the start of ReadDataFile to the release
  std::unique_ptr<PhaseTimer> reading_;  // from the data file's start to the build start
  double time_ = 0.0;
  String problemName_;

  bool build_ = false;
  bool findSing2L_ = false;
  bool findSing3L_ = false;
  bool findSing4L_ = false;
  bool findSing5L_ = false;
  bool findSing6L_ = false;
  bool calculateH_ = false;
  bool calculateJ_ = false;
  bool calculateJouleHeating_ = false;
  bool createHONodes_ = false;
  bool printHOMesh_ = false;

  bool buildRan_ = false;  // a Build pass ran in this run
  bool sweep_ = false;
  double sweepStart_ = 0.0;
  double sweepEnd_ = 0.0;
  double sweepStep_ = 0.0;
  String frequencyStatement_;  // empty until a frequency statement ran
  // The last ElementsGroup that ran, as written and where; empty before.
  String elementsGroupStatement_;
  bool builtSinceElementsGroup_ = false;  // a Build pass began since it
  bool buildPassRunning_ = false;
  // The statements for the build start given after the last ElementsGroup,
  // as written and where: those before its build or within it (the build
  // ran without them), and those after it.
  std::set<std::string> missedByBuild_;
  std::set<std::string> afterBuild_;
  String firstMissedByBuild_;
  String firstAfterBuild_;
  // Every statement for the build start by what it gives: the first that
  // gave it, as written and where.
  std::map<std::string, std::string> givenForBuildStart_;
  // The first periodic or contact statement given after a build start: a
  // later build start cannot tie the faces of a mesh an earlier one fixed.
  String firstLateTie_;
  String firstLateTieGroup_;
  bool errorNamesItsCause_ = false;
  bool volumeElementsQueued_ = false;  // the modeler may hold queued volume elements
  void FlushQueuedVolumeElements(bool whenFull);

  int meshElementCounter_ = 0;
  // The mesh block of the results file is open only while the PrintHOMesh
  // pass reads its side file; an element statement after that is not written.
  bool meshBlockOpen_ = false;
  bool lateMeshElementWarned_ = false;

  int passDepth_ = 0;
  long long loopIterations_ = 0;
  long long loopIterationLimit_ = 100000000;
};

}  // namespace Morvek
