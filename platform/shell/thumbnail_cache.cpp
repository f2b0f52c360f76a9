/*
 * Keeps thumbnails in a list ordered by use, with a hash from path to list node, so lookup, moving
 * to the front and removal take constant time. find, insert and rename put an entry at the front,
 * and changes to entries, limits or kept paths end in trim, which drops entries from the back.
 */
#include "platform/shell/thumbnail_cache.h"

ThumbnailCache::ThumbnailCache(qint64 maxBytes, int maxEntries)
    : m_maxBytes(maxBytes), m_maxEntries(maxEntries) {}

void ThumbnailCache::setLimits(qint64 maxBytes, int maxEntries) {
  m_maxBytes = maxBytes;
  m_maxEntries = maxEntries;
  trim();
}

// An image of 128 x 96 pixels at 4 bytes each costs 49152 + 128 = 49280.
qint64 ThumbnailCache::costOf(const ThumbnailEntry& entry) {
  return entry.image.sizeInBytes() + 128;
}

const ThumbnailEntry* ThumbnailCache::find(const QString& path) {
  auto it = m_index.find(path);
  if (it == m_index.end()) return nullptr;
  // splice moves the node without copying it, so the iterators held in m_index stay valid.
  m_order.splice(m_order.begin(), m_order, it.value());
  return &it.value()->entry;
}

void ThumbnailCache::insert(const QString& path, ThumbnailEntry entry) {
  remove(path);
  const qint64 cost = costOf(entry);
  m_order.push_front(Node{path, std::move(entry), cost});
  m_index.insert(path, m_order.begin());
  m_bytes += cost;
  trim();
}

void ThumbnailCache::remove(const QString& path) {
  auto it = m_index.find(path);
  if (it == m_index.end()) return;
  m_bytes -= it.value()->cost;
  m_order.erase(it.value());
  m_index.erase(it);
}

void ThumbnailCache::rename(const QString& from, const QString& to) {
  auto it = m_index.find(from);
  if (it == m_index.end() || from == to) return;
  // Moved out before remove destroys the node; remove still subtracts the node's recorded cost.
  ThumbnailEntry entry = std::move(it.value()->entry);
  remove(from);
  insert(to, std::move(entry));
}

void ThumbnailCache::clear() {
  m_order.clear();
  m_index.clear();
  m_bytes = 0;
}

void ThumbnailCache::setKept(const QStringList& paths) {
  m_kept = QSet<QString>(paths.begin(), paths.end());
  trim();
}

void ThumbnailCache::trim() {
  // Oldest first, passing over the kept entries; the newest entry always
  // stays, even when it alone is over the limit.
  auto over = [this] { return m_bytes > m_maxBytes || int(m_order.size()) > m_maxEntries; };
  if (!over()) return;
  auto it = m_order.end();
  // The walk never steps onto the front node; erase returns the node after the removed one, which
  // the next decrement passes.
  while (over() && m_order.size() > 1 && it != std::next(m_order.begin())) {
    --it;
    if (m_kept.contains(it->path)) continue;
    m_bytes -= it->cost;
    m_index.remove(it->path);
    it = m_order.erase(it);
  }
}
