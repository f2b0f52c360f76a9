/*
 * Each pixel is read, toned by ToneColor with the current Depth and written back, with one
 * progress step per row.
 */
#include "app/core/sepia_transform.h"

#include <algorithm>

uint32_t TSepiaTransform::ToneColor(uint32_t Color, uint8_t Depth) {
  const int r = (Color >> 16) & 0xFF, g = (Color >> 8) & 0xFF, b = Color & 0xFF;
  // Example: 0x808080 with Depth 20 gives gray 128, green 148 and red 168, so 0xA89480; a gray of
  // 250 caps both green and red at 255.
  const int gray = (r + g + b) / 3;
  const int green = std::min(gray + Depth, 255);
  const int red = std::min(gray + 2 * Depth, 255);
  return (uint32_t(red) << 16) | (uint32_t(green) << 8) | uint32_t(gray);
}

void TSepiaTransform::Apply(TDibGraphic& Graphic) {
  ProgressStart();
  const int H = Graphic.Height(), W = Graphic.Width();
  for (int y = 0; y < H; ++y) {
    Progress(y, 0, H - 1);
    for (int x = 0; x < W; ++x) Graphic.SetPixel(x, y, ToneColor(Graphic.GetPixel(x, y), Depth));
  }
  ProgressEnd();
}

void TSepiaTransform::ApplyCopy(const TDibGraphic& Source, TDibGraphic& Dest) {
  Dest.Assign(&Source);
  Apply(Dest);
}
