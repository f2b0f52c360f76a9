// Palettes of the image library: the five default palettes, palette
// routines, and the nearest-colour search with its cache.
#pragma once

#include <cstdint>

#include "imaging/core/image_types.h"

// Number of meaningful entries: palNumEntries clamped to 256.
inline int PaletteEntryCount(const TMaxLogPalette& Palette) {
  return Palette.palNumEntries > 256 ? 256 : Palette.palNumEntries;
}
// Size in bytes of a LOGPALETTE of Entries entries: 4 + 4 x Entries.
inline int LogPaletteSize(int Entries) { return 4 + 4 * Entries; }

// Builders: write palVersion 0x300, palNumEntries and the entries (flags 0)
// into Palette; entries beyond palNumEntries are zeroed.
void MakeBlackWhitePalette(TMaxLogPalette& Palette);  // 0 black, 1 white
void MakeGray16Palette(TMaxLogPalette& Palette);      // i * 17
void MakeGray256Palette(TMaxLogPalette& Palette);     // i
void MakeVga16Palette(TMaxLogPalette& Palette);       // standard 16-colour VGA
void MakeVga256Palette(TMaxLogPalette& Palette);      // VGA power-on 256-colour palette

// The default palette of a palette format, or nullptr for ifRgb24 and any
// other value. Built once per process, thread-safely, on first use (or at
// DzImageLibraryStart); the storage stays valid for the whole process.
const TMaxLogPalette* GetDefaultPalette(TImageFormat Format);

// Copies the palette's entries (at most 256) into ColorTable (room for 256
// quads) as blue, green, red; the fourth byte is not written.
void PaletteToColorTable(const TMaxLogPalette& Palette, TRgbQuad* ColorTable);

// True when every entry has red = green = blue (also for 0 entries).
bool IsGrayPalette(const TMaxLogPalette& Palette);

// Nearest palette index of a colour 0x00RRGGBB by squared RGB distance (of
// equal distances the first entry wins), through a direct-mapped cache of
// 1020 slots keyed by the full 32-bit colour. The palette is not owned and is
// read at every search; the cache is never invalidated, so one converter
// belongs to one palette.
class TRgbToPaletteConverter {
 public:
  static constexpr int CacheSlots = 1020;
  explicit TRgbToPaletteConverter(const TMaxLogPalette* Palette);
  uint16_t NearestIndex(uint32_t Color);
  int Hits() const { return FHits; }
  int Misses() const { return FMisses; }

 private:
  struct Slot {
    uint32_t Color;
    int16_t Index;  // -1: empty
  };
  const TMaxLogPalette* FPalette;
  Slot FCache[CacheSlots];
  int FHits = 0;
  int FMisses = 0;
};
