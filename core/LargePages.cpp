#include "core/LargePages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>
#include <system_error>

namespace Morvek {

namespace {

// Gives the advice for the pages of the given size that lie wholly inside
// the block. The advice only saves work, so a system that refuses it (one
// without large pages) leaves the block as it was.
void AdviseWholePages(void* data, std::size_t bytes, std::uintptr_t page, int advice) {
  const std::uintptr_t first = WholePages(reinterpret_cast<std::uintptr_t>(data), page);
  const std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(data) + bytes) / page * page;
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, advice);
}

}  // namespace

std::size_t SmallPageBytes() {
  static const std::size_t page = [] {
    const long bytes = sysconf(_SC_PAGESIZE);
    return bytes > 0 ? static_cast<std::size_t>(bytes) : std::size_t(4096);
  }();
  return page;
}

LargePageCut CutLargePageBlock(std::uintptr_t start, std::size_t size) {
  const std::uintptr_t block = WholePages(start, kLargePageBytes);
  const std::uintptr_t end = start + size + kLargePageBytes;
  return {block, static_cast<std::size_t>(block - start), static_cast<std::size_t>(end - (block + size))};
}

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
  const LargePageCut cut = CutLargePageBlock(reinterpret_cast<std::uintptr_t>(map), size);
  try {
    if (cut.before > 0) UnmapBlock(map, cut.before);
    if (cut.after > 0) UnmapBlock(reinterpret_cast<void*>(cut.block + size), cut.after);
  } catch (...) {
    munmap(map, mapped);  // what is left of it
    throw;
  }
  PreferLargePages(reinterpret_cast<void*>(cut.block), size);
  return reinterpret_cast<void*>(cut.block);
}

void UnmapBlock(void* block, std::size_t bytes) {
  if (munmap(block, bytes) != 0)
    throw std::system_error(errno, std::generic_category(),
                            "cannot give back " + std::to_string(bytes) + " bytes of memory");
}

void PreferLargePages(void* data, std::size_t bytes) {
  AdviseWholePages(data, bytes, kLargePageBytes, MADV_HUGEPAGE);
}

void ReturnPages(void* data, std::size_t bytes) {
  AdviseWholePages(data, bytes, SmallPageBytes(), MADV_DONTNEED);
}

}  // namespace Morvek
