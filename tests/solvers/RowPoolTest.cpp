#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "solvers/RowPool.h"

using Morvek::RowPool;

TEST(RowPool, ClassesGrowByHalfAndFitTheirLists) {
  EXPECT_EQ(RowPool::Capacity(0), 4u);
  for (unsigned k = 1; k < 30; ++k) {
    EXPECT_GT(RowPool::Capacity(k), RowPool::Capacity(k - 1));
    EXPECT_LE(RowPool::Capacity(k), RowPool::Capacity(k - 1) * 3 / 2 + 1);
  }
  for (std::size_t entries : {1u, 4u, 5u, 100u, 1000000u}) {
    const unsigned k = RowPool::ClassFor(entries);
    EXPECT_GE(RowPool::Capacity(k), entries);
    if (k > 0) {
      EXPECT_LT(RowPool::Capacity(k - 1), entries);
    }
  }
}

// Rooms are distinct, aligned and writable across many mappings; a room
// given back is handed out again for its class; Clear gives everything back.
TEST(RowPool, RoomsAreDistinctAndReusedAfterGive) {
  const std::size_t entry = 24;
  RowPool pool(entry);
  std::vector<char*> rooms;
  std::set<char*> seen;
  for (int i = 0; i < 20000; ++i) {
    const unsigned k = static_cast<unsigned>(i % 12);
    char* room = static_cast<char*>(pool.Take(k));
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(room) % 16, 0u);
    std::memset(room, i & 0xff, RowPool::Capacity(k) * entry);
    EXPECT_TRUE(seen.insert(room).second);
    rooms.push_back(room);
  }
  EXPECT_GT(pool.MappedBytes(), std::size_t(4) << 20);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(static_cast<unsigned char>(rooms[i][0]), i);
  pool.Give(rooms[5], 5);
  EXPECT_EQ(pool.Take(5), rooms[5]);
  RowPool moved(std::move(pool));
  EXPECT_EQ(pool.MappedBytes(), 0u);
  EXPECT_GT(moved.MappedBytes(), 0u);
  moved.Clear();
  EXPECT_EQ(moved.MappedBytes(), 0u);
}

// A pool's mappings start small and grow: while its rooms take a megabyte,
// it maps little more than they take, where a pool that mapped large pages
// at once would hold megabytes for a few rooms.
TEST(RowPool, MappingsStartSmallAndGrow) {
  const std::size_t entry = 24, room = (RowPool::Capacity(3) * entry + 15) / 16 * 16;
  RowPool pool(entry);
  for (std::size_t used = room; used < (std::size_t(1) << 20); used += room) {
    pool.Take(3);
    ASSERT_LE(pool.MappedBytes(), 3 * used + (std::size_t(64) << 10)) << used;
  }
}

// A pool takes a room it was given back first, then one its lender was given
// back, and new room only when neither has one of the class; a lent room is
// the lender's and goes back to it.
TEST(RowPool, RoomsGivenBackToALenderServeTheBorrower) {
  const std::size_t entry = 24;
  RowPool::Arena arena;
  RowPool lender(entry, &arena), pool(entry, &arena);
  void* lenderRoom = lender.Take(3);
  void* ownRoom = pool.Take(3);
  lender.Give(lenderRoom, 3);
  pool.Give(ownRoom, 3);
  bool lent = true;
  EXPECT_EQ(pool.Take(3, &lender, &lent), ownRoom);
  EXPECT_FALSE(lent);
  EXPECT_EQ(pool.Take(3, &lender, &lent), lenderRoom);
  EXPECT_TRUE(lent);
  // Neither has a room of the class any more, nor one of another class.
  lender.Give(lenderRoom, 3);
  void* fresh = pool.Take(4, &lender, &lent);
  EXPECT_FALSE(lent);
  EXPECT_NE(fresh, lenderRoom);
  EXPECT_NE(fresh, ownRoom);
  EXPECT_EQ(lender.Take(3), lenderRoom);
}
