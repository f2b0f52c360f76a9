// jpeg_turn: a quarter turn of a 12-megapixel photo (4032 x 3024, 4:2:0,
// quality 92) in the DCT domain, against the decode, turn and encode at
// quality 80 that every turn took before, in the same run.
//
//   jpeg_turn [--rounds N] [FILE]
//
// Without FILE the photo is made in a scratch folder; a FILE is copied there
// first (its height must be whole iMCUs for the lossless quarter turn
// right). Both turns write through the same atomic save. Prints the best
// time of each over the rounds and their ratio.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/bench_photo.h"
#include "imaging/core/errors.h"
#include "imaging/formats/format_registry.h"
#include "imaging/formats/jpeg_graphic.h"
#include "imaging/transforms/rotate_transform.h"

namespace fs = std::filesystem;
using npl_bench::Clock;
using npl_bench::Since;

int main(int argc, char** argv) {
  int rounds = 3;
  std::string input;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    else input = argv[i];
  }
  RegisterImageFormats();
  char tmpl[] = "/tmp/npl_jpeg_turn_XXXXXX";
  if (!::mkdtemp(tmpl)) return 1;
  const fs::path dir = tmpl;
  const std::string photo = (dir / "photo.jpg").string();
  try {
    if (input.empty()) npl_bench::MakePhoto(photo);
    else fs::copy_file(input, photo);

    double lossless = 1e30, decoded = 1e30;
    for (int r = 0; r < rounds; ++r) {
      Clock::time_point t = Clock::now();
      if (!TurnJpegFileLosslessly(photo, (dir / "lossless.jpg").string(), 1)) {
        std::fprintf(stderr, "the photo's height is not made of whole iMCUs\n");
        return 1;
      }
      lossless = std::min(lossless, Since(t));

      t = Clock::now();
      {
        TJpegGraphic source, dest;
        source.LoadFromFile(photo);
        TRotateTransform rotate;
        rotate.RotationAngle = 90;
        rotate.ApplyOnDest(source, dest);
        dest.SaveToFile((dir / "decoded.jpg").string());
      }
      decoded = std::min(decoded, Since(t));
    }
    TJpegGraphic probe;
    probe.LoadFromFile((dir / "lossless.jpg").string());
    std::printf("photo %dx%d, %lld bytes; best of %d rounds\n", probe.Height(), probe.Width(),
                static_cast<long long>(fs::file_size(photo)), rounds);
    std::printf("lossless turn (DCT domain):      %8.1f ms, %lld bytes\n", lossless * 1000,
                static_cast<long long>(fs::file_size(dir / "lossless.jpg")));
    std::printf("decode, turn, encode at 80:      %8.1f ms, %lld bytes\n", decoded * 1000,
                static_cast<long long>(fs::file_size(dir / "decoded.jpg")));
    std::printf("ratio (decode-turn-encode / lossless): %.2f\n", decoded / lossless);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    fs::remove_all(dir);
    return 1;
  }
  fs::remove_all(dir);
  return 0;
}
