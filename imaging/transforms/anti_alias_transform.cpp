/*
 * Reduces a 1-bit image to 8-bit gray, optionally resized, by counting the black pixels in the
 * source block behind each destination pixel. blockBounds maps destination columns and rows to
 * half-open source ranges. blackInRow counts the black bits of one row range a byte at a time.
 * ApplyOnDest sums those counts for each destination row, then turns each block's share of white
 * into a gray level.
 */
#include "imaging/transforms/anti_alias_transform.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "imaging/core/helpers.h"

void TAntiAliasTransform::Apply(TDibGraphic& Graphic) {
  if (Graphic.ImageFormat() == ifBlackWhite) TImageTransform::Apply(Graphic);
}

namespace {

// Black (0) pixels among columns [x0, x1) of a 1-bit row; bytes of eight
// white pixels (0xFF) cost nothing beyond the popcount.
int blackInRow(const uint8_t* row, int x0, int x1) {
  int black = 0;
  int x = x0;
  while (x < x1) {
    const int byte = x >> 3;
    const int first = x & 7;
    const int last = std::min(8, first + (x1 - x));  // exclusive bit position
    // Builds a mask of bits first..last-1, where pixel 0 is the top bit. Example with x=3, x1=13:
    // first is 3, last is 8, mask is 0x1F (pixels 3..7). Next, x=8: last is 5, mask is 0xF8
    // (pixels 8..12).
    const unsigned mask = (0xFFu >> first) & ~(0xFFu >> last);
    black += std::popcount(static_cast<unsigned>(~row[byte]) & mask);
    x += last - first;
  }
  return black;
}

// Half-open block starts: Map[i] = trunc(i * src / dst), Map[dst] = src, and
// every block at least one pixel wide (enlarging repeats a source pixel).
void blockBounds(int src, int dst, std::vector<int>& start, std::vector<int>& end) {
  start.resize(static_cast<size_t>(dst));
  end.resize(static_cast<size_t>(dst));
  const double ratio = static_cast<double>(src) / static_cast<double>(dst);
  for (int i = 0; i < dst; ++i) {
    int a = static_cast<int>(SafeTrunc(i * ratio));
    int b = i + 1 == dst ? src : static_cast<int>(SafeTrunc((i + 1) * ratio));
    a = std::clamp(a, 0, src - 1);
    // Example with src 3, dst 5 (ratio 0.6): the blocks are [0,1) [0,1) [1,2) [1,2) [2,3). b is
    // raised to a + 1 wherever truncation would leave a block empty.
    b = std::clamp(b, a + 1, src);
    start[static_cast<size_t>(i)] = a;
    end[static_cast<size_t>(i)] = b;
  }
}

}  // namespace

void TAntiAliasTransform::ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) {
  if (Source.ImageFormat() != ifBlackWhite) {
    Dest.Assign(&Source);
    return;
  }
  const int SW = Source.Width(), SH = Source.Height();
  const int DW = TargetWidth ? TargetWidth : SW;
  const int DH = TargetHeight ? TargetHeight : SH;
  if (DW < 1 || DH < 1 || SW < 1 || SH < 1) throw EDozazaruError("Destination graphic too small");
  ProgressStart();
  Dest.NewImage(DW, DH, ifGray256, nullptr, TransformDpi(Source.XDpi()), TransformDpi(Source.YDpi()));
  KeepResolution(Source, Dest);
  std::vector<int> x0, x1, y0, y1;
  blockBounds(SW, DW, x0, x1);
  blockBounds(SH, DH, y0, y1);
  std::vector<int> black(static_cast<size_t>(DW));
  for (int y = 0; y < DH; ++y) {
    Progress(y, 0, DH - 1);
    std::fill(black.begin(), black.end(), 0);
    for (int sy = y0[static_cast<size_t>(y)]; sy < y1[static_cast<size_t>(y)]; ++sy) {
      const uint8_t* row = Source.ScanLine(sy);
      for (int x = 0; x < DW; ++x)
        black[static_cast<size_t>(x)] += blackInRow(row, x0[static_cast<size_t>(x)], x1[static_cast<size_t>(x)]);
    }
    const int rows = y1[static_cast<size_t>(y)] - y0[static_cast<size_t>(y)];
    uint8_t* d = Dest.ScanLine(y);
    for (int x = 0; x < DW; ++x) {
      const int total = rows * (x1[static_cast<size_t>(x)] - x0[static_cast<size_t>(x)]);
      const int b = black[static_cast<size_t>(x)];
      const int white = total - b;
      // Near-solid blocks snap to an extreme. Fewer than an eighth white gives 0, and fewer than
      // an eighth black gives 255. Example with total 16 (t 2): one black pixel gives 255. With
      // total 9 (t 1): eight black pixels give 1 * 255 / 9 = 28.
      const int t = total / 8;
      int level;
      if (b == 0)
        level = 255;
      else if (b == total)
        level = 0;
      else if (white < t)
        level = 0;
      else if (b < t)
        level = 255;
      else
        level = static_cast<int>(static_cast<int64_t>(white) * 255 / total);
      d[x] = static_cast<uint8_t>(level);
    }
  }
  ProgressEnd();
}
