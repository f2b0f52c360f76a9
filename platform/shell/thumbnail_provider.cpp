/*
 * Supplies thumbnails to the provider's thread. enqueue turns requested paths into jobs on a
 * shared queue; ThumbnailWorker runnables on a private pool take them and post each result back,
 * and accept takes a result only if its ticket is still the one recorded for that path. A worker
 * builds its entry from the folder's cache records, then the freedesktop store, then a fresh
 * decode, and under AutoSave adds new thumbnails to the records. The provider and the workers
 * share the queue and the per-folder state, each guarded by its own mutex, and each job carries
 * the immutable config that was current when it was queued. Switching folder first saves the old
 * folder's changed records to its cache file, then loads the new folder's.
 */
#include "platform/shell/thumbnail_provider.h"

#include "platform/shell/thumbnail_decoder.h"

#include "platform/db/hidden_file.h"
#include "imaging/transforms/stretch.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QRunnable>
#include <QSet>

#include <deque>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include "base/file_name_text.h"

// Held through shared_ptr by the provider and by every config built while it was current, so
// workers still running after a folder change write into the old object, which nobody reads any
// more.
struct ThumbnailFolderState {
  QString folder;
  QMutex mutex;
  ThumbnailCacheRecords records;  // from the cache file and made since
  QSet<QString> madeHere;         // names whose record was made in this session
  bool dirty = false;
  // Set by resetFolder: makeEntryAtDevicePixels then skips the records and the freedesktop store
  // for every name not yet in madeHere.
  bool bypassStores = false;      // after a reset: extract everything again
};

// Never changed after rebuildConfig builds it; jobs hold it as const, so a setting changed later
// affects only jobs queued afterwards.
struct ThumbnailWorkConfig {
  QSize tileSize;  // in device pixels
  QSize logicalTileSize;
  QSize decodeSize;
  qreal devicePixelRatio = 1.0;
  bool useRecords = false;   // look up records of the cache file
  bool keepRecords = false;  // add new thumbnails to the records (AutoSave)
  // Off whenever keepRecords is on (see rebuildConfig), so a new thumbnail goes to one store only.
  bool useFreedesktop = false;
  int bucket = 128;
  FreedesktopThumbnailStore store;
  std::shared_ptr<ThumbnailFolderState> state;
};

struct ThumbnailJob {
  QString path;
  // Increases with each job; accept takes a result only when its ticket matches the one in
  // m_tickets for the path.
  quint64 ticket = 0;
  bool force = false;
  std::shared_ptr<const ThumbnailWorkConfig> config;
};

struct ThumbnailWorkQueue {
  QMutex mutex;
  std::deque<ThumbnailJob> jobs;
  // Workers started and not yet returned; startWorkers raises it and a worker lowers it, both
  // under mutex.
  int running = 0;
  // Set only by the destructor; workers return when they next look for a job.
  bool stopping = false;
};

namespace {

// Only regular files count; any other kind, or a failed stat, makes the entry failed and drops its
// record when the cache is saved. The time is in whole nanoseconds: 2 s and 500 ns give
// 2000000500.
bool statFile(const QString& path, qint64* size, qint64* mtimeNs) {
  struct stat st {};
  if (::stat(NativeFileName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *size = st.st_size;
  *mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

// The text after the last slash, or the whole string when there is none: "a/b.jpg" gives "b.jpg".
QString baseName(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

ThumbnailEntry makeEntryAtDevicePixels(const ThumbnailJob& job);

ThumbnailEntry makeEntry(const ThumbnailJob& job) {
  const ThumbnailWorkConfig& cfg = *job.config;
  ThumbnailEntry e = makeEntryAtDevicePixels(job);
  if (e.image.isNull()) return e;
  // A photo smaller than the tile is shown at its own size, in the screen's
  // units as on a screen of scale 1: its few pixels are enlarged to the
  // device pixels of that size, so that it is drawn like every other tile.
  const QSize own = fittedThumbnailSize(e.imageSize.isValid() ? e.imageSize : e.image.size(), cfg.logicalTileSize);
  // Example: logical tile 128 x 128, ratio 2, a 50 x 40 photo. The device-pixel step leaves it at
  // 50 x 40, want is 100 x 80, both sides fall short, so it is stretched to 100 x 80 and, at ratio
  // 2, drawn at 50 x 40.
  const QSize want(qRound(own.width() * cfg.devicePixelRatio), qRound(own.height() * cfg.devicePixelRatio));
  // Only when both sides fall short; an image that is short on one side only is left as it is.
  if (e.image.width() < want.width() && e.image.height() < want.height()) {
    const QImage small = e.image.convertToFormat(e.image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                            : QImage::Format_RGB32);
    QImage larger(want, small.format());
    // When either image cannot be allocated, the thumbnail keeps its own size rather than failing.
    if (!larger.isNull() && !small.isNull()) {
      npl::StretchAreaAverageFromRows(
          small.width(), small.height(), 4, [&small](int y, std::uint8_t*) { return small.constScanLine(y); },
          npl::PixelRows::topDown(larger.bits(), larger.bytesPerLine(), want.width(), want.height(), 32));
      e.image = larger;
    }
  }
  // Set on every result, enlarged or not, so the image paints at tile size in logical units.
  e.image.setDevicePixelRatio(cfg.devicePixelRatio);
  return e;
}

// Tries three sources in turn: the folder records, the freedesktop store, then a fresh decode; a
// source that gives nothing falls through to the next.
ThumbnailEntry makeEntryAtDevicePixels(const ThumbnailJob& job) {
  const ThumbnailWorkConfig& cfg = *job.config;
  ThumbnailEntry e;
  if (!statFile(job.path, &e.fileSize, &e.mtimeNs)) {
    e.failed = true;
    return e;
  }
  const QString name = baseName(job.path);
  bool bypass = job.force;
  if (!bypass && cfg.state) {
    QMutexLocker lock(&cfg.state->mutex);
    // After a reset, only names remade in this session may come from the stores again; everything
    // else is decoded afresh.
    bypass = cfg.state->bypassStores && !cfg.state->madeHere.contains(name);
  }
  if (!bypass && cfg.useRecords && cfg.state) {
    ThumbnailCacheRecord rec;
    bool found = false;
    {
      QMutexLocker lock(&cfg.state->mutex);
      auto it = cfg.state->records.constFind(name);
      // A record counts only when the photo's size and its time in nanoseconds both match; an
      // edited photo falls through to a new decode.
      if (it != cfg.state->records.constEnd() && it->matches(e.fileSize, e.mtimeNs)) {
        // The record is copied under the lock and decoded outside it, so decoding does not hold up
        // other workers.
        rec = *it;
        found = true;
      }
    }
    if (found) {
      QImage image = ThumbnailCacheFile::decode(rec);
      if (!image.isNull()) {
        // Fitted to the current device tile; an image that already fits comes back unchanged.
        e.image = scaleImageToFit(image, cfg.tileSize);
        e.imageSize = rec.imageSize;
        return e;
      }
    }
  }
  // The freedesktop store is keyed by whole seconds: 2000000500 ns gives 2.
  const qint64 mtimeSeconds = e.mtimeNs / 1000000000;
  if (!bypass && cfg.useFreedesktop) {
    QSize size;
    QImage image = cfg.store.lookup(job.path, mtimeSeconds, e.fileSize, cfg.bucket, &size);
    if (!image.isNull()) {
      e.image = scaleImageToFit(image, cfg.tileSize);
      e.imageSize = size;
      return e;
    }
  }
  QSize size;
  // decodeSize can exceed the tile when the freedesktop store is on, so the store in the branch
  // below gets this larger image while the entry holds the tile-sized one.
  QImage image = makeThumbnail(job.path, cfg.decodeSize, &size);
  if (image.isNull()) {
    e.failed = true;
    return e;
  }
  e.image = scaleImageToFit(image, cfg.tileSize);
  e.imageSize = size;
  if (cfg.keepRecords && cfg.state) {
    // The record holds the tile-sized image, matching the device tile size that read checks
    // against.
    ThumbnailCacheRecord rec = ThumbnailCacheFile::encode(name, e.fileSize, e.mtimeNs, e.image, size);
    // Empty data means encode had nothing to store; the record is not kept and dirty is not set
    // for it.
    if (!rec.data.isEmpty()) {
      QMutexLocker lock(&cfg.state->mutex);
      cfg.state->records.insert(name, std::move(rec));
      // madeHere lets a later reset's bypass, and reloadCacheFile, treat this name as fresh.
      cfg.state->madeHere.insert(name);
      cfg.state->dirty = true;
    }
  } else if (cfg.useFreedesktop) {
    cfg.store.store(job.path, mtimeSeconds, e.fileSize, image, size, cfg.bucket);
    if (cfg.state) {
      QMutexLocker lock(&cfg.state->mutex);
      cfg.state->madeHere.insert(name);
    }
  } else if (cfg.state) {
    QMutexLocker lock(&cfg.state->mutex);
    cfg.state->madeHere.insert(name);
  }
  return e;
}

}  // namespace

// Takes jobs until the queue is empty or stopping, so one pool task may run many jobs before it
// returns.
class ThumbnailWorker : public QRunnable {
 public:
  ThumbnailWorker(std::shared_ptr<ThumbnailWorkQueue> queue, ThumbnailProvider* owner)
      : m_queue(std::move(queue)), m_owner(owner) {}

  void run() override {
    for (;;) {
      ThumbnailJob job;
      {
        QMutexLocker lock(&m_queue->mutex);
        // running is lowered under the same lock as the empty check, so startWorkers never counts
        // a worker that has already decided to quit, which would leave queued jobs with no worker.
        if (m_queue->stopping || m_queue->jobs.empty()) {
          --m_queue->running;
          return;
        }
        job = std::move(m_queue->jobs.front());
        m_queue->jobs.pop_front();
      }
      ThumbnailEntry entry;
      try {
        entry = makeEntry(job);
      } catch (...) {
        // Nothing may leave a worker; the photo gets the placeholder.
        entry = ThumbnailEntry{};
        entry.failed = true;
      }
      ThumbnailProvider* owner = m_owner;
      // Queued to the provider's thread, so accept runs where m_tickets and m_cache are used.
      QMetaObject::invokeMethod(
          owner,
          [owner, path = job.path, ticket = job.ticket, entry = std::move(entry)]() {
            owner->accept(path, ticket, entry);
          },
          Qt::QueuedConnection);
    }
  }

 private:
  std::shared_ptr<ThumbnailWorkQueue> m_queue;
  ThumbnailProvider* m_owner;
};

ThumbnailProvider::ThumbnailProvider(QObject* parent)
    : QObject(parent), m_queue(std::make_shared<ThumbnailWorkQueue>()) {
  // At least one thread; idle threads leave after 5000 ms.
  m_pool.setMaxThreadCount(qMax(1, QThread::idealThreadCount()));
  m_pool.setExpiryTimeout(5000);
  // Made before rebuildConfig, which copies it into the config.
  m_state = std::make_shared<ThumbnailFolderState>();
  rebuildConfig();
}

ThumbnailProvider::~ThumbnailProvider() {
  {
    QMutexLocker lock(&m_queue->mutex);
    // Workers finish their current job and return; waitForDone then ensures that no worker touches
    // the state while the records are saved.
    m_queue->stopping = true;
    m_queue->jobs.clear();
  }
  m_pool.waitForDone();
  if (!m_folder.isEmpty()) saveCacheFile();
}

void ThumbnailProvider::setTileSize(QSize size) {
  // The same size, or an invalid or empty one, changes nothing. Re-entering the same folder
  // rereads its cache file for the new device tile size; a file made for another size gives no
  // records.
  if (!size.isValid() || size.isEmpty() || size == m_tileSize) return;
  m_tileSize = size;
  enterFolder(m_folder);
  emit thumbnailsReset();
}

void ThumbnailProvider::setDevicePixelRatio(qreal ratio) {
  // !(ratio > 0) also rejects NaN.
  if (!(ratio > 0) || qFuzzyCompare(ratio, m_devicePixelRatio)) return;
  m_devicePixelRatio = ratio;
  enterFolder(m_folder);
  emit thumbnailsReset();
}

QSize ThumbnailProvider::deviceTileSize() const {
  // Rounded and kept at least 1: 128 at ratio 1.5 gives 192.
  return QSize(qMax(1, qRound(m_tileSize.width() * m_devicePixelRatio)),
               qMax(1, qRound(m_tileSize.height() * m_devicePixelRatio)));
}

// Takes effect at the next startWorkers, which compares running against this maximum.
void ThumbnailProvider::setThreadCount(int threads) { m_pool.setMaxThreadCount(qMax(1, threads)); }

void ThumbnailProvider::setMemoryLimit(qint64 bytes, int entries) { m_cache.setLimits(bytes, entries); }

void ThumbnailProvider::setAutoLoad(bool on) {
  // Only jobs queued after rebuildConfig see the change; jobs already queued keep their old
  // config.
  m_autoLoad = on;
  rebuildConfig();
}

void ThumbnailProvider::setAutoSave(bool on) {
  m_autoSave = on;
  rebuildConfig();
}

void ThumbnailProvider::setFreedesktopFallback(bool on) {
  m_freedesktop = on;
  rebuildConfig();
}

void ThumbnailProvider::setFreedesktopRoot(const QString& root) {
  m_freedesktopRoot = root;
  rebuildConfig();
}

QString ThumbnailProvider::cacheFilePath() const {
  if (m_folder.isEmpty()) return {};
  return m_folder + QLatin1Char('/') + QLatin1String(ThumbnailCacheFile::kFileName);
}

bool ThumbnailProvider::isFolderWritable(const QString& folder) {
  const QByteArray native = NativeFileName(folder);
  struct stat st {};
  if (::stat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // Read-only is the absence of the write permission, also for the superuser.
  if (!(st.st_mode & S_IWUSR) || ::access(native.constData(), W_OK) != 0) return false;
  struct statvfs vfs {};
  // A read-only mount also counts as not writable; a failing statvfs does not block writing.
  if (::statvfs(native.constData(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY)) return false;
  return true;
}

void ThumbnailProvider::rebuildConfig() {
  auto cfg = std::make_shared<ThumbnailWorkConfig>();
  cfg->tileSize = deviceTileSize();
  cfg->logicalTileSize = m_tileSize;
  cfg->devicePixelRatio = m_devicePixelRatio;
  cfg->useRecords = true;  // records exist only when loaded or made under AutoSave
  cfg->keepRecords = m_autoSave;
  cfg->useFreedesktop = m_freedesktop && !m_autoSave;
  cfg->bucket = FreedesktopThumbnailStore::bucketSize(cfg->tileSize);
  cfg->store = FreedesktopThumbnailStore(m_freedesktopRoot);
  // The shared cache wants its own sizes; the tile is scaled from those.
  cfg->decodeSize = cfg->useFreedesktop ? cfg->tileSize.expandedTo(QSize(cfg->bucket, cfg->bucket))
                                        : cfg->tileSize;
  cfg->state = m_state;
  m_config = std::move(cfg);
}

// Results of jobs already running still arrive, but accept rejects them because their tickets are
// gone.
void ThumbnailProvider::dropAllWork() {
  QMutexLocker lock(&m_queue->mutex);
  m_queue->jobs.clear();
  m_tickets.clear();  // results still running are not taken any more
}

void ThumbnailProvider::enterFolder(const QString& folder) {
  dropAllWork();
  // Staying in the same folder keeps m_forced, so paths awaiting re-extraction are forced again
  // when next requested.
  if (folder != m_folder) m_forced.clear();
  m_cache.clear();
  m_imageSizes.clear();
  m_folder = folder;
  // A new state rather than a cleared one: running workers keep the old state through their
  // config. The new one becomes shared only through rebuildConfig at the end, so filling it below
  // needs no lock.
  m_state = std::make_shared<ThumbnailFolderState>();
  m_state->folder = folder;
  if (!folder.isEmpty() && m_autoLoad) {
    ThumbnailCacheRecords records;
    // A missing, foreign or damaged file simply gives no entries.
    ThumbnailCacheFile::read(cacheFilePath(), deviceTileSize(), &records);
    m_state->records = std::move(records);
    // The sizes of photos that have records are known before their thumbnails are made.
    for (const ThumbnailCacheRecord& rec : std::as_const(m_state->records))
      m_imageSizes.insert(folder + QLatin1Char('/') + rec.name, rec.imageSize);
  }
  rebuildConfig();
}

void ThumbnailProvider::setFolder(const QString& folder) {
  // cleanPath makes "a/b/" and "a/b" the same folder, so the early return catches both.
  const QString clean = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
  if (clean == m_folder) return;
  // The old folder's records are written before its state is replaced.
  if (!m_folder.isEmpty()) saveCacheFile();
  enterFolder(clean);
}

bool ThumbnailProvider::saveCacheFile() {
  // Nothing is written when AutoSave is off, when the folder cannot be written, or when nothing
  // has changed since the last save.
  if (m_folder.isEmpty() || !m_autoSave || !isFolderWritable(m_folder)) return false;
  ThumbnailCacheRecords records;
  {
    QMutexLocker lock(&m_state->mutex);
    if (!m_state->dirty) return false;
    // Copied under the lock and checked outside it, so the stat calls do not block workers; dirty
    // is cleared together with the copy, so records added meanwhile set it again.
    records = m_state->records;
    m_state->dirty = false;
  }
  // Entries of photos that are gone are not carried on.
  for (auto it = records.begin(); it != records.end();) {
    qint64 size = 0, mtime = 0;
    if (!statFile(m_folder + QLatin1Char('/') + it.key(), &size, &mtime))
      it = records.erase(it);
    else
      ++it;
  }
  // Written for the device tile size, which is the size enterFolder reads with.
  if (!ThumbnailCacheFile::write(cacheFilePath(), deviceTileSize(), records)) return false;
  // Hidden from file managers, as the folder's catalogue is.
  MarkHidden(cacheFilePath());
  return true;
}

void ThumbnailProvider::reloadCacheFile() {
  // Re-extractions go on: dropping them would let the next request take the
  // stale thumbnail from a store, as the photo's size and time may be unchanged.
  {
    QMutexLocker lock(&m_queue->mutex);
    // Only jobs for forced paths stay, together with their tickets; results of any other queued or
    // running job are dropped by accept.
    std::erase_if(m_queue->jobs, [this](const ThumbnailJob& job) { return !m_forced.contains(job.path); });
    for (auto it = m_tickets.begin(); it != m_tickets.end();)
      it = m_forced.contains(it.key()) ? std::next(it) : m_tickets.erase(it);
  }
  // What this session made wins over the file anyway: it stays in memory
  // instead of being fetched again for every tile of the folder.
  std::vector<std::pair<QString, ThumbnailEntry>> kept;
  if (!m_folder.isEmpty()) {
    QMutexLocker lock(&m_state->mutex);
    // Entries made in this session are carried over into the cleared memory cache.
    for (const QString& name : std::as_const(m_state->madeHere)) {
      const QString path = m_folder + QLatin1Char('/') + name;
      if (const ThumbnailEntry* e = m_cache.peek(path)) kept.emplace_back(path, *e);
    }
  }
  m_cache.clear();
  for (auto& [path, entry] : kept) m_cache.insert(path, std::move(entry));
  if (!m_folder.isEmpty()) {
    ThumbnailCacheRecords fromFile;
    ThumbnailCacheFile::read(cacheFilePath(), deviceTileSize(), &fromFile);
    QMutexLocker lock(&m_state->mutex);
    // A thumbnail made in this session is newer than what the file holds.
    for (const QString& name : std::as_const(m_state->madeHere)) {
      auto it = m_state->records.constFind(name);
      if (it != m_state->records.constEnd())
        fromFile.insert(name, *it);
      else
        fromFile.remove(name);
    }
    m_state->records = std::move(fromFile);
    // Sizes are added or updated; sizes of photos without records are left as they were.
    for (const ThumbnailCacheRecord& rec : std::as_const(m_state->records))
      m_imageSizes.insert(m_folder + QLatin1Char('/') + rec.name, rec.imageSize);
  }
  emit thumbnailsReset();
}

void ThumbnailProvider::resetFolder() {
  dropAllWork();
  m_cache.clear();
  m_imageSizes.clear();
  {
    QMutexLocker lock(&m_state->mutex);
    m_state->records.clear();
    m_state->madeHere.clear();
    // The state object is kept, so jobs already running also see the flag; dirty is left as it
    // was.
    m_state->bypassStores = true;
  }
  emit thumbnailsReset();
}

void ThumbnailProvider::reextract(const QString& path) {
  const QString clean = QDir::cleanPath(path);
  // The memory copy and the record go first so nothing serves the old thumbnail meanwhile;
  // m_forced keeps the path forced until accept takes a result.
  m_cache.remove(clean);
  {
    QMutexLocker lock(&m_state->mutex);
    m_state->records.remove(baseName(clean));
  }
  m_forced.insert(clean);
  // Queued at the front and forced, without dropping the rest of the queue.
  enqueue({clean}, true, true, false);
}

void ThumbnailProvider::invalidate(const QString& path) {
  // A good entry whose file still has the same size and time is kept; a failed entry is always
  // dropped, so the next request retries it.
  if (const ThumbnailEntry* e = m_cache.peek(path); e && !e->failed) {
    qint64 size = 0, mtimeNs = 0;
    if (statFile(path, &size, &mtimeNs) && size == e->fileSize && mtimeNs == e->mtimeNs) return;
  }
  m_cache.remove(path);
  m_imageSizes.remove(path);
}

void ThumbnailProvider::rename(const QString& fromPath, const QString& toPath) {
  m_cache.rename(fromPath, toPath);
  if (m_imageSizes.contains(fromPath)) m_imageSizes.insert(toPath, m_imageSizes.take(fromPath));
  if (m_forced.remove(fromPath)) m_forced.insert(toPath);
  // The record moves to the new name; madeHere and dirty make reloadCacheFile keep it and the next
  // save write it.
  QMutexLocker lock(&m_state->mutex);
  auto it = m_state->records.find(baseName(fromPath));
  if (it != m_state->records.end()) {
    ThumbnailCacheRecord rec = *it;
    m_state->records.erase(it);
    rec.name = baseName(toPath);
    m_state->records.insert(rec.name, rec);
    m_state->madeHere.insert(rec.name);
    m_state->dirty = true;
  }
}

// Appended at the back; paths that are cached, queued or running are skipped.
void ThumbnailProvider::request(const QStringList& paths) { enqueue(paths, false, false, false); }

// The queue becomes exactly wanted, at the front; waiting jobs for wanted paths keep their
// tickets, and all other waiting jobs are cancelled.
void ThumbnailProvider::prioritize(const QStringList& wanted) { enqueue(wanted, true, false, true); }

// An empty replacement: every waiting job is cancelled, while running ones still deliver their
// results.
void ThumbnailProvider::cancelPending() { enqueue({}, true, false, true); }

void ThumbnailProvider::keep(const QStringList& paths) { m_cache.setKept(paths); }

void ThumbnailProvider::enqueue(const QStringList& paths, bool front, bool force, bool replaceQueue) {
  QMutexLocker lock(&m_queue->mutex);
  std::deque<ThumbnailJob> old;
  // Example: the queue holds A and B, and prioritize({B, C}) is called. B's waiting job moves over
  // with its ticket, C gets a new job unless it is cached or running, and A's ticket is removed in
  // the cancel loop, so the queue becomes B, C.
  if (replaceQueue) old.swap(m_queue->jobs);
  QHash<QString, ThumbnailJob> queuedBefore;
  for (ThumbnailJob& job : old) queuedBefore.insert(job.path, std::move(job));

  std::deque<ThumbnailJob> added;
  for (const QString& path : paths) {
    auto q = queuedBefore.find(path);
    if (q != queuedBefore.end() && !force) {
      added.push_back(std::move(q.value()));
      queuedBefore.erase(q);
      continue;
    }
    // Without force, a path that is cached or already has a ticket (queued or running) gets no
    // second job.
    if (!force && (m_cache.contains(path) || m_tickets.contains(path))) continue;
    // The path's ticket is overwritten at m_tickets.insert below, so even a job already running
    // for it has its result dropped.
    if (force && !replaceQueue) {
      // A forced job replaces one still waiting for the same path.
      for (auto it = m_queue->jobs.begin(); it != m_queue->jobs.end(); ++it)
        if (it->path == path) {
          m_queue->jobs.erase(it);
          break;
        }
    }
    ThumbnailJob job;
    job.path = path;
    job.ticket = m_nextTicket++;
    // Every job for a path in m_forced is forced until a result for it is accepted.
    job.force = force || m_forced.contains(path);
    job.config = m_config;
    m_tickets.insert(path, job.ticket);
    added.push_back(std::move(job));
  }
  // What was queued but is no longer wanted is cancelled.
  for (auto it = queuedBefore.cbegin(); it != queuedBefore.cend(); ++it) m_tickets.remove(it.key());

  // The added jobs keep their order in either place.
  if (front)
    m_queue->jobs.insert(m_queue->jobs.begin(), std::make_move_iterator(added.begin()),
                         std::make_move_iterator(added.end()));
  else
    m_queue->jobs.insert(m_queue->jobs.end(), std::make_move_iterator(added.begin()),
                         std::make_move_iterator(added.end()));
  // Unlocked before startWorkers, which takes the same mutex.
  lock.unlock();
  startWorkers();
  // With no pending tickets, accept will not run again to report the end, so it is reported here.
  if (m_tickets.isEmpty() && replaceQueue) emit finished();
}

void ThumbnailProvider::startWorkers() {
  QMutexLocker lock(&m_queue->mutex);
  // Starts no more workers than there are waiting jobs or pool threads; workers already running
  // take further jobs themselves.
  while (!m_queue->stopping && m_queue->running < m_pool.maxThreadCount() &&
         size_t(m_queue->running) < m_queue->jobs.size()) {
    ++m_queue->running;
    m_pool.start(new ThumbnailWorker(m_queue, this));
  }
}

void ThumbnailProvider::accept(const QString& path, quint64 ticket, const ThumbnailEntry& entry) {
  auto it = m_tickets.find(path);
  if (it == m_tickets.end() || it.value() != ticket) return;  // cancelled or superseded
  m_tickets.erase(it);
  m_forced.remove(path);  // every job for a forced path is forced: this result is fresh
  m_cache.insert(path, entry);
  // An invalid size, as on a failed entry, removes any size recorded earlier.
  if (entry.imageSize.isValid())
    m_imageSizes.insert(path, entry.imageSize);
  else
    m_imageSizes.remove(path);
  emit thumbnailReady(path);
  if (m_tickets.isEmpty()) emit finished();
}

ThumbnailProvider::State ThumbnailProvider::state(const QString& path) const {
  // A path with a job pending reports Pending even when an older entry is cached.
  if (m_tickets.contains(path)) return State::Pending;
  const ThumbnailEntry* e = m_cache.peek(path);
  if (!e) return State::Unknown;
  return e->failed ? State::Failed : State::Ready;
}

QImage ThumbnailProvider::thumbnail(const QString& path) {
  const ThumbnailEntry* e = m_cache.find(path);
  return e && !e->failed ? e->image : QImage();
}

// Unknown paths give an invalid QSize.
QSize ThumbnailProvider::imageSize(const QString& path) const { return m_imageSizes.value(path); }
