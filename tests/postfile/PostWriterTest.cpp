// The writer functions over their module-wide state.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "postfile/PostWriter.h"
#include "postfile/RecordTypes.h"
#include "tests/SystemSupport.h"
#include "tests/postfile/Bytes.h"
#include "tests/postfile/PostReader.h"

using namespace bytes;

namespace {

// The loops pass the same number to the writer and to ReadPostFile, so these constants have to
// agree with the reader's 0, 1 and 2.
const int kVariants[] = {POST_ASCII, POST_ASCII_ZIPPED, POST_BINARY};

// The writer's open files outlive a test object, and a failed ASSERT leaves a test early with its
// file still open. Closing both files after each test keeps the next open from being refused. The
// return values are ignored because closing without an open file merely returns 1.
class Writer : public ::testing::Test {
protected:
  void TearDown() override {
    CloseResultFile();
    CloseMeshFile();
  }
};

std::string Captured(const std::function<void()>& action) {
  // Flushing first keeps older buffered output out of the capture; the flush after the action
  // pushes its own output in before the capture ends.
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  action();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// Writes a two-tetrahedron mesh and one scalar result with the functions the
// system uses.
void WriteSmallModel() {
  // A failed ASSERT returns only from this helper, not from the calling test, which then goes on
  // to its own checks. Element type 5 is the one named Tetrahedra, and the last argument sets four
  // nodes per element.
  ASSERT_EQ(BeginMesh("HOMesh", 3, 5, 4), 0);
  ASSERT_EQ(BeginCoordinates(), 0);
  const double xyz[5][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
  for (int i = 0; i < 5; ++i) ASSERT_EQ(WriteCoordinates(i + 1, xyz[i][0], xyz[i][1], xyz[i][2]), 0);
  ASSERT_EQ(EndCoordinates(), 0);
  ASSERT_EQ(BeginElements(), 0);
  // Each array holds the four nodes followed by the material, so the elements carry materials 7
  // and 8. The writer knows where the nodes end from the count given to BeginMesh.
  const int first[5] = {1, 2, 3, 4, 7};
  const int second[5] = {2, 3, 4, 5, 8};
  ASSERT_EQ(WriteElementMaterial(1, first), 0);
  ASSERT_EQ(WriteElementMaterial(2, second), 0);
  ASSERT_EQ(EndElements(), 0);
  ASSERT_EQ(EndMesh(), 0);
  ASSERT_EQ(BeginResult("T", "QUENVAR", 0.25, 0, 0, nullptr, nullptr, 0, nullptr), 0);
  // Multiples of 0.5 are exact in single precision, so the binary variant can be compared with ==
  // just like the text.
  for (int id = 1; id <= 5; ++id) ASSERT_EQ(WriteScalar(id, 0.5 * id), 0);
  ASSERT_EQ(EndResult(), 0);
}

}  // namespace

TEST_F(Writer, FreshBinaryFileHoldsTheHeaderBytes) {
  ASSERT_EQ(OpenResultFile("fresh.res", POST_BINARY), 0);
  ASSERT_EQ(CloseResultFile(), 0);
  // The bytes are the integer 2333 with its low byte first, the length 13 for twelve characters
  // and a NUL, and then the text. Together they take 4 + 4 + 13 = 21 bytes. Full equality also
  // shows that closing adds no further record.
  const Bytes expected = {0x1D, 0x09, 0x00, 0x00, 0x0D, 0x00, 0x00, 0x00, 'Q', 'i', 'r',
                          'P',  'o',  's',  't',  'E',  'x',  '1',  '.',  '1', 0x00};
  EXPECT_EQ(postreader::ReadGzip("fresh.res"), expected);
  // zlib hands a file without a gzip header through unchanged, so reading it back with ReadGzip
  // does not prove compression. The raw bytes do.
  const Bytes raw = postreader::ReadRaw("fresh.res");
  ASSERT_GE(raw.size(), 3u);
  EXPECT_EQ(raw[0], 0x1f);  // a gzip stream with deflate
  EXPECT_EQ(raw[1], 0x8b);
  EXPECT_EQ(raw[2], 8);
}

TEST_F(Writer, OpenAndCloseResults) {
  // The expected codes follow a pattern: 1 when no file is open or one is already open, 2 for an
  // unknown variant, and 4 when the file cannot be created.
  EXPECT_EQ(CloseResultFile(), 1);
  EXPECT_EQ(CloseMeshFile(), 1);
  EXPECT_EQ(FlushResultFile(), 1);
  EXPECT_EQ(BeginMesh("m", 3, 5, 4), 1);  // no file at all
  EXPECT_EQ(OpenResultFile("bad.res", 3), 2);
  EXPECT_EQ(OpenResultFile("bad.res", -1), 2);
  EXPECT_EQ(OpenResultFile("no_such_dir/a.res", POST_BINARY), 4);
  EXPECT_EQ(CloseResultFile(), 1);  // nothing stayed registered
  for (int variant : kVariants) {
    SCOPED_TRACE(variant);
    const std::string name = "open" + std::to_string(variant) + ".res";
    ASSERT_EQ(OpenResultFile(name.c_str(), variant), 0);
    // The refused open must leave the first file in use, which the successful flush and close
    // after it confirm.
    EXPECT_EQ(OpenResultFile("second.res", variant), 1);  // one results file at a time
    EXPECT_EQ(FlushResultFile(), 0);
    EXPECT_EQ(CloseResultFile(), 0);
    EXPECT_EQ(CloseResultFile(), 1);
    // A file with nothing but its header is a valid results file with no blocks.
    EXPECT_TRUE(postreader::ReadPostFile(name, variant).results.empty());
  }
  // A refused open must not even create its file. The check needs a working directory without a
  // second.res left from elsewhere.
  EXPECT_EQ(std::fopen("second.res", "r"), nullptr);
}

TEST_F(Writer, FullDiskFailsAtFlushAndClose) {
  // A full disk takes the open; the buffered header fails once the stream is
  // pushed out, and the close reports it too.
  testsupport::FileSizeLimit full(0);
  ASSERT_EQ(OpenResultFile("full.res", POST_BINARY), 0);
  EXPECT_NE(FlushResultFile(), 0);
  EXPECT_NE(CloseResultFile(), 0);
  // A close that reports failure still gives up the file, so the next one finds nothing open.
  EXPECT_EQ(CloseResultFile(), 1);
}

// The same mesh and result read back from every variant.
TEST_F(Writer, SmallModelInEveryVariant) {
  for (int variant : kVariants) {
    SCOPED_TRACE(variant);
    const std::string name = "model" + std::to_string(variant) + ".res";
    ASSERT_EQ(OpenResultFile(name.c_str(), variant), 0);
    WriteSmallModel();
    ASSERT_EQ(CloseResultFile(), 0);
    // Reading has to wait for the close, since buffered data and the end of the gzip stream are
    // only then in the file.
    const postreader::Contents c = postreader::ReadPostFile(name, variant);
    ASSERT_EQ(c.meshes.size(), 1u);
    const postreader::Mesh& mesh = c.meshes[0];
    EXPECT_EQ(mesh.name, "HOMesh");
    EXPECT_EQ(mesh.dimension, 3);
    EXPECT_EQ(mesh.elementType, "Tetrahedra");
    EXPECT_EQ(mesh.nodesPerElement, 4);
    ASSERT_EQ(mesh.coordinates.size(), 5u);
    // The last row is checked rather than the first, because an error in row width or order would
    // have shifted it by then.
    EXPECT_EQ(mesh.coordinates[4].id, 5);
    EXPECT_EQ(mesh.coordinates[4].z, 1.0);
    ASSERT_EQ(mesh.elements.size(), 2u);
    EXPECT_EQ(mesh.elements[1].id, 2);
    EXPECT_EQ(mesh.elements[1].nodes, (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(mesh.elements[1].material, 8);
    ASSERT_EQ(c.results.size(), 1u);
    const postreader::Result& r = c.results[0];
    EXPECT_EQ(r.name, "T");
    EXPECT_EQ(r.analysis, "QUENVAR");
    EXPECT_EQ(r.step, 0.25);
    EXPECT_EQ(r.type, "Scalar");
    EXPECT_EQ(r.location, "OnNodes");
    ASSERT_EQ(r.rows.size(), 5u);
    EXPECT_EQ(r.rows[2].id, 3);
    EXPECT_EQ(r.rows[2].values, std::vector<double>{1.5});
  }
}

TEST_F(Writer, TextFileLines) {
  ASSERT_EQ(OpenResultFile("lines.res", POST_ASCII), 0);
  WriteSmallModel();
  ASSERT_EQ(CloseResultFile(), 0);
  // The literal comparison catches what ParseText forgives, such as extra blanks between numbers.
  // It also fixes the number format: whole values appear as 1 and not 1.0, and the material is the
  // last column.
  EXPECT_EQ(postreader::ReadText("lines.res", 0),
            "Qir Post Results File 1.0\n"
            "MESH \"HOMesh\" dimension 3 ElemType Tetrahedra Nnode 4\n"
            "Coordinates\n"
            "1 0 0 0\n"
            "2 1 0 0\n"
            "3 0 1 0\n"
            "4 0 0 1\n"
            "5 1 1 1\n"
            "End Coordinates\n"
            "Elements\n"
            "1 1 2 3 4 7\n"
            "2 2 3 4 5 8\n"
            "End Elements\n"
            "Result \"T\" \"QUENVAR\" 0.25 Scalar OnNodes\n"
            "Values\n"
            "1 0.5\n"
            "2 1\n"
            "3 1.5\n"
            "4 2\n"
            "5 2.5\n"
            "End Values\n");
}

TEST_F(Writer, BinaryResultBlockBytes) {
  ASSERT_EQ(OpenResultFile("block.res", POST_BINARY), 0);
  // Type 1 with location 0 gives "Vector OnNodes"; the null pointers and the zero count leave out
  // the Gauss point set, range table and component names.
  ASSERT_EQ(BeginResult("E", "QUENVAR", 0, 1, 0, nullptr, nullptr, 0, nullptr), 0);
  // A binary vector gets its length as a fourth value: the root of 9 + 16 is 5 here, and (0, 0, 2)
  // gives 2.
  ASSERT_EQ(Write3DVector(7, 3, 4, 0), 0);
  ASSERT_EQ(Write3DVector(7, 0, 0, 2), 0);  // repeated id: values only
  ASSERT_EQ(EndResult(), 0);
  ASSERT_EQ(CloseResultFile(), 0);
  const std::string line = "Result \"E\" \"QUENVAR\" 0 Vector OnNodes";
  // The block is compared as bytes because ParseBinary expects an id before each row, while the
  // second row here has none: I32(7) appears once for eight floats.
  EXPECT_EQ(postreader::ReadGzip("block.res"),
            Cat({Header(), Str(line), Str("Values -1 Indexed"), I32(7), F32(3), F32(4), F32(0),
                 F32(5), F32(0), F32(0), F32(2), F32(2), I32(-1), Str("End Values")}));
}

// Each value writer: the binary values, the text values, and the row the
// reader sees, in every variant.
TEST_F(Writer, ValueWriters) {
  // Binary and text expectations are kept apart because binary rows are filled up to the fixed
  // width of their type, while text rows hold just the values passed in.
  struct Case {
    const char* name;
    int type;
    // The call is stored and not made at once, since it must run between BeginResult and
    // EndResult, once for each variant.
    std::function<int()> write;
    std::vector<double> binary;
    std::vector<double> text;
  };
  // Some binary rows also reorder values: the 2D matrix 1, 2, 3 becomes 1, 2, 0, 3, 0, 0, and the
  // plain deformation matrix 1, 2, 3, 4 becomes 1, 2, 4, 3, 0, 0. The modulus 9 is deliberately
  // not the length of (1, 2, 3), about 3.74, so a computed value would show.
  const std::vector<Case> cases = {
      {"scalar", 0, [] { return WriteScalar(2, -1.5); }, {-1.5}, {-1.5}},
      {"2D vector", 1, [] { return Write2DVector(2, 3, 4); }, {3, 4, 0, 5}, {3, 4}},
      {"3D vector", 1, [] { return Write3DVector(2, 3, 4, 0); }, {3, 4, 0, 5}, {3, 4, 0}},
      {"vector modulus", 1, [] { return WriteVectorModulus(2, 1, 2, 3, 9); }, {1, 2, 3, 9},
       {1, 2, 3, 9}},
      {"2D matrix", 2, [] { return Write2DMatrix(2, 1, 2, 3); }, {1, 2, 0, 3, 0, 0}, {1, 2, 3}},
      {"3D matrix", 2, [] { return Write3DMatrix(2, 1, 2, 3, 4, 5, 6); }, {1, 2, 3, 4, 5, 6},
       {1, 2, 3, 4, 5, 6}},
      {"plain deformation", 3, [] { return WritePlainDeformationMatrix(2, 1, 2, 3, 4); },
       {1, 2, 4, 3, 0, 0}, {1, 2, 3, 4}},
      {"main matrix", 4,
       [] { return WriteMainMatrix(2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12); },
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"local axes", 5, [] { return WriteLocalAxes(2, 0.5, 0.25, 2); }, {0.5, 0.25, 2},
       {0.5, 0.25, 2}},
  };
  for (const Case& c : cases) {
    for (int variant : kVariants) {
      SCOPED_TRACE(std::string(c.name) + " variant " + std::to_string(variant));
      const std::string file = "values" + std::to_string(variant) + ".res";
      ASSERT_EQ(OpenResultFile(file.c_str(), variant), 0);
      // The type number matters to the reader too: it becomes the type name in the header, from
      // which BinaryRowLength takes the row width. A type that does not fit the value writer would
      // misalign the read.
      ASSERT_EQ(BeginResult("r", "a", 1, c.type, 0, nullptr, nullptr, 0, nullptr), 0);
      EXPECT_EQ(c.write(), 0);
      EXPECT_EQ(EndResult(), 0);
      ASSERT_EQ(CloseResultFile(), 0);
      const postreader::Contents contents = postreader::ReadPostFile(file, variant);
      ASSERT_EQ(contents.results.size(), 1u);
      ASSERT_EQ(contents.results[0].rows.size(), 1u);
      EXPECT_EQ(contents.results[0].rows[0].id, 2);
      // The zipped variant shares the text expectation, as it holds the same lines in compressed
      // form.
      EXPECT_EQ(contents.results[0].rows[0].values, variant == POST_BINARY ? c.binary : c.text);
    }
  }
}

TEST_F(Writer, ResultTypeTextAndDims) {
  // A dimension within the type's range is appended after a colon; 0 leaves the plain name.
  EXPECT_STREQ(ResultTypeText(1, 3), "Vector:3");
  EXPECT_STREQ(ResultTypeText(3, 0), "PlainDeformationMatrix");
  EXPECT_STREQ(ResultTypeText(2, 6), "Matrix:6");
  std::string text;
  // Vectors accept 2 to 4, as the ResultTypeDims check below shows, so 5 prints a message and
  // falls back to the name without a suffix.
  EXPECT_EQ(Captured([&] { text = ResultTypeText(1, 5); }), "Invalid dimension 5 for type Vector\n");
  EXPECT_EQ(text, "Vector");
  int first = 0, last = 0;
  ResultTypeDims(1, &first, &last);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(last, 4);
  // A type of fixed width reports the same number twice.
  ResultTypeDims(4, &first, &last);
  EXPECT_EQ(first, 12);
  EXPECT_EQ(last, 12);
  EXPECT_STREQ(ElementTypeName(5), "Tetrahedra");
  // Numbers without a name give an empty string and not a null pointer, which EXPECT_STREQ would
  // treat as different.
  EXPECT_STREQ(ElementTypeName(0), "");
  EXPECT_STREQ(ElementTypeName(10), "Circle");
  EXPECT_STREQ(ElementTypeName(11), "");  // outside the table, no access past it
  EXPECT_STREQ(ResultTypeText(9, 0), "");
  // ReplaceQuotes edits its argument in place, so it needs a writable array and not a string
  // literal. One character replaces one, and the length stays the same.
  char quoted[] = "say \"hi\"";
  ReplaceQuotes(quoted);
  EXPECT_STREQ(quoted, "say 'hi'");
}

TEST_F(Writer, HeaderLines) {
  ASSERT_EQ(OpenResultFile("headers.res", POST_ASCII), 0);
  // Quotes inside names become apostrophes in the output, since a double quote would end the name
  // for a reader. The temporary vector lives until the end of the full expression, long enough for
  // the call.
  ASSERT_EQ(BeginResult("a\"b", "QUEN\"VAR", 2, 0, 1, "G1", "R\"1", 2,
                        std::vector<const char*>{"x\"", "y"}.data()),
            0);
  EXPECT_EQ(EndResult(), 0);
  // Location 2 is also written as OnGaussPoints, but its set name is dropped: "ignored" does not
  // occur in the expected text.
  ASSERT_EQ(BeginResult("g", "a", 0.5, 2, 2, "ignored", nullptr, 0, nullptr), 0);
  EXPECT_EQ(EndResult(), 0);
  const std::string longName(9000, 'n');
  EXPECT_EQ(BeginMesh(longName.c_str(), 3, 5, 4), 0);
  EXPECT_EQ(BeginMeshColor("c", 2, 3, 3, 0.5, 1, 0), 0);
  EXPECT_EQ(BeginMeshGroup("grp\""), 0);
  EXPECT_EQ(EndMeshGroup(), 0);
  // The last two arguments show up as separate lines: 1 and 0 give "Nodes included" and "Given",
  // while 0 and 1 in the next set give no nodes line and "Internal". The empty mesh name there is
  // left out of the header altogether.
  EXPECT_EQ(BeginGaussPoints("gp", 2, "mesh", 3, 1, 0), 0);
  EXPECT_EQ(WriteGaussPoint2D(0.5, 0.25), 0);
  EXPECT_EQ(EndGaussPoints(), 0);
  EXPECT_EQ(BeginGaussPoints("gq", 5, "", 1, 0, 1), 0);
  EXPECT_EQ(EndGaussPoints(), 0);
  EXPECT_EQ(BeginRangeTable("rt"), 0);
  EXPECT_EQ(WriteMinRange(1, "low"), 0);
  EXPECT_EQ(WriteRange(1, 2, "mid"), 0);
  EXPECT_EQ(WriteMaxRange(2, "high"), 0);
  EXPECT_EQ(EndRangeTable(), 0);
  // Unlike BeginResult, this leaves the values block unopened, so that the range table, component
  // names and unit can still be added one by one. Calls with a null pointer or a zero count return
  // 1 and leave no line in the file.
  EXPECT_EQ(BeginResultHeader("h", "a", 3, 0, 0, nullptr), 0);
  EXPECT_EQ(SetResultRange(nullptr), 1);
  EXPECT_EQ(SetResultRange("rt"), 0);
  EXPECT_EQ(SetResultComponents(0, nullptr), 1);
  EXPECT_EQ(SetResultComponents(1, std::vector<const char*>{"c"}.data()), 0);
  EXPECT_EQ(SetResultUnit(nullptr), 1);
  EXPECT_EQ(SetResultUnit("V/m"), 0);
  EXPECT_EQ(WriteScalar(1, 4), 0);  // writes the values header first
  EXPECT_EQ(BeginValues(), 1);      // already written
  EXPECT_EQ(EndResult(), 0);
  EXPECT_EQ(BeginOnGroup("on\"g"), 0);
  EXPECT_EQ(EndOnGroup(), 0);
  ASSERT_EQ(CloseResultFile(), 0);

  std::string text = postreader::ReadText("headers.res", 0);
  // The opening MESH " takes 6 characters, so 8185 letters fill the line to 8191. The closing
  // quote and the rest of the header are lost, but the line break is still written.
  const std::string cut = "MESH \"" + std::string(8191 - 6, 'n') + "\n";
  const std::size_t at = text.find("MESH \"nnn");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(text.substr(at, cut.size()), cut);  // the long line is cut to 8191 characters
  // Taking the long line out lets the remaining lines be compared with a readable literal.
  text.erase(at, cut.size());
  EXPECT_EQ(text,
            "Qir Post Results File 1.0\n"
            "Result \"a'b\" \"QUEN'VAR\" 2 Scalar OnGaussPoints \"G1\"\n"
            "ResultRangesTable \"R'1\"\n"
            "ComponentNames \"x'\" \"y\"\n"
            "Values\n"
            "End Values\n"
            "Result \"g\" \"a\" 0.5 Matrix OnGaussPoints\n"
            "Values\n"
            "End Values\n"
            "MESH \"c\" dimension 2 ElemType Triangle Nnode 3\n"
            "# color 0.5 1 0\n"
            "Group \"grp'\"\n"
            "End Group\n"
            "GaussPoints \"gp\" ElemType Linear \"mesh\"\n"
            "Number Of Gauss Points: 3\n"
            "  Nodes included\n"
            "Natural Coordinates: Given\n"
            "0.5 0.25\n"
            "End GaussPoints\n"
            "GaussPoints \"gq\" ElemType Tetrahedra\n"
            "Number Of Gauss Points: 1\n"
            "Natural Coordinates: Internal\n"
            "End GaussPoints\n"
            "ResultRangesTable \"rt\"\n"
            " - 1 : \"low\"\n"
            " 1 - 2 : \"mid\"\n"
            "2 - : \"high\"\n"
            "End ResultRangesTable\n"
            "Result \"h\" \"a\" 3 Scalar OnNodes\n"
            "ResultRangesTable \"rt\"\n"
            "ComponentNames \"c\"\n"
            "UnitName \"V/m\"\n"
            "Values\n"
            "1 4\n"
            "End Values\n"
            "OnGroup \"on\"g\"\n"
            "End OnGroup\n");
}

TEST_F(Writer, LongHeaderIsOneBinaryRecord) {
  ASSERT_EQ(OpenResultFile("long.res", POST_BINARY), 0);
  const std::string longName(9000, 'n');
  ASSERT_EQ(BeginMesh(longName.c_str(), 3, 5, 4), 0);
  ASSERT_EQ(CloseResultFile(), 0);
  const Bytes all = postreader::ReadGzip("long.res");
  // The cursor starts at 21, just after the magic number and the header string. It keeps a
  // reference to the bytes, so they must be a named object that outlives it.
  postreader::ByteCursor in(all, 21);
  // String leaves out the NUL, so the size is the bare text, cut at the same limit as in a text
  // file. Reaching the end right after it shows that the rest of the name did not spill into a
  // second record.
  EXPECT_EQ(in.String().size(), 8191u);
  EXPECT_TRUE(in.AtEnd());
}

TEST_F(Writer, ResultGroups) {
  ASSERT_EQ(OpenResultFile("group.res", POST_ASCII), 0);
  ASSERT_EQ(BeginResultGroup("grp", 1, 0, nullptr), 0);
  // The descriptions set the columns and their order. For every node the value calls must then
  // follow that order, scalar first and vector second.
  ASSERT_EQ(AddResultDescription("s", 0), 0);
  ASSERT_EQ(AddResultDescriptionDimension("v", 1, 3), 0);
  // Nothing forms a line of its own here: the scalar and the vector that follows are joined into
  // "4 0.5 1 2 3".
  EXPECT_EQ(WriteScalar(4, 0.5), 0);
  EXPECT_EQ(Write3DVector(4, 1, 2, 3), 0);  // completes the row of node 4
  std::string out;
  int result = 0;
  // A vector arrives while a scalar is due. The call returns -1 and node 5 is missing from the
  // file.
  out = Captured([&] { result = Write3DVector(5, 1, 1, 1); });
  EXPECT_EQ(result, -1);
  EXPECT_EQ(out, "error expected 'Scalar' instead of 'Vector'\n");
  EXPECT_EQ(WriteScalar(6, 2), 0);  // a mismatch drops the node; the next row is whole
  EXPECT_EQ(Write3DVector(6, 4, 5, 6), 0);
  EXPECT_EQ(EndResult(), 0);
  ASSERT_EQ(CloseResultFile(), 0);
  // The raw text is compared because ParseText knows no ResultGroup lines and would reject them.
  EXPECT_EQ(postreader::ReadText("group.res", 0),
            "Qir Post Results File 1.0\n"
            "ResultGroup \"grp\" 1 OnNodes\n"
            "ResultDescription \"s\" Scalar\n"
            "ResultDescription \"v\" Vector:3\n"
            "Values\n"
            "4 0.5 1 2 3\n"
            "6 2 4 5 6\n"
            "End Values\n");
}

// Inside a binary group the 2D matrix is collected as a six-value matrix.
TEST_F(Writer, BinaryGroupRow) {
  ASSERT_EQ(OpenResultFile("bgroup.res", POST_BINARY), 0);
  ASSERT_EQ(BeginResultGroup("grp", 0, 1, "G"), 0);
  ASSERT_EQ(AddResultDescription("m", 2), 0);
  ASSERT_EQ(AddResultDescription("v", 1), 0);
  EXPECT_EQ(Write2DMatrix(3, 1, 2, 3), 0);
  // In a group the 2D vector adds just its two values, without the zero and the length it gets on
  // its own. The row is thus the id, six matrix values and two vector values.
  EXPECT_EQ(Write2DVector(3, 3, 4), 0);
  EXPECT_EQ(EndResult(), 0);
  ASSERT_EQ(CloseResultFile(), 0);
  EXPECT_EQ(postreader::ReadGzip("bgroup.res"),
            Cat({Header(), Str("ResultGroup \"grp\" 0 OnGaussPoints \"G\""),
                 Str("ResultDescription \"m\" Matrix"), Str("ResultDescription \"v\" Vector"),
                 Str("Values -1 Indexed"), I32(3), F32(1), F32(2), F32(0), F32(3), F32(0),
                 F32(0), F32(3), F32(4), I32(-1), Str("End Values")}));
}

// Every values block starts afresh: its first row carries its id even when
// it equals the last coordinates row's (a one-node mesh).
TEST_F(Writer, ValuesBlockStartsWithItsId) {
  for (int variant : kVariants) {
    SCOPED_TRACE(variant);
    const std::string name = "one" + std::to_string(variant) + ".res";
    ASSERT_EQ(OpenResultFile(name.c_str(), variant), 0);
    ASSERT_EQ(BeginMesh("one", 3, 1, 1), 0);
    ASSERT_EQ(BeginCoordinates(), 0);
    // This leaves 1 as the last id written. If the values block did not forget it, WriteScalar(1,
    // 9) would omit the id: the text reader would refuse the row, and the binary reader would take
    // the bits of 9.0 for an id.
    ASSERT_EQ(WriteCoordinates(1, 0.5, 0, 0), 0);
    ASSERT_EQ(EndCoordinates(), 0);
    ASSERT_EQ(BeginElements(), 0);
    const int nodes[1] = {1};
    ASSERT_EQ(WriteElement(1, nodes), 0);
    ASSERT_EQ(EndElements(), 0);
    ASSERT_EQ(BeginResult("s", "a", 0, 0, 0, nullptr, nullptr, 0, nullptr), 0);
    ASSERT_EQ(WriteScalar(1, 9), 0);
    ASSERT_EQ(EndResult(), 0);
    ASSERT_EQ(CloseResultFile(), 0);
    const postreader::Contents c = postreader::ReadPostFile(name, variant);
    ASSERT_EQ(c.results.size(), 1u);
    ASSERT_EQ(c.results[0].rows.size(), 1u);
    EXPECT_EQ(c.results[0].rows[0].id, 1);
    EXPECT_EQ(c.results[0].rows[0].values, std::vector<double>{9});
    ASSERT_EQ(c.meshes.size(), 1u);
    ASSERT_EQ(c.meshes[0].elements.size(), 1u);
    // Binary element records have a fixed width, so an element written without a material gets 1.
    // The text line simply ends, which the reader reports as -1.
    EXPECT_EQ(c.meshes[0].elements[0].material, variant == POST_BINARY ? 1 : -1);
  }
}

// A separate mesh file takes the mesh records; the results file keeps the
// results, and closing either hands the mesh output to the other.
TEST_F(Writer, SeparateMeshFile) {
  ASSERT_EQ(OpenResultFile("res.txt", POST_ASCII), 0);
  // Neither failed open may leave a mesh file registered, or the valid open that follows would be
  // refused with 1.
  EXPECT_EQ(OpenMeshFile("mesh.txt", 7), 2);
  EXPECT_EQ(OpenMeshFile("no_such_dir/m.txt", POST_ASCII), 4);
  ASSERT_EQ(OpenMeshFile("mesh.txt", POST_ASCII), 0);
  EXPECT_EQ(OpenMeshFile("mesh2.txt", POST_ASCII), 1);
  ASSERT_EQ(BeginMesh("m", 2, 3, 3), 0);
  ASSERT_EQ(BeginCoordinates(), 0);
  ASSERT_EQ(WriteCoordinates2D(1, 0.5, 1), 0);
  ASSERT_EQ(EndCoordinates(), 0);
  ASSERT_EQ(BeginElements(), 0);
  // Text rows repeat the arguments in order, and a material appears only when it was passed in.
  // The binary form of the same calls adds a material of 1.
  EXPECT_EQ(WriteSphere(1, 1, 0.5), 0);
  EXPECT_EQ(WriteSphereMaterial(2, 1, 0.5, 3), 0);
  EXPECT_EQ(WriteCircle(3, 1, 0.5, 0, 0, 1), 0);
  EXPECT_EQ(WriteCircleMaterial(4, 1, 0.5, 0, 0, 1, 2), 0);
  ASSERT_EQ(EndElements(), 0);
  ASSERT_EQ(CloseMeshFile(), 0);
  ASSERT_EQ(BeginCoordinates(), 0);  // now on the results file
  ASSERT_EQ(SelectCurrentOutput(), 0);
  ASSERT_EQ(CloseResultFile(), 0);
  // The mesh file starts directly with its MESH line and has no header line, so ParseText would
  // refuse it and the plain text is compared.
  EXPECT_EQ(postreader::ReadText("mesh.txt", 0),
            "MESH \"m\" dimension 2 ElemType Triangle Nnode 3\n"
            "Coordinates\n"
            "1 0.5 1\n"
            "End Coordinates\n"
            "Elements\n"
            "1 1 0.5\n"
            "2 1 0.5 3\n"
            "3 1 0.5 0 0 1\n"
            "4 1 0.5 0 0 1 2\n"
            "End Elements\n");
  EXPECT_EQ(postreader::ReadText("res.txt", 0), "Qir Post Results File 1.0\nCoordinates\n");
}

TEST_F(Writer, BinarySpheresCirclesAnd2DCoordinates) {
  ASSERT_EQ(OpenResultFile("spheres.res", POST_BINARY), 0);
  // Opening a results file does not by itself direct mesh records to it. With no BeginMesh in this
  // test, SelectCurrentOutput has to make the choice before any row is accepted.
  EXPECT_EQ(WriteCoordinates2D(1, 0.5, 1), 1);  // no mesh output chosen yet
  ASSERT_EQ(SelectCurrentOutput(), 0);
  // The missing third coordinate is filled with 0, so the record is as wide as a 3D one.
  ASSERT_EQ(WriteCoordinates2D(1, 0.5, 1), 0);
  EXPECT_EQ(WriteSphere(1, 2, 0.5), 0);
  EXPECT_EQ(WriteSphereMaterial(2, 2, 0.5, 3), 0);
  EXPECT_EQ(WriteCircle(3, 2, 0.5, 0, 0, 1), 0);
  EXPECT_EQ(WriteCircleMaterial(4, 2, 0.5, 0, 0, 1, 6), 0);
  // Gauss point records carry no id, just the three floats.
  EXPECT_EQ(WriteGaussPoint3D(1, 2, 3), 0);
  ASSERT_EQ(CloseResultFile(), 0);
  // These rows stand outside any block and could not be parsed, so they are compared as bytes. The
  // rows written without a material end in I32(1).
  EXPECT_EQ(postreader::ReadGzip("spheres.res"),
            Cat({Header(), I32(1), F32(0.5), F32(1), F32(0),
                 I32(1), I32(2), F32(0.5), I32(1),
                 I32(2), I32(2), F32(0.5), I32(3),
                 I32(3), I32(2), F32(0.5), F32(0), F32(0), F32(1), I32(1),
                 I32(4), I32(2), F32(0.5), F32(0), F32(0), F32(1), I32(6),
                 F32(1), F32(2), F32(3)}));
}

// A file cut short is not a complete results file for the reader.
TEST_F(Writer, TruncatedFileIsRejected) {
  ASSERT_EQ(OpenResultFile("whole.res", POST_BINARY), 0);
  WriteSmallModel();
  ASSERT_EQ(CloseResultFile(), 0);
  Bytes raw = postreader::ReadRaw("whole.res");
  // A gzip stream ends with eight bytes of checksum and length, so losing six damages only this
  // trailer. The data is still complete, and it is ReadGzip that has to notice.
  raw.resize(raw.size() - 6);
  std::FILE* cut = std::fopen("cut.res", "wb");
  ASSERT_NE(cut, nullptr);
  std::fwrite(raw.data(), 1, raw.size(), cut);
  std::fclose(cut);
  EXPECT_THROW(postreader::ReadPostFile("cut.res", POST_BINARY), std::runtime_error);
  const Bytes body = postreader::ReadGzip("whole.res");
  // Here the stream is whole but the records are not: the last string announces 11 bytes for "End
  // Values" and its NUL, and only 7 remain, so the cursor's bounds check throws.
  EXPECT_THROW(postreader::ParseBinary(Bytes(body.begin(), body.end() - 4)), std::runtime_error);
}

// A program that ends through exit() leaves its results file closed with
// what was written: a whole gzip stream whose last block is unfinished.
TEST(WriterAtExit, OpenFileIsClosedWithWhatWasWritten) {
  // The threadsafe style starts the test program anew for the child process instead of continuing
  // from a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child must leave through exit(), as handlers run on that path close the file. Code 3 sets
  // the planned ending apart from a crash or a normal return. Its file lands in the shared working
  // directory, where the parent can read it afterwards.
  EXPECT_EXIT(
      {
        OpenResultFile("exit.res", POST_BINARY);
        BeginResult("s", "a", 0, 0, 0, nullptr, nullptr, 0, nullptr);
        WriteScalar(1, 2.5);
        std::exit(3);
      },
      testing::ExitedWithCode(3), "");
  // The stream is whole, so ReadGzip accepts it, but no -1 and no "End Values" follow the row: the
  // closing does not complete the block.
  EXPECT_EQ(postreader::ReadGzip("exit.res"),
            Cat({Header(), Str("Result \"s\" \"a\" 0 Scalar OnNodes"), Str("Values -1 Indexed"),
                 I32(1), F32(2.5f)}));
  // Looking for the next row id, ParseBinary runs out of bytes and throws, so an interrupted run
  // can be told from a finished one.
  EXPECT_THROW(postreader::ReadPostFile("exit.res", POST_BINARY), std::runtime_error);
}
