// The record layer: one post file object per variant, written directly.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <string>

#include "postfile/PostFile.h"
#include "tests/SystemSupport.h"
#include "postfile/PostWriter.h"
#include "tests/postfile/Bytes.h"
#include "tests/postfile/PostReader.h"

using namespace bytes;

namespace {

// Drives post file objects of three variants, plain text, compressed text and binary, through
// open, write, flush and close, and checks both the status codes and what reaches the file. An
// object must be open to accept a write, and the tests close it before they read the file back and
// compare it with literal text or bytes built by hand. A status of 0 means success. The code of
// the last close is kept outside the objects and outlasts them, so tests that end on a failed
// close set it back to 0.
std::unique_ptr<CPostFile> Make(int variant) { return std::unique_ptr<CPostFile>(CreatePostFile(variant)); }

// The bytes a binary file holds after its magic number.
Bytes BinaryBody(const std::string& path) {
  Bytes all = postreader::ReadGzip(path);
  EXPECT_GE(all.size(), 4u);
  // I32 puts the low byte first, so 2333 = 9 * 256 + 29 is expected as 1D 09 00 00. These four
  // bytes are cut off, which lets callers compare the records alone.
  EXPECT_EQ(Bytes(all.begin(), all.begin() + 4), I32(2333));
  return Bytes(all.begin() + 4, all.end());
}

}  // namespace

TEST(PostFile, VariantsCloseFlushAndIsBinary) {
  for (int variant : {POST_ASCII, POST_ASCII_ZIPPED, POST_BINARY}) {
    SCOPED_TRACE(variant);
    auto file = Make(variant);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->IsBinary(), variant == POST_BINARY ? 1 : 0);
    EXPECT_EQ(file->GetLastId(), -1);
    // Closing with nothing open returns 1 and also overwrites the shared close code; the
    // successful close further down brings that code back to 0.
    EXPECT_EQ(file->Close(), 1);  // nothing open
    EXPECT_EQ(PostFileLastCloseCode(), 1);
    EXPECT_EQ(file->Flush(), 1);
    const std::string name = "variant" + std::to_string(variant) + ".res";
    ASSERT_EQ(file->Open(name.c_str()), 0);
    EXPECT_EQ(file->Flush(), 0);
    EXPECT_EQ(file->Close(), 0);
    EXPECT_EQ(PostFileLastCloseCode(), 0);
    EXPECT_EQ(file->Close(), 1);  // second close
    EXPECT_EQ(file->Open("no_such_dir/x.res"), 1);
  }
  EXPECT_EQ(CreatePostFile(3), nullptr);
  EXPECT_EQ(CreatePostFile(-1), nullptr);
  // The last pass ended on a second close, which left the shared code at a failure.
  SetPostFileLastCloseCode(0);
}

TEST(PostFile, MatchNodeCount) {
  CPostBinary file;
  // With 4 nodes per element, 4 entries are the nodes alone (0), 5 are the nodes and a material
  // (1), and other counts do not fit (2). The calls need no open file.
  file.SetNodesPerElement(4);
  EXPECT_EQ(file.MatchNodeCount(4), 0);
  EXPECT_EQ(file.MatchNodeCount(5), 1);
  EXPECT_EQ(file.MatchNodeCount(3), 2);
  EXPECT_EQ(file.MatchNodeCount(6), 2);
}

TEST(PostFile, BinaryRecords) {
  CPostBinary file;
  ASSERT_EQ(file.Open("records.res"), 0);
  file.SetNodesPerElement(4);
  const int four[4] = {1, 2, 3, 4};
  const int five[5] = {5, 6, 7, 8, 9};
  const double row[2] = {0.5, -2.0};
  EXPECT_EQ(file.WriteString(""), 0);
  EXPECT_EQ(file.WriteString(nullptr), 0);
  // Four entries match the node count, so material 1 is added and the record reads 10, 1, 2, 3, 4,
  // 1. The five entries of element 11 already end in their material, 9.
  EXPECT_EQ(file.WriteElement(10, 4, four), 0);  // default material appended
  EXPECT_EQ(file.WriteElement(11, 5, five), 0);  // caller's material
  EXPECT_EQ(file.WriteElement(12, 3, four), 1);  // refused, nothing written
  EXPECT_EQ(file.WriteValues(7, 2, row), 0);
  EXPECT_EQ(file.WriteValues(7, 2, row), 0);  // repeated id: values only
  EXPECT_EQ(file.GetLastId(), 7);
  EXPECT_EQ(file.WriteValuesV(8, 1, 3.0), 0);
  EXPECT_EQ(file.WriteGaussPoint2D(1.0, 2.0), 0);
  EXPECT_EQ(file.WriteGaussPoint3D(1.0, 2.0, 3.0), 0);
  // The second argument leaves no trace in binary: -5 and 0.1 take four bytes each. In the text
  // variants it places blanks and line ends.
  EXPECT_EQ(file.WriteInteger(-5, 1), 0);
  EXPECT_EQ(file.WriteDouble(0.1, 2), 0);
  EXPECT_EQ(file.EndValues(), 0);
  EXPECT_EQ(file.BeginCoordinates(), 0);
  EXPECT_EQ(file.BeginElements(), 0);
  EXPECT_EQ(file.BeginValues(), 0);
  // Adds just the string, with length 13 for 12 characters and the terminator; the magic number is
  // at the front of the file without a write call for it here.
  EXPECT_EQ(file.WritePostHeader(), 0);
  ASSERT_EQ(file.Close(), 0);
  EXPECT_EQ(file.WriteString("late"), 1);  // no handle

  // A string is its length with the terminator counted, its characters and a zero byte, so the
  // empty and the null string both give length 1 and one zero byte. Doubles are narrowed to
  // four-byte floats.
  const Bytes expected = Cat({
      I32(1), {0},
      I32(1), {0},
      I32(10), I32(1), I32(2), I32(3), I32(4), I32(1),
      I32(11), I32(5), I32(6), I32(7), I32(8), I32(9),
      I32(7), F32(0.5f), F32(-2.0f), F32(0.5f), F32(-2.0f),
      I32(8), F32(3.0f),
      F32(1.0f), F32(2.0f), F32(1.0f), F32(2.0f), F32(3.0f),
      I32(-5), F32(0.1f),
      {0xFF, 0xFF, 0xFF, 0xFF}, Str("End Values"),
      Str("Coordinates -1 Indexed"), Str("Elements -1 Indexed"), Str("Values -1 Indexed"),
      Str("QirPostEx1.1"),
  });
  EXPECT_EQ(BinaryBody("records.res"), expected);
}

TEST(PostFile, FloatRecordsRoundToNearest) {
  CPostBinary file;
  ASSERT_EQ(file.Open("floats.res"), 0);
  // The values cover the edges of narrowing: 1e300 is too large and becomes infinity, 3.4028235e38
  // lies slightly above FLT_MAX but nearer to it than to the next step and rounds down to it, and
  // 1e-50 is below the smallest float and becomes 0.
  const double values[5] = {1.0 / 3.0, 1e300, -1e300, 3.4028235e38, 1e-50};
  file.WriteValues(1, 5, values);
  ASSERT_EQ(file.Close(), 0);
  const Bytes body = BinaryBody("floats.res");
  postreader::ByteCursor in(body);
  EXPECT_EQ(in.Int(), 1);
  EXPECT_EQ(in.Float(), 1.0f / 3.0f);
  EXPECT_EQ(in.Float(), HUGE_VALF);
  EXPECT_EQ(in.Float(), -HUGE_VALF);
  EXPECT_EQ(in.Float(), FLT_MAX);
  EXPECT_EQ(in.Float(), 0.0f);
  EXPECT_TRUE(in.AtEnd());
}

// The text variants write the same characters; the compressed one into gzip.
TEST(PostFile, TextLines) {
  for (int variant : {POST_ASCII, POST_ASCII_ZIPPED}) {
    SCOPED_TRACE(variant);
    const std::string name = "lines" + std::to_string(variant) + ".txt";
    auto file = Make(variant);
    ASSERT_EQ(file->Open(name.c_str()), 0);
    const int nodes[5] = {1, 2, 3, 4, 9};
    const double row[2] = {0.5, 1e-7};
    EXPECT_EQ(file->WritePostHeader(), 0);
    // The second argument is the place in the line: 0 writes the bare number, 1 puts a blank
    // before it, 2 puts a blank before it and ends the line. The four calls up to the 3 give "5 7
    // 0.5 3", and 2.5 with a 2 makes a line of its own with a leading blank.
    EXPECT_EQ(file->WriteInteger(5, 0), 0);
    EXPECT_EQ(file->WriteInteger(7, 1), 0);
    EXPECT_EQ(file->WriteDouble(0.5, 1), 0);
    EXPECT_EQ(file->WriteInteger(3, 2), 0);
    EXPECT_EQ(file->WriteDouble(2.5, 2), 0);
    EXPECT_EQ(file->WriteElement(3, 5, nodes), 0);
    EXPECT_EQ(file->WriteElement(4, 2, nodes), 0);  // text takes any count
    EXPECT_EQ(file->WriteValues(6, 2, row), 0);
    // The repeated id is left out as in binary, and the line starts with the blank that would have
    // followed it.
    EXPECT_EQ(file->WriteValues(6, 2, row), 0);
    EXPECT_EQ(file->WriteValuesV(7, 3, 1.0, 2.0, 3.0), 0);
    EXPECT_EQ(file->WriteGaussPoint2D(0.25, 0.5), 0);
    EXPECT_EQ(file->WriteGaussPoint3D(0.25, 0.5, 1.0), 0);
    EXPECT_EQ(file->BeginCoordinates(), 0);
    EXPECT_EQ(file->BeginElements(), 0);
    EXPECT_EQ(file->BeginValues(), 0);
    EXPECT_EQ(file->EndValues(), 0);
    EXPECT_EQ(file->WriteString("a \"quoted\" line"), 0);
    ASSERT_EQ(file->Close(), 0);
    EXPECT_EQ(file->WriteString("late"), 1);
    // Numbers print in short form, 1.0 as 1 and 1e-7 as 1e-07. Unlike in binary, the section words
    // have no "-1 Indexed" and no -1 precedes "End Values".
    EXPECT_EQ(postreader::ReadText(name, variant),
              "Qir Post Results File 1.0\n"
              "5 7 0.5 3\n"
              " 2.5\n"
              "3 1 2 3 4 9\n"
              "4 1 2\n"
              "6 0.5 1e-07\n"
              " 0.5 1e-07\n"
              "7 1 2 3\n"
              "0.25 0.5\n"
              "0.25 0.5 1\n"
              "Coordinates\n"
              "Elements\n"
              "Values\n"
              "End Values\n"
              "a \"quoted\" line\n");
  }
}

// A finishing flush ends one gzip member; the text after it is a second one.
TEST(PostFile, CompressedTextFlushStartsNewMember) {
  CPostAsciiZ file;
  ASSERT_EQ(file.Open("members.txt.gz"), 0);
  file.WriteString("first");
  EXPECT_EQ(file.Flush(), 0);
  file.WriteString("second");
  ASSERT_EQ(file.Close(), 0);
  const Bytes raw = postreader::ReadRaw("members.txt.gz");
  int members = 0;
  // A gzip member starts with 1F 8B and the method byte 8 for deflate. The same three bytes may
  // turn up by chance in packed data, so the count is a lower bound. Writing i + 2 < size also
  // keeps the loop from running on a file shorter than three bytes.
  for (std::size_t i = 0; i + 2 < raw.size(); ++i)
    if (raw[i] == 0x1f && raw[i + 1] == 0x8b && raw[i + 2] == 8) ++members;
  EXPECT_GE(members, 2);
  EXPECT_EQ(postreader::ReadText("members.txt.gz", 1), "first\nsecond\n");
}

// A full disk refuses every byte: the failure shows in the results.
TEST(PostFile, FullDiskIsReported) {
  for (int variant : {POST_ASCII, POST_ASCII_ZIPPED, POST_BINARY}) {
    SCOPED_TRACE(variant);
    auto file = Make(variant);
    // Set before Open, so the limit covers whatever the variant writes first; opening an empty
    // file must still succeed.
    testsupport::FileSizeLimit full(0);
    ASSERT_EQ(file->Open("full.res"), 0);
    int failures = 0;
    const double row[3] = {1.0, 2.0, 3.0};
    // Ids differ from row to row, so a binary row takes 4 + 3 * 4 = 16 bytes, 3.2 million in all
    // before packing. That much makes a failure show up in the write calls and not just in Close.
    for (int id = 1; id <= 200000; ++id) failures += file->WriteValues(id, 3, row) != 0;
    failures += file->WriteString("End") != 0;
    // Plain text need not report a failed write here, but Close has to report the loss for all
    // three variants.
    if (variant != POST_ASCII) {
      EXPECT_GT(failures, 0);
    }
    EXPECT_NE(file->Close(), 0);
    EXPECT_NE(PostFileLastCloseCode(), 0);
  }
  SetPostFileLastCloseCode(0);
}
