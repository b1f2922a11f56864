#include "solvers/RowPool.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <iostream>
#include <new>

#include "core/LargePages.h"

namespace Morvek {

namespace {

// The first mapping is small, so that a small matrix stays small, and each
// next one twice the one before, up to whole large pages, aligned to them
// (unless a single room needs more): a pool that grew in steps below them
// all along would take much of its room in small pages, whose first touch
// costs a page fault each, and one that started at them would hold
// megabytes for a few rooms.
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

}  // namespace

RowPool& RowPool::operator=(RowPool&& other) noexcept {
  if (this == &other) return *this;
  Clear();
  entryBytes_ = other.entryBytes_;
  arena_ = other.arena_;
  std::swap(room_, other.room_);
  std::copy(other.free_, other.free_ + kClasses, free_);
  std::fill(other.free_, other.free_ + kClasses, nullptr);
  return *this;
}

void* RowPool::Mappings::Take(std::size_t bytes) {
  if (bytes > left) {
    const std::size_t grown = list.empty() ? kFirstMappingBytes : std::min(kMappingBytes, 2 * list.back().second);
    const std::size_t size = std::max(grown, WholeSmallPages(bytes));
    void* map = MapLargePageBlock(size);
    list.emplace_back(map, size);
    mapped += size;
    next = static_cast<char*>(map);
    left = size;
  }
  void* room = next;
  next += bytes;
  left -= bytes;
  return room;
}

void RowPool::Mappings::Clear() {
  // Clear runs in the destructors, which must not throw: a mapping the
  // system does not take back stays mapped until the process ends, and
  // standard error says so.
  for (const auto& m : list) {
    try {
      UnmapBlock(m.first, m.second);
    } catch (const std::exception& e) {
      std::cerr << "warning: a row pool of the matrix keeps " << m.second
                << " bytes mapped until the program ends: " << e.what() << std::endl;
    }
  }
  list.clear();
  list.shrink_to_fit();
  next = nullptr;
  left = 0;
  mapped = 0;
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

std::size_t RowPool::RoomBytes(unsigned sizeClass) const {
  // Rooms are multiples of 16 bytes, so every room stays 16-byte aligned.
  return (Capacity(sizeClass) * entryBytes_ + 15) / 16 * 16;
}

void* RowPool::TakeGiven(unsigned sizeClass) {
  void* room = free_[sizeClass];
  if (room) free_[sizeClass] = *static_cast<void**>(room);
  return room;
}

void* RowPool::Take(unsigned sizeClass, RowPool* lender, bool* lent) {
  if (lent) *lent = false;
  if (void* room = TakeGiven(sizeClass)) return room;
  if (lender) {
    if (void* room = lender->TakeGiven(sizeClass)) {
      if (lent) *lent = true;
      return room;
    }
  }
  const std::size_t bytes = RoomBytes(sizeClass);
  if (bytes > room_.left && arena_) {
    // The rest of the piece becomes a room of the largest class it holds,
    // so that a new piece leaves nothing unused behind.
    if (room_.left >= RoomBytes(0)) {
      unsigned k = 0;
      while (k + 1 < kClasses && RoomBytes(k + 1) <= room_.left) ++k;
      Give(room_.next, k);
    }
    // Small pieces leave little unused at the end of each pool.
    const std::size_t size = std::max(kArenaPieceBytes, bytes);
    room_.next = static_cast<char*>(arena_->Take(size));
    room_.left = size;
    room_.mapped += size;
  }
  return room_.Take(bytes);
}

void RowPool::Give(void* room, unsigned sizeClass) {
  *static_cast<void**>(room) = free_[sizeClass];
  free_[sizeClass] = room;
}

void* RowPool::Arena::Take(std::size_t bytes) {
  const std::lock_guard<std::mutex> lock(mutex_);
  return mappings_.Take(bytes);
}

void RowPool::Arena::Clear() {
  const std::lock_guard<std::mutex> lock(mutex_);
  mappings_.Clear();
}

void RowPool::Clear() {
  room_.Clear();
  std::fill(free_, free_ + kClasses, nullptr);
}

}  // namespace Morvek
