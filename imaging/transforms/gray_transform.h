// TConvertToGrayTransform: weighted gray levels, (R wR + G wG + B wB) div
// 1000 with the weights in thousandths (default 299, 587, 114).
#pragma once

#include "imaging/transforms/image_transform.h"

class TConvertToGrayTransform : public TImageTransform {
 public:
  const char* ClassName() const override { return "TConvertToGrayTransform"; }
  void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) override;

  double RedWeight = 0.299;
  double GreenWeight = 0.587;
  double BlueWeight = 0.114;
  TImageFormat OutputFormat = ifGray256;  // Dest gets this format's default palette
};
