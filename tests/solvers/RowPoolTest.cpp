#include <gtest/gtest.h>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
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

// Destroying a pool or an arena whose mappings the system will not take back
// does not end the program: each says so on standard error and goes on. A
// child process, in which munmap fails as it would on a bad address, shows
// it.
TEST(RowPool, DestructorsReportMappingsTheSystemKeeps) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(out[1], STDERR_FILENO);
    close(out[0]);
    {
      RowPool pool(24);
      RowPool::Arena arena;
      RowPool shared(24, &arena);
      pool.Take(3);
      shared.Take(3);
      // Every munmap from here on fails with EINVAL.
      sock_filter rules[] = {
          BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
          BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_munmap, 0, 1),
          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      };
      sock_fprog program = {static_cast<unsigned short>(sizeof(rules) / sizeof(rules[0])), rules};
      if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        _exit(77);
    }
    _exit(0);
  }
  close(out[1]);
  std::string said;
  char buffer[256];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "no seccomp filters here";
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << ": " << said;
  EXPECT_EQ(WEXITSTATUS(status), 0) << said;
  // The pool's own mapping, the arena's, and nothing for the pool in the arena.
  const std::string note = "warning: a row pool of the matrix keeps 65536 bytes mapped until the program ends: ";
  std::size_t count = 0;
  for (std::size_t at = said.find(note); at != std::string::npos; at = said.find(note, at + 1)) ++count;
  EXPECT_EQ(count, 2u) << said;
}
