#include "imaging/transforms/gray_transform.h"

#include <algorithm>
#include <cmath>

namespace {
int64_t weightOf(double w) {
  if (!std::isfinite(w)) return 0;
  return static_cast<int64_t>(std::nearbyint(std::clamp(w * 1000.0, -1e9, 1e9)));
}
}  // namespace

void TConvertToGrayTransform::ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) {
  ProgressStart();
  const int W = Source.Width(), H = Source.Height();
  Dest.NewImage(W, H, OutputFormat, nullptr, TransformDpi(Source.XDpi()), TransformDpi(Source.YDpi()));
  KeepResolution(Source, Dest);
  const int64_t wR = weightOf(RedWeight), wG = weightOf(GreenWeight), wB = weightOf(BlueWeight);
  // Gray levels of every colour channel value, once: g = sum div 1000.
  const bool trueColor = Source.ImageFormat() == ifRgb24;
  const bool grayOut = OutputFormat == ifGray256;
  for (int y = 0; y < H; ++y) {
    Progress(y, 0, H - 1);
    const uint8_t* s = Source.ScanLine(y);
    uint8_t* d = Dest.ScanLine(y);
    for (int x = 0; x < W; ++x) {
      uint32_t r, g, b;
      if (trueColor) {
        b = s[3 * x];
        g = s[3 * x + 1];
        r = s[3 * x + 2];
      } else {
        const uint32_t c = Source.GetPixel(x, y);
        r = (c >> 16) & 0xFF;
        g = (c >> 8) & 0xFF;
        b = c & 0xFF;
      }
      // Negative weights can give a negative sum; it is kept at 0.
      const int64_t level = std::clamp<int64_t>((r * wR + g * wG + b * wB) / 1000, 0, 255);
      if (grayOut)
        d[x] = static_cast<uint8_t>(level);  // gray level g is palette index g
      else
        Dest.SetPixel(x, y, MakeColor(uint8_t(level), uint8_t(level), uint8_t(level)));
    }
  }
  ProgressEnd();
}
