// The colour quantizer: bins, popularity threshold, candidate order, the
// farthest-point selection and its progress; and the fast nearest-entry
// search against the image object's own colour matching.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <set>
#include <vector>

#include "imaging/transforms/format_conversion.h"
#include "imaging/transforms/quantizer.h"
#include "tests/imaging/quantize_images.h"

using namespace quantize_test;

namespace {

// Runs QuantizeImage with no progress handler and returns the palette by value, so each test reads
// the entries directly; the 0xAB fill means any field the quantizer leaves unset shows up as a
// wrong value.
TMaxLogPalette quantize(const TDibGraphic& g, uint16_t maxColors) {
  TMaxLogPalette p;
  std::memset(&p, 0xAB, sizeof p);  // the quantizer must clear it
  // Starts above 100, so a test can tell whether any percent was stored into it.
  uint8_t last = 255;
  QuantizeImage(g, p, maxColors, nullptr, last);
  return p;
}

// The selection exactly as stated, recomputing every score at every step.
std::vector<uint32_t> referenceSelection(std::vector<uint32_t> cands, int n) {
  // Squared RGB distance, with red taken from bits 16 to 23. For example, 0xFFFFFF against
  // 0xF8F8F8 gives 3 × 7 × 7 = 147.
  auto d2 = [](uint32_t a, uint32_t b) {
    const int dr = int((a >> 16) & 255) - int((b >> 16) & 255), dg = int((a >> 8) & 255) - int((b >> 8) & 255),
              db = int(a & 255) - int(b & 255);
    return dr * dr + dg * dg + db * db;
  };
  // The first pick is the candidate nearest white. The strict < keeps the earliest of equal
  // candidates, and the candidates arrive in bin order.
  std::size_t first = 0;
  int best = INT_MAX;
  for (std::size_t c = 0; c < cands.size(); ++c)
    if (d2(cands[c], 0xFFFFFF) < best) best = d2(cands[c], 0xFFFFFF), first = c;
  // Each step swaps the pick into slot i, so slots 0..i always hold the chosen colours in the
  // order they were chosen.
  for (int i = 0; i < n; ++i) {
    std::swap(cands[first], cands[static_cast<std::size_t>(i)]);
    first = static_cast<std::size_t>(i) + 1;
    // A candidate's score adds 2^30 / d2 against every chosen colour, so the lowest score is the
    // candidate farthest from all of them. Bin corners lie at least 8 apart, so d2 is at least 64
    // and each share is at most 2^24, which stays below the start value. The test's candidates
    // come from distinct bins, so d2 is never zero.
    int64_t bestScore = 0x40000000;
    for (std::size_t c = static_cast<std::size_t>(i) + 1; c < cands.size(); ++c) {
      int64_t score = 0;
      for (int q = 0; q <= i; ++q) score += 0x40000000 / d2(cands[static_cast<std::size_t>(q)], cands[c]);
      if (score < bestScore) bestScore = score, first = c;
    }
  }
  // Only the first n slots are chosen; the rest are leftovers in swapped order.
  cands.resize(static_cast<std::size_t>(n));
  return cands;
}

}  // namespace

// With one bin in use the threshold is 2, so three pixels are the fewest that pass. The entry is
// the bin's lower corner: 255 >> 3 << 3 = 248 = 0xF8.
TEST(QuantizeImage, WhiteNeedsThreePixelsAndBecomesItsBinCorner) {
  TDibGraphic g;
  makeFromColors(g, 3, 1, {0xFFFFFF}, 3);
  TMaxLogPalette p = quantize(g, 256);
  EXPECT_EQ(p.palVersion, 0x300);
  ASSERT_EQ(p.palNumEntries, 1);
  EXPECT_EQ(entryColor(p, 0), 0xF8F8F8u);
  EXPECT_EQ(p.palPalEntry[0].peFlags, 0);
  // Entry 1 was filled with 0xAB before the call, so this checks that unused entries are reset.
  EXPECT_EQ(p.palPalEntry[1].peRed, 0);  // the rest is cleared

}

TEST(QuantizeImage, RareColoursFillThePaletteByUse) {
  // Two white pixels do not pass the threshold; the palette still gets white.
  TDibGraphic g;
  // Two pixels are not more than 2, yet the palette is filled from the colours in use anyway.
  makeFromColors(g, 2, 1, {0xFFFFFF}, 2);
  TMaxLogPalette p = quantize(g, 256);
  EXPECT_EQ(p.palVersion, 0x300);
  ASSERT_EQ(p.palNumEntries, 1);
  EXPECT_EQ(entryColor(p, 0), 0xF8F8F8u);
  // Each channel is cut to its bin corner: 0x12 → 0x10, 0x34 → 0x30, 0x56 → 0x50.
  makeFromColors(g, 1, 1, {0x123456}, 1);
  p = quantize(g, 256);
  ASSERT_EQ(p.palNumEntries, 1);
  EXPECT_EQ(entryColor(p, 0), 0x103050u);
  // Counts of 2, 1 and 2: with room for two, the two most used, first the
  // earlier bin of the tie.
  makeFromColors(g, 5, 1, {0x000000, 0x000000, 0x0000FF, 0xFF0000, 0xFF0000}, 1);
  // Black and red both occur twice and beat blue's single pixel. Black's bin key 0 puts it first.
  p = quantize(g, 2);
  ASSERT_EQ(p.palNumEntries, 2);
  EXPECT_EQ(entryColor(p, 0), 0x000000u);
  EXPECT_EQ(entryColor(p, 1), 0xF80000u);
  // With room for all three, the single blue pixel is kept as well.
  EXPECT_EQ(quantize(g, 256).palNumEntries, 3);
}

// All 200 bins pass the threshold of 2 and fit under 256, so no selection runs. The palette simply
// lists the bins in key order.
TEST(QuantizeImage, FewPopularColoursAreTakenInBinOrder) {
  std::vector<uint32_t> colors = binCornerColors(200);
  TDibGraphic g;
  makeFromColors(g, 40, 20, colors, 4);  // 800 pixels: 200 colours x 4
  const TMaxLogPalette p = quantize(g, 256);
  ASSERT_EQ(p.palNumEntries, 200);
  std::sort(colors.begin(), colors.end(), [](uint32_t a, uint32_t b) { return binKey(a) < binKey(b); });
  for (int i = 0; i < 200; ++i) EXPECT_EQ(entryColor(p, i), colors[static_cast<std::size_t>(i)]) << i;
}

TEST(QuantizeImage, ThresholdRisesWithTheNumberOfBinsInUse) {
  // Each pair of rows pins one step of the threshold from both sides, at 1250, 2500, 5000 and
  // 10000 bins.
  const struct { int bins, t; } table[] = {{0, 2},     {1249, 2},  {1250, 5},  {2499, 5},   {2500, 10},
                                           {4999, 10}, {5000, 15}, {9999, 15}, {10000, 20}, {32768, 20}};
  for (const auto& row : table) EXPECT_EQ(npl::QuantizeThreshold(row.bins), row.t) << row.bins;

  // 1250 bins in use: a colour must occur more than 5 times.
  std::vector<uint32_t> colors = binCornerColors(1250);
  // Besides these two, 1248 colours occur once each. With 1250 bins the threshold is 5, so only
  // six, with 6 > 5, is a candidate, and the once-only colours are not added around it.
  const uint32_t five = colors[0], six = colors[1];
  std::vector<uint32_t> pixels(colors.begin() + 2, colors.end());  // once each
  for (int i = 0; i < 5; ++i) pixels.push_back(five);
  for (int i = 0; i < 6; ++i) pixels.push_back(six);
  TDibGraphic g;
  makeFromColors(g, static_cast<int>(pixels.size()), 1, pixels, 1);
  const TMaxLogPalette p = quantize(g, 256);
  ASSERT_EQ(p.palNumEntries, 1);
  EXPECT_EQ(entryColor(p, 0), six);
}

TEST(QuantizeImage, SelectionStartsNearWhiteAndMatchesTheStatedRule) {
  // The 8000 draws fill the 100 × 80 image exactly, one pixel each.
  Lcg rng(7);
  std::vector<uint32_t> pixels;
  std::vector<uint32_t> colors = binCornerColors(1000);
  for (int i = 0; i < 8000; ++i) pixels.push_back(colors[static_cast<std::size_t>(rng.below(1000))]);
  TDibGraphic g;
  makeFromColors(g, 100, 80, pixels, 1);

  // The candidates as the quantizer sees them: bins used more than T times.
  std::vector<int> count(32768, 0);
  // The helper colours are bin corners, so each colour counts into a bin of its own, as it does in
  // the quantizer.
  for (uint32_t c : pixels) ++count[static_cast<std::size_t>(binKey(c))];
  int distinct = 0;
  for (int n : count) distinct += n > 0;
  std::vector<uint32_t> cands;
  for (int bin = 0; bin < 32768; ++bin)
    if (count[static_cast<std::size_t>(bin)] > npl::QuantizeThreshold(distinct))
      cands.push_back(MakeColor(uint8_t((bin & 31) << 3), uint8_t(((bin >> 5) & 31) << 3), uint8_t(((bin >> 10) & 31) << 3)));
  // More than 256 candidates make sure the farthest-point selection runs for both palette sizes.
  ASSERT_GT(cands.size(), 256u);

  for (uint16_t n : {uint16_t(16), uint16_t(256)}) {
    const TMaxLogPalette p = quantize(g, n);
    ASSERT_EQ(p.palNumEntries, n);
    const std::vector<uint32_t> expected = referenceSelection(cands, n);
    for (int i = 0; i < n; ++i) ASSERT_EQ(entryColor(p, i), expected[static_cast<std::size_t>(i)]) << n << " entry " << i;
  }
}

TEST(QuantizeImage, SecondChoiceIsTheCandidateFarthestFromTheFirst) {
  // Black, white and a few grays; with 2 colours the extremes win.
  TDibGraphic g;
  // Five colours × 10 make 50 pixels, each well over the threshold. White's corner is nearest
  // white, and black, at distance 3 × 248², is farthest from it.
  makeFromColors(g, 50, 1, {0x404040, 0x000000, 0x808080, 0xFFFFFF, 0xC0C0C0}, 10);
  const TMaxLogPalette p = quantize(g, 2);
  ASSERT_EQ(p.palNumEntries, 2);
  EXPECT_EQ(entryColor(p, 0), 0xF8F8F8u);
  EXPECT_EQ(entryColor(p, 1), 0x000000u);
}

TEST(QuantizeImage, ColourLimitIsAtMost256) {
  TDibGraphic g;
  // 300 colours × 3 fill 900 pixels, and every bin passes the threshold, so the limit alone
  // decides the count.
  makeFromColors(g, 300, 3, binCornerColors(300), 3);
  EXPECT_EQ(quantize(g, 1000).palNumEntries, 256);
  // A limit of 0 yields an empty palette, and an empty image yields none either.
  EXPECT_EQ(quantize(g, 0).palNumEntries, 0);
  EXPECT_EQ(quantize(g, 1).palNumEntries, 1);
  TDibGraphic empty;
  EXPECT_EQ(quantize(empty, 256).palNumEntries, 0);
}

TEST(QuantizeImage, PaletteImagesCountThePaletteColoursOfTheirPixels) {
  // Every palette format gives the same palette as its true-colour copy.
  for (TImageFormat f : {ifBlackWhite, ifGray16, ifGray256, ifColor16, ifColor256}) {
    TDibGraphic pal, rgb;
    const int w = 37, h = 23;
    pal.NewImage(w, h, f, nullptr, 72, 72);
    rgb.NewImage(w, h, ifRgb24, nullptr, 72, 72);
    // Random indices cover exactly the entries the format's palette provides.
    const int entries = PaletteEntriesOfFormat(f);
    Lcg rng(11);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        pal.SetPaletteIndex(x, y, uint32_t(rng.below(entries)));
        rgb.SetPixel(x, y, pal.GetPixel(x, y));
      }
    for (uint16_t n : {uint16_t(4), uint16_t(256)}) {
      const TMaxLogPalette a = quantize(pal, n), b = quantize(rgb, n);
      ASSERT_EQ(a.palNumEntries, b.palNumEntries) << int(f);
      // The whole structure is compared, unused entries included.
      EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << int(f);
    }
  }
}

TEST(QuantizeImage, ReportsEachChoiceWithoutSenderAndKeepsTheLastPercent) {
  TDibGraphic g;
  // 300 candidates against a limit of 16 force a selection with 16 choices.
  makeFromColors(g, 300, 3, binCornerColors(300), 3);
  std::vector<int> seen;
  bool senderNull = true;
  TDozazaruProgressEvent handler = [&](void* s, uint8_t p) {
    senderNull = senderNull && s == nullptr;
    seen.push_back(p);
  };
  TMaxLogPalette p;
  uint8_t last = 255;
  QuantizeImage(g, p, 16, handler, last);
  EXPECT_TRUE(senderNull);
  // Positions 0..15 of 0..16: 0, 6, 12, ... 93, each once.
  std::vector<int> expected;
  // One report per choice, at i × 100 / 16. For example, i = 15 gives 1500 / 16 = 93.
  for (int i = 0; i < 16; ++i) expected.push_back(i * 100 / 16);
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(last, 93);

  // No selection, no report.
  TDibGraphic few;
  // Ten colours fit without selection, so no report is made and last keeps 255.
  makeFromColors(few, 30, 1, binCornerColors(10), 3);
  seen.clear();
  last = 255;
  QuantizeImage(few, p, 256, handler, last);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(last, 255);
  EXPECT_EQ(p.palNumEntries, 10);
}

// --- nearest palette entry --------------------------------------------------------

TEST(PaletteMatcher, GivesTheSameIndexAsTheImageObjectsColourMatching) {
  Lcg rng(3);
  std::vector<TMaxLogPalette> palettes;
  // Besides the format defaults, each size adds two palettes. The first uses six levels 51 apart,
  // so that duplicates and ties occur. The second overwrites those entries in place with random
  // colours.
  for (TImageFormat f : {ifBlackWhite, ifGray16, ifGray256, ifColor16, ifColor256}) palettes.push_back(*GetDefaultPalette(f));
  for (int n : {1, 2, 5, 16, 100, 256}) {
    TMaxLogPalette p{};
    p.palVersion = 0x300;
    p.palNumEntries = uint16_t(n);
    for (int i = 0; i < n; ++i) {
      // Few distinct levels, so that duplicates and equal distances occur.
      p.palPalEntry[i] = {uint8_t(rng.below(6) * 51), uint8_t(rng.below(6) * 51), uint8_t(rng.below(6) * 51), 0};
    }
    palettes.push_back(p);
    for (int i = 0; i < n; ++i)
      p.palPalEntry[i] = {uint8_t(rng.below(256)), uint8_t(rng.below(256)), uint8_t(rng.below(256)), 0};
    palettes.push_back(p);
  }
  for (const TMaxLogPalette& p : palettes) {
    npl::PaletteMatcher fast(p);
    TRgbToPaletteConverter slow(&p);
    // Odd k tries random 24-bit colours. Even k puts channels on multiples of 8, or one above or
    // below them, where neighbouring cells meet.
    for (int k = 0; k < 40000; ++k) {
      // Random colours, and cell corners where ties between cells lie.
      const uint32_t c = k % 2 ? rng.next() & 0xFFFFFF
                               : MakeColor(uint8_t(rng.below(33) * 8 - (rng.below(2))), uint8_t(rng.below(32) * 8 + 7),
                                           uint8_t(rng.below(32) * 8));
      // Both must choose the same index, including which entry wins a tie.
      ASSERT_EQ(fast.Nearest(c), slow.NearestIndex(c)) << std::hex << c << " entries " << p.palNumEntries;
    }
  }
  TMaxLogPalette empty{};
  npl::PaletteMatcher none(empty);
  // An empty palette has no entries to compare, and the matcher then answers index 0.
  EXPECT_EQ(none.Nearest(0x123456), 0);
}
