#ifndef QUENVAR_CORE_LARGEPAGES_H
#define QUENVAR_CORE_LARGEPAGES_H

// Memory in large pages. A big model fills gigabytes with objects and rows
// written once each; in small pages their first touch costs a page fault
// every small page, which on a virtual machine costs far more than the
// writing itself. Blocks mapped here are aligned to the large pages and
// advised into them, so that all of a block can lie in them.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace Morvek {

// The large pages blocks are aligned to: a whole number of small pages on
// every system (of 4, 16 or 64 kB).
constexpr std::size_t kLargePageBytes = std::size_t(2) << 20;

// The system's small page, asked once.
std::size_t SmallPageBytes();

// Bytes rounded up to whole pages of `page` bytes, a power of two.
constexpr std::size_t WholePages(std::size_t bytes, std::size_t page) {
  return (bytes + page - 1) / page * page;
}

// Bytes rounded up to whole small pages, as a mapping takes them.
inline std::size_t WholeSmallPages(std::size_t bytes) { return WholePages(bytes, SmallPageBytes()); }

// How a block of `size` bytes (whole pages) is cut out of a mapping at
// `start` (on a page) that is one large page longer: the block starts at the
// first large-page boundary, and the bytes before it and after it, whole
// pages each, are given back.
struct LargePageCut {
  std::uintptr_t block;
  std::size_t before, after;
};
LargePageCut CutLargePageBlock(std::uintptr_t start, std::size_t size);

// A new anonymous mapping of `bytes` (rounded up to whole small pages),
// starting at a large-page boundary and advised into large pages when it
// holds one; give it back with UnmapBlock(block, bytes). Throws
// std::bad_alloc when the system has no room.
void* MapLargePageBlock(std::size_t bytes);

// Gives a mapping of `bytes` at `block` (on a page) back to the system.
// Throws std::system_error where the system refuses, as the mapping would
// then stay taken until the process ends.
void UnmapBlock(void* block, std::size_t bytes);

// Advises the large pages that lie wholly inside a block into large pages.
void PreferLargePages(void* data, std::size_t bytes);

// Gives the whole pages inside a block back to the system; they read as
// zero afterwards.
void ReturnPages(void* data, std::size_t bytes);

// Resizes a vector to n entries, new ones of the given value; room it takes
// anew is advised into large pages before it is written.
template <class V>
void ResizeInLargePages(V& v, std::size_t n,
                        const typename V::value_type& value = typename V::value_type()) {
  if (n > v.capacity()) {
    V fresh;
    fresh.reserve(n);
    PreferLargePages(fresh.data(), n * sizeof(typename V::value_type));
    fresh.insert(fresh.end(), std::make_move_iterator(v.begin()), std::make_move_iterator(v.end()));
    v.swap(fresh);
  }
  v.resize(n, value);
}

// A vector of n entries of the given value in large pages.
template <class T>
std::vector<T> VectorInLargePages(std::size_t n, const T& value = T()) {
  std::vector<T> v;
  ResizeInLargePages(v, n, value);
  return v;
}

}  // namespace Morvek

#endif
