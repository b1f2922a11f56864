#include "core/NodePool.h"

#include <mutex>
#include <vector>

#include "core/LargePages.h"

namespace Morvek {
namespace pool_detail {

namespace {
// The blocks taken from the global allocator. They are never given back;
// the list keeps them reachable for as long as the process runs.
std::mutex heldMutex;
std::vector<void*>* held = new std::vector<void*>();  // never destroyed: blocks outlive statics
}  // namespace

void* TakeBlock(std::size_t bytes) {
  if (bytes >= kLargePageBytes) return MapLargePageBlock(bytes);  // never given back
  const std::lock_guard<std::mutex> lock(heldMutex);
  held->reserve(held->size() + 1);
  void* block = ::operator new(bytes);
  held->push_back(block);
  return block;
}

}  // namespace pool_detail
}  // namespace Morvek
