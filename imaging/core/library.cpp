/*
 * Keeps the library's process-wide state behind one recursive mutex: a started flag, a shutdown
 * flag and a list of start/shutdown pairs. A byte limit sits beside them as an atomic that is read
 * without the lock. Start builds the default palettes, then runs the queued start steps. A step
 * added after the start runs at once, and shutdown runs the shutdown functions newest first.
 */
#include "imaging/core/library.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "imaging/core/palettes.h"

const double ScreenGamma = 2.0;

namespace {

struct Step {
  std::function<void()> start;
  std::function<void()> shutdown;
};

// Recursive, because a start step runs under this lock and may itself call AddLibraryStep or
// DzImageLibraryStarted.
std::recursive_mutex& libraryMutex() {
  static std::recursive_mutex m;
  return m;
}
std::vector<Step>& steps() {
  static std::vector<Step> s;
  return s;
}
// started stays true after shutdown, so a second DzImageLibraryStart does nothing.
bool started = false;
bool shutDown = false;
std::atomic<uint64_t> maxImageBytes{DefaultMaxImageBytes};

}  // namespace

void DzImageLibraryStart() {
  std::lock_guard<std::recursive_mutex> lock(libraryMutex());
  if (started) return;
  started = true;
  // Default palettes first; every later step may make images.
  for (int f = ifBlackWhite; f <= ifColor256; ++f) GetDefaultPalette(static_cast<TImageFormat>(f));
  // Index loop: a start step may add further steps.
  for (size_t i = 0; i < steps().size(); ++i)
    if (steps()[i].start) steps()[i].start();
}

void DzImageLibraryShutdown() {
  std::lock_guard<std::recursive_mutex> lock(libraryMutex());
  // A shutdown without a start, or a second shutdown, returns at once, so each shutdown function
  // runs at most once.
  if (!started || shutDown) return;
  shutDown = true;
  for (auto it = steps().rbegin(); it != steps().rend(); ++it)
    if (it->shutdown) it->shutdown();
}

bool DzImageLibraryStarted() {
  std::lock_guard<std::recursive_mutex> lock(libraryMutex());
  return started && !shutDown;
}

void AddLibraryStep(std::function<void()> Start, std::function<void()> Shutdown) {
  std::lock_guard<std::recursive_mutex> lock(libraryMutex());
  steps().push_back({Start, std::move(Shutdown)});
  if (started && !shutDown && Start) Start();
}

// Relaxed order is enough here: the limit is a lone value and publishes no other data.
void SetMaxImageBytes(uint64_t Bytes) { maxImageBytes.store(Bytes, std::memory_order_relaxed); }
uint64_t MaxImageBytes() { return maxImageBytes.load(std::memory_order_relaxed); }
