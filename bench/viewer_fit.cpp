// viewer_fit: the time the viewer takes to show a 12-megapixel photo
// (4032 x 3024) fitted to a 1280 x 900 view, loaded in full against the
// reduced decode of a fitted view, in the same run, painted once each; and
// the bare decode at each DCT scale, which shows why only the fast scales
// are taken.
//
//   viewer_fit [--rounds N] [FILE]
//
// Without FILE the photo is made in a scratch folder. Prints the best time
// of each over the rounds and their ratio.
#include <QApplication>
#include <QFile>
#include <QPixmap>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/core/viewer_logic.h"
#include "bench/bench_photo.h"
#include "imaging/formats/format_registry.h"
#include "imaging/formats/jpeg_graphic.h"
#include "imaging/qt/image_scroll_box.h"

namespace fs = std::filesystem;
using npl_bench::Clock;
using npl_bench::Since;

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  int rounds = 5;
  std::string input;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    else input = argv[i];
  }
  RegisterImageFormats();
  char tmpl[] = "/tmp/npl_viewer_fit_XXXXXX";
  if (!::mkdtemp(tmpl)) return 1;
  const fs::path dir = tmpl;
  const std::string photo = (dir / "photo.jpg").string();
  int rc = 0;
  try {
    if (input.empty()) npl_bench::MakePhoto(photo);
    else fs::copy_file(input, photo);
    const QString path = QFile::decodeName(photo.c_str());

    TImageScrollBox view;
    view.SetZoomMode(zmFitToPage);
    view.SetScrollBarsVisible(false);
    view.resize(1280, 900);
    const QSize box = view.maximumViewportSize();
    QPixmap canvas(view.size());

    for (int m : {1, 2, 4, 5, 6, 7, 8}) {
      double best = 1e30;
      for (int r = 0; r < rounds; ++r) {
        TJpegGraphic j;
        j.LoadScaleDenominator = 8;
        j.LoadScaleNumerator = m;
        const Clock::time_point t = Clock::now();
        j.LoadFromFile(photo);
        best = std::min(best, Since(t));
      }
      std::printf("decode at %d/8:          %8.1f ms\n", m, best * 1e3);
    }

    double full = 1e30, fitted = 1e30;
    int numerator = 8, shownW = 0, shownH = 0;
    for (int r = 0; r < rounds; ++r) {
      Clock::time_point t = Clock::now();
      view.LoadFromFile(path, 0);
      view.render(&canvas);
      full = std::min(full, Since(t));

      t = Clock::now();
      TViewerPicture p = LoadFittedViewerPicture(path, box.width(), box.height());
      numerator = p.Numerator;
      if (p.Graphic) view.SetGraphic(std::move(p.Graphic));
      else view.LoadFromFile(path, 0);
      view.render(&canvas);
      fitted = std::min(fitted, Since(t));
      shownW = view.Graphic()->Width();
      shownH = view.Graphic()->Height();
    }
    std::printf("view %dx%d, decoded at %d/8: %dx%d\n", box.width(), box.height(), numerator, shownW, shownH);
    std::printf("full load and paint:    %8.1f ms\n", full * 1e3);
    std::printf("fitted load and paint:  %8.1f ms\n", fitted * 1e3);
    std::printf("ratio fitted / full:    %8.3f\n", fitted / full);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    rc = 1;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return rc;
}
