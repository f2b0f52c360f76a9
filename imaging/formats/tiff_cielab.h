// CIE L*a*b* samples of a TIFF page as sRGB: L* a* b* relative to the
// page's white point give XYZ, the white is carried over to sRGB's D65 with
// the Bradford transform (nothing changes for a D65 page), and XYZ becomes
// linear sRGB and then sRGB with its own curve, the way colour-managed
// readers show such a page. libtiff's own conversion assumes a display of
// plain gamma 2.2, which shows dark tones too dark.
#pragma once

#include <cstdint>
#include <vector>

class TCieLabToSrgb {
 public:
  // WhiteX, WhiteY: the chromaticity of the page's white; a value that is
  // no chromaticity takes D65.
  TCieLabToSrgb(double WhiteX, double WhiteY);

  // L* in 0..100, a* and b* as they are; the sRGB bytes, rounded and clipped.
  void Convert(double L, double A, double B, uint8_t Rgb[3]) const;
  // The samples of the CIELab photometric: L* unsigned over 0..255 or
  // 0..65535, a* and b* signed (in 1/256 steps for 16 bits).
  void Convert8(const uint8_t* Lab, uint8_t Rgb[3]) const {
    Convert(Lab[0] * (100.0 / 255.0), int8_t(Lab[1]), int8_t(Lab[2]), Rgb);
  }
  void Convert16(const uint16_t* Lab, uint8_t Rgb[3]) const {
    Convert(Lab[0] * (100.0 / 65535.0), int16_t(Lab[1]) / 256.0, int16_t(Lab[2]) / 256.0, Rgb);
  }

 private:
  double FWhite[3];      // X, Y, Z of the page's white
  double FToRgb[3][3];   // XYZ of the page to linear sRGB
  std::vector<uint8_t> FEncode;  // linear 0..1 in 65535 steps to sRGB bytes
};
