#ifndef QUENVAR_SOLVERS_WORKERTEAM_H
#define QUENVAR_SOLVERS_WORKERTEAM_H

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace Morvek {

// The threads of the solver's products and vector kernels. A call of Run is
// one parallel step: block b of the step runs on thread b % threads, the
// calling thread being thread 0, and Run returns when every block is done.
// Between steps the workers wait by yielding for a short while and then
// sleep, so that a solver loop of many short steps neither pays a wake-up per
// step on an idle machine nor keeps cores spinning that other work (or a
// late thread of the same step) needs on a busy one. Steps are started from
// one thread at a time; the bodies must not throw. The threads get the stack
// size the OpenMP settings give (OMP_STACKSIZE, GOMP_STACKSIZE); a thread that
// cannot be started is an error of the run.
class WorkerTeam {
 public:
  // The team shared by the solvers.
  static WorkerTeam& Shared();

  WorkerTeam() = default;
  ~WorkerTeam();
  WorkerTeam(const WorkerTeam&) = delete;
  WorkerTeam& operator=(const WorkerTeam&) = delete;

  template <class Body>
  void Run(int threads, int blocks, const Body& body) {
    RunBlocks(threads, blocks, [](const void* context, int b) {
      (*static_cast<const Body*>(context))(b);
    }, &body);
  }

 private:
  using Task = void (*)(const void* context, int block);
  void RunBlocks(int threads, int blocks, Task task, const void* context);
  void Work(int me, std::uint64_t seen);
  void StartWorkers(int count);
  void RunShare(int me) const;

  std::vector<pthread_t> workers_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::atomic<std::uint64_t> generation_{0};
  std::atomic<int> sleepers_{0};
  std::atomic<int> pending_{0};
  std::atomic<bool> stop_{false};
  // The current step; written before the generation moves on.
  Task task_ = nullptr;
  const void* context_ = nullptr;
  int team_ = 1;
  int blocks_ = 0;
};

}  // namespace Morvek

#endif
