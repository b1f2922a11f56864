#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "core/NodePool.h"

using Morvek::NodePoolAllocator;
using Morvek::SmallObjectPool;

// A pooled set takes the same entries in the same order as a plain one
// through inserts and erases, and room given back is taken again.
TEST(NodePool, PooledSetAgreesWithAPlainOne) {
  std::mt19937 rng(3);
  std::set<int> plain;
  std::set<int, std::less<int>, NodePoolAllocator<int>> pooled;
  for (int round = 0; round < 200000; ++round) {
    const int value = static_cast<int>(rng() % 5000);
    if (rng() % 3 == 0) {
      EXPECT_EQ(plain.erase(value), pooled.erase(value));
    } else {
      EXPECT_EQ(plain.insert(value).second, pooled.insert(value).second);
    }
  }
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), pooled.begin(), pooled.end()));
  // An array of several objects is no pool object; it works all the same.
  std::vector<int, NodePoolAllocator<int>> many(1000, 7);
  EXPECT_EQ(many[999], 7);
}

TEST(NodePool, SmallObjectsTakeTheRoomOfTheLastOfTheirSize) {
  void* a = SmallObjectPool::Allocate(40);
  SmallObjectPool::Free(a, 40);
  void* b = SmallObjectPool::Allocate(48);  // the same class of 33 to 48 bytes
  EXPECT_EQ(a, b);
  void* c = SmallObjectPool::Allocate(48);
  EXPECT_NE(b, c);
  SmallObjectPool::Free(b, 48);
  SmallObjectPool::Free(c, 48);
  // Larger objects go to the global allocator; null is ignored.
  void* large = SmallObjectPool::Allocate(SmallObjectPool::kLargest + 1);
  SmallObjectPool::Free(large, SmallObjectPool::kLargest + 1);
  SmallObjectPool::Free(nullptr, 16);
}

// Objects taken and given back on several threads at once are never handed
// out twice.
TEST(NodePool, ThreadsNeverShareAnObject) {
  constexpr int kThreads = 4, kObjects = 20000;
  std::vector<std::vector<std::uintptr_t>> taken(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&taken, t] {
      NodePoolAllocator<std::uint64_t> allocator;
      std::vector<std::uint64_t*> held;
      for (int k = 0; k < kObjects; ++k) {
        held.push_back(allocator.allocate(1));
        *held.back() = static_cast<std::uint64_t>(t);
        if (k % 3 == 2) {
          allocator.deallocate(held.front(), 1);
          held.erase(held.begin());
        }
      }
      for (std::uint64_t* p : held) {
        EXPECT_EQ(*p, static_cast<std::uint64_t>(t));
        taken[t].push_back(reinterpret_cast<std::uintptr_t>(p));
      }
    });
  for (std::thread& thread : threads) thread.join();
  std::set<std::uintptr_t> all;
  std::size_t count = 0;
  for (const auto& list : taken) {
    all.insert(list.begin(), list.end());
    count += list.size();
  }
  EXPECT_EQ(all.size(), count);
}

// Objects enough to fill blocks of every size up to the largest: every one
// is distinct, aligned and keeps its value.
TEST(NodePool, ObjectsOfManyBlocksKeepTheirValues) {
  struct Record {
    std::uint64_t words[5];
  };
  constexpr std::size_t kObjects = 400000;  // 16 MB of records
  NodePoolAllocator<Record> allocator;
  std::vector<Record*> held;
  for (std::size_t k = 0; k < kObjects; ++k) {
    held.push_back(allocator.allocate(1));
    for (std::uint64_t& word : held.back()->words) word = k;
  }
  std::set<Record*> distinct(held.begin(), held.end());
  EXPECT_EQ(distinct.size(), kObjects);
  for (std::size_t k = 0; k < kObjects; ++k) {
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(held[k]) % alignof(Record), 0u);
    for (const std::uint64_t word : held[k]->words) ASSERT_EQ(word, k);
  }
  for (Record* record : held) allocator.deallocate(record, 1);
}

// A pooled shared object lives as long as its last owner, and its room is
// taken again by the next one of its type.
TEST(NodePool, PooledSharedObjectsEndWithTheirLastOwner) {
  struct Counted {
    explicit Counted(int& ended) : ended_(ended) {}
    ~Counted() { ++ended_; }
    int& ended_;
  };
  int ended = 0;
  boost::shared_ptr<Counted> first = Morvek::MakePooledShared<Counted>(ended);
  boost::shared_ptr<Counted> owner = first;
  const Counted* room = first.get();
  first.reset();
  EXPECT_EQ(ended, 0);
  owner.reset();
  EXPECT_EQ(ended, 1);
  const boost::shared_ptr<Counted> next = Morvek::MakePooledShared<Counted>(ended);
  EXPECT_EQ(next.get(), room);
}
