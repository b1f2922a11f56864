#include "core/LargePages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>

namespace Morvek {

namespace {

// Gives the advice for the pages of the given size that lie wholly inside
// the block.
void AdviseWholePages(void* data, std::size_t bytes, std::uintptr_t page, int advice) {
  const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
  const std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(data) + bytes) / page * page;
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, advice);
}

}  // namespace

void* MapLargePageBlock(std::size_t bytes) {
  const std::size_t size = WholeSmallPages(bytes);
  if (size < kLargePageBytes) {
    void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) throw std::bad_alloc();
    return map;
  }
  // One large page more than asked, so that an aligned block lies inside;
  // the parts before and after it are given back at once.
  const std::size_t mapped = size + kLargePageBytes;
  void* map = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) throw std::bad_alloc();
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(map);
  const std::uintptr_t block = (start + kLargePageBytes - 1) / kLargePageBytes * kLargePageBytes;
  const std::uintptr_t end = start + mapped;
  if (block > start) munmap(map, block - start);
  if (end > block + size) munmap(reinterpret_cast<void*>(block + size), end - (block + size));
  PreferLargePages(reinterpret_cast<void*>(block), size);
  return reinterpret_cast<void*>(block);
}

void PreferLargePages(void* data, std::size_t bytes) {
  AdviseWholePages(data, bytes, kLargePageBytes, MADV_HUGEPAGE);
}

void ReturnPages(void* data, std::size_t bytes) {
  static const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  AdviseWholePages(data, bytes, page, MADV_DONTNEED);
}

}  // namespace Morvek
