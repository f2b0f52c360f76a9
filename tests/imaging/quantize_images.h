// Small image builders shared by the quantizer and format-conversion tests.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/core/dib_graphic.h"

namespace quantize_test {

// A true-colour image whose pixels cycle through Colors, each colour taking
// Repeat consecutive pixels (row by row); the rest of the image is black.
inline void makeFromColors(TDibGraphic& g, int w, int h, const std::vector<uint32_t>& colors, int repeat,
                           uint16_t dpi = 72) {
  g.NewImage(w, h, ifRgb24, nullptr, dpi, dpi);
  std::size_t k = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x, ++k) {
      const std::size_t c = k / static_cast<std::size_t>(repeat);
      g.SetPixel(x, y, c < colors.size() ? colors[c] : 0);
    }
}

// Distinct colours whose channels are multiples of 8 (lower corners of the
// quantizer's bins), spread over the cube.
inline std::vector<uint32_t> binCornerColors(int count) {
  std::vector<uint32_t> out;
  for (int i = 0; static_cast<int>(out.size()) < count; ++i) {
    const int bin = (i * 7919) % 32768;  // a stride coprime to 32768 visits every bin once
    out.push_back(MakeColor(uint8_t((bin & 31) << 3), uint8_t(((bin >> 5) & 31) << 3), uint8_t(((bin >> 10) & 31) << 3)));
  }
  return out;
}

inline uint32_t entryColor(const TMaxLogPalette& p, int i) {
  return MakeColor(p.palPalEntry[i].peRed, p.palPalEntry[i].peGreen, p.palPalEntry[i].peBlue);
}

// Bin key of a colour as the quantizer orders its candidates (blue-major).
inline int binKey(uint32_t c) {
  return int(((c & 0xFF) >> 3) << 10 | (((c >> 8) & 0xFF) >> 3) << 5 | (((c >> 16) & 0xFF) >> 3));
}

// A deterministic pseudo-random sequence (tests must not depend on the
// standard library's distributions).
struct Lcg {
  uint32_t s;
  explicit Lcg(uint32_t seed) : s(seed) {}
  uint32_t next() {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  }
  int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
};

}  // namespace quantize_test
