#ifndef QUENVAR_TESTS_POSTFILE_POSTREADER_H
#define QUENVAR_TESTS_POSTFILE_POSTREADER_H

// A reader of post-processing results files for the tests. It knows only
// the file layout (records and lines), not the writer's code, so it checks
// what a post-processor would read. Malformed input throws
// std::runtime_error naming what was expected.

#include <cstdint>
#include <string>
#include <vector>

namespace postreader {

// The uncompressed bytes of a gzip file (any number of members).
std::vector<unsigned char> ReadGzip(const std::string& path);
// The raw bytes of a file.
std::vector<unsigned char> ReadRaw(const std::string& path);

// Sequential reading of binary records.
class ByteCursor {
public:
  explicit ByteCursor(const std::vector<unsigned char>& bytes, std::size_t start = 0)
      : bytes_(bytes), pos_(start) {}
  std::int32_t Int();
  float Float();
  std::string String();  // a length-prefixed string record
  // True when the next record is the string record holding text.
  bool NextIsString(const std::string& text) const;
  bool AtEnd() const { return pos_ == bytes_.size(); }
  std::size_t Position() const { return pos_; }

private:
  void Need(std::size_t count) const;
  const std::vector<unsigned char>& bytes_;
  std::size_t pos_;
};

// The words of a header line; quoted words lose their quotes.
std::vector<std::string> Words(const std::string& line);

struct CoordinateRow {
  int id;
  double x, y, z;
};

struct ElementRow {
  int id;
  std::vector<int> nodes;
  int material;  // -1 when the text line has none
};

struct ValueRow {
  int id;
  std::vector<double> values;
};

struct Mesh {
  std::string name;
  int dimension = 0;
  std::string elementType;
  int nodesPerElement = 0;
  std::vector<CoordinateRow> coordinates;
  std::vector<ElementRow> elements;
};

struct Result {
  std::string name;
  std::string analysis;
  double step = 0;
  std::string type;
  std::string location;
  std::vector<ValueRow> rows;
};

struct Contents {
  std::vector<Mesh> meshes;
  std::vector<Result> results;
};

// The values per binary row of a result type name.
int BinaryRowLength(const std::string& type);

// Parses the uncompressed bytes of a binary results file.
Contents ParseBinary(const std::vector<unsigned char>& bytes);
// Parses the text of a text results file (plain or decompressed).
Contents ParseText(const std::string& text);
// Reads a file of the writer variant: 0 text, 1 compressed text, 2 binary.
Contents ReadPostFile(const std::string& path, int variant);
// The text of a text variant file: 0 plain, 1 compressed.
std::string ReadText(const std::string& path, int variant);

}  // namespace postreader

#endif
