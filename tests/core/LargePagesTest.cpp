#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <system_error>

#include "core/LargePages.h"

using Morvek::kLargePageBytes;
using Morvek::SmallPageBytes;

// The small page is the system's, a power of two that divides the large page.
TEST(LargePages, SmallPageIsTheSystems) {
  const std::size_t page = SmallPageBytes();
  EXPECT_EQ(page, static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
  EXPECT_EQ(page & (page - 1), 0u);
  EXPECT_EQ(kLargePageBytes % page, 0u);
}

// On systems of 4, 16 and 64 kB pages: sizes round up to the least whole
// number of pages, and a block cut from a mapping one large page longer
// starts on a large page and leaves whole pages before and after it, which
// the system then takes back (a cut inside a page it refuses, and the
// mapping stays taken).
TEST(LargePages, RoundingAndCutsAreWholePagesOfAnySize) {
  for (const std::size_t page : {std::size_t(4096), std::size_t(16384), std::size_t(65536)}) {
    SCOPED_TRACE(page);
    for (const std::size_t bytes : {std::size_t(1), page - 1, page, page + 1, kLargePageBytes - 1,
                                    kLargePageBytes, kLargePageBytes + 4096, 5 * kLargePageBytes + 12345}) {
      const std::size_t size = Morvek::WholePages(bytes, page);
      EXPECT_EQ(size % page, 0u) << bytes;
      EXPECT_GE(size, bytes);
      EXPECT_LT(size - bytes, page);
      if (size < kLargePageBytes) continue;
      for (const std::uintptr_t start : {std::uintptr_t(0x7f0000000000), 0x7f0000000000 + page,
                                         0x7f0000000000 + kLargePageBytes - page}) {
        const Morvek::LargePageCut cut = Morvek::CutLargePageBlock(start, size);
        EXPECT_EQ(cut.block % kLargePageBytes, 0u);
        EXPECT_EQ(cut.before % page, 0u);
        EXPECT_EQ(cut.after % page, 0u);
        EXPECT_EQ(cut.block, start + cut.before);
        EXPECT_EQ(cut.before + size + cut.after, size + kLargePageBytes);
      }
    }
  }
}

// Blocks of every kind of size: at least a large page starts on a large-page
// boundary, smaller ones on a small page; all of each is writable and keeps
// what was written, and the block is given back whole.
TEST(LargePages, BlocksAreAlignedWritableAndGivenBackWhole) {
  const std::size_t page = SmallPageBytes();
  const std::size_t sizes[] = {1, page, 100000, kLargePageBytes - 1, kLargePageBytes,
                               kLargePageBytes + 1, 2 * kLargePageBytes, 5 * kLargePageBytes + 12345};
  for (const std::size_t bytes : sizes) {
    SCOPED_TRACE(bytes);
    char* block = static_cast<char*>(Morvek::MapLargePageBlock(bytes));
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(block);
    EXPECT_EQ(at % (bytes >= kLargePageBytes ? kLargePageBytes : page), 0u);
    for (std::size_t k = 0; k < bytes; k += 997) block[k] = static_cast<char>(k % 251);
    block[bytes - 1] = 42;
    for (std::size_t k = 0; k + 1 < bytes; k += 997) ASSERT_EQ(block[k], static_cast<char>(k % 251));
    EXPECT_EQ(block[bytes - 1], 42);
    EXPECT_NO_THROW(Morvek::UnmapBlock(block, bytes));
  }
}

// A mapping the system refuses to give back (an address inside a page) is
// an error, not a silent leak.
TEST(LargePages, RefusedUnmapIsAnError) {
  const std::size_t page = SmallPageBytes();
  char* block = static_cast<char*>(Morvek::MapLargePageBlock(2 * page));
  EXPECT_THROW(Morvek::UnmapBlock(block + 1, page), std::system_error);
  EXPECT_NO_THROW(Morvek::UnmapBlock(block, 2 * page));
}

// The advice covers the large pages inside any block, and a block holding
// none is left alone: neither touches the bytes around it.
TEST(LargePages, AdviceKeepsTheContents) {
  char* block = static_cast<char*>(Morvek::MapLargePageBlock(3 * kLargePageBytes));
  std::memset(block, 7, 3 * kLargePageBytes);
  Morvek::PreferLargePages(block + 100, 2 * kLargePageBytes);
  Morvek::PreferLargePages(block + 100, 1000);
  for (std::size_t k = 0; k < 3 * kLargePageBytes; k += 4093) ASSERT_EQ(block[k], 7);
  Morvek::UnmapBlock(block, 3 * kLargePageBytes);
}

// Pages given back read as zero where they lie wholly inside the range, and
// the bytes of the pages it only cuts keep their values.
TEST(LargePages, ReturnedPagesReadZeroAndTheirNeighboursKeepTheirBytes) {
  const std::size_t page = SmallPageBytes(), bytes = 8 * page;
  char* block = static_cast<char*>(Morvek::MapLargePageBlock(bytes));
  std::memset(block, 7, bytes);
  Morvek::ReturnPages(block + page + 100, 3 * page);  // whole pages 2 and 3 only
  for (std::size_t k = 0; k < bytes; ++k) {
    const bool returned = k >= 2 * page && k < 4 * page;
    ASSERT_EQ(block[k], returned ? 0 : 7) << k;
  }
  Morvek::UnmapBlock(block, bytes);
}
