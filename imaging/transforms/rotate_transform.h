// TRotateTransform: quarter and half turns that move pixels exactly, and
// free rotation by nearest neighbour into the enlarged bounding box.
#pragma once

#include <cstdint>

#include "imaging/transforms/image_transform.h"

class TRotateTransform : public TImageTransform {
 public:
  const char* ClassName() const override { return "TRotateTransform"; }
  // An angle within 0.005 of a whole number counts as whole; whole angles of
  // 0, 90, 180 and 270 (modulo 360, negative angles too) take the exact
  // paths, every other angle RotateByAngle.
  void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) override;

  // Source (x, y) goes to (H - 1 - y, x): clockwise. XDpi and YDpi are exchanged.
  virtual void Rotate90(const TDibGraphic& Source, TDibGraphic& Dest);
  virtual void Rotate180(const TDibGraphic& Source, TDibGraphic& Dest);
  // Source (x, y) goes to (y, W - 1 - x). XDpi and YDpi are exchanged.
  virtual void Rotate270(const TDibGraphic& Source, TDibGraphic& Dest);
  // Free rotation by the unrounded RotationAngle; uncovered pixels get
  // FillColor (the nearest palette entry for palette formats).
  virtual void RotateByAngle(const TDibGraphic& Source, TDibGraphic& Dest);

  double RotationAngle = 90.0;     // degrees, clockwise
  uint32_t FillColor = 0x00FFFFFF;  // 0x00RRGGBB
};

// The whole angle (0, 90, 180, 270 or any other whole value modulo 360) that
// ApplyOnDest takes for Angle, or -1 when Angle is not whole.
int WholeRotationAngle(double Angle);
