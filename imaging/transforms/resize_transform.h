// TResizeTransform: scaling by stretching (nearest neighbour, or the area
// average for true colour larger than 1024 pixels) or by separable filter
// resampling with one of six filters.
#pragma once

#include <cstdint>

#include "imaging/transforms/image_transform.h"

enum TResampleFilter : uint8_t {
  rfTriangle = 0,
  rfHermite = 1,
  rfBell = 2,
  rfBSpline = 3,
  rfLanczos3 = 4,
  rfMitchell = 5,
};

// One row of the filter table: the filter function and its support radius.
struct TResampleFilterEntry {
  float (*Filter)(float X);
  float Support;
};
extern const TResampleFilterEntry ResampleFilters[6];

class TResizeTransform : public TImageTransform {
 public:
  const char* ClassName() const override { return "TResizeTransform"; }
  // Dest becomes NewWidth x NewHeight in Source's format (or TargetFormat
  // with ConvertFormat), with Source's palette when the format stays and
  // Source's resolution (0 stays 0). A size below 1 raises EDozazaruError
  // "Destination graphic too small" before Dest is touched.
  void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) override;

  int NewWidth = 300;
  int NewHeight = 200;
  bool Resample = false;
  bool ConvertFormat = false;
  TImageFormat TargetFormat = ifRgb24;
  TResampleFilter ResampleFilter = rfTriangle;
};

// Two-pass resampling of Source into the already created Dest (at least
// 2 x 2; a smaller one raises "Destination graphic too small", an empty
// Source "Source graphic too small"). Progress goes to Transform.
void ResampleGraphic(const TDibGraphic& Source, TDibGraphic& Dest, float (*Filter)(float),
                     float Support, TImageTransform* Transform);
