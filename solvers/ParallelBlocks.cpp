#include "solvers/ParallelBlocks.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <mutex>
#include <string>

namespace Morvek {

namespace {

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

// How a thread waits for the next step, or the starter for the end of one.
struct WaitRule {
  bool chosenByUser = false;  // by OMP_WAIT_POLICY or GOMP_SPINCOUNT
  bool spinsForever = false;
  unsigned long long spins = 0;  // the user's count of spin turns
};

// The program's own spin: long enough to bridge the serial work between the
// steps of a solve, short enough that threads left idle sleep at once.
constexpr std::chrono::microseconds kOwnSpin(500);

// Text with its leading and trailing white space taken off.
std::string Trimmed(const char* text) {
  std::string s(text);
  const std::size_t first = s.find_first_not_of(" \t\n\r\f\v");
  if (first == std::string::npos) return std::string();
  return s.substr(first, s.find_last_not_of(" \t\n\r\f\v") - first + 1);
}

bool SameWord(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  return true;
}

// The wait the environment asks for, read as the OpenMP runtime reads it:
// GOMP_SPINCOUNT (a count with an optional k, M, G or T, or "infinite")
// before OMP_WAIT_POLICY (active spins without end, passive sleeps at once).
// A value neither reads is left to the program, as the runtime ignores it.
WaitRule RuleOfTheEnvironment() {
  WaitRule rule;
  if (const char* text = std::getenv("GOMP_SPINCOUNT")) {
    const std::string value = Trimmed(text);
    if (SameWord(value, "infinite") || SameWord(value, "infinity")) {
      rule.chosenByUser = rule.spinsForever = true;
      return rule;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long count = std::strtoull(value.c_str(), &end, 10);
    if (!value.empty() && std::isdigit(static_cast<unsigned char>(value[0])) && errno == 0) {
      unsigned long long scale = 1;
      switch (*end) {
        case 'k': case 'K': scale = 1000ull; ++end; break;
        case 'm': case 'M': scale = 1000000ull; ++end; break;
        case 'g': case 'G': scale = 1000000000ull; ++end; break;
        case 't': case 'T': scale = 1000000000000ull; ++end; break;
        default: break;
      }
      if (*end == '\0') {
        rule.chosenByUser = true;
        rule.spins = count > ULLONG_MAX / scale ? ULLONG_MAX : count * scale;
        return rule;
      }
    }
  }
  if (const char* text = std::getenv("OMP_WAIT_POLICY")) {
    const std::string value = Trimmed(text);
    if (SameWord(value, "active")) rule.chosenByUser = rule.spinsForever = true;
    if (SameWord(value, "passive")) rule.chosenByUser = true;
  }
  return rule;
}

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield" ::: "memory");
#endif
}

// Spins while the rule lets it until ready() holds; false when the spin
// ended first.
template <class Ready>
bool Spin(const WaitRule& rule, std::chrono::microseconds own, Ready ready) {
  if (rule.spinsForever) {
    while (!ready()) CpuRelax();
    return true;
  }
  if (rule.chosenByUser) {
    for (unsigned long long i = 0; i < rule.spins; ++i) {
      if (ready()) return true;
      CpuRelax();
    }
    return ready();
  }
  if (own.count() <= 0) return ready();
  const auto end = std::chrono::steady_clock::now() + own;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (ready()) return true;
      CpuRelax();
    }
    if (std::chrono::steady_clock::now() >= end) return ready();
  }
}

// Sleeps while word holds value (or until woken); may return early.
void SleepOn(std::atomic<std::uint32_t>& word, std::uint32_t value) {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, value, nullptr,
          nullptr, 0);
}

void WakeOn(std::atomic<std::uint32_t>& word) {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr,
          nullptr, 0);
}

// Cores this process may run on.
int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
}

// Tasks running or ready to run on the whole machine at this moment (the
// fourth field of /proc/loadavg, "running/total"); -1 when unknown.
int RunningTasks() {
  const int fd = open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[128];
  const ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0) return -1;
  text[got] = '\0';
  const char* p = text;
  for (int field = 0; field < 3 && p; ++field) {
    p = std::strchr(p, ' ');
    if (p) ++p;
  }
  if (!p || !std::isdigit(static_cast<unsigned char>(*p))) return -1;
  return std::atoi(p);
}

thread_local bool inStep = false;  // this thread runs blocks of a step

// The threads that run the steps: the starter (the thread that calls Run)
// and the workers it calls take the blocks of a step one at a time, in
// order, until none is left. A worker that is slow to wake, or waits for a
// core, then holds up only the block it has taken, not a share fixed in
// advance; which thread runs a block never changes what the block computes.
class Team {
 public:
  // Never destroyed: its workers may still sleep when the program ends.
  static Team& Instance() {
    static Team* team = new Team;
    return *team;
  }

  void Run(int threads, int blocks, void (*call)(const void*, int), const void* context) {
    std::unique_lock<std::mutex> lock(starter_, std::try_to_lock);
    // A step started inside a step, or while another thread runs one, runs
    // on its own thread: the results are the same.
    const int size = lock.owns_lock() ? Size(threads, blocks, false) : 1;
    if (size <= 1) {
      // The team is not needed: a step started by a block may take it.
      if (lock.owns_lock()) lock.unlock();
      for (int b = 0; b < blocks; ++b) call(context, b);
      return;
    }
    call_ = call;
    context_ = context;
    ++step_;
    unfinished_.store(blocks, std::memory_order_relaxed);
    claim_.store(ClaimWord(step_, blocks, 0), std::memory_order_release);
    for (int w = 1; w < size; ++w) {
      Worker& worker = workers_[w - 1];
      worker.go.fetch_add(1);
      // The flag is taken off here, not by the worker once it runs: a woken
      // worker waiting for a core is one of ours in the count of the load.
      if (worker.asleep.exchange(0)) WakeOn(worker.go);
    }
    // A block that throws on this thread still waits for the blocks the
    // workers took, which use the step's context, before the error goes on;
    // the blocks this thread takes after it are not run.
    std::exception_ptr thrown;
    inStep = true;
    for (int b; Claim(step_, b);) {
      if (!thrown) {
        try {
          call(context, b);
        } catch (...) {
          thrown = std::current_exception();
        }
      }
      Finished();
    }
    inStep = false;
    auto finished = [this] { return unfinished_.load(std::memory_order_acquire) == 0; };
    if (!Spin(rule_, OwnSpin(), finished)) {
      for (;;) {
        starterAsleep_.store(1);
        const std::uint32_t seen = done_.load();
        if (finished()) break;
        SleepOn(done_, seen);
      }
      starterAsleep_.store(0, std::memory_order_relaxed);
    }
    {
      const std::lock_guard<std::mutex> hold(workerThrownLock_);
      if (!thrown) thrown = workerThrown_;
      workerThrown_ = nullptr;
    }
    if (thrown) std::rethrow_exception(thrown);
  }

  // Most blocks one step hands out; a larger step is run as several.
  static constexpr int kMostBlocks = 0xffff;

  // Why a step takes fewer threads than asked for.
  enum class Fewer { kNo, kCores, kStarted };

  // Threads a step of `threads` blocks would take now, the load counted
  // afresh, and why they are fewer.
  int AtWork(int threads, Fewer& why) {
    const std::lock_guard<std::mutex> lock(starter_);
    return Size(threads, threads, true, &why);
  }

  // Threads of a step of `threads` blocks that would find a core free of
  // other work now, from the last counts; 1 while another thread runs a step.
  int FreeNow(int threads) {
    std::unique_lock<std::mutex> lock(starter_, std::try_to_lock);
    return lock.owns_lock() ? std::min(Size(threads, threads, false), FreeCores()) : 1;
  }

  // A worker could not be started: the steps run on those there are.
  bool Failed() const { return failed_; }

  // Cores this process may run on, at the last count.
  int Cores() const { return cores_; }

 private:
  // Threads a step of `threads` threads and `blocks` blocks takes now: the
  // threads asked for, but never more than the cores this process may run
  // on, whatever the wait rule (two threads of one step on one core wait
  // for each other), nor more than could be started. A step keeps its
  // threads when other work takes cores, as a team cut to the cores found
  // free gets the share of the machine of one thread, while the blocks,
  // taken one at a time, go to the threads that have a core; what the load
  // sets is how the threads wait (see WaitFor).
  int Size(int threads, int blocks, bool countAfresh, Fewer* why = nullptr) {
    threads = std::max(1, std::min({threads, blocks, kMostThreads}));
    if (threads == 1) return 1;
    const auto now = std::chrono::steady_clock::now();
    if (countAfresh || !counted_ || now - sampledAt_ >= std::chrono::milliseconds(100)) {
      cores_ = UsableCores();
      if (!rule_.chosenByUser) CountOthers();
      sampledAt_ = now;
      counted_ = true;
    }
    int size = std::min(threads, cores_);
    if (why && size < threads) *why = Fewer::kCores;
    if (size > 1) {
      const int started = 1 + Grow(size - 1);
      if (why && started < size) *why = Fewer::kStarted;
      size = std::min(size, started);
    }
    if (!rule_.chosenByUser) WaitFor(size);
    return size;
  }

  // Cores free of other work, at least 1: the starter runs on one anyway.
  int FreeCores() const { return std::max(1, UnusedCores()); }

  // The cores less those the middle one of the last counts found other work
  // on (the larger of the first two), for work that keeps cores busy shows
  // in every count, a task that runs now and then only in some; 0 or fewer
  // where other work takes every core.
  int UnusedCores() const {
    if (rule_.chosenByUser) return cores_;
    const int a = others_[0], b = others_[1], c = others_[2];
    const int others = samples_ < kSamples ? std::max(a, b)
                                           : std::max(std::min(a, b), std::min(std::max(a, b), c));
    return cores_ - others;
  }

  // The program's own wait for a team of `size`: while at least half of the
  // team finds a core free of other work (the starter's own counted only
  // where it is free), a waiting thread spins a while and keeps its core for
  // the next step; on a busier machine it sleeps at once. A thread that has
  // spun has used its share of the core, and the busy task beside it then
  // holds the core while the thread holds a block; one that slept takes the
  // core back as soon as it is woken.
  void WaitFor(int size) {
    const bool spin = 2 * UnusedCores() >= size;
    spin_.store(spin ? static_cast<int>(kOwnSpin.count()) : 0, std::memory_order_relaxed);
  }

  static constexpr int kMostThreads = 64;
  static constexpr int kSamples = 3;  // the middle one of three is taken
  static constexpr std::chrono::microseconds kRecount{50};

  struct alignas(64) Worker {
    std::atomic<std::uint32_t> go{0};      // raised for every step the worker takes part in
    std::atomic<std::uint32_t> asleep{0};  // 1 while the worker sleeps, or is about to, unwoken
  };

  Team() : rule_(RuleOfTheEnvironment()) {}

  // Tasks of other processes running now: the machine's running tasks less
  // the starter and the workers awake. A thread of ours that is just going
  // to sleep still runs for a moment, and a count that finds others is
  // made again twice, a little later, keeping the fewest: the busy
  // processes of other work are in every one.
  void CountOthers() {
    int others = INT_MAX;
    for (int count = 0; count < 3 && others > 0; ++count) {
      if (count > 0) {
        const auto until = std::chrono::steady_clock::now() + kRecount;
        while (std::chrono::steady_clock::now() < until) CpuRelax();
      }
      const int running = RunningTasks();
      if (running < 0) {
        others = 0;
        break;
      }
      int ours = 1;
      for (int w = 0; w < started_; ++w) ours += workers_[w].asleep.load() ? 0 : 1;
      others = std::min(others, std::max(0, running - ours));
    }
    others_[samples_ % kSamples] = others;
    ++samples_;
  }

  // Starts workers until there are `wanted`; the number there is. A worker
  // that cannot be started is named once, and the steps run on fewer.
  int Grow(int wanted) {
    if (started_ >= wanted || failed_) return std::min(started_, wanted);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    const std::size_t stackSize = OpenMPStackSize();
    if (stackSize) pthread_attr_setstacksize(&attributes, stackSize);
    // The workers take no signals: they go to the program's own threads.
    sigset_t all, kept;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &kept);
    int error = 0;
    while (started_ < wanted) {
      pthread_t thread;
      error = pthread_create(&thread, &attributes, &Team::Start,
                             reinterpret_cast<void*>(static_cast<std::intptr_t>(started_ + 1)));
      if (error != 0) break;
      ++started_;
    }
    pthread_sigmask(SIG_SETMASK, &kept, nullptr);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
      failed_ = true;
      std::cerr << "warning: only " << started_ + 1 << " of the " << wanted + 1
                << " threads asked for could be started (" << std::strerror(error)
                << "); the parallel steps run on " << started_ + 1
                << ", with the same results" << std::endl;
    }
    return started_;
  }

  static void* Start(void* index) {
    Instance().Work(static_cast<int>(reinterpret_cast<std::intptr_t>(index)));
    return nullptr;
  }

  void Work(int index) {
    inStep = true;  // a step started by a block runs on this thread
    Worker& me = workers_[index - 1];
    std::uint32_t seen = 0;
    for (;;) {
      auto called = [&] { return me.go.load(std::memory_order_acquire) != seen; };
      if (!Spin(rule_, OwnSpin(), called)) {
        for (;;) {
          me.asleep.store(1);
          if (me.go.load() != seen) break;
          SleepOn(me.go, seen);
          if (called()) break;
        }
        me.asleep.store(0);
      }
      seen = me.go.load(std::memory_order_acquire);
      // The step the worker was called to, or a later one it is called to
      // too: the blocks of one step only.
      const std::uint32_t step = static_cast<std::uint32_t>(claim_.load(std::memory_order_acquire) >> 32);
      for (int b; Claim(step, b);) {
        RunOnWorker(b);
        Finished();
      }
    }
  }

  // Runs a block on a worker. What it throws is kept, the first error of
  // the step, for the starter to raise once the step is over.
  void RunOnWorker(int b) {
    try {
      call_(context_, b);
    } catch (...) {
      const std::lock_guard<std::mutex> hold(workerThrownLock_);
      if (!workerThrown_) workerThrown_ = std::current_exception();
    }
  }

  // The claim word of a step: its number, its blocks and the next block.
  static std::uint64_t ClaimWord(std::uint32_t step, int blocks, int next) {
    return (std::uint64_t(step) << 32) | (std::uint64_t(blocks) << 16) | std::uint64_t(next);
  }

  // Takes the next block of the step numbered `step`; false once the step
  // has none left, or is over. A block taken keeps the step, and so its
  // call and context, from ending before the block is finished.
  bool Claim(std::uint32_t step, int& block) {
    std::uint64_t word = claim_.load(std::memory_order_acquire);
    for (;;) {
      const int blocks = static_cast<int>((word >> 16) & 0xffff), next = static_cast<int>(word & 0xffff);
      if (static_cast<std::uint32_t>(word >> 32) != step || next >= blocks) return false;
      if (claim_.compare_exchange_weak(word, word + 1, std::memory_order_acq_rel,
                                       std::memory_order_acquire)) {
        block = next;
        return true;
      }
    }
  }

  // A block is done; the last one of a step wakes the starter.
  void Finished() {
    if (unfinished_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      done_.fetch_add(1);
      if (starterAsleep_.load()) WakeOn(done_);
    }
  }

  std::chrono::microseconds OwnSpin() const {
    return std::chrono::microseconds(spin_.load(std::memory_order_relaxed));
  }

  const WaitRule rule_;
  std::atomic<int> spin_{static_cast<int>(kOwnSpin.count())};  // microseconds of the own spin
  std::mutex starter_;  // held by the thread that runs a step
  std::mutex workerThrownLock_;
  std::exception_ptr workerThrown_;  // what a block threw on a worker
  Worker workers_[kMostThreads - 1];
  int started_ = 0;
  bool failed_ = false;
  // The step: written by the starter before it calls the workers.
  void (*call_)(const void*, int) = nullptr;
  const void* context_ = nullptr;
  std::uint32_t step_ = 0;  // the number of the last step started
  alignas(64) std::atomic<std::uint64_t> claim_{0};  // the step's claim word
  alignas(64) std::atomic<int> unfinished_{0};       // blocks of the step not yet done
  alignas(64) std::atomic<std::uint32_t> done_{0};   // raised as a step's last block is done
  std::atomic<std::uint32_t> starterAsleep_{0};
  // The last counts of other work.
  int others_[kSamples] = {};
  int samples_ = 0;
  int cores_ = 1;  // cores this process may run on, counted with the load
  bool counted_ = false;
  std::chrono::steady_clock::time_point sampledAt_;
};

}  // namespace

void RunBlocksOnTeam(int threads, int blocks, void (*call)(const void*, int), const void* context) {
  if (inStep) {
    for (int b = 0; b < blocks; ++b) call(context, b);
    return;
  }
  if (blocks <= Team::kMostBlocks) {
    Team::Instance().Run(threads, blocks, call, context);
    return;
  }
  // More blocks than one step hands out: steps of the blocks in turn.
  struct Part {
    void (*call)(const void*, int);
    const void* context;
    int first;
  };
  for (int first = 0; first < blocks; first += Team::kMostBlocks) {
    const Part part{call, context, first};
    Team::Instance().Run(threads, std::min(Team::kMostBlocks, blocks - first),
                         [](const void* p, int b) {
                           const Part& part = *static_cast<const Part*>(p);
                           part.call(part.context, part.first + b);
                         },
                         &part);
  }
}

int StepThreadsNow(int threads) {
  if (threads <= 1 || inStep) return 1;
  return Team::Instance().FreeNow(threads);
}

int ThreadsAtWork(int threads, std::string* why) {
  if (threads <= 1) return 1;
  if (inStep) {
    if (why) *why = "a parallel step runs on this thread";
    return 1;
  }
  Team& team = Team::Instance();
  Team::Fewer fewer = Team::Fewer::kNo;
  const int used = team.AtWork(threads, fewer);
  if (why && used < threads) {
    if (fewer == Team::Fewer::kStarted) {
      *why = "no more threads could be started";
    } else {
      const int cores = team.Cores();
      *why = "the process may run on " + std::to_string(cores) + (cores == 1 ? " core" : " cores");
    }
  }
  return used;
}

}  // namespace Morvek
