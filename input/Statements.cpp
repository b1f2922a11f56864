/*
 * Carries out the parsed commands of a data file: each checks the node ids it needs, hands its
 * data to the kernel or its modeler and, for some commands, notes itself for later messages. The
 * parser leaves element data in global slots, and fixed-node element statements copy them when
 * constructed, since the next command reuses the slots. Run wraps Execute so that the errors of
 * queued volume elements come out ahead of a statement's own, and so that a raised error gains the
 * statement's text and place. Wall commands share one path: check the face, build it, then note it
 * and warn when it was given twice.
 */
#include "input/Statements.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <new>
#include <stdexcept>
#include <string>

#include "core/Error.h"
#include "core/Model.h"

using Morvek::Kernel;
using Morvek::Modeler;
using Morvek::String;

// ---- Statement base --------------------------------------------------------

void Statement::Run(Kernel& kernel)
{
  // A statement that queues a volume element does not flush first, so consecutive ones can gather
  // in the queue; any other statement starts with the queue flushed.
  const bool volumeElement = QueuesVolumeElement();
  // The elements queued before raise their errors with their own
  // statements named, not this one.
  if (!volumeElement) kernel.FlushVolumeElements(false);
  // The flush above stays outside this try: inside it, an error of an earlier element would be
  // caught below and given this statement's name.
  try
  {
    Execute(kernel);
  }
  catch (const std::bad_alloc&)
  {
    // The memory ran out while this statement ran, not through a fault of
    // its own: the failure goes on as it is, to be reported as such.
    kernel.FlushVolumeElements(false);
    // Naming the statement here would build strings, which itself needs memory.
    throw;
  }
  catch (...)
  {
    // A volume element statement that fails has not flushed the earlier ones yet. If one of them
    // raises here, its error replaces the current one and the next line is not reached, so the
    // earlier error is the one reported.
    kernel.FlushVolumeElements(false);
    RethrowNamingItself(kernel);
  }
  // Also outside the try, so an error raised by this flush does not get this statement's name from
  // the handler above.
  if (volumeElement) kernel.FlushVolumeElements(true);
}

// Must be called while an exception is being handled, as a bare throw with none active ends the
// program.
void Statement::RethrowNamingItself(Kernel& kernel) const
{
  const String statement = Describe();
  // Blocks and loops keep the empty description of the base class, so an error from a child passes
  // up through them unchanged and carries only the child's line. For the same reason a cause
  // already named by the kernel gets no second context.
  if (statement.empty() || kernel.ErrorNamesItsCause()) throw;
  // The error keeps its kind; the context line names the statement.
  Morvek::Guarded(Located(), String(""), [] { throw; });
  // The function is declared noreturn, so it has to leave by an exception even if Guarded came
  // back.
  throw;
}

String Statement::Where() const
{
  String where;
  if (file_ && !file_->empty()) where << *file_ << ", ";
  where << "line " << line_;
  return where;
}

String Statement::Located() const
{
  String text;
  text << Describe() << " in " << Where();
  return text;
}

String NodeStatementText(int nodeId, const char* keyword, const char* tail)
{
  String text;
  text << "No[" << nodeId << "]." << keyword << tail;
  return text;
}

// ---- Parser slots ------------------------------------------------------------

int CurrentNodeId = 0;
double CurrentNodeX = 0.0;
double CurrentNodeY = 0.0;
double CurrentNodeZ = 0.0;
// Shared by commands of three and four nodes; a three-node command leaves the fourth entry as the
// command before it set it.
int CurrentElementNodes[4] = {0, 0, 0, 0};
int CurrentPropertyId = 0;
Morvek::Vector<int> CurrentNodesList;
Morvek::String CurrentElementWord;
Morvek::String ElementsGroupName;

void SetElementSlots(int n0, int n1, int n2, int n3, int propertyId)
{
  CurrentElementNodes[0] = n0;
  CurrentElementNodes[1] = n1;
  CurrentElementNodes[2] = n2;
  CurrentElementNodes[3] = n3;
  CurrentPropertyId = propertyId;
}

// Passes the fourth slot back to itself: with slots 1, 2, 3, 4, a triangle 5, 6, 7 leaves 5, 6, 7,
// 4. The last entry has no meaning for a triangle.
void SetTriangleSlots(int n0, int n1, int n2, int propertyId)
{
  SetElementSlots(n0, n1, n2, CurrentElementNodes[3], propertyId);
}

// Takes no property id, so that slot too keeps the value of an earlier command.
void SetFarFieldSlots(int n0, int n1, int n2)
{
  SetElementSlots(n0, n1, n2, CurrentElementNodes[3], CurrentPropertyId);
}

// ---- Model commands --------------------------------------------------------

void GenerateNodeStatement::Execute(Kernel& kernel)
{
  kernel.GetModeler()->GenerateNode(id_, x_, y_, z_);
}

String GenerateNodeStatement::Describe() const
{
  String text;
  text << "No[" << id_ << "] = (" << x_ << ", " << y_ << ", " << z_ << ")";
  return text;
}

void FixDofStatement::Execute(Kernel& kernel)
{
  // The position returned is not used; the look-up stands first so that an error it raises for the
  // id leaves before the modeler is asked to change a degree of freedom.
  kernel.NodePosition(nodeId_);
  kernel.GetModeler()->FixComponentDof(nodeId_, variable_, value_);
}

void FixCDofStatement::Execute(Kernel& kernel)
{
  kernel.NodePosition(nodeId_);
  kernel.GetModeler()->FixComponentDof(nodeId_, variable_, values_);
}

void FreeCDofStatement::Execute(Kernel& kernel)
{
  kernel.NodePosition(nodeId_);
  kernel.GetModeler()->FreeComponentDof(nodeId_, variable_);
}

// ---- Run commands ----------------------------------------------------------

void SetFrequency::Execute(Kernel& kernel)
{
  // The value is set before the statement is noted, so a frequency that raises an error is not
  // recorded as given.
  kernel.SetFrequency(value_);
  kernel.NoteFrequencyStatement(Located());
}

String SetFrequency::Describe() const
{
  String text;
  text << "ProblemFrequency = " << value_;
  return text;
}

void SweepFrequency::Execute(Kernel& kernel)
{
  kernel.SetFrequencySweep(start_, end_, step_);
  kernel.NoteFrequencyStatement(Located());
}

String SweepFrequency::Describe() const
{
  String text;
  text << "SweepFrequency = " << word_ << "(" << start_ << ", " << end_ << ", " << step_ << ")";
  return text;
}

void SolveStatement::Execute(Kernel& kernel)
{
  // The two names are not read: the system solved is the one built. Other
  // names than the usual ones are likely a slip that changes nothing.
  if (a_ != "Field" || b_ != "System")
  {
    // One differing name is enough: A.Solve(System) warns as well. The warning does not stop the
    // solve below.
    String text;
    text << a_ << ".Solve(" << b_ << ") in " << Where()
         << ": the names are not read, so it solves the system built as Field.Solve(System) does";
    kernel.GetModeler()->WarnOnce(text);
  }
  kernel.Solve(a_, b_);
}

void SetProblemType::Execute(Kernel& kernel)
{
  // A word the kernel does not take is no error: the run goes on, and the rest of this method only
  // composes the warning.
  if (kernel.SetProblemType(name_)) return;
  String text;
  text << "ProblemType = " << name_ << " in " << Where() << ": " << name_
       << " is neither a pass nor an option word, so it is ignored";
  // The word must be longer than the suffix, which also keeps the subtraction of sizes from
  // wrapping below zero. A refused "12pr" compares its last two characters from position 2 and
  // gets the thread hint; "pr" alone gets no hint.
  const std::string threads = "pr";
  if (name_.size() > threads.size() &&
      name_.compare(name_.size() - threads.size(), threads.size(), threads) == 0)
    text << " (the thread count is set by 1pr to 10pr)";
  else if (!name_.empty() && std::isdigit(static_cast<unsigned char>(name_[0])))
  {
    // A word that starts with a digit is most likely a missing or misspelt
    // element order: say which ones there are and which one stays.
    static const char* const orders[] = {"1st", "2nd", "3rd", "4th"};
    // The order is read from the modeler, as the refused word left it unchanged. Order 2 picks
    // entry 1, "2nd"; an order outside 1 to 4 is printed as a number, so the table is not read
    // past its ends.
    const int order = kernel.GetModeler()->GetElementOrder();
    text << " (the element orders are 1st, 2nd, 3rd and 4th; the elements stay ";
    if (order >= 1 && order <= 4) text << orders[order - 1] << " order)";
    else text << "of order " << order << ")";
  }
  kernel.GetModeler()->WarnOnce(text);
}

void GenerateLinearSolverStatement::Execute(Kernel& kernel)
{
  kernel.GenerateLinearSolver(preconditioner_, solver_, maxIterations_, printInterval_, tolerance_);
  // A second run of the same statement hands empty names on.
  preconditioner_.clear();
  solver_.clear();
}

// ---- Element commands with a fixed number of nodes -------------------------

FixedElementStatement::FixedElementStatement(const char* keyword, int writtenNodes, bool hasProperty)
    : propertyId_(CurrentPropertyId), keyword_(keyword), writtenNodes_(writtenNodes), hasProperty_(hasProperty)
{
  // All four slots are copied whatever the command wrote; for a three-node command the last is a
  // leftover, which writtenNodes_ keeps out of the description.
  for (int i = 0; i < 4; ++i) nodes_[i] = CurrentElementNodes[i];
}

String FixedElementStatement::Describe() const
{
  String text;
  text << keyword_ << "(";
  // With nodes 1, 2, 3, 4, property 5 and hasProperty_ set, VE gives "VE(1, 2, 3, 4, 5) of
  // property id 5".
  for (int i = 0; i < writtenNodes_; ++i) text << (i ? ", " : "") << nodes_[i];
  if (hasProperty_) text << ", " << propertyId_ << ") of property id " << propertyId_;
  else text << ")";
  return text;
}

void FixedElementStatement::CheckNodes(const Kernel& kernel, int count) const
{
  kernel.CheckNodeIds(nodes_, count);
}

void FixedElementStatement::CheckFace(Kernel& kernel, bool condition) const
{
  // The first three ids are the face and are checked before the modeler notes it. The place text
  // goes in as a function, so it is built only if the modeler calls for it.
  CheckNodes(kernel, 3);
  const Modeler::FaceStatementSource statement = {keyword_,      nodes_,     static_cast<std::size_t>(writtenNodes_),
                                                  false,         hasProperty_, propertyId_,
                                                  SourceFile(), SourceLine()};
  kernel.GetModeler()->NoteFaceStatement(statement, condition, [this] { return Located(); });
}

// Rebuilds a statement from a queued element's record. The base constructor first copies the
// parser's slots, which may by now belong to another command, so the nodes and property id must be
// overwritten afterwards.
GenerateVolumeElementStatement::GenerateVolumeElementStatement(const Morvek::VolumeElementSource& source)
    : FixedElementStatement("VE", 4)
{
  std::copy(source.vertexIds, source.vertexIds + 4, nodes_);
  propertyId_ = source.propertyId;
  SetSource(source.file, source.line);
}

void GenerateVolumeElementStatement::Execute(Kernel& kernel)
{
  kernel.GetModeler()->NoteElementPlace(SourceFile(), SourceLine());
  kernel.GenerateVolumeElement(nodes_, propertyId_, [this] { return Located(); }, SourceFile(), SourceLine());
}

void RaiseVolumeElementError(Kernel& kernel, const Morvek::VolumeElementSource& source, std::exception_ptr error)
{
  const GenerateVolumeElementStatement statement(source);
  try
  {
    // Raising the stored error makes it the active one, which RethrowNamingItself needs. Running
    // out of memory passes through unnamed, as in Statement::Run.
    std::rethrow_exception(error);
  }
  catch (const std::bad_alloc&)
  {
    throw;
  }
  catch (...)
  {
    statement.RethrowNamingItself(kernel);
  }
}

void GenerateSourceElementStatement::Execute(Kernel& kernel)
{
  CheckNodes(kernel, 4);
  if (kernel.IsCalculateJ())
    kernel.GetModeler()->CalculateJSourceElement(nodes_, propertyId_);
  else
    kernel.GetModeler()->GenerateSourceElement(nodes_, propertyId_);
}

void GenerateVolIntElementStatement::Execute(Kernel& kernel)
{
  CheckNodes(kernel, 4);
  kernel.GetModeler()->GenerateVolIntElement(nodes_, propertyId_);
}

void GeneratePBCElementStatement::Execute(Kernel& kernel)
{
  CheckFace(kernel, true);
  kernel.GetModeler()->GeneratePBCElement(nodes_, propertyId_);
  // Reached only once the element is built, so a statement that raised an error earlier is not
  // noted.
  kernel.NoteBuildStartStatement(Describe(), Located(), true);
}

void GenerateSurfIntElementStatement::Execute(Kernel& kernel)
{
  CheckNodes(kernel, 3);
  kernel.GetModeler()->GenerateSurfIntElement(nodes_, propertyId_);
}

void GenerateFarFieldElementStatement::Execute(Kernel& kernel)
{
  // While the kernel reports this state the command does nothing at all: its ids are not checked
  // and its face is not noted. The Robin and the two port element commands below do the same.
  if (kernel.IsCalculateJ()) return;
  CheckFace(kernel, true);
  kernel.GetModeler()->GenerateFarFieldElement(nodes_);
}

void GenerateGenRobinElementStatement::Execute(Kernel& kernel)
{
  if (kernel.IsCalculateJ()) return;
  CheckFace(kernel, true);
  kernel.GetModeler()->GenerateGenRobinElement(nodes_, propertyId_);
}

void GenerateRWPortTE10ElementStatement::Execute(Kernel& kernel)
{
  if (kernel.IsCalculateJ()) return;
  CheckFace(kernel, true);
  kernel.GetModeler()->GenerateRWPortTE10Element(nodes_, propertyId_);
}

void GenerateCoaxPortTEMElementStatement::Execute(Kernel& kernel)
{
  if (kernel.IsCalculateJ()) return;
  CheckFace(kernel, true);
  kernel.GetModeler()->GenerateCoaxPortTEMElement(nodes_, propertyId_);
}

void GenerateProjectionRWPortTE10Statement::Execute(Kernel& kernel)
{
  // Unlike the boundary element commands above, a projection notes its face with the condition
  // flag false, and it also runs when IsCalculateJ holds.
  CheckFace(kernel, false);
  kernel.GetModeler()->GenerateProjectionRWPortTE10(nodes_, propertyId_);
}

void GenerateProjectionCoaxialTEMStatement::Execute(Kernel& kernel)
{
  CheckFace(kernel, false);
  kernel.GetModeler()->GenerateProjectionCoaxialTEM(nodes_, propertyId_);
}

void GenerateBoundaryElementStatement::Execute(Kernel&) {}

void GenerateProjectionElementStatement::Execute(Kernel&) {}

void GenerateProjectionLineElementStatement::Execute(Kernel&) {}

// ---- Element commands with a node list -------------------------------------

void NodeListStatement::CheckNodes(const Kernel& kernel, std::size_t minimum,
                                   std::size_t nodeCount) const
{
  if (nodes_.size() < minimum)
    throw std::invalid_argument("node list of " + std::to_string(nodes_.size()) +
                                " ids, at least " + std::to_string(minimum) + " needed");
  // Entries past nodeCount are left unchecked because they need not be node ids: a list of 11 with
  // nodeCount 10 has its first 10 checked.
  const std::size_t checked = std::min(nodes_.size(), nodeCount);
  kernel.CheckNodeIds(nodes_.data(), static_cast<int>(checked));
}

void NodeListStatement::EmptySlot() { CurrentNodesList.Release(); }

// Translates the modeler's answer about this statement into the kernel's own enumeration; anything
// other than the two repeat cases counts as a first reading. The caller keeps the result for
// NoteWall, which needs it after the wall is built.
Kernel::BuildStartReading NodeListStatement::CheckWallFace(Kernel& kernel) const
{
  CheckNodes(kernel, 3);
  const Modeler::FaceStatementSource statement = {Keyword(), nodes_.data(), nodes_.size(), true, false, 0,
                                                  SourceFile(), SourceLine()};
  switch (kernel.GetModeler()->NoteFaceStatement(statement, true, [this] { return Located(); }))
  {
    case Modeler::StatementReading::ReadAgain: return Kernel::BuildStartReading::ReadAgain;
    case Modeler::StatementReading::GivenBefore: return Kernel::BuildStartReading::GivenBefore;
    default: return Kernel::BuildStartReading::First;
  }
}

String NodeListStatement::Describe() const
{
  String text;
  text << Keyword() << "([";
  for (std::size_t i = 0; i < nodes_.size(); ++i) text << (i ? ", " : "") << nodes_[i];
  text << "])";
  return text;
}

void NodeListStatement::WarnWallFaceGivenTwice(Kernel& kernel) const
{
  // Sorting makes the key independent of the order written: PEC faces 7, 3, 5 and 5, 7, 3 both
  // give "PEC face 3 5 7", so they share one warning, while the text shows the ids as written.
  // Needs at least three nodes, which CheckWallFace has ensured.
  std::array<int, 3> vertices = {nodes_[0], nodes_[1], nodes_[2]};
  std::sort(vertices.begin(), vertices.end());
  String key;
  key << Keyword() << " face " << vertices[0] << " " << vertices[1] << " " << vertices[2];
  String text;
  text << Describe() << " in " << Where() << ": the " << Keyword() << " face of nodes " << nodes_[0]
       << ", " << nodes_[1] << ", " << nodes_[2]
       << " is given twice; a face given twice is the same wall, it is used once";
  kernel.GetModeler()->WarnOnce(key, text);
}

void NodeListStatement::NoteWall(Kernel& kernel, Kernel::BuildStartReading given, bool newFace) const
{
  // The statement read again by another pass over its side file gives its
  // face once; another statement of the face gives it twice.
  // A face that bends away from the walls an earlier build start fixed at
  // its nodes cannot join a later build, as periodic and contact faces.
  const bool ties = newFace && kernel.GetModeler()->LastWallLeavesBuiltNormals();
  // The kernel's answer, not the value passed in, decides below. GivenBefore warns even for a new
  // face; a face that is not new warns unless the statement was merely read again; a new face on
  // its first reading stays silent.
  const Kernel::BuildStartReading reading = kernel.NoteBuildStartReading(given, [this] { return Located(); }, ties);
  if (reading == Kernel::BuildStartReading::GivenBefore ||
      (!newFace && reading != Kernel::BuildStartReading::ReadAgain))
    WarnWallFaceGivenTwice(kernel);
}

void GeneratePECElementStatement::Execute(Kernel& kernel)
{
  const Kernel::BuildStartReading given = CheckWallFace(kernel);
  // The wall is built while the arguments are evaluated, so after the check and before NoteWall's
  // body. That order matters: NoteWall asks the modeler about the last wall, which has to be this
  // one.
  NoteWall(kernel, given, kernel.GetModeler()->GeneratePECElement(nodes_));
  EmptySlot();
}

void GeneratePMCElementStatement::Execute(Kernel& kernel)
{
  const Kernel::BuildStartReading given = CheckWallFace(kernel);
  NoteWall(kernel, given, kernel.GetModeler()->GeneratePMCElement(nodes_));
  EmptySlot();
}

void GenerateSPECElementStatement::Execute(Kernel& kernel)
{
  const Kernel::BuildStartReading given = CheckWallFace(kernel);
  NoteWall(kernel, given, kernel.GetModeler()->GenerateSPECElement(nodes_));
  EmptySlot();
}

void GenerateTEPMCElementStatement::Execute(Kernel& kernel)
{
  const Kernel::BuildStartReading given = CheckWallFace(kernel);
  NoteWall(kernel, given, kernel.GetModeler()->GenerateTEPMCElement(nodes_));
  EmptySlot();
}

void GenerateVEQElementStatement::Execute(Kernel& kernel)
{
  // Ten node ids, then the property id, which is no node id.
  CheckNodes(kernel, 10, 10);
  kernel.GetModeler()->NoteElementPlace(SourceFile(), SourceLine());
  // The whole list goes on, the property id included; only the check stops at ten entries.
  kernel.GetModeler()->GenerateVEQElement(nodes_);
  EmptySlot();
}

void GenerateCorrectCtCNormalStatement::Execute(Kernel& kernel)
{
  // One id is enough for this command; an empty list raises an error before the modeler is called.
  CheckNodes(kernel, 1);
  kernel.GetModeler()->GenerateCorrectCtCNormal(nodes_);
  kernel.NoteBuildStartStatement(Describe(), Located(), true);
  EmptySlot();
}

void GenerateContactStatement::Execute(Kernel& kernel)
{
  // The two triangles' vertices; entries after the sixth are not read.
  CheckNodes(kernel, 1, 6);
  // Runs ahead of GenerateContact so that an error from this check leaves before the contact is
  // generated.
  kernel.GetModeler()->CheckContactTies(nodes_, [this] { return Located(); });
  kernel.GetModeler()->GenerateContact(nodes_);
  kernel.GetModeler()->NoteContactFace(nodes_.data());
  kernel.GetModeler()->NoteContactFace(nodes_.data() + 3);
  kernel.NoteBuildStartStatement(Describe(), Located(), true);
  EmptySlot();
}

void GenerateSElementStatement::Execute(Kernel&)
{
  // Nothing is built from this command; its run only empties the two shared slots, so its ids and
  // word do not linger there for a later command.
  CurrentNodesList.Release();
  CurrentElementWord.clear();
}
