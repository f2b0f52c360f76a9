// Whether two pictures are the same: equal size and every pixel equal, as
// the format tests compare a round trip, a page or a sibling file.
#pragma once
#include "imaging/core/dib_graphic.h"

namespace npl_test {

inline bool samePixels(const TDibGraphic& a, const TDibGraphic& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.GetPixel(x, y) != b.GetPixel(x, y)) return false;
  return true;
}

}  // namespace npl_test
