// TOrientationTransform: brings a picture into the position a camera's
// orientation tag (Exif values 1..8) describes, so that the stored picture
// is shown upright: 2 mirrors left to right, 3 turns by 180 degrees, 4
// mirrors top to bottom, 5 exchanges rows and columns, 6 turns clockwise, 7
// exchanges rows and columns across the other diagonal, 8 turns
// counter-clockwise. 1 and any other value copy the picture. Pixels move
// exactly (palette formats keep their indices).
#pragma once

#include "imaging/transforms/image_transform.h"

class TOrientationTransform : public TImageTransform {
 public:
  const char* ClassName() const override { return "TOrientationTransform"; }
  void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) override;

  int Orientation = 1;
};

// Turns Image upright in place for Orientation (nothing for 1 or an invalid value).
void ApplyOrientation(TDibGraphic& Image, int Orientation);
