#include "imaging/transforms/stretch.h"

#include <algorithm>
#include <cstring>
#include <vector>

// SSE2 is part of every x86-64 processor; the SSSE3 kernels are chosen at
// run time.
#if defined(__SSE2__)
#define NPL_STRETCH_SSE2 1
#include <emmintrin.h>
#include <tmmintrin.h>
#include <xmmintrin.h>
#else
#define NPL_STRETCH_SSE2 0
#endif

namespace npl {

namespace {

// Source index under the centre of each destination index.
std::vector<int> centreMap(int srcCount, int dstCount) {
  std::vector<int> map(static_cast<std::size_t>(dstCount));
  const std::int64_t s = srcCount, d = dstCount;
  for (std::int64_t i = 0; i < d; ++i) {
    std::int64_t j = ((2 * i + 1) * s) / (2 * d);
    map[static_cast<std::size_t>(i)] = static_cast<int>(std::min<std::int64_t>(j, s - 1));
  }
  return map;
}

void nearestRow8(const std::uint8_t* s, std::uint8_t* d, const int* map, int dw) {
  for (int x = 0; x < dw; ++x) d[x] = s[map[x]];
}

void nearestRow24(const std::uint8_t* s, std::uint8_t* d, const int* byteMap, int dw) {
  for (int x = 0; x < dw; ++x, d += 3) {
    const std::uint8_t* p = s + byteMap[x];
    d[0] = p[0];
    d[1] = p[1];
    d[2] = p[2];
  }
}

void nearestRow1(const std::uint8_t* s, std::uint8_t* d, const int* map, int dw) {
  for (int x = 0; x < dw; x += 8) {
    const int n = std::min(8, dw - x);
    unsigned b = 0;
    for (int k = 0; k < n; ++k) {
      const int sx = map[x + k];
      b |= ((s[sx >> 3] >> (7 - (sx & 7))) & 1u) << (7 - k);
    }
    d[x >> 3] = static_cast<std::uint8_t>(b);
  }
}

void nearestRow4(const std::uint8_t* s, std::uint8_t* d, const int* map, int dw) {
  for (int x = 0; x < dw; x += 2) {
    const int sx0 = map[x];
    unsigned hi = (s[sx0 >> 1] >> ((sx0 & 1) ? 0 : 4)) & 15u;
    unsigned lo = 0;
    if (x + 1 < dw) {
      const int sx1 = map[x + 1];
      lo = (s[sx1 >> 1] >> ((sx1 & 1) ? 0 : 4)) & 15u;
    }
    d[x >> 1] = static_cast<std::uint8_t>((hi << 4) | lo);
  }
}

// Coverage weights of one axis: destination index i covers the source
// interval [i*s/d, (i+1)*s/d). Weights are in 1/256 and add up to exactly
// 256 per destination index (cumulative rounding), so flat colours stay flat.
struct AreaWeights {
  std::vector<int> first;           // index into entries, per destination index
  std::vector<int> count;           // entries per destination index
  std::vector<int> source;          // source index per entry
  std::vector<std::uint16_t> weight;
};

AreaWeights areaWeights(int srcCount, int dstCount) {
  AreaWeights w;
  w.first.resize(static_cast<std::size_t>(dstCount));
  w.count.resize(static_cast<std::size_t>(dstCount));
  const std::int64_t s = srcCount, d = dstCount;
  for (std::int64_t i = 0; i < d; ++i) {
    const std::int64_t a = i * s, b = (i + 1) * s;  // in units of 1/d source pixel
    const std::int64_t j0 = a / d, j1 = (b + d - 1) / d;
    w.first[static_cast<std::size_t>(i)] = static_cast<int>(w.source.size());
    std::int64_t previous = 0;
    for (std::int64_t j = j0; j < j1 && j < s; ++j) {
      const std::int64_t covered = std::min((j + 1) * d, b) - a;
      const std::int64_t cumulative = (covered * 256 + s / 2) / s;
      const std::int64_t wt = cumulative - previous;
      previous = cumulative;
      if (wt <= 0) continue;
      w.source.push_back(static_cast<int>(j));
      w.weight.push_back(static_cast<std::uint16_t>(wt));
    }
    w.count[static_cast<std::size_t>(i)] =
        static_cast<int>(w.source.size()) - w.first[static_cast<std::size_t>(i)];
  }
  return w;
}

// The exact result of every path is (sum of wx * wy * source + 32768) >> 16
// over the covered source pixels. All sums are exact integers, so the order
// of the passes is free: vertical first into a row of 16-bit sums (at most
// 255 * 256), then horizontal in 32 bits. The row sums are kept offset by
// 0x8000, i.e. as signed 16-bit values, so that the vector kernel can
// multiply them with pmaddwd; the offset adds exactly 256 * 0x8000 to every
// horizontal sum, because the weights of each destination pixel add up to
// 256.
constexpr std::uint16_t kSumOffset = 0x8000;
constexpr std::uint32_t kRoundAndOffset = 32768u + 256u * 32768u;

// Horizontal weights of every destination pixel over a contiguous window of
// source pixels, the same number of taps for all (padded with zero weights,
// rounded up to pairs), as the vector kernel reads them: per pixel and pair
// of taps t, t + 1 eight 16-bit lanes w_t, w_t+1, w_t, w_t+1, w_t, w_t+1, 0, 0.
struct HorizontalTaps {
  int pairs = 0;
  std::vector<int> start;            // first source element (3 * pixel), per destination pixel
  std::vector<std::int16_t> lanes;   // 8 per pixel and pair
  int weight(std::size_t x, int t) const {
    return lanes[(x * static_cast<std::size_t>(pairs) + static_cast<std::size_t>(t / 2)) * 8 +
                 static_cast<std::size_t>(t & 1)];
  }
};

HorizontalTaps horizontalTaps(const AreaWeights& w, int dstCount) {
  HorizontalTaps h;
  int taps = 1;
  for (int x = 0; x < dstCount; ++x) {
    const std::size_t f = static_cast<std::size_t>(w.first[static_cast<std::size_t>(x)]);
    const int c = w.count[static_cast<std::size_t>(x)];
    taps = std::max(taps, w.source[f + static_cast<std::size_t>(c) - 1] - w.source[f] + 1);
  }
  h.pairs = (taps + 1) / 2;
  // Padded to whole groups of four pixels (zero weights at source 0).
  const std::size_t padded = (static_cast<std::size_t>(dstCount) + 3) & ~std::size_t(3);
  h.start.assign(padded, 0);
  h.lanes.assign(padded * static_cast<std::size_t>(h.pairs) * 8, 0);
  for (int x = 0; x < dstCount; ++x) {
    const std::size_t f = static_cast<std::size_t>(w.first[static_cast<std::size_t>(x)]);
    const int c = w.count[static_cast<std::size_t>(x)];
    const int j0 = w.source[f];
    h.start[static_cast<std::size_t>(x)] = 3 * j0;
    for (int e = 0; e < c; ++e) {
      const int t = w.source[f + static_cast<std::size_t>(e)] - j0;
      const std::int16_t v = static_cast<std::int16_t>(w.weight[f + static_cast<std::size_t>(e)]);
      std::int16_t* lane = &h.lanes[(static_cast<std::size_t>(x) * static_cast<std::size_t>(h.pairs) +
                                     static_cast<std::size_t>(t / 2)) * 8];
      for (int k = 0; k < 3; ++k) lane[2 * k + (t & 1)] = v;
    }
  }
  return h;
}

// Elements the vector kernel may read past the last source pixel of a row
// of sums (the padded taps of the last pixels; their weights are zero).
std::size_t sumRowSlack(const HorizontalTaps& h) { return static_cast<std::size_t>(6 * h.pairs + 8); }

#if NPL_STRETCH_SSE2
inline void prefetch(const std::uint8_t* p) { _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T0); }
#endif

// a[k] = offset + sum of w_e * rows_e[k] over M rows (a[k] itself in place
// of the offset when the chunk is not the first), while the rows the next
// call needs are asked for ahead of time.
template <int M>
void verticalChunk(const std::uint8_t* const* r, const std::uint16_t* wt, bool first, std::uint16_t* a,
                   std::size_t n, const std::uint8_t* const* ahead, int prefetches) {
  std::size_t k = 0;
#if NPL_STRETCH_SSE2
  const __m128i zero = _mm_setzero_si128();
  __m128i wv[M];
  for (int e = 0; e < M; ++e) wv[e] = _mm_set1_epi16(static_cast<short>(wt[e]));
  for (; k + 16 <= n; k += 16) {
    for (int i = 0; i < prefetches; ++i) prefetch(ahead[i] + k);
    __m128i lo, hi;
    if (first) {
      lo = hi = _mm_set1_epi16(static_cast<short>(kSumOffset));
    } else {
      lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
      hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k + 8));
    }
    for (int e = 0; e < M; ++e) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r[e] + k));
      lo = _mm_add_epi16(lo, _mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), wv[e]));
      hi = _mm_add_epi16(hi, _mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), wv[e]));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(a + k), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(a + k + 8), hi);
  }
#else
  (void)ahead;
  (void)prefetches;
#endif
  for (; k < n; ++k) {
    unsigned sum = first ? kSumOffset : a[k];
    for (int e = 0; e < M; ++e) sum += static_cast<unsigned>(wt[e]) * r[e][k];
    a[k] = static_cast<std::uint16_t>(sum);
  }
}

// The vertical pass of one destination row over its cnt source rows, four
// at a time.
void verticalSums(const std::uint8_t* const* rows, const std::uint16_t* w, int cnt, std::uint16_t* a,
                  std::size_t n, const std::uint8_t* const* ahead, int aheadCount) {
  for (int e0 = 0; e0 < cnt; e0 += 4) {
    const bool first = e0 == 0;
    const int prefetches = first ? aheadCount : 0;
    switch (std::min(4, cnt - e0)) {
      case 1: verticalChunk<1>(rows + e0, w + e0, first, a, n, ahead, prefetches); break;
      case 2: verticalChunk<2>(rows + e0, w + e0, first, a, n, ahead, prefetches); break;
      case 3: verticalChunk<3>(rows + e0, w + e0, first, a, n, ahead, prefetches); break;
      default: verticalChunk<4>(rows + e0, w + e0, first, a, n, ahead, prefetches); break;
    }
  }
}

// One destination row from a row of offset sums, one pixel at a time.
void horizontalPortable(const std::uint16_t* a, const HorizontalTaps& h, std::uint8_t* d, int dw) {
  const int taps = 2 * h.pairs;
  for (int x = 0; x < dw; ++x, d += 3) {
    const std::uint16_t* p = a + h.start[static_cast<std::size_t>(x)];
    std::uint32_t b = 0, g = 0, r = 0;
    for (int t = 0; t < taps; ++t, p += 3) {
      const std::uint32_t w = static_cast<std::uint32_t>(h.weight(static_cast<std::size_t>(x), t));
      b += w * static_cast<std::uint16_t>(p[0] ^ kSumOffset);
      g += w * static_cast<std::uint16_t>(p[1] ^ kSumOffset);
      r += w * static_cast<std::uint16_t>(p[2] ^ kSumOffset);
    }
    d[0] = static_cast<std::uint8_t>((b + 32768u) >> 16);
    d[1] = static_cast<std::uint8_t>((g + 32768u) >> 16);
    d[2] = static_cast<std::uint8_t>((r + 32768u) >> 16);
  }
}

#if NPL_STRETCH_SSE2
__attribute__((target("ssse3"))) inline __m128i tapPair(const std::uint16_t* p, const std::int16_t* w,
                                                        __m128i pairUp) {
  return _mm_madd_epi16(_mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), pairUp),
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(w)));
}

// Four destination pixels at a time: each pair of taps is one unaligned load
// of eight sums, a shuffle that puts the same channel of both taps side by
// side, and a pmaddwd with the pair's weights. Pairs is a constant for the
// common one or two pairs (enlarging; down to a third), 0 for any number.
template <int Pairs>
__attribute__((target("ssse3"))) void horizontalSsse3(const std::uint16_t* a, const HorizontalTaps& h,
                                                      std::uint8_t* d, int dw) {
  const __m128i pairUp = _mm_setr_epi8(0, 1, 6, 7, 2, 3, 8, 9, 4, 5, 10, 11, -1, -1, -1, -1);
  const __m128i compact = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m128i offset = _mm_set1_epi32(static_cast<int>(kRoundAndOffset));
  const int pairs = Pairs > 0 ? Pairs : h.pairs;
  const int* start = h.start.data();
  const std::int16_t* lanes = h.lanes.data();
  for (int x = 0; x < dw; x += 4, d += 12) {
    __m128i px[4];
    for (int i = 0; i < 4; ++i) {
      const std::uint16_t* p = a + start[x + i];
      const std::int16_t* w = lanes + static_cast<std::size_t>(x + i) * static_cast<std::size_t>(pairs) * 8;
      __m128i s = tapPair(p, w, pairUp);
      for (int q = 1; q < pairs; ++q) s = _mm_add_epi32(s, tapPair(p + 6 * q, w + 8 * q, pairUp));
      px[i] = _mm_srli_epi32(_mm_add_epi32(s, offset), 16);
    }
    const __m128i v = _mm_shuffle_epi8(
        _mm_packus_epi16(_mm_packs_epi32(px[0], px[1]), _mm_packs_epi32(px[2], px[3])), compact);
    if (x + 4 <= dw) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(d), v);
      const std::uint32_t last = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(v, 8)));
      std::memcpy(d + 8, &last, 4);
    } else {
      alignas(16) std::uint8_t tail[16];
      _mm_store_si128(reinterpret_cast<__m128i*>(tail), v);
      std::memcpy(d, tail, static_cast<std::size_t>(3 * (dw - x)));
    }
  }
}

void horizontalVector(const std::uint16_t* a, const HorizontalTaps& h, std::uint8_t* d, int dw) {
  switch (h.pairs) {
    case 1: horizontalSsse3<1>(a, h, d, dw); break;
    case 2: horizontalSsse3<2>(a, h, d, dw); break;
    default: horizontalSsse3<0>(a, h, d, dw); break;
  }
}

// Rounded 2 x 2 means (r0[k] + r1[k] + r0[k+3] + r1[k+3] + 2) >> 2 of 16 byte
// positions, exactly, from byte averages: the average of the two vertical
// averages rounds up once too often exactly when they differ in their lowest
// bit and one of the two vertical sums is odd.
inline __m128i mean2x2(const std::uint8_t* r0, const std::uint8_t* r1) {
  const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0));
  const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1));
  const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + 3));
  const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + 3));
  const __m128i va = _mm_avg_epu8(a0, a1), vb = _mm_avg_epu8(b0, b1);
  const __m128i odd = _mm_or_si128(_mm_xor_si128(a0, a1), _mm_xor_si128(b0, b1));
  const __m128i fix = _mm_and_si128(_mm_and_si128(_mm_xor_si128(va, vb), odd), _mm_set1_epi8(1));
  return _mm_sub_epi8(_mm_avg_epu8(va, vb), fix);
}
#endif

inline void halvePixel(const std::uint8_t* r0, const std::uint8_t* r1, std::uint8_t* d) {
  for (int c = 0; c < 3; ++c)
    d[c] = static_cast<std::uint8_t>((static_cast<unsigned>(r0[c]) + r1[c] + r0[c + 3] + r1[c + 3] + 2u) >> 2);
}

// Exact halving of one row pair: each destination pixel is the rounded mean
// of a 2 x 2 block, (sum + 2) / 4, which is what the weights (128, 128) give.
// Blocks of eight destination pixels (48 source bytes per row); the loads of
// a block reach three bytes into the next one, hence x + 9 <= dw.
void halveRowsPortable(const std::uint8_t* r0, const std::uint8_t* r1, std::uint8_t* d, int dw,
                       std::ptrdiff_t ahead) {
  int x = 0;
#if NPL_STRETCH_SSE2
  for (; x + 9 <= dw; x += 8) {
    prefetch(r0 + 6 * x + ahead);
    prefetch(r1 + 6 * x + ahead);
    alignas(16) std::uint8_t m[48];
    for (int j = 0; j < 3; ++j)
      _mm_store_si128(reinterpret_cast<__m128i*>(m + 16 * j), mean2x2(r0 + 6 * x + 16 * j, r1 + 6 * x + 16 * j));
    std::uint8_t* o = d + 3 * x;
    for (int i = 0; i < 7; ++i) std::memcpy(o + 3 * i, m + 6 * i, 4);  // 4th byte is overwritten next
    std::memcpy(o + 21, m + 42, 3);
  }
#else
  (void)ahead;
#endif
  for (; x < dw; ++x) halvePixel(r0 + 6 * x, r1 + 6 * x, d + 3 * x);
}

#if NPL_STRETCH_SSE2
__attribute__((target("ssse3"))) void halveRowsSsse3(const std::uint8_t* r0, const std::uint8_t* r1,
                                                     std::uint8_t* d, int dw, std::ptrdiff_t ahead) {
  // Byte positions k with k mod 6 < 3 are the even source pixels, i.e. the
  // results; four shuffles gather the 24 of a block.
  const __m128i m0 = _mm_setr_epi8(0, 1, 2, 6, 7, 8, 12, 13, 14, -1, -1, -1, -1, -1, -1, -1);
  const __m128i m1 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 3, 4, 8, 9, 10, 14);
  const __m128i m2 = _mm_setr_epi8(15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i m3 = _mm_setr_epi8(-1, 0, 4, 5, 6, 10, 11, 12, -1, -1, -1, -1, -1, -1, -1, -1);
  int x = 0;
  for (; x + 9 <= dw; x += 8) {
    const std::uint8_t* p0 = r0 + 6 * x;
    const std::uint8_t* p1 = r1 + 6 * x;
    prefetch(p0 + ahead);
    prefetch(p1 + ahead);
    const __m128i t0 = mean2x2(p0, p1), t1 = mean2x2(p0 + 16, p1 + 16), t2 = mean2x2(p0 + 32, p1 + 32);
    const __m128i lo = _mm_or_si128(_mm_shuffle_epi8(t0, m0), _mm_shuffle_epi8(t1, m1));
    const __m128i hi = _mm_or_si128(_mm_shuffle_epi8(t1, m2), _mm_shuffle_epi8(t2, m3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * x), lo);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 3 * x + 16), hi);
  }
  for (; x < dw; ++x) halvePixel(r0 + 6 * x, r1 + 6 * x, d + 3 * x);
}

bool haveSsse3() {
  static const bool have = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
  }();
  return have;
}
#endif

// Rows of the same size: every weight is 256 on one pixel, so the result is
// the source itself (a reduced JPEG decode that already has the target size).
void copyRows(const PixelRows& src, const PixelRows& dst) {
  const std::size_t rowBytes = PixelBytesPerRow(dst.width, dst.bitsPerPixel);
  for (int y = 0; y < dst.height; ++y) std::memcpy(dst.row(y), src.row(y), rowBytes);
}

void areaAverage(const PixelRows& src, const PixelRows& dst, bool vectorKernels) {
  const int dw = dst.width;
  if (src.width == dw && src.height == dst.height) {
    copyRows(src, dst);
    return;
  }
#if NPL_STRETCH_SSE2
  const bool ssse3 = vectorKernels && haveSsse3();
#else
  [[maybe_unused]] const bool ssse3 = false;
  (void)vectorKernels;
#endif
  if (src.width == 2 * dw && src.height == 2 * dst.height) {
    for (int y = 0; y < dst.height; ++y) {
      // The same place in the next row pair, asked for ahead of time: the
      // hardware's own prefetching falls behind on two rows at once.
      const std::ptrdiff_t ahead = y + 1 < dst.height ? 2 * src.stride : 0;
#if NPL_STRETCH_SSE2
      if (ssse3) {
        halveRowsSsse3(src.row(2 * y), src.row(2 * y + 1), dst.row(y), dw, ahead);
        continue;
      }
#endif
      halveRowsPortable(src.row(2 * y), src.row(2 * y + 1), dst.row(y), dw, ahead);
    }
    return;
  }
  const AreaWeights wy = areaWeights(src.height, dst.height);
  const HorizontalTaps hx = horizontalTaps(areaWeights(src.width, dw), dw);
  const std::size_t n = static_cast<std::size_t>(src.width) * 3;
  std::vector<std::uint16_t> acc(n + sumRowSlack(hx), 0);
  std::vector<const std::uint8_t*> rows;
  const std::size_t rowBytes = static_cast<std::size_t>(dw) * 3;
  for (int y = 0; y < dst.height; ++y) {
    const std::size_t first = static_cast<std::size_t>(wy.first[static_cast<std::size_t>(y)]);
    const int cnt = wy.count[static_cast<std::size_t>(y)];
    std::uint8_t* d = dst.row(y);
    // Enlarging: a row with the same source rows and weights as the one
    // before it is the same row.
    if (y > 0) {
      const std::size_t pf = static_cast<std::size_t>(wy.first[static_cast<std::size_t>(y) - 1]);
      if (wy.count[static_cast<std::size_t>(y) - 1] == cnt &&
          std::equal(wy.source.begin() + static_cast<std::ptrdiff_t>(pf),
                     wy.source.begin() + static_cast<std::ptrdiff_t>(pf) + cnt,
                     wy.source.begin() + static_cast<std::ptrdiff_t>(first)) &&
          std::equal(wy.weight.begin() + static_cast<std::ptrdiff_t>(pf),
                     wy.weight.begin() + static_cast<std::ptrdiff_t>(pf) + cnt,
                     wy.weight.begin() + static_cast<std::ptrdiff_t>(first))) {
        std::memcpy(d, dst.row(y - 1), rowBytes);
        continue;
      }
    }
    rows.resize(static_cast<std::size_t>(cnt));
    for (int e = 0; e < cnt; ++e) rows[static_cast<std::size_t>(e)] = src.row(wy.source[first + static_cast<std::size_t>(e)]);
    // Source rows of the next destination row that this one does not read.
    const std::uint8_t* ahead[4];
    int aheadCount = 0;
    if (y + 1 < dst.height) {
      const std::size_t nf = static_cast<std::size_t>(wy.first[static_cast<std::size_t>(y) + 1]);
      const int nc = wy.count[static_cast<std::size_t>(y) + 1];
      const int last = wy.source[first + static_cast<std::size_t>(cnt) - 1];
      for (int e = 0; e < nc && aheadCount < 4; ++e)
        if (wy.source[nf + static_cast<std::size_t>(e)] > last)
          ahead[aheadCount++] = src.row(wy.source[nf + static_cast<std::size_t>(e)]);
    }
    verticalSums(rows.data(), wy.weight.data() + first, cnt, acc.data(), n, ahead, aheadCount);
#if NPL_STRETCH_SSE2
    if (ssse3) {
      horizontalVector(acc.data(), hx, d, dw);
      continue;
    }
#endif
    horizontalPortable(acc.data(), hx, d, dw);
  }
}

}  // namespace

void StretchNearest(const PixelRows& src, const PixelRows& dst) {
  if (src.empty() || dst.empty()) return;
  const int bpp = src.bitsPerPixel;
  std::vector<int> xmap = centreMap(src.width, dst.width);
  const std::vector<int> ymap = centreMap(src.height, dst.height);
  if (bpp == 24)
    for (int& v : xmap) v *= 3;
  const std::size_t rowBytes = PixelBytesPerRow(dst.width, bpp);
  for (int y = 0; y < dst.height; ++y) {
    std::uint8_t* d = dst.row(y);
    if (y > 0 && ymap[static_cast<std::size_t>(y)] == ymap[static_cast<std::size_t>(y) - 1]) {
      std::memcpy(d, dst.row(y - 1), rowBytes);  // enlarging: repeat the row just made
      continue;
    }
    const std::uint8_t* s = src.row(ymap[static_cast<std::size_t>(y)]);
    switch (bpp) {
      case 24: nearestRow24(s, d, xmap.data(), dst.width); break;
      case 8: nearestRow8(s, d, xmap.data(), dst.width); break;
      case 4: nearestRow4(s, d, xmap.data(), dst.width); break;
      case 1: nearestRow1(s, d, xmap.data(), dst.width); break;
      default: return;
    }
  }
}

void StretchAreaAverage(const PixelRows& src, const PixelRows& dst) {
  if (src.empty() || dst.empty()) return;
  if (src.bitsPerPixel != 24 || dst.bitsPerPixel != 24) {
    StretchNearest(src, dst);
    return;
  }
  areaAverage(src, dst, true);
}

void StretchAreaAverageBaseline(const PixelRows& src, const PixelRows& dst) {
  if (src.empty() || dst.empty()) return;
  if (src.bitsPerPixel != 24 || dst.bitsPerPixel != 24) {
    StretchNearest(src, dst);
    return;
  }
  areaAverage(src, dst, false);
}

void StretchRows(const PixelRows& src, const PixelRows& dst, StretchMode mode) {
  if (mode == StretchMode::Halftone && src.bitsPerPixel == 24 && dst.bitsPerPixel == 24)
    StretchAreaAverage(src, dst);
  else
    StretchNearest(src, dst);
}

void StretchDibBits(const std::uint8_t* srcBits, std::ptrdiff_t srcRowSize, int srcWidth,
                    int srcHeight, std::uint8_t* dstBits, std::ptrdiff_t dstRowSize,
                    int dstWidth, int dstHeight, int bitsPerPixel, StretchMode mode) {
  if (!srcBits || !dstBits) return;
  // The source is only read; the view type is shared with destinations.
  const PixelRows s = PixelRows::bottomUp(const_cast<std::uint8_t*>(srcBits), srcRowSize, srcWidth,
                                          srcHeight, bitsPerPixel);
  const PixelRows d = PixelRows::bottomUp(dstBits, dstRowSize, dstWidth, dstHeight, bitsPerPixel);
  StretchRows(s, d, mode);
}

StretchMode ScalingStretchMode(int srcWidth, int srcHeight, int bitsPerPixel) {
  const std::int64_t pixels = static_cast<std::int64_t>(srcWidth) * srcHeight;
  return bitsPerPixel == 24 && pixels > 1024 ? StretchMode::Halftone : StretchMode::ColorOnColor;
}

}  // namespace npl

// --- over the image object ---------------------------------------------------

#include "imaging/core/dib_graphic.h"

namespace npl {

PixelRows RowsOf(TDibGraphic& Image) {
  if (Image.Empty()) return PixelRows{};
  return PixelRows::bottomUp(Image.Bits(), Image.RowSize(), Image.Width(), Image.Height(),
                             BitsPerPixel(Image.ImageFormat()));
}

PixelRows RowsOf(const TDibGraphic& Image) { return RowsOf(const_cast<TDibGraphic&>(Image)); }

}  // namespace npl

void StretchDib(const TDibGraphic& Source, TDibGraphic& Dest, npl::StretchMode Mode) {
  if (Source.Empty() || Dest.Empty()) return;
  if (Source.ImageFormat() == Dest.ImageFormat()) {
    npl::StretchRows(npl::RowsOf(Source), npl::RowsOf(Dest), Mode);
    return;
  }
  TDibGraphic scaled;
  scaled.NewImage(Dest.Width(), Dest.Height(), Source.ImageFormat(), Source.LogPalette(), 0, 0);
  npl::StretchRows(npl::RowsOf(Source), npl::RowsOf(scaled), Mode);
  for (int y = 0; y < Dest.Height(); ++y)
    for (int x = 0; x < Dest.Width(); ++x) Dest.SetPixel(x, y, scaled.GetPixel(x, y));
}
