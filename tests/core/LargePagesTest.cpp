#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>
#include <cstring>

#include "core/LargePages.h"

using Morvek::kLargePageBytes;

// Blocks of every kind of size: at least a large page starts on a large-page
// boundary, smaller ones on a small page; all of each is writable and keeps
// what was written, and the block is given back whole by munmap.
TEST(LargePages, BlocksAreAlignedWritableAndGivenBackWhole) {
  const std::size_t sizes[] = {1, 4096, 100000, kLargePageBytes - 1, kLargePageBytes,
                               kLargePageBytes + 1, 2 * kLargePageBytes, 5 * kLargePageBytes + 12345};
  for (const std::size_t bytes : sizes) {
    SCOPED_TRACE(bytes);
    char* block = static_cast<char*>(Morvek::MapLargePageBlock(bytes));
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(block);
    EXPECT_EQ(at % (bytes >= kLargePageBytes ? kLargePageBytes : 4096), 0u);
    for (std::size_t k = 0; k < bytes; k += 997) block[k] = static_cast<char>(k % 251);
    block[bytes - 1] = 42;
    for (std::size_t k = 0; k + 1 < bytes; k += 997) ASSERT_EQ(block[k], static_cast<char>(k % 251));
    EXPECT_EQ(block[bytes - 1], 42);
    EXPECT_EQ(munmap(block, bytes), 0);
  }
}

// The advice covers the large pages inside any block, and a block holding
// none is left alone: neither touches the bytes around it.
TEST(LargePages, AdviceKeepsTheContents) {
  char* block = static_cast<char*>(Morvek::MapLargePageBlock(3 * kLargePageBytes));
  std::memset(block, 7, 3 * kLargePageBytes);
  Morvek::PreferLargePages(block + 100, 2 * kLargePageBytes);
  Morvek::PreferLargePages(block + 100, 1000);
  for (std::size_t k = 0; k < 3 * kLargePageBytes; k += 4093) ASSERT_EQ(block[k], 7);
  EXPECT_EQ(munmap(block, 3 * kLargePageBytes), 0);
}

// Pages given back read as zero where they lie wholly inside the range, and
// the bytes of the pages it only cuts keep their values.
TEST(LargePages, ReturnedPagesReadZeroAndTheirNeighboursKeepTheirBytes) {
  const std::size_t page = 4096, bytes = 8 * page;
  char* block = static_cast<char*>(Morvek::MapLargePageBlock(bytes));
  std::memset(block, 7, bytes);
  Morvek::ReturnPages(block + page + 100, 3 * page);  // whole pages 2 and 3 only
  for (std::size_t k = 0; k < bytes; ++k) {
    const bool returned = k >= 2 * page && k < 4 * page;
    ASSERT_EQ(block[k], returned ? 0 : 7) << k;
  }
  EXPECT_EQ(munmap(block, bytes), 0);
}
