#include "transforms/stretch.h"

#include <algorithm>
#include <cstring>
#include <vector>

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

// Horizontal halving of a vertical sum row (weights 128 + 128): the common
// batch case of 50 %, kept free of the weight lists.
void halveRow(const std::uint16_t* acc, std::uint8_t* d, int dw) {
  for (int x = 0; x < dw; ++x, acc += 6, d += 3) {
    d[0] = static_cast<std::uint8_t>((128u * (acc[0] + acc[3]) + 32768u) >> 16);
    d[1] = static_cast<std::uint8_t>((128u * (acc[1] + acc[4]) + 32768u) >> 16);
    d[2] = static_cast<std::uint8_t>((128u * (acc[2] + acc[5]) + 32768u) >> 16);
  }
}

// Exact halving in both directions: each destination pixel is the rounded
// mean of a 2 x 2 block, (sum + 2) / 4, which is what the weights give.
// One vectorisable pass forms the mean for every byte position k from k and
// k + 3 of two rows; the compaction then keeps the even pixels.
void halveBoth(const PixelRows& src, const PixelRows& dst) {
  const int dw = dst.width;
  const std::size_t n = static_cast<std::size_t>(dw) * 6 - 3;  // last useful k + 1
  std::vector<std::uint8_t> mean(n + 3);
  std::uint8_t* m = mean.data();
  for (int y = 0; y < dst.height; ++y) {
    const std::uint8_t* r0 = src.row(2 * y);
    const std::uint8_t* r1 = src.row(2 * y + 1);
    for (std::size_t k = 0; k < n; ++k)
      m[k] = static_cast<std::uint8_t>(
          (static_cast<unsigned>(r0[k]) + r1[k] + r0[k + 3] + r1[k + 3] + 2u) >> 2);
    std::uint8_t* d = dst.row(y);
    int x = 0;
    for (; x + 1 < dw; ++x) std::memcpy(d + 3 * x, m + 6 * x, 4);  // 4th byte is overwritten next
    std::memcpy(d + 3 * x, m + 6 * x, 3);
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
  if (src.width == 2 * dst.width && src.height == 2 * dst.height) {
    halveBoth(src, dst);
    return;
  }
  const AreaWeights wx = areaWeights(src.width, dst.width);
  const AreaWeights wy = areaWeights(src.height, dst.height);
  const std::size_t n = static_cast<std::size_t>(src.width) * 3;
  std::vector<std::uint16_t> acc(n);
  std::uint16_t* a = acc.data();

  const bool halving = src.width == 2 * dst.width;

  for (int y = 0; y < dst.height; ++y) {
    // Vertical pass: weighted sum of the covered source rows (<= 255 * 256).
    const int first = wy.first[static_cast<std::size_t>(y)];
    const int cnt = wy.count[static_cast<std::size_t>(y)];
    {
      const std::uint8_t* s = src.row(wy.source[static_cast<std::size_t>(first)]);
      const std::uint16_t w = wy.weight[static_cast<std::size_t>(first)];
      for (std::size_t k = 0; k < n; ++k) a[k] = static_cast<std::uint16_t>(w * s[k]);
    }
    for (int e = 1; e < cnt; ++e) {
      const std::uint8_t* s = src.row(wy.source[static_cast<std::size_t>(first + e)]);
      const std::uint16_t w = wy.weight[static_cast<std::size_t>(first + e)];
      for (std::size_t k = 0; k < n; ++k) a[k] = static_cast<std::uint16_t>(a[k] + w * s[k]);
    }
    // Horizontal pass.
    std::uint8_t* d = dst.row(y);
    if (halving) {
      halveRow(a, d, dst.width);
      continue;
    }
    for (int x = 0; x < dst.width; ++x, d += 3) {
      const int f = wx.first[static_cast<std::size_t>(x)];
      const int c = wx.count[static_cast<std::size_t>(x)];
      std::uint32_t b = 0, g = 0, r = 0;
      for (int e = 0; e < c; ++e) {
        const std::uint16_t* p = a + 3 * static_cast<std::size_t>(wx.source[static_cast<std::size_t>(f + e)]);
        const std::uint32_t w = wx.weight[static_cast<std::size_t>(f + e)];
        b += w * p[0];
        g += w * p[1];
        r += w * p[2];
      }
      d[0] = static_cast<std::uint8_t>((b + 32768u) >> 16);
      d[1] = static_cast<std::uint8_t>((g + 32768u) >> 16);
      d[2] = static_cast<std::uint8_t>((r + 32768u) >> 16);
    }
  }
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

#include "core/dib_graphic.h"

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
