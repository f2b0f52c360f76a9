/*
 * Reads and writes thumbnails in the shared freedesktop cache. fileUri turns a path into a file
 * URI, whose MD5 names a PNG in a bucket folder under root(). The tEXt chunks before the image
 * data hold the URI, modification time, size and image dimensions, which lookup compares before
 * returning the image. store lets Qt encode the PNG, inserts its own text chunks after IHDR, and
 * writes the result in one atomic replace inside a folder created with mode 700. Both sides derive
 * the file name and Thumb::URI through fileUri, so the two always agree.
 */
#include "platform/shell/freedesktop_thumbnail_store.h"

#include "base/safe_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QBuffer>
#include <QHash>
#include <QUrl>

#include <cerrno>

#include <zlib.h>

#include <sys/stat.h>
#include <unistd.h>
#include "base/file_name_text.h"

namespace {

// Creates path and any missing parents with mode 0700, parents first; an existing path succeeds
// only when it is a folder and keeps its mode, and EEXIST is accepted in case another process made
// the folder in between.
bool makePrivateDir(const QString& path) {
  const QByteArray native = NativeFileName(path);
  struct stat st {};
  if (::stat(native.constData(), &st) == 0) return S_ISDIR(st.st_mode);
  const int slash = path.lastIndexOf(QLatin1Char('/'));
  if (slash > 0 && !makePrivateDir(path.left(slash))) return false;
  return ::mkdir(native.constData(), 0700) == 0 || errno == EEXIST;
}

// Qt's PNG handler mangles keys holding "::", so the text chunks the
// freedesktop.org thumbnail rules ask for are read and written here.
QHash<QString, QString> readPngTexts(const QByteArray& png) {
  QHash<QString, QString> texts;
  qsizetype pos = 8;
  // Data that does not start with the PNG signature yields no texts.
  if (!png.startsWith("\x89PNG\r\n\x1a\n")) return texts;
  while (pos + 12 <= png.size()) {
    const auto* p = reinterpret_cast<const uchar*>(png.constData() + pos);
    // Chunk lengths are big-endian 32-bit values.
    const quint32 len = (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
    const QByteArray type = png.mid(pos + 4, 4);
    // A length that runs past the data ends the scan instead of reading beyond it; the 12 bytes
    // are the length, type and CRC fields.
    if (len > quint32(png.size() - pos - 12)) break;
    // Text chunks are looked for only before the image data, which is where store puts them.
    if (type == "IDAT" || type == "IEND") break;
    if (type == "tEXt") {
      const QByteArray body = png.mid(pos + 8, len);
      const qsizetype nul = body.indexOf('\0');
      // A chunk with an empty key or no NUL is skipped; keys and values are read as Latin-1, the
      // encoding of tEXt.
      if (nul > 0) texts.insert(QString::fromLatin1(body.left(nul)), QString::fromLatin1(body.mid(nul + 1)));
    }
    pos += 12 + qsizetype(len);
  }
  return texts;
}

// Builds one chunk: big-endian length, type, body, then a CRC computed over the type and body but
// not the length.
QByteArray pngChunk(const char* type, const QByteArray& body) {
  QByteArray chunk;
  const quint32 len = quint32(body.size());
  chunk.append(char(len >> 24)).append(char(len >> 16)).append(char(len >> 8)).append(char(len));
  chunk.append(type, 4).append(body);
  uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(chunk.constData() + 4), uInt(chunk.size() - 4));
  chunk.append(char(crc >> 24)).append(char(crc >> 16)).append(char(crc >> 8)).append(char(crc));
  return chunk;
}

}  // namespace

FreedesktopThumbnailStore::FreedesktopThumbnailStore(QString root) : m_root(std::move(root)) {}

QString FreedesktopThumbnailStore::root() const {
  if (!m_root.isEmpty()) return m_root;
  QString base = qEnvironmentVariable("XDG_CACHE_HOME");
  // An unset or relative XDG_CACHE_HOME falls back to ~/.cache.
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.cache");
  return base + QStringLiteral("/thumbnails");
}

// Example: a 300×200 tile gives side 300, so bucket 512; any side above 512 gets 1024.
int FreedesktopThumbnailStore::bucketSize(QSize tileSize) {
  const int side = qMax(tileSize.width(), tileSize.height());
  for (int bucket : {128, 256, 512})
    if (side <= bucket) return bucket;
  return 1024;
}

QString FreedesktopThumbnailStore::bucketName(int bucket) {
  if (bucket <= 128) return QStringLiteral("normal");
  if (bucket <= 256) return QStringLiteral("large");
  if (bucket <= 512) return QStringLiteral("x-large");
  return QStringLiteral("xx-large");
}

QString FreedesktopThumbnailStore::fileUri(const QString& path) {
  const QString clean = QDir::cleanPath(path);
  // A name that is no UTF-8 is its bytes, escaped one by one, as every
  // other program of the desktop names it.
  const QByteArray native = NativeFileName(clean);
  // Example: a name byte 0xE9 that is not valid UTF-8 appears as "%E9" in the URI, while slashes
  // stay as they are.
  if (native != clean.toUtf8())
    return QStringLiteral("file://") + QString::fromLatin1(native.toPercentEncoding("/"));
  return QString::fromLatin1(QUrl::fromLocalFile(clean).toEncoded());
}

QString FreedesktopThumbnailStore::thumbnailPath(const QString& path, int bucket) const {
  // The hex MD5 gives a 32-character name, so each distinct URI has its own file in each bucket.
  const QByteArray md5 =
      QCryptographicHash::hash(fileUri(path).toLatin1(), QCryptographicHash::Md5).toHex();
  return root() + QLatin1Char('/') + bucketName(bucket) + QLatin1Char('/') +
         QString::fromLatin1(md5) + QStringLiteral(".png");
}

QImage FreedesktopThumbnailStore::lookup(const QString& path, qint64 mtimeSeconds, qint64 fileSize, int bucket,
                                         QSize* imageSize) const {
  QFile file(thumbnailPath(path, bucket));
  // A missing file, or one over 16 MiB (16 << 20 bytes), counts as no thumbnail.
  if (!file.open(QIODevice::ReadOnly) || file.size() > (16 << 20)) return {};
  const QByteArray png = file.readAll();
  const QHash<QString, QString> texts = readPngTexts(png);
  if (texts.value(QStringLiteral("Thumb::URI")) != fileUri(path)) return {};
  bool ok = false;
  const qint64 mtime = texts.value(QStringLiteral("Thumb::MTime")).toLongLong(&ok);
  if (!ok || mtime != mtimeSeconds) return {};
  const QString storedSize = texts.value(QStringLiteral("Thumb::Size"));
  // Thumb::Size is compared only when present, so thumbnails written without it still count.
  if (!storedSize.isEmpty() && storedSize.toLongLong(&ok) != fileSize) return {};
  const QSize size(texts.value(QStringLiteral("Thumb::Image::Width")).toInt(),
                   texts.value(QStringLiteral("Thumb::Image::Height")).toInt());
  QImage image;
  if (!image.loadFromData(png, "PNG")) return {};
  // imageSize is set only when both stored dimensions are positive, otherwise to an invalid QSize.
  if (imageSize) *imageSize = size.isEmpty() ? QSize() : size;
  return image;
}

bool FreedesktopThumbnailStore::store(const QString& path, qint64 mtimeSeconds, qint64 fileSize,
                                      const QImage& thumbnail, QSize imageSize, int bucket) const {
  if (thumbnail.isNull()) return false;
  const QString target = thumbnailPath(path, bucket);
  const QString folder = target.left(target.lastIndexOf(QLatin1Char('/')));
  // Thumbnails of the thumbnails themselves are not made.
  if (QDir::cleanPath(path).startsWith(root() + QLatin1Char('/'))) return false;
  if (!makePrivateDir(folder)) return false;

  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // 33 bytes are the 8-byte signature plus the 25-byte IHDR chunk (4 length, 4 type, 13 data, 4
    // CRC); output shorter than that has no place for the insertion below.
    if (!thumbnail.save(&buffer, "PNG") || png.size() < 33) return false;
  }
  QByteArray texts;
  auto addText = [&texts](const char* key, const QString& value) {
    // Values are written as Latin-1, the encoding of tEXt; fileUri produces only ASCII.
    texts += pngChunk("tEXt", QByteArray(key) + '\0' + value.toLatin1());
  };
  addText("Thumb::URI", fileUri(path));
  addText("Thumb::MTime", QString::number(mtimeSeconds));
  addText("Thumb::Size", QString::number(fileSize));
  if (imageSize.isValid()) {
    addText("Thumb::Image::Width", QString::number(imageSize.width()));
    addText("Thumb::Image::Height", QString::number(imageSize.height()));
  }
  addText("Software", QStringLiteral("norbelPixaLume"));
  // Right after IHDR keeps the texts before IDAT, where readPngTexts stops looking.
  png.insert(33, texts);  // after the signature and IHDR

  // Written under a temporary name and renamed, so a reader never sees half a
  // file; private to the user, as the thumbnail folders are.
  return bool(safe_files::ReplaceFileAtomically(NativeFileName(target).toStdString(),
                                                std::string_view(png.constData(), size_t(png.size())), 0600));
}
