#pragma once
// The command statements: nodes, properties, degrees of freedom, the run
// commands, output commands and element commands. Each takes its arguments
// when it is parsed.

#include <exception>
#include <type_traits>

#include "core/String.h"
#include "core/Variable.h"
#include "core/Vector.h"
#include "input/Kernel.h"
#include "input/ParserSlots.h"
#include "input/Statement.h"
#include "modeler/Modeler.h"
#include "postprocess/Output.h"

// Parser-slot writers of the element commands with a fixed number of integers.
void SetElementSlots(int n0, int n1, int n2, int n3, int propertyId);
void SetTriangleSlots(int n0, int n1, int n2, int propertyId);
void SetFarFieldSlots(int n0, int n1, int n2);

// ---- Model commands --------------------------------------------------------

// No[i] = WORD(x, y, z): a new node with its three degrees of freedom.
class GenerateNodeStatement : public Statement
{
public:
  GenerateNodeStatement(int id, double x, double y, double z) : id_(id), x_(x), y_(y), z_(z) {}
  void Execute(Morvek::Kernel& kernel) override;

protected:
  Morvek::String Describe() const override;

private:
  int id_;
  double x_, y_, z_;
};

// PROPERTIES[p].variable = value
template <class T>
class GeneratePropertiesStatement : public Statement
{
public:
  GeneratePropertiesStatement(int propertyId, const Morvek::Variable<T>& variable, const T& value)
      : propertyId_(propertyId), variable_(variable), value_(value)
  {
  }
  void Execute(Morvek::Kernel& kernel) override
  {
    kernel.GetModeler()->SetConstantProperty(propertyId_, variable_, value_);
    if constexpr (std::is_same<T, double>::value)
      kernel.GetModeler()->WarnNegativeLoss(propertyId_, variable_, value_, Where());
    // A material that no volume element takes is noted at the build.
    kernel.GetModeler()->NoteMaterialStatement(propertyId_, variable_.Key(), [this] {
      Morvek::String text;
      text << "PROPERTIES[" << propertyId_ << "]." << Morvek::DataFileKeyword(variable_) << " in " << Where();
      return text;
    });
  }

private:
  int propertyId_;
  Morvek::Variable<T> variable_;
  T value_;
};

// No[i].variable.Fix(value): records a singular node for "Sg".
class FixDofStatement : public Statement
{
public:
  FixDofStatement(int nodeId, const Morvek::Variable<double>& variable, double value)
      : nodeId_(nodeId), variable_(variable), value_(value)
  {
  }
  void Execute(Morvek::Kernel& kernel) override;

protected:
  Morvek::String Describe() const override { return NodeStatementText(nodeId_, Morvek::DataFileKeyword(variable_), ".Fix"); }

private:
  int nodeId_;
  Morvek::Variable<double> variable_;
  double value_;
};

// No[i].variable.FixC([values]): accepted, has no effect in the modeler.
class FixCDofStatement : public Statement
{
public:
  FixCDofStatement(int nodeId, const Morvek::Variable<double>& variable,
                   const Morvek::Vector<double>& values)
      : nodeId_(nodeId), variable_(variable), values_(values)
  {
  }
  void Execute(Morvek::Kernel& kernel) override;

protected:
  Morvek::String Describe() const override { return NodeStatementText(nodeId_, Morvek::DataFileKeyword(variable_), ".FixC"); }

private:
  int nodeId_;
  Morvek::Variable<double> variable_;
  Morvek::Vector<double> values_;
};

// No[i].variable.FreeC: frees the node's x, y or z degree of freedom.
class FreeCDofStatement : public Statement
{
public:
  FreeCDofStatement(int nodeId, const Morvek::Variable<double>& variable)
      : nodeId_(nodeId), variable_(variable)
  {
  }
  void Execute(Morvek::Kernel& kernel) override;

protected:
  Morvek::String Describe() const override { return NodeStatementText(nodeId_, Morvek::DataFileKeyword(variable_), ".FreeC"); }

private:
  int nodeId_;
  Morvek::Variable<double> variable_;
};

// ---- Run commands ----------------------------------------------------------

// ProblemFrequency = omega: sets the angular frequency and ends a sweep.
class SetFrequency : public Statement
{
public:
  explicit SetFrequency(double value) : value_(value) {}
  void Execute(Morvek::Kernel& kernel) override;

protected:
  Morvek::String Describe() const override;

private:
  double value_;
};

// SweepFrequency = WORD(start, end, step): requests a frequency sweep.
class SweepFrequency : public Statement
{
public:
  SweepFrequency(const Morvek::String& word, double start, double end, double step)
      : word_(word), start_(start), end_(end), step_(step)
  {
  }
  void Execute(Morvek::Kernel& kernel) override;

protected:
  Morvek::String Describe() const override;

private:
  Morvek::String word_;
  double start_, end_, step_;
};

// ProblemType = WORD: a pass or a modeler option.
class SetProblemType : public Statement
{
public:
  explicit SetProblemType(const Morvek::String& name) : name_(name) {}
  // A word that is neither a pass nor an option is ignored, with a warning.
  void Execute(Morvek::Kernel& kernel) override;

private:
  Morvek::String name_;
};

// ElementsGroup = WORD: names the group and starts the build.
class SetElementsGroup : public Statement
{
public:
  explicit SetElementsGroup(const Morvek::String& name) : name_(name) {}
  void Execute(Morvek::Kernel& kernel) override
  {
    ElementsGroupName = name_;
    Morvek::String statement;
    statement << "ElementsGroup = " << name_ << " in " << Where();
    kernel.NoteElementsGroup(statement);
    kernel.SetElementsGroup();
  }

private:
  Morvek::String name_;
};

// LinearSolver PRECONDITIONER = SOLVER(iterations, interval, tolerance)
class GenerateLinearSolverStatement : public Statement
{
public:
  GenerateLinearSolverStatement(const Morvek::String& preconditioner, const Morvek::String& solver,
                                int maxIterations, int printInterval, double tolerance)
      : preconditioner_(preconditioner), solver_(solver), maxIterations_(maxIterations),
        printInterval_(printInterval), tolerance_(tolerance)
  {
  }
  void Execute(Morvek::Kernel& kernel) override;

private:
  Morvek::String preconditioner_;
  Morvek::String solver_;
  int maxIterations_;
  int printInterval_;
  double tolerance_;
};

// SolvingStrategy WORD = WORD(WORD): accepted, does nothing.
class GenerateSolvingStrategyStatement : public Statement
{
public:
  GenerateSolvingStrategyStatement(const Morvek::String& a, const Morvek::String& b,
                                   const Morvek::String& c)
      : a_(a), b_(b), c_(c)
  {
  }
  void Execute(Morvek::Kernel& kernel) override { kernel.GenerateSolvingStrategy(a_, b_, c_); }

private:
  Morvek::String a_, b_, c_;
};

// WORD.Solve(WORD): solves the assembled system.
class SolveStatement : public Statement
{
public:
  SolveStatement(const Morvek::String& a, const Morvek::String& b) : a_(a), b_(b) {}
  void Execute(Morvek::Kernel& kernel) override;

private:
  Morvek::String a_, b_;
};

// WORD.Execute(WORD): accepted, does nothing.
class ProcessStatement : public Statement
{
public:
  ProcessStatement(const Morvek::String& a, const Morvek::String& b) : a_(a), b_(b) {}
  void Execute(Morvek::Kernel& kernel) override { kernel.Execute(a_, b_); }

private:
  Morvek::String a_, b_;
};

// CreateTimeStep(): the model's time becomes the language's TIME.
class CreateTimeStepStatement : public Statement
{
public:
  void Execute(Morvek::Kernel& kernel) override { kernel.CreateTimeStep(); }
};

// CreateSolutionStep(): a new solution step of the model.
class CreateSolutionStepStatement : public Statement
{
public:
  void Execute(Morvek::Kernel& kernel) override { kernel.CreateSolutionStep(); }
};

// ---- Output commands -------------------------------------------------------

// Print(variable): writes the variable's nodal values to the results file.
template <class T>
class PrintStatement : public Statement
{
public:
  explicit PrintStatement(const Morvek::Variable<T>& variable) : variable_(variable) {}
  void Execute(Morvek::Kernel& kernel) override { kernel.GetOutput().Print(variable_); }

private:
  Morvek::Variable<T> variable_;
};

// Smooth(variable): accepted, does nothing.
template <class T>
class SmoothStatement : public Statement
{
public:
  explicit SmoothStatement(const Morvek::Variable<T>& variable) : variable_(variable) {}
  void Execute(Morvek::Kernel&) override {}

private:
  Morvek::Variable<T> variable_;
};

// CalculateNodal(variable): computes that nodal result at every node.
template <class T>
class CalculateNodalStatement : public Statement
{
public:
  explicit CalculateNodalStatement(const Morvek::Variable<T>& variable) : variable_(variable) {}
  void Execute(Morvek::Kernel& kernel) override { kernel.GetModeler()->CalculateNodal(variable_.Key()); }

private:
  Morvek::Variable<T> variable_;
};

// ---- Element commands with a fixed number of nodes -------------------------

// Holds the element's four node places and property id as parsed.
class FixedElementStatement : public Statement
{
protected:
  // The keyword, the number of node ids written and whether a property id
  // follows them, for the statement's description in errors.
  FixedElementStatement(const char* keyword, int writtenNodes, bool hasProperty = true);
  // Checks that the first count node ids name existing nodes.
  void CheckNodes(const Morvek::Kernel& kernel, int count) const;
  // Checks the three vertices and hands the face to the modeler's face
  // checks; a condition face is a boundary condition there.
  void CheckFace(Morvek::Kernel& kernel, bool condition) const;
  // The statement as written: "RWP(121, 122, 127, 3)".
  Morvek::String Describe() const override;

  int nodes_[4];
  int propertyId_;

private:
  const char* keyword_;  // not owned: a literal
  int writtenNodes_;
  bool hasProperty_;
};

// VE: a volume element for the current pass.
class GenerateVolumeElementStatement : public FixedElementStatement
{
public:
  GenerateVolumeElementStatement() : FixedElementStatement("VE", 4) {}
  // The statement that queued an element, as it was written and where.
  explicit GenerateVolumeElementStatement(const Morvek::VolumeElementSource& source);
  void Execute(Morvek::Kernel& kernel) override;

protected:
  bool QueuesVolumeElement() const override { return true; }
};

// Raises the error of a queued volume element as its VE statement raises
// its errors.
[[noreturn]] void RaiseVolumeElementError(Morvek::Kernel& kernel, const Morvek::VolumeElementSource& source,
                                          std::exception_ptr error);
// JE: a current-source element.
class GenerateSourceElementStatement : public FixedElementStatement
{
public:
  GenerateSourceElementStatement() : FixedElementStatement("JE", 4) {}
  void Execute(Morvek::Kernel& kernel) override;
};
// PVIE: a volume-integral region element.
class GenerateVolIntElementStatement : public FixedElementStatement
{
public:
  GenerateVolIntElementStatement() : FixedElementStatement("PVIE", 4) {}
  void Execute(Morvek::Kernel& kernel) override;
};
// PBC: a periodic-boundary triangle.
class GeneratePBCElementStatement : public FixedElementStatement
{
public:
  GeneratePBCElementStatement() : FixedElementStatement("PBC", 4) {}
  void Execute(Morvek::Kernel& kernel) override;
};
// PSIE: a surface-integral triangle.
class GenerateSurfIntElementStatement : public FixedElementStatement
{
public:
  GenerateSurfIntElementStatement() : FixedElementStatement("PSIE", 3) {}
  void Execute(Morvek::Kernel& kernel) override;
};
// FF: an absorbing far-field triangle.
class GenerateFarFieldElementStatement : public FixedElementStatement
{
public:
  GenerateFarFieldElementStatement() : FixedElementStatement("FF", 3, false) {}
  void Execute(Morvek::Kernel& kernel) override;
};
// GRC: a Robin boundary triangle.
class GenerateGenRobinElementStatement : public FixedElementStatement
{
public:
  GenerateGenRobinElementStatement() : FixedElementStatement("GRC", 3) {}
  void Execute(Morvek::Kernel& kernel) override;
};
// RWP: a waveguide port triangle.
class GenerateRWPortTE10ElementStatement : public FixedElementStatement
{
public:
  GenerateRWPortTE10ElementStatement() : FixedElementStatement("RWP", 3) {}
  void Execute(Morvek::Kernel& kernel) override;
};
// COP: a coaxial port triangle.
class GenerateCoaxPortTEMElementStatement : public FixedElementStatement
{
public:
  GenerateCoaxPortTEMElementStatement() : FixedElementStatement("COP", 3) {}
  void Execute(Morvek::Kernel& kernel) override;
};
// PRWP: projection on a waveguide port mode.
class GenerateProjectionRWPortTE10Statement : public FixedElementStatement
{
public:
  GenerateProjectionRWPortTE10Statement() : FixedElementStatement("PRWP", 3) {}
  void Execute(Morvek::Kernel& kernel) override;
};
// PCOP: projection on a coaxial port mode.
class GenerateProjectionCoaxialTEMStatement : public FixedElementStatement
{
public:
  GenerateProjectionCoaxialTEMStatement() : FixedElementStatement("PCOP", 3) {}
  void Execute(Morvek::Kernel& kernel) override;
};
// BE: accepted and does nothing.
class GenerateBoundaryElementStatement : public FixedElementStatement
{
public:
  GenerateBoundaryElementStatement() : FixedElementStatement("BE", 3) {}
  void Execute(Morvek::Kernel& kernel) override;
};
// PE: accepted and does nothing.
class GenerateProjectionElementStatement : public FixedElementStatement
{
public:
  GenerateProjectionElementStatement() : FixedElementStatement("PE", 3) {}
  void Execute(Morvek::Kernel& kernel) override;
};
// PEL: accepted and does nothing.
class GenerateProjectionLineElementStatement : public FixedElementStatement
{
public:
  GenerateProjectionLineElementStatement() : FixedElementStatement("PEL", 4) {}
  void Execute(Morvek::Kernel& kernel) override;
};

// ---- Element commands with a node list -------------------------------------

// Holds the element's node list as parsed; running it empties the shared
// node-list slot.
class NodeListStatement : public Statement
{
protected:
  explicit NodeListStatement(const Morvek::Vector<int>& nodes) : nodes_(nodes) {}
  // Checks that the list holds at least minimum entries and that its first
  // nodeCount entries (all by default) are node ids.
  void CheckNodes(const Morvek::Kernel& kernel, std::size_t minimum,
                  std::size_t nodeCount = static_cast<std::size_t>(-1)) const;
  static void EmptySlot();
  // CheckNodes of a wall's three vertices, then the modeler's face checks;
  // gives how the statement compares with the earlier walls of its keyword
  // on the face.
  Morvek::Kernel::BuildStartReading CheckWallFace(Morvek::Kernel& kernel) const;
  // The warning of a wall face given a second time, once per face.
  void WarnWallFaceGivenTwice(Morvek::Kernel& kernel) const;
  // Notes the wall for the build start, given as CheckWallFace found and
  // whether the modeler took its face as new or not, and warns where the
  // face is given twice.
  void NoteWall(Morvek::Kernel& kernel, Morvek::Kernel::BuildStartReading given, bool newFace) const;
  // The statement's keyword and node list: "PEC([1, 2, 3])".
  Morvek::String Describe() const override;
  virtual const char* Keyword() const = 0;

  Morvek::Vector<int> nodes_;
};

// PEC: a perfectly conducting wall triangle.
class GeneratePECElementStatement : public NodeListStatement
{
public:
  explicit GeneratePECElementStatement(const Morvek::Vector<int>& nodes) : NodeListStatement(nodes) {}
  void Execute(Morvek::Kernel& kernel) override;
  const char* Keyword() const override { return "PEC"; }
};
// PMC: a magnetic wall triangle.
class GeneratePMCElementStatement : public NodeListStatement
{
public:
  explicit GeneratePMCElementStatement(const Morvek::Vector<int>& nodes) : NodeListStatement(nodes) {}
  void Execute(Morvek::Kernel& kernel) override;
  const char* Keyword() const override { return "PMC"; }
};
// SPEC: a special conducting wall triangle.
class GenerateSPECElementStatement : public NodeListStatement
{
public:
  explicit GenerateSPECElementStatement(const Morvek::Vector<int>& nodes) : NodeListStatement(nodes) {}
  void Execute(Morvek::Kernel& kernel) override;
  const char* Keyword() const override { return "SPEC"; }
};
// TEPMC: a TE magnetic wall triangle.
class GenerateTEPMCElementStatement : public NodeListStatement
{
public:
  explicit GenerateTEPMCElementStatement(const Morvek::Vector<int>& nodes) : NodeListStatement(nodes) {}
  void Execute(Morvek::Kernel& kernel) override;
  const char* Keyword() const override { return "TEPMC"; }
};
// VEQ: a ten-node tetrahedron keeping its mid-edge nodes.
class GenerateVEQElementStatement : public NodeListStatement
{
public:
  explicit GenerateVEQElementStatement(const Morvek::Vector<int>& nodes) : NodeListStatement(nodes) {}
  void Execute(Morvek::Kernel& kernel) override;
  const char* Keyword() const override { return "VEQ"; }
};
// CCN: contact-to-contact normal correction.
class GenerateCorrectCtCNormalStatement : public NodeListStatement
{
public:
  explicit GenerateCorrectCtCNormalStatement(const Morvek::Vector<int>& nodes) : NodeListStatement(nodes) {}
  void Execute(Morvek::Kernel& kernel) override;
  const char* Keyword() const override { return "CCN"; }
};
// CE: a contact element.
class GenerateContactStatement : public NodeListStatement
{
public:
  explicit GenerateContactStatement(const Morvek::Vector<int>& nodes) : NodeListStatement(nodes) {}
  void Execute(Morvek::Kernel& kernel) override;
  const char* Keyword() const override { return "CE"; }
};

// SE = WORD([n, ...], p): only empties the node-list and word slots.
class GenerateSElementStatement : public Statement
{
public:
  void Execute(Morvek::Kernel& kernel) override;
};

// ELEMENTS[e] = WORD([n, ...], p): accepted, does nothing.
class GenerateElementStatement : public Statement
{
public:
  GenerateElementStatement(const Morvek::String& groupName, const Morvek::String& elementWord,
                           int elementId, const Morvek::Vector<int>& nodes, int propertyId,
                           const Morvek::String& thirdName)
      : groupName_(groupName), elementWord_(elementWord), elementId_(elementId), nodes_(nodes),
        propertyId_(propertyId), thirdName_(thirdName)
  {
  }
  void Execute(Morvek::Kernel&) override {}

  const Morvek::String& GroupName() const { return groupName_; }
  int ElementId() const { return elementId_; }
  const Morvek::Vector<int>& Nodes() const { return nodes_; }
  int PropertyId() const { return propertyId_; }

private:
  Morvek::String groupName_;
  Morvek::String elementWord_;
  int elementId_;
  Morvek::Vector<int> nodes_;
  int propertyId_;
  Morvek::String thirdName_;
};
