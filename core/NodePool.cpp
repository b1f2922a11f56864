#include "core/NodePool.h"

#include <sys/mman.h>

#include <cstdint>
#include <mutex>
#include <vector>

namespace Morvek {
namespace pool_detail {

namespace {
// The blocks taken from the global allocator. They are never given back;
// the list keeps them reachable for as long as the process runs.
std::mutex heldMutex;
std::vector<void*>* held = new std::vector<void*>();  // never destroyed: blocks outlive statics
}  // namespace

void* TakeBlock(std::size_t bytes) {
  if (bytes == 0 || bytes % kLargePageBytes != 0) {
    const std::lock_guard<std::mutex> lock(heldMutex);
    held->reserve(held->size() + 1);
    void* block = ::operator new(bytes);
    held->push_back(block);
    return block;
  }
  // One large page more than the block, so that an aligned block lies
  // inside; the parts before and after it are given back at once.
  const std::size_t mapped = bytes + kLargePageBytes;
  void* map = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) throw std::bad_alloc();
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(map);
  const std::uintptr_t block = (start + kLargePageBytes - 1) / kLargePageBytes * kLargePageBytes;
  const std::uintptr_t end = start + mapped;
  if (block > start) munmap(map, block - start);
  if (end > block + bytes) munmap(reinterpret_cast<void*>(block + bytes), end - (block + bytes));
  madvise(reinterpret_cast<void*>(block), bytes, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(block);
}

}  // namespace pool_detail
}  // namespace Morvek
