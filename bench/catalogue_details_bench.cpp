// The details text of thumbnail tiles, without a window:
//  1. a pass over the tiles of all `records` photos from the records held in
//     memory (TCatalogueDetails), against the baseline of opening the
//     catalogue for each tile; target: under 50 ms;
//  2. the tiles on screen (`tiles` of them) among 500, 5,000 and 10,000
//     records: a repaint, and the first paint after the catalogue changed
//     (its records read again), each against the same at 500 records;
//     target: a repaint at 10,000 within 2 x its cost at 500;
//  3. a full repaint of a thumbnail view with details.
//   catalogue_details_bench [records=5000] [tiles=200]
#include "app/core/catalogue_details.h"
#include "app/core/catalogue_store.h"
#include "platform/db/catalogue_date.h"
#include "platform/shell/shell_file_list.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QListView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QString Name(int i) { return QStringLiteral("IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0')); }

void WriteCatalogue(const QString& folder, int records) {
  TCatalogueStore store;
  store.SetCurrentFolder(folder);
  store.OpenCatalogue(true);
  const double date = DateTimeToCatalogueDate(QDateTime(QDate(2004, 12, 24), QTime(18, 30)));
  store.dbFotos.StartTransaction();
  for (int i = 0; i < records; ++i) store.Add(Name(i), date + i / 1440.0, QStringLiteral("Beschreibung Nummer %1").arg(i));
  store.dbFotos.Commit();
  store.CloseCatalogue();
}

// Milliseconds of one call of f.
template <typename F>
double Time(F f) {
  QElapsedTimer t;
  t.start();
  f();
  return t.nsecsElapsed() / 1e6;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  const int records = argc > 1 ? std::max(1, atoi(argv[1])) : 5000;
  const int tiles = argc > 2 ? std::max(1, atoi(argv[2])) : 200;
  QTemporaryDir dir;
  const QString folder = dir.path();
  WriteCatalogue(folder, records);
  const QFontMetrics metrics(app.font());
  auto fit = [&](const QString& t) { return metrics.elidedText(t, Qt::ElideRight, 128); };
  constexpr quint64 kFitKey = 128;  // as the program: the fitted text kept for one tile width
  const qint64 written = QDateTime::currentMSecsSinceEpoch() * 1000000;

  // Held records: the first pass reads the catalogue, later passes do not.
  TCatalogueDetails details;
  std::vector<double> held;
  qsizetype chars = 0;
  for (int pass = 0; pass < 7; ++pass) {
    if (pass == 0) details.Invalidate();
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < records; ++i)
      chars += details.TileDetails(folder, Name(i), Name(i), written, 640, 480, false, fit, kFitKey).size();
    held.push_back(t.nsecsElapsed() / 1e6);
  }
  const double firstPass = held.front();
  held.erase(held.begin());

  // Baseline: the catalogue opened, searched and closed for every tile.
  const int baselineTiles = std::min(records, 500);
  TCatalogueStore store;
  store.SetCurrentFolder(folder);
  QElapsedTimer t;
  t.start();
  for (int i = 0; i < baselineTiles; ++i) {
    QString text;
    if (store.OpenCatalogue(false)) {
      if (store.Find(Name(i))) text = fit(store.ReadDescription()) + QChar(13) + store.ReadDateTimeText();
      store.CloseCatalogue();
    }
    chars += text.size();
  }
  const double baseline = t.nsecsElapsed() / 1e6 * records / baselineTiles;

  // The tiles on screen among catalogues of growing size.
  struct Screen {
    int records;
    double repaint, afterChange;
  };
  std::vector<Screen> screens;
  for (int size : {500, 5000, 10000}) {
    QTemporaryDir sized;
    WriteCatalogue(sized.path(), size);
    TCatalogueDetails d;
    const int first = std::max(0, size / 2 - tiles / 2);
    auto paint = [&] {
      for (int i = first; i < std::min(size, first + tiles); ++i)
        chars += d.TileDetails(sized.path(), Name(i), Name(i), written, 640, 480, false, fit, kFitKey).size();
    };
    paint();
    std::vector<double> repaints, changed;
    for (int i = 0; i < 25; ++i) repaints.push_back(Time(paint));
    for (int i = 0; i < 7; ++i) {
      d.Invalidate();
      changed.push_back(Time(paint));
    }
    screens.push_back({size, Median(repaints), Median(changed)});
  }

  // A thumbnail view of `tiles` photos with details, repainted in full.
  QTemporaryDir photos;
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  for (int i = 0; i < tiles; ++i) image.save(photos.path() + "/" + Name(i), "JPG");
  WriteCatalogue(photos.path(), tiles);
  TCatalogueDetails viewDetails;
  ShellFileList list;
  list.resize(2000, 1450);
  list.setViewStyle(ShellViewStyle::Thumbnails);
  ShellThumbnailOptions options = list.thumbnailOptions();
  options.tileSize = QSize(80, 80);
  options.spacing = 8;
  options.details = true;
  options.hideCaptions = true;
  list.setThumbnailOptions(options);
  list.setTileDetailsHook([&](int row, bool hint) {
    const ShellFileItem& item = list.item(row);
    const QSize size = list.thumbnails()->imageSize(item.path);
    return viewDetails.TileDetails(list.folder(), item.name, item.displayName(), item.mtimeNs, size.width(),
                                   size.height(), hint, fit, kFitKey);
  });
  list.browseTo(photos.path());
  list.show();
  QElapsedTimer wait;
  wait.start();
  while (wait.elapsed() < 10000 && (list.thumbnails()->pendingCount() > 0 || wait.elapsed() < 300))
    app.processEvents(QEventLoop::AllEvents, 20);
  QWidget* viewport = list.listView()->viewport();
  int shown = 0;
  for (int row = 0; row < list.count(); ++row)
    shown += viewport->rect().intersects(list.listView()->visualRect(list.model()->index(row, 0)));
  viewport->repaint();
  std::vector<double> paints;
  for (int i = 0; i < 15; ++i) {
    QElapsedTimer p;
    p.start();
    viewport->repaint();
    paints.push_back(p.nsecsElapsed() / 1e6);
  }
  // The same repaint with the baseline's catalogue access per tile.
  list.setTileDetailsHook([&](int row, bool) {
    TCatalogueStore s;
    s.SetCurrentFolder(list.folder());
    QString text;
    if (s.OpenCatalogue(false)) {
      if (s.Find(list.item(row).name)) text = fit(s.ReadDescription()) + QChar(13) + s.ReadDateTimeText();
      s.CloseCatalogue();
    }
    return text;
  });
  std::vector<double> basePaints;
  for (int i = 0; i < 5; ++i) {
    QElapsedTimer p;
    p.start();
    viewport->repaint();
    basePaints.push_back(p.nsecsElapsed() / 1e6);
  }

  std::printf("details text, %d tiles of %d records:\n", records, records);
  std::printf("  held records   %8.2f ms (median of 6; first pass with the read: %.2f ms)\n", Median(held),
              firstPass);
  std::printf("  open per tile  %8.2f ms (from %d tiles)\n", baseline, baselineTiles);
  std::printf("  ratio          %8.1f x   target: under 50 ms -> %s\n", baseline / Median(held),
              Median(held) < 50 ? "met" : "MISSED");
  std::printf("details of %d tiles on screen among the records of the folder:\n", tiles);
  std::printf("  records   repaint    x 500   after a change (all records read)   x 500\n");
  for (const Screen& sc : screens)
    std::printf("  %7d  %6.3f ms  %6.2f   %8.3f ms                          %6.2f\n", sc.records, sc.repaint,
                sc.repaint / screens.front().repaint, sc.afterChange, sc.afterChange / screens.front().afterChange);
  const double growth = screens.back().repaint / screens.front().repaint;
  std::printf("  repaint at %d records / at %d: %.2f   target: within 2 -> %s\n", screens.back().records,
              screens.front().records, growth, growth <= 2 ? "met" : "MISSED");
  std::printf("repaint of a thumbnail view with details, %d tiles (%d in view):\n", tiles, shown);
  std::printf("  held records   %8.2f ms (median of 15)\n", Median(paints));
  std::printf("  open per tile  %8.2f ms (median of 5)\n", Median(basePaints));
  std::printf("  ratio          %8.1f x   target: under 16 ms -> %s\n", Median(basePaints) / Median(paints),
              Median(paints) < 16 ? "met" : "MISSED");
  std::printf("(%lld characters)\n", static_cast<long long>(chars));
  return 0;
}
