// The in-memory thumbnail cache: decoded thumbnails by full path, least
// recently used dropped first, bounded in bytes and in entries so that memory
// stays bounded whatever the folder's size. GUI thread only.
#pragma once

#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>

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
  explicit ThumbnailCache(qint64 maxBytes = 192ll << 20, int maxEntries = 6000);

  void setLimits(qint64 maxBytes, int maxEntries);
  qint64 maxBytes() const { return m_maxBytes; }
  int maxEntries() const { return m_maxEntries; }

  // The entry for path, marked as most recently used; nullptr when absent.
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
  void clear();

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

  std::list<Node> m_order;  // front: most recently used
  QHash<QString, std::list<Node>::iterator> m_index;
  qint64 m_bytes = 0;
  qint64 m_maxBytes;
  int m_maxEntries;
};
