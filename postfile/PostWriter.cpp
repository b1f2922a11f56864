/*
 * Keeps one module-wide writer and turns calls for meshes, Gauss points, range tables and results
 * into header lines and rows on a post file. Mesh records go to the current output, which is the
 * mesh file when one is open and otherwise the results file; result records go to the results
 * file. A result starts with its header lines, and each value writer passes its numbers to
 * WriteRow, which writes the values header if it is still due and sends the row to the file or, in
 * a result group, to the checker. The calls share this state without a lock, so they must not
 * overlap between threads. Zero means success and other codes mean failure.
 */
#include "postfile/PostWriter.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "postfile/PostFile.h"
#include "postfile/RecordTypes.h"
#include "postfile/ResultGroupChecker.h"

namespace {

// Longest header line, without its terminating NUL.
constexpr std::size_t kMaxLine = 8191;

// The module-wide writer state. It is made at start-up and never
// destroyed, so that it outlives every caller, whatever the order in which
// the program's static objects go at exit.
struct WriterState {
  std::unique_ptr<CPostFile> meshFile;    // separate mesh file, or null
  std::unique_ptr<CPostFile> resultFile;  // the results file, or null
  CPostFile* currentOutput = nullptr;     // not owned: receives the mesh records
  bool groupOpen = false;                 // a result group is open
  bool valuesHeaderWritten = false;       // the values header of the result is out
  bool closeAtExit = false;               // the exit handler is registered
  // Takes the value rows while a group is open. Its output is set once the results file has its
  // header and is cleared before that file is destroyed.
  ResultGroupChecker checker;
};

// Because this object is never destroyed, its file pointers never close their files at exit by
// themselves; the exit handler registered by CloseAtExit does that.
WriterState& writer = *new WriterState;

// A copy of the name with its double quotes turned into apostrophes.
std::string Quoted(const char* name) {
  std::vector<char> copy;
  for (const char* c = name ? name : ""; *c; ++c) copy.push_back(*c);
  copy.push_back('\0');
  ReplaceQuotes(copy.data());
  return std::string(copy.data());
}

// Formats a header line, cut to the longest allowed line.
std::string Line(const char* format, ...) {
  char buffer[kMaxLine + 1];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // The length returned by vsnprintf is that of the uncut text and can exceed the buffer, so the
  // string is built up to the terminating NUL instead.
  return length < 0 ? std::string() : std::string(buffer);
}

// Accepts a null file and reports 1, which lets callers pass resultFile.get() unchecked. The cut
// is repeated here because some lines are joined from several pieces after Line has applied its
// own limit.
int PutLine(CPostFile* file, std::string line) {
  if (!file) return 1;
  if (line.size() > kMaxLine) line.resize(kMaxLine);
  return file->WriteString(line.c_str()) != 0 ? 1 : 0;
}

// "OnNodes", or "OnGaussPoints" followed for location 1 by the set's name.
std::string LocationText(int location, const char* gaussPoints) {
  if (location == 0) return "OnNodes";
  std::string text = "OnGaussPoints";
  if (location == 1) text += " \"" + Quoted(gaussPoints) + "\"";
  return text;
}

// For name Stress, analysis Static, step 2 and location 0 the line reads: Result "Stress" "Static"
// 2, then the type text, then OnNodes.
int WriteResultLine(const char* name, const char* analysis, double step, int type,
                    int location, const char* gaussPoints) {
  const std::string typeName = ResultTypeText(type, 0);
  return PutLine(writer.resultFile.get(),
                 Line("Result \"%s\" \"%s\" %g %s %s", Quoted(name).c_str(),
                      Quoted(analysis).c_str(), step, typeName.c_str(),
                      LocationText(location, gaussPoints).c_str()));
}

// The array must hold at least count entries; a null entry is written as "". Names X and Y give:
// ComponentNames "X" "Y".
int WriteComponentNames(int count, const char* const* names) {
  std::string line = "ComponentNames";
  for (int i = 0; i < count; ++i) line += " \"" + Quoted(names[i]) + "\"";
  return PutLine(writer.resultFile.get(), line);
}

// Writes the values header of the current result or group. Each values
// block starts with no last id, so its first row always carries its id.
int StartValues() {
  writer.resultFile->SetLastId(-1);
  if (writer.resultFile->BeginValues() != 0) return 1;
  writer.valuesHeaderWritten = true;
  if (writer.groupOpen) writer.checker.PreparePendingRow();
  return 0;
}

// One value row of the given result type: outside a group straight to the
// results file, inside a group through the writer.checker.
int WriteRow(int type, int id, int n, const double* values) {
  if (!writer.resultFile) return 1;
  if (!writer.valuesHeaderWritten && StartValues() != 0) return 1;
  if (writer.groupOpen) return writer.checker.AddValues(type, id, n, values);
  return writer.resultFile->WriteValues(id, n, values);
}

// False when no results file is open; the value writers then build the text form and WriteRow
// reports the failure.
bool BinaryResults() { return writer.resultFile && writer.resultFile->IsBinary(); }

// The current output: the mesh file when one is open, else the results file.
CPostFile* ChooseCurrentOutput() {
  writer.currentOutput = writer.meshFile ? writer.meshFile.get() : writer.resultFile.get();
  return writer.currentOutput;
}

// A program that ends through exit() with a writer file still open leaves
// the file closed with what was written.
void CloseFilesAtExit() {
  CloseResultFile();
  CloseMeshFile();
}

// Registers the handler once for both files. If atexit refuses, the flag stays false and the next
// successful open tries again.
void CloseAtExit() {
  if (!writer.closeAtExit) writer.closeAtExit = std::atexit(CloseFilesAtExit) == 0;
}

// Destroys the file and returns its close code, or 1 when there was none. nextOutput is the other
// file, possibly null, and becomes the current output.
int CloseFile(std::unique_ptr<CPostFile>& file, CPostFile* nextOutput) {
  if (!file) return 1;
  // The checker holds a plain pointer, so it must let go before the file is destroyed.
  if (writer.checker.GetOutput() == file.get()) writer.checker.SetOutput(nullptr);
  file.reset();  // the destructor closes the file and records the close code
  writer.currentOutput = nextOutput;
  // The code can be read only after the reset, since the destructor sets it. It is then cleared so
  // that it does not linger after this close.
  const int code = PostFileLastCloseCode();
  SetPostFileLastCloseCode(0);
  return code;
}

}  // namespace

// ------------------------------------------------------- internal functions

CPostFile* CreatePostFile(int variant) {
  switch (variant) {
    case POST_ASCII: return new CPostAscii;
    case POST_ASCII_ZIPPED: return new CPostAsciiZ;
    case POST_BINARY: return new CPostBinary;
    default: return nullptr;
  }
}

// Works in place and keeps the length, so the text must be writable; null is accepted.
void ReplaceQuotes(char* text) {
  for (char* c = text; c && *c; ++c)
    if (*c == '"') *c = '\'';
}

// ------------------------------------------------------------------- files

int OpenResultFile(const char* name, int variant) {
  if (writer.resultFile) return 1;
  std::unique_ptr<CPostFile> file(CreatePostFile(variant));
  if (!file) return 2;
  writer.resultFile = std::move(file);
  if (writer.resultFile->Open(name) != 0) {
    writer.resultFile.reset();
    return 4;
  }
  CloseAtExit();
  writer.groupOpen = false;
  writer.valuesHeaderWritten = false;
  if (writer.resultFile->WritePostHeader() != 0) {
    // Goes through the normal close, so the half-started file is released and a later open is not
    // refused with 1.
    CloseResultFile();
    return 5;
  }
  writer.checker.SetOutput(writer.resultFile.get());
  return 0;
}

int CloseResultFile() {
  if (!writer.resultFile) return 1;
  writer.groupOpen = false;
  writer.valuesHeaderWritten = false;
  return CloseFile(writer.resultFile, writer.meshFile.get());
}

// Uses the same codes as OpenResultFile, but writes no header and so has no code 5. From here on
// mesh records go to this file, and after a failed open they go back to the results file, if there
// is one.
int OpenMeshFile(const char* name, int variant) {
  if (writer.meshFile) return 1;
  std::unique_ptr<CPostFile> file(CreatePostFile(variant));
  if (!file) return 2;
  writer.meshFile = std::move(file);
  writer.currentOutput = writer.meshFile.get();
  if (writer.meshFile->Open(name) != 0) {
    writer.meshFile.reset();
    writer.currentOutput = writer.resultFile.get();
    return 4;
  }
  CloseAtExit();
  return 0;
}

int CloseMeshFile() { return CloseFile(writer.meshFile, writer.resultFile.get()); }

// Needed when coordinates or elements are to be written without a preceding BeginMesh or
// BeginMeshGroup, since those records use the current output as it stands.
int SelectCurrentOutput() {
  ChooseCurrentOutput();
  return 0;
}

int FlushResultFile() { return writer.resultFile ? writer.resultFile->Flush() : 1; }

// ------------------------------------------------------------------ meshes

int BeginMesh(const char* name, int dimension, int elementType, int nodesPerElement) {
  CPostFile* output = ChooseCurrentOutput();
  if (!output) return 1;
  const int result =
      PutLine(output, Line("MESH \"%s\" dimension %d ElemType %s Nnode %d", Quoted(name).c_str(),
                           dimension, ElementTypeName(elementType), nodesPerElement));
  if (result == 0) output->SetNodesPerElement(nodesPerElement);
  return result;
}

int BeginMeshColor(const char* name, int dimension, int elementType, int nodesPerElement,
                   double r, double g, double b) {
  const int result = BeginMesh(name, dimension, elementType, nodesPerElement);
  if (result != 0) return result;
  // BeginMesh has just set the current output, so the colour line follows the mesh header in the
  // same file.
  return PutLine(writer.currentOutput, Line("# color %g %g %g", r, g, b));
}

// Writes nothing and changes no state, so it succeeds even with no file open.
int EndMesh() { return 0; }

int BeginMeshGroup(const char* name) {
  CPostFile* output = ChooseCurrentOutput();
  if (!output) return 1;
  return PutLine(output, Line("Group \"%s\"", Quoted(name).c_str()));
}

int EndMeshGroup() { return PutLine(writer.currentOutput, "End Group"); }

// A coordinates block starts with no last id, so its first row carries its id.
int BeginCoordinates() {
  if (!writer.currentOutput) return 1;
  writer.currentOutput->SetLastId(-1);
  return writer.currentOutput->BeginCoordinates();
}

int WriteCoordinates(int id, double x, double y, double z) {
  if (!writer.currentOutput) return 1;
  const double values[3] = {x, y, z};
  return writer.currentOutput->WriteValues(id, 3, values);
}

int WriteCoordinates2D(int id, double x, double y) {
  if (!writer.currentOutput) return 1;
  const double values[3] = {x, y, 0.0};
  // Binary coordinate rows have a fixed length of three values, so z is sent as 0; text rows carry
  // only x and y. Point 4 at (1, 2) is "4 1 2" in text and 4, 1, 2, 0 in binary.
  return writer.currentOutput->WriteValues(id, writer.currentOutput->IsBinary() ? 3 : 2, values);
}

int EndCoordinates() { return PutLine(writer.currentOutput, "End Coordinates"); }

int BeginElements() { return writer.currentOutput ? writer.currentOutput->BeginElements() : 1; }

// The nodes array must hold as many ids as the Nnode given to BeginMesh. The binary variant adds
// material 1 by itself, while the text line has no material.
int WriteElement(int id, const int* nodes) {
  if (!writer.currentOutput) return 1;
  return writer.currentOutput->WriteElement(id, writer.currentOutput->GetNodesPerElement(), nodes);
}

// The material number is the last entry of nodes, after the node ids. With Nnode 3, the array 4,
// 5, 6, 2 means nodes 4, 5, 6 and material 2.
int WriteElementMaterial(int id, const int* nodes) {
  if (!writer.currentOutput) return 1;
  return writer.currentOutput->WriteElement(id, writer.currentOutput->GetNodesPerElement() + 1, nodes);
}

// Position 2 on the radius ends the text line, as in "5 12 0.5". Binary records ignore positions
// and have a fixed length, so they get material 1 appended.
int WriteSphere(int id, int node, double radius) {
  if (!writer.currentOutput) return 1;
  writer.currentOutput->WriteInteger(id, 0);
  writer.currentOutput->WriteInteger(node, 1);
  writer.currentOutput->WriteDouble(radius, 2);
  if (writer.currentOutput->IsBinary()) writer.currentOutput->WriteInteger(1, 1);  // default material
  return 0;
}

int WriteSphereMaterial(int id, int node, double radius, int material) {
  if (!writer.currentOutput) return 1;
  writer.currentOutput->WriteInteger(id, 0);
  writer.currentOutput->WriteInteger(node, 1);
  // The radius takes position 1 here, not 2, because the material still has to follow on the same
  // text line.
  writer.currentOutput->WriteDouble(radius, 1);
  writer.currentOutput->WriteInteger(material, 2);
  return 0;
}

// The id, the node, the radius and the normal of a circle; the normal's
// last entry at the given position on the text line.
static void WriteCircleRecord(int id, int node, double radius, double nx, double ny, double nz,
                              int lastPosition) {
  writer.currentOutput->WriteInteger(id, 0);
  writer.currentOutput->WriteInteger(node, 1);
  writer.currentOutput->WriteDouble(radius, 1);
  writer.currentOutput->WriteDouble(nx, 1);
  writer.currentOutput->WriteDouble(ny, 1);
  writer.currentOutput->WriteDouble(nz, lastPosition);
}

int WriteCircle(int id, int node, double radius, double nx, double ny, double nz) {
  if (!writer.currentOutput) return 1;
  // Position 2 ends the text line after nz; WriteCircleMaterial passes 1 instead, so that its
  // material can follow.
  WriteCircleRecord(id, node, radius, nx, ny, nz, 2);
  if (writer.currentOutput->IsBinary()) writer.currentOutput->WriteInteger(1, 1);  // default material
  return 0;
}

int WriteCircleMaterial(int id, int node, double radius, double nx, double ny, double nz,
                        int material) {
  if (!writer.currentOutput) return 1;
  WriteCircleRecord(id, node, radius, nx, ny, nz, 1);
  writer.currentOutput->WriteInteger(material, 2);
  return 0;
}

int EndElements() { return PutLine(writer.currentOutput, "End Elements"); }

// --------------------------------------------- Gauss points and range tables

int BeginGaussPoints(const char* name, int elementType, const char* meshName, int pointCount,
                     int nodesIncluded, int internal) {
  CPostFile* file = writer.resultFile.get();
  std::string header =
      Line("GaussPoints \"%s\" ElemType %s", Quoted(name).c_str(), ElementTypeName(elementType));
  if (meshName && *meshName) header += " \"" + Quoted(meshName) + "\"";
  if (PutLine(file, header) != 0) return 1;
  if (PutLine(file, Line("Number Of Gauss Points: %d", pointCount)) != 0) return 1;
  if (elementType == 2 &&
      PutLine(file, nodesIncluded ? "  Nodes included" : "  Nodes not included") != 0)
    return 1;
  return PutLine(file, internal ? "Natural Coordinates: Internal" : "Natural Coordinates: Given");
}

int WriteGaussPoint2D(double x, double y) {
  return writer.resultFile && writer.resultFile->WriteGaussPoint2D(x, y) == 0 ? 0 : 1;
}

int WriteGaussPoint3D(double x, double y, double z) {
  return writer.resultFile && writer.resultFile->WriteGaussPoint3D(x, y, z) == 0 ? 0 : 1;
}

int EndGaussPoints() { return PutLine(writer.resultFile.get(), "End GaussPoints"); }

int BeginRangeTable(const char* name) {
  return PutLine(writer.resultFile.get(), Line("ResultRangesTable \"%s\"", Quoted(name).c_str()));
}

// A range with no lower end, so its one bound is the maximum: max 5 and name low give " - 5 :
// "low"".
int WriteMinRange(double max, const char* name) {
  return PutLine(writer.resultFile.get(), Line(" - %g : \"%s\"", max, Quoted(name).c_str()));
}

int WriteRange(double min, double max, const char* name) {
  return PutLine(writer.resultFile.get(), Line(" %g - %g : \"%s\"", min, max, Quoted(name).c_str()));
}

// A range with no upper end: min 10 and name high give "10 - : "high"".
int WriteMaxRange(double min, const char* name) {
  return PutLine(writer.resultFile.get(), Line("%g - : \"%s\"", min, Quoted(name).c_str()));
}

int EndRangeTable() { return PutLine(writer.resultFile.get(), "End ResultRangesTable"); }

// ----------------------------------------------------------------- results

int BeginResult(const char* name, const char* analysis, double step, int type, int location,
                const char* gaussPoints, const char* rangeTable, int componentCount,
                const char* const* componentNames) {
  if (!writer.resultFile) return 1;
  if (WriteResultLine(name, analysis, step, type, location, gaussPoints) != 0) return 1;
  if (rangeTable &&
      PutLine(writer.resultFile.get(), Line("ResultRangesTable \"%s\"", Quoted(rangeTable).c_str())) != 0)
    return 1;
  if (componentCount > 0 && componentNames &&
      WriteComponentNames(componentCount, componentNames) != 0)
    return 1;
  // The group flag must be cleared before StartValues, which would otherwise prepare a checker row
  // for a group that is over.
  writer.groupOpen = false;
  writer.valuesHeaderWritten = false;
  return StartValues();
}

// Leaves the values header pending. SetResultRange, SetResultComponents and SetResultUnit belong
// between this call and BeginValues or the first value row.
int BeginResultHeader(const char* name, const char* analysis, double step, int type,
                      int location, const char* gaussPoints) {
  if (!writer.resultFile) return 1;
  if (WriteResultLine(name, analysis, step, type, location, gaussPoints) != 0) return 1;
  writer.groupOpen = false;
  writer.valuesHeaderWritten = false;
  return 0;
}

int SetResultRange(const char* name) {
  if (!name) return 1;
  return PutLine(writer.resultFile.get(), Line("ResultRangesTable \"%s\"", Quoted(name).c_str()));
}

int SetResultComponents(int count, const char* const* names) {
  if (count <= 0 || !names) return 1;
  return WriteComponentNames(count, names);
}

int SetResultUnit(const char* name) {
  if (!name) return 1;
  return PutLine(writer.resultFile.get(), Line("UnitName \"%s\"", Quoted(name).c_str()));
}

// Fails when the header is already out, as it is after BeginResult or after a first value row.
int BeginValues() {
  if (writer.valuesHeaderWritten || !writer.resultFile) return 1;
  return StartValues();
}

// After this call each member result is announced by AddResultDescription before the first value
// row. The checker is reset so that it starts without the types of an earlier group.
int BeginResultGroup(const char* name, double step, int location, const char* gaussPoints) {
  if (!writer.resultFile) return 1;
  if (PutLine(writer.resultFile.get(), Line("ResultGroup \"%s\" %g %s", Quoted(name).c_str(), step,
                                     LocationText(location, gaussPoints).c_str())) != 0)
    return 1;
  writer.groupOpen = true;
  writer.valuesHeaderWritten = false;
  writer.checker.Reset();
  return 0;
}

int AddResultDescription(const char* name, int type) {
  return AddResultDescriptionDimension(name, type, 0);
}

int AddResultDescriptionDimension(const char* name, int type, int dim) {
  const std::string typeName = ResultTypeText(type, static_cast<unsigned>(dim));
  if (PutLine(writer.resultFile.get(), Line("ResultDescription \"%s\" %s", Quoted(name).c_str(),
                                     typeName.c_str())) != 0)
    return 1;
  // Recorded only after the line was written, so the checker's types match the descriptions in the
  // file. The dimension affects the type text alone.
  writer.checker.PushType(type);
  return 0;
}

int BeginOnGroup(const char* name) {
  return PutLine(writer.resultFile.get(), Line("OnGroup \"%s\"", name ? name : ""));
}

int EndOnGroup() { return PutLine(writer.resultFile.get(), "End OnGroup"); }

// The group and header flags keep their values here; the next Begin call for a result or group
// resets them.
int EndResult() {
  if (!writer.resultFile) return 1;
  const int result = writer.resultFile->EndValues();
  writer.resultFile->SetLastId(-1);
  return result;
}

// ----------------------------------------------------------- value writers

int WriteScalar(int id, double v) {
  const double values[1] = {v};
  return WriteRow(0, id, 1, values);
}

// The binary records of a vector always hold x, y, z and the modulus.
int Write2DVector(int id, double x, double y) {
  if (BinaryResults() && !writer.groupOpen) {
    const double values[4] = {x, y, 0.0, std::sqrt(x * x + y * y)};
    return WriteRow(1, id, 4, values);
  }
  const double values[2] = {x, y};
  return WriteRow(1, id, 2, values);
}

int Write3DVector(int id, double x, double y, double z) {
  if (BinaryResults() && !writer.groupOpen) {
    const double values[4] = {x, y, z, std::sqrt(x * x + y * y + z * z)};
    return WriteRow(1, id, 4, values);
  }
  const double values[3] = {x, y, z};
  return WriteRow(1, id, 3, values);
}

// Writes the modulus as given, without computing it from x, y and z, and sends four values to text
// and binary files alike.
int WriteVectorModulus(int id, double x, double y, double z, double modulus) {
  const double values[4] = {x, y, z, modulus};
  return WriteRow(1, id, 4, values);
}

// The binary records of a matrix always hold the six entries of a 3D matrix.
int Write2DMatrix(int id, double sxx, double syy, double sxy) {
  if (BinaryResults()) return Write3DMatrix(id, sxx, syy, 0.0, sxy, 0.0, 0.0);
  const double values[3] = {sxx, syy, sxy};
  return WriteRow(2, id, 3, values);
}

int Write3DMatrix(int id, double sxx, double syy, double szz, double sxy, double syz,
                  double sxz) {
  const double values[6] = {sxx, syy, szz, sxy, syz, sxz};
  return WriteRow(2, id, 6, values);
}

// Text rows keep the parameter order with szz last, while binary rows use the 3D matrix order,
// where szz comes before sxy and the two missing entries are 0.
int WritePlainDeformationMatrix(int id, double sxx, double syy, double sxy, double szz) {
  if (BinaryResults()) return Write3DMatrix(id, sxx, syy, szz, sxy, 0.0, 0.0);
  const double values[4] = {sxx, syy, sxy, szz};
  return WriteRow(3, id, 4, values);
}

// Text and binary rows hold the same twelve values in parameter order: si, sii and siii, then the
// three triples.
int WriteMainMatrix(int id, double si, double sii, double siii, double vix, double viy,
                    double viz, double viix, double viiy, double viiz, double viiix,
                    double viiiy, double viiiz) {
  const double values[12] = {si,   sii,  siii, vix,   viy,   viz,
                             viix, viiy, viiz, viiix, viiiy, viiiz};
  return WriteRow(4, id, 12, values);
}

int WriteLocalAxes(int id, double a, double b, double c) {
  const double values[3] = {a, b, c};
  return WriteRow(5, id, 3, values);
}
