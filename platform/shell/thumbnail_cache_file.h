// The per-folder thumbnail cache file "kxpxlum.tnc": our own format, a magic
// header with a version, then one zlib stream of entries. Each entry is keyed
// by the photo's name, size and last-write time and holds the thumbnail
// (JPEG, or PNG where it has transparency) and the photo's width and height.
// A file that is not ours, of another version or tile size, or damaged reads
// as "no entries"; it is replaced on the next save. Safe on any thread.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

struct ThumbnailCacheRecord {
  enum Codec : quint8 { Jpeg = 1, Png = 2 };
  QString name;          // bare file name with extension
  qint64 fileSize = -1;
  qint64 mtimeNs = 0;    // last-write time in nanoseconds since the epoch
  QSize imageSize;       // the photo's full width and height
  quint8 codec = Jpeg;
  QByteArray data;       // the compressed thumbnail

  bool matches(qint64 size, qint64 mtime) const { return fileSize == size && mtimeNs == mtime; }
};

using ThumbnailCacheRecords = QHash<QString, ThumbnailCacheRecord>;

class ThumbnailCacheFile {
 public:
  static constexpr const char* kFileName = "kxpxlum.tnc";
  static constexpr quint32 kVersion = 1;

  // Reads filePath; entries made for another tile size are not taken. The
  // tile size is in device pixels, so a file written on a screen of another
  // scale (or by a build that made tiles at 1 whatever the scale) reads as
  // no entries and is made again. Returns
  // false (with the reason) when the file is absent, foreign or damaged;
  // records is then empty.
  static bool read(const QString& filePath, QSize tileSize, ThumbnailCacheRecords* records,
                   QString* why = nullptr);
  // Writes all records through a temporary file in the same folder and a
  // rename, so a failed save leaves the old file as it was.
  static bool write(const QString& filePath, QSize tileSize, const ThumbnailCacheRecords& records,
                    QString* error = nullptr);

  static ThumbnailCacheRecord encode(const QString& name, qint64 fileSize, qint64 mtimeNs,
                                     const QImage& thumbnail, QSize imageSize);
  static QImage decode(const ThumbnailCacheRecord& record);
};
