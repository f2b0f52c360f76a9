// The image transforms over the image object: sizes, formats, palettes,
// resolution, progress and the cases the batch and the viewer rely on.
#include <gtest/gtest.h>

#include <vector>

#include "imaging/transforms/anti_alias_transform.h"
#include "imaging/transforms/crop_transform.h"
#include "imaging/transforms/gray_transform.h"
#include "imaging/transforms/negative_transform.h"
#include "imaging/transforms/resize_transform.h"
#include "imaging/transforms/rotate_transform.h"

namespace {

// A W x H image whose pixels are all distinct (palette formats: indices
// x + y * W modulo the palette size).
void makeDistinct(TDibGraphic& g, int w, int h, TImageFormat f, uint16_t xdpi = 72, uint16_t ydpi = 300) {
  // Distinct X and Y resolutions (72 and 300 by default) let the rotation test see a quarter turn
  // swap them, which equal values would hide.
  g.NewImage(w, h, f, nullptr, xdpi, ydpi);
  // Palette indices wrap at this count, so pixels are distinct only while W * H fits in the
  // palette. For example, 3 x 2 needs indices 0..5.
  const int entries = PaletteEntriesOfFormat(f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The uint8_t casts keep each channel in a byte. Red follows x, green follows y and blue
      // mixes both, which keeps every pixel distinct on the small images used here.
      if (f == ifRgb24)
        g.SetPixel(x, y, MakeColor(uint8_t(10 + x), uint8_t(100 + y), uint8_t(x * 16 + y)));
      else
        g.SetPaletteIndex(x, y, uint32_t(x + y * w) % uint32_t(entries));
    }
}

// NewImage gives a 0 resolution the screen's; a file can still say "unknown".
void makeUnknownResolution(TDibGraphic& g) {
  // These run after NewImage, so the 0 survives. Tests then check that each transform carries an
  // unknown resolution through unchanged.
  g.SetXDpi(0);
  g.SetYDpi(0);
}

// Returns the colour for RGB and the palette index otherwise, so one comparison serves every
// format.
uint32_t valueAt(const TDibGraphic& g, int x, int y) {
  return g.ImageFormat() == ifRgb24 ? g.GetPixel(x, y) : g.GetPaletteIndex(x, y);
}


// Records each progress percentage in call order and whether every call had a sender.
struct ProgressLog {
  std::vector<int> seen;
  void attach(TImageTransform& t) {
    // The callback captures this, so the log must stay alive for as long as the transform can
    // report progress.
    t.OnTransformProgress = [this](void* sender, uint8_t p) {
      senderOk = senderOk && sender != nullptr;
      seen.push_back(p);
    };
  }
  // Starts true and can only turn false, so a single null sender marks the whole run.
  bool senderOk = true;
};

// These are the formats the per-format loops below cover.
const TImageFormat kAllFormats[] = {ifBlackWhite, ifGray16, ifGray256, ifColor16, ifColor256, ifRgb24};

}  // namespace

// --- rotation -----------------------------------------------------------------

TEST(RotateTransform, QuarterAndHalfTurnsMoveEveryPixelExactly) {
  // turns is the number of quarter turns the angle amounts to. Both 270 and -90 count as 3.
  struct Case { double angle; int turns; };
  for (TImageFormat f : kAllFormats)
    for (Case c : {Case{90, 1}, Case{180, 2}, Case{270, 3}, Case{-90, 3}}) {
      TDibGraphic src, dst;
      makeDistinct(src, 3, 2, f);
      TRotateTransform t;
      t.RotationAngle = c.angle;
      ProgressLog log;
      log.attach(t);
      t.ApplyOnDest(src, dst);
      // Only the half turn keeps 3 x 2. The other cases give 2 x 3.
      const bool swapped = c.turns != 2;
      ASSERT_EQ(dst.Width(), swapped ? 2 : 3);
      ASSERT_EQ(dst.Height(), swapped ? 3 : 2);
      EXPECT_EQ(dst.ImageFormat(), f);
      EXPECT_EQ(dst.XDpi(), swapped ? 300 : 72);  // quarter turns exchange the resolutions
      EXPECT_EQ(dst.YDpi(), swapped ? 72 : 300);
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
          int dx, dy;
          // Worked example for one turn: source (2,0) lands at (1 - 0, 2) = (1,2) in the 2 x 3
          // result.
          if (c.turns == 1) dx = 1 - y, dy = x;       // (H - 1 - y, x)
          else if (c.turns == 3) dx = y, dy = 2 - x;  // (y, W - 1 - x)
          else dx = 2 - x, dy = 1 - y;
          EXPECT_EQ(valueAt(dst, dx, dy), valueAt(src, x, y)) << int(f) << " angle " << c.angle;
        }
      // Palette images must carry the source palette over unchanged, compared over the full
      // TMaxLogPalette.
      if (f != ifRgb24) {
        EXPECT_EQ(0, memcmp(dst.LogPalette(), src.LogPalette(), sizeof(TMaxLogPalette)));
      }
      EXPECT_EQ(log.seen, (std::vector<int>{0, 100}));  // rows 0..1 give 0 and 100
    }
}

TEST(RotateTransform, AngleTable) {
  struct Case { double angle; int whole; };
  for (Case c : {Case{90.004, 90}, Case{90.006, -1}, Case{89.9996, 90}, Case{-90, 270}, Case{-450, 270},
                 Case{360, 0}, Case{720, 0}, Case{45, 45}, Case{0, 0}, Case{180, 180}, Case{-180, 180}})
    EXPECT_EQ(WholeRotationAngle(c.angle), c.whole) << c.angle;

  TDibGraphic src;
  // Over 10000 pixels, 0.006 degrees moves the far end by about 10000 * tan(0.006°) ≈ 1.05 pixels.
  makeDistinct(src, 10000, 2, ifRgb24);  // long enough for 0.006 degrees to show
  TRotateTransform t;
  TDibGraphic dst;
  t.RotationAngle = 90.004;
  t.ApplyOnDest(src, dst);
  EXPECT_EQ(dst.Width(), 2);
  EXPECT_EQ(dst.Height(), 10000);
  // 90.004 took the exact quarter-turn path, so source (0,0) goes to (H - 1 - 0, 0) = (1,0).
  EXPECT_EQ(dst.GetPixel(1, 0), src.GetPixel(0, 0));
  t.RotationAngle = 90.006;  // the free rotation: a slightly larger box
  t.ApplyOnDest(src, dst);
  // A free rotation's bounding box must grow past the exact 2 columns.
  EXPECT_GT(dst.Width(), 2);
  EXPECT_EQ(dst.Height(), 10000);
  makeDistinct(src, 40, 20, ifRgb24);
  t.RotationAngle = 360;  // a copy
  t.ApplyOnDest(src, dst);
  ASSERT_EQ(dst.Width(), 40);
  // A whole-turn angle gives a byte-for-byte copy of the pixel data.
  EXPECT_EQ(0, memcmp(dst.Bits(), src.Bits(), size_t(src.ImageSize())));
  EXPECT_EQ(t.RotationAngle, 360);  // the rounding never changes the field
}

TEST(RotateTransform, FreeRotationFillsCornersWithNearestPaletteEntry) {
  TDibGraphic src, dst;
  // The resolution is cleared afterwards because NewImage replaces a 0.
  src.NewImage(10, 10, ifColor16, nullptr, 0, 0);  // all index 0 (black)
  makeUnknownResolution(src);
  TRotateTransform t;
  t.RotationAngle = 45;
  t.FillColor = 0x00FF0000;  // pure red: nearest VGA entry is dark red 0xAA0000 (index 4)
  t.ApplyOnDest(src, dst);
  ASSERT_EQ(dst.ImageFormat(), ifColor16);
  EXPECT_GT(dst.Width(), 10);
  // The corner lies outside the turned square, so it holds the fill colour. GetPixel returns that
  // colour through the palette.
  EXPECT_EQ(dst.GetPixel(0, 0), 0x00AA0000u);
  // The centre still lies inside the turned source, so it keeps index 0.
  EXPECT_EQ(dst.GetPaletteIndex(dst.Width() / 2, dst.Height() / 2), 0u);
  EXPECT_EQ(dst.XDpi(), 0);  // an unknown resolution stays unknown
}

// --- resizing -----------------------------------------------------------------

TEST(ResizeTransform, StretchPathGivesExactSizeFormatPaletteAndResolution) {
  for (TImageFormat f : kAllFormats)
    for (auto [w, h] : {std::pair{32, 32}, std::pair{33, 32}, std::pair{120, 80}}) {
      TDibGraphic src, dst;
      makeDistinct(src, w, h, f, 150, 75);
      TResizeTransform t;
      // 61 x 17 is neither a multiple nor a fraction of any source size in the loop.
      t.NewWidth = 61;
      t.NewHeight = 17;
      t.TargetFormat = ifRgb24;  // not consulted without ConvertFormat
      ProgressLog log;
      log.attach(t);
      t.ApplyOnDest(src, dst);
      EXPECT_EQ(dst.Width(), 61);
      EXPECT_EQ(dst.Height(), 17);
      EXPECT_EQ(dst.ImageFormat(), f);
      EXPECT_EQ(dst.XDpi(), 150);
      EXPECT_EQ(dst.YDpi(), 75);
      if (f != ifRgb24) {
        EXPECT_EQ(0, memcmp(dst.LogPalette(), src.LogPalette(), sizeof(TMaxLogPalette)));
      }
      // The stretch path reports exactly three steps, at 0, 50 and 100.
      EXPECT_EQ(log.seen, (std::vector<int>{0, 50, 100}));
      EXPECT_TRUE(log.senderOk);
    }
}

TEST(ResizeTransform, StretchCopiesPaletteIndicesAndKeepsFlatColours) {
  TDibGraphic src, dst;
  // A 4 x 4 image in ifColor256 has indices 0..15, all distinct.
  makeDistinct(src, 4, 4, ifColor256);
  TResizeTransform t;
  t.NewWidth = 8;
  t.NewHeight = 8;
  t.ApplyOnDest(src, dst);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(dst.GetPaletteIndex(x, y), src.GetPaletteIndex(x / 2, y / 2));

  src.NewImage(333, 211, ifRgb24, nullptr, 0, 0);  // halftone path
  makeUnknownResolution(src);
  // A flat colour must come through the halftone averaging exactly.
  src.FillWith(0x00123456);
  t.NewWidth = 100;
  t.NewHeight = 77;
  t.ApplyOnDest(src, dst);
  for (int y = 0; y < 77; ++y)
    for (int x = 0; x < 100; ++x) ASSERT_EQ(dst.GetPixel(x, y), 0x00123456u);
  EXPECT_EQ(dst.XDpi(), 0);  // source resolution 0 stays 0
}

TEST(ResizeTransform, SizeBelowOneRaisesBeforeDestIsTouched) {
  TDibGraphic src, dst;
  makeDistinct(src, 4, 4, ifRgb24);
  dst.NewImage(5, 6, ifGray256, nullptr, 0, 0);
  // Zero and negative sides are all refused with the same message.
  for (auto [w, h] : {std::pair{0, 10}, std::pair{10, 0}, std::pair{-3, 5}}) {
    TResizeTransform t;
    t.NewWidth = w;
    t.NewHeight = h;
    try {
      t.ApplyOnDest(src, dst);
      FAIL() << "no exception";
    } catch (const EDozazaruError& e) {
      EXPECT_STREQ(e.what(), "Destination graphic too small");
    }
    // dst keeps its 5 x 6 ifGray256 image, so the size check runs before the destination changes.
    EXPECT_EQ(dst.Width(), 5);
    EXPECT_EQ(dst.ImageFormat(), ifGray256);
  }
}

TEST(ResizeTransform, ConvertFormatGivesTargetFormatWithDefaultPalette) {
  TDibGraphic src, dst;
  src.NewImage(10, 10, ifRgb24, nullptr, 0, 0);
  src.FillWith(0x00FFFFFF);
  TResizeTransform t;
  t.NewWidth = 5;
  t.NewHeight = 5;
  t.ConvertFormat = true;
  t.TargetFormat = ifGray256;
  t.ApplyOnDest(src, dst);
  EXPECT_EQ(dst.ImageFormat(), ifGray256);
  // White lands on index 255 of the target format's palette.
  EXPECT_EQ(dst.GetPaletteIndex(2, 2), 255u);
}

TEST(ResampleTransform, TwoByTwoToThreeByThreeKeepsCornersAndAveragesBetween) {
  TDibGraphic src, dst;
  src.NewImage(2, 2, ifRgb24, nullptr, 0, 0);
  src.SetPixel(0, 0, 0x000000);
  src.SetPixel(1, 0, 0xFFFFFF);
  src.SetPixel(0, 1, 0xFF0000);
  src.SetPixel(1, 1, 0x0000FF);
  TResizeTransform t;
  t.Resample = true;
  t.ResampleFilter = rfTriangle;
  t.NewWidth = 3;
  // Going from 2 x 2 to 3 x 3, the corners fall on source pixels and the middle column falls
  // halfway between them.
  t.NewHeight = 3;
  ProgressLog log;
  log.attach(t);
  t.ApplyOnDest(src, dst);
  EXPECT_EQ(dst.GetPixel(0, 0), 0x000000u);
  EXPECT_EQ(dst.GetPixel(2, 0), 0xFFFFFFu);
  EXPECT_EQ(dst.GetPixel(0, 2), 0xFF0000u);
  EXPECT_EQ(dst.GetPixel(2, 2), 0x0000FFu);
  // Halfway between black (0) and white (255) is 127.5 in each channel.
  EXPECT_EQ(dst.GetPixel(1, 0), 0x808080u);  // 127.5 rounds half to even: 128
  ASSERT_FALSE(log.seen.empty());
  EXPECT_EQ(log.seen.front(), 0);
  EXPECT_EQ(log.seen.back(), 100);
  // Progress must rise strictly, with no repeated or falling step.
  for (size_t i = 1; i < log.seen.size(); ++i) EXPECT_LT(log.seen[i - 1], log.seen[i]);
}

TEST(ResampleTransform, FlatColourStaysFlatWithEveryFilter) {
  // Loops over the filter enum as integers, covering every value from rfTriangle to rfMitchell.
  for (int f = rfTriangle; f <= rfMitchell; ++f)
    for (auto [w, h] : {std::pair{7, 5}, std::pair{40, 30}}) {
      TDibGraphic src, dst;
      src.NewImage(20, 15, ifRgb24, nullptr, 0, 0);
      src.FillWith(0x00406080);
      TResizeTransform t;
      t.Resample = true;
      t.ResampleFilter = TResampleFilter(f);
      t.NewWidth = w;
      t.NewHeight = h;
      t.ApplyOnDest(src, dst);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const uint32_t c = dst.GetPixel(x, y);
          // Any weighting or rounding error in a filter would show as a colour off 0x406080.
          ASSERT_EQ(c, 0x00406080u) << "filter " << f << " at " << x << "," << y;
        }
    }
}

TEST(ResampleTransform, SizeLimits) {
  TDibGraphic src, dst;
  src.NewImage(1, 1, ifRgb24, nullptr, 0, 0);
  src.SetPixel(0, 0, 0x00336699);
  TResizeTransform t;
  t.Resample = true;
  t.NewWidth = 10;
  t.NewHeight = 10;
  t.ApplyOnDest(src, dst);  // a 1 x 1 source is accepted
  EXPECT_EQ(dst.GetPixel(9, 9), 0x00336699u);
  // A destination side of 1 is refused when resampling, though a 1 x 1 source is accepted.
  for (auto [w, h] : {std::pair{1, 10}, std::pair{10, 1}}) {
    t.NewWidth = w;
    t.NewHeight = h;
    try {
      t.ApplyOnDest(src, dst);
      FAIL();
    } catch (const EDozazaruError& e) {
      EXPECT_STREQ(e.what(), "Destination graphic too small");
    }
  }
}

TEST(ResampleTransform, PaletteSourceAndDestGoThroughColours) {
  TDibGraphic src, dst;
  src.NewImage(6, 6, ifGray16, nullptr, 0, 0);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) src.SetPaletteIndex(x, y, 15);
  TResizeTransform t;
  t.Resample = true;
  t.NewWidth = 3;
  t.NewHeight = 3;
  t.ApplyOnDest(src, dst);
  EXPECT_EQ(dst.ImageFormat(), ifGray16);
  // A uniform index-15 image, resampled through its colours and mapped back, must return index 15.
  EXPECT_EQ(dst.GetPaletteIndex(1, 1), 15u);
}

// --- gray, negative, anti-alias, crop ------------------------------------------

TEST(ConvertToGrayTransform, WeightTable) {
  struct Case { uint32_t colour; uint32_t gray; };
  TDibGraphic src, dst;
  src.NewImage(4, 1, ifRgb24, nullptr, 0, 0);
  makeUnknownResolution(src);
  // The expected values match 0.299, 0.587 and 0.114 of 255 with the fraction dropped. For
  // example, 149.685 gives 149.
  const Case cases[] = {{0xFFFFFF, 255}, {0xFF0000, 76}, {0x00FF00, 149}, {0x0000FF, 29}};
  for (int i = 0; i < 4; ++i) src.SetPixel(i, 0, cases[i].colour);
  TConvertToGrayTransform t;
  t.ApplyOnDest(src, dst);
  ASSERT_EQ(dst.ImageFormat(), ifGray256);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(dst.GetPaletteIndex(i, 0), cases[i].gray) << i;
  EXPECT_EQ(dst.XDpi(), 0);

  // Palette sources go through their colours; other output formats match.
  TDibGraphic pal;
  pal.NewImage(1, 1, ifColor16, nullptr, 0, 0);
  pal.SetPaletteIndex(0, 0, 15);  // VGA white
  // With OutputFormat set to ifRgb24, the gray value comes back as an RGB colour.
  t.OutputFormat = ifRgb24;
  t.ApplyOnDest(pal, dst);
  EXPECT_EQ(dst.GetPixel(0, 0), 0xFFFFFFu);
}

TEST(NegativeTransform, FormatTable) {
  // Index formats invert indices; 16/256 colours only the palette; RGB channels.
  struct Case { TImageFormat f; uint32_t before, after; bool paletteInverted; };
  // Worked values: 15 - 3 = 12, 255 - 10 = 245, and RGB 0x102030 becomes 0xEFDFCF with each
  // channel taken from 255.
  for (Case c : {Case{ifBlackWhite, 1, 0, false}, Case{ifGray16, 3, 12, false}, Case{ifGray256, 10, 245, false},
                 Case{ifColor16, 5, 5, true}, Case{ifColor256, 77, 77, true}, Case{ifRgb24, 0x102030, 0xEFDFCF, false}}) {
    TDibGraphic src, dst;
    // Only X is cleared, so the test can tell the two resolutions apart after the transform.
    src.NewImage(3, 2, c.f, nullptr, 0, 120);
    src.SetXDpi(0);
    if (c.f == ifRgb24) src.SetPixel(2, 1, c.before);
    else src.SetPaletteIndex(2, 1, c.before);
    TNegativeTransform t;
    ProgressLog log;
    log.attach(t);
    t.ApplyOnDest(src, dst);
    EXPECT_EQ(valueAt(dst, 2, 1), c.after) << int(c.f);
    EXPECT_EQ(dst.XDpi(), 0);
    EXPECT_EQ(dst.YDpi(), 120);
    if (c.paletteInverted) {
      // For 16 and 256 colours the index stays the same, and its palette entry is inverted
      // instead.
      const TPaletteEntry& a = src.LogPalette()->palPalEntry[c.before];
      const TPaletteEntry& b = dst.LogPalette()->palPalEntry[c.before];
      EXPECT_EQ(b.peRed, 255 - a.peRed);
      EXPECT_EQ(b.peGreen, 255 - a.peGreen);
      EXPECT_EQ(b.peBlue, 255 - a.peBlue);
      EXPECT_EQ(dst.LogPalette()->palNumEntries, src.LogPalette()->palNumEntries);
    }
    EXPECT_EQ(log.seen.front(), 0);
    EXPECT_EQ(log.seen.back(), 100);
    EXPECT_EQ(valueAt(src, 2, 1), c.before);  // the source is untouched
  }
}

TEST(AntiAliasTransform, CountsWhiteShareOverHalfOpenBlocks) {
  TDibGraphic src, dst;
  src.NewImage(3, 1, ifBlackWhite, nullptr, 0, 0);
  src.SetPaletteIndex(0, 0, 1);
  src.SetPaletteIndex(1, 0, 1);  // the last column stays black and must count
  TAntiAliasTransform t;
  t.TargetWidth = 1;
  t.TargetHeight = 1;
  t.ApplyOnDest(src, dst);
  ASSERT_EQ(dst.ImageFormat(), ifGray256);
  // Two white pixels of three give 2 * 255 / 3 = 170 in integer arithmetic.
  EXPECT_EQ(dst.GetPaletteIndex(0, 0), 2u * 255 / 3);

  // 4 x 4 into 2 x 2: all white, all black, and mixtures by the eighth rule.
  src.NewImage(16, 2, ifBlackWhite, nullptr, 0, 0);
  // Each target pixel of a 16 x 2 to 2 x 1 reduction covers an 8 x 2 block of 16 pixels. Block 0
  // is all white, so it gives 255.
  for (int x = 0; x < 8; ++x) src.SetPaletteIndex(x, 0, 1), src.SetPaletteIndex(x, 1, 1);  // block 0 white
  src.SetPaletteIndex(8, 0, 1);  // block 1: 1 white of 16 (< 16 div 8) -> 0
  t.TargetWidth = 2;
  t.TargetHeight = 1;
  t.ApplyOnDest(src, dst);
  EXPECT_EQ(dst.GetPaletteIndex(0, 0), 255u);
  EXPECT_EQ(dst.GetPaletteIndex(1, 0), 0u);

  // Enlarging: no block is empty, every target pixel shows its source pixel.
  src.NewImage(2, 1, ifBlackWhite, nullptr, 0, 0);
  src.SetPaletteIndex(1, 0, 1);
  t.TargetWidth = 6;
  // TargetHeight stays 1 from before. Each source pixel of 2 x 1 spreads over three target
  // columns.
  t.ApplyOnDest(src, dst);
  for (int x = 0; x < 6; ++x) EXPECT_EQ(dst.GetPaletteIndex(x, 0), x < 3 ? 0u : 255u) << x;
}

TEST(AntiAliasTransform, OtherFormatsAreCopiedOrLeftAlone) {
  TDibGraphic src, dst;
  makeDistinct(src, 5, 4, ifRgb24);
  TAntiAliasTransform t;
  t.TargetWidth = 2;
  // TargetWidth is ignored for RGB, and ApplyOnDest gives a plain copy.
  t.ApplyOnDest(src, dst);
  ASSERT_EQ(dst.Width(), 5);
  EXPECT_EQ(0, memcmp(dst.Bits(), src.Bits(), size_t(src.ImageSize())));
  ProgressLog log;
  log.attach(t);
  t.Apply(src);
  EXPECT_EQ(src.Width(), 5);
  // Applied in place to RGB, the transform reports no progress at all.
  EXPECT_TRUE(log.seen.empty());
}

TEST(CropTransform, MarginAndRectangleTable) {
  // With byRect, l, t, r and b are rectangle edges with r and b excluded: (2,1,7,5) gives 5 x 4,
  // and (8,4,20,20) is cut at 10 x 6 to give 2 x 2. Otherwise they are margins, so 10 - 1 - 1 = 8.
  struct Case { bool byRect; int l, t, r, b; bool ok; int w, h; };
  const Case cases[] = {
      {false, 1, 1, 1, 1, true, 8, 4},    // margins of 1 on 10 x 6
      {false, 0, 0, 0, 0, true, 10, 6},
      {false, 5, 0, 5, 0, false, 0, 0},   // left + right reach the width
      {false, 0, 3, 0, 3, false, 0, 0},   // top + bottom reach the height
      {false, -1, 0, 0, 0, false, 0, 0},  // negative margins
      {false, 0, 0, -2, 0, false, 0, 0},
      {true, 2, 1, 7, 5, true, 5, 4},
      {true, 8, 4, 20, 20, true, 2, 2},   // cut at the edges
      {true, 3, 3, 3, 5, false, 0, 0},    // empty
      {true, 10, 0, 12, 5, false, 0, 0},  // starts beyond the image
      {true, -1, 0, 4, 4, false, 0, 0},
  };
  for (TImageFormat f : {ifBlackWhite, ifGray16, ifRgb24})
    for (const Case& c : cases) {
      TDibGraphic src, dst;
      makeDistinct(src, 10, 6, f);
      // Preset to a 1 x 1 ifGray256 image so that any write to the destination before validation
      // shows.
      dst.NewImage(1, 1, ifGray256, nullptr, 0, 0);
      TCropTransform t;
      t.CropByRect = c.byRect;
      t.CropLeft = c.l, t.CropTop = c.t, t.CropRight = c.r, t.CropBottom = c.b;
      if (!c.ok) {
        try {
          t.ApplyOnDest(src, dst);
          FAIL() << c.l << "," << c.t << "," << c.r << "," << c.b;
        } catch (const EDozazaruError& e) {
          EXPECT_STREQ(e.what(), "Invalid crop parameters");
        }
        EXPECT_EQ(dst.ImageFormat(), ifGray256);  // untouched
        continue;
      }
      t.ApplyOnDest(src, dst);
      ASSERT_EQ(dst.Width(), c.w);
      ASSERT_EQ(dst.Height(), c.h);
      // The 72 comes from makeDistinct's default, and cropping keeps it.
      EXPECT_EQ(dst.XDpi(), 72);
      for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) ASSERT_EQ(valueAt(dst, x, y), valueAt(src, x + c.l, y + c.t));
    }
}

TEST(TransformBase, InPlaceApplyAndNotImplementedMessage) {
  // Overrides only ClassName, so ApplyOnDest reaches the base class, which throws with that name.
  class TSepiaTransform : public TImageTransform {
   public:
    const char* ClassName() const override { return "TSepiaTransform"; }
  };
  TSepiaTransform sepia;
  TDibGraphic a, b;
  try {
    sepia.ApplyOnDest(a, b);
    FAIL();
  } catch (const EDozazaruError& e) {
    EXPECT_STREQ(e.what(), "Method \"ApplyOnDest\" not implemented for TSepiaTransform class");
  }
  makeDistinct(a, 3, 2, ifRgb24);
  const uint32_t corner = a.GetPixel(0, 1);
  TRotateTransform r;
  // With RotationAngle left at its default, Apply turns a 3 x 2 image into 2 x 3. Source (0,1)
  // lands at (2 - 1 - 1, 0) = (0,0), as the one-turn mapping gives.
  r.Apply(a);
  ASSERT_EQ(a.Width(), 2);
  EXPECT_EQ(a.GetPixel(0, 0), corner);
}
