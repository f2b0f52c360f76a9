#include "transforms/quarter_turn.h"

#include <algorithm>
#include <cstring>

namespace npl {

namespace {

// A band of source rows times a block of columns stays in the first-level
// cache while its pixels are written to the turned rows (16 x 256 measured
// best for 24-bit photos: wider bands thrash the cache sets and the TLB).
constexpr int kBand = 16;
constexpr int kBlock = 256;

inline unsigned getPixel(const std::uint8_t* row, int x, int bpp) {
  switch (bpp) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15u;
    default: return row[x];
  }
}

inline void setPixel(std::uint8_t* row, int x, int bpp, unsigned v) {
  switch (bpp) {
    case 1: {
      const std::uint8_t mask = static_cast<std::uint8_t>(0x80u >> (x & 7));
      row[x >> 3] = static_cast<std::uint8_t>(v ? (row[x >> 3] | mask) : (row[x >> 3] & ~mask));
      break;
    }
    case 4: {
      std::uint8_t& b = row[x >> 1];
      b = (x & 1) ? static_cast<std::uint8_t>((b & 0xF0u) | (v & 15u))
                  : static_cast<std::uint8_t>((b & 0x0Fu) | ((v & 15u) << 4));
      break;
    }
    default: row[x] = static_cast<std::uint8_t>(v);
  }
}

template <int P>
inline void copyPixel(std::uint8_t* d, const std::uint8_t* s) {
  if constexpr (P == 1) {
    *d = *s;
  } else {
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
  }
}

// Quarter turn of byte-aligned pixels (P bytes each) for the source rows
// [y0, y1) and all columns, block by block.
template <int P>
void quarterBand(const PixelRows& src, const PixelRows& dst, bool clockwise, int y0, int y1) {
  const int W = src.width, H = src.height;
  const std::uint8_t* rows[kBand];
  for (int y = y0; y < y1; ++y) rows[y - y0] = src.row(y);
  const int n = y1 - y0;
  for (int x0 = 0; x0 < W; x0 += kBlock) {
    const int x1 = std::min(W, x0 + kBlock);
    for (int x = x0; x < x1; ++x) {
      const std::size_t sx = static_cast<std::size_t>(x) * P;
      // 24-bit pixels move as 4-byte words where the fourth byte is either
      // overwritten by the next pixel or lies inside the source row.
      const bool wide = P == 3 && x + 1 < W;
      if (clockwise) {
        // (x, y) -> (H - 1 - y, x): walking y downwards writes left to right.
        std::uint8_t* d = dst.row(x) + static_cast<std::size_t>(H - y1) * P;
        int k = n - 1;
        if (wide)
          for (; k > 0; --k, d += P) std::memcpy(d, rows[k] + sx, 4);
        for (; k >= 0; --k, d += P) copyPixel<P>(d, rows[k] + sx);
      } else {
        // (x, y) -> (y, W - 1 - x)
        std::uint8_t* d = dst.row(W - 1 - x) + static_cast<std::size_t>(y0) * P;
        int k = 0;
        if (wide)
          for (; k + 1 < n; ++k, d += P) std::memcpy(d, rows[k] + sx, 4);
        for (; k < n; ++k, d += P) copyPixel<P>(d, rows[k] + sx);
      }
    }
  }
}

void quarterBandBits(const PixelRows& src, const PixelRows& dst, bool clockwise, int y0, int y1) {
  const int W = src.width, H = src.height, bpp = src.bitsPerPixel;
  for (int x0 = 0; x0 < W; x0 += kBlock) {
    const int x1 = std::min(W, x0 + kBlock);
    for (int y = y0; y < y1; ++y) {
      const std::uint8_t* s = src.row(y);
      for (int x = x0; x < x1; ++x) {
        const unsigned v = getPixel(s, x, bpp);
        if (clockwise)
          setPixel(dst.row(x), H - 1 - y, bpp, v);
        else
          setPixel(dst.row(W - 1 - x), y, bpp, v);
      }
    }
  }
}

void halfTurnRow(const std::uint8_t* s, std::uint8_t* d, int W, int bpp) {
  switch (bpp) {
    case 24: {
      const std::uint8_t* p = s + static_cast<std::size_t>(W - 1) * 3;
      for (int x = 0; x < W; ++x, d += 3, p -= 3) copyPixel<3>(d, p);
      break;
    }
    case 8:
      for (int x = 0; x < W; ++x) d[x] = s[W - 1 - x];
      break;
    default:
      for (int x = 0; x < W; ++x) setPixel(d, x, bpp, getPixel(s, W - 1 - x, bpp));
  }
}

}  // namespace

void TurnRows(const PixelRows& src, const PixelRows& dst, int quarterTurns,
              void (*onRow)(void* context, int sourceRow), void* context) {
  if (src.empty() || dst.empty()) return;
  const int bpp = src.bitsPerPixel;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24) return;
  quarterTurns = ((quarterTurns % 4) + 4) % 4;
  if (quarterTurns == 0) {
    const std::size_t bytes = PixelBytesPerRow(src.width, bpp);
    for (int y = 0; y < src.height; ++y) {
      std::memcpy(dst.row(y), src.row(y), bytes);
      if (onRow) onRow(context, y);
    }
    return;
  }
  if (quarterTurns == 2) {
    for (int y = 0; y < src.height; ++y) {
      halfTurnRow(src.row(y), dst.row(src.height - 1 - y), src.width, bpp);
      if (onRow) onRow(context, y);
    }
    return;
  }
  const bool clockwise = quarterTurns == 1;
  for (int y0 = 0; y0 < src.height; y0 += kBand) {
    const int y1 = std::min(src.height, y0 + kBand);
    switch (bpp) {
      case 24: quarterBand<3>(src, dst, clockwise, y0, y1); break;
      case 8: quarterBand<1>(src, dst, clockwise, y0, y1); break;
      default: quarterBandBits(src, dst, clockwise, y0, y1);
    }
    if (onRow)
      for (int y = y0; y < y1; ++y) onRow(context, y);
  }
}

}  // namespace npl
