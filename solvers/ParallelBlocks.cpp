#include "solvers/ParallelBlocks.h"

#include <pthread.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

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

}  // namespace

void RequireThreads(int threads) {
  // Called from the thread that starts the steps only.
  static int verified = 1;
  if (threads <= verified) return;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  const std::size_t stackSize = OpenMPStackSize();
  if (stackSize) pthread_attr_setstacksize(&attributes, stackSize);
  std::vector<pthread_t> started;
  int error = 0;
  while (error == 0 && static_cast<int>(started.size()) < threads - 1) {
    pthread_t thread;
    error = pthread_create(&thread, &attributes, [](void*) -> void* { return nullptr; }, nullptr);
    if (error == 0) started.push_back(thread);
  }
  for (pthread_t t : started) pthread_join(t, nullptr);
  pthread_attr_destroy(&attributes);
  if (error != 0)
    throw std::runtime_error("cannot start the " + std::to_string(threads) +
                             " threads of the sparse products (" + std::strerror(error) +
                             "); choose fewer threads");
  verified = threads;
}

void RestartWithPassiveWaits(char** argv) {
  if (!argv || !argv[0]) return;
  if (std::getenv("OMP_WAIT_POLICY") || std::getenv("GOMP_SPINCOUNT")) return;
  if (setenv("OMP_WAIT_POLICY", "passive", 1) != 0) return;
  // The restarted program finds the variable set and goes on.
  execv("/proc/self/exe", argv);
  unsetenv("OMP_WAIT_POLICY");
}

}  // namespace Morvek
