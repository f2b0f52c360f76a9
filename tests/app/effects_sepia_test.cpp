// The sepia transform: the toning rule, the pixel formats it keeps, its
// progress and the copy form.
#include "app/core/sepia_transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "imaging/core/palettes.h"
#include "imaging/formats/jpeg_graphic.h"

namespace {

// One row of the toning table; Depth is 0 to 255, as uint8_t allows.
struct ToneCase {
  uint32_t Color;
  uint8_t Depth;
  uint32_t Expected;  // 0x00RRGGBB
};

// The rule the rows follow: gray is the truncated channel average, red is gray + 2 x depth, green
// is gray + depth, each capped at 255, and blue is gray. For example, black at depth 100 gives red
// 200 (0xC8) and green 100 (0x64).
TEST(SepiaTransformTest, ToneRuleTable) {
  const std::vector<ToneCase> cases = {
      {0x123456, 0, 0x343434},   // depth 0: plain gray (0x12+0x34+0x56)/3 = 0x34
      {0xFAFAFA, 20, 0xFFFFFA},  // gray 250: green and red capped at 255
      {0xFFFFFF, 20, 0xFFFFFF},  // white stays white
      {0x000000, 20, 0x281400},  // black: red 2 x depth, green depth, blue 0
      {0x0A141F, 10, 0x281E14},  // gray (10+20+31)/3 truncates to 20
      {0x808080, 255, 0xFFFF80},  // a deep toning caps both channels
      {0x000000, 100, 0xC86400},  // the dialog's largest depth
  };
  for (const ToneCase& c : cases) {
    EXPECT_EQ(TSepiaTransform::ToneColor(c.Color, c.Depth), c.Expected)
        << std::hex << c.Color << " depth " << std::dec << int(c.Depth);
  }
}

// A fresh transform uses depth 20. ApplyOnDest throws EDozazaruError instead of writing into b.
TEST(SepiaTransformTest, NewTransformHasDepth20AndNoApplyOnDest) {
  TSepiaTransform t;
  EXPECT_EQ(t.Depth, 20);
  TDibGraphic a, b;
  a.NewImage(2, 2, ifRgb24, nullptr, 0, 0);
  EXPECT_THROW(t.ApplyOnDest(a, b), EDozazaruError);
}

// 150 rows give the progress several steps. Expected value at x = 4, y = 111: gray (200 + 111 + 7)
// / 3 = 106, so red 166, green 136, blue 106 at depth 30.
TEST(SepiaTransformTest, TonesTrueColourInPlaceWithProgress) {
  TDibGraphic g;
  const int W = 5, H = 150;
  g.NewImage(W, H, ifRgb24, nullptr, 72, 72);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) g.SetPixel(x, y, uint32_t(x * 50) << 16 | uint32_t(y) << 8 | 7u);
  TSepiaTransform t;
  t.Depth = 30;
  std::vector<int> reports;
  t.OnTransformProgress = [&](void* Sender, uint8_t Percent) {
    EXPECT_EQ(Sender, &t);
    reports.push_back(Percent);
  };
  t.Apply(g);
  EXPECT_EQ(g.ImageFormat(), ifRgb24);
  for (int y = 0; y < H; y += 37)
    for (int x = 0; x < W; ++x) {
      const int gray = (x * 50 + y + 7) / 3;
      const uint32_t want = uint32_t(std::min(gray + 60, 255)) << 16 | uint32_t(std::min(gray + 30, 255)) << 8 |
                            uint32_t(gray);
      EXPECT_EQ(g.GetPixel(x, y), want) << x << "," << y;
    }
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.front(), 0);
  EXPECT_EQ(reports.back(), 100);
  // Strictly increasing, so no percentage is reported twice.
  for (size_t i = 1; i < reports.size(); ++i) EXPECT_LT(reports[i - 1], reports[i]);  // each once
}

// The image stays ifGray256 and each pixel keeps equal channels, so the gray format itself is
// preserved.
TEST(SepiaTransformTest, GrayImageStaysGray) {
  TDibGraphic g;
  g.NewImage(16, 2, ifGray256, nullptr, 0, 0);
  for (int x = 0; x < 16; ++x) {
    g.SetPaletteIndex(x, 0, uint32_t(x * 16));
    g.SetPaletteIndex(x, 1, 255);
  }
  TSepiaTransform t;
  t.Depth = 40;
  t.Apply(g);
  ASSERT_EQ(g.ImageFormat(), ifGray256);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 16; ++x) {
      const uint32_t c = g.GetPixel(x, y);
      EXPECT_EQ((c >> 16) & 0xFF, c & 0xFF) << x;
      EXPECT_EQ((c >> 8) & 0xFF, c & 0xFF) << x;
    }
  EXPECT_EQ(g.GetPixel(3, 1), 0xFFFFFFu);  // white stays white
}

// The copy goes into a different class (a JPEG graphic) and takes the source's size, toned pixels
// at the default depth 20, and resolution.
TEST(SepiaTransformTest, ApplyCopyLeavesSourceAndFillsAnyDestClass) {
  TDibGraphic source;
  source.NewImage(3, 2, ifRgb24, nullptr, 96, 96);
  source.FillWith(0x336699);
  TJpegGraphic dest;
  TSepiaTransform t;
  t.ApplyCopy(source, dest);
  EXPECT_EQ(source.GetPixel(1, 1), 0x336699u);
  ASSERT_EQ(dest.Width(), 3);
  ASSERT_EQ(dest.Height(), 2);
  EXPECT_EQ(dest.GetPixel(2, 1), TSepiaTransform::ToneColor(0x336699, 20));
  EXPECT_EQ(dest.XDpi(), 96);
}

// An image with no rows still reports the start and the end, and nothing in between.
TEST(SepiaTransformTest, EmptyImageReportsStartAndEndOnly) {
  TDibGraphic g;
  TSepiaTransform t;
  std::vector<int> reports;
  t.OnTransformProgress = [&](void*, uint8_t Percent) { reports.push_back(Percent); };
  t.Apply(g);
  EXPECT_EQ(reports, (std::vector<int>{0, 100}));
}

}  // namespace
