/*
 * Converts CIE L*a*b* values, given relative to a white point, to 8-bit sRGB. The constructor does
 * all the setup. It accepts the white chromaticity or falls back to D65. It merges Bradford
 * adaptation to D65 and XYZ-to-sRGB into one matrix. It also fills a 65536-entry sRGB encoding
 * table. Convert then needs only inverse f, one matrix product, a clamp and table lookups.
 */
#include "imaging/formats/tiff_cielab.h"

#include <algorithm>
#include <cmath>

namespace {

using Matrix = double[3][3];

constexpr double kD65X = 0.3127, kD65Y = 0.3290;

// Cone responses of the Bradford transform and their inverse.
constexpr Matrix kBradford = {{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}};
constexpr Matrix kBradfordInverse = {
    {0.9869929, -0.1470543, 0.1599627}, {0.4323053, 0.5183603, 0.0492912}, {-0.0085287, 0.0400428, 0.9684867}};
// XYZ (D65) to linear sRGB.
constexpr Matrix kXyzToSrgb = {
    {3.2404542, -1.5371385, -0.4985314}, {-0.9692660, 1.8760108, 0.0415560}, {0.0556434, -0.2040259, 1.0572252}};

void whiteOf(double x, double y, double Xyz[3]) {
  // Chromaticity to XYZ with Y = 1. For D65, 0.3127/0.3290 gives X ≈ 0.9505 and 0.3583/0.3290
  // gives Z ≈ 1.0891.
  Xyz[0] = x / y;
  Xyz[1] = 1.0;
  Xyz[2] = (1.0 - x - y) / y;
}

void apply(const Matrix& M, const double In[3], double Out[3]) {
  for (int i = 0; i < 3; ++i) Out[i] = M[i][0] * In[0] + M[i][1] * In[1] + M[i][2] * In[2];
}

// The inverse of CIE's f: cube above 6/29, the straight piece below.
double fInverse(double t) {
  constexpr double delta = 6.0 / 29.0;
  // The linear piece meets the cube at delta: both give 216/24389.
  return t > delta ? t * t * t : 3.0 * delta * delta * (t - 4.0 / 29.0);
}

}  // namespace

TCieLabToSrgb::TCieLabToSrgb(double WhiteX, double WhiteY) {
  // Y above 0.01 bounds the divisions in whiteOf, and x + y < 1 keeps Z positive. Anything else
  // uses D65.
  const bool valid = std::isfinite(WhiteX) && std::isfinite(WhiteY) && WhiteX > 0 && WhiteY > 0.01 &&
                     WhiteX + WhiteY < 1.0;
  whiteOf(valid ? WhiteX : kD65X, valid ? WhiteY : kD65Y, FWhite);
  double d65[3];
  whiteOf(kD65X, kD65Y, d65);
  // Bradford: into cone space, scaled from the page's white to D65's, back.
  double source[3], target[3];
  apply(kBradford, FWhite, source);
  apply(kBradford, d65, target);
  Matrix adapt{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) adapt[i][j] += kBradfordInverse[i][k] * (target[k] / source[k]) * kBradford[k][j];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      FToRgb[i][j] = 0;
      for (int k = 0; k < 3; ++k) FToRgb[i][j] += kXyzToSrgb[i][k] * adapt[k][j];
    }
  FEncode.resize(65536);
  for (size_t i = 0; i < FEncode.size(); ++i) {
    const double v = double(i) / 65535.0;
    const double s = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
    FEncode[i] = static_cast<uint8_t>(std::clamp(std::nearbyint(s * 255.0), 0.0, 255.0));
  }
}

void TCieLabToSrgb::Convert(double L, double A, double B, uint8_t Rgb[3]) const {
  // L = 100, a = b = 0 gives fy = 1, so xyz equals FWhite, which adapts to D65 and encodes near
  // 255.
  const double fy = (L + 16.0) / 116.0;
  const double xyz[3] = {FWhite[0] * fInverse(fy + A / 500.0), FWhite[1] * fInverse(fy), FWhite[2] * fInverse(fy - B / 200.0)};
  double rgb[3];
  apply(FToRgb, xyz, rgb);
  for (int i = 0; i < 3; ++i) {
    const double v = std::clamp(rgb[i], 0.0, 1.0);
    // Out-of-gamut channels were clamped, so the rounded index stays within 0..65535.
    Rgb[i] = FEncode[static_cast<size_t>(v * 65535.0 + 0.5)];
  }
}
