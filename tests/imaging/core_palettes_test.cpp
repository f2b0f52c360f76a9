/*
 * Checks the built-in default palettes and the helpers that read them: entry values for the gray
 * and colour tables, gray detection, copying into an RGB quad table, and the 256-entry cap on a
 * palette's count. It also covers TRgbToPaletteConverter, which answers nearest-index lookups from
 * a cache keyed on the whole 32-bit colour and counts its hits and misses.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/core/palettes.h"

namespace {

struct Rgb {
  int r, g, b;
};
Rgb entry(const TMaxLogPalette& p, int i) {
  return {p.palPalEntry[i].peRed, p.palPalEntry[i].peGreen, p.palPalEntry[i].peBlue};
}

TEST(CorePalettes, DefaultPalettesHoldTheirEntries) {
  const TMaxLogPalette* bw = GetDefaultPalette(ifBlackWhite);
  ASSERT_NE(bw, nullptr);
  EXPECT_EQ(bw->palVersion, 0x300);
  EXPECT_EQ(bw->palNumEntries, 2);
  EXPECT_EQ(entry(*bw, 1).g, 255);

  const TMaxLogPalette* g16 = GetDefaultPalette(ifGray16);
  ASSERT_EQ(g16->palNumEntries, 16);
  // Sixteen grays spread evenly over 0..255 in steps of 17, so entry 15 is 15 * 17 = 255.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(entry(*g16, i).r, i * 17);
  EXPECT_EQ(entry(*g16, 15).b, 255);

  const TMaxLogPalette* g256 = GetDefaultPalette(ifGray256);
  EXPECT_EQ(g256->palNumEntries, 256);
  EXPECT_EQ(entry(*g256, 200).g, 200);
  EXPECT_EQ(GetDefaultPalette(ifRgb24), nullptr);
  for (const auto* p : {bw, g16, g256, GetDefaultPalette(ifColor16), GetDefaultPalette(ifColor256)})
    for (int i = 0; i < p->palNumEntries; ++i) EXPECT_EQ(p->palPalEntry[i].peFlags, 0);
}

TEST(CorePalettes, Vga256EntriesMatchThePowerOnPalette) {
  const TMaxLogPalette& p = *GetDefaultPalette(ifColor256);
  ASSERT_EQ(p.palNumEntries, 256);
  struct Case {
    int index;
    Rgb rgb;
  };
  const Case cases[] = {
      {0, {0, 0, 0}},        {1, {0, 0, 170}},      {6, {170, 85, 0}},     {15, {255, 255, 255}},
      {16, {0, 0, 0}},       {21, {69, 69, 69}},    {30, {227, 227, 227}}, {31, {255, 255, 255}},
      {32, {0, 0, 255}},     {33, {65, 0, 255}},    {40, {255, 0, 0}},     {55, {0, 65, 255}},
      {56, {125, 125, 255}}, {85, {255, 182, 235}}, {96, {182, 255, 182}}, {104, {0, 0, 113}},
      {247, {44, 48, 65}},   {248, {0, 0, 0}},      {255, {0, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    const Rgb e = entry(p, c.index);
    EXPECT_EQ(e.r, c.rgb.r);
    EXPECT_EQ(e.g, c.rgb.g);
    EXPECT_EQ(e.b, c.rgb.b);
  }
  const TMaxLogPalette& v16 = *GetDefaultPalette(ifColor16);
  // The first 16 entries of the 256-colour palette equal the 16-colour palette byte for byte,
  // flags included.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(std::memcmp(&v16.palPalEntry[i], &p.palPalEntry[i], 4), 0);
}

TEST(CorePalettes, IsGrayPaletteAndColorTable) {
  EXPECT_TRUE(IsGrayPalette(*GetDefaultPalette(ifBlackWhite)));
  EXPECT_TRUE(IsGrayPalette(*GetDefaultPalette(ifGray256)));
  EXPECT_FALSE(IsGrayPalette(*GetDefaultPalette(ifColor16)));
  TMaxLogPalette empty{};
  empty.palNumEntries = 0;
  // With no entries there is nothing that is not gray, so the answer is true.
  EXPECT_TRUE(IsGrayPalette(empty));

  TRgbQuad table[256];
  // 0xEE marks untouched bytes, so the checks below can tell which bytes PaletteToColorTable
  // wrote.
  std::memset(table, 0xEE, sizeof table);
  PaletteToColorTable(*GetDefaultPalette(ifColor16), table);
  EXPECT_EQ(table[1].rgbBlue, 170);
  EXPECT_EQ(table[1].rgbRed, 0);
  EXPECT_EQ(table[6].rgbRed, 170);
  EXPECT_EQ(table[6].rgbGreen, 85);
  EXPECT_EQ(table[1].rgbReserved, 0xEE);  // the fourth byte is not written
  EXPECT_EQ(table[16].rgbBlue, 0xEE);     // nothing past the entry count

  // A hostile entry count reads and writes no more than 256 entries.
  TMaxLogPalette big = *GetDefaultPalette(ifGray256);
  big.palNumEntries = 60000;
  EXPECT_EQ(PaletteEntryCount(big), 256);
  EXPECT_TRUE(IsGrayPalette(big));
}

TEST(CoreRgbToPaletteConverter, FindsNearestAndCaches) {
  TRgbToPaletteConverter gray(GetDefaultPalette(ifGray16));
  EXPECT_EQ(gray.NearestIndex(0x00808080), 8);  // 136 is nearer to 128 than 119
  // The first lookup computes the answer and counts as a miss, and the same colour asked again
  // comes from the cache as a hit.
  EXPECT_EQ(gray.Misses(), 1);
  EXPECT_EQ(gray.NearestIndex(0x00808080), 8);
  EXPECT_EQ(gray.Hits(), 1);
  EXPECT_EQ(gray.Misses(), 1);

  // Two colours 1020 apart share a slot: they evict each other, answers stay right.
  const uint32_t a = 0x00000010, b = a + 1020;
  TRgbToPaletteConverter vga(GetDefaultPalette(ifColor256));
  const uint16_t ia = vga.NearestIndex(a), ib = vga.NearestIndex(b);
  EXPECT_EQ(vga.NearestIndex(a), ia);
  EXPECT_EQ(vga.NearestIndex(b), ib);
  // Alternating a, b, a, b evicts on every call, so all four lookups miss.
  EXPECT_EQ(vga.Misses(), 4);
  EXPECT_EQ(vga.Hits(), 0);
  // The top byte is part of the key but not of the answer.
  EXPECT_EQ(vga.NearestIndex(0xFF000010), ia);
}

TEST(CoreRgbToPaletteConverter, FirstOfEqualDistancesWinsAndEmptyGivesZero) {
  TMaxLogPalette p{};
  p.palVersion = 0x300;
  p.palNumEntries = 8;
  p.palPalEntry[3] = {255, 0, 0, 0};
  p.palPalEntry[7] = {255, 0, 0, 0};
  TRgbToPaletteConverter c(&p);
  // Entries 0..2 stay black, and of the two equal reds the lower index 3 wins. 0x00F00000 is
  // nearer to that red than to black, so it also gives 3.
  EXPECT_EQ(c.NearestIndex(0x00FF0000), 3);
  EXPECT_EQ(c.NearestIndex(0x00F00000), 3);

  TMaxLogPalette none{};
  TRgbToPaletteConverter e(&none);
  // A palette with no entries has nothing to compare against, and index 0 comes back.
  EXPECT_EQ(e.NearestIndex(0x00123456), 0);
}

}  // namespace
