#include "imaging/qt/dib_qt.h"

#include <QPainter>
#include <QPaintDevice>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/transforms/stretch.h"

namespace {

// The palette as a colour table of exactly Size entries (missing ones black),
// so that no stored index can point past the table.
QList<QRgb> colorTableOf(const TDibGraphic& img, int size) {
  QList<QRgb> table(size, qRgb(0, 0, 0));
  const TMaxLogPalette& pal = *img.LogPalette();
  const int n = std::min(PaletteEntryCount(pal), size);
  for (int i = 0; i < n; ++i)
    table[i] = qRgb(pal.palPalEntry[i].peRed, pal.palPalEntry[i].peGreen, pal.palPalEntry[i].peBlue);
  return table;
}

// The Qt format a draw works in and its bits per pixel.
QImage::Format drawFormatOf(TImageFormat f) {
  switch (BitsPerPixel(f)) {
    case 1: return QImage::Format_Mono;
    case 24: return QImage::Format_BGR888;
    default: return QImage::Format_Indexed8;
  }
}

// The 4-bit formats widened to one byte per pixel, top row first.
struct Widened {
  std::vector<uint8_t> bytes;
  npl::PixelRows rows;
};

void widen4(const TDibGraphic& img, Widened& w) {
  const int width = img.Width(), height = img.Height();
  const size_t stride = (size_t(width) + 3) & ~size_t(3);
  w.bytes.assign(stride * size_t(height), 0);
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = img.ScanLine(y);
    uint8_t* d = w.bytes.data() + size_t(y) * stride;
    for (int x = 0; x < width; ++x) d[x] = (x & 1) ? (s[x >> 1] & 0x0F) : (s[x >> 1] >> 4);
  }
  w.rows = npl::PixelRows::topDown(w.bytes.data(), std::ptrdiff_t(stride), width, height, 8);
}

// Source index under the centre of destination indices First..First+Count-1
// of a Dst-long axis: the rule of the library's nearest-neighbour stretch,
// so that a clipped draw shows exactly the pixels of the whole one.
std::vector<int> centreMap(int src, int dst, int first, int count) {
  std::vector<int> map(size_t(count > 0 ? count : 0));
  for (int i = 0; i < count; ++i) {
    const int64_t j = ((2 * int64_t(first + i) + 1) * src) / (2 * int64_t(dst));
    map[size_t(i)] = int(j < src - 1 ? j : src - 1);
  }
  return map;
}

void sampleClipped(const npl::PixelRows& src, QImage& out, const QRect& whole, const QRect& area) {
  const std::vector<int> xs = centreMap(src.width, whole.width(), area.left() - whole.left(), area.width());
  const std::vector<int> ys = centreMap(src.height, whole.height(), area.top() - whole.top(), area.height());
  const int bpp = src.bitsPerPixel;
  for (int y = 0; y < area.height(); ++y) {
    const uint8_t* s = src.row(ys[size_t(y)]);
    uint8_t* d = out.scanLine(y);
    if (bpp == 24) {
      for (int x = 0; x < area.width(); ++x) std::memcpy(d + 3 * x, s + 3 * xs[size_t(x)], 3);
    } else if (bpp == 8) {
      for (int x = 0; x < area.width(); ++x) d[x] = s[xs[size_t(x)]];
    } else {
      std::memset(d, 0, size_t(out.bytesPerLine()));
      for (int x = 0; x < area.width(); ++x) {
        const int sx = xs[size_t(x)];
        if ((s[sx >> 3] >> (7 - (sx & 7))) & 1) d[x >> 3] |= uint8_t(0x80 >> (x & 7));
      }
    }
  }
}

// The device's own pixels in device coordinates. A widget counts its size
// in logical pixels, while images and pixmaps count their own pixels.
QRectF devicePixels(const QPaintDevice& dev) {
  const qreal ratio = dev.devType() == QInternal::Widget ? dev.devicePixelRatioF() : 1.0;
  return QRectF(0, 0, dev.width() * ratio, dev.height() * ratio);
}

// Where a draw lands on the device: Whole, the target in device pixels, and
// Area, the part of it that can reach the device and the clip.
struct DeviceTarget {
  QRect whole, area;
};

// For a painter that only scales and moves (as every window does, by its
// scale factor), the target in device pixels; false for any other transform.
bool deviceTarget(QPainter& p, const QRect& rect, DeviceTarget& t) {
  const QTransform m = p.combinedTransform();
  if (m.type() > QTransform::TxScale || m.m11() <= 0 || m.m22() <= 0) return false;
  const QRectF mapped = m.mapRect(QRectF(rect));
  const int left = int(std::lround(mapped.left())), top = int(std::lround(mapped.top()));
  const int right = int(std::lround(mapped.right())), bottom = int(std::lround(mapped.bottom()));
  t.whole = QRect(left, top, std::max(1, right - left), std::max(1, bottom - top));
  t.area = t.whole;
  if (const QPaintDevice* dev = p.device()) t.area &= devicePixels(*dev).toAlignedRect();
  if (p.hasClipping()) t.area &= m.mapRect(p.clipBoundingRect()).toAlignedRect().adjusted(-1, -1, 1, 1);
  return true;
}

// The part of Rect that can reach the device, in the painter's coordinates.
QRect reachableArea(QPainter& p, const QRect& rect) {
  QRect area = rect;
  if (QPaintDevice* dev = p.device()) {
    bool invertible = false;
    const QTransform inverse = p.combinedTransform().inverted(&invertible);
    if (invertible) {
      // One pixel of margin for the rounding of a scaling transform.
      QRect devRect = inverse.mapRect(devicePixels(*dev)).toAlignedRect();
      if (!p.combinedTransform().isTranslating() || p.combinedTransform().isScaling())
        devRect.adjust(-1, -1, 1, 1);
      area &= devRect;
    }
  }
  if (p.hasClipping()) area &= p.clipBoundingRect().toAlignedRect().adjusted(-1, -1, 1, 1);
  return area;
}

void drawImageRows(QPainter& painter, const QRect& rect, TDibGraphic& img, bool transparent) {
  uint32_t key = 0;
  if (transparent) key = GetTransparentColor(img);  // may raise: nothing drawn yet

  // On a scaled window the picture is stretched straight to the device's
  // pixels, so it is as sharp as the screen and lands whole; only a turned
  // or sheared painter gets it in its own coordinates.
  DeviceTarget target;
  const bool onDevice = deviceTarget(painter, rect, target);
  const QRect whole = onDevice ? target.whole : rect;
  const QRect area = onDevice ? target.area : reachableArea(painter, rect);
  if (area.isEmpty()) return;

  const int bpp = BitsPerPixel(img.ImageFormat());
  const QImage::Format format = drawFormatOf(img.ImageFormat());
  const int tableSize = bpp == 1 ? 2 : 256;

  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

  if (!transparent && bpp != 4 && whole.size() == QSize(img.Width(), img.Height())) {
    // Same size: a QImage straight over the rows. They lie bottom-up, so the
    // QImage shows the picture upside down and is drawn mirrored.
    QImage view(img.Bits(), img.Width(), img.Height(), img.RowSize(), format);
    if (bpp != 24) view.setColorTable(colorTableOf(img, tableSize));
    if (onDevice) painter.setWorldTransform(painter.combinedTransform().inverted() * painter.worldTransform());
    painter.translate(whole.left(), whole.top() + whole.height());
    painter.scale(1, -1);
    painter.drawImage(QPoint(0, 0), view);
    painter.restore();
    return;
  }

  Widened wide;
  npl::PixelRows src = npl::RowsOf(img);
  if (bpp == 4) {
    widen4(img, wide);
    src = wide.rows;
  }
  QImage out(area.size(), format);
  if (out.isNull()) {
    painter.restore();
    throw EOutOfResources("Out of resources");
  }
  if (format != QImage::Format_BGR888) out.setColorTable(colorTableOf(img, tableSize));
  if (area == whole) {
    npl::StretchNearest(src, npl::PixelRows::topDown(out.bits(), out.bytesPerLine(), out.width(),
                                                     out.height(), src.bitsPerPixel));
  } else {
    sampleClipped(src, out, whole, area);
  }

  if (transparent) {
    const QRgb keyRgb = qRgb(int(key >> 16) & 0xFF, int(key >> 8) & 0xFF, int(key) & 0xFF);
    if (format == QImage::Format_BGR888) {
      out = out.convertToFormat(QImage::Format_ARGB32);
      for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
          if ((line[x] | 0xFF000000u) == keyRgb) line[x] = 0;
      }
    } else {
      QList<QRgb> table = out.colorTable();
      for (QRgb& c : table)
        if (c == keyRgb) c = qRgba(0, 0, 0, 0);
      out.setColorTable(table);
      out = out.convertToFormat(QImage::Format_ARGB32);
    }
  }
  // Device pixels are drawn one to one: the painter's scaling is undone.
  if (onDevice) painter.setWorldTransform(painter.combinedTransform().inverted() * painter.worldTransform());
  painter.drawImage(area.topLeft(), out);
  painter.restore();
}

}  // namespace

uint32_t GetTransparentColor(const TDibGraphic& Image) {
  const int w = Image.Width(), h = Image.Height();
  switch (Image.TransparentPixel) {
    case tpTopLeft: return Image.GetPixel(0, 0);
    case tpTopRight: return Image.GetPixel(w - 1, 0);
    case tpBottomLeft: return Image.GetPixel(0, h - 1);
    case tpBottomRight: return Image.GetPixel(w - 1, h - 1);
    case tpColor: return Image.TransparentPixelColor & 0x00FFFFFF;
  }
  throw Exception("Invalid TransparentPixel");
}

void DrawDib(QPainter& Painter, const QRect& Rect, TDibGraphic& Image) {
  DrawDib(Painter, Rect, Image, Image.Transparent());
}

void DrawDib(QPainter& Painter, const QRect& Rect, TDibGraphic& Image, bool Transparent) {
  if (!Image.Empty() && Rect.width() > 0 && Rect.height() > 0)
    drawImageRows(Painter, Rect, Image, Transparent);
  if (Image.OnAfterDraw) Image.OnAfterDraw(&Image);
}

TBitmapHandle BitmapHandleFromQImage(const QImage& Source, QImage& Storage) {
  TBitmapHandle b;
  if (Source.isNull()) return b;
  QImage::Format f = Source.format();
  if (f == QImage::Format_MonoLSB) {
    Storage = Source.convertToFormat(QImage::Format_Mono);
  } else if (f == QImage::Format_Mono || f == QImage::Format_Indexed8) {
    Storage = Source;
  } else {
    // Premultiplied colour is the colour drawn over black.
    Storage = Source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  f = Storage.format();
  b.Width = Storage.width();
  b.Height = Storage.height();
  b.BitsPerPixel = f == QImage::Format_Mono ? 1 : f == QImage::Format_Indexed8 ? 8 : 32;
  b.Bits = Storage.constBits();
  b.BytesPerLine = Storage.bytesPerLine();
  b.XPelsPerMeter = Storage.dotsPerMeterX();
  b.YPelsPerMeter = Storage.dotsPerMeterY();
  return b;
}

void LoadDibFromQImage(TDibGraphic& Image, const QImage& Source) {
  QImage storage;
  TBitmapHandle b = BitmapHandleFromQImage(Source, storage);
  std::vector<TRgbQuad> table;
  if (b.BitsPerPixel <= 8 && b.Bits) {
    const QList<QRgb> colors = storage.colorTable();
    const int most = b.BitsPerPixel == 1 ? 2 : 256;
    for (int i = 0; i < colors.size() && i < most; ++i)
      table.push_back({uint8_t(qBlue(colors[i])), uint8_t(qGreen(colors[i])), uint8_t(qRed(colors[i])), 0});
    b.ColorTable = table.empty() ? nullptr : table.data();
    b.ColorCount = int(table.size());
  }
  LoadDibFromBitmapHandle(Image, b);
}

void AssignFromQImage(TDibGraphic& Image, const QImage& Source) {
  Image.ClearFrames();
  LoadDibFromQImage(Image, Source);
}

QImage AssignToQImage(const TDibGraphic& Image) {
  if (Image.Empty()) return QImage();
  QImage out(Image.Width(), Image.Height(), QImage::Format_RGB888);
  if (out.isNull()) throw EOutOfResources("Out of resources");
  out.fill(Qt::black);
  const TBitmapInfoHeader& h = Image.BitmapInfo().bmiHeader;
  if (h.biXPelsPerMeter > 0) out.setDotsPerMeterX(h.biXPelsPerMeter);
  if (h.biYPelsPerMeter > 0) out.setDotsPerMeterY(h.biYPelsPerMeter);
  {
    QPainter painter(&out);
    // OnAfterDraw gets the image as Sender, as every draw does.
    DrawDib(painter, QRect(0, 0, Image.Width(), Image.Height()), const_cast<TDibGraphic&>(Image));
  }
  return out;
}

QImage DibToQImage(const TDibGraphic& Image) {
  if (Image.Empty()) return QImage();
  const int bpp = BitsPerPixel(Image.ImageFormat());
  const QImage::Format format = drawFormatOf(Image.ImageFormat());
  QImage out(Image.Width(), Image.Height(), format);
  if (out.isNull()) throw EOutOfResources("Out of resources");
  if (format != QImage::Format_BGR888) out.setColorTable(colorTableOf(Image, bpp == 1 ? 2 : 256));
  const int w = Image.Width();
  const size_t bytes = npl::PixelBytesPerRow(w, bpp == 4 ? 8 : bpp);
  for (int y = 0; y < Image.Height(); ++y) {
    const uint8_t* s = Image.ScanLine(y);
    uint8_t* d = out.scanLine(y);
    if (bpp == 4) {
      for (int x = 0; x < w; ++x) d[x] = (x & 1) ? (s[x >> 1] & 0x0F) : (s[x >> 1] >> 4);
    } else {
      std::memcpy(d, s, bytes);
    }
  }
  const TBitmapInfoHeader& h = Image.BitmapInfo().bmiHeader;
  if (h.biXPelsPerMeter > 0) out.setDotsPerMeterX(h.biXPelsPerMeter);
  if (h.biYPelsPerMeter > 0) out.setDotsPerMeterY(h.biYPelsPerMeter);
  return out;
}
