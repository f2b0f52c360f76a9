// TJpegGraphic: the JPEG format class. Reads gray, RGB/YCbCr and CMYK/YCCK
// files into ifGray256 or ifRgb24 and writes gray or true-colour images as
// JFIF files, through libjpeg-turbo (see jpeg_codec.h).
#pragma once

#include <cstdint>
#include <memory>

#include "core/dib_graphic.h"

// "Unsupported color space", "Invalid number of samples, <n>",
// "JPEG image must be gray scale or true color". libjpeg's own fatal errors
// arrive as a plain Exception with libjpeg's text.
NPL_DECLARE_EXCEPTION(EJpegError, Exception);

class TJpegGraphic : public TDibGraphic {
 public:
  TJpegGraphic();

  std::unique_ptr<TGraphic> createSame() const override { return std::make_unique<TJpegGraphic>(); }
  const char* ClassName() const override { return "TJpegGraphic"; }

  // True for a JFIF file: FF D8 FF E0, "JFIF\0" at offset 6 (20 bytes needed).
  // The stream position is left where it was.
  bool IsValidFormat(TStream& Stream) override;
  // Decodes the JPEG at the stream's position (the index is ignored). A file
  // that ends early or has corrupt data loads as far as libjpeg decodes it.
  void LoadFrame(TStream& Stream, int Index) override;
  // Writes a baseline (or progressive) JFIF file from the stream's position.
  // Only ifGray256 and ifRgb24 are written; other formats raise before any
  // byte is written. A resolution of 0 writes density unit 0 with aspect 1:1.
  void SaveToStream(TStream& Stream) override;

  // Writer settings; reading never changes them and Assign does not copy them.
  uint8_t SaveQuality = 80;
  bool ProgressiveEncoding = false;
  bool OptimizeCoding = false;

  // Reduced-size decoding for previews and thumbnails: 1 (full size), 2, 4
  // or 8 decodes at 1/n of the size in the DCT, far faster than decoding in
  // full and scaling. Not a file setting; default 1.
  int LoadScaleDenominator = 1;

  // Warnings libjpeg counted during the last load (corrupt data, early end).
  long LastLoadWarnings() const { return FLastWarnings; }

 private:
  long FLastWarnings = 0;
};

// JFIF density to dots per inch: unit 1 as it stands, unit 2 (dots per cm)
// times 2.54 rounded half to even, anything else 0; a result that does not
// fit 1..65535 gives 0.
uint16_t JpegDensityToDpi(int Unit, uint16_t Density);
