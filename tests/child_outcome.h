// Work measured in a forked child: its CPU and wall time and the growth of
// its peak resident size, so that a test can bound what one read costs
// without the test process's own memory in the figure.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "imaging/core/errors.h"

namespace {

// What a child process reports about one piece of work.
struct Outcome {
  bool Finished = false;
  double CpuSeconds = 0;
  double WallSeconds = 0;
  long PeakGrowthKb = 0;  // peak resident size above the size at the start
  std::string Result;     // what the work answered
};

inline long statusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
  return -1;
}

inline double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs Work in a forked child, after Before (not measured); a child that
// does not answer within GuardSeconds is killed (Finished stays false).
inline Outcome runInChild(const std::function<std::string()>& Work, int GuardSeconds = 30,
                   const std::function<void()>& Before = {}) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (Before) {
      try {
        Before();
      } catch (const std::exception&) {
      }
    }
    // The peak so far is forgotten: only what the work itself touches counts.
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
      std::fputs("5", f);
      std::fclose(f);
    }
    const long startKb = statusKb("VmRSS");
    const double cpu0 = cpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    std::string result;
    try {
      result = Work();
    } catch (const Exception& e) {
      result = std::string(e.ClassName()) + ": " + e.what();
    } catch (const std::exception& e) {
      result = std::string("std::exception: ") + e.what();
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    std::ostringstream out;
    out << cpuSeconds() - cpu0 << ' ' << wall << ' ' << statusKb("VmHWM") - startKb << ' ' << result;
    const std::string text = out.str();
    ssize_t ignored = write(fds[1], text.data(), text.size());
    (void)ignored;
    _exit(0);
  }
  close(fds[1]);
  Outcome o;
  std::string text;
  pollfd p{fds[0], POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(GuardSeconds);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) break;
    char buf[4096];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) {
      o.Finished = !text.empty();
      break;
    }
    text.append(buf, size_t(n));
  }
  close(fds[0]);
  if (!o.Finished) kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  std::istringstream in(text);
  in >> o.CpuSeconds >> o.WallSeconds >> o.PeakGrowthKb >> std::ws;
  std::getline(in, o.Result);
  return o;
}

}  // namespace
