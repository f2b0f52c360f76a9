// The thumbnail tests' probe: one decode or one thumbnail in a process of its
// own, so that its peak memory is its own and an address-space limit cannot
// touch the test run.
//
//   thumbnail_probe decode FILE [--limit-mb N]
//   thumbnail_probe thumbnail FILE [--fit WxH] [--limit-mb N]
//   thumbnail_probe make-gray-tiff FILE SIDE
//   thumbnail_probe make-rgb-png FILE SIDE
//
// decode reads the first picture through the image library as the thumbnail
// decoder does; thumbnail makes the file list's thumbnail (default fit 128 x
// 128). Both print one line "result=WxH|placeholder cpu=SECONDS peak_kb=KB",
// the CPU time of the whole process for the step alone and its peak
// resident size. The make- modes write the large pictures the tests time.
#include "imaging/core/dib_graphic.h"
#include "imaging/core/stream.h"
#include "imaging/formats/format_registry.h"
#include "imaging/formats/png_graphic.h"
#include "imaging/formats/tiff_graphic.h"
#include "platform/shell/image_library_thumbnail_decoder.h"
#include "platform/shell/thumbnail_decoder.h"

#include <QImage>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

double processCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

long peakKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A picture as a scan is: large areas, edges, and some grain (in blocks of
// 4 x 4 pixels), so that its decode does real work (8192 x 8192 gray packs
// to about 8 MB).
void fillPattern(TDibGraphic& image, int channels) {
  std::uint32_t seed = 12345;
  std::vector<std::uint8_t> grain(std::size_t(image.Width() / 4 + 1));
  for (int y = 0; y < image.Height(); ++y) {
    if (y % 4 == 0)
      for (std::uint8_t& g : grain) {
        seed = seed * 1103515245u + 12345u;
        g = std::uint8_t((seed >> 16) & 3);
      }
    std::uint8_t* row = image.ScanLine(y);
    for (int x = 0; x < image.Width(); ++x)
      for (int c = 0; c < channels; ++c)
        row[x * channels + c] =
            std::uint8_t(((((x >> 6) ^ (y >> 6)) & 1) ? 40 + 60 * c + (y >> 8) : 220 - 30 * c) + grain[x / 4]);
  }
}

int make(const char* mode, const std::string& path, int side) {
  try {
    TFileStream stream(path, fmCreate);
    if (std::strcmp(mode, "make-gray-tiff") == 0) {
      TTiffGraphic image;
      image.NewImage(side, side, ifGray256, nullptr, 0, 0);
      fillPattern(image, 1);
      image.SetCompressionScheme(tcZLib);
      image.StripHeight = 64;
      image.SaveToStream(stream);
    } else {
      TPngGraphic image;
      image.NewImage(side, side, ifRgb24, nullptr, 0, 0);
      fillPattern(image, 3);
      image.SaveToStream(stream);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
  std::printf("result=%dx%d cpu=0 peak_kb=%ld\n", side, side, peakKb());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: thumbnail_probe decode|thumbnail|make-gray-tiff|make-rgb-png FILE ...\n");
    return 2;
  }
  const char* mode = argv[1];
  const std::string path = argv[2];
  if (std::strncmp(mode, "make-", 5) == 0) return argc > 3 ? make(mode, path, std::atoi(argv[3])) : 2;
  RegisterImageFormats();
  QSize fit(128, 128);
  for (int i = 3; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--fit") == 0) {
      int w = 0, h = 0;
      if (std::sscanf(argv[i + 1], "%dx%d", &w, &h) == 2) fit = QSize(w, h);
    } else if (std::strcmp(argv[i], "--limit-mb") == 0) {
      const rlim_t bytes = rlim_t(std::atol(argv[i + 1])) << 20;
      const rlimit limit{bytes, bytes};
      if (setrlimit(RLIMIT_AS, &limit) != 0) return 3;
    }
  }
  QString result = QStringLiteral("placeholder");
  double cpu = 0;
  if (std::strcmp(mode, "decode") == 0) {
    const double start = processCpuSeconds();
    try {
      std::unique_ptr<TDibGraphic> image = CreateGraphicByExtension(path);
      image->LoadAllFrames = false;
      TFileStream stream(path, fmOpenRead | fmShareDenyWrite);
      image->LoadFromStream(stream);
      result = QStringLiteral("%1x%2").arg(image->Width()).arg(image->Height());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
    }
    cpu = processCpuSeconds() - start;
  } else {
    InstallThumbnailDecoder();
    const double start = processCpuSeconds();
    const QImage tile = makeThumbnail(QString::fromLocal8Bit(path.c_str()), fit);
    cpu = processCpuSeconds() - start;
    if (!tile.isNull()) result = QStringLiteral("%1x%2").arg(tile.width()).arg(tile.height());
  }
  std::printf("result=%s cpu=%.4f peak_kb=%ld\n", result.toLatin1().constData(), cpu, peakKb());
  return 0;
}
