// Builds packed DIBs and BMP files byte by byte for the exchange tests, so
// every header field can be set to what a hostile file would hold.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

struct DibSpec {
  uint32_t headerSize = 40;
  int32_t width = 2;
  int32_t height = 2;
  uint16_t bitCount = 24;
  uint32_t compression = 0;
  uint32_t sizeImage = 0;
  int32_t xPelsPerMeter = 2835;
  int32_t yPelsPerMeter = 2835;
  uint32_t clrUsed = 0;
  std::vector<uint32_t> colors;  // 0x00RRGGBB, written as quads (triples for header 12)
  std::vector<uint32_t> masks;   // bit-field masks written after a 40-byte header
  std::vector<uint8_t> pixels;   // written as given
};

inline void put16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
  v[at] = uint8_t(x);
  v[at + 1] = uint8_t(x >> 8);
}
inline void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(x >> (8 * i));
}
inline uint32_t get32(const std::vector<uint8_t>& v, size_t at) {
  return uint32_t(v[at]) | uint32_t(v[at + 1]) << 8 | uint32_t(v[at + 2]) << 16 | uint32_t(v[at + 3]) << 24;
}

inline std::vector<uint8_t> BuildDib(const DibSpec& s) {
  // Room for every field, cut to the header size afterwards (a hostile
  // header may be shorter than the fields it is given).
  std::vector<uint8_t> d(s.headerSize < 40 ? 40 : s.headerSize, 0);
  put32(d, 0, s.headerSize);
  if (s.headerSize == 12) {
    put16(d, 4, uint16_t(s.width));
    put16(d, 6, uint16_t(s.height));
    put16(d, 8, 1);
    put16(d, 10, s.bitCount);
  } else {
    put32(d, 4, uint32_t(s.width));
    put32(d, 8, uint32_t(s.height));
    put16(d, 12, 1);
    put16(d, 14, s.bitCount);
    put32(d, 16, s.compression);
    put32(d, 20, s.sizeImage);
    put32(d, 24, uint32_t(s.xPelsPerMeter));
    put32(d, 28, uint32_t(s.yPelsPerMeter));
    put32(d, 32, s.clrUsed);
  }
  d.resize(s.headerSize);
  for (size_t i = 0; i < s.masks.size(); ++i) {
    if (s.headerSize > 40 && 40 + 4 * i + 4 <= s.headerSize) {
      put32(d, 40 + 4 * i, s.masks[i]);
    } else {
      d.resize(d.size() + 4);
      put32(d, d.size() - 4, s.masks[i]);
    }
  }
  for (uint32_t c : s.colors) {
    d.push_back(uint8_t(c));
    d.push_back(uint8_t(c >> 8));
    d.push_back(uint8_t(c >> 16));
    if (s.headerSize != 12) d.push_back(0);
  }
  d.insert(d.end(), s.pixels.begin(), s.pixels.end());
  return d;
}

// A BMP file around a packed DIB with the given pixel offset (0: right after
// the colour table).
inline std::vector<uint8_t> BuildBmpFile(const DibSpec& s, uint32_t offBits = 0) {
  const std::vector<uint8_t> dib = BuildDib(s);
  std::vector<uint8_t> f(14, 0);
  f[0] = 'B';
  f[1] = 'M';
  put32(f, 2, uint32_t(14 + dib.size()));
  put32(f, 10, offBits ? offBits : uint32_t(14 + dib.size() - s.pixels.size()));
  f.insert(f.end(), dib.begin(), dib.end());
  return f;
}
