// The pixel-format conversion: every pair of formats, palettes (computed,
// fixed, default), error diffusion on and off, progress, resolution, and the
// smallest and plainest images.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/transforms/format_conversion.h"
#include "tests/imaging/quantize_images.h"

using namespace quantize_test;

namespace {

const TImageFormat kAllFormats[] = {ifBlackWhite, ifGray16, ifGray256, ifColor16, ifColor256, ifRgb24};

// Colours that both formats hold exactly: black and white in every palette;
// the grays 85 and 170 too where neither side is black and white.
std::vector<uint32_t> sharedColors(TImageFormat a, TImageFormat b) {
  if (a == ifBlackWhite || b == ifBlackWhite) return {0x000000, 0xFFFFFF};
  return {0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF};
}

void fillPattern(TDibGraphic& g, int w, int h, TImageFormat f, const std::vector<uint32_t>& colors,
                 uint16_t xdpi, uint16_t ydpi) {
  g.NewImage(w, h, f, nullptr, xdpi, ydpi);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) g.SetPixel(x, y, colors[static_cast<std::size_t>((x * 3 + y * 5) % colors.size())]);
}

struct ProgressLog {
  std::vector<int> seen;
  bool senderOk = true;
  void attach(TImageTransform& t) {
    t.OnTransformProgress = [this, &t](void* sender, uint8_t p) {
      senderOk = senderOk && sender == &t;
      seen.push_back(p);
    };
  }
  bool nonDecreasing() const {
    for (std::size_t i = 1; i < seen.size(); ++i)
      if (seen[i] < seen[i - 1]) return false;
    return true;
  }
};

int countColor(const TDibGraphic& g, uint32_t c) {
  int n = 0;
  for (int y = 0; y < g.Height(); ++y)
    for (int x = 0; x < g.Width(); ++x) n += g.GetPixel(x, y) == c;
  return n;
}

// A photo-like true-colour image with far more than 256 colours in use.
void makeGradient(TDibGraphic& g, int w, int h) {
  g.NewImage(w, h, ifRgb24, nullptr, 72, 72);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      g.SetPixel(x, y, MakeColor(uint8_t(x * 255 / (w - 1)), uint8_t(y * 255 / (h - 1)), uint8_t((x + y) * 2)));
}

}  // namespace

TEST(ImageFormatTransform, EveryPairOfFormatsKeepsColoursBothCanHold) {
  for (TImageFormat from : kAllFormats)
    for (TImageFormat to : kAllFormats)
      for (bool diffusion : {false, true}) {
        SCOPED_TRACE(testing::Message() << int(from) << " -> " << int(to) << (diffusion ? " diffused" : " mapped"));
        const std::vector<uint32_t> colors = sharedColors(from, to);
        TDibGraphic src, dst;
        fillPattern(src, 13, 7, from, colors, 72, 300);
        TImageFormatTransform t;
        t.TargetFormat = to;
        t.OptimizePalette = false;
        t.ErrorDiffusion = diffusion;
        t.ApplyOnDest(src, dst);
        ASSERT_EQ(dst.ImageFormat(), to);
        ASSERT_EQ(dst.Width(), 13);
        ASSERT_EQ(dst.Height(), 7);
        EXPECT_EQ(dst.XDpi(), 72);
        EXPECT_EQ(dst.YDpi(), 300);
        bool same = true;
        for (int y = 0; y < 7; ++y)
          for (int x = 0; x < 13; ++x) same = same && dst.GetPixel(x, y) == src.GetPixel(x, y);
        EXPECT_TRUE(same);
      }
}

TEST(ImageFormatTransform, ExactWhereTheTargetPaletteHoldsEveryColour) {
  // The 16 VGA colours into the fixed VGA palettes; a full gray ramp and an
  // arbitrary 256-colour palette into true colour and back to their format.
  TMaxLogPalette vga16;
  MakeVga16Palette(vga16);
  std::vector<uint32_t> vga;
  for (int i = 0; i < 16; ++i) vga.push_back(entryColor(vga16, i));
  TDibGraphic rgb;
  fillPattern(rgb, 33, 9, ifRgb24, vga, 72, 72);
  for (TImageFormat to : {ifColor16, ifColor256})
    for (bool diffusion : {false, true}) {
      TDibGraphic dst;
      TImageFormatTransform t;
      t.TargetFormat = to;
      t.OptimizePalette = false;
      t.ErrorDiffusion = diffusion;
      t.ApplyOnDest(rgb, dst);
      int wrong = 0;
      for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 33; ++x) wrong += dst.GetPixel(x, y) != rgb.GetPixel(x, y);
      EXPECT_EQ(wrong, 0) << int(to) << diffusion;
    }

  TDibGraphic ramp;
  ramp.NewImage(256, 2, ifGray256, nullptr, 72, 72);
  for (int x = 0; x < 256; ++x) ramp.SetPaletteIndex(x, 0, uint32_t(x)), ramp.SetPaletteIndex(x, 1, uint32_t(255 - x));
  TMaxLogPalette odd{};
  odd.palVersion = 0x300;
  odd.palNumEntries = 256;
  for (int i = 0; i < 256; ++i) odd.palPalEntry[i] = {uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 13), 0};
  TDibGraphic indexed;
  indexed.NewImage(256, 2, ifColor256, &odd, 72, 72);
  for (int x = 0; x < 256; ++x) indexed.SetPaletteIndex(x, 0, uint32_t(x)), indexed.SetPaletteIndex(x, 1, uint32_t(x / 3));
  for (TDibGraphic* src : {&ramp, &indexed}) {
    TDibGraphic truecolor, back;
    TImageFormatTransform toRgb;
    toRgb.ApplyOnDest(*src, truecolor);
    TImageFormatTransform toGray;
    toGray.TargetFormat = ifGray256;
    toGray.ApplyOnDest(truecolor, back);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 256; ++x) {
        ASSERT_EQ(truecolor.GetPixel(x, y), src->GetPixel(x, y)) << x;
        if (src == &ramp) {
          ASSERT_EQ(back.GetPaletteIndex(x, y), src->GetPaletteIndex(x, y)) << x;
        }
      }
  }
}

TEST(ImageFormatTransform, OptimizedPaletteIsExactForFewFrequentBinColours) {
  // Colours on the quantizer's bin corners, each frequent enough, survive a
  // true-colour -> palette conversion unchanged, with or without diffusion.
  for (int n : {16, 200}) {
    const std::vector<uint32_t> colors = binCornerColors(n);
    TDibGraphic src;
    makeFromColors(src, 50, 4 * n / 50 + 1, colors, 4);
    for (bool diffusion : {false, true}) {
      TDibGraphic dst;
      TImageFormatTransform t;
      t.TargetFormat = n == 16 ? ifColor16 : ifColor256;
      t.ErrorDiffusion = diffusion;
      t.ApplyOnDest(src, dst);
      // Black fills the rest of the last row, and is a colour of its own.
      const int expected = n + (colors[0] == 0 ? 0 : 1);
      EXPECT_LE(dst.LogPalette()->palNumEntries, expected);
      EXPECT_EQ(std::memcmp(dst.LogPalette(), &t.FixedPalette, LogPaletteSize(t.FixedPalette.palNumEntries)), 0);
      int wrong = 0;
      for (int y = 0; y < src.Height(); ++y)
        for (int x = 0; x < src.Width(); ++x) wrong += dst.GetPixel(x, y) != src.GetPixel(x, y);
      EXPECT_EQ(wrong, 0) << n << diffusion;
    }
  }
}

TEST(ImageFormatTransform, GrayTargetsTakeTheNearestGray) {
  TDibGraphic src, dst;
  makeFromColors(src, 4, 1, {MakeColor(30, 60, 90), MakeColor(128, 128, 128), MakeColor(0, 0, 2), MakeColor(255, 255, 254)}, 1);
  TImageFormatTransform t;
  t.ErrorDiffusion = false;
  t.TargetFormat = ifGray256;
  t.ApplyOnDest(src, dst);
  EXPECT_EQ(dst.GetPaletteIndex(0, 0), 60u);  // the mean is nearest by squared distance
  EXPECT_EQ(dst.GetPaletteIndex(1, 0), 128u);
  EXPECT_EQ(dst.GetPaletteIndex(2, 0), 1u);
  EXPECT_EQ(dst.GetPaletteIndex(3, 0), 255u);
  t.TargetFormat = ifGray16;
  t.ApplyOnDest(src, dst);
  EXPECT_EQ(dst.GetPaletteIndex(1, 0), 8u);  // 136 is nearer to 128 than 119
  EXPECT_EQ(dst.GetPaletteIndex(3, 0), 15u);
  // 16 grays into 256 grays and back are exact.
  TDibGraphic g16, g256, again;
  g16.NewImage(16, 1, ifGray16, nullptr, 72, 72);
  for (int x = 0; x < 16; ++x) g16.SetPaletteIndex(x, 0, uint32_t(x));
  t.TargetFormat = ifGray256;
  t.ErrorDiffusion = true;
  t.ApplyOnDest(g16, g256);
  t.TargetFormat = ifGray16;
  t.ApplyOnDest(g256, again);
  for (int x = 0; x < 16; ++x) {
    EXPECT_EQ(g256.GetPaletteIndex(x, 0), uint32_t(x * 17));
    EXPECT_EQ(again.GetPaletteIndex(x, 0), uint32_t(x));
  }
}

TEST(ImageFormatTransform, ErrorDiffusionSpreadsTheErrorOnlyInsideRows) {
  TDibGraphic gray, dst;
  TImageFormatTransform t;
  t.TargetFormat = ifBlackWhite;
  // Mid gray maps to white everywhere; diffused, about half the pixels turn black.
  makeFromColors(gray, 32, 32, {0x808080}, 32 * 32);
  t.ErrorDiffusion = false;
  t.ApplyOnDest(gray, dst);
  EXPECT_EQ(countColor(dst, 0xFFFFFF), 32 * 32);
  t.ErrorDiffusion = true;
  t.ApplyOnDest(gray, dst);
  const int white = countColor(dst, 0xFFFFFF);
  EXPECT_GT(white, 32 * 32 * 40 / 100);
  EXPECT_LT(white, 32 * 32 * 60 / 100);

  // Three columns: only the middle pixel passes its error on (to the right
  // and down, where the negative shares are held at 0): white, white, black
  // in every row.
  makeFromColors(gray, 3, 3, {0x808080}, 9);
  t.ApplyOnDest(gray, dst);
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(dst.GetPixel(0, y), 0xFFFFFFu);
    EXPECT_EQ(dst.GetPixel(1, y), 0xFFFFFFu);
    EXPECT_EQ(dst.GetPixel(2, y), 0x000000u);
  }
  // Rows of one or two pixels pass nothing on.
  for (int w : {1, 2}) {
    makeFromColors(gray, w, 5, {0x808080}, 10);
    t.ApplyOnDest(gray, dst);
    EXPECT_EQ(countColor(dst, 0xFFFFFF), w * 5) << w;
  }
}

TEST(ImageFormatTransform, ProgressRunsFromZeroToHundredThroughBothPhases) {
  TDibGraphic src, dst;
  makeGradient(src, 120, 101);
  {  // quantizer then diffusion: the quantizer stays below 50 %
    TImageFormatTransform t;
    ProgressLog log;
    log.attach(t);
    t.TargetFormat = ifColor256;
    t.ApplyOnDest(src, dst);
    ASSERT_GE(log.seen.size(), 3u);
    EXPECT_TRUE(log.senderOk);
    EXPECT_EQ(log.seen.front(), 0);
    EXPECT_EQ(log.seen.back(), 100);
    EXPECT_TRUE(log.nonDecreasing());
    EXPECT_NE(std::find(log.seen.begin(), log.seen.end(), 25), log.seen.end());
    EXPECT_EQ(std::count(log.seen.begin(), log.seen.end(), 75), 1);
  }
  {  // quantizer then mapping: the quantizer fills nearly the whole bar
    TImageFormatTransform t;
    ProgressLog log;
    log.attach(t);
    t.TargetFormat = ifColor256;
    t.ErrorDiffusion = false;
    t.ApplyOnDest(src, dst);
    EXPECT_EQ(log.seen.front(), 0);
    EXPECT_EQ(log.seen.back(), 100);
    EXPECT_TRUE(log.nonDecreasing());
    ASSERT_GE(log.seen.size(), 3u);
    EXPECT_GE(log.seen[log.seen.size() - 2], 95);
  }
  {  // no quantizer, but the rows still fill only the second half
    TImageFormatTransform t;
    ProgressLog log;
    log.attach(t);
    t.TargetFormat = ifBlackWhite;
    t.ApplyOnDest(src, dst);
    ASSERT_GE(log.seen.size(), 3u);
    EXPECT_EQ(log.seen[0], 0);
    EXPECT_EQ(log.seen[1], 50);
    EXPECT_EQ(log.seen.back(), 100);
    t.OptimizePalette = false;
    log.seen.clear();
    t.ApplyOnDest(src, dst);
    EXPECT_EQ(log.seen.size(), 101u);  // 0, 1, ..., 100: one per row
    EXPECT_EQ(log.seen[1], 1);
  }
  {  // plain copy into true colour: only 0 and 100
    TImageFormatTransform t;
    ProgressLog log;
    log.attach(t);
    t.ApplyOnDest(src, dst);
    EXPECT_EQ(log.seen, (std::vector<int>{0, 100}));
  }
}

TEST(ImageFormatTransform, ApplyConvertsInPlaceOnlyWhenTheFormatDiffers) {
  TDibGraphic g;
  makeGradient(g, 20, 10);
  const std::vector<uint8_t> before(g.Bits(), g.Bits() + g.ImageSize());
  TImageFormatTransform t;
  ProgressLog log;
  log.attach(t);
  t.Apply(g);  // already true colour
  EXPECT_TRUE(log.seen.empty());
  EXPECT_EQ(std::vector<uint8_t>(g.Bits(), g.Bits() + g.ImageSize()), before);

  TDibGraphic dst;
  t.ApplyOnDest(g, dst);  // converts anyway
  EXPECT_EQ(log.seen, (std::vector<int>{0, 100}));
  EXPECT_EQ(std::vector<uint8_t>(dst.Bits(), dst.Bits() + dst.ImageSize()), before);

  t.TargetFormat = ifGray256;
  g.SetXDpi(0);
  g.SetYDpi(0);
  t.Apply(g);
  EXPECT_EQ(g.ImageFormat(), ifGray256);
  EXPECT_EQ(g.Width(), 20);
  EXPECT_EQ(g.Height(), 10);
  EXPECT_EQ(g.XDpi(), 0);  // an unknown resolution stays unknown
  EXPECT_EQ(g.YDpi(), 0);
}

TEST(ImageFormatTransform, FixedPaletteIsFilledAndKeptBetweenRuns) {
  TDibGraphic src, dst;
  makeFromColors(src, 20, 20, binCornerColors(100), 4);
  TImageFormatTransform t;
  EXPECT_EQ(t.FixedPalette.palNumEntries, 0);
  t.TargetFormat = ifColor16;
  t.OptimizePalette = false;
  t.ApplyOnDest(src, dst);
  TMaxLogPalette vga;
  MakeVga16Palette(vga);
  EXPECT_EQ(std::memcmp(&t.FixedPalette, &vga, LogPaletteSize(16)), 0);
  EXPECT_EQ(std::memcmp(dst.LogPalette(), &vga, LogPaletteSize(16)), 0);

  t.OptimizePalette = true;
  t.ApplyOnDest(src, dst);
  const TMaxLogPalette computed = t.FixedPalette;
  ASSERT_EQ(computed.palNumEntries, 16);
  EXPECT_NE(std::memcmp(&computed, &vga, LogPaletteSize(16)), 0);

  // A later run without optimizing uses the palette just computed.
  TDibGraphic other, dst2;
  makeFromColors(other, 8, 8, {0xFF0000}, 64);
  t.OptimizePalette = false;
  t.ApplyOnDest(other, dst2);
  EXPECT_EQ(std::memcmp(dst2.LogPalette(), &computed, LogPaletteSize(16)), 0);

  // 256 colours without optimizing: the VGA default palette.
  TImageFormatTransform t256;
  t256.TargetFormat = ifColor256;
  t256.OptimizePalette = false;
  t256.ApplyOnDest(src, dst);
  MakeVga256Palette(vga);
  EXPECT_EQ(std::memcmp(dst.LogPalette(), &vga, LogPaletteSize(256)), 0);
}

TEST(ImageFormatTransform, OnePixelAndOneColourImages) {
  for (TImageFormat from : kAllFormats)
    for (TImageFormat to : kAllFormats)
      for (bool diffusion : {false, true}) {
        TDibGraphic src, dst;
        src.NewImage(1, 1, from, nullptr, 72, 72);
        src.SetPixel(0, 0, 0xFFFFFF);
        TImageFormatTransform t;
        ProgressLog log;
        log.attach(t);
        t.TargetFormat = to;
        t.ErrorDiffusion = diffusion;
        t.ApplyOnDest(src, dst);
        ASSERT_EQ(dst.Width(), 1);
        ASSERT_EQ(dst.Height(), 1);
        EXPECT_EQ(log.seen.front(), 0);
        EXPECT_EQ(log.seen.back(), 100);
        // One pixel is never frequent enough to pass the quantizer's
        // threshold; the palette still gets its colour, the bin corner.
        const bool quantized = to == ifColor16 || to == ifColor256;
        EXPECT_EQ(dst.GetPixel(0, 0), quantized ? 0xF8F8F8u : 0xFFFFFFu) << int(from) << "->" << int(to);
        if (quantized) {
          EXPECT_EQ(dst.LogPalette()->palNumEntries, 1);
        }
      }

  // One colour: a palette of that one bin corner, every pixel index 0.
  TDibGraphic src, dst;
  makeFromColors(src, 10, 10, {MakeColor(200, 100, 50)}, 100);
  for (TImageFormat to : {ifColor16, ifColor256}) {
    TImageFormatTransform t;
    t.TargetFormat = to;
    t.ApplyOnDest(src, dst);
    ASSERT_EQ(dst.LogPalette()->palNumEntries, 1);
    EXPECT_EQ(entryColor(*dst.LogPalette(), 0), MakeColor(200, 96, 48));
    int zero = 0;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) zero += dst.GetPaletteIndex(x, y) == 0;
    EXPECT_EQ(zero, 100);
  }
}

TEST(ImageFormatTransform, ErrorsOfTheImageObjectPassThrough) {
  TDibGraphic empty, dst;
  TImageFormatTransform t;
  t.TargetFormat = ifColor256;
  EXPECT_THROW(t.ApplyOnDest(empty, dst), EOutOfResources);
  TDibGraphic src;
  makeGradient(src, 4, 4);
  t.TargetFormat = static_cast<TImageFormat>(9);
  EXPECT_THROW(t.ApplyOnDest(src, dst), EDozazaruError);
}
