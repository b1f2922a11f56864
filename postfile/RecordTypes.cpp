/*
 * Maps numeric result and element codes to names, and result codes to allowed dimensions, by
 * indexing fixed tables, so a row's place is its code. Both result functions share one bounds
 * check that gives null for an unknown code, and they then fall back to an empty name or zero
 * dimensions. A caller that needs two result texts at once must copy the first.
 */
#include "postfile/RecordTypes.h"

#include <cstdio>

namespace {

struct ResultType {
  const char* name;
  int dims[4];  // allowed dimensions, ended by the first zero
};

const ResultType kResultTypes[] = {
    {"Scalar", {1, 0, 0, 0}},
    {"Vector", {2, 3, 4, 0}},
    {"Matrix", {3, 6, 0, 0}},
    {"PlainDeformationMatrix", {4, 0, 0, 0}},
    {"MainMatrix", {12, 0, 0, 0}},
    {"LocalAxes", {3, 0, 0, 0}},
};
constexpr int kResultTypeCount = sizeof kResultTypes / sizeof kResultTypes[0];

const char* const kElementTypes[] = {"",        "Point",    "Linear",     "Triangle",
                                     "Quadrilateral", "Tetrahedra", "Hexahedra", "Prism",
                                     "Pyramid", "Sphere",   "Circle"};
constexpr int kElementTypeCount = sizeof kElementTypes / sizeof kElementTypes[0];

// The text of the last ResultTypeText. A plain array has no destructor, so
// the text stays valid for callers that run at exit.
char typeText[128] = "";

const ResultType* FindResultType(int type) {
  return type >= 0 && type < kResultTypeCount ? &kResultTypes[type] : nullptr;
}

}  // namespace

const char* ResultTypeText(int type, unsigned dim) {
  const ResultType* info = FindResultType(type);
  const char* name = info ? info->name : "";
  // The bare name goes in first, so it stands when dim is 0 or not allowed: type 1 gives
  // "Vector:3" for dim 3, but "Vector" and a message for dim 5.
  std::snprintf(typeText, sizeof typeText, "%s", name);
  if (dim == 0) return typeText;
  bool allowed = false;
  for (int i = 0; info && i < 4 && info->dims[i] != 0; ++i)
    if (static_cast<unsigned>(info->dims[i]) == dim) allowed = true;
  if (allowed)
    std::snprintf(typeText, sizeof typeText, "%s:%u", name, dim);
  else
    std::printf("Invalid dimension %u for type %s\n", dim, name);
  return typeText;
}

void ResultTypeDims(int type, int* first, int* last) {
  const ResultType* info = FindResultType(type);
  int firstDim = 0;
  int lastDim = 0;
  if (info) {
    firstDim = info->dims[0];
    // Ends on the last entry before the zero, so Vector gives 2 and 4, Scalar 1 and 1.
    for (int i = 0; i < 4 && info->dims[i] != 0; ++i) lastDim = info->dims[i];
  }
  if (first) *first = firstDim;
  if (last) *last = lastDim;
}

const char* ElementTypeName(int code) {
  return code >= 0 && code < kElementTypeCount ? kElementTypes[code] : "";
}
