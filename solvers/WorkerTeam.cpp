#include "solvers/WorkerTeam.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

namespace Morvek {

namespace {

// How long a waiting thread yields before it sleeps.
constexpr std::chrono::microseconds kYieldTime(200);

// Yields until ready() holds or the yield time is over; true when it holds.
template <class Ready>
bool YieldUntil(Ready ready) {
  const auto end = std::chrono::steady_clock::now() + kYieldTime;
  for (unsigned k = 0;; ++k) {
    if (ready()) return true;
    if ((k & 63) == 63 && std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
}

// The stack size of the OpenMP settings: OMP_STACKSIZE, else GOMP_STACKSIZE,
// read as the OpenMP runtime reads them (a number, in kilobytes unless
// followed by B, K, M or G); 0 when neither is set or readable.
std::size_t OpenMPStackSize() {
  for (const char* name : {"OMP_STACKSIZE", "GOMP_STACKSIZE"}) {
    const char* text = std::getenv(name);
    if (!text) continue;
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno || end == text) return 0;
    while (std::isspace(static_cast<unsigned char>(*end))) ++end;
    int shift = 10;
    if (*end != '\0') {
      switch (std::tolower(static_cast<unsigned char>(*end))) {
        case 'b': shift = 0; break;
        case 'k': shift = 10; break;
        case 'm': shift = 20; break;
        case 'g': shift = 30; break;
        default: return 0;
      }
      ++end;
      while (std::isspace(static_cast<unsigned char>(*end))) ++end;
      if (*end != '\0') return 0;
    }
    if (((value << shift) >> shift) != value) return 0;
    return static_cast<std::size_t>(value << shift);
  }
  return 0;
}

struct WorkerStart {
  WorkerTeam* team;
  int me;
  std::uint64_t seen;  // the last step published before the worker exists
};

}  // namespace

WorkerTeam& WorkerTeam::Shared() {
  static WorkerTeam team;
  return team;
}

WorkerTeam::~WorkerTeam() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_.store(true);
    generation_.fetch_add(1);
  }
  wake_.notify_all();
  for (pthread_t t : workers_) pthread_join(t, nullptr);
}

void WorkerTeam::StartWorkers(int count) {
  if (static_cast<int>(workers_.size()) >= count) return;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  const std::size_t stackSize = OpenMPStackSize();
  if (stackSize) pthread_attr_setstacksize(&attributes, stackSize);
  int error = 0;
  while (error == 0 && static_cast<int>(workers_.size()) < count) {
    // A new worker waits for the next step: the current one may still be
    // written, and steps published before it existed are not its own.
    auto* start = new WorkerStart{this, static_cast<int>(workers_.size()) + 1, generation_.load()};
    pthread_t thread;
    error = pthread_create(&thread, &attributes, [](void* p) -> void* {
      const WorkerStart s = *static_cast<WorkerStart*>(p);
      delete static_cast<WorkerStart*>(p);
      s.team->Work(s.me, s.seen);
      return nullptr;
    }, start);
    if (error == 0)
      workers_.push_back(thread);
    else
      delete start;
  }
  pthread_attr_destroy(&attributes);
  if (error != 0)
    throw std::runtime_error("cannot start the " + std::to_string(count + 1) +
                             " threads of the sparse products (" + std::strerror(error) +
                             "); choose fewer threads");
}

void WorkerTeam::RunShare(int me) const {
  for (int b = me; b < blocks_; b += team_) task_(context_, b);
}

void WorkerTeam::RunBlocks(int threads, int blocks, Task task, const void* context) {
  const int team = threads < 1 ? 1 : (threads > blocks ? (blocks < 1 ? 1 : blocks) : threads);
  if (team == 1) {
    for (int b = 0; b < blocks; ++b) task(context, b);
    return;
  }
  StartWorkers(team - 1);
  task_ = task;
  context_ = context;
  team_ = team;
  blocks_ = blocks;
  // Every worker acknowledges the step, in the team or not, so that none can
  // still be reading it when the next one is written.
  pending_.store(static_cast<int>(workers_.size()));
  generation_.fetch_add(1);  // publishes the step
  if (sleepers_.load() > 0) {
    std::lock_guard<std::mutex> lock(mutex_);
  }
  wake_.notify_all();
  RunShare(0);
  if (!YieldUntil([this] { return pending_.load() == 0; })) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return pending_.load() == 0; });
  }
}

void WorkerTeam::Work(int me, std::uint64_t seen) {
  for (;;) {
    if (!YieldUntil([&] { return generation_.load() != seen; })) {
      std::unique_lock<std::mutex> lock(mutex_);
      sleepers_.fetch_add(1);
      wake_.wait(lock, [&] { return generation_.load() != seen; });
      sleepers_.fetch_sub(1);
    }
    seen = generation_.load();
    if (stop_.load()) return;
    if (me < team_) RunShare(me);
    if (pending_.fetch_sub(1) == 1) {
      std::lock_guard<std::mutex> lock(mutex_);
      done_.notify_one();
    }
  }
}

}  // namespace Morvek
