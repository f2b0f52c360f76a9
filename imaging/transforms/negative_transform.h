// TNegativeTransform: inverts an image. Black-and-white and gray images
// invert their indices, 16- and 256-colour images only their palette, true
// colour every channel.
#pragma once

#include "imaging/transforms/image_transform.h"

class TNegativeTransform : public TImageTransform {
 public:
  const char* ClassName() const override { return "TNegativeTransform"; }
  void Apply(TDibGraphic& Graphic) override;
  // Dest.Assign(Source), then Apply(Dest).
  void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) override;
};
