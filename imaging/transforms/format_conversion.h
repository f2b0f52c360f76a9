// TImageFormatTransform: converts an image into another pixel format, with a
// palette computed by the quantizer or a fixed one, by error diffusion or by
// plain colour mapping (every colour to its nearest palette entry).
//
//   TImageFormatTransform t;
//   t.TargetFormat = ifColor256;   // OptimizePalette and ErrorDiffusion default to true
//   t.ApplyOnDest(photo, result);  // or t.Apply(photo) in place
//
// Palette of the result:
//  - ifColor16 / ifColor256: with OptimizePalette the quantizer's palette of
//    16 / 256 colours, which also replaces FixedPalette; without it
//    FixedPalette, which is first filled with the VGA 16- or 256-colour
//    palette when it has 0 entries. A palette of 0 entries (the
//    quantizer's result for an image without pixels) gives the result the
//    format's default palette.
//  - the black-and-white and gray formats: their default palettes.
//  - ifRgb24: none.
// Error diffusion (Floyd-Steinberg weights 7, 3, 5, 1 sixteenths, integer,
// truncating, every row left to right; the first and last pixel of a row
// pass no error on; the next-row sums are kept within 0..255) is used for
// every target except ifRgb24 when ErrorDiffusion is set. The result has
// Source's size and resolution (an unknown resolution, 0, stays 0).
//
// Progress (Sender: the transform): 0 first, 100 last. The quantizer fills
// 0..50 % before error diffusion and 0..100 % before plain mapping; the
// diffusion rows fill 50..100 % when OptimizePalette is set (whatever the
// target), else 0..100 %.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/transforms/image_transform.h"

class TImageFormatTransform : public TImageTransform {
 public:
  TImageFormatTransform();
  const char* ClassName() const override { return "TImageFormatTransform"; }
  // Nothing at all (no progress) when Graphic is already in TargetFormat;
  // otherwise the conversion through a temporary image.
  void Apply(TDibGraphic& Graphic) override;
  // Always converts, also when Source is already in TargetFormat.
  void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) override;

  TImageFormat TargetFormat = ifRgb24;
  TMaxLogPalette FixedPalette;  // 0 entries at the start
  bool OptimizePalette = true;
  bool ErrorDiffusion = true;

 private:
  // Receives the quantizer's percentages and passes them on, scaled.
  void QuantizeProgress(uint8_t Percent);
};

namespace npl {

// The nearest palette entry of a colour by squared RGB distance, of equal
// distances the first entry: the same answer as TRgbToPaletteConverter, but
// fast for the many different colours of error diffusion over a photo. The
// colour cube is cut into 32768 cells of 8 x 8 x 8; each cell keeps, once it
// is first asked, the few entries that can be nearest to some colour inside
// it (an entry whose least distance to the cell is not above the smallest
// greatest distance of any entry), ordered by that least distance, so a
// search scans only those and stops early.
class PaletteMatcher {
 public:
  // Copies the palette's first PaletteEntryCount entries.
  explicit PaletteMatcher(const TMaxLogPalette& Palette);
  // 0 for an empty palette.
  int Nearest(int R, int G, int B) {
    if (FCount == 0) return 0;
    const std::size_t cell = static_cast<std::size_t>(((R >> CellBits) << (16 - 2 * CellBits)) |
                                                      ((G >> CellBits) << (8 - CellBits)) | (B >> CellBits));
    if (FCellStart[cell] < 0) BuildCell(static_cast<int>(cell));
    const std::size_t start = static_cast<std::size_t>(FCellStart[cell]);
    const uint8_t* list = FLists.data() + start;
    if (FCellSize[cell] == 1) return list[0];
    const int* least = FLeast.data() + start;
    const int n = FCellSize[cell];
    int best = list[0];
    int bestDistance = INT_MAX;
    for (int k = 0; k < n && least[k] <= bestDistance; ++k) {
      const int i = list[k];
      const int dr = R - FRed[i], dg = G - FGreen[i], db = B - FBlue[i];
      const int d = dr * dr + dg * dg + db * db;
      if (d < bestDistance || (d == bestDistance && i < best)) {
        bestDistance = d;
        best = i;
      }
    }
    return best;
  }
  int Nearest(uint32_t Color) { return Nearest((Color >> 16) & 0xFF, (Color >> 8) & 0xFF, Color & 0xFF); }

  static constexpr int CellBits = 3;  // cells of 8 levels per channel

 private:
  void BuildCell(int Cell);

  int FCount = 0;
  uint8_t FRed[256]{}, FGreen[256]{}, FBlue[256]{};
  std::vector<int32_t> FCellStart;   // offset into FLists, -1 until built
  std::vector<uint16_t> FCellSize;
  std::vector<uint8_t> FLists;  // entry indices of each cell, nearest to the cell first
  std::vector<int> FLeast;      // their least distances to the cell
};

}  // namespace npl
