/*
 * Resizes images either by nearest-pixel stretching or by separable filtered resampling.
 * ResampleGraphic runs two passes. The horizontal pass filters each source row into a 24-bit work
 * image that has the destination's width and the source's height. The vertical pass filters the
 * work image's rows into Dest. Each pass takes its weights from buildContributors, using one of
 * the kernel functions listed in ResampleFilters. TResizeTransform creates Dest at the new size
 * and format, then picks resampling or StretchDib.
 */
#include "imaging/transforms/resize_transform.h"

#include <cmath>
#include <memory>
#include <vector>

#include "imaging/core/helpers.h"
#include "imaging/transforms/stretch.h"

namespace {

float triangleFilter(float x) {
  const float a = std::fabs(x);
  return a < 1.0f ? 1.0f - a : 0.0f;
}

// This cubic is 1 at 0 and 0 at 1, with zero slope at both ends.
float hermiteFilter(float x) {
  const float a = std::fabs(x);
  return a < 1.0f ? (2.0f * a - 3.0f) * a * a + 1.0f : 0.0f;
}

// The pieces meet at a = 0.5, where both give 0.5, and the outer piece reaches 0 at 1.5.
float bellFilter(float x) {
  const float a = std::fabs(x);
  if (a < 0.5f) return 0.75f - a * a;
  if (a < 1.5f) {
    const float t = a - 1.5f;
    return 0.5f * t * t;
  }
  return 0.0f;
}

// This is 2/3 at 0, both pieces give 1/6 at a = 1, and it reaches 0 at 2.
float bSplineFilter(float x) {
  const float a = std::fabs(x);
  if (a < 1.0f) return 0.5f * a * a * a - a * a + 2.0f / 3.0f;
  if (a < 2.0f) {
    const float t = 2.0f - a;
    return t * t * t / 6.0f;
  }
  return 0.0f;
}

// The t == 0 case avoids 0/0 and gives the limit 1.
float sinc(float t) {
  if (t == 0.0f) return 1.0f;
  const float p = static_cast<float>(M_PI) * t;
  return std::sin(p) / p;
}

float lanczos3Filter(float x) {
  const float a = std::fabs(x);
  return a < 3.0f ? sinc(a) * sinc(a / 3.0f) : 0.0f;
}

// This is 8/9 at 0, and both pieces give 1/18 at a = 1. The negative lobe between 1 and 2 is why
// toByte clamps.
float mitchellFilter(float x) {
  const float a = std::fabs(x);
  if (a < 1.0f) return (7.0f * a * a * a - 12.0f * a * a + 16.0f / 3.0f) / 6.0f;
  if (a < 2.0f)
    return (-7.0f / 3.0f * a * a * a + 12.0f * a * a - 20.0f * a + 32.0f / 3.0f) / 6.0f;
  return 0.0f;
}

struct Contributor {
  int Pixel;
  float Weight;
};
using ContributorList = std::vector<std::vector<Contributor>>;

// Weight lists for every destination index (columns or rows). Progress goes
// through report(i) per destination index.
template <class Report>
ContributorList buildContributors(int srcSize, int dstSize, float scale, float (*filter)(float),
                                  float support, Report report) {
  ContributorList lists(static_cast<std::size_t>(dstSize));
  for (int i = 0; i < dstSize; ++i) {
    report(i);
    std::vector<Contributor>& list = lists[static_cast<std::size_t>(i)];
    // The destination index maps to a source coordinate; with SW 5 and DW 9 the scale is 2, so i =
    // 8 gives centre 4, the last source pixel.
    const float center = static_cast<float>(i) / scale;
    float width, fscale = 1.0f;
    const bool shrinking = scale < 1.0f;
    // When shrinking, the kernel widens by 1/scale and flattens by the same factor, so every
    // source pixel under a destination pixel counts. For example, scale 0.5 with support 1 gives
    // taps from centre - 2 to centre + 2.
    if (shrinking) {
      width = support / scale;
      fscale = 1.0f / scale;
    } else {
      width = support;
    }
    list.reserve(static_cast<std::size_t>(SafeTrunc(2.0 * width + 1.0)));
    const int left = SafeFloor(center - width);
    const int right = SafeCeil(center + width);
    for (int j = left; j <= right; ++j) {
      const float weight = shrinking ? filter((center - static_cast<float>(j)) / fscale) / fscale
                                     : filter(center - static_cast<float>(j));
      if (weight == 0.0f) continue;
      // Taps past an edge mirror back into the source; with srcSize 5, j = -1 reads 1, j = 5 reads
      // 4 and j = 6 reads 3.
      int n = j;
      if (j < 0)
        n = -j;
      else if (j >= srcSize)
        n = 2 * srcSize - 1 - j;
      // A tap that is still outside after mirroring keeps a zero weight, which both passes skip.
      if (n < 0 || n >= srcSize)
        list.push_back({0, 0.0f});  // mirrored still outside: a narrow source
      else
        list.push_back({n, weight});
    }
    // The sampled filter does not add up to exactly 1 when shrinking (a flat
    // 255 became 235 or 260): scale each list to a total of 1.
    float total = 0.0f;
    for (const Contributor& c : list) total += c.Weight;
    // A total of 0 or less is left unscaled, which avoids dividing by zero.
    if (total > 0.0f && total != 1.0f)
      for (Contributor& c : list) c.Weight /= total;
  }
  return lists;
}

// Sums can leave 0..255 where a kernel has negative lobes, so they are clamped before rounding to
// the nearest value.
inline std::uint8_t toByte(float v) {
  if (v > 255.0f) return 255;
  if (v < 0.0f) return 0;
  return static_cast<std::uint8_t>(std::nearbyint(v));
}

}  // namespace

// Each entry's support is the radius beyond which its filter is 0; TResizeTransform indexes this
// table by ResampleFilter.
const TResampleFilterEntry ResampleFilters[6] = {
    {triangleFilter, 1.0f}, {hermiteFilter, 1.0f},  {bellFilter, 1.5f},
    {bSplineFilter, 2.0f},  {lanczos3Filter, 3.0f}, {mitchellFilter, 2.0f},
};

void ResampleGraphic(const TDibGraphic& Source, TDibGraphic& Dest, float (*Filter)(float),
                     float Support, TImageTransform* Transform) {
  const int SW = Source.Width(), SH = Source.Height();
  const int DW = Dest.Width(), DH = Dest.Height();
  if (SW < 1 || SH < 1) throw EDozazaruError("Source graphic too small");
  // A destination of at least 2 x 2 keeps the progress maxima built from DW - 1 and DH - 1 above
  // 0.
  if (DW <= 1 || DH <= 1) throw EDozazaruError("Destination graphic too small");
  auto progress = [&](int pos, int max) {
    if (Transform) Transform->Progress(pos, 0, max);
  };

  TDibGraphic work;
  work.NewImage(DW, SH, ifRgb24, nullptr, 0, 0);

  // Scales of (D-1)/(S-1) map first pixel to first and last to last; a one-pixel source uses D/S
  // instead, which avoids a division by 0.
  const float xscale = SW == 1 ? static_cast<float>(DW) / static_cast<float>(SW)
                               : static_cast<float>(DW - 1) / static_cast<float>(SW - 1);
  const float yscale = SH == 1 ? static_cast<float>(DH) / static_cast<float>(SH)
                               : static_cast<float>(DH - 1) / static_cast<float>(SH - 1);

  // Horizontal pass into the work image.
  {
    const ContributorList columns = buildContributors(
        SW, DW, xscale, Filter, Support, [&](int i) { progress(i, 5 * (DW - 1)); });
    const bool trueColor = Source.ImageFormat() == ifRgb24;
    // Non-24-bit sources are read pixel by pixel into this buffer, low byte first, so the
    // weighting loop treats them like 24-bit rows.
    std::vector<std::uint8_t> rowBuffer(trueColor ? 0 : static_cast<std::size_t>(SW) * 3);
    for (int k = 0; k < SH; ++k) {
      progress(k + SH, 5 * (SH - 1));
      const std::uint8_t* s;
      if (trueColor) {
        s = Source.ScanLine(k);
      } else {
        // Palette formats give their palette colours.
        for (int x = 0; x < SW; ++x) {
          const uint32_t c = Source.GetPixel(x, k);
          rowBuffer[3 * x] = static_cast<std::uint8_t>(c);
          rowBuffer[3 * x + 1] = static_cast<std::uint8_t>(c >> 8);
          rowBuffer[3 * x + 2] = static_cast<std::uint8_t>(c >> 16);
        }
        s = rowBuffer.data();
      }
      std::uint8_t* d = work.ScanLine(k);
      for (int i = 0; i < DW; ++i, d += 3) {
        float b = 0, g = 0, r = 0;
        for (const Contributor& c : columns[static_cast<std::size_t>(i)]) {
          if (c.Weight == 0.0f) continue;
          const std::uint8_t* p = s + 3 * static_cast<std::size_t>(c.Pixel);
          b += c.Weight * p[0];
          g += c.Weight * p[1];
          r += c.Weight * p[2];
        }
        d[0] = toByte(b);
        d[1] = toByte(g);
        d[2] = toByte(r);
      }
    }
  }

  // Vertical pass. Row by row over the work image (the same sums in the same
  // order as column by column, but cache friendly); progress is reported in
  // destination-column equivalents.
  const ContributorList rows = buildContributors(
      SH, DH, yscale, Filter, Support, [&](int i) { progress(i + 2 * DH, 5 * (DH - 1)); });
  const int vStart = static_cast<int>(SafeTrunc(1.5 * DW));
  const int vMax = static_cast<int>(SafeTrunc(2.5 * (DW - 1)));
  const std::size_t n = static_cast<std::size_t>(DW) * 3;
  std::vector<float> sums(n);
  const bool trueColorDest = Dest.ImageFormat() == ifRgb24;
  for (int i = 0; i < DH; ++i) {
    // Row i maps onto the column range 0..DW-1; for example DW 100, DH 50 and i 49 give 99. The
    // 64-bit product avoids overflow.
    const int columnEquivalent = static_cast<int>((static_cast<int64_t>(i) + 1) * DW / DH) - 1;
    progress(columnEquivalent + vStart, vMax);
    std::fill(sums.begin(), sums.end(), 0.0f);
    for (const Contributor& c : rows[static_cast<std::size_t>(i)]) {
      if (c.Weight == 0.0f) continue;
      // Mirroring keeps every nonzero-weight Pixel within 0..SH-1, which is the work image's
      // height.
      const std::uint8_t* s = work.ScanLine(c.Pixel);
      for (std::size_t k = 0; k < n; ++k) sums[k] += c.Weight * s[k];
    }
    if (trueColorDest) {
      std::uint8_t* d = Dest.ScanLine(i);
      for (std::size_t k = 0; k < n; ++k) d[k] = toByte(sums[k]);
    } else {
      // Other formats get a colour built from the sums read as blue, green and red, and SetPixel
      // places it in the format.
      for (int x = 0; x < DW; ++x)
        Dest.SetPixel(x, i, MakeColor(toByte(sums[3 * x + 2]), toByte(sums[3 * x + 1]), toByte(sums[3 * x])));
    }
  }
}

void TResizeTransform::ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) {
  if (NewWidth < 1 || NewHeight < 1) throw EDozazaruError("Destination graphic too small");
  ProgressStart();
  const TImageFormat format = ConvertFormat ? TargetFormat : Source.ImageFormat();
  // The source palette is passed on only when the format stays the same.
  const TMaxLogPalette* palette = format == Source.ImageFormat() ? Source.LogPalette() : nullptr;
  Dest.NewImage(NewWidth, NewHeight, format, palette, TransformDpi(Source.XDpi()),
                TransformDpi(Source.YDpi()));
  KeepResolution(Source, Dest);
  if (Resample) {
    // Filter values beyond rfMitchell fall back to the triangle filter.
    const TResampleFilterEntry& f = ResampleFilters[ResampleFilter <= rfMitchell ? ResampleFilter : rfTriangle];
    ResampleGraphic(Source, Dest, f.Filter, f.Support, this);
  } else {
    Progress(50, 0, 100);
    StretchDib(Source, Dest,
               npl::ScalingStretchMode(Source.Width(), Source.Height(), BitsPerPixel(Source.ImageFormat())));
  }
  ProgressEnd();
}
