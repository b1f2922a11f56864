// Operating-system conditions for tests: a full disk, whether a process
// has ended, and the descriptors a process holds.
//
// A full disk for the test process: while a FileSizeLimit is in scope, a
// write that would make a regular file longer than the limit fails ("File
// too large") instead of raising SIGXFSZ. Pipes and devices are not bound by
// it, but captured standard streams are files: OnFullDisk runs a body with
// a limit of zero while standard output goes to /dev/null and standard error
// to a pipe, whose text is written to standard error afterwards (for a
// death test to match).
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <iostream>
#include <set>
#include <string>
#include <thread>

namespace testsupport
{

class FileSizeLimit
{
public:
  explicit FileSizeLimit(rlim_t bytes)
  {
    getrlimit(RLIMIT_FSIZE, &previous_);
    previousHandler_ = signal(SIGXFSZ, SIG_IGN);
    const rlimit limit = {bytes, previous_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit()
  {
    setrlimit(RLIMIT_FSIZE, &previous_);
    signal(SIGXFSZ, previousHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
  rlimit previous_;
  sighandler_t previousHandler_;
};

template <class Body>
void OnFullDisk(Body body)
{
  std::fflush(nullptr);
  if (!std::freopen("/dev/null", "w", stdout)) return;
  int errors[2];
  if (pipe(errors) != 0) return;
  const int savedError = dup(2);
  dup2(errors[1], 2);
  {
    FileSizeLimit full(0);
    body();
    std::cerr.flush();
  }
  dup2(savedError, 2);
  close(errors[1]);
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(errors[0], buffer, sizeof buffer)) > 0) text.append(buffer, n);
  close(errors[0]);
  std::cerr << text << std::flush;
}

// Whether the process has ended within ten seconds (a zombie that nobody
// reaps counts as ended).
inline bool ProcessEnds(pid_t pid)
{
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end)
  {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::ostringstream stat;
    stat << in.rdbuf();
    const std::string text = stat.str();
    const std::size_t name = text.rfind(')');
    if (text.empty() || name == std::string::npos || text.compare(name, 3, ") Z") == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The descriptor numbers of a listing `ls -l /proc/self/fd` made: the word
// before each "->", without the one ls itself reads the folder with.
inline std::set<int> DescriptorsOfListing(const std::string& listing)
{
  std::set<int> descriptors;
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line))
  {
    const std::size_t arrow = line.find(" -> ");
    if (arrow == std::string::npos) continue;
    const std::string target = line.substr(arrow + 4);
    if (target.rfind("/proc/", 0) == 0 && target.size() > 3 &&
        target.compare(target.size() - 3, 3, "/fd") == 0)
      continue;
    const std::size_t start = line.rfind(' ', arrow - 1);
    descriptors.insert(std::stoi(line.substr(start == std::string::npos ? 0 : start + 1)));
  }
  return descriptors;
}

}  // namespace testsupport
