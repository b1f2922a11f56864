#ifndef QUENVAR_SOLVERS_ROWPOOL_H
#define QUENVAR_SOLVERS_ROWPOOL_H

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace Morvek {

// Storage for the growing entry lists of a group of rows while a matrix is
// filled. Lists come in size classes that grow by a quarter at a time; a list
// that outgrows its class moves into the next one and its old room is kept
// for the next list of that class. The room is carved out of a few large
// mappings of the process, so that filling costs no general-purpose
// allocation per list and Clear gives the whole group's memory back to the
// system at once.
class RowPool {
  // Mappings of the process, handed out from the front of the last one.
  struct Mappings {
    std::vector<std::pair<void*, std::size_t>> list;
    char* next = nullptr;  // not owned; unused part of the last mapping
    std::size_t left = 0;
    std::size_t mapped = 0;
    // `bytes` from the front, from a new mapping where they do not fit (the
    // rest of the last one then stays unused); throws std::bad_alloc when
    // the system has no memory left.
    void* Take(std::size_t bytes);
    // Gives every mapping back. It runs in the destructors, so it does not
    // throw: a mapping the system refuses to take back stays mapped, and
    // standard error says so.
    void Clear();
  };

 public:
  // Memory that the pools of one group of rows share: large mappings (on
  // large pages where the system allows), from which each pool takes room
  // in small pieces, so that several pools cost no more mappings than one.
  // Pools on different threads may take from one arena at once.
  class Arena {
   public:
    Arena() = default;
    ~Arena() { Clear(); }
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    // Room of `bytes`, a multiple of 16; throws std::bad_alloc when the
    // system has no memory left.
    void* Take(std::size_t bytes);
    // Gives every mapping back; the pools that took room from the arena
    // must not use it any more.
    void Clear();

   private:
    std::mutex mutex_;
    Mappings mappings_;
  };

  // A pool with an arena takes its room from it (not owned), else from
  // mappings of its own.
  explicit RowPool(std::size_t entryBytes = 8, Arena* arena = nullptr) : entryBytes_(entryBytes), arena_(arena) {}
  ~RowPool() { Clear(); }
  RowPool(const RowPool&) = delete;
  RowPool& operator=(const RowPool&) = delete;
  RowPool(RowPool&& other) noexcept { *this = std::move(other); }
  RowPool& operator=(RowPool&& other) noexcept;

  // Number of entries a list of the given class holds.
  static std::uint32_t Capacity(unsigned sizeClass);
  // The smallest class that holds the given number of entries.
  static unsigned ClassFor(std::size_t entries);

  // Room for Capacity(sizeClass) entries, suitably aligned for any entry
  // type: a room given back to this pool, else one given back to `lender`
  // when there is one (`*lent` then tells which), else new room. Throws
  // std::bad_alloc when the system has no memory left.
  void* Take(unsigned sizeClass, RowPool* lender = nullptr, bool* lent = nullptr);
  // Returns room taken for that class; it is handed out again by Take.
  void Give(void* room, unsigned sizeClass);
  // Gives every mapping back; rooms handed out before are invalid.
  void Clear();

  // Bytes mapped at present.
  std::size_t MappedBytes() const { return room_.mapped; }

 private:
  static constexpr unsigned kClasses = 96;
  // Bytes of a room of the class.
  std::size_t RoomBytes(unsigned sizeClass) const;
  // A room given back for that class, or null when there is none.
  void* TakeGiven(unsigned sizeClass);
  std::size_t entryBytes_;
  Arena* arena_ = nullptr;  // not owned
  // The pool's room: mappings of its own, or pieces of its arena (which
  // leave the list empty).
  Mappings room_;
  void* free_[kClasses] = {};  // not owned; rooms given back, linked through their first bytes
};

}  // namespace Morvek

#endif
