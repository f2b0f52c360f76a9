#include "imaging/transforms/format_conversion.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "imaging/transforms/quantizer.h"

// --- nearest palette entry ------------------------------------------------------

namespace npl {

namespace {
constexpr int CellsPerChannel = 256 >> PaletteMatcher::CellBits;
constexpr int CellCount = CellsPerChannel * CellsPerChannel * CellsPerChannel;

inline int below(int v, int lo, int hi) {  // distance of v to the interval lo..hi
  return v < lo ? lo - v : (v > hi ? v - hi : 0);
}
inline int farthest(int v, int lo, int hi) { return std::max(std::abs(v - lo), std::abs(v - hi)); }
}  // namespace

PaletteMatcher::PaletteMatcher(const TMaxLogPalette& Palette)
    : FCount(PaletteEntryCount(Palette)), FCellStart(CellCount, -1), FCellSize(CellCount, 0) {
  for (int i = 0; i < FCount; ++i) {
    FRed[i] = Palette.palPalEntry[i].peRed;
    FGreen[i] = Palette.palPalEntry[i].peGreen;
    FBlue[i] = Palette.palPalEntry[i].peBlue;
  }
}

void PaletteMatcher::BuildCell(int Cell) {
  const int size = 1 << PaletteMatcher::CellBits;
  const int r0 = (Cell / (CellsPerChannel * CellsPerChannel)) * size;
  const int g0 = ((Cell / CellsPerChannel) % CellsPerChannel) * size;
  const int b0 = (Cell % CellsPerChannel) * size;
  const int r1 = r0 + size - 1, g1 = g0 + size - 1, b1 = b0 + size - 1;
  int least[256];
  int bound = INT_MAX;  // no colour of the cell is farther than this from its nearest entry
  for (int i = 0; i < FCount; ++i) {
    const int dr = below(FRed[i], r0, r1), dg = below(FGreen[i], g0, g1), db = below(FBlue[i], b0, b1);
    least[i] = dr * dr + dg * dg + db * db;
    const int fr = farthest(FRed[i], r0, r1), fg = farthest(FGreen[i], g0, g1), fb = farthest(FBlue[i], b0, b1);
    bound = std::min(bound, fr * fr + fg * fg + fb * fb);
  }
  // Every entry at the least distance from any colour of the cell passes this
  // test, ties included. The list is ordered by that least distance, so a
  // search can stop at the first entry that cannot come nearer than the best
  // so far; equal distances go to the lower index, as in a plain scan.
  struct Item {
    int least;
    int index;
  };
  Item items[256];
  int n = 0;
  for (int i = 0; i < FCount; ++i)
    if (least[i] <= bound) items[n++] = {least[i], i};
  std::sort(items, items + n, [](const Item& a, const Item& b) {
    return a.least != b.least ? a.least < b.least : a.index < b.index;
  });
  FCellStart[static_cast<std::size_t>(Cell)] = static_cast<int32_t>(FLists.size());
  for (int k = 0; k < n; ++k) {
    FLists.push_back(static_cast<uint8_t>(items[k].index));
    FLeast.push_back(items[k].least);
  }
  FCellSize[static_cast<std::size_t>(Cell)] = static_cast<uint16_t>(n);
}

}  // namespace npl

// --- the conversion -----------------------------------------------------------------

namespace {

// One row of Source as 0x00RRGGBB colours (palette formats: the palette
// colour of each index, as Pixels reads it).
void readRowColors(const TDibGraphic& source, int y, uint32_t* out) {
  const int w = source.Width();
  const uint8_t* row = source.ScanLine(y);
  if (source.ImageFormat() == ifRgb24) {
    for (int x = 0; x < w; ++x, row += 3) out[x] = MakeColor(row[2], row[1], row[0]);
    return;
  }
  const TPaletteEntry* pal = source.LogPalette()->palPalEntry;
  if (BitsPerPixel(source.ImageFormat()) == 8) {
    for (int x = 0; x < w; ++x) {
      const TPaletteEntry& e = pal[row[x]];
      out[x] = MakeColor(e.peRed, e.peGreen, e.peBlue);
    }
    return;
  }
  const TPixelReader read = source.PixelReader();
  for (int x = 0; x < w; ++x) {
    const TPaletteEntry& e = pal[read(row, x) & 0xFF];
    out[x] = MakeColor(e.peRed, e.peGreen, e.peBlue);
  }
}

// Stores palette index Index at X of a row of Dest.
struct IndexWriter {
  TPixelWriter write;
  bool eightBit;
  void operator()(uint8_t* row, int x, int index) const {
    if (eightBit)
      row[x] = static_cast<uint8_t>(index);
    else
      write(row, x, static_cast<uint32_t>(index));
  }
};

// Plain mapping at the same size: each colour becomes the nearest entry of
// Dest's palette (true colour takes the colours as they are).
void mapColors(const TDibGraphic& source, TDibGraphic& dest) {
  const int w = source.Width(), h = source.Height();
  if (dest.ImageFormat() == ifRgb24) {
    if (source.ImageFormat() == ifRgb24) {
      for (int y = 0; y < h; ++y)
        std::memcpy(dest.ScanLine(y), source.ScanLine(y), static_cast<std::size_t>(w) * 3);
      return;
    }
    std::vector<uint32_t> colors(static_cast<std::size_t>(w));
    for (int y = 0; y < h; ++y) {
      readRowColors(source, y, colors.data());
      uint8_t* d = dest.ScanLine(y);
      for (int x = 0; x < w; ++x, d += 3) {
        d[0] = static_cast<uint8_t>(colors[x]);
        d[1] = static_cast<uint8_t>(colors[x] >> 8);
        d[2] = static_cast<uint8_t>(colors[x] >> 16);
      }
    }
    return;
  }
  npl::PaletteMatcher matcher(*dest.LogPalette());
  const IndexWriter put{dest.PixelWriter(), BitsPerPixel(dest.ImageFormat()) == 8};
  if (source.ImageFormat() == ifRgb24) {
    for (int y = 0; y < h; ++y) {
      const uint8_t* s = source.ScanLine(y);
      uint8_t* d = dest.ScanLine(y);
      for (int x = 0; x < w; ++x, s += 3) put(d, x, matcher.Nearest(s[2], s[1], s[0]));
    }
    return;
  }
  // A palette source has at most 256 colours: match each index once.
  int indexMap[256];
  const TPaletteEntry* pal = source.LogPalette()->palPalEntry;
  for (int i = 0; i < 256; ++i) indexMap[i] = matcher.Nearest(pal[i].peRed, pal[i].peGreen, pal[i].peBlue);
  const TPixelReader read = source.PixelReader();
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = source.ScanLine(y);
    uint8_t* d = dest.ScanLine(y);
    for (int x = 0; x < w; ++x) put(d, x, indexMap[read(s, x) & 0xFF]);
  }
}

inline int clampByte(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

}  // namespace

TImageFormatTransform::TImageFormatTransform() { std::memset(&FixedPalette, 0, sizeof FixedPalette); }

void TImageFormatTransform::QuantizeProgress(uint8_t Percent) {
  LastReportedPercent =
      NotifyProgress(this, Percent, 0, ErrorDiffusion ? 200 : 99, LastReportedPercent, OnTransformProgress);
}

void TImageFormatTransform::Apply(TDibGraphic& Graphic) {
  if (Graphic.ImageFormat() == TargetFormat) return;
  TImageTransform::Apply(Graphic);
}

void TImageFormatTransform::ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) {
  ProgressStart();
  const TMaxLogPalette* palette = nullptr;
  if (TargetFormat == ifColor16 || TargetFormat == ifColor256) {
    const bool sixteen = TargetFormat == ifColor16;
    if (OptimizePalette) {
      // The quantizer reports into the same last-percentage cell as the
      // transform, so a percentage may reach the handler twice.
      TMaxLogPalette computed;
      QuantizeImage(Source, computed, sixteen ? 16 : 256,
                    [this](void*, uint8_t p) { QuantizeProgress(p); }, LastReportedPercent);
      FixedPalette = computed;
    } else if (FixedPalette.palNumEntries == 0) {
      if (sixteen)
        MakeVga16Palette(FixedPalette);
      else
        MakeVga256Palette(FixedPalette);
    }
    palette = &FixedPalette;
  }

  const int w = Source.Width(), h = Source.Height();
  Dest.NewImage(w, h, TargetFormat, palette, TransformDpi(Source.XDpi()), TransformDpi(Source.YDpi()));
  KeepResolution(Source, Dest);

  if (!ErrorDiffusion || TargetFormat == ifRgb24) {
    mapColors(Source, Dest);
    ProgressEnd();
    return;
  }

  npl::PaletteMatcher matcher(*Dest.LogPalette());
  const TPaletteEntry* pal = Dest.LogPalette()->palPalEntry;
  const IndexWriter put{Dest.PixelWriter(), BitsPerPixel(TargetFormat) == 8};
  const std::size_t n = static_cast<std::size_t>(w);
  // Red, green, blue of the current row and the error sums of the next row,
  // three Integers per pixel each.
  std::vector<int> cur(3 * n, 0), next(3 * n, 0);
  std::vector<uint32_t> colors(n);
  for (int y = 0; y < h; ++y) {
    Progress(OptimizePalette ? y + (h - 1 - y) / 2 : y, 0, h - 1);
    readRowColors(Source, y, colors.data());
    for (std::size_t x = 0; x < n; ++x) {
      int* c = &cur[3 * x];
      int* e = &next[3 * x];
      c[0] = clampByte(e[0] + int((colors[x] >> 16) & 0xFF));
      c[1] = clampByte(e[1] + int((colors[x] >> 8) & 0xFF));
      c[2] = clampByte(e[2] + int(colors[x] & 0xFF));
      e[0] = e[1] = e[2] = 0;
    }
    uint8_t* row = Dest.ScanLine(y);
    put(row, 0, matcher.Nearest(cur[0], cur[1], cur[2]));
    for (int x = 1; x < w - 1; ++x) {
      int* c = &cur[3 * static_cast<std::size_t>(x)];
      const int index = matcher.Nearest(c[0], c[1], c[2]);
      put(row, x, index);
      const int actual[3] = {pal[index].peRed, pal[index].peGreen, pal[index].peBlue};
      for (int ch = 0; ch < 3; ++ch) {
        const int err = c[ch] - actual[ch];
        c[3 + ch] = clampByte(c[3 + ch] + 7 * err / 16);
        int* e = &next[3 * static_cast<std::size_t>(x) + ch];
        e[-3] = clampByte(e[-3] + 3 * err / 16);
        e[0] = clampByte(e[0] + 5 * err / 16);
        e[3] = clampByte(e[3] + err / 16);
      }
    }
    if (w > 1) {
      const int* c = &cur[3 * (n - 1)];
      put(row, w - 1, matcher.Nearest(c[0], c[1], c[2]));
    }
  }
  ProgressEnd();
}
