/*
 * Builds the five default palettes into one static block exactly once, through std::call_once, and
 * hands out pointers into it; the same builders also fill any caller's palette. The routines that
 * read a palette look only at the first PaletteEntryCount entries. The converter maps 0x00RRGGBB
 * colours to the nearest palette index and remembers each search in the one cache slot picked by
 * the colour modulo the slot count.
 */
#include "imaging/core/palettes.h"

#include <climits>
#include <cstring>
#include <mutex>

namespace {

// Zeroing all 1028 bytes first is what leaves every entry past the count, and every peFlags, at
// zero.
void begin(TMaxLogPalette& p, int entries) {
  std::memset(&p, 0, sizeof p);
  p.palVersion = 0x300;
  p.palNumEntries = static_cast<uint16_t>(entries);
}

// The caller keeps i below 256 and each channel in 0..255; the casts keep only the low byte.
void set(TMaxLogPalette& p, int i, int r, int g, int b) {
  p.palPalEntry[i] = {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), 0};
}

// A VGA 6-bit DAC level as a byte.
int vgaLevel(int v) { return v * 4 + v / 16; }

struct DefaultPalettes {
  TMaxLogPalette blackWhite, gray16, gray256, vga16, vga256;
};

// The first caller on any thread builds all five palettes while other callers wait; later calls
// only return the reference.
DefaultPalettes& defaults() {
  static DefaultPalettes d;
  static std::once_flag once;
  std::call_once(once, [] {
    MakeBlackWhitePalette(d.blackWhite);
    MakeGray16Palette(d.gray16);
    MakeGray256Palette(d.gray256);
    MakeVga16Palette(d.vga16);
    MakeVga256Palette(d.vga256);
  });
  return d;
}

}  // namespace

void MakeBlackWhitePalette(TMaxLogPalette& Palette) {
  // Entry 0 stays black because begin zeroed it.
  begin(Palette, 2);
  set(Palette, 1, 255, 255, 255);
}

void MakeGray16Palette(TMaxLogPalette& Palette) {
  begin(Palette, 16);
  // i * 17 spreads 0..15 evenly over 0..255: 15 * 17 = 255.
  for (int i = 0; i < 16; ++i) set(Palette, i, i * 17, i * 17, i * 17);
}

void MakeGray256Palette(TMaxLogPalette& Palette) {
  begin(Palette, 256);
  for (int i = 0; i < 256; ++i) set(Palette, i, i, i, i);
}

void MakeVga16Palette(TMaxLogPalette& Palette) {
  static const uint8_t colours[16][3] = {
      {0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
      {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
      {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
      {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};
  begin(Palette, 16);
  for (int i = 0; i < 16; ++i) set(Palette, i, colours[i][0], colours[i][1], colours[i][2]);
}

// Layout: entries 0..15 are the 16 VGA colours, 16..31 a gray ramp, and 32..247 nine runs of 24
// hues (32 + 9 * 24 = 248).
void MakeVga256Palette(TMaxLogPalette& Palette) {
  TMaxLogPalette vga16;
  MakeVga16Palette(vga16);
  begin(Palette, 256);
  for (int i = 0; i < 16; ++i) Palette.palPalEntry[i] = vga16.palPalEntry[i];
  // Gray levels are 6-bit DAC values: vgaLevel maps 63 to 63 * 4 + 63 / 16 = 255 and 32 to 128 + 2
  // = 130.
  static const int grays[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) {
    const int g = vgaLevel(grays[i]);
    set(Palette, 16 + i, g, g, g);
  }
  // Each run holds five 6-bit levels, and a walk triple picks levels from it by position: in the
  // first run, {4, 0, 0} gives red 63 (255) with green and blue 0.
  static const int runs[9][5] = {{0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
                                 {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
                                 {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  // One walk around the colour circle, starting at blue, as level numbers.
  static const int walk[24][3] = {
      {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
      {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
      {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4}};
  // The nine runs times the 24 walk steps fill entries 32 to 247, one entry per pair.
  int index = 32;
  for (const auto& run : runs)
    for (const auto& w : walk)
      set(Palette, index++, vgaLevel(run[w[0]]), vgaLevel(run[w[1]]), vgaLevel(run[w[2]]));
  // Entries 248..255 stay black.
}

// defaults() runs before the switch, so even a call for ifRgb24 causes the one-time build.
const TMaxLogPalette* GetDefaultPalette(TImageFormat Format) {
  DefaultPalettes& d = defaults();
  switch (Format) {
    case ifBlackWhite: return &d.blackWhite;
    case ifGray16: return &d.gray16;
    case ifGray256: return &d.gray256;
    case ifColor16: return &d.vga16;
    case ifColor256: return &d.vga256;
    default: return nullptr;
  }
}

// ColorTable entries from index n on are left as they were.
void PaletteToColorTable(const TMaxLogPalette& Palette, TRgbQuad* ColorTable) {
  const int n = PaletteEntryCount(Palette);
  for (int i = 0; i < n; ++i) {
    ColorTable[i].rgbBlue = Palette.palPalEntry[i].peBlue;
    ColorTable[i].rgbGreen = Palette.palPalEntry[i].peGreen;
    ColorTable[i].rgbRed = Palette.palPalEntry[i].peRed;
  }
}

bool IsGrayPalette(const TMaxLogPalette& Palette) {
  const int n = PaletteEntryCount(Palette);
  for (int i = 0; i < n; ++i) {
    const TPaletteEntry& e = Palette.palPalEntry[i];
    if (e.peRed != e.peGreen || e.peGreen != e.peBlue) return false;
  }
  return true;
}

// Index -1 marks every slot empty, so colour 0 (which matches the zero Color field) does not hit
// before it has been searched.
TRgbToPaletteConverter::TRgbToPaletteConverter(const TMaxLogPalette* Palette) : FPalette(Palette) {
  for (Slot& s : FCache) s = {0, -1};
}

uint16_t TRgbToPaletteConverter::NearestIndex(uint32_t Color) {
  // Example: 0x00FF0000 = 16711680 = 16384 x 1020 lands in slot 0, as black does; each such colour
  // replaces the other's entry.
  Slot& slot = FCache[Color % CacheSlots];
  if (slot.Index >= 0 && slot.Color == Color) {
    ++FHits;
    return static_cast<uint16_t>(slot.Index);
  }
  ++FMisses;
  const int r = (Color >> 16) & 0xFF, g = (Color >> 8) & 0xFF, b = Color & 0xFF;
  int best = 0;
  int bestDistance = INT_MAX;
  // Without a palette, or with zero entries, the loop is skipped and index 0 is returned and
  // cached.
  const int n = FPalette ? PaletteEntryCount(*FPalette) : 0;
  for (int i = 0; i < n; ++i) {
    const TPaletteEntry& e = FPalette->palPalEntry[i];
    const int dr = r - e.peRed, dg = g - e.peGreen, db = b - e.peBlue;
    const int distance = dr * dr + dg * dg + db * db;
    // Strict less-than keeps the first of equal distances; an exact match ends the search early.
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
      if (distance == 0) break;
    }
  }
  slot = {Color, static_cast<int16_t>(best)};
  return static_cast<uint16_t>(best);
}
