#include "formats/jpeg_graphic.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/library.h"
#include "formats/jpeg_codec.h"

namespace {

using npl::jpeg::ByteReader;
using npl::jpeg::ByteWriter;
using npl::jpeg::Decoder;
using npl::jpeg::Encoder;
using npl::jpeg::EncodeSettings;
using npl::jpeg::FileColorSpace;
using npl::jpeg::LibraryError;
using npl::jpeg::RowLayout;

// Rows handed to libjpeg per call: enough to cover its row groups, few
// enough that progress stays per row.
constexpr int kRowsPerCall = 16;

class StreamReader : public ByteReader {
 public:
  explicit StreamReader(TStream& s) : FStream(s) {}
  std::size_t read(std::uint8_t* Buffer, std::size_t Count) override {
    const int64_t n = FStream.Read(Buffer, static_cast<int64_t>(Count));
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }

 private:
  TStream& FStream;
};

class StreamWriter : public ByteWriter {
 public:
  explicit StreamWriter(TStream& s) : FStream(s) {}
  void write(const std::uint8_t* Buffer, std::size_t Count) override {
    FStream.WriteBuffer(Buffer, static_cast<int64_t>(Count));  // raises EWriteError when short
  }

 private:
  TStream& FStream;
};

// Adobe applications store CMYK inverted (255 = no ink); the colour is then
// max(0, C + K - 255) and so on, written as blue, green, red.
void cmykRowToBgr(const std::uint8_t* s, std::uint8_t* d, int width) {
  for (int x = 0; x < width; ++x, s += 4, d += 3) {
    const int k = s[3] - 255;
    d[0] = static_cast<std::uint8_t>(std::max(0, s[2] + k));
    d[1] = static_cast<std::uint8_t>(std::max(0, s[1] + k));
    d[2] = static_cast<std::uint8_t>(std::max(0, s[0] + k));
  }
}

[[noreturn]] void raiseLibraryError(const LibraryError& e) { throw Exception(e.what()); }

}  // namespace

uint16_t JpegDensityToDpi(int Unit, uint16_t Density) {
  double dpi = 0;
  if (Unit == 1)
    dpi = Density;
  else if (Unit == 2)
    dpi = std::nearbyint(Density * 2.54);
  else
    return 0;
  if (!(dpi > 0) || dpi > 65535) return 0;
  return static_cast<uint16_t>(dpi);
}

TJpegGraphic::TJpegGraphic() = default;

bool TJpegGraphic::IsValidFormat(TStream& Stream) {
  const int64_t start = Stream.Position();
  std::uint8_t b[20];
  const int64_t n = Stream.Read(b, sizeof b);
  Stream.Seek(start, soBeginning);
  if (n < static_cast<int64_t>(sizeof b)) return false;
  return b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF && b[3] == 0xE0 &&
         std::memcmp(b + 6, "JFIF", 4) == 0 && b[10] == 0;
}

void TJpegGraphic::LoadFrame(TStream& Stream, int /*Index*/) {
  uint8_t last = NotifyProgress(this, 0, 0, 100, 255, OnReadWriteProgress);
  FLastWarnings = 0;
  const int64_t dataBytes = std::max<int64_t>(0, Stream.Size() - Stream.Position());
  StreamReader reader(Stream);
  try {
    Decoder dec(reader);
    const npl::jpeg::HeaderInfo& h = dec.ReadHeader();

    RowLayout layout;
    switch (h.ColorSpace) {
      case FileColorSpace::Gray: layout = RowLayout::Gray; break;
      case FileColorSpace::Rgb:
      case FileColorSpace::YCbCr: layout = RowLayout::Bgr; break;
      case FileColorSpace::Cmyk:
      case FileColorSpace::Ycck: layout = RowLayout::Cmyk; break;
      default: throw EJpegError("Unsupported color space");
    }
    if (LoadScaleDenominator > 1) dec.SetScale(1, static_cast<unsigned>(LoadScaleDenominator));

    // The image and libjpeg's own memory (a progressive file buffers every
    // coefficient) share the library's cap, and a file must hold data for
    // what it claims; both are checked before libjpeg allocates anything.
    int w = 0, hgt = 0;
    dec.CalcOutputSize(layout, w, hgt);
    const TImageFormat format = layout == RowLayout::Gray ? ifGray256 : ifRgb24;
    const uint64_t imageBytes =
        static_cast<uint64_t>(DibRowSize(w, BitsPerPixel(format))) * static_cast<uint64_t>(hgt);
    const uint64_t working = npl::jpeg::DecoderWorkingBytes(dec.Shape());
    switch (npl::jpeg::CheckDecodeBudget(imageBytes, working, static_cast<uint64_t>(dataBytes), MaxImageBytes())) {
      case npl::jpeg::BudgetVerdict::OverCap: throw EOutOfResources("Out of resources");
      case npl::jpeg::BudgetVerdict::BeyondData: throw EJpegError("Image size beyond what the file's data can fill");
      case npl::jpeg::BudgetVerdict::Fits: break;
    }
    dec.SetMemoryLimit(MaxImageBytes() - imageBytes + (uint64_t(16) << 20));  // small tables beside the estimate

    dec.Start(layout);
    const int comps = dec.OutputComponents();
    if ((layout == RowLayout::Cmyk && comps != 4) || (layout == RowLayout::Gray && comps != 1) ||
        (layout == RowLayout::Bgr && comps != 3))
      throw EJpegError("Invalid number of samples, " + std::to_string(comps));

    const uint16_t xdpi = JpegDensityToDpi(h.DensityUnit, h.XDensity);
    const uint16_t ydpi = JpegDensityToDpi(h.DensityUnit, h.YDensity);
    const int width = dec.OutputWidth(), height = dec.OutputHeight();
    NewImage(width, height, format, nullptr, xdpi, ydpi);

    std::uint8_t* rows[kRowsPerCall];
    std::vector<std::uint8_t> cmyk;
    if (layout == RowLayout::Cmyk) {
      cmyk.resize(static_cast<std::size_t>(width) * 4 * kRowsPerCall);
      for (int i = 0; i < kRowsPerCall; ++i) rows[i] = cmyk.data() + static_cast<std::size_t>(i) * width * 4;
    }
    int y = 0;
    while (y < height) {
      const int want = std::min(kRowsPerCall, height - y);
      if (layout != RowLayout::Cmyk)
        for (int i = 0; i < want; ++i) rows[i] = ScanLine(y + i);  // straight into the image
      const int got = dec.ReadRows(rows, want);
      for (int i = 0; i < got; ++i) {
        if (layout == RowLayout::Cmyk) cmykRowToBgr(rows[i], ScanLine(y + i), width);
        last = NotifyProgress(this, y + i, 0, height - 1, last, OnReadWriteProgress);
      }
      if (got <= 0) break;
      y += got;
    }
    dec.Finish();
    FLastWarnings = dec.Warnings();
  } catch (const LibraryError& e) {
    raiseLibraryError(e);
  }
  NotifyProgress(this, 100, 0, 100, 255, OnReadWriteProgress);
}

void TJpegGraphic::SaveToStream(TStream& Stream) {
  NotifyProgress(this, 0, 0, 100, 255, OnReadWriteProgress);
  uint8_t last = 0;
  RowLayout layout;
  // (An empty image is refused by libjpeg before any byte is written.)
  if (ImageFormat() == ifGray256)
    layout = RowLayout::Gray;
  else if (ImageFormat() == ifRgb24)
    layout = RowLayout::Bgr;
  else
    throw EJpegError("JPEG image must be gray scale or true color");

  EncodeSettings settings;
  settings.Width = Width();
  settings.Height = Height();
  settings.Layout = layout;
  settings.Quality = SaveQuality;
  settings.Progressive = ProgressiveEncoding;
  settings.OptimizeCoding = OptimizeCoding;
  if (XDpi() > 0 && YDpi() > 0) {
    settings.DensityUnit = 1;
    settings.XDensity = static_cast<uint16_t>(std::min(XDpi(), 65535));
    settings.YDensity = static_cast<uint16_t>(std::min(YDpi(), 65535));
  } else {
    // No resolution known: JFIF's "aspect ratio only" with square pixels.
    settings.DensityUnit = 0;
    settings.XDensity = 1;
    settings.YDensity = 1;
  }

  StreamWriter writer(Stream);
  try {
    Encoder enc(writer, settings);
    const std::uint8_t* rows[kRowsPerCall];
    const int height = Height();
    for (int y = 0; y < height;) {
      const int n = std::min(kRowsPerCall, height - y);
      for (int i = 0; i < n; ++i) rows[i] = ScanLine(y + i);  // the image stays untouched
      enc.WriteRows(rows, n);
      for (int i = 0; i < n; ++i) last = NotifyProgress(this, y + i, 0, height - 1, last, OnReadWriteProgress);
      y += n;
    }
    enc.Finish();
  } catch (const LibraryError& e) {
    raiseLibraryError(e);
  }
  NotifyProgress(this, 100, 0, 100, 255, OnReadWriteProgress);
}
