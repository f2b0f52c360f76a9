/*
 * Moves images between TDibGraphic and the Qt clipboard under the single format CF_BITMAP. Pasting
 * clears the frames, takes the clipboard's QImage and loads it through LoadDibFromQImage; copying
 * builds a QImage with SaveToClipboardFormat and hands it to setImage. Each entry point resolves a
 * null clipboard through clipboardOf.
 */
#include "imaging/qt/clipboard_qt.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "imaging/qt/dib_qt.h"

namespace {
QClipboard* clipboardOf(QClipboard* c) { return c ? c : QGuiApplication::clipboard(); }
}  // namespace

void LoadFromClipboardFormat(TDibGraphic& Image, uint16_t Format, const QImage& Data, HPALETTE) {
  if (Format != CF_BITMAP || Data.isNull())
    throw EInvalidGraphic(FormatText("Unknown clipboard format, %d", int(Format)));
  LoadDibFromQImage(Image, Data);
}

void SaveToClipboardFormat(const TDibGraphic& Image, uint16_t& Format, QImage& Data, HPALETTE&) {
  Format = CF_BITMAP;
  QImage bitmap;
  if (!Image.Empty()) {
    if (Image.ImageFormat() == ifBlackWhite) {
      bitmap = QImage(Image.Width(), Image.Height(), QImage::Format_Mono);
      if (!bitmap.isNull()) {
        bitmap.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        for (int y = 0; y < Image.Height(); ++y) {
          uint8_t* d = bitmap.scanLine(y);
          // Only white bits are ORed in below, so each row is zeroed first to start as black.
          std::fill(d, d + bitmap.bytesPerLine(), uint8_t(0));
          // Bits run high bit first: x = 10 sets byte 1 with mask 0x80 >> 2 = 0x20, an index into
          // the colour table whose entry 1 is white.
          for (int x = 0; x < Image.Width(); ++x)
            if (Image.GetPixel(x, y) == 0x00FFFFFF) d[x >> 3] |= uint8_t(0x80 >> (x & 7));
        }
      }
    } else {
      const QImage native = DibToQImage(Image);
      bitmap = native.convertToFormat(QImage::Format_RGB32);
    }
  }
  // An empty image never builds a bitmap, so it lands here too.
  if (bitmap.isNull()) throw EDozazaruError("CopyBitmap: CreateBitmap failed");
  Data = bitmap;
}

void AssignFromClipboard(TDibGraphic& Image, QClipboard* Clipboard) {
  Image.ClearFrames();
  LoadFromClipboardFormat(Image, CF_BITMAP, clipboardOf(Clipboard)->image(), 0);
}

void CopyToClipboard(const TDibGraphic& Image, QClipboard* Clipboard) {
  uint16_t format = 0;
  QImage data;
  HPALETTE palette = 0;
  SaveToClipboardFormat(Image, format, data, palette);
  clipboardOf(Clipboard)->setImage(data);
}

bool ClipboardHasImage(QClipboard* Clipboard) {
  const QMimeData* mime = clipboardOf(Clipboard)->mimeData();
  return mime && mime->hasImage();
}
