#include "imaging/transforms/quarter_turn.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define NPL_TURN_X86 1
#endif

namespace npl {

namespace {

// Quarter turns move every pixel to a different row, so their cost is the
// memory traffic, not the arithmetic. A band of 64 source rows is turned
// into 64-pixel pieces of every destination row (192 bytes, three cache
// lines, for 24-bit pixels), walking the destination rows in order; the
// band's source lines for the next columns and the next destination pieces
// are prefetched, as the hardware cannot follow 64 streams at once.
constexpr int kBand = 64;
static_assert(kBand % 8 == 0, "the tiles of 4 and 8 rows must fill a band");
constexpr int kSourceAhead24 = 192;  // bytes ahead in each source row
constexpr int kDestAhead24 = 16;     // destination rows (source columns) ahead
constexpr int kSourceAhead8 = 256;
constexpr int kDestAhead8 = 32;
// The portable pixel-by-pixel path keeps its own, smaller blocks.
constexpr int kPlainBand = 16;
constexpr int kPlainBlock = 256;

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

// Where source pixel (x, y) of a W x H picture lands.
struct Mapping {
  const PixelRows* src;
  const PixelRows* dst;
  bool clockwise;
  std::uint8_t* target(int x, int y, int P) const {
    // Clockwise (x, y) -> (H - 1 - y, x); otherwise (x, y) -> (y, W - 1 - x).
    return clockwise ? dst->row(x) + static_cast<std::ptrdiff_t>(src->height - 1 - y) * P
                     : dst->row(src->width - 1 - x) + static_cast<std::ptrdiff_t>(y) * P;
  }
};

// Pixel by pixel: the rows [y0, y1) x columns [x0, x1) of the source.
template <int P>
void turnRect(const Mapping& m, int x0, int x1, int y0, int y1) {
  for (int y = y0; y < y1; ++y) {
    const std::uint8_t* s = m.src->row(y) + static_cast<std::ptrdiff_t>(x0) * P;
    for (int x = x0; x < x1; ++x, s += P) copyPixel<P>(m.target(x, y, P), s);
  }
}

// Portable quarter turn of byte-aligned pixels for the source rows [y0, y1):
// every destination row takes its piece of a sub-band in one sequential run.
template <int P>
void quarterBandPlain(const Mapping& m, int y0, int y1) {
  const int W = m.src->width;
  for (int b0 = y0; b0 < y1; b0 += kPlainBand) {
    const int b1 = std::min(y1, b0 + kPlainBand);
    const std::uint8_t* rows[kPlainBand];
    for (int y = b0; y < b1; ++y) rows[y - b0] = m.src->row(y);
    const int n = b1 - b0;
    for (int x0 = 0; x0 < W; x0 += kPlainBlock) {
      const int x1 = std::min(W, x0 + kPlainBlock);
      for (int x = x0; x < x1; ++x) {
        const std::size_t sx = static_cast<std::size_t>(x) * P;
        // 24-bit pixels move as 4-byte words where the fourth byte is either
        // overwritten by the next pixel or lies inside the source row.
        const bool wide = P == 3 && x + 1 < W;
        if (m.clockwise) {
          std::uint8_t* d = m.target(x, b1 - 1, P);
          int k = n - 1;
          if (wide)
            for (; k > 0; --k, d += P) std::memcpy(d, rows[k] + sx, 4);
          for (; k >= 0; --k, d += P) copyPixel<P>(d, rows[k] + sx);
        } else {
          std::uint8_t* d = m.target(x, b0, P);
          int k = 0;
          if (wide)
            for (; k + 1 < n; ++k, d += P) std::memcpy(d, rows[k] + sx, 4);
          for (; k < n; ++k, d += P) copyPixel<P>(d, rows[k] + sx);
        }
      }
    }
  }
}

#if defined(NPL_TURN_X86)

// --- 8-bit pixels: 8 x 8 byte tiles, transposed with SSE2 unpacks ------------

inline __m128i load8(const std::uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline void storeLow8(std::uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
inline void storeHigh8(std::uint8_t* p, __m128i v) { storeLow8(p, _mm_unpackhi_epi64(v, v)); }

// Always inlined: GCC takes a small helper of nothing but prefetches for a
// function without effects and drops its calls.
__attribute__((always_inline)) inline void prefetch(const std::uint8_t* p) {
  _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T0);
}
// The cache lines of the `bytes` bytes from p.
__attribute__((always_inline)) inline void prefetchPiece(const std::uint8_t* p, int bytes) {
  for (int k = 0; k < bytes; k += 64) prefetch(p + k);
  if (bytes > 0) prefetch(p + bytes - 1);
}

// Source rows s[0..7] (8 pixels each, from byte x) -> destination rows
// d[0..7]: d[j] receives column j of the tile, in the order of s.
inline void tile8x8(const std::uint8_t* const s[8], std::size_t x, std::uint8_t* const d[8]) {
  const __m128i t0 = _mm_unpacklo_epi8(load8(s[0] + x), load8(s[1] + x));
  const __m128i t1 = _mm_unpacklo_epi8(load8(s[2] + x), load8(s[3] + x));
  const __m128i t2 = _mm_unpacklo_epi8(load8(s[4] + x), load8(s[5] + x));
  const __m128i t3 = _mm_unpacklo_epi8(load8(s[6] + x), load8(s[7] + x));
  const __m128i u0 = _mm_unpacklo_epi16(t0, t1), u1 = _mm_unpackhi_epi16(t0, t1);
  const __m128i u2 = _mm_unpacklo_epi16(t2, t3), u3 = _mm_unpackhi_epi16(t2, t3);
  const __m128i v0 = _mm_unpacklo_epi32(u0, u2), v1 = _mm_unpackhi_epi32(u0, u2);
  const __m128i v2 = _mm_unpacklo_epi32(u1, u3), v3 = _mm_unpackhi_epi32(u1, u3);
  storeLow8(d[0], v0);
  storeHigh8(d[1], v0);
  storeLow8(d[2], v1);
  storeHigh8(d[3], v1);
  storeLow8(d[4], v2);
  storeHigh8(d[5], v2);
  storeLow8(d[6], v3);
  storeHigh8(d[7], v3);
}

// The band's full groups of 8 rows and 8 columns go through tiles; the
// right-hand columns and the rows of a short last band pixel by pixel.
void quarterBand8Sse2(const Mapping& m, int y0, int y1) {
  const int W = m.src->width;
  const int groups = (y1 - y0) / 8;
  const int W8 = W & ~7;
  if (groups == 0 || W8 == 0) return turnRect<1>(m, 0, W, y0, y1);
  const std::size_t rowBytes = static_cast<std::size_t>(W);
  // Source rows in the order their pixels appear along a destination row.
  const std::uint8_t* rows[kBand];
  for (int i = 0; i < 8 * groups; ++i) rows[i] = m.src->row(m.clockwise ? y0 + 8 * groups - 1 - i : y0 + i);
  const int yFirst = m.clockwise ? y0 + 8 * groups - 1 : y0;
  const std::ptrdiff_t dstStep = m.clockwise ? m.dst->stride : -m.dst->stride;  // to the next column's row
  for (int x = 0; x < W8; x += 8) {
    const std::size_t sx = static_cast<std::size_t>(x);
    if ((x & 63) == 0 && sx + kSourceAhead8 < rowBytes)
      for (int i = 0; i < 8 * groups; ++i) prefetch(rows[i] + sx + kSourceAhead8);
    if (x + kDestAhead8 < W8) {
      const std::uint8_t* pd = m.target(x + kDestAhead8, yFirst, 1);
      for (int j = 0; j < 8; ++j, pd += dstStep) prefetchPiece(pd, 8 * groups);
    }
    std::uint8_t* d0 = m.target(x, yFirst, 1);
    for (int g = 0; g < groups; ++g, d0 += 8) {
      std::uint8_t* d[8];
      for (int j = 0; j < 8; ++j) d[j] = d0 + j * dstStep;
      tile8x8(rows + 8 * g, sx, d);
    }
  }
  turnRect<1>(m, W8, W, y0, y0 + 8 * groups);
  turnRect<1>(m, 0, W, y0 + 8 * groups, y1);
}

// --- 24-bit pixels: 4 x 4 pixel tiles, widened to 32 bits and transposed ----

__attribute__((target("ssse3"))) inline __m128i load12(const std::uint8_t* p, bool wide) {
  if (wide) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  std::uint32_t hi;
  std::memcpy(&hi, p + 8, 4);
  return _mm_unpacklo_epi64(load8(p), _mm_cvtsi32_si128(static_cast<int>(hi)));
}

__attribute__((target("ssse3"))) inline void store12(std::uint8_t* p, __m128i v) {
  storeLow8(p, v);
  const std::uint32_t hi = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(v, 8)));
  std::memcpy(p + 8, &hi, 4);
}

// As the 8-bit band, with tiles of 4 x 4 pixels: each source piece of 4
// pixels is widened to 4 words (SSSE3 byte shuffle), the 4 x 4 words are
// transposed, and each column is narrowed back to 12 bytes.
__attribute__((target("ssse3"))) void quarterBand24Ssse3(const Mapping& m, int y0, int y1) {
  const int W = m.src->width;
  const int groups = (y1 - y0) / 4;
  const int W4 = W & ~3;
  if (groups == 0 || W4 == 0) return turnRect<3>(m, 0, W, y0, y1);
  const std::size_t rowBytes = static_cast<std::size_t>(W) * 3;
  // Up to this column a 16-byte load stays inside the row's pixels.
  const int xWide = W - 6;
  const __m128i widen = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i narrow = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const std::uint8_t* rows[kBand];
  for (int i = 0; i < 4 * groups; ++i) rows[i] = m.src->row(m.clockwise ? y0 + 4 * groups - 1 - i : y0 + i);
  const int yFirst = m.clockwise ? y0 + 4 * groups - 1 : y0;
  const std::ptrdiff_t dstStep = m.clockwise ? m.dst->stride : -m.dst->stride;
  for (int x = 0; x < W4; x += 4) {
    const std::size_t sx = static_cast<std::size_t>(x) * 3;
    const bool wide = x <= xWide;
    if ((x & 15) == 0 && sx + kSourceAhead24 < rowBytes)
      for (int i = 0; i < 4 * groups; ++i) prefetch(rows[i] + sx + kSourceAhead24);
    if (x + kDestAhead24 < W4) {
      const std::uint8_t* pd = m.target(x + kDestAhead24, yFirst, 3);
      for (int j = 0; j < 4; ++j, pd += dstStep) prefetchPiece(pd, 12 * groups);
    }
    std::uint8_t* d = m.target(x, yFirst, 3);
    for (int g = 0; g < groups; ++g, d += 12) {
      const std::uint8_t* const* r = rows + 4 * g;
      const __m128i r0 = _mm_shuffle_epi8(load12(r[0] + sx, wide), widen);
      const __m128i r1 = _mm_shuffle_epi8(load12(r[1] + sx, wide), widen);
      const __m128i r2 = _mm_shuffle_epi8(load12(r[2] + sx, wide), widen);
      const __m128i r3 = _mm_shuffle_epi8(load12(r[3] + sx, wide), widen);
      const __m128i t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpacklo_epi32(r2, r3);
      const __m128i t2 = _mm_unpackhi_epi32(r0, r1), t3 = _mm_unpackhi_epi32(r2, r3);
      store12(d, _mm_shuffle_epi8(_mm_unpacklo_epi64(t0, t1), narrow));
      store12(d + dstStep, _mm_shuffle_epi8(_mm_unpackhi_epi64(t0, t1), narrow));
      store12(d + 2 * dstStep, _mm_shuffle_epi8(_mm_unpacklo_epi64(t2, t3), narrow));
      store12(d + 3 * dstStep, _mm_shuffle_epi8(_mm_unpackhi_epi64(t2, t3), narrow));
    }
  }
  turnRect<3>(m, W4, W, y0, y0 + 4 * groups);
  turnRect<3>(m, 0, W, y0 + 4 * groups, y1);
}

bool haveSsse3() {
  static const bool yes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
  }();
  return yes;
}

#endif  // NPL_TURN_X86

void quarterBand24(const Mapping& m, int y0, int y1, bool portable) {
#if defined(NPL_TURN_X86)
  if (!portable && haveSsse3()) return quarterBand24Ssse3(m, y0, y1);
#endif
  (void)portable;
  quarterBandPlain<3>(m, y0, y1);
}

void quarterBand8(const Mapping& m, int y0, int y1, bool portable) {
#if defined(NPL_TURN_X86)
  if (!portable) return quarterBand8Sse2(m, y0, y1);
#endif
  (void)portable;
  quarterBandPlain<1>(m, y0, y1);
}

void quarterBandBits(const PixelRows& src, const PixelRows& dst, bool clockwise, int y0, int y1) {
  const int W = src.width, H = src.height, bpp = src.bitsPerPixel;
  for (int x0 = 0; x0 < W; x0 += kPlainBlock) {
    const int x1 = std::min(W, x0 + kPlainBlock);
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

void turnRows(const PixelRows& src, const PixelRows& dst, int quarterTurns,
              void (*onRow)(void* context, int sourceRow), void* context, bool portable) {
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
  const Mapping m{&src, &dst, quarterTurns == 1};
  for (int y0 = 0; y0 < src.height; y0 += kBand) {
    const int y1 = std::min(src.height, y0 + kBand);
    switch (bpp) {
      case 24: quarterBand24(m, y0, y1, portable); break;
      case 8: quarterBand8(m, y0, y1, portable); break;
      default: quarterBandBits(src, dst, m.clockwise, y0, y1);
    }
    if (onRow)
      for (int y = y0; y < y1; ++y) onRow(context, y);
  }
}

}  // namespace

void TurnRows(const PixelRows& src, const PixelRows& dst, int quarterTurns,
              void (*onRow)(void* context, int sourceRow), void* context) {
  turnRows(src, dst, quarterTurns, onRow, context, false);
}

void TurnRowsPortable(const PixelRows& src, const PixelRows& dst, int quarterTurns) {
  turnRows(src, dst, quarterTurns, nullptr, nullptr, true);
}

}  // namespace npl
