#include "imaging/transforms/quantizer.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr int BinCount = 32768;
constexpr uint32_t Repulsion = 0x40000000u;  // score of a colour on top of a chosen one

// Bin of a colour: blue in the high five bits, red in the low five.
inline int binOf(uint32_t r, uint32_t g, uint32_t b) {
  return static_cast<int>(((b >> 3) << 10) | ((g >> 3) << 5) | (r >> 3));
}

struct Candidate {
  uint8_t Blue, Green, Red;
};

inline uint32_t distance2(const Candidate& a, const Candidate& b) {
  const int dr = int(a.Red) - b.Red, dg = int(a.Green) - b.Green, db = int(a.Blue) - b.Blue;
  return static_cast<uint32_t>(dr * dr + dg * dg + db * db);
}

// Counters stop at 65535; only the comparison with the threshold (at most
// 20) reads them afterwards.
struct Histogram {
  std::vector<uint16_t> Counts = std::vector<uint16_t>(BinCount, 0);
  int Distinct = 0;

  void add(int bin, uint64_t n) {
    if (n == 0) return;
    uint16_t& c = Counts[static_cast<std::size_t>(bin)];
    if (c == 0) ++Distinct;
    c = static_cast<uint16_t>(std::min<uint64_t>(uint64_t(c) + n, 0xFFFF));
  }
};

void countPixels(const TDibGraphic& g, Histogram& h) {
  const int w = g.Width(), ht = g.Height();
  if (g.Empty() || w < 1 || ht < 1) return;
  if (g.ImageFormat() == ifRgb24) {
    for (int y = 0; y < ht; ++y) {
      const uint8_t* p = g.ScanLine(y);
      for (int x = 0; x < w; ++x, p += 3) {
        uint16_t& c = h.Counts[static_cast<std::size_t>(binOf(p[2], p[1], p[0]))];
        if (c == 0) ++h.Distinct;
        if (c != 0xFFFF) ++c;
      }
    }
    return;
  }
  // Palette formats: count the indices, then give each index's total to the
  // bin of its palette colour (the colour that Pixels reads for it).
  std::array<uint64_t, 256> perIndex{};
  const TPixelReader read = g.PixelReader();
  const int bits = BitsPerPixel(g.ImageFormat());
  for (int y = 0; y < ht; ++y) {
    const uint8_t* row = g.ScanLine(y);
    if (bits == 8) {
      for (int x = 0; x < w; ++x) ++perIndex[row[x]];
    } else {
      for (int x = 0; x < w; ++x) ++perIndex[read(row, x) & 0xFF];
    }
  }
  const TMaxLogPalette& pal = *g.LogPalette();
  for (int i = 0; i < 256; ++i) {
    const TPaletteEntry& e = pal.palPalEntry[i];
    h.add(binOf(e.peRed, e.peGreen, e.peBlue), perIndex[static_cast<std::size_t>(i)]);
  }
}

// Moves N colours to the front of Cands in the order of choice: first the one
// nearest to white, then each time the remaining one with the smallest sum of
// Repulsion div d² over the chosen ones. The sums are kept per candidate and
// grow by one term per step, which gives the same totals as summing afresh
// each step; they are 64-bit, so that many close chosen colours cannot wrap
// a sum around into a small value.
void selectColors(std::vector<Candidate>& cands, int n, const TDozazaruProgressEvent& onProgress,
                  uint8_t& lastPercent) {
  const std::size_t count = cands.size();
  if (n <= 0 || count == 0) return;
  const Candidate white{255, 255, 255};
  std::size_t first = 0;
  uint32_t bestDistance = UINT32_MAX;
  for (std::size_t c = 0; c < count; ++c) {
    const uint32_t d = distance2(cands[c], white);
    if (d < bestDistance) {
      bestDistance = d;
      first = c;
    }
  }
  std::vector<int64_t> score(count, 0);
  for (int i = 0; i < n; ++i) {
    lastPercent = NotifyProgress(nullptr, i, 0, n, lastPercent, onProgress);
    const std::size_t pos = static_cast<std::size_t>(i);
    std::swap(cands[first], cands[pos]);
    std::swap(score[first], score[pos]);
    if (i + 1 == n) break;  // the next choice would not be used
    const Candidate chosen = cands[pos];
    first = pos + 1;
    int64_t best = Repulsion;
    for (std::size_t c = pos + 1; c < count; ++c) {
      const uint32_t d = distance2(chosen, cands[c]);
      score[c] += d == 0 ? Repulsion : Repulsion / d;
      if (score[c] < best) {
        best = score[c];
        first = c;
      }
    }
  }
}

}  // namespace

namespace npl {
int QuantizeThreshold(int DistinctBins) {
  if (DistinctBins < 1250) return 2;
  if (DistinctBins < 2500) return 5;
  if (DistinctBins < 5000) return 10;
  if (DistinctBins < 10000) return 15;
  return 20;
}
}  // namespace npl

void QuantizeImage(const TDibGraphic& Graphic, TMaxLogPalette& Palette, uint16_t MaxColors,
                   const TDozazaruProgressEvent& OnProgress, uint8_t& LastPercent) {
  const int n = std::min<int>(MaxColors, 256);

  Histogram histogram;
  countPixels(Graphic, histogram);
  const int threshold = npl::QuantizeThreshold(histogram.Distinct);

  std::vector<Candidate> cands;
  cands.reserve(static_cast<std::size_t>(histogram.Distinct));
  for (int bin = 0; bin < BinCount; ++bin) {
    if (histogram.Counts[static_cast<std::size_t>(bin)] <= threshold) continue;
    cands.push_back({static_cast<uint8_t>(((bin >> 10) & 31) << 3), static_cast<uint8_t>(((bin >> 5) & 31) << 3),
                     static_cast<uint8_t>((bin & 31) << 3)});
  }
  if (cands.empty() && n > 0) {
    // No colour is popular enough: the most-used bins fill the palette,
    // down to bins used once (ties in bin order), so that a picture of rare
    // colours still gets its own colours instead of an empty palette.
    std::vector<int> used;
    for (int bin = 0; bin < BinCount; ++bin)
      if (histogram.Counts[static_cast<std::size_t>(bin)] > 0) used.push_back(bin);
    std::stable_sort(used.begin(), used.end(), [&](int a, int b) {
      return histogram.Counts[static_cast<std::size_t>(a)] > histogram.Counts[static_cast<std::size_t>(b)];
    });
    if (static_cast<int>(used.size()) > n) used.resize(static_cast<std::size_t>(n));
    for (int bin : used)
      cands.push_back({static_cast<uint8_t>(((bin >> 10) & 31) << 3), static_cast<uint8_t>(((bin >> 5) & 31) << 3),
                       static_cast<uint8_t>((bin & 31) << 3)});
  }
  const int c = static_cast<int>(cands.size());
  if (c > n) selectColors(cands, n, OnProgress, LastPercent);

  std::memset(&Palette, 0, sizeof Palette);
  Palette.palVersion = 0x300;
  const int entries = std::min(n, c);
  Palette.palNumEntries = static_cast<uint16_t>(entries);
  for (int k = 0; k < entries; ++k) {
    const Candidate& cand = cands[static_cast<std::size_t>(k)];
    Palette.palPalEntry[k] = {cand.Red, cand.Green, cand.Blue, 0};
  }
}
