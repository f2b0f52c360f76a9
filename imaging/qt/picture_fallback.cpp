/*
 * Loads a picture from the bytes that remain in a stream into a TDibGraphic. All bytes are read
 * into memory first. BMP data, found by extension or by signature, goes to the project's own
 * bitmap reader, with Qt's reader as a second try. Anything else goes to QImageReader through an
 * in-memory buffer. Progress is reported at fixed points: 0, then 25 once the bytes are read, then
 * 90 and 100.
 */
#include "imaging/qt/picture_fallback.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <cctype>

#include "imaging/core/progress.h"
#include "imaging/formats/bmp_dib.h"
#include "imaging/formats/format_registry.h"
#include "imaging/qt/dib_qt.h"

namespace {

std::string lowerAscii(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Qt's reader over the bytes; a null image when it cannot read them.
QImage readWithQt(const QByteArray& bytes, const std::string& ext, bool& knownKind) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, QByteArray::fromStdString(ext));
  reader.setDecideFormatFromContent(false);  // the hint first, then by content
  // knownKind tells the caller whether a failure means an unknown format (false) or a damaged file
  // of a known format (true).
  knownKind = reader.canRead() || QImageReader::supportedImageFormats().contains(QByteArray::fromStdString(ext));
  if (!reader.canRead()) return QImage();
  return reader.read();
}

}  // namespace

std::unique_ptr<TDibGraphic> LoadPictureFallback(TStream& Stream, const std::string& FileName,
                                                 void* Sender, const TDozazaruProgressEvent* Progress) {
  auto report = [&](int percent) {
    if (Progress && *Progress) NotifyProgress(Sender, percent, 0, 100, 255, *Progress);
  };
  report(0);
  const int64_t position = Stream.Position();
  const int64_t size = Stream.Size() - position;
  // Inputs over 2^31 bytes are refused before anything is allocated. A position past the end gives
  // a negative size, and so an empty buffer.
  if (size > int64_t(1) << 31) throw EInvalidGraphic("Invalid image");
  QByteArray bytes(size > 0 ? qsizetype(size) : 0, Qt::Uninitialized);
  if (size > 0) Stream.ReadBuffer(bytes.data(), size);
  report(25);

  std::string ext = lowerAscii(ExtractFileExt(FileName));
  // The extension is lowercased and its first character, the dot, is dropped, so ".PNG" becomes
  // "png" both for the tests below and for Qt's format hint.
  if (!ext.empty()) ext.erase(0, 1);
  auto graphic = std::make_unique<TDibGraphic>();
  const bool bmpSignature = bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
  if (ext == "bmp" || ext == "dib" || bmpSignature) {
    try {
      LoadDibFromBmpFile(*graphic, reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    } catch (const EInvalidGraphic&) {
      // Variants our reader refuses may still be read by Qt's; a bitmap keeps
      // its palette either way.
      bool known = false;
      const QImage image = readWithQt(bytes, "bmp", known);
      // A bare throw rethrows the bitmap reader's own exception, so its message reaches the caller
      // rather than Qt's failure.
      if (image.isNull()) throw;
      AssignFromQImage(*graphic, image);
    }
  } else {
    bool known = false;
    QImage image = readWithQt(bytes, ext, known);
    if (image.isNull()) {
      if (!known) throw EInvalidGraphic(FormatText("Unknown picture file extension (.%s)", ext.c_str()));
      throw EInvalidGraphic("Invalid image");
    }
    // Any graphic other than a bitmap becomes true colour drawn on black.
    AssignFromQImage(*graphic, image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
  }
  report(90);
  report(100);
  return graphic;
}
