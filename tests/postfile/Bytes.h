#ifndef QUENVAR_TESTS_POSTFILE_BYTES_H
#define QUENVAR_TESTS_POSTFILE_BYTES_H

// Builders of expected binary records, written out byte by byte so that the
// tests state the layout themselves.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace bytes {

using Bytes = std::vector<unsigned char>;

inline Bytes I32(std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  return {static_cast<unsigned char>(u & 0xFF), static_cast<unsigned char>((u >> 8) & 0xFF),
          static_cast<unsigned char>((u >> 16) & 0xFF), static_cast<unsigned char>(u >> 24)};
}

inline Bytes F32(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  return I32(static_cast<std::int32_t>(u));
}

inline Bytes Str(const std::string& s) {
  Bytes b = I32(static_cast<std::int32_t>(s.size() + 1));
  for (char c : s) b.push_back(static_cast<unsigned char>(c));
  b.push_back(0);
  return b;
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The 21 bytes that open every binary results file.
inline Bytes Header() { return Cat({I32(2333), Str("QirPostEx1.1")}); }

}  // namespace bytes

#endif
