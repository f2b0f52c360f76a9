#include "platform/shell/thumbnail_decoder.h"

#include "platform/shell/jpeg_thumbnail_decoder.h"

#include <QFile>
#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>

#include <exception>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/file_name_text.h"
#include "imaging/transforms/stretch.h"

namespace {

// The file opened for reading as the bytes of its name say (Qt's own file
// classes cannot find a name that is no UTF-8); -1 for anything but a
// regular file: a FIFO or a device named like a photo would block a read.
int openRegularFile(const QString& path) {
  const int fd = ::open(NativeFileName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

QMutex& hookMutex() {
  static QMutex mutex;
  return mutex;
}

std::shared_ptr<const ThumbnailDecoderHook>& hookSlot() {
  static std::shared_ptr<const ThumbnailDecoderHook> slot;
  return slot;
}

}  // namespace

void setThumbnailDecoderHook(ThumbnailDecoderHook hook) {
  QMutexLocker lock(&hookMutex());
  hookSlot() = hook ? std::make_shared<const ThumbnailDecoderHook>(std::move(hook)) : nullptr;
}

ThumbnailDecoderHook thumbnailDecoderHook() {
  QMutexLocker lock(&hookMutex());
  if (hookSlot()) return *hookSlot();
  return decodeThumbnailWithImageReader;
}

QImage decodeThumbnailWithImageReader(const QString& path, QSize /*fit*/, QSize& imageSize) {
  QFile file;
  const int fd = openRegularFile(path);
  if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    if (fd >= 0) ::close(fd);
    imageSize = QSize();
    return {};
  }
  QImageReader reader(&file);
  reader.setDecideFormatFromContent(true);
  imageSize = reader.size();
  // Read whole: the formats that come here offer no reduced decode of their
  // own, and Qt's scaled read would only scale (and blur) through its smooth
  // scaling, which the caller's area average does better.
  QImage image = reader.read();
  if (!imageSize.isValid() && !image.isNull()) imageSize = image.size();
  return image;
}

QSize fittedThumbnailSize(QSize imageSize, QSize box) {
  if (imageSize.isEmpty() || !box.isValid() || box.isEmpty()) return imageSize;
  if (imageSize.width() <= box.width() && imageSize.height() <= box.height()) return imageSize;
  return imageSize.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QImage scaleImageToFit(const QImage& image, QSize box) {
  if (image.isNull()) return image;
  const QSize target = fittedThumbnailSize(image.size(), box);
  if (target == image.size()) return image;
  // The library's area average on this thread: Qt's smooth scaling hands
  // large pictures to a thread pool of its own and waits for it, for ever
  // where no thread can be started (memory short).
  const QImage source = image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                                : image.convertToFormat(QImage::Format_RGB32);
  QImage out(target, source.format());
  if (source.isNull() || out.isNull()) return {};
  npl::StretchAreaAverageFromRows(
      source.width(), source.height(), 4, [&source](int y, std::uint8_t*) { return source.constScanLine(y); },
      npl::PixelRows::topDown(out.bits(), out.bytesPerLine(), out.width(), out.height(), 32));
  out.setDevicePixelRatio(image.devicePixelRatio());
  return out;
}

QImage makeThumbnail(const QString& path, QSize fit, QSize* imageSize, QString* error) {
  QSize size;
  QImage image;
  char head[4] = {};
  qint64 got = -1;
  if (const int fd = openRegularFile(path); fd >= 0) {
    got = ::read(fd, head, sizeof head);
    ::close(fd);
  }
  if (got < 0) {
    if (error) *error = QStringLiteral("cannot open %1").arg(path);
    if (imageSize) *imageSize = QSize();
    return {};
  }
  if (isJpegSignature(head, got)) {
    decodeJpegThumbnail(path, fit, &image, &size, error);
  } else {
    try {
      const ThumbnailDecoderHook hook = thumbnailDecoderHook();
      image = hook(path, fit, size);
    } catch (const std::exception& e) {
      // A reader's exception ends here: a photo that cannot be read gets a placeholder.
      image = QImage();
      if (error) *error = QString::fromLocal8Bit(e.what());
    } catch (...) {
      image = QImage();
      if (error) *error = QStringLiteral("unreadable picture");
    }
    if (image.isNull() && error && error->isEmpty()) *error = QStringLiteral("unreadable picture");
  }
  if (imageSize) *imageSize = image.isNull() ? QSize() : size;
  if (image.isNull()) return {};
  if (image.hasAlphaChannel())
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  else if (image.format() != QImage::Format_RGB32)
    image = image.convertToFormat(QImage::Format_RGB32);
  return scaleImageToFit(image, fit);
}
