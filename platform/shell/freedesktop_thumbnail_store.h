// The desktop's shared thumbnail cache ($XDG_CACHE_HOME/thumbnails, after the
// freedesktop.org thumbnail standard): PNG files named by the MD5 of the
// file's URI in "normal" (up to 128 pixels), "large" (256), "x-large" (512)
// or "xx-large" (1024), the smallest that holds the tile's device pixels,
// valid while Thumb::URI and Thumb::MTime match the photo. Used when the
// per-folder cache file is off. Written files get mode 600 in folders of mode
// 700. Safe on any thread.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

class FreedesktopThumbnailStore {
 public:
  // An empty root means $XDG_CACHE_HOME/thumbnails (or ~/.cache/thumbnails),
  // looked up on every call.
  explicit FreedesktopThumbnailStore(QString root = {});

  QString root() const;
  // 128 ("normal"), 256 ("large"), 512 ("x-large") or 1024 ("xx-large"):
  // the size thumbnails are made at for a tile of tileSize device pixels.
  static int bucketSize(QSize tileSize);
  static QString bucketName(int bucket);
  static QString fileUri(const QString& path);
  QString thumbnailPath(const QString& path, int bucket) const;

  // The stored thumbnail of path when it is still valid for mtimeSeconds and
  // fileSize (a Thumb::Size that is stored must match too: a photo turned or
  // scaled in place keeps its last-write time); imageSize gets
  // Thumb::Image::Width/Height when stored. Null otherwise.
  QImage lookup(const QString& path, qint64 mtimeSeconds, qint64 fileSize, int bucket, QSize* imageSize) const;
  bool store(const QString& path, qint64 mtimeSeconds, qint64 fileSize, const QImage& thumbnail,
             QSize imageSize, int bucket) const;

 private:
  QString m_root;
};
