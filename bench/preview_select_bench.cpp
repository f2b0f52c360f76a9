// What a selection change in the file list costs the main window with a
// folder of 12-megapixel photos: a Down key in the list until the window has
// painted again, in the small-preview and large-preview layouts, against the
// layout without preview in the same run (the list's own share). Then the
// bare decode of the photo in full against the reduced decode at the size of
// the small preview.
//
//   preview_select_bench [--steps N] [FILE]
//
// Without FILE the photo (4000 x 3000, camera-like detail, 2.5 MB) is made
// with /usr/bin/convert. The window runs offscreen in a home of its own.
#include "app/core/settings_store.h"
#include "app/core/viewer_logic.h"
#include "app/layout_controller.h"
#include "app/main_window.h"
#include "tests/app/main_window_parts.h"
#include "base/file_name_text.h"
#include "bench/bench_photo.h"
#include "components/ini_file.h"
#include "imaging/formats/format_registry.h"
#include "imaging/formats/jpeg_graphic.h"
#include "imaging/qt/image_scroll_box.h"
#include "platform/shell/shell_file_list.h"
#include "platform/shell/shell_folder_tree.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QTemporaryDir home;
  if (!home.isValid()) return 1;
  const QString h = home.path();
  for (const char* sub : {"/Fotos", "/bin", "/tmp", "/.config", "/.cache", "/.local/share"}) QDir().mkpath(h + sub);
  ::setenv("HOME", QFile::encodeName(h).constData(), 1);
  ::setenv("XDG_CONFIG_HOME", QFile::encodeName(h + "/.config").constData(), 1);
  ::setenv("XDG_CACHE_HOME", QFile::encodeName(h + "/.cache").constData(), 1);
  ::setenv("XDG_DATA_HOME", QFile::encodeName(h + "/.local/share").constData(), 1);
  ::setenv("TMPDIR", QFile::encodeName(h + "/tmp").constData(), 1);
  QApplication app(argc, argv);
  int steps = 9;
  QString input;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--steps") && i + 1 < argc) steps = std::max(1, std::atoi(argv[++i]));
    else input = QFile::decodeName(argv[i]);
  }
  RegisterImageFormats();
  TkxIniPathOverride paths(h + "/bin/kxpxlum", h + "/.config");

  const QString folder = h + "/Fotos";
  const QString first = folder + "/IMG_0000.jpg";
  if (input.isEmpty()) {
    const QString cmd = QStringLiteral("/usr/bin/convert -size 4000x3000 -seed 7 plasma:fractal -blur 0x1 -quality 92 '%1'")
                            .arg(first);
    if (std::system(QFile::encodeName(cmd).constData()) != 0) {
      std::fprintf(stderr, "/usr/bin/convert failed\n");
      return 1;
    }
  } else if (!QFile::copy(input, first)) {
    std::fprintf(stderr, "cannot copy %s\n", qPrintable(input));
    return 1;
  }
  const int photos = steps + 1;
  for (int i = 1; i < photos; ++i) QFile::link(first, folder + QStringLiteral("/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
  int storedW = 0, storedH = 0;
  bool gray = false;
  ReadJpegStoredSize(NativePath(first), storedW, storedH, gray);

  TwNorbelPixaLumeMain w;
  w.resize(1024, 768);
  w.show();
  if (!QTest::qWaitForWindowExposed(&w)) return 1;
  Parts(w).tvFolders->browseTo(folder);
  QTest::qWait(200);
  w.LayoutControl().acViewList->trigger();
  QTest::qWait(200);

  struct TRow {
    const char* name;
    TLayoutMode layout;
    double median = 0, worst = 0;
    QSize page, decoded;
  } rows[] = {{"no preview (baseline)", TLayoutMode::NoPreview, 0, 0, {}, {}},
              {"small preview", TLayoutMode::SmallPreview, 0, 0, {}, {}},
              {"large preview", TLayoutMode::LargePreview, 0, 0, {}, {}}};
  for (TRow& row : rows) {
    w.LayoutControl().SetLayout(row.layout);
    QTest::qWait(100);
    QAbstractItemView* view = Parts(w).lvFiles->currentView();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Home);
    QTest::qWait(100);
    std::vector<double> times;
    for (int s = 0; s < steps; ++s) {
      QElapsedTimer t;
      t.start();
      QTest::keyClick(view, Qt::Key_Down);
      // Until the window has painted what changed.
      QCoreApplication::processEvents();
      QCoreApplication::processEvents();
      times.push_back(double(t.nsecsElapsed()) / 1e6);
      QTest::qWait(30);
    }
    row.median = Median(times);
    row.worst = *std::max_element(times.begin(), times.end());
    row.page = Parts(w).imPreview->maximumViewportSize() * Parts(w).imPreview->devicePixelRatioF();
    row.decoded = QSize(Parts(w).imPreview->Graphic()->Width(), Parts(w).imPreview->Graphic()->Height());
  }
  std::printf("photo %dx%d, %d steps each, window 1024x768\n", storedW, storedH, steps);
  std::printf("layout                   Down key (median / worst)   x baseline   preview page (device px)   decoded\n");
  for (const TRow& row : rows)
    std::printf("%-24s %8.1f / %8.1f ms        %6.2f     %5dx%-5d                  %dx%d\n", row.name, row.median,
                row.worst, row.median / std::max(rows[0].median, 1e-3), row.page.width(), row.page.height(),
                row.decoded.width(), row.decoded.height());

  // The bare decode: in full against the reduced one for the small preview.
  const QSize page = rows[1].page;
  const int m = ViewerFitNumerator(storedW, storedH, page.width(), page.height());
  double full = 1e30, reduced = 1e30;
  for (int r = 0; r < 5; ++r) {
    npl_bench::Clock::time_point t = npl_bench::Clock::now();
    {
      TJpegGraphic g;
      g.LoadFromFile(NativePath(first));
    }
    full = std::min(full, npl_bench::Since(t));
    t = npl_bench::Clock::now();
    {
      TJpegGraphic g;
      g.LoadScaleDenominator = 8;
      g.LoadScaleNumerator = m;
      g.LoadFromFile(NativePath(first));
    }
    reduced = std::min(reduced, npl_bench::Since(t));
  }
  // The preview's own load for that page: header, reduced decode, upright.
  double fitted = 1e30;
  for (int r = 0; r < 5; ++r) {
    const npl_bench::Clock::time_point t = npl_bench::Clock::now();
    TViewerPicture p = LoadFittedViewerPicture(first, page.width(), page.height());
    fitted = std::min(fitted, npl_bench::Since(t));
  }
  std::printf("decode in full %8.1f ms, at %d/8 for the small preview %8.1f ms, ratio %.3f\n", full * 1e3, m,
              reduced * 1e3, reduced / full);
  std::printf("the preview's reduced load (header, decode, upright) %8.1f ms\n", fitted * 1e3);
  return 0;
}
