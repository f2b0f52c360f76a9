#pragma once
// The calling thread's own processor time. Tests that bound how long work
// takes count it rather than the wall clock, which on a busy machine also
// holds other programs' turns.
#include <cstdint>
#include <ctime>

inline int64_t ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}
