// Thumbnail and listing benchmark for the file list, without a window.
//
//   thumbnail_bench [--threads N] [--tile PX] [--vips] [--cache] FOLDER
//   thumbnail_bench [--threads N] [--tile PX] [--vips] --make-jpegs N [--source JPEG]
//   thumbnail_bench --make-listing N
//   thumbnail_bench [--threads N] [--tile PX] --sizes 500,5000,10000
//
// Prints the time to the listing, to the first screenful (the first 40
// items), to all thumbnails, and the peak memory. --make-jpegs makes N
// 12-megapixel JPEGs in a temporary folder with ImageMagick (/usr/bin/convert);
// --sizes makes a folder per size of hard links to four such JPEGs, runs
// the benchmark on each in a process of its own (so each has its own peak)
// and sets the figures side by side: the peak memory must stay under 100 MB
// whatever the size, since thumbnails the user scrolled past leave memory;
// --make-listing makes N small photo files to time the listing alone; --vips
// runs vipsthumbnail on the same files with the same thread count and tile
// size for comparison; --cache also times saving and reading the cache file.
#include "platform/shell/shell_file_model.h"
#include "platform/shell/thumbnail_cache_file.h"
#include "platform/shell/thumbnail_provider.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>
#include <unistd.h>

namespace {

bool photoFilter(const ShellEnumItem& item) {
  if (item.isFolder) return false;
  const QString ext = item.name.mid(item.name.lastIndexOf(QLatin1Char('.'))).toLower();
  return ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg") || ext == QLatin1String(".png") ||
         ext == QLatin1String(".bmp") || ext == QLatin1String(".pcx");
}

long peakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

bool run(const QString& program, const QStringList& args) {
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.start(program, args);
  return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString defaultSource() {
  const QString data = qEnvironmentVariable("NPL_TESTDATA_DIR", QStringLiteral("/work/shared/testdata"));
  return data + QStringLiteral("/photos/exif-samples/mobile/jolla.jpg");
}

// Four different 4000 x 3000 photos in folder; empty on failure.
QStringList makeBaseJpegs(const QString& folder, const QString& source) {
  const QStringList variants[] = {{}, {QStringLiteral("-flop")}, {QStringLiteral("-flip")},
                                  {QStringLiteral("-modulate"), QStringLiteral("110,80")}};
  QStringList bases;
  for (int v = 0; v < 4; ++v) {
    const QString base = folder + QStringLiteral("/base%1.tmp").arg(v);
    QStringList args{source, QStringLiteral("-resize"), QStringLiteral("4000x3000!")};
    args += variants[v];
    args += {QStringLiteral("-quality"), QStringLiteral("90"), QStringLiteral("jpg:") + base};
    if (!run(QStringLiteral("/usr/bin/convert"), args)) return {};
    bases << base;
  }
  return bases;
}

QString photoName(int i) { return QStringLiteral("IMG_%1.JPG").arg(i, 5, 10, QLatin1Char('0')); }

// The base photos copied round-robin to count files.
bool makeJpegs(const QString& folder, int count, const QString& source) {
  const QStringList bases = makeBaseJpegs(folder, source);
  if (bases.isEmpty()) return false;
  for (int i = 0; i < count; ++i)
    if (!QFile::copy(bases[i % 4], folder + u'/' + photoName(i))) return false;
  for (const QString& b : bases) QFile::remove(b);
  return true;
}

// The base photos linked round-robin to count names: the benchmark writes
// into no photo, so one file on disk can stand for many photos.
bool linkJpegs(const QStringList& bases, const QString& folder, int count) {
  if (!QDir().mkpath(folder)) return false;
  for (int i = 0; i < count; ++i) {
    const QString target = folder + u'/' + photoName(i);
    if (::link(QFile::encodeName(bases[i % 4]).constData(), QFile::encodeName(target).constData()) != 0 &&
        !QFile::copy(bases[i % 4], target))
      return false;
  }
  return true;
}

// One run per size, each in its own process; the figures side by side.
int runSizes(const QList<int>& sizes, int threads, int tile, const QString& source) {
  QTemporaryDir temp(QDir::tempPath() + QStringLiteral("/npl-thumbbench-XXXXXX"));
  std::printf("making the photos in %s ...\n", qPrintable(temp.path()));
  std::fflush(stdout);
  const QStringList bases = makeBaseJpegs(temp.path(), source);
  if (bases.isEmpty()) {
    std::fprintf(stderr, "could not make the test files\n");
    return 1;
  }
  struct Row {
    int photos;
    double allMs, peakMb;
  };
  QList<Row> rows;
  for (int n : sizes) {
    const QString folder = temp.path() + QStringLiteral("/n%1").arg(n);
    if (!linkJpegs(bases, folder, n)) {
      std::fprintf(stderr, "could not link %d photos\n", n);
      return 1;
    }
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--threads"), QString::number(threads), QStringLiteral("--tile"),
                 QString::number(tile), folder});
    if (!child.waitForFinished(-1) || child.exitCode() != 0) {
      std::fprintf(stderr, "the run over %d photos failed\n", n);
      return 1;
    }
    Row row{n, -1, -1};
    std::printf("--- %d photos\n", n);
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
      if (line.isEmpty()) continue;
      std::printf("  %s\n", line.constData());
      const QList<QByteArray> words = line.simplified().split(' ');
      if (line.startsWith("all thumbnails:") && words.size() > 2) row.allMs = words[2].toDouble();
      if (line.startsWith("peak memory:") && words.size() > 2) row.peakMb = words[2].toDouble();
    }
    rows << row;
    QDir(folder).removeRecursively();
  }
  constexpr double kTargetMb = 100;
  std::printf("\nphotos   all thumbnails   per photo   peak memory   target: peak under %.0f MB\n", kTargetMb);
  bool met = true;
  for (const Row& r : rows) {
    const bool ok = r.peakMb > 0 && r.peakMb < kTargetMb;
    met = met && ok;
    std::printf("%6d   %11.1f ms   %6.2f ms   %8.1f MB   %s\n", r.photos, r.allMs, r.allMs / r.photos, r.peakMb,
                ok ? "met" : "MISSED");
  }
  if (rows.size() > 1 && rows.front().peakMb > 0)
    std::printf("peak at %d photos / peak at %d photos = %.2f\n", rows.back().photos, rows.front().photos,
                rows.back().peakMb / rows.front().peakMb);
  return met ? 0 : 2;
}

bool makeListing(const QString& folder, int count) {
  QFile probe(defaultSource());
  QByteArray bytes = probe.open(QIODevice::ReadOnly) ? probe.read(4096) : QByteArray(4096, 'x');
  for (int i = 0; i < count; ++i) {
    QFile f(folder + QStringLiteral("/P%1.jpg").arg(i, 5, 10, QLatin1Char('0')));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return false;
  }
  // Some non-photos the filter has to refuse.
  for (int i = 0; i < count / 20; ++i) {
    QFile f(folder + QStringLiteral("/note%1.txt").arg(i));
    f.open(QIODevice::WriteOnly);
  }
  return true;
}

double vipsSeconds(const QStringList& paths, int threads, int tile) {
  QTemporaryDir out;
  QElapsedTimer timer;
  timer.start();
  QList<QProcess*> procs;
  for (int t = 0; t < threads; ++t) {
    QStringList args{QStringLiteral("-s"), QString::number(tile), QStringLiteral("-o"),
                     out.path() + QStringLiteral("/%s.jpg")};
    int n = 0;
    for (qsizetype i = t; i < paths.size(); i += threads, ++n) args << paths[i];
    if (n == 0) continue;
    auto* p = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VIPS_CONCURRENCY"), QStringLiteral("1"));
    p->setProcessEnvironment(env);
    p->start(QStringLiteral("vipsthumbnail"), args);
    procs << p;
  }
  bool ok = true;
  for (QProcess* p : procs) {
    ok = p->waitForFinished(-1) && p->exitCode() == 0 && ok;
    delete p;
  }
  return ok ? timer.nsecsElapsed() / 1e9 : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  int threads = QThread::idealThreadCount();
  int tile = 128;
  int makeJpegCount = 0, makeListingCount = 0;
  bool vips = false, cache = false;
  QString folder, source = defaultSource();
  QList<int> sizes;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    auto next = [&] { return i + 1 < args.size() ? args[++i] : QString(); };
    if (a == QLatin1String("--threads")) threads = qMax(1, next().toInt());
    else if (a == QLatin1String("--tile")) tile = qMax(16, next().toInt());
    else if (a == QLatin1String("--make-jpegs")) makeJpegCount = next().toInt();
    else if (a == QLatin1String("--make-listing")) makeListingCount = next().toInt();
    else if (a == QLatin1String("--source")) source = next();
    else if (a == QLatin1String("--vips")) vips = true;
    else if (a == QLatin1String("--cache")) cache = true;
    else if (a == QLatin1String("--sizes")) {
      for (const QString& n : next().split(QLatin1Char(','), Qt::SkipEmptyParts)) sizes << qMax(1, n.toInt());
    } else folder = a;
  }
  if (!sizes.isEmpty()) return runSizes(sizes, threads, tile, source);
  QTemporaryDir temp(QDir::tempPath() + QStringLiteral("/npl-thumbbench-XXXXXX"));
  if (makeJpegCount > 0 || makeListingCount > 0) {
    folder = temp.path();
    std::printf("making %d files in %s ...\n", qMax(makeJpegCount, makeListingCount), qPrintable(folder));
    std::fflush(stdout);
    const bool ok = makeJpegCount > 0 ? makeJpegs(folder, makeJpegCount, source) : makeListing(folder, makeListingCount);
    if (!ok) {
      std::fprintf(stderr, "could not make the test files\n");
      return 1;
    }
  }
  if (folder.isEmpty()) {
    std::fprintf(stderr, "usage: thumbnail_bench [--threads N] [--tile PX] [--vips] [--cache] FOLDER | --make-jpegs N | --make-listing N | --sizes N,N,...\n");
    return 2;
  }

  // Listing, as the file list does it, from a cold model.
  ShellFileModel model;
  model.setEnumFilter(photoFilter);
  QElapsedTimer timer;
  timer.start();
  model.setFolder(folder);
  const double listMs = timer.nsecsElapsed() / 1e6;
  std::printf("listing:          %8.1f ms  (%d photos)\n", listMs, model.count());
  if (makeListingCount > 0) {
    std::printf("peak memory:      %8.1f MB\n", peakRssKb() / 1024.0);
    return 0;
  }

  const QStringList paths = model.allPaths();
  ThumbnailProvider provider;
  provider.setThreadCount(threads);
  provider.setTileSize(QSize(tile, tile));
  provider.setFreedesktopFallback(false);
  provider.setAutoSave(cache);
  provider.setFolder(folder);
  const int screenful = int(qMin<qsizetype>(40, paths.size()));
  int done = 0, firstDone = 0, failed = 0;
  double firstMs = -1, allMs = -1;
  QObject::connect(&provider, &ThumbnailProvider::thumbnailReady, [&](const QString& path) {
    ++done;
    if (provider.state(path) == ThumbnailProvider::State::Failed) ++failed;
    if (paths.indexOf(path) < screenful && ++firstDone == screenful) firstMs = timer.nsecsElapsed() / 1e6;
    if (done == paths.size()) {
      allMs = timer.nsecsElapsed() / 1e6;
      app.quit();
    }
  });
  timer.restart();
  provider.request(paths);
  if (!paths.isEmpty()) app.exec();
  std::printf("first %2d thumbs:  %8.1f ms\n", screenful, firstMs);
  std::printf("all thumbnails:   %8.1f ms  (%d, %d failed, %d threads, tile %d)\n", allMs, done, failed, threads, tile);
  std::printf("throughput:       %8.1f photos/s\n", allMs > 0 ? done * 1000.0 / allMs : 0.0);
  std::printf("peak memory:      %8.1f MB\n", peakRssKb() / 1024.0);
  std::printf("held in memory:   %8.1f MB  (%d thumbnails, bound %.1f MB)\n", provider.memoryBytes() / 1048576.0,
              provider.memoryCount(), ThumbnailCache::kDefaultMaxBytes / 1048576.0);

  if (cache) {
    timer.restart();
    provider.saveCacheFile();
    const double saveMs = timer.nsecsElapsed() / 1e6;
    ThumbnailCacheRecords records;
    timer.restart();
    ThumbnailCacheFile::read(provider.cacheFilePath(), QSize(tile, tile), &records);
    const double readMs = timer.nsecsElapsed() / 1e6;
    std::printf("cache file:       save %.1f ms, read %.1f ms, %lld entries, %.1f KB\n", saveMs, readMs,
                static_cast<long long>(records.size()), QFileInfo(provider.cacheFilePath()).size() / 1024.0);
  }
  if (vips) {
    const double s = vipsSeconds(paths, threads, tile);
    if (s < 0)
      std::printf("vipsthumbnail:    failed (is libvips-tools installed?)\n");
    else
      std::printf("vipsthumbnail:    %8.1f ms  (%d processes x VIPS_CONCURRENCY=1, -s %d)  ours/vips = %.2f\n",
                  s * 1000, threads, tile, allMs / (s * 1000));
  }
  return 0;
}
