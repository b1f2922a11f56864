#include "postfile/PostFile.h"

#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/OutputFiles.h"

namespace {

int lastCloseCode = 0;

// Post files are made anew, never written through a link or an existing
// file under their name.
int NewFile(const char* name) { return name ? Morvek::CreateOutputFile(name) : -1; }

gzFile NewGzipFile(const char* name, const char* mode) {
  const int descriptor = NewFile(name);
  if (descriptor < 0) return nullptr;
  gzFile handle = gzdopen(descriptor, mode);
  if (!handle) close(descriptor);
  return handle;
}

// ---- text formatting shared by the two text variants ----

std::string Format(const char* format, ...) {
  char buffer[64];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return length < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(length));
}

std::string TextLine(const char* line) {
  std::string text = line ? line : "";
  text += '\n';
  return text;
}

std::string TextInteger(int value, int position) {
  std::string text = position == 0 ? Format("%d", value) : Format(" %d", value);
  if (position == 2) text += '\n';
  return text;
}

std::string TextDouble(double value, int position) {
  std::string text = Format(" %g", value);
  if (position == 2) text += '\n';
  return text;
}

// A value row: the id unless it repeats the last one, then " %g" per value.
std::string TextValues(int& lastId, int id, int n, const double* values) {
  std::string text;
  if (id != lastId) text += Format("%d", id);
  for (int i = 0; i < n; ++i) text += Format(" %g", values[i]);
  text += '\n';
  lastId = id;
  return text;
}

std::string TextElement(int id, int n, const int* nodes) {
  std::string text = Format("%d", id);
  for (int i = 0; i < n; ++i) text += Format(" %d", nodes[i]);
  text += '\n';
  return text;
}

// ---- binary encoding: little-endian int32 and float32 ----

void AppendInt32(std::vector<unsigned char>& bytes, std::int32_t value) {
  const std::uint32_t bits = static_cast<std::uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8)
    bytes.push_back(static_cast<unsigned char>((bits >> shift) & 0xFFu));
}

// Rounds to the nearest single-precision value; magnitudes beyond the float
// range become the largest float or infinity as rounding to nearest gives.
float ToFloat32(double value) {
  if (std::isfinite(value) && std::fabs(value) > FLT_MAX) {
    const double halfUlp = std::ldexp(1.0, 103);  // half the spacing at FLT_MAX
    const float magnitude =
        std::fabs(value) < static_cast<double>(FLT_MAX) + halfUlp ? FLT_MAX : HUGE_VALF;
    return value < 0 ? -magnitude : magnitude;
  }
  return static_cast<float>(value);
}

void AppendFloat32(std::vector<unsigned char>& bytes, double value) {
  const float single = ToFloat32(value);
  std::uint32_t bits;
  std::memcpy(&bits, &single, sizeof bits);
  AppendInt32(bytes, static_cast<std::int32_t>(bits));
}

// Closes the handle when there is one and records the close result as the
// last close code: the library's result, or 1 without a handle.
template <class Handle, class CloseFunction>
int CloseHandle(Handle& handle, CloseFunction close) {
  int code = 1;
  if (handle) {
    code = close(handle);
    handle = nullptr;
  }
  lastCloseCode = code;
  return code;
}

}  // namespace

int PostFileLastCloseCode() { return lastCloseCode; }
void SetPostFileLastCloseCode(int code) { lastCloseCode = code; }

// ---------------------------------------------------------------- CPostFile

CPostFile::CPostFile() : lastId_(-1), nodesPerElement_(0) {}

CPostFile::~CPostFile() = default;

int CPostFile::BeginCoordinates() { return WriteString("Coordinates"); }
int CPostFile::BeginElements() { return WriteString("Elements"); }
int CPostFile::BeginValues() { return WriteString("Values"); }
int CPostFile::EndValues() { return WriteString("End Values"); }
int CPostFile::WritePostHeader() { return WriteString("Qir Post Results File 1.0"); }

int CPostFile::WriteValuesV(int id, int n, ...) {
  std::vector<double> values(n > 0 ? static_cast<std::size_t>(n) : 0);
  va_list args;
  va_start(args, n);
  for (double& value : values) value = va_arg(args, double);
  va_end(args);
  return WriteValues(id, static_cast<int>(values.size()), values.data());
}

int CPostFile::WriteGaussPoint2D(double x, double y) {
  char line[128];
  std::snprintf(line, sizeof line, "%g %g", x, y);
  return WriteString(line);
}

int CPostFile::WriteGaussPoint3D(double x, double y, double z) {
  char line[128];
  std::snprintf(line, sizeof line, "%g %g %g", x, y, z);
  return WriteString(line);
}

int CPostFile::MatchNodeCount(int n) const {
  if (n == nodesPerElement_) return 0;
  if (n == nodesPerElement_ + 1) return 1;
  return 2;
}

// ---------------------------------------------------------- text streams

PostPlainStream::Handle PostPlainStream::Open(const char* name) {
  const int descriptor = NewFile(name);
  if (descriptor < 0) return nullptr;
  Handle handle = fdopen(descriptor, "w");
  if (!handle) close(descriptor);
  return handle;
}
int PostPlainStream::Close(Handle handle) { return std::fclose(handle); }
int PostPlainStream::Flush(Handle handle) { return std::fflush(handle); }
bool PostPlainStream::Put(Handle handle, const char* text, std::size_t length) {
  return std::fwrite(text, 1, length, handle) == length;
}

PostGzipStream::Handle PostGzipStream::Open(const char* name) {
  return NewGzipFile(name, "w1");
}
int PostGzipStream::Close(Handle handle) { return gzclose(handle); }
// The finishing flush ends the gzip member; later text starts a new one.
int PostGzipStream::Flush(Handle handle) { return gzflush(handle, Z_FINISH); }
// The text goes through gzwrite rather than gzprintf, whose buffer would
// refuse a header line of the full allowed length.
bool PostGzipStream::Put(Handle handle, const char* text, std::size_t length) {
  return length == 0 ||
         gzwrite(handle, text, static_cast<unsigned>(length)) == static_cast<int>(length);
}

// ------------------------------------------------------------ CPostText

template <class Stream>
CPostText<Stream>::~CPostText() {
  Close();
}

template <class Stream>
int CPostText<Stream>::Open(const char* name) {
  Close();
  handle_ = Stream::Open(name);
  return handle_ ? 0 : 1;
}

template <class Stream>
int CPostText<Stream>::Close() {
  return CloseHandle(handle_, Stream::Close);
}

template <class Stream>
int CPostText<Stream>::Flush() {
  return handle_ ? Stream::Flush(handle_) : 1;
}

template <class Stream>
int CPostText<Stream>::Put(const std::string& text) {
  return handle_ && Stream::Put(handle_, text.data(), text.size()) ? 0 : 1;
}

template <class Stream>
int CPostText<Stream>::WriteString(const char* line) {
  return Put(TextLine(line));
}

template <class Stream>
int CPostText<Stream>::WriteInteger(int value, int position) {
  return Put(TextInteger(value, position));
}

template <class Stream>
int CPostText<Stream>::WriteDouble(double value, int position) {
  return Put(TextDouble(value, position));
}

template <class Stream>
int CPostText<Stream>::WriteValues(int id, int n, const double* values) {
  if (n > 0 && !values) return 1;
  return Put(TextValues(lastId_, id, n, values));
}

template <class Stream>
int CPostText<Stream>::WriteElement(int id, int n, const int* nodes) {
  if (n > 0 && !nodes) return 1;
  return Put(TextElement(id, n, nodes));
}

template class CPostText<PostPlainStream>;
template class CPostText<PostGzipStream>;

// -------------------------------------------------------------- CPostBinary

CPostBinary::~CPostBinary() { Close(); }

int CPostBinary::Open(const char* name) {
  Close();
  handle_ = NewGzipFile(name, "wb1");
  if (!handle_) return 1;
  WriteInteger(2333, 0);  // magic number; a failure shows in the header write
  return 0;
}

int CPostBinary::Close() { return CloseHandle(handle_, gzclose); }

int CPostBinary::Flush() { return handle_ ? gzflush(handle_, Z_FULL_FLUSH) : 1; }

bool CPostBinary::Put(const void* bytes, std::size_t length) {
  if (!handle_) return false;
  if (length == 0) return true;
  return gzwrite(handle_, bytes, static_cast<unsigned>(length)) == static_cast<int>(length);
}

// A string record: int32 length including the terminating NUL, then the
// characters and the NUL. A null string is written as the empty string.
int CPostBinary::WriteString(const char* line) {
  if (!handle_) return 1;
  const char* text = line ? line : "";
  const std::size_t length = std::strlen(text) + 1;
  std::vector<unsigned char> prefix;
  AppendInt32(prefix, static_cast<std::int32_t>(length));
  const bool prefixWritten = Put(prefix.data(), prefix.size());
  const bool textWritten = prefixWritten && Put(text, length);
  return textWritten ? 0 : 1;
}

int CPostBinary::BeginCoordinates() { return WriteString("Coordinates -1 Indexed"); }
int CPostBinary::BeginElements() { return WriteString("Elements -1 Indexed"); }
int CPostBinary::BeginValues() { return WriteString("Values -1 Indexed"); }
int CPostBinary::WritePostHeader() { return WriteString("QirPostEx1.1"); }

// The int32 -1 ends the rows; the end record follows only when it was taken.
int CPostBinary::EndValues() {
  if (WriteInteger(-1, 0) != 0) return 1;
  return WriteString("End Values");
}

int CPostBinary::WriteInteger(int value, int) {
  std::vector<unsigned char> bytes;
  AppendInt32(bytes, value);
  return Put(bytes.data(), bytes.size()) ? 0 : 1;
}

int CPostBinary::WriteDouble(double value, int) {
  std::vector<unsigned char> bytes;
  AppendFloat32(bytes, value);
  return Put(bytes.data(), bytes.size()) ? 0 : 1;
}

int CPostBinary::WriteValues(int id, int n, const double* values) {
  if (n > 0 && !values) return 1;
  std::vector<unsigned char> bytes;
  if (id != lastId_) AppendInt32(bytes, id);
  for (int i = 0; i < n; ++i) AppendFloat32(bytes, values[i]);
  lastId_ = id;
  return Put(bytes.data(), bytes.size()) ? 0 : 1;
}

int CPostBinary::WriteGaussPoint2D(double x, double y) {
  std::vector<unsigned char> bytes;
  AppendFloat32(bytes, x);
  AppendFloat32(bytes, y);
  return Put(bytes.data(), bytes.size()) ? 0 : 1;
}

int CPostBinary::WriteGaussPoint3D(double x, double y, double z) {
  std::vector<unsigned char> bytes;
  AppendFloat32(bytes, x);
  AppendFloat32(bytes, y);
  AppendFloat32(bytes, z);
  return Put(bytes.data(), bytes.size()) ? 0 : 1;
}

// An element record: id, the node ids and the material number. A record
// whose node count fits neither the mesh nor the mesh plus a material is
// refused whole, since its length would break every record after it.
int CPostBinary::WriteElement(int id, int n, const int* nodes) {
  const int match = MatchNodeCount(n);
  if (match == 2 || n < 0 || (n > 0 && !nodes)) return 1;
  std::vector<unsigned char> bytes;
  AppendInt32(bytes, id);
  for (int i = 0; i < n; ++i) AppendInt32(bytes, nodes[i]);
  if (match == 0) AppendInt32(bytes, 1);  // default material
  return Put(bytes.data(), bytes.size()) ? 0 : 1;
}
