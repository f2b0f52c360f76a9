// The pixel kernels against plain per-pixel references, on sizes that cross
// the block edges and every partial byte of the 1- and 4-bit layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "imaging/core/dib_graphic.h"
#include "imaging/transforms/quarter_turn.h"
#include "imaging/transforms/stretch.h"

using npl::PixelRows;

namespace {

struct Buffer {
  std::vector<uint8_t> bytes;
  PixelRows rows;
  Buffer(int w, int h, int bpp, bool bottomUp = true) {
    const std::ptrdiff_t rowSize = ((static_cast<std::ptrdiff_t>(w) * bpp + 31) / 32) * 4;
    bytes.assign(static_cast<size_t>(rowSize * h), 0xA5);  // padding must survive
    rows = bottomUp ? PixelRows::bottomUp(bytes.data(), rowSize, w, h, bpp)
                    : PixelRows::topDown(bytes.data(), rowSize, w, h, bpp);
  }
  void randomize(std::mt19937& rng) {
    for (int y = 0; y < rows.height; ++y)
      for (size_t i = 0; i < npl::PixelBytesPerRow(rows.width, rows.bitsPerPixel); ++i)
        rows.row(y)[i] = static_cast<uint8_t>(rng());
  }
};

uint32_t get(const PixelRows& r, int x, int y) {
  const uint8_t* row = r.row(y);
  switch (r.bitsPerPixel) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15u;
    case 8: return row[x];
    default: return row[3 * x] | (row[3 * x + 1] << 8) | (uint32_t(row[3 * x + 2]) << 16);
  }
}

struct Size { int w, h; };

}  // namespace

TEST(TurnRowsKernel, MatchesPerPixelReferenceInEveryDepth) {
  std::mt19937 rng(7);
  for (int bpp : {1, 4, 8, 24})
    for (Size s : {Size{1, 1}, Size{3, 2}, Size{17, 5}, Size{300, 37}, Size{9, 270}})
      for (int turns : {1, 2, 3}) {
        Buffer src(s.w, s.h, bpp);
        src.randomize(rng);
        const bool swapped = turns != 2;
        Buffer dst(swapped ? s.h : s.w, swapped ? s.w : s.h, bpp);
        int calls = 0, lastRow = -1;
        bool ordered = true;
        struct Ctx { int* calls; int* lastRow; bool* ordered; } ctx{&calls, &lastRow, &ordered};
        npl::TurnRows(src.rows, dst.rows, turns,
                      [](void* c, int row) {
                        auto* p = static_cast<Ctx*>(c);
                        if (row != *p->lastRow + 1) *p->ordered = false;
                        *p->lastRow = row;
                        ++*p->calls;
                      },
                      &ctx);
        EXPECT_EQ(calls, s.h);
        EXPECT_TRUE(ordered);
        for (int y = 0; y < s.h; ++y)
          for (int x = 0; x < s.w; ++x) {
            int dx, dy;
            if (turns == 1) dx = s.h - 1 - y, dy = x;
            else if (turns == 3) dx = y, dy = s.w - 1 - x;
            else dx = s.w - 1 - x, dy = s.h - 1 - y;
            ASSERT_EQ(get(dst.rows, dx, dy), get(src.rows, x, y))
                << "bpp " << bpp << " turns " << turns << " size " << s.w << "x" << s.h << " at " << x << "," << y;
          }
        // Row padding (bytes past the pixels) is never written.
        const size_t used = npl::PixelBytesPerRow(dst.rows.width, bpp);
        const size_t rowSize = dst.bytes.size() / dst.rows.height;
        if (bpp >= 8) {
          for (int y = 0; y < dst.rows.height; ++y)
            for (size_t i = used; i < rowSize; ++i) ASSERT_EQ(dst.rows.row(y)[i], 0xA5);
        }
      }
}

// The tiled paths (8- and 24-bit) and the portable path against the
// per-pixel mapping on many random sizes: widths around the 4- and 8-pixel
// tiles and the wide loads near the row end, heights across the 64-row
// bands, both row orders. Rows without padding put any stray byte into a
// neighbouring row, where the comparison sees it.
TEST(TurnRowsKernel, TiledAndPortablePathsMatchPerPixelMappingOnRandomSizes) {
  std::mt19937 rng(2024);
  const int depths[] = {24, 8, 24, 8, 1, 4};
  for (int i = 0; i < 400; ++i) {
    const int bpp = depths[i % 6];
    const int w = i < 40 ? 1 + i % 20 : 1 + static_cast<int>(rng() % 150);
    const int h = i < 40 ? 1 + i / 2 : 1 + static_cast<int>(rng() % 200);
    const int turns = (rng() & 1) ? 1 : 3;
    const bool bottomUp = rng() & 1;
    Buffer src(w, h, bpp, bottomUp);
    src.randomize(rng);
    for (bool portable : {false, true}) {
      Buffer dst(h, w, bpp, !bottomUp);
      if (portable) npl::TurnRowsPortable(src.rows, dst.rows, turns);
      else npl::TurnRows(src.rows, dst.rows, turns);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const int dx = turns == 1 ? h - 1 - y : y, dy = turns == 1 ? x : w - 1 - x;
          ASSERT_EQ(get(dst.rows, dx, dy), get(src.rows, x, y))
              << (portable ? "portable " : "tiled ") << "bpp " << bpp << " turns " << turns << " size " << w << "x" << h
              << " at " << x << "," << y;
        }
      if (bpp >= 8) {
        const size_t used = npl::PixelBytesPerRow(dst.rows.width, bpp);
        const size_t rowSize = dst.bytes.size() / dst.rows.height;
        for (int y = 0; y < dst.rows.height; ++y)
          for (size_t k = used; k < rowSize; ++k) ASSERT_EQ(dst.rows.row(y)[k], 0xA5) << w << "x" << h;
      }
    }
  }
}

TEST(StretchNearestKernel, MatchesCentreSamplingReference) {
  std::mt19937 rng(11);
  for (int bpp : {1, 4, 8, 24})
    for (Size s : {Size{1, 1}, Size{5, 3}, Size{13, 9}, Size{64, 40}})
      for (Size d : {Size{1, 1}, Size{2, 7}, Size{11, 5}, Size{26, 18}, Size{33, 80}}) {
        Buffer src(s.w, s.h, bpp), dst(d.w, d.h, bpp);
        src.randomize(rng);
        npl::StretchNearest(src.rows, dst.rows);
        for (int y = 0; y < d.h; ++y)
          for (int x = 0; x < d.w; ++x) {
            const int sx = static_cast<int>((2LL * x + 1) * s.w / (2LL * d.w));
            const int sy = static_cast<int>((2LL * y + 1) * s.h / (2LL * d.h));
            ASSERT_EQ(get(dst.rows, x, y), get(src.rows, sx, sy)) << bpp << " bpp";
          }
      }
}

TEST(StretchNearestKernel, IntegerEnlargementRepeatsPixels) {
  Buffer src(2, 2, 8, false), dst(6, 4, 8, false);
  const uint8_t v[2][2] = {{1, 2}, {3, 4}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) src.rows.row(y)[x] = v[y][x];
  npl::StretchNearest(src.rows, dst.rows);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(dst.rows.row(y)[x], v[y / 2][x / 3]);
}

// Box-filter reference in double precision.
static double areaReference(const PixelRows& s, int dw, int dh, int x, int y, int c) {
  const double fx = double(s.width) / dw, fy = double(s.height) / dh;
  const double x0 = x * fx, x1 = (x + 1) * fx, y0 = y * fy, y1 = (y + 1) * fy;
  double sum = 0, area = 0;
  for (int sy = int(y0); sy < s.height && sy < y1; ++sy)
    for (int sx = int(x0); sx < s.width && sx < x1; ++sx) {
      const double w = (std::min<double>(sx + 1, x1) - std::max<double>(sx, x0)) *
                       (std::min<double>(sy + 1, y1) - std::max<double>(sy, y0));
      sum += w * s.row(sy)[3 * sx + c];
      area += w;
    }
  return sum / area;
}

TEST(StretchAreaAverageKernel, AveragesCoveredAreaAndKeepsFlatColoursFlat) {
  std::mt19937 rng(3);
  for (Size s : {Size{8, 8}, Size{37, 23}, Size{100, 64}})
    for (Size d : {Size{4, 4}, Size{18, 11}, Size{50, 32}, Size{13, 29}, Size{120, 70}}) {
      Buffer src(s.w, s.h, 24), dst(d.w, d.h, 24);
      src.randomize(rng);
      npl::StretchAreaAverage(src.rows, dst.rows);
      for (int y = 0; y < d.h; ++y)
        for (int x = 0; x < d.w; ++x)
          for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(dst.rows.row(y)[3 * x + c], areaReference(src.rows, d.w, d.h, x, y, c), 1.6)
                << s.w << "x" << s.h << " -> " << d.w << "x" << d.h;
      // A flat colour stays exactly flat.
      for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
          uint8_t* p = src.rows.row(y) + 3 * x;
          p[0] = 10, p[1] = 200, p[2] = 255;
        }
      npl::StretchAreaAverage(src.rows, dst.rows);
      for (int y = 0; y < d.h; ++y)
        for (int x = 0; x < d.w; ++x) {
          const uint8_t* p = dst.rows.row(y) + 3 * x;
          ASSERT_EQ(p[0], 10);
          ASSERT_EQ(p[1], 200);
          ASSERT_EQ(p[2], 255);
        }
    }
}

// The area average as first written, one destination pixel at a time: the
// coverage weights of each axis in 1/256 (cumulative rounding, so that they
// add up to exactly 256), the product of both for each covered source pixel,
// one rounding at the end. The fast kernels must give exactly this.
namespace {

struct AxisWeights {
  std::vector<std::vector<std::pair<int, int>>> entries;  // (source index, weight)
};

AxisWeights referenceWeights(int s, int d) {
  AxisWeights w;
  for (int64_t i = 0; i < d; ++i) {
    const int64_t a = i * s, b = (i + 1) * s;
    std::vector<std::pair<int, int>> e;
    int64_t previous = 0;
    for (int64_t j = a / d; j < (b + d - 1) / d && j < s; ++j) {
      const int64_t cumulative = ((std::min((j + 1) * d, b) - a) * 256 + s / 2) / s;
      if (cumulative - previous > 0) e.emplace_back(int(j), int(cumulative - previous));
      previous = cumulative;
    }
    w.entries.push_back(e);
  }
  return w;
}

void referenceAreaAverage(const PixelRows& src, const PixelRows& dst) {
  const AxisWeights wx = referenceWeights(src.width, dst.width);
  const AxisWeights wy = referenceWeights(src.height, dst.height);
  for (int y = 0; y < dst.height; ++y)
    for (int x = 0; x < dst.width; ++x)
      for (int c = 0; c < 3; ++c) {
        uint32_t sum = 0;
        for (auto [sy, wv] : wy.entries[size_t(y)])
          for (auto [sx, wh] : wx.entries[size_t(x)])
            sum += uint32_t(wv) * uint32_t(wh) * src.row(sy)[3 * sx + c];
        dst.row(y)[3 * x + c] = uint8_t((sum + 32768u) >> 16);
      }
}

}  // namespace

// Random sizes in both directions, 1-pixel images, odd sizes, exact halving
// (on each axis alone and on both) and widths around the vector blocks, on
// the vector kernels and on the baseline; rows without padding put any stray
// byte into a neighbouring row.
TEST(StretchAreaAverageKernel, MatchesReferenceExactlyOnRandomSizesAndFactors) {
  std::mt19937 rng(99);
  auto pick = [&](int lo, int hi) { return lo + static_cast<int>(rng() % unsigned(hi - lo + 1)); };
  for (int i = 0; i < 1500; ++i) {
    int sw, sh, dw, dh;
    switch (i % 6) {
      case 0:  // exact halving in both directions, widths across the blocks
        dw = i < 400 ? 1 + (i / 6) % 70 : pick(1, 200), dh = pick(1, 12);
        sw = 2 * dw, sh = 2 * dh;
        break;
      case 1:  // halving across only, or only down
        dw = pick(1, 120), dh = pick(1, 20);
        sw = 2 * dw, sh = (rng() & 1) ? 2 * dh : pick(1, 40);
        if (rng() & 1) std::swap(sw, sh), std::swap(dw, dh);
        break;
      case 2:  // about half, odd sizes (the batch's 50 % of odd photos)
        sw = 2 * pick(1, 150) + 1, sh = 2 * pick(1, 20) + (rng() & 1);
        dw = sw / 2 + int(rng() & 1), dh = sh / 2 + int(rng() & 1);
        break;
      case 3:  // enlarging
        sw = pick(1, 40), sh = pick(1, 15), dw = pick(sw, 200), dh = pick(sh, 40);
        break;
      case 4:  // strong reduction, down to a single pixel
        sw = pick(1, 400), sh = pick(1, 60), dw = pick(1, std::max(1, sw / 7)), dh = pick(1, std::max(1, sh / 5));
        break;
      default:  // anything, one side up and the other down
        sw = pick(1, 160), sh = pick(1, 30), dw = pick(1, 160), dh = pick(1, 30);
        break;
    }
    const bool bottomUp = rng() & 1, padded = rng() & 1;
    auto makeRows = [&](std::vector<uint8_t>& bytes, int w, int h, bool up) {
      const std::ptrdiff_t rowSize = padded ? ((w * 24 + 31) / 32) * 4 : w * 3;
      bytes.assign(size_t(rowSize * h), 0xA5);
      return up ? PixelRows::bottomUp(bytes.data(), rowSize, w, h, 24)
                : PixelRows::topDown(bytes.data(), rowSize, w, h, 24);
    };
    std::vector<uint8_t> srcBytes, dstBytes, refBytes;
    const PixelRows src = makeRows(srcBytes, sw, sh, bottomUp);
    const PixelRows dst = makeRows(dstBytes, dw, dh, rng() & 1);
    const PixelRows ref = makeRows(refBytes, dw, dh, dst.stride < 0);
    // Mostly random bytes; some images only extremes, where a carry shows.
    const int kind = static_cast<int>(rng() % 4);
    for (int y = 0; y < sh; ++y)
      for (int k = 0; k < 3 * sw; ++k)
        src.row(y)[k] = kind == 0 ? ((rng() & 1) ? 255 : 0) : static_cast<uint8_t>(rng());
    referenceAreaAverage(src, ref);
    for (bool baseline : {false, true}) {
      std::fill(dstBytes.begin(), dstBytes.end(), 0xA5);
      if (baseline) npl::StretchAreaAverageBaseline(src, dst);
      else npl::StretchAreaAverage(src, dst);
      ASSERT_EQ(dstBytes, refBytes) << sw << "x" << sh << " -> " << dw << "x" << dh
                                    << (bottomUp ? " bottom-up" : " top-down") << (padded ? " padded" : "")
                                    << (baseline ? " baseline" : "");
    }
  }
}

// The largest values everywhere: every sum at its top, nothing may wrap.
TEST(StretchAreaAverageKernel, WhiteStaysWhiteOnEveryPath) {
  for (Size s : {Size{2, 2}, Size{64, 2}, Size{97, 33}, Size{640, 4}, Size{5, 7}})
    for (Size d : {Size{1, 1}, Size{s.w / 2 > 0 ? s.w / 2 : 1, s.h / 2 > 0 ? s.h / 2 : 1}, Size{s.w / 2 + 1, s.h},
                   Size{3 * s.w, 2 * s.h}}) {
      Buffer src(s.w, s.h, 24);
      for (int y = 0; y < s.h; ++y) std::fill_n(src.rows.row(y), 3 * s.w, 255);
      for (bool baseline : {false, true}) {
        Buffer dst(d.w, d.h, 24);
        if (baseline) npl::StretchAreaAverageBaseline(src.rows, dst.rows);
        else npl::StretchAreaAverage(src.rows, dst.rows);
        for (int y = 0; y < d.h; ++y)
          for (int k = 0; k < 3 * d.w; ++k)
            ASSERT_EQ(dst.rows.row(y)[k], 255) << s.w << "x" << s.h << " -> " << d.w << "x" << d.h;
      }
    }
}

// The average of rows read one at a time: any number of channels, each
// source row read once and in order, the same bytes as the reference (for
// three channels, as StretchAreaAverage over the whole picture).
TEST(StretchAreaAverageKernel, RowsReadOneAtATimeGiveTheReferenceInEveryChannelCount) {
  std::mt19937 rng(5);
  auto pick = [&](int lo, int hi) { return lo + static_cast<int>(rng() % unsigned(hi - lo + 1)); };
  for (int i = 0; i < 400; ++i) {
    const int channels = 1 + i % 4;
    const int sw = pick(1, 300), sh = pick(1, 90);
    const int dw = i % 3 == 0 ? pick(1, 2 * sw) : pick(1, std::max(1, sw / 3));
    const int dh = i % 3 == 0 ? pick(1, 2 * sh) : pick(1, std::max(1, sh / 3));
    std::vector<uint8_t> src(size_t(sw) * size_t(sh) * size_t(channels));
    for (uint8_t& b : src) b = (i % 5 == 0) ? ((rng() & 1) ? 255 : 0) : static_cast<uint8_t>(rng());
    // The reference: each channel as the blue byte of a 24-bit picture.
    std::vector<uint8_t> want(size_t(dw) * size_t(dh) * size_t(channels));
    for (int c = 0; c < channels; ++c) {
      Buffer one(sw, sh, 24, false), out(dw, dh, 24, false);
      for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x) one.rows.row(y)[3 * x] = src[(size_t(y) * sw + x) * channels + c];
      referenceAreaAverage(one.rows, out.rows);
      for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) want[(size_t(y) * dw + x) * channels + c] = out.rows.row(y)[3 * x];
    }
    std::vector<uint8_t> got(want.size(), 0xA5);
    int next = 0;
    bool inOrder = true;
    npl::StretchAreaAverageFromRows(
        sw, sh, channels,
        [&](int y, uint8_t* scratch) -> const uint8_t* {
          inOrder = inOrder && y == next++;
          // Every other row through the scratch row, as a converting reader gives it.
          if (y % 2 == 0) return src.data() + size_t(y) * sw * channels;
          std::copy_n(src.data() + size_t(y) * sw * channels, size_t(sw) * channels, scratch);
          return scratch;
        },
        PixelRows::topDown(got.data(), std::ptrdiff_t(dw) * channels, dw, dh, 8 * channels));
    EXPECT_TRUE(inOrder && next == sh) << "rows read out of order or not all";
    ASSERT_EQ(got, want) << channels << " channels, " << sw << "x" << sh << " -> " << dw << "x" << dh;
  }
}

// Palette pictures of every depth, gray and coloured palettes: the average
// of their colours, as if the picture had been made true colour first.
TEST(StretchAreaAverageKernel, PalettePicturesAverageTheirColours) {
  std::mt19937 rng(17);
  struct Case {
    TImageFormat format;
    bool grayPalette;
  } cases[] = {{ifBlackWhite, true}, {ifBlackWhite, false}, {ifGray16, true},   {ifColor16, false},
               {ifGray256, true},    {ifColor256, false},   {ifColor256, true}, {ifRgb24, false}};
  for (const Case& c : cases) {
    const int entries = PaletteEntriesOfFormat(c.format);
    TMaxLogPalette palette{};
    palette.palVersion = 0x300;
    palette.palNumEntries = uint16_t(entries);
    for (int i = 0; i < entries; ++i) {
      const uint8_t g = static_cast<uint8_t>(rng());
      TPaletteEntry& e = palette.palPalEntry[i];
      // A gray palette of 256 entries in order is read in place.
      const uint8_t gray = c.format == ifGray256 ? uint8_t(i) : g;
      e.peRed = c.grayPalette ? gray : g;
      e.peGreen = c.grayPalette ? gray : static_cast<uint8_t>(rng());
      e.peBlue = c.grayPalette ? gray : static_cast<uint8_t>(rng());
    }
    for (Size s : {Size{333, 41}, Size{8, 8}, Size{1, 77}}) {
      for (Size d : {Size{std::max(1, s.w / 5), std::max(1, s.h / 3)}, Size{1, 1}, Size{s.w * 2, s.h}}) {
        TDibGraphic source, colours, want, got;
        source.NewImage(s.w, s.h, c.format, entries ? &palette : nullptr, 0, 0);
        for (int y = 0; y < s.h; ++y)
          for (size_t k = 0; k < npl::PixelBytesPerRow(s.w, BitsPerPixel(c.format)); ++k)
            source.ScanLine(y)[k] = static_cast<uint8_t>(rng());
        colours.NewImage(s.w, s.h, ifRgb24, nullptr, 0, 0);
        for (int y = 0; y < s.h; ++y)
          for (int x = 0; x < s.w; ++x) colours.SetPixel(x, y, source.GetPixel(x, y));
        want.NewImage(d.w, d.h, ifRgb24, nullptr, 0, 0);
        got.NewImage(d.w, d.h, ifRgb24, nullptr, 0, 0);
        referenceAreaAverage(npl::RowsOf(colours), npl::RowsOf(want));
        StretchDibAreaAverage(source, got);
        for (int y = 0; y < d.h; ++y)
          ASSERT_TRUE(std::equal(want.ScanLine(y), want.ScanLine(y) + 3 * d.w, got.ScanLine(y)))
              << int(c.format) << (c.grayPalette ? " gray " : " colour ") << s.w << "x" << s.h << " -> " << d.w
              << "x" << d.h << " row " << y;
      }
    }
  }
}

TEST(StretchMode, HalftoneOnlyForTrueColourAbove1024Pixels) {
  EXPECT_EQ(npl::ScalingStretchMode(32, 32, 24), npl::StretchMode::ColorOnColor);
  EXPECT_EQ(npl::ScalingStretchMode(33, 32, 24), npl::StretchMode::Halftone);
  EXPECT_EQ(npl::ScalingStretchMode(4000, 3000, 8), npl::StretchMode::ColorOnColor);
  EXPECT_EQ(npl::ScalingStretchMode(4000, 3000, 1), npl::StretchMode::ColorOnColor);
}
