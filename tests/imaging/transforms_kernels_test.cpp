// The pixel kernels against plain per-pixel references, on sizes that cross
// the block edges and every partial byte of the 1- and 4-bit layouts.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "transforms/quarter_turn.h"
#include "transforms/stretch.h"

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

TEST(StretchMode, HalftoneOnlyForTrueColourAbove1024Pixels) {
  EXPECT_EQ(npl::ScalingStretchMode(32, 32, 24), npl::StretchMode::ColorOnColor);
  EXPECT_EQ(npl::ScalingStretchMode(33, 32, 24), npl::StretchMode::Halftone);
  EXPECT_EQ(npl::ScalingStretchMode(4000, 3000, 8), npl::StretchMode::ColorOnColor);
  EXPECT_EQ(npl::ScalingStretchMode(4000, 3000, 1), npl::StretchMode::ColorOnColor);
}
