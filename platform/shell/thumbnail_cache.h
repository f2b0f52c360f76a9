// The in-memory thumbnail cache: decoded thumbnails by full path, bounded in
// bytes and in entries so that memory stays bounded whatever the folder's
// size. The least recently shown entry goes first; the kept paths (the tiles
// on screen and the next screenful) never go, even when they alone are over
// the bound. What goes is read again from the disk stores when asked for.
// GUI thread only.
#pragma once

#include <QHash>
#include <QImage>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>

#include <list>

struct ThumbnailEntry {
  QImage image;        // null when the photo could not be read (placeholder)
  QSize imageSize;     // the photo's full width and height; invalid when unknown
  qint64 fileSize = -1;
  qint64 mtimeNs = 0;  // last-write time in nanoseconds since the epoch
  bool failed = false;
};

class ThumbnailCache {
 public:
  // About 500 tiles of 128 x 96 pixels: a few screenfuls back stay in memory
  // (a quarter as many on a screen of scale 2, whose tiles hold four times
  // the pixels: the bound is in bytes).
  static constexpr qint64 kDefaultMaxBytes = 24ll << 20;
  static constexpr int kDefaultMaxEntries = 6000;

  explicit ThumbnailCache(qint64 maxBytes = kDefaultMaxBytes, int maxEntries = kDefaultMaxEntries);

  void setLimits(qint64 maxBytes, int maxEntries);
  qint64 maxBytes() const { return m_maxBytes; }
  int maxEntries() const { return m_maxEntries; }

  // Paths whose entries stay whatever the bound says, also those that arrive
  // later; replaces the kept paths given before.
  void setKept(const QStringList& paths);

  // The entry for path, marked as shown most recently; nullptr when absent.
  const ThumbnailEntry* find(const QString& path);
  bool contains(const QString& path) const { return m_index.contains(path); }
  // The entry without changing the order of use.
  const ThumbnailEntry* peek(const QString& path) const {
    auto it = m_index.constFind(path);
    return it == m_index.constEnd() ? nullptr : &it.value()->entry;
  }
  void insert(const QString& path, ThumbnailEntry entry);
  void remove(const QString& path);
  void rename(const QString& from, const QString& to);
  void clear();  // the kept paths stay kept

  int count() const { return int(m_index.size()); }
  qint64 bytes() const { return m_bytes; }

 private:
  struct Node {
    QString path;
    ThumbnailEntry entry;
    qint64 cost = 0;
  };
  void trim();
  static qint64 costOf(const ThumbnailEntry& entry);

  std::list<Node> m_order;  // front: shown most recently
  QHash<QString, std::list<Node>::iterator> m_index;
  QSet<QString> m_kept;
  qint64 m_bytes = 0;
  qint64 m_maxBytes;
  int m_maxEntries;
};
