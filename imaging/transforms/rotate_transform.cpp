/*
 * Turns an image by any angle. Angles that round to a whole 0, 90, 180 or 270 degrees take exact
 * paths: a plain copy, or the shared row-turning routine after Dest is sized and given its
 * resolution. Every other angle goes to RotateByAngle, which sizes Dest to the rounded bounding
 * box of the turned corners and fills it by inverse nearest-neighbour lookup. ApplyOnDest wraps
 * either path in ProgressStart and ProgressEnd, and the turning paths report per-row progress.
 */
#include "imaging/transforms/rotate_transform.h"

#include <algorithm>
#include <cmath>

#include "imaging/core/helpers.h"
#include "imaging/transforms/quarter_turn.h"
#include "imaging/transforms/stretch.h"

int WholeRotationAngle(double Angle) {
  if (!std::isfinite(Angle)) return -1;
  // The tolerance is tested on Angle rounded to three decimals: 90.004 gives 90, while 90.01 gives
  // -1 and goes to RotateByAngle.
  const double r3 = RoundToDecimals(Angle, 3);
  const double n = std::nearbyint(Angle);
  if (!(std::fabs(r3 - n) < 0.005)) return -1;
  // As integer mod: the sign follows the dividend, so -450 becomes 270.
  double a = std::fmod(n + 360.0, 360.0);
  while (a < 0) a = std::fmod(a + 360.0, 360.0);
  return static_cast<int>(a);
}

void TRotateTransform::ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) {
  // This check comes before ProgressStart, so an infinite or NaN angle raises without any progress
  // being reported.
  if (!std::isfinite(RotationAngle)) throw EDozazaruError("Invalid rotation angle");
  ProgressStart();
  // Whole angles other than the four exact ones, such as 45, also fall to the default.
  switch (WholeRotationAngle(RotationAngle)) {
    case 0: Dest.Assign(&Source); break;
    case 90: Rotate90(Source, Dest); break;
    case 180: Rotate180(Source, Dest); break;
    case 270: Rotate270(Source, Dest); break;
    default: RotateByAngle(Source, Dest);
  }
  ProgressEnd();
}

namespace {

struct TurnProgress {
  TImageTransform* transform;
  int lastRow;
};

void reportTurnRow(void* context, int row) {
  auto* p = static_cast<TurnProgress*>(context);
  p->transform->Progress(row, 0, p->lastRow);
}

void quarterTurn(TImageTransform* t, const TDibGraphic& Source, TDibGraphic& Dest, int turns) {
  // Only the half turn keeps the orientation; one or three turns exchange width with height and
  // XDpi with YDpi.
  const bool swapped = turns != 2;
  const int w = swapped ? Source.Height() : Source.Width();
  const int h = swapped ? Source.Width() : Source.Height();
  const uint16_t xdpi = TransformDpi(Source.XDpi()), ydpi = TransformDpi(Source.YDpi());
  Dest.NewImage(w, h, Source.ImageFormat(), Source.LogPalette(), swapped ? ydpi : xdpi,
                swapped ? xdpi : ydpi);
  KeepResolution(Source, Dest, swapped);
  // Progress counts over the source rows, from 0 to the last row index.
  TurnProgress p{t, Source.Height() - 1};
  npl::TurnRows(npl::RowsOf(Source), npl::RowsOf(Dest), turns, reportTurnRow, &p);
}

}  // namespace

void TRotateTransform::Rotate90(const TDibGraphic& Source, TDibGraphic& Dest) {
  quarterTurn(this, Source, Dest, 1);
}

void TRotateTransform::Rotate180(const TDibGraphic& Source, TDibGraphic& Dest) {
  quarterTurn(this, Source, Dest, 2);
}

void TRotateTransform::Rotate270(const TDibGraphic& Source, TDibGraphic& Dest) {
  quarterTurn(this, Source, Dest, 3);
}

void TRotateTransform::RotateByAngle(const TDibGraphic& Source, TDibGraphic& Dest) {
  const int W = Source.Width(), H = Source.Height();
  const double theta = RotationAngle * M_PI / 180.0;
  const double S = std::sin(theta), C = std::cos(theta);
  // The corners are turned about this integer centre and rounded. For W = 4, H = 2 at 90 degrees
  // they land on x 2..3 and y -1..2, so Dest is 2 x 4.
  const int cx = W / 2, cy = H / 2;
  const double corners[4][2] = {{0, 0}, {0, double(H - 1)}, {double(W - 1), double(H - 1)}, {double(W - 1), 0}};
  double minX = HUGE_VAL, maxX = -HUGE_VAL, minY = HUGE_VAL, maxY = -HUGE_VAL;
  for (const auto& corner : corners) {
    const double X = corner[0], Y = corner[1];
    const double nx = std::nearbyint((X - cx) * C - (Y - cy) * S + cx);
    const double ny = std::nearbyint((X - cx) * S + (Y - cy) * C + cy);
    minX = std::min(minX, nx);
    maxX = std::max(maxX, nx);
    minY = std::min(minY, ny);
    maxY = std::max(maxY, ny);
  }
  const int NW = static_cast<int>(maxX - minX) + 1;
  const int NH = static_cast<int>(maxY - minY) + 1;
  const int ncx = NW / 2, ncy = NH / 2;
  Dest.NewImage(NW, NH, Source.ImageFormat(), Source.LogPalette(), TransformDpi(Source.XDpi()),
                TransformDpi(Source.YDpi()));
  KeepResolution(Source, Dest);

  const bool trueColor = Source.ImageFormat() == ifRgb24;
  TPixelReader read = Source.PixelReader();
  TPixelWriter write = Dest.PixelWriter();
  // The fill value once: the colour itself, or its nearest palette index.
  const uint32_t fill = trueColor ? (FillColor & 0xFFFFFFu)
                                  : Dest.PaletteConverter()->NearestIndex(FillColor & 0xFFFFFFu);
  for (int y = 0; y < NH; ++y) {
    Progress(y, 0, NH - 1);
    uint8_t* d = Dest.ScanLine(y);
    const double dy = y - ncy;
    for (int x = 0; x < NW; ++x) {
      const double dx = x - ncx;
      // Each destination pixel is mapped back by the inverse rotation, from the destination centre
      // to the source centre, so every pixel is written once and no holes appear.
      int sx = static_cast<int>(std::nearbyint(C * dx + S * dy + cx));
      int sy = static_cast<int>(std::nearbyint(-S * dx + C * dy + cy));
      // Rounding can land exactly one past the right or bottom edge; that case is pulled back onto
      // the edge instead of being filled.
      if (sx == W) sx = W - 1;
      if (sy == H) sy = H - 1;
      if (sx >= 0 && sx < W && sy >= 0 && sy < H)
        write(d, x, read(Source.ScanLine(sy), sx));
      else
        write(d, x, fill);
    }
  }
}
