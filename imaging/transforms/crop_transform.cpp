/*
 * Cuts a sub-rectangle from Source into a new Dest with the same format and palette. Margins are
 * first turned into an exclusive right and bottom edge, then rows are copied one by one.
 */
#include "imaging/transforms/crop_transform.h"

#include <algorithm>
#include <cstring>

void TCropTransform::ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) {
  const int64_t SW = Source.Width(), SH = Source.Height();
  int64_t L = CropLeft, T = CropTop, R, B;
  if (CropByRect) {
    R = CropRight;
    B = CropBottom;
  } else {
    if (CropRight < 0 || CropBottom < 0) throw EDozazaruError("Invalid crop parameters");
    R = SW - CropRight;
    B = SH - CropBottom;
  }
  if (L < 0 || T < 0 || B <= T || L >= R) throw EDozazaruError("Invalid crop parameters");
  // 64-bit arithmetic keeps the differences of the int fields from overflowing. A rectangle past
  // the edge is cut: width 100 with L 90 and R 120 gives w 10. An L at or past the width gives w
  // <= 0, which hits the error below.
  const int64_t w = std::min(R - L, SW - L);
  const int64_t h = std::min(B - T, SH - T);
  if (w < 1 || h < 1) throw EDozazaruError("Invalid crop parameters");

  ProgressStart();
  Dest.NewImage(static_cast<int>(w), static_cast<int>(h), Source.ImageFormat(), Source.LogPalette(),
                TransformDpi(Source.XDpi()), TransformDpi(Source.YDpi()));
  KeepResolution(Source, Dest);
  const int bpp = BitsPerPixel(Source.ImageFormat());
  TPixelReader read = Source.PixelReader();
  TPixelWriter write = Dest.PixelWriter();
  for (int y = 0; y < h; ++y) {
    Progress(y, 0, static_cast<int>(h) - 1);
    const uint8_t* s = Source.ScanLine(static_cast<int>(y + T));
    uint8_t* d = Dest.ScanLine(y);
    if (bpp >= 8) {
      const size_t px = static_cast<size_t>(bpp / 8);
      std::memcpy(d, s + static_cast<size_t>(L) * px, static_cast<size_t>(w) * px);
    } else {
      // Below 8 bits a pixel need not start on a byte boundary, so pixels are copied one by one
      // through the reader and writer.
      for (int x = 0; x < w; ++x) write(d, x, read(s, static_cast<int>(x + L)));
    }
  }
  ProgressEnd();
}
