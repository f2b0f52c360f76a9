// Thumbnails for the file list, made off the GUI thread on a QThreadPool.
//
// Requests are queued in the order given; prioritize() puts the visible items
// first and cancels every queued item that is no longer wanted (scrolled
// away). Finished thumbnails land in a memory cache bounded in bytes
// (setMemoryLimit) together with the photo's image size, and
// thumbnailReady() tells the GUI thread. The least recently shown thumbnail
// leaves memory first, never one of the kept paths (keep()); one that left is
// made again from the stores below when it is asked for again.
//
// Stores behind the memory cache, per folder:
//  - the cache file "kxpxlum.tnc" (ThumbnailCacheFile): read on entering a
//    folder while AutoLoad is on, written on leaving it (and on destruction)
//    while AutoSave is on and the folder can be written;
//  - the freedesktop cache (FreedesktopThumbnailStore) while AutoSave is off
//    and the freedesktop fallback is on (the default).
// All public functions are for the GUI thread.
#pragma once

#include "platform/shell/freedesktop_thumbnail_store.h"
#include "platform/shell/thumbnail_cache.h"
#include "platform/shell/thumbnail_cache_file.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QStringList>
#include <QThreadPool>

#include <memory>

struct ThumbnailWorkQueue;
struct ThumbnailFolderState;
struct ThumbnailWorkConfig;

class ThumbnailProvider : public QObject {
  Q_OBJECT
 public:
  enum class State { Unknown, Pending, Ready, Failed };

  explicit ThumbnailProvider(QObject* parent = nullptr);
  ~ThumbnailProvider() override;  // saves like leaving the folder, then waits for the workers

  // Tile (thumbnail) size; default 128 x 128. Changing it starts afresh.
  void setTileSize(QSize size);
  QSize tileSize() const { return m_tileSize; }
  // The screen's device pixels per tile pixel (1 by default). Thumbnails are
  // made, cached and stored at tileSize() times this, and carry it as their
  // devicePixelRatio, so a tile is drawn pixel for pixel on any scale.
  // Changing it starts afresh.
  void setDevicePixelRatio(qreal ratio);
  qreal devicePixelRatio() const { return m_devicePixelRatio; }
  QSize deviceTileSize() const;
  void setThreadCount(int threads);  // default: the number of cores
  int threadCount() const { return m_pool.maxThreadCount(); }
  void setMemoryLimit(qint64 bytes, int entries);
  qint64 memoryBytes() const { return m_cache.bytes(); }
  int memoryCount() const { return m_cache.count(); }

  // Cache switches (the option "Miniaturansichten verzeichnisweise speichern").
  void setAutoLoad(bool on);
  bool autoLoad() const { return m_autoLoad; }
  void setAutoSave(bool on);
  bool autoSave() const { return m_autoSave; }
  void setFreedesktopFallback(bool on);
  bool freedesktopFallback() const { return m_freedesktop; }
  void setFreedesktopRoot(const QString& root);  // empty: $XDG_CACHE_HOME/thumbnails

  // Leaves the current folder (AutoSave) and enters folder (AutoLoad).
  void setFolder(const QString& folder);
  QString folder() const { return m_folder; }
  QString cacheFilePath() const;
  static bool isFolderWritable(const QString& folder);

  // Writes the cache file now when AutoSave allows it and something changed.
  bool saveCacheFile();
  // Reads the folder's cache file again; thumbnails made in this session win
  // over older entries of the file, so they stay shown, and re-extractions
  // under way go on. Emits thumbnailsReset().
  void reloadCacheFile();
  // Forgets every thumbnail of the folder (the cache file stays on disk); each
  // is extracted again when asked for. Emits thumbnailsReset().
  void resetFolder();
  // Extracts path's thumbnail again, also when its size and last-write time
  // did not change (the photo was rewritten and its time restored). Until the
  // new thumbnail is in, every request for path extracts it afresh.
  void reextract(const QString& path);
  // The file changed on disk: its thumbnail is made again when next asked for,
  // unless the one held was made from the file as it is now (the list hears
  // of a turn after the turn's own reextract is already in).
  void invalidate(const QString& path);
  void rename(const QString& fromPath, const QString& toPath);

  // Queues paths not yet known, in order, behind what is queued.
  void request(const QStringList& paths);
  // Queues wanted first in its order and cancels every other queued request.
  void prioritize(const QStringList& wanted);
  void cancelPending();
  // The thumbnails of paths stay in memory whatever the bound (the tiles on
  // screen and the next screenful); replaces the paths kept before.
  void keep(const QStringList& paths);
  int pendingCount() const { return int(m_tickets.size()); }

  State state(const QString& path) const;
  QImage thumbnail(const QString& path);          // null unless Ready; at device pixels
  QSize imageSize(const QString& path) const;     // invalid when unknown

 signals:
  void thumbnailReady(const QString& path);       // Ready or Failed now
  void thumbnailsReset();                         // ask again for what is shown
  void finished();                                // nothing queued or running any more

 private:
  friend class ThumbnailWorker;
  struct Result;
  void accept(const QString& path, quint64 ticket, const ThumbnailEntry& entry);
  void enqueue(const QStringList& paths, bool front, bool force, bool replaceQueue);
  void startWorkers();
  void rebuildConfig();
  void enterFolder(const QString& folder);
  void dropAllWork();

  QThreadPool m_pool;
  std::shared_ptr<ThumbnailWorkQueue> m_queue;
  std::shared_ptr<ThumbnailFolderState> m_state;
  std::shared_ptr<const ThumbnailWorkConfig> m_config;
  ThumbnailCache m_cache;
  QHash<QString, QSize> m_imageSizes;
  QHash<QString, quint64> m_tickets;  // queued or running, with the ticket whose result counts
  // Paths whose stored thumbnails are stale (reextract) until a fresh one is accepted.
  QSet<QString> m_forced;
  quint64 m_nextTicket = 1;
  QSize m_tileSize{128, 128};
  qreal m_devicePixelRatio = 1.0;
  QString m_folder;
  QString m_freedesktopRoot;
  bool m_autoLoad = false;
  bool m_autoSave = false;
  bool m_freedesktop = true;
};
