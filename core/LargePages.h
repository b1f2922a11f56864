#ifndef QUENVAR_CORE_LARGEPAGES_H
#define QUENVAR_CORE_LARGEPAGES_H

// Memory in large pages. A big model fills gigabytes with objects and rows
// written once each; in small pages their first touch costs a page fault
// every four kilobytes, which on a virtual machine costs far more than the
// writing itself. Blocks mapped here are aligned to the large pages and
// advised into them, so that all of a block can lie in them.

#include <cstddef>
#include <iterator>
#include <vector>

namespace Morvek {

constexpr std::size_t kLargePageBytes = std::size_t(2) << 20;

// Bytes rounded up to whole small (4 kB) pages, as a mapping takes them.
constexpr std::size_t WholeSmallPages(std::size_t bytes) { return (bytes + 4095) / 4096 * 4096; }

// A new anonymous mapping of `bytes` (rounded up to whole small pages),
// starting at a large-page boundary and advised into large pages when it
// holds one; give it back with munmap(block, bytes). Throws std::bad_alloc
// when the system has no room.
void* MapLargePageBlock(std::size_t bytes);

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
