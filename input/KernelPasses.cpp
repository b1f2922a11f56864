// The problem-type passes: each pass word raises its flag and re-reads side
// files of the problem; "Build" also drives the frequency sweep.

#include <algorithm>
#include <cmath>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Model.h"
#include "core/Variables.h"
#include "elements/ElementSupport.h"
#include "input/Input.h"
#include "input/Kernel.h"
#include "input/Statements.h"
#include "modeler/Modeler.h"
#include "postprocess/Output.h"

namespace Morvek
{

namespace
{
// Counts one level of side-file nesting for as long as it lives.
class PassDepthGuard
{
public:
  PassDepthGuard(int& depth, const String& word) : depth_(depth)
  {
    if (depth_ >= Kernel::MaxPassDepth)
      throw std::runtime_error("problem type " + word + " nests side files deeper than " +
                               std::to_string(Kernel::MaxPassDepth) + " passes");
    ++depth_;
  }
  ~PassDepthGuard() { --depth_; }
  PassDepthGuard(const PassDepthGuard&) = delete;
  PassDepthGuard& operator=(const PassDepthGuard&) = delete;

private:
  int& depth_;
};

bool IsPassWord(const String& word)
{
  static const char* const words[] = {"Build",      "CreateHONodes", "CreateQHONodes",
                                      "MakeContact", "ImposePBC",    "FindSing2L",
                                      "FindSing3L", "FindSing4L",    "FindSing5L",
                                      "FindSing6L", "PrintHOMesh",   "CalculateH",
                                      "CalculateJouleHeating", "CalculateJ"};
  for (const char* w : words)
    if (word == w) return true;
  return false;
}
}  // namespace

void Kernel::ClearPassFlags()
{
  build_ = findSing2L_ = findSing3L_ = findSing4L_ = findSing5L_ = findSing6L_ = false;
  calculateH_ = calculateJ_ = calculateJouleHeating_ = createHONodes_ = printHOMesh_ = false;
}

void Kernel::ParseSideFile(const char* suffix)
{
  String fileName = problemName_;
  fileName << suffix;
  QirInput input(fileName);
  input.Read(*this);
}

void Kernel::ParseBuildFiles()
{
  ParseSideFile("-1.dat");
  ParseSideFile("-2.dat");
  ParseSideFile("-5.dat");
}

std::vector<double> SweepFrequencies(double start, double end, double step)
{
  // The first frequency runs even above the end. The steps are counted
  // first, and each frequency is start + i step: repeated addition would let
  // rounding drop the end. An end less than a thousandth of a step off the
  // grid is reached (the frequencies of a sweep typed by hand in rad/s lie
  // that close); a thousandth itself, to rounding, is off the grid.
  if (start + step == start)
    throw std::runtime_error("sweep step " + std::to_string(step) +
                             " is too small to advance the frequency " + std::to_string(start));
  const double steps = (end - start) / step;
  const double nearest = std::round(steps);
  const double count = !(steps > 0.0)                               ? 0.0
                       : std::fabs(steps - nearest) < 1e-3 - 1e-9 ? nearest
                                                                   : std::floor(steps);
  if (!(count < static_cast<double>(Kernel::MaxSweepFrequencies)))
    throw std::runtime_error("sweep runs more than " + std::to_string(Kernel::MaxSweepFrequencies) +
                             " frequencies");
  std::vector<double> frequencies;
  for (long long i = 0; i <= static_cast<long long>(count); ++i)
    frequencies.push_back(start + static_cast<double>(i) * step);
  return frequencies;
}

void Kernel::RunBuild()
{
  buildRan_ = true;
  builtSinceElementsGroup_ = true;
  WarnBuildRunsWithout();
  // Statements for the build start that the build's side files hold miss
  // it too.
  struct Running
  {
    bool& flag;
    bool before;
    explicit Running(bool& f) : flag(f), before(f) { flag = true; }
    ~Running() { flag = before; }
  } running(buildPassRunning_);
  if (!sweep_)
  {
    modeler_->SetSweepTop(0.0);
    modeler_->SetSweepFrequencies({});
    modeler_->SetSweepBuild(false);
    build_ = true;
    ParseBuildFiles();
    modeler_->EndBuild();
    return;
  }
  const std::vector<double> frequencies = SweepFrequencies(sweepStart_, sweepEnd_, sweepStep_);
  modeler_->SetSweepTop(frequencies.back());
  modeler_->SetSweepFrequencies(frequencies);
  modeler_->SetSweepBuild(true);
  for (std::size_t i = 0; i < frequencies.size(); ++i)
  {
    modeler_->SetFrequency(frequencies[i]);
    build_ = true;
    ParseBuildFiles();
    if (i == 0)
      modeler_->EndFirstSweepStep();
    else
      modeler_->EndSweepStep();
  }
  modeler_->EndBuild();
}

bool Kernel::SetProblemType(const String& word)
{
  ClearPassFlags();
  if (!IsPassWord(word)) return modeler_->SetOption(word);
  PassDepthGuard guard(passDepth_, word);
  if (word == "Build")
  {
    RunBuild();
  }
  else if (word == "CreateHONodes")
  {
    createHONodes_ = true;
    ParseSideFile("-1.dat");
    modeler_->EndMeshPass();
  }
  else if (word == "CreateQHONodes")
  {
    ParseSideFile("-6.dat");
    modeler_->EndMeshPass();
  }
  else if (word == "MakeContact")
  {
    ParseSideFile("-3.dat");
  }
  else if (word == "ImposePBC")
  {
    ParseSideFile("-7.dat");
  }
  else if (word == "FindSing2L")
  {
    modeler_->BeginFindSing2L();
    findSing2L_ = true;
    ParseSideFile("-1.dat");
    modeler_->EndFindSing2L();
  }
  else if (word == "FindSing3L")
  {
    findSing3L_ = true;
    ParseSideFile("-1.dat");
  }
  else if (word == "FindSing4L")
  {
    findSing4L_ = true;
    ParseSideFile("-1.dat");
  }
  else if (word == "FindSing5L")
  {
    findSing5L_ = true;
    ParseSideFile("-1.dat");
  }
  else if (word == "FindSing6L")
  {
    findSing6L_ = true;
    ParseSideFile("-1.dat");
  }
  else if (word == "PrintHOMesh")
  {
    GetOutput().PrintResultMesh(1);
    printHOMesh_ = true;
    meshElementCounter_ = 0;
    meshBlockOpen_ = true;
    lateMeshElementWarned_ = false;
    ParseSideFile("-1.dat");
    GetOutput().EndResultMesh();
    meshBlockOpen_ = false;
  }
  else if (word == "CalculateH")
  {
    calculateH_ = true;
    modeler_->InitializeCalculateH();
    ParseSideFile("-1.dat");
    calculateH_ = false;
  }
  else if (word == "CalculateJouleHeating")
  {
    calculateJouleHeating_ = true;
    ParseSideFile("-1.dat");
    GetOutput().Print(Joule_heating);
    calculateJouleHeating_ = false;
  }
  else if (word == "CalculateJ")
  {
    calculateJ_ = true;
    modeler_->InitializeCalculateJ();
    ParseSideFile("-1.dat");
    ParseSideFile("-2.dat");
    modeler_->FinalizeCalculateJ();
    calculateJ_ = false;
  }
  return true;
}

void Kernel::FlushQueuedVolumeElements(bool whenFull)
{
  if (!modeler_) return;
  if (whenFull && !modeler_->VolumeElementBatchFull()) return;
  volumeElementsQueued_ = false;
  modeler_->FlushVolumeElements(
      [this](const VolumeElementSource& source, std::exception_ptr error) {
        RaiseVolumeElementError(*this, source, error);
      },
      whenFull);
}

void Kernel::GenerateVolumeElement(int nodeIds[4], int propertyId, const std::function<String()>& source,
                                   const std::string* file, int line)
{
  const bool anyPass = build_ || createHONodes_ || printHOMesh_ || findSing2L_ || findSing3L_ ||
                       findSing4L_ || findSing5L_ || findSing6L_ || calculateH_ ||
                       calculateJouleHeating_ || calculateJ_;
  if (!anyPass) return;
  CheckNodeIds(nodeIds, 4);
  CheckDistinctVertices(nodeIds);
  if (build_)
  {
    // At 0 rad/s the loss term sigma / w is not defined and the problem has
    // no waves: the message names the statement that set the frequency, the
    // one to mend, not only the element at which the build stopped.
    if (modeler_->GetFrequency() == 0.0)
    {
      String message;
      message << ZeroFrequencyText() << "; ";
      if (frequencyStatement_.empty())
        message << "no ProblemFrequency or SweepFrequency statement ran before the build";
      else
        message << "it was set by " << frequencyStatement_;
      errorNamesItsCause_ = true;
      throw std::invalid_argument(message);
    }
    modeler_->CheckTetrahedronShape(nodeIds, source ? source : [] { return String("VE"); });
    if (line == 0)
    {
      // Without its statement the element is assembled at once.
      modeler_->GenerateVolumeElement(nodeIds, propertyId);
      return;
    }
    VolumeElementSource place;
    place.file = file;
    place.line = line;
    std::copy(nodeIds, nodeIds + 4, place.vertexIds);
    place.propertyId = propertyId;
    volumeElementsQueued_ = true;
    modeler_->QueueVolumeElement(nodeIds, propertyId, place);
  }
  else if (createHONodes_)
  {
    modeler_->CreateHONodes(nodeIds);
    modeler_->MarkHONodes(nodeIds, propertyId);
  }
  else if (printHOMesh_)
  {
    // After the pass the mesh block is closed: writing the element there
    // would break the structure of the results file.
    if (!meshBlockOpen_)
    {
      if (!lateMeshElementWarned_)
        std::cerr << "warning: a VE statement after the PrintHOMesh pass is not written: the "
                     "mesh block of the results file is closed"
                  << std::endl;
      lateMeshElementWarned_ = true;
      return;
    }
    switch (modeler_->GetElementOrder())
    {
      case 1: PrintTetrahedron(nodeIds, propertyId); break;
      case 2: PrintVolumeElement2(nodeIds, propertyId); break;
      case 3: PrintVolumeElement3(nodeIds, propertyId); break;
      case 4: PrintVolumeElement4(nodeIds, propertyId); break;
      default: break;
    }
  }
  else if (findSing2L_)
  {
    modeler_->FindSing2LElement(nodeIds);
  }
  else if (findSing3L_)
  {
    modeler_->FindSing3L(nodeIds);
  }
  else if (findSing4L_)
  {
    modeler_->FindSing4L(nodeIds);
  }
  else if (findSing5L_)
  {
    modeler_->FindSing5L(nodeIds);
  }
  else if (findSing6L_)
  {
    modeler_->FindSing6L(nodeIds);
  }
  else if (calculateH_)
  {
    modeler_->CalculateHElement(nodeIds, propertyId);
  }
  else if (calculateJouleHeating_)
  {
    modeler_->CalculateJouleHeatingElement(nodeIds, propertyId);
  }
  else if (calculateJ_)
  {
    modeler_->CalculateJElement(nodeIds, propertyId);
  }
}

}  // namespace Morvek
