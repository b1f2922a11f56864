#ifndef QUENVAR_POSTFILE_POSTFILE_H
#define QUENVAR_POSTFILE_POSTFILE_H

#include <cstdio>
#include <string>

#include <zlib.h>

// One open post-processing output file. The three variants write the same
// logical content: plain text, gzip-compressed text and gzip-compressed
// little-endian binary records. Every operation reports by its int result:
// 0 success, 1 failure.
class CPostFile {
public:
  CPostFile();
  virtual ~CPostFile();

  CPostFile(const CPostFile&) = delete;
  CPostFile& operator=(const CPostFile&) = delete;

  virtual int Open(const char* name) = 0;
  virtual int Close() = 0;
  virtual int Flush() = 0;
  virtual int IsBinary() = 0;
  virtual int WriteString(const char* line) = 0;
  virtual int BeginCoordinates();
  virtual int BeginElements();
  virtual int BeginValues();
  virtual int EndValues();
  // position: 0 first on its line, 1 inside, 2 last (the line ends after it).
  virtual int WriteInteger(int value, int position) = 0;
  virtual int WriteDouble(double value, int position) = 0;
  // One value row; the id is written only when it differs from the last id.
  virtual int WriteValues(int id, int n, const double* values) = 0;
  // The same row, the n values passed as doubles after n.
  virtual int WriteValuesV(int id, int n, ...);
  virtual int WriteGaussPoint2D(double x, double y);
  virtual int WriteGaussPoint3D(double x, double y, double z);
  virtual int WriteElement(int id, int n, const int* nodes) = 0;
  virtual int WritePostHeader();

  // 0 when n is the nodes per element, 1 when it is one more (node ids
  // followed by a material number), 2 otherwise.
  int MatchNodeCount(int n) const;

  int GetLastId() const { return lastId_; }
  void SetLastId(int id) { lastId_ = id; }
  int GetNodesPerElement() const { return nodesPerElement_; }
  void SetNodesPerElement(int n) { nodesPerElement_ = n; }

protected:
  int lastId_;           // id of the last value or coordinates row, -1 for none
  int nodesPerElement_;  // node count of the current mesh
};

// The text variants: the same lines written to a stream of the given kind.
template <class Stream>
class CPostText : public CPostFile {
public:
  CPostText() = default;
  ~CPostText() override;

  int Open(const char* name) override;
  int Close() override;
  int Flush() override;
  int IsBinary() override { return 0; }
  int WriteString(const char* line) override;
  int WriteInteger(int value, int position) override;
  int WriteDouble(double value, int position) override;
  int WriteValues(int id, int n, const double* values) override;
  int WriteElement(int id, int n, const int* nodes) override;

private:
  int Put(const std::string& text);
  typename Stream::Handle handle_ = nullptr;  // owned
};

// A plain file through the C runtime's file output.
struct PostPlainStream {
  using Handle = std::FILE*;
  static Handle Open(const char* name);
  static int Close(Handle handle);
  static int Flush(Handle handle);
  static bool Put(Handle handle, const char* text, std::size_t length);
};

// A gzip stream at compression level 1; a flush finishes the gzip member.
struct PostGzipStream {
  using Handle = gzFile;
  static Handle Open(const char* name);
  static int Close(Handle handle);
  static int Flush(Handle handle);
  static bool Put(Handle handle, const char* text, std::size_t length);
};

// Plain text.
using CPostAscii = CPostText<PostPlainStream>;
// The same text as CPostAscii in a gzip stream.
using CPostAsciiZ = CPostText<PostGzipStream>;

extern template class CPostText<PostPlainStream>;
extern template class CPostText<PostGzipStream>;

// Little-endian int32, float32 and length-prefixed string records in a gzip
// stream (level 1); the file starts with the int32 2333.
class CPostBinary : public CPostFile {
public:
  CPostBinary() = default;
  ~CPostBinary() override;

  int Open(const char* name) override;
  int Close() override;
  int Flush() override;
  int IsBinary() override { return 1; }
  int WriteString(const char* line) override;
  int BeginCoordinates() override;
  int BeginElements() override;
  int BeginValues() override;
  int EndValues() override;
  int WriteInteger(int value, int position) override;
  int WriteDouble(double value, int position) override;
  int WriteValues(int id, int n, const double* values) override;
  int WriteGaussPoint2D(double x, double y) override;
  int WriteGaussPoint3D(double x, double y, double z) override;
  int WriteElement(int id, int n, const int* nodes) override;
  int WritePostHeader() override;

private:
  // Writes the bytes; true when the library took all of them.
  bool Put(const void* bytes, std::size_t length);
  gzFile handle_ = nullptr;  // owned
};

// The close result of the last Close of any post file (0 success, else the
// library's code, 1 when there was no file to close).
int PostFileLastCloseCode();
void SetPostFileLastCloseCode(int code);

#endif
