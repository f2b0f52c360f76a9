// TCropTransform: cuts a rectangle out of an image, given as margins
// (default) or, with CropByRect, as a rectangle (right and bottom exclusive).
#pragma once

#include "imaging/transforms/image_transform.h"

class TCropTransform : public TImageTransform {
 public:
  const char* ClassName() const override { return "TCropTransform"; }
  // Margins or rectangle outside the image (negative values, an empty or
  // inverted rectangle, left plus right margin reaching the width) raise
  // EDozazaruError "Invalid crop parameters" before Dest is touched. A
  // rectangle reaching past the right or bottom edge is cut there.
  void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) override;

  int CropTop = 0;
  int CropLeft = 0;
  int CropBottom = 0;
  int CropRight = 0;
  bool CropByRect = false;
};
