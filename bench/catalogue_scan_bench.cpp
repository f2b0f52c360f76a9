// "Verzeichnis katalogisieren" over folders of 500, 5,000 and 10,000 photos,
// made from a few camera photos of the test data by hard links (the scan
// writes no photo). The scan runs on its worker thread as in the window,
// with a timer ticking on the interface thread meanwhile.
//   catalogue_scan_bench [sizes...]        (default 500 5000 10000)
// Prints per size the first scan (a new catalogue), the rescan (every
// record there) and the longest gap between two ticks; the ratio of the
// largest size to 5,000; the first scan against the least any scan must do
// for the same photos (the status of each file, one read of its first
// 16 KB, and every record inserted in one transaction); and, as the earlier
// baseline, the scan with a journalled write per record at 500 photos
// against the new one at the same size.
#include "app/core/capture_date.h"
#include "app/core/catalogue_scan.h"
#include "app/core/catalogue_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

const char* const kSources[] = {"photos/exif-samples/Canon_40D.jpg", "photos/exif-samples/Nikon_D70.jpg",
                                "photos/exif-samples/mobile/jolla.jpg"};

struct TScanFigures {
  double Seconds = 0;
  double LongestGapMs = 0;
  int Records = 0;
};

// A folder of count photos, hard links to the sources in turn.
QString MakeFolder(const QString& root, const QStringList& sources, int count) {
  const QString folder = QStringLiteral("%1/fotos_%2").arg(root).arg(count);
  QDir().mkpath(folder);
  for (int i = 0; i < count; ++i) {
    const QByteArray from = QFile::encodeName(sources.at(i % sources.size()));
    const QByteArray to = QFile::encodeName(QStringLiteral("%1/IMG_%2.jpg").arg(folder).arg(i, 5, 10, QLatin1Char('0')));
    if (::link(from.constData(), to.constData()) != 0) {
      std::perror("link");
      std::exit(1);
    }
  }
  return folder;
}

int RecordCount(const QString& folder) {
  TCatalogueStore store;
  store.SetCurrentFolder(folder);
  int records = 0;
  if (store.OpenCatalogue(false)) {
    records = store.tblFotos.RecordCount();
    store.CloseCatalogue();
  }
  return records;
}

// The scan as the window runs it, timed, with a 5 ms timer on this thread.
TScanFigures TimedScan(const QString& folder) {
  const QStringList names = ListPhotoNames(folder);
  QEventLoop loop;
  QElapsedTimer sinceTick;
  double longest = 0;
  QTimer ticks;
  ticks.setTimerType(Qt::PreciseTimer);
  ticks.setInterval(5);
  QObject::connect(&ticks, &QTimer::timeout, [&] {
    longest = std::max(longest, sinceTick.nsecsElapsed() / 1e6);
    sinceTick.restart();
  });
  QElapsedTimer clock;
  clock.start();
  sinceTick.start();
  ticks.start();
  TCatalogueScanRun run(folder, names, [&loop] { QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection); });
  if (!run.Finished()) loop.exec();
  TScanFigures figures;
  figures.Seconds = clock.nsecsElapsed() / 1e9;
  longest = std::max(longest, sinceTick.nsecsElapsed() / 1e6);
  figures.LongestGapMs = longest;
  if (!run.Error().isEmpty()) {
    std::fprintf(stderr, "scan failed: %s\n", run.Error().toUtf8().constData());
    std::exit(1);
  }
  figures.Records = RecordCount(folder);
  return figures;
}

// The earlier scan: every record appended with a journalled write of its own.
double RecordByRecordScan(const QString& folder) {
  const QStringList names = ListPhotoNames(folder);
  QElapsedTimer clock;
  clock.start();
  TCatalogueStore store;
  store.SetCurrentFolder(folder);
  store.OpenCatalogue(true);
  for (const QString& name : names)
    if (!store.Find(name)) store.Add(name, FileLastWriteDate(folder + QLatin1Char('/') + name));
  store.CloseCatalogue();
  return clock.nsecsElapsed() / 1e9;
}

// The least a scan must do: the status of each photo and one read of its
// first 16 KB, and every record inserted in one transaction.
double LeastScan(const QString& folder) {
  const QStringList names = ListPhotoNames(folder);
  QElapsedTimer clock;
  clock.start();
  std::vector<double> dates;
  dates.reserve(size_t(names.size()));
  std::vector<char> buffer(16 * 1024);
  for (const QString& name : names) {
    const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name);
    struct stat st {};
    if (::stat(path.constData(), &st) != 0) std::exit(1);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::read(fd, buffer.data(), buffer.size()) <= 0) std::exit(1);
    ::close(fd);
    dates.push_back(double(st.st_mtim.tv_sec) / 86400.0 + 25569.0);
  }
  TCatalogueStore store;
  store.SetCurrentFolder(folder);
  store.OpenCatalogue(true);
  store.dbFotos.StartTransaction();
  for (qsizetype i = 0; i < names.size(); ++i) store.Add(names.at(i), dates[size_t(i)]);
  store.dbFotos.Commit();
  store.CloseCatalogue();
  return clock.nsecsElapsed() / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::max(1, std::atoi(argv[i])));
  if (sizes.empty()) sizes = {500, 5000, 10000};

  // The sources are copied once into the bench's folder, so that the links
  // lie on the disk the catalogues are written to.
  QTemporaryDir root;
  QStringList sources;
  for (const char* source : kSources) {
    const QString from = QStringLiteral(NPL_TESTDATA_DIR "/") + QLatin1String(source);
    const QString to = root.path() + QStringLiteral("/source_") + QFileInfo(from).fileName();
    if (!QFile::copy(from, to)) {
      std::fprintf(stderr, "missing test photo %s\n", from.toUtf8().constData());
      return 1;
    }
    sources << to;
  }

  std::map<int, TScanFigures> first;
  std::map<int, double> least;
  double worstGap = 0;
  std::printf("scan on its worker thread, a new catalogue, then the rescan of it:\n");
  for (int size : sizes) {
    const QString folder = MakeFolder(root.path(), sources, size);
    const TScanFigures scan = TimedScan(folder);
    const TScanFigures rescan = TimedScan(folder);
    first[size] = scan;
    worstGap = std::max({worstGap, scan.LongestGapMs, rescan.LongestGapMs});
    std::printf("  %6d photos  first %7.3f s (%5.1f us a photo, %d records)  rescan %7.3f s  "
                "longest tick gap %5.1f / %5.1f ms\n",
                size, scan.Seconds, scan.Seconds * 1e6 / size, scan.Records, rescan.Seconds, scan.LongestGapMs,
                rescan.LongestGapMs);
    if (scan.Records != size) std::printf("  WRONG: %d records for %d photos\n", scan.Records, size);
    QFile::remove(folder + QStringLiteral("/kxpxlum.abs"));
    least[size] = LeastScan(folder);
    std::printf("  %6d photos  status, 16 KB read and one insert transaction %7.3f s: the scan takes %.2f x that\n",
                size, least[size], scan.Seconds / least[size]);
    QDir(folder).removeRecursively();
  }

  std::printf("targets:\n");
  if (first.count(5000))
    std::printf("  5,000 photos in at most 2 s: %.3f s -> %s\n", first[5000].Seconds,
                first[5000].Seconds <= 2.0 ? "met" : "MISSED");
  if (first.count(5000)) {
    const double ratio = first[5000].Seconds / least[5000];
    std::printf("  5,000 photos in at most 1.5 x the least scan (status, 16 KB read, one transaction): %.2f x -> %s\n",
                ratio, ratio <= 1.5 ? "met" : "MISSED");
  }
  if (first.count(5000) && first.count(10000)) {
    const double ratio = first[10000].Seconds / first[5000].Seconds;
    std::printf("  10,000 photos in at most 2.2 x the time of 5,000: %.2f x -> %s\n", ratio,
                ratio <= 2.2 ? "met" : "MISSED");
  }
  std::printf("  interface thread never blocked over 100 ms: longest gap %.1f ms -> %s\n", worstGap,
              worstGap <= 100 ? "met" : "MISSED");

  // Baseline, same photos and disk: a journalled write per record.
  const int baselineSize = 500;
  const QString baseFolder = MakeFolder(root.path(), sources, baselineSize);
  const double old = RecordByRecordScan(baseFolder);
  QFile::remove(baseFolder + QStringLiteral("/kxpxlum.abs"));
  const TScanFigures now = TimedScan(baseFolder);
  std::printf("baseline at %d photos: a write per record %.3f s, the scan now %.3f s, ratio %.1f x\n",
              baselineSize, old, now.Seconds, old / now.Seconds);
  return 0;
}
