#include "input/Kernel.h"

#include <cmath>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Model.h"
#include "core/OutputFiles.h"
#include "input/Input.h"
#include "input/RunLock.h"
#include "modeler/Modeler.h"
#include "modeler/post/Reports.h"
#include "postprocess/Output.h"
#include "postprocess/QirOutput.h"

namespace Morvek
{

Kernel::Kernel() : model_(new Model()), modeler_(new Modeler(model_)) {}

Kernel::~Kernel()
{
  problemName_.clear();
  output_.reset();
  modeler_.reset();
  model_.reset();
  lock_.reset();
  ForgetRunInputs();
}

void Kernel::ReadDataFile(String name)
{
  problemName_ = name;
  modeler_->SetProblemName(name);
  // The data file is opened first: a name that has no data file leaves no
  // lock file and no results file behind.
  String fileName = name;
  fileName << ".dat";
  QirInput input(fileName);
  // The files the run reads, which no output of it may replace: the data
  // file and the side files that the passes and the external solver read.
  ForgetRunInputs();
  NoteRunInput(fileName, "data file");
  for (int k = 1; k <= 7; ++k)
  {
    String side = name;
    side << "-" << k << ".dat";
    NoteRunInput(side, "side file");
  }
  lock_.reset(new RunLock(name));
  ForgetPartialFiles();
  output_.reset(new QirOutput(model_, name));
  std::cout << "Reading nodes..." << std::endl;
  reading_.reset(new PhaseTimer(Phase::Reading));
  input.Read(*this);
  reading_.reset();
  modeler_->WarnEnergyLostOverRun();
  modeler_->WarnAboutRunWithoutResults(buildRan_, sweep_);
  CheckBuildStartStatements();
}

String Kernel::FailedSolveSummary() const
{
  const std::vector<Modeler::FailedSolve>& failed = modeler_->GetFailedSolves();
  if (failed.empty()) return String();
  // The frequencies of one reason together, the reasons in the order they
  // first came; console numbers, in the stream's own format.
  std::vector<std::string> reasons;
  std::vector<std::vector<double> > frequencies;
  for (const Modeler::FailedSolve& step : failed)
  {
    std::size_t k = 0;
    while (k < reasons.size() && reasons[k] != step.reason) ++k;
    if (k == reasons.size())
    {
      reasons.push_back(step.reason);
      frequencies.emplace_back();
    }
    frequencies[k].push_back(step.hertz);
  }
  std::ostringstream summary;
  summary << "no results at " << failed.size() << (failed.size() == 1 ? " frequency: " : " frequencies: ");
  for (std::size_t k = 0; k < reasons.size(); ++k)
  {
    summary << (k ? "; " : "");
    for (std::size_t i = 0; i < frequencies[k].size(); ++i)
      summary << (i ? ", " : "") << frequencies[k][i] << " Hz";
    summary << " (" << reasons[k] << ")";
  }
  summary << "; their results are not reported and the graph files have no rows for them";
  return summary.str();
}

void Kernel::FinishRun()
{
  if (output_) output_->Close();
  std::set<std::string> written;
  for (const std::string& name : CommitPartialFiles())
    written.insert(std::filesystem::path(name).filename().string());
  // The folder now holds this run's output; a graph file that the run did
  // not write is an earlier run's, and the user is told so rather than
  // taking it for a result of this run.
  std::vector<std::string> warnings;
  for (const std::string& file : GraphFilesNotIn(written, warnings))
    std::cerr << "warning: " << file << " is a graph file of an earlier run: this run did not "
              << "write it" << std::endl;
  for (const std::string& warning : warnings) std::cerr << "warning: " << warning << std::endl;
}

Output& Kernel::GetOutput() const
{
  if (!output_) throw std::logic_error("no results file is open");
  return *output_;
}

namespace
{
// A frequency below zero or not finite gives no field problem: refused with
// the value, before any element is assembled at it.
void RequireUsableFrequency(double omega, const char* what)
{
  if (std::isfinite(omega) && omega >= 0.0) return;
  String message;
  message << what << " " << omega << " rad/s is not a usable frequency: it must be a finite "
          << "angular frequency of zero or more";
  throw std::invalid_argument(message);
}
}  // namespace

void Kernel::SetFrequency(double omega)
{
  RequireUsableFrequency(omega, "ProblemFrequency: the angular frequency");
  sweep_ = false;
  modeler_->SetFrequency(omega);
}

void Kernel::SetFrequencySweep(double start, double end, double step)
{
  // A sweep that could not end is refused here, before any frequency runs.
  if (!std::isfinite(start) || !std::isfinite(end))
    throw std::invalid_argument("sweep bounds must be finite numbers: start " + std::to_string(start) +
                                ", end " + std::to_string(end));
  RequireUsableFrequency(start, "SweepFrequency: the start angular frequency");
  if (!(step > 0.0) || !std::isfinite(step))
    throw std::invalid_argument("sweep step must be positive: " + std::to_string(step));
  if (end < start)
  {
    String text;
    text << "SweepFrequency: the end " << end << " rad/s is below the start " << start
         << " rad/s, so the sweep runs the start frequency alone";
    modeler_->WarnOnce(text);
  }
  // A sweep of too many steps, or of a step too small to advance, is
  // refused at its own statement.
  SweepFrequencies(start, end, step);
  sweepStart_ = start;
  sweepEnd_ = end;
  sweepStep_ = step;
  sweep_ = true;
}

void Kernel::SetElementsGroup()
{
  reading_.reset();
  const PhaseTimer timer(Phase::BuildStart);
  modeler_->StartBuild();
}

namespace
{
const char kBuildStartKinds[] =
    "walls (PEC, PMC, SPEC, TEPMC), periodic faces (PBC) and contact faces (CE, CCN) are read "
    "when ElementsGroup starts the build";
}  // namespace

void Kernel::NoteElementsGroup(const String& statement)
{
  // The build start of a second ElementsGroup keeps the walls' normals and
  // the frames that the first one fixed: periodic or contact faces given
  // after it would be tied on that mesh, and walls that bend away from the
  // fixed ones at their nodes would mix with them, so the build would
  // answer wrong.
  if (!firstLateTie_.empty())
  {
    String message;
    message << firstLateTie_ << " comes after " << firstLateTieGroup_ << ", which started a build, and "
            << statement << " would build with it: a later build start cannot add periodic faces (PBC), "
            << "contact faces (CE, CCN) or walls that bend away from the walls at their nodes to the walls "
            << "and frames an earlier one fixed, so that build would answer wrong; give them before the "
            << "first ElementsGroup";
    throw std::invalid_argument(message);
  }
  // The build start about to run takes every statement held back so far.
  elementsGroupStatement_ = statement;
  builtSinceElementsGroup_ = false;
  missedByBuild_.clear();
  afterBuild_.clear();
  firstMissedByBuild_.clear();
  firstAfterBuild_.clear();
}

Kernel::BuildStartReading Kernel::NoteBuildStartStatement(const std::string& gives, const String& statement,
                                                          bool ties)
{
  const auto given = givenForBuildStart_.emplace(gives, statement);
  const BuildStartReading reading = given.second                      ? BuildStartReading::First
                                    : given.first->second == statement ? BuildStartReading::ReadAgain
                                                                       : BuildStartReading::GivenBefore;
  return NoteBuildStartReading(reading, [&statement] { return statement; }, ties);
}

Kernel::BuildStartReading Kernel::NoteBuildStartReading(BuildStartReading reading,
                                                        const std::function<String()>& written, bool ties)
{
  // Read again or not, what ties faces after a build start stays for the
  // next one to take.
  if (ties && !elementsGroupStatement_.empty() && firstLateTie_.empty())
  {
    firstLateTie_ = written();
    firstLateTieGroup_ = elementsGroupStatement_;
  }
  if (reading != BuildStartReading::First || elementsGroupStatement_.empty()) return reading;
  const String statement = written();
  // Between an ElementsGroup and its build, or within the build (whose side
  // files every step of a sweep reads again), a statement misses that build;
  // after the build it can only be meant for a later ElementsGroup.
  if (builtSinceElementsGroup_ && !buildPassRunning_)
  {
    if (afterBuild_.empty()) firstAfterBuild_ = statement;
    afterBuild_.insert(statement);
    return BuildStartReading::First;
  }
  if (missedByBuild_.empty()) firstMissedByBuild_ = statement;
  missedByBuild_.insert(statement);
  if (buildPassRunning_) WarnBuildRunsWithout();
  return BuildStartReading::First;
}

void Kernel::WarnBuildRunsWithout() const
{
  if (missedByBuild_.empty()) return;
  String text;
  text << firstMissedByBuild_ << " comes after " << elementsGroupStatement_ << ", which started the build: "
       << kBuildStartKinds
       << ", so this build runs without it and the others of these kinds after that ElementsGroup; give "
          "them before it";
  // One warning for each build start.
  String key;
  key << "after " << elementsGroupStatement_;
  modeler_->WarnOnce(key, text);
}

void Kernel::CheckBuildStartStatements() const
{
  const bool missed = !missedByBuild_.empty();
  const std::size_t count = missedByBuild_.size() + afterBuild_.size();
  if (count == 0) return;
  const bool one = count == 1;
  String text;
  text << (missed ? firstMissedByBuild_ : firstAfterBuild_);
  if (!one)
    text << " and " << static_cast<long long>(count - 1)
         << " more statements of walls, periodic or contact faces";
  text << (one ? " comes" : " come") << " after " << elementsGroupStatement_ << ", and no later ElementsGroup started "
       << "a build that reads " << (one ? "it" : "them");
  // A build that ran without them answered for another model; statements
  // after the build changed nothing that ran.
  if (missed && builtSinceElementsGroup_)
  {
    String message;
    message << text << ": the build ran without " << (one ? "it" : "them") << ", so "
            << (one ? "it" : "they") << " never took effect; " << kBuildStartKinds << ", so give "
            << (one ? "it" : "them") << " before that ElementsGroup";
    throw std::invalid_argument(message);
  }
  text << ": " << (one ? "it has" : "they have") << " no effect";
  modeler_->WarnOnce(text);
}

void Kernel::GenerateLinearSolver(const String& preconditionerName, const String& solverName,
                                  int maxIterations, int printInterval, double tolerance)
{
  const String preconditioner = preconditionerName;
  const String solver = solverName;
  modeler_->CreateLinearSolver(preconditioner, solver, maxIterations, printInterval, tolerance);
}

void Kernel::Solve(const String&, const String&)
{
  const PhaseTimer timer(Phase::SolveCommand);
  modeler_->Solve();
}

void Kernel::GenerateSolvingStrategy(const String&, const String&, const String&) {}

void Kernel::Execute(const String&, const String&) {}

void Kernel::CreateSolutionStep() { model_->CreateSolutionStep(); }

double Kernel::CreateTimeStep()
{
  model_->SetTime(time_);
  return model_->GetDeltaTime();
}

double Kernel::GetVariableValue(const Variable<double>& variable)
{
  if (variable.Name() == "T") return time_;
  return model_->GetModelValues().GetValue(variable);
}

void Kernel::SetVariableValue(const Variable<double>& variable, const double& value)
{
  if (variable.Name() == "T") time_ = value;
  model_->GetModelValues().GetValue(variable) = value;
}

void Kernel::SetNodalValue(int position, const Variable<double>& variable, const double& value)
{
  if (variable.Name() == "T") time_ = value;
  model_->GetSolutionStepValue(variable, *model_->GetNode(position)) = value;
}

int Kernel::NodePosition(int nodeId) const
{
  const std::size_t count = model_->GetNodes().size();
  if (nodeId < 1 || static_cast<std::size_t>(nodeId) > count)
    throw std::out_of_range("node " + std::to_string(nodeId) + " does not exist (the model has " +
                            std::to_string(count) + " nodes)");
  return nodeId - 1;
}

void Kernel::CheckNodeIds(const int* nodeIds, int count) const
{
  for (int i = 0; i < count; ++i) NodePosition(nodeIds[i]);
}

void Kernel::CheckDistinctVertices(const int nodeIds[4])
{
  // A vertex given twice leaves the element no volume; rounding may still
  // give it a tiny one, which would only stall the solver.
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j)
      if (nodeIds[i] == nodeIds[j])
      {
        String message;
        message << "VE: the tetrahedron of nodes " << nodeIds[0] << ", " << nodeIds[1] << ", "
                << nodeIds[2] << ", " << nodeIds[3] << " names node " << nodeIds[i]
                << " twice: a tetrahedron has four different vertices (is a node id wrong?)";
        throw std::invalid_argument(message);
      }
}

void Kernel::CountLoopIteration()
{
  if (++loopIterations_ > loopIterationLimit_)
    throw std::runtime_error("loops ran more than " + std::to_string(loopIterationLimit_) +
                             " iterations");
}

}  // namespace Morvek
