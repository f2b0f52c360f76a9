// TAntiAliasTransform: reduces a black-and-white image to 256 gray levels,
// each destination pixel from the share of white in the source block it
// covers. Other formats are copied (ApplyOnDest) or left alone (Apply).
#pragma once

#include "imaging/transforms/image_transform.h"

class TAntiAliasTransform : public TImageTransform {
 public:
  const char* ClassName() const override { return "TAntiAliasTransform"; }
  void Apply(TDibGraphic& Graphic) override;
  // Blocks are half-open ranges of source columns and rows, at least one
  // pixel each, so that every source pixel is counted. A target size below
  // 1 raises "Destination graphic too small" before Dest is touched.
  void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) override;

  int TargetWidth = 0;   // 0: the source's width
  int TargetHeight = 0;  // 0: the source's height
};
