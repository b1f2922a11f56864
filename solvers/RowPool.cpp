#include "solvers/RowPool.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <new>

namespace Morvek {

namespace {

// Mappings start small, so that a small matrix stays small, and grow with
// the pool up to this size unless a single room needs more.
constexpr std::size_t kFirstMappingBytes = std::size_t(64) << 10;
constexpr std::size_t kMappingBytes = std::size_t(4) << 20;
// The room a pool takes from its arena at a time.
constexpr std::size_t kArenaPieceBytes = std::size_t(16) << 10;

// Capacities 4, 5, 7, 9, 12, 15, 19, 24, ... : each class a quarter again the
// previous, so that a full list wastes little room.
struct ClassTable {
  std::uint32_t capacity[96];
  ClassTable() {
    std::uint64_t c = 4;
    for (unsigned k = 0; k < 96; ++k) {
      capacity[k] = static_cast<std::uint32_t>(std::min<std::uint64_t>(c, 0xffffffffu));
      c += (c + 3) / 4;
    }
  }
};

const ClassTable& Classes() {
  static const ClassTable table;
  return table;
}

// Gives the advice for the pages of the given size that lie wholly inside
// the block.
void AdviseWholePages(void* data, std::size_t bytes, std::uintptr_t page, int advice) {
  const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
  const std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(data) + bytes) / page * page;
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, advice);
}

}  // namespace

RowPool& RowPool::operator=(RowPool&& other) noexcept {
  if (this == &other) return *this;
  Clear();
  entryBytes_ = other.entryBytes_;
  arena_ = other.arena_;
  mappings_.swap(other.mappings_);
  next_ = other.next_;
  left_ = other.left_;
  mapped_ = other.mapped_;
  std::copy(other.free_, other.free_ + kClasses, free_);
  other.next_ = nullptr;
  other.left_ = 0;
  other.mapped_ = 0;
  std::fill(other.free_, other.free_ + kClasses, nullptr);
  return *this;
}

std::uint32_t RowPool::Capacity(unsigned sizeClass) {
  static_assert(sizeof(ClassTable::capacity) / sizeof(std::uint32_t) == kClasses,
                "one capacity per class");
  return Classes().capacity[std::min(sizeClass, kClasses - 1)];
}

unsigned RowPool::ClassFor(std::size_t entries) {
  unsigned k = 0;
  while (k + 1 < kClasses && Capacity(k) < entries) ++k;
  if (Capacity(k) < entries) throw std::bad_alloc();
  return k;
}

void* RowPool::Take(unsigned sizeClass) {
  if (void* room = free_[sizeClass]) {
    free_[sizeClass] = *static_cast<void**>(room);
    return room;
  }
  // Rooms are multiples of 16 bytes, so every room stays 16-byte aligned.
  const std::size_t bytes = (Capacity(sizeClass) * entryBytes_ + 15) / 16 * 16;
  if (bytes > left_ && arena_) {
    // Small pieces leave little unused at the end of each pool.
    const std::size_t size = std::max(kArenaPieceBytes, bytes);
    next_ = static_cast<char*>(arena_->Take(size));
    left_ = size;
    mapped_ += size;
  }
  if (bytes > left_) {
    const std::size_t size = std::max(std::min(kMappingBytes, std::max(kFirstMappingBytes, mapped_)),
                                      (bytes + 4095) / 4096 * 4096);
    void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) throw std::bad_alloc();
    PreferLargePages(map, size);
    mappings_.emplace_back(map, size);
    mapped_ += size;
    // The rest of the previous mapping stays unused.
    next_ = static_cast<char*>(map);
    left_ = size;
  }
  void* room = next_;
  next_ += bytes;
  left_ -= bytes;
  return room;
}

void RowPool::Give(void* room, unsigned sizeClass) {
  *static_cast<void**>(room) = free_[sizeClass];
  free_[sizeClass] = room;
}

void RowPool::PreferLargePages(void* data, std::size_t bytes) {
  AdviseWholePages(data, bytes, std::uintptr_t(2) << 20, MADV_HUGEPAGE);
}

void RowPool::ReturnPages(void* data, std::size_t bytes) {
  static const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  AdviseWholePages(data, bytes, page, MADV_DONTNEED);
}

void* RowPool::Arena::Take(std::size_t bytes) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (bytes > left_) {
    const std::size_t size = std::max(std::min(kMappingBytes, std::max(kFirstMappingBytes, mapped_)),
                                      (bytes + 4095) / 4096 * 4096);
    void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) throw std::bad_alloc();
    PreferLargePages(map, size);
    mappings_.emplace_back(map, size);
    mapped_ += size;
    next_ = static_cast<char*>(map);
    left_ = size;
  }
  void* room = next_;
  next_ += bytes;
  left_ -= bytes;
  return room;
}

void RowPool::Arena::Clear() {
  const std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& m : mappings_) munmap(m.first, m.second);
  mappings_.clear();
  mappings_.shrink_to_fit();
  next_ = nullptr;
  left_ = 0;
  mapped_ = 0;
}

void RowPool::Clear() {
  for (const auto& m : mappings_) munmap(m.first, m.second);
  mappings_.clear();
  mappings_.shrink_to_fit();
  next_ = nullptr;
  left_ = 0;
  mapped_ = 0;
  std::fill(free_, free_ + kClasses, nullptr);
}

}  // namespace Morvek
