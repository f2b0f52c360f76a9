/*
 * Turns a picture upright for an orientation value of 1 to 8 by combining a clockwise quarter or
 * half turn with a left-to-right mirror. ApplyOnDest turns Source into Dest with TRotateTransform,
 * which reports through this transform's progress handler, and then mirrors Dest's rows when
 * needed. ApplyOrientation works in place: values 2 and 4 need only one mirror and are done
 * directly on the image, and the others go through a TOrientationTransform.
 */
#include "imaging/transforms/orientation_transform.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "imaging/transforms/rotate_transform.h"

namespace {

// Mirrors every row left to right in place.
void mirrorRows(TDibGraphic& Image) {
  const int w = Image.Width(), h = Image.Height();
  const int bits = BitsPerPixel(Image.ImageFormat());
  for (int y = 0; y < h; ++y) {
    uint8_t* row = Image.ScanLine(y);
    // 24-bit pixels swap as 3-byte triples and 8-bit ones as bytes; other formats go through the
    // image's pixel reader and writer, since several pixels can share a byte. Only the first w
    // pixels move, so row padding stays put.
    if (bits == 24) {
      for (int l = 0, r = w - 1; l < r; ++l, --r) {
        uint8_t* a = row + 3 * l;
        uint8_t* b = row + 3 * r;
        std::swap(a[0], b[0]);
        std::swap(a[1], b[1]);
        std::swap(a[2], b[2]);
      }
    } else if (bits == 8) {
      std::reverse(row, row + w);
    } else {
      const TPixelReader get = Image.PixelReader();
      const TPixelWriter put = Image.PixelWriter();
      for (int l = 0, r = w - 1; l < r; ++l, --r) {
        const uint32_t a = get(row, l), b = get(row, r);
        put(row, l, b);
        put(row, r, a);
      }
    }
  }
}

// Mirrors the picture top to bottom in place (rows exchanged whole).
void mirrorColumns(TDibGraphic& Image) {
  const int h = Image.Height();
  const size_t bytes = static_cast<size_t>(Image.RowSize());
  // Whole rows are swapped, padding included, so each swap covers RowSize bytes.
  for (int t = 0, b = h - 1; t < b; ++t, --b) std::swap_ranges(Image.ScanLine(t), Image.ScanLine(t) + bytes, Image.ScanLine(b));
}

}  // namespace

void TOrientationTransform::ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) {
  ProgressStart();
  // Each orientation is a quarter turn (clockwise) followed by a mirror.
  int turn = 0;
  bool mirror = false;
  switch (Orientation) {
    case 2: mirror = true; break;
    case 3: turn = 180; break;
    case 4: turn = 180; mirror = true; break;
    // A clockwise turn maps (x, y) to (H-1-y, x); mirroring within the new width H then gives (y,
    // x), which exchanges rows and columns.
    case 5: turn = 90; mirror = true; break;
    case 6: turn = 90; break;
    case 7: turn = 270; mirror = true; break;
    case 8: turn = 270; break;
    default: break;
  }
  TRotateTransform rotate;
  rotate.RotationAngle = turn;
  rotate.OnTransformProgress = OnTransformProgress;
  rotate.ApplyOnDest(Source, Dest);
  if (mirror) mirrorRows(Dest);
  ProgressEnd();
}

void ApplyOrientation(TDibGraphic& Image, int Orientation) {
  if (Orientation < 2 || Orientation > 8 || Image.Empty()) return;
  if (Orientation == 2) {
    mirrorRows(Image);
  } else if (Orientation == 4) {
    mirrorColumns(Image);
  } else {
    TOrientationTransform t;
    t.Orientation = Orientation;
    t.Apply(Image);
  }
  Image.Changed();
}
