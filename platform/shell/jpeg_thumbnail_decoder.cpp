#include "platform/shell/jpeg_thumbnail_decoder.h"

#include "base/safe_files.h"

#include <QTransform>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <exception>
#include <vector>

#include <sys/stat.h>

#include "base/file_name_text.h"
#include "imaging/core/dib_graphic.h"
#include "imaging/core/library.h"
#include "imaging/formats/exif_tags.h"
#include "imaging/formats/jpeg_codec.h"

namespace {

using npl::jpeg::RowLayout;

class FileReader : public npl::jpeg::ByteReader {
 public:
  explicit FileReader(FILE* File) : FFile(File) {}
  std::size_t read(std::uint8_t* Buffer, std::size_t Count) override { return std::fread(Buffer, 1, Count, FFile); }

 private:
  FILE* FFile;
};

class MemoryReader : public npl::jpeg::ByteReader {
 public:
  MemoryReader(const uchar* Data, std::size_t Size) : FData(Data), FLeft(Size) {}
  std::size_t read(std::uint8_t* Buffer, std::size_t Count) override {
    const std::size_t n = std::min(Count, FLeft);
    std::copy_n(FData, n, Buffer);
    FData += n;
    FLeft -= n;
    return n;
  }

 private:
  const uchar* FData;
  std::size_t FLeft;
};

class ByteArrayWriter : public npl::jpeg::ByteWriter {
 public:
  void write(const std::uint8_t* Buffer, std::size_t Count) override {
    Bytes.append(reinterpret_cast<const char*>(Buffer), qsizetype(Count));
  }
  QByteArray Bytes;
};

// The orientation of the first Exif segment (1 when none).
int exifOrientation(const std::vector<npl::jpeg::Marker>& markers) {
  for (const npl::jpeg::Marker& m : markers)
    if (m.Code == 0xE1 && npl::exif::IsExifPayload(m.Data.data(), m.Data.size()))
      return npl::exif::ReadOrientation(m.Data.data(), m.Data.size());
  return 1;
}

// The picture as the camera's orientation tag says it is to be shown.
QImage upright(const QImage& image, int orientation) {
  switch (orientation) {
    case 2: return image.mirrored(true, false);
    case 3: return image.mirrored(true, true);
    case 4: return image.mirrored(false, true);
    case 5: return image.transformed(QTransform().rotate(90)).mirrored(true, false);
    case 6: return image.transformed(QTransform().rotate(90));
    case 7: return image.transformed(QTransform().rotate(270)).mirrored(true, false);
    case 8: return image.transformed(QTransform().rotate(270));
    default: return image;
  }
}

inline QRgb cmykToRgb(const std::uint8_t* p, bool inverted) {
  int c = p[0], m = p[1], y = p[2], k = p[3];
  if (!inverted) {
    c = 255 - c;
    m = 255 - m;
    y = 255 - y;
    k = 255 - k;
  }
  // Adobe writes CMYK inverted: the stored value is the amount of white.
  return qRgb(c * k / 255, m * k / 255, y * k / 255);
}

// The photo as read: its full size and orientation (also when the decode
// fails after the header) and the picture, not yet turned upright.
struct Decoded {
  int imageWidth = 0;
  int imageHeight = 0;
  int orientation = 1;  // Exif 1..8
  QString error;
};

// Decodes at the largest reduction that still covers fit. The sizes are
// checked against the image library's cap before libjpeg allocates anything.
bool decodeJpeg(npl::jpeg::ByteReader& input, quint64 dataBytes, QSize fitBox, QImage* out, Decoded& d) {
  try {
    npl::jpeg::Decoder dec(input);
    dec.KeepExifMarkers();
    const npl::jpeg::HeaderInfo& h = dec.ReadHeader();
    d.imageWidth = h.Width;
    d.imageHeight = h.Height;
    d.orientation = exifOrientation(dec.MetadataMarkers());
    // A photo the library could not hold at full size gets no thumbnail
    // either; this also bounds the time a hostile header can cost.
    if (quint64(DibRowSize(h.Width, 24)) * quint64(h.Height) > MaxImageBytes()) {
      d.error = QStringLiteral("image of %1x%2 pixels is too large").arg(h.Width).arg(h.Height);
      return false;
    }
    const bool cmyk =
        h.ColorSpace == npl::jpeg::FileColorSpace::Cmyk || h.ColorSpace == npl::jpeg::FileColorSpace::Ycck;
    const RowLayout layout = cmyk ? RowLayout::Cmyk : RowLayout::Rgb32;
    // The box holds the picture as shown, turned for some orientations.
    const QSize fit = npl::exif::OrientationSwapsAxes(d.orientation) ? fitBox.transposed() : fitBox;
    dec.SetScale(1, static_cast<unsigned>(jpegScaleDenominator(QSize(h.Width, h.Height), fit)));
    dec.SetPlainUpsampling();

    // Even a small thumbnail of a progressive file needs the whole
    // coefficient buffer: the library's budget decides.
    int width = 0, height = 0;
    dec.CalcOutputSize(layout, width, height);
    const quint64 outputBytes = quint64(width) * quint64(height) * 4;
    const npl::jpeg::FrameShape shape = dec.Shape();
    if (npl::jpeg::CheckDecodeBudget(outputBytes, npl::jpeg::DecoderWorkingBytes(shape), npl::jpeg::FrameBlocks(shape),
                                     dataBytes, MaxImageBytes()) != npl::jpeg::BudgetVerdict::Fits) {
      d.error = QStringLiteral("image of %1x%2 pixels needs too much memory").arg(h.Width).arg(h.Height);
      return false;
    }
    dec.SetMemoryLimit(MaxImageBytes() - outputBytes + (quint64(16) << 20));  // small tables beside the estimate
    dec.Start(layout);
    width = dec.OutputWidth();
    height = dec.OutputHeight();
    *out = QImage(width, height, QImage::Format_RGB32);
    if (out->isNull()) {
      d.error = QStringLiteral("out of memory for %1x%2 pixels").arg(width).arg(height);
      return false;
    }
    std::vector<std::uint8_t> cmykRow(cmyk ? std::size_t(width) * 4 : 0);
    while (dec.OutputScanline() < height) {
      const int y = dec.OutputScanline();
      std::uint8_t* row = cmyk ? cmykRow.data() : out->scanLine(y);
      if (dec.ReadRows(&row, 1) != 1) break;
      if (cmyk) {
        auto* dst = reinterpret_cast<QRgb*>(out->scanLine(y));
        for (int x = 0; x < width; ++x) dst[x] = cmykToRgb(row + 4 * x, h.AdobeMarker);
      }
    }
    dec.Finish();
    return true;
  } catch (const std::exception& e) {
    d.error = QString::fromLocal8Bit(e.what());
    return false;
  }
}

}  // namespace

bool isJpegSignature(const char* data, qint64 size) {
  return size >= 3 && static_cast<uchar>(data[0]) == 0xFF && static_cast<uchar>(data[1]) == 0xD8 &&
         static_cast<uchar>(data[2]) == 0xFF;
}

int jpegScaleDenominator(QSize imageSize, QSize fit) {
  if (!fit.isValid() || fit.isEmpty() || imageSize.isEmpty()) return 1;
  const double s = std::min({1.0, double(fit.width()) / imageSize.width(),
                             double(fit.height()) / imageSize.height()});
  const auto needW = static_cast<qint64>(std::ceil(imageSize.width() * s));
  const auto needH = static_cast<qint64>(std::ceil(imageSize.height() * s));
  for (int d : {8, 4, 2}) {
    // libjpeg rounds the reduced size up.
    const qint64 w = (imageSize.width() + d - 1) / d;
    const qint64 h = (imageSize.height() + d - 1) / d;
    if (w >= needW && h >= needH) return d;
  }
  return 1;
}

static bool finishDecode(const Decoded& d, bool ok, QImage* out, QSize* imageSize, QString* error) {
  // Sizes and pictures as shown: the camera's orientation applied.
  const bool swaps = npl::exif::OrientationSwapsAxes(d.orientation);
  if (imageSize)
    *imageSize = swaps ? QSize(d.imageHeight, d.imageWidth) : QSize(d.imageWidth, d.imageHeight);
  if (!ok) {
    *out = QImage();
    if (error) *error = d.error;
  } else if (d.orientation != 1) {
    *out = upright(*out, d.orientation);
  }
  return ok;
}

bool decodeJpegThumbnail(const QString& path, QSize fit, QImage* out, QSize* imageSize,
                         QString* error) {
  FILE* file = std::fopen(NativeFileName(path).constData(), "rb");
  if (!file) {
    if (error)
      *error = QStringLiteral("%1 kann nicht geöffnet werden: %2")
                   .arg(path, QString::fromStdString(safe_files::FileErrorText(errno)));
    return false;
  }
  struct stat st {};
  const quint64 fileBytes = ::fstat(fileno(file), &st) == 0 && st.st_size > 0 ? quint64(st.st_size) : 0;
  FileReader reader(file);
  Decoded d;
  const bool ok = decodeJpeg(reader, fileBytes, fit, out, d);
  std::fclose(file);
  return finishDecode(d, ok, out, imageSize, error);
}

bool decodeJpegThumbnailFromMemory(const uchar* data, qint64 size, QSize fit, QImage* out,
                                   QSize* imageSize, QString* error) {
  if (size <= 0) {
    if (error) *error = QStringLiteral("empty JPEG data");
    return false;
  }
  MemoryReader reader(data, std::size_t(size));
  Decoded d;
  const bool ok = decodeJpeg(reader, quint64(size), fit, out, d);
  return finishDecode(d, ok, out, imageSize, error);
}

QByteArray encodeJpegThumbnail(const QImage& image, int quality) {
  if (image.isNull()) return {};
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  npl::jpeg::EncodeSettings settings;
  settings.Width = rgb.width();
  settings.Height = rgb.height();
  settings.Layout = RowLayout::Rgb32;
  settings.Quality = std::clamp(quality, 1, 100);
  // JFIF's "aspect ratio only" with square pixels: a thumbnail has no resolution.
  settings.DensityUnit = 0;
  settings.XDensity = 1;
  settings.YDensity = 1;
  ByteArrayWriter writer;
  try {
    npl::jpeg::Encoder enc(writer, settings);
    for (int y = 0; y < rgb.height(); ++y) {
      const std::uint8_t* row = rgb.constScanLine(y);
      enc.WriteRows(&row, 1);
    }
    enc.Finish();
  } catch (const std::exception&) {
    return {};
  }
  return writer.Bytes;
}
