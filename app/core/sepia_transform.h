// TSepiaTransform: tones an image in sepia. Each pixel becomes its plain
// gray level (R + G + B) div 3 in blue, gray + Depth in green and
// gray + 2 * Depth in red, both capped at 255. The image keeps its pixel
// format: palette and gray images store the palette entry nearest to the
// toned colour, so a gray photo stays gray.
#pragma once

#include <cstdint>

#include "imaging/transforms/image_transform.h"

class TSepiaTransform : public TImageTransform {
 public:
  const char* ClassName() const override { return "TSepiaTransform"; }

  // In place, row by row from the top, through the pixel accessors.
  void Apply(TDibGraphic& Graphic) override;
  // Dest takes Source's image, then is toned in place. (ApplyOnDest stays
  // the base's, which raises.)
  void ApplyCopy(const TDibGraphic& Source, TDibGraphic& Dest);

  // The toned colour (0x00RRGGBB) of one colour.
  static uint32_t ToneColor(uint32_t Color, uint8_t Depth);

  // Added once to green and twice to red.
  uint8_t Depth = 20;
};
