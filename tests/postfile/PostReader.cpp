/*
 * Decodes results files, either a stream of binary records or lines of text, into meshes and
 * result tables. ReadPostFile chooses the route: variant 2 is inflated and walked record by record
 * by ParseBinary, and other variants become one string that ParseText splits into lines. Both
 * routes use the same header parsers, so a mesh or result header has one meaning in either form.
 * The parsers append blocks to Contents in file order, and a failed check throws, so the caller
 * receives a fully parsed Contents or an exception.
 */
#include "tests/postfile/PostReader.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <zlib.h>

namespace postreader {

namespace {

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error("post file: " + what); }

// Arguments are evaluated before the call, so a read such as in.String() inside the condition has
// already moved the cursor when the check is made.
void Expect(bool condition, const std::string& what) {
  if (!condition) Fail(what);
}

void ParseMeshHeader(const std::string& line, Mesh& mesh) {
  const std::vector<std::string> w = Words(line);
  // Exactly eight words are required: MESH "HOMesh" dimension 3 ElemType Tetrahedra Nnode 4 puts
  // the name in w[1] and the numbers in w[3] and w[7].
  Expect(w.size() == 8 && w[0] == "MESH" && w[2] == "dimension" && w[4] == "ElemType" &&
             w[6] == "Nnode",
         "bad mesh header '" + line + "'");
  mesh.name = w[1];
  mesh.dimension = std::stoi(w[3]);
  mesh.elementType = w[5];
  mesh.nodesPerElement = std::stoi(w[7]);
}

void ParseResultHeader(const std::string& line, Result& result) {
  const std::vector<std::string> w = Words(line);
  // Six words are the minimum because a Gauss point set name may follow the location; such extra
  // words are accepted and not stored.
  Expect(w.size() >= 6 && w[0] == "Result", "bad result header '" + line + "'");
  result.name = w[1];
  result.analysis = w[2];
  result.step = std::strtod(w[3].c_str(), nullptr);
  result.type = w[4];
  result.location = w[5];
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    // Requiring the final line break exposes a text that was cut in its last line. Empty text
    // gives no lines, and "a\nb\n" gives two, without an empty third.
    Expect(end != std::string::npos, "text does not end with a line break");
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::vector<double> Numbers(const std::string& line) {
  std::istringstream in(line);
  std::vector<double> numbers;
  std::string word;
  // Extraction swallows leading blanks, so a caller that gives them a meaning must look at the
  // line itself.
  while (in >> word) {
    char* end = nullptr;
    numbers.push_back(std::strtod(word.c_str(), &end));
    // strtod stops at the first character it cannot use, so only an end at the NUL proves that the
    // whole word was a number; "1.5x" is refused.
    Expect(end && *end == '\0', "not a number '" + word + "' in '" + line + "'");
  }
  return numbers;
}

}  // namespace

std::vector<unsigned char> ReadGzip(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  Expect(file != nullptr, "cannot open " + path);
  std::vector<unsigned char> bytes;
  unsigned char buffer[4096];
  int count;
  while ((count = gzread(file, buffer, sizeof buffer)) > 0) bytes.insert(bytes.end(), buffer, buffer + count);
  int error = Z_OK;
  // The error state has to be fetched before gzclose frees it. A stream that is cut short can
  // still end with a count of 0, and only this code tells it from a proper end.
  gzerror(file, &error);
  // Closing comes before the check so that the handle is released when Expect throws.
  gzclose(file);
  Expect(count == 0 && (error == Z_OK || error == Z_STREAM_END), "corrupt gzip stream in " + path);
  return bytes;
}

std::vector<unsigned char> ReadRaw(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  Expect(bool(in), "cannot open " + path);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

void ByteCursor::Need(std::size_t count) const {
  // Subtracting avoids an overflow of pos_ + count, but relies on pos_ never exceeding the size.
  // The reads keep this by advancing only after Need; a start position given to the constructor
  // must keep it too.
  Expect(bytes_.size() - pos_ >= count, "record runs past the end at byte " + std::to_string(pos_));
}

std::int32_t ByteCursor::Int() {
  Need(4);
  std::uint32_t bits = 0;
  // Going from the highest byte down assembles a little-endian value on any host: 1D 09 00 00
  // becomes 0x091D, which is 2333.
  for (int i = 3; i >= 0; --i) bits = (bits << 8) | bytes_[pos_ + static_cast<std::size_t>(i)];
  pos_ += 4;
  return static_cast<std::int32_t>(bits);
}

float ByteCursor::Float() {
  // Going through Int gives floats the same byte order and bounds check as integers.
  const std::uint32_t bits = static_cast<std::uint32_t>(Int());
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::string ByteCursor::String() {
  const std::int32_t length = Int();
  // The length counts the NUL, so 1 is the empty string. Negative lengths must be refused before
  // the cast turns them into huge sizes.
  Expect(length >= 1, "string length " + std::to_string(length));
  Need(static_cast<std::size_t>(length));
  const char* text = reinterpret_cast<const char*>(&bytes_[pos_]);
  // Checking the last byte first keeps the strlen below inside the record.
  Expect(text[length - 1] == '\0', "string record without its NUL");
  Expect(std::strlen(text) == static_cast<std::size_t>(length - 1), "NUL inside a string record");
  pos_ += static_cast<std::size_t>(length);
  return std::string(text, static_cast<std::size_t>(length - 1));
}

bool ByteCursor::NextIsString(const std::string& text) const {
  // The probe moves its own position, so this cursor stays put whatever is found. Numeric data
  // read as a string often throws: in the row 5 1 1 1 the id becomes a length of 5, and the early
  // zero byte of 1.0f fails the strlen check.
  ByteCursor probe(bytes_, pos_);
  try {
    return probe.String() == text;
  } catch (const std::runtime_error&) {
    return false;
  }
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ') {
      ++i;
    } else if (line[i] == '"') {
      const std::size_t end = line.find('"', i + 1);
      Expect(end != std::string::npos, "unterminated quote in '" + line + "'");
      // An empty pair of quotes still yields a word, which keeps the positions of the later words
      // fixed.
      words.push_back(line.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      const std::size_t end = line.find(' ', i);
      words.push_back(line.substr(i, end == std::string::npos ? std::string::npos : end - i));
      i = end == std::string::npos ? line.size() : end;
    }
  }
  return words;
}

// Binary rows carry no count, so the type name alone fixes how many floats follow an id. A wrong
// width would shift every later read.
int BinaryRowLength(const std::string& type) {
  if (type == "Scalar") return 1;
  if (type == "Vector") return 4;
  if (type == "Matrix" || type == "PlainDeformationMatrix") return 6;
  if (type == "MainMatrix") return 12;
  if (type == "LocalAxes") return 3;
  Fail("unknown result type '" + type + "'");
}

Contents ParseBinary(const std::vector<unsigned char>& bytes) {
  ByteCursor in(bytes);
  Expect(in.Int() == 2333, "magic number 2333");
  Expect(in.String() == "QirPostEx1.1", "header QirPostEx1.1");
  Contents contents;
  // The end is accepted only between blocks; inside a block the cursor throws when the bytes run
  // out.
  while (!in.AtEnd()) {
    const std::string line = in.String();
    if (line.rfind("MESH ", 0) == 0) {
      Mesh mesh;
      ParseMeshHeader(line, mesh);
      Expect(in.String() == "Coordinates -1 Indexed", "Coordinates -1 Indexed");
      // Coordinate rows have neither a count nor an end id, so the closing record has to be peeked
      // at before each row. The read after the loop then consumes it.
      while (!in.NextIsString("End Coordinates")) {
        CoordinateRow row;
        row.id = in.Int();
        row.x = in.Float();
        row.y = in.Float();
        row.z = in.Float();
        mesh.coordinates.push_back(row);
      }
      in.String();
      Expect(in.String() == "Elements -1 Indexed", "Elements -1 Indexed");
      while (!in.NextIsString("End Elements")) {
        ElementRow row;
        row.id = in.Int();
        // The header's node count sets the record width: with 4 nodes an element takes six
        // integers, id and material included.
        for (int i = 0; i < mesh.nodesPerElement; ++i) row.nodes.push_back(in.Int());
        row.material = in.Int();
        mesh.elements.push_back(row);
      }
      in.String();
      contents.meshes.push_back(mesh);
    } else if (line.rfind("Result ", 0) == 0) {
      Result result;
      ParseResultHeader(line, result);
      Expect(in.String() == "Values -1 Indexed", "Values -1 Indexed");
      const int length = BinaryRowLength(result.type);
      // The id -1 closes the block, so no peeking is needed. Each row must bring its own id, as
      // values without one would be read as an id.
      for (std::int32_t id = in.Int(); id != -1; id = in.Int()) {
        Expect(id > 0, "row id " + std::to_string(id));
        ValueRow row{id, {}};
        for (int i = 0; i < length; ++i) row.values.push_back(in.Float());
        result.rows.push_back(row);
      }
      Expect(in.String() == "End Values", "End Values");
      contents.results.push_back(result);
    } else {
      Fail("unexpected record '" + line + "'");
    }
  }
  return contents;
}

Contents ParseText(const std::string& text) {
  const std::vector<std::string> lines = Lines(text);
  std::size_t i = 0;
  // The returned reference points into lines, which is not changed afterwards, so the header line
  // stays valid while later calls advance i.
  auto next = [&]() -> const std::string& {
    Expect(i < lines.size(), "text ends early");
    return lines[i++];
  };
  Expect(next() == "Qir Post Results File 1.0", "header line");
  Contents contents;
  int lastId = -1;
  // A row that begins with a blank repeats the id of the row before it.
  auto row = [&](const std::string& line, std::vector<double>& values) {
    values = Numbers(line);
    if (!line.empty() && line[0] == ' ') {
      // After "7 3 4 0", the line " 0 0 2" also belongs to id 7. Resetting lastId at the start of
      // a block makes a leading blank row an error there instead of borrowing an id from the
      // previous block.
      Expect(lastId != -1, "row without id and no row before it");
      return lastId;
    }
    Expect(!values.empty(), "empty row");
    lastId = static_cast<int>(values.front());
    values.erase(values.begin());
    return lastId;
  };
  while (i < lines.size()) {
    const std::string& line = next();
    if (line.rfind("MESH ", 0) == 0) {
      Mesh mesh;
      ParseMeshHeader(line, mesh);
      Expect(next() == "Coordinates", "Coordinates");
      lastId = -1;
      for (std::string l = next(); l != "End Coordinates"; l = next()) {
        std::vector<double> v;
        const int id = row(l, v);
        Expect(v.size() == 3, "coordinates row '" + l + "'");
        mesh.coordinates.push_back({id, v[0], v[1], v[2]});
      }
      Expect(next() == "Elements", "Elements");
      for (std::string l = next(); l != "End Elements"; l = next()) {
        const std::vector<double> v = Numbers(l);
        const std::size_t n = static_cast<std::size_t>(mesh.nodesPerElement);
        // The material is optional in text: with 4 nodes, five numbers mean none and six mean that
        // the last is the material.
        Expect(v.size() == n + 1 || v.size() == n + 2, "element line '" + l + "'");
        ElementRow element{static_cast<int>(v[0]), {}, -1};
        for (std::size_t k = 1; k <= n; ++k) element.nodes.push_back(static_cast<int>(v[k]));
        if (v.size() == n + 2) element.material = static_cast<int>(v[n + 1]);
        mesh.elements.push_back(element);
      }
      contents.meshes.push_back(mesh);
    } else if (line.rfind("Result ", 0) == 0) {
      Result result;
      ParseResultHeader(line, result);
      Expect(next() == "Values", "Values");
      lastId = -1;
      for (std::string l = next(); l != "End Values"; l = next()) {
        ValueRow value;
        value.id = row(l, value.values);
        result.rows.push_back(value);
      }
      contents.results.push_back(result);
    } else {
      Fail("unexpected line '" + line + "'");
    }
  }
  return contents;
}

std::string ReadText(const std::string& path, int variant) {
  const std::vector<unsigned char> bytes = variant == 1 ? ReadGzip(path) : ReadRaw(path);
  return std::string(bytes.begin(), bytes.end());
}

Contents ReadPostFile(const std::string& path, int variant) {
  // Only 2 selects the binary parser; a file read with the wrong variant is stopped by the header
  // checks.
  if (variant == 2) return ParseBinary(ReadGzip(path));
  return ParseText(ReadText(path, variant));
}

}  // namespace postreader
