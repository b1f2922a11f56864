#ifndef QUENVAR_CORE_NODEPOOL_H
#define QUENVAR_CORE_NODEPOOL_H

// Pools for many small objects of one size. An allocator for the nodes of
// large node-based containers (the modeler's
// set of degrees of freedom holds three tree nodes per mesh node): single
// objects are carved from blocks that grow up to four megabytes and kept on
// a free list when given back, so that a container of a million entries
// takes a few dozen allocations instead of a million. Arrays go to the
// global allocator. The blocks are kept for the next container until the
// process ends.

#include <cstddef>
#include <mutex>
#include <new>
#include <utility>

#include <boost/make_shared.hpp>

namespace Morvek {

namespace pool_detail {

// The largest block of a pool of single objects.
constexpr std::size_t kLargestBlockBytes = std::size_t(4) << 20;

// A block of room for a pool, never given back: blocks of a large page or
// more are mapped in large pages of their own, smaller ones come from the
// global allocator and are kept reachable.
void* TakeBlock(std::size_t bytes);

// Objects of one stride carved from blocks and kept on a free list when
// given back; safe to use from several threads. Each block is twice the
// size of the one before, up to the largest, so that a pool that holds few
// objects stays small. The blocks are never given back.
class BlockPool {
 public:
  BlockPool(std::size_t stride, std::size_t firstBlockBytes, std::size_t largestBlockBytes)
      : stride_(stride), blockBytes_(firstBlockBytes), largestBlockBytes_(largestBlockBytes) {}

  void* Allocate() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (free_) {
      Slot* slot = free_;
      free_ = slot->next;
      return slot;
    }
    if (next_ == end_) {
      next_ = static_cast<char*>(TakeBlock(blockBytes_));
      end_ = next_ + blockBytes_ / stride_ * stride_;
      blockBytes_ = blockBytes_ * 2 > largestBlockBytes_ ? largestBlockBytes_ : blockBytes_ * 2;
    }
    void* p = next_;
    next_ += stride_;
    return p;
  }

  void Free(void* p) {
    const std::lock_guard<std::mutex> lock(mutex_);
    Slot* slot = static_cast<Slot*>(p);
    slot->next = free_;
    free_ = slot;
  }

 private:
  struct Slot {
    Slot* next;
  };
  const std::size_t stride_;
  std::size_t blockBytes_;  // of the next block
  const std::size_t largestBlockBytes_;
  std::mutex mutex_;
  Slot* free_ = nullptr;
  char* next_ = nullptr;
  char* end_ = nullptr;
};

// The pool of one object size and alignment, in blocks from 64 kilobytes up
// to four megabytes.
template <std::size_t Size, std::size_t Align>
BlockPool& FixedPool() {
  static_assert(Align <= alignof(std::max_align_t), "over-aligned nodes");
  constexpr std::size_t align = Align > alignof(void*) ? Align : alignof(void*);
  constexpr std::size_t size = Size > sizeof(void*) ? Size : sizeof(void*);
  static BlockPool* pool =
      new BlockPool((size + align - 1) / align * align, std::size_t(64) << 10, kLargestBlockBytes);
  return *pool;  // never destroyed: nodes may outlive statics
}

}  // namespace pool_detail

// Small objects made and destroyed one after the other (the statements a
// data file's lines become): sizes up to kLargest bytes in steps of 16, each
// from a free list of its own, so that an object made after one of its size
// was destroyed takes that one's room without an allocation.
class SmallObjectPool {
 public:
  static constexpr std::size_t kLargest = 512;

  static void* Allocate(std::size_t size) {
    if (size > kLargest || size == 0) return ::operator new(size);
    return Pool(size).Allocate();
  }
  static void Free(void* p, std::size_t size) {
    if (!p) return;
    if (size > kLargest || size == 0) {
      ::operator delete(p);
      return;
    }
    Pool(size).Free(p);
  }

 private:
  static pool_detail::BlockPool& Pool(std::size_t size) {
    static pool_detail::BlockPool* pools = [] {
      // Never destroyed, as the fixed pools.
      void* room = ::operator new(sizeof(pool_detail::BlockPool) * kClasses);
      auto* p = static_cast<pool_detail::BlockPool*>(room);
      for (std::size_t c = 0; c < kClasses; ++c)
        new (p + c) pool_detail::BlockPool(16 * (c + 1), std::size_t(1) << 16, std::size_t(1) << 16);
      return p;
    }();
    return pools[(size - 1) / 16];
  }
  static constexpr std::size_t kClasses = kLargest / 16;
};

template <class T>
class NodePoolAllocator {
 public:
  using value_type = T;

  NodePoolAllocator() = default;
  template <class U>
  NodePoolAllocator(const NodePoolAllocator<U>&) {}

  T* allocate(std::size_t n) {
    if (n != 1) return static_cast<T*>(::operator new(n * sizeof(T)));
    return static_cast<T*>(pool_detail::FixedPool<sizeof(T), alignof(T)>().Allocate());
  }
  void deallocate(T* p, std::size_t n) {
    if (n != 1) {
      ::operator delete(p);
      return;
    }
    pool_detail::FixedPool<sizeof(T), alignof(T)>().Free(p);
  }

  template <class U>
  bool operator==(const NodePoolAllocator<U>&) const { return true; }
  template <class U>
  bool operator!=(const NodePoolAllocator<U>&) const { return false; }
};

// A shared object whose control block and object come from the pool of
// their size: the objects every mesh node has (the node, its point data, its
// value container, its degrees of freedom) are made by the hundred thousand
// while a data file is read, and a pool carves them without a call to the
// global allocator each.
template <class T, class... Args>
boost::shared_ptr<T> MakePooledShared(Args&&... args) {
  return boost::allocate_shared<T>(NodePoolAllocator<T>(), std::forward<Args>(args)...);
}

}  // namespace Morvek

#endif
