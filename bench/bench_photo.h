// A 12-megapixel camera-like photo (4032 x 3024, 4:2:0, quality 92) for the
// benchmarks that need one, and their stopwatch.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "imaging/formats/jpeg_graphic.h"

namespace npl_bench {

using Clock = std::chrono::steady_clock;

inline double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// A picture with detail everywhere, so that the entropy coder has real work.
inline void MakePhoto(const std::string& path) {
  TJpegGraphic g;
  const int w = 4032, h = 3024;
  g.NewImage(w, h, ifRgb24, nullptr, 72, 72);
  uint32_t seed = 12345;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = g.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int noise = int(seed >> 27);
      row[3 * x + 0] = uint8_t((x * 255 / w + noise) & 255);
      row[3 * x + 1] = uint8_t((y * 255 / h + ((x / 37 + y / 23) & 1) * 60 + noise) & 255);
      row[3 * x + 2] = uint8_t(((x ^ y) >> 4) & 255);
    }
  }
  g.SaveQuality = 92;
  g.SaveToFile(path);
}

}  // namespace npl_bench
