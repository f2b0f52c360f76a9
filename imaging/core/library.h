// Start and shutdown of the image library, and its process-wide settings.
//
// DzImageLibraryStart() is idempotent and thread-safe: the first call builds
// the default palettes and runs the start steps registered so far, in order;
// later calls do nothing. Image objects work without it (the palettes are
// built on first use), but the program calls it once at start, before the
// format registrations.
//
// Later parts of the library add their own start/shutdown work with
// AddLibraryStep (clipboard, format registry ...): a step added before the
// start runs at the start, one added after it runs at once. Shutdown runs the
// shutdown functions once, in reverse order. The default palettes live in
// static storage and stay valid after shutdown, so a late worker thread
// never reads freed memory.
#pragma once

#include <cstdint>
#include <functional>

void DzImageLibraryStart();
void DzImageLibraryShutdown();
bool DzImageLibraryStarted();
void AddLibraryStep(std::function<void()> Start, std::function<void()> Shutdown);

// The gamma of the screen that the PNG reader corrects towards: 2.0.
extern const double ScreenGamma;

// The screen resolution taken for an image made with 0 dpi.
constexpr int ScreenDpi = 96;

// Largest pixel buffer NewImage allocates (bytes); default 1 GiB. A larger
// image raises EOutOfResources "Out of resources". Thread-safe.
constexpr uint64_t DefaultMaxImageBytes = uint64_t(1) << 30;
void SetMaxImageBytes(uint64_t Bytes);
uint64_t MaxImageBytes();
