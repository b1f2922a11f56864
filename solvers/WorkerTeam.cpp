#include "solvers/WorkerTeam.h"

#include <chrono>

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
  for (std::thread& t : workers_) t.join();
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
  while (static_cast<int>(workers_.size()) < team - 1) {
    const int me = static_cast<int>(workers_.size()) + 1;
    workers_.emplace_back([this, me] { Work(me); });
  }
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

void WorkerTeam::Work(int me) {
  std::uint64_t seen = 0;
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
