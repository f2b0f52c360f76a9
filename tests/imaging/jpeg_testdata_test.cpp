// The public test images: every JPEG that the manifest calls decodable loads
// at its size, the broken ones fail cleanly, and imgprobe's pixels match
// ImageMagick's on the baseline files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "imaging/formats/jpeg_graphic.h"
#include "imaging/transforms/resize_transform.h"
#include "tests/imaging/format_testdata.h"
#include "tests/test_data.h"

namespace fs = std::filesystem;
using npl_test::ManifestEntry;

namespace {

// The JPEG files of the JPEG suites and the photos.
std::vector<ManifestEntry> jpegEntries() {
  std::vector<ManifestEntry> list;
  for (const ManifestEntry& e : npl_test::manifestEntries()) {
    const std::string ext = fs::path(e.path).extension().string();
    if (ext != ".jpg" && ext != ".jpeg" && ext != ".JPG" && ext != ".JPEG") continue;
    if (e.path.rfind("jpeg/", 0) == 0 || e.path.rfind("photos/", 0) == 0) list.push_back(e);
  }
  return list;
}

// Some files of the JPEG suites hold other data (a PNG named .jpg).
bool startsLikeJpeg(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char b[2] = {0, 0};
  in.read(reinterpret_cast<char*>(b), 2);
  return b[0] == 0xFF && b[1] == 0xD8;
}

// libjpeg-turbo's 8-bit interface reads neither lossless nor 12-bit files.
bool beyondEightBitLibjpeg(const ManifestEntry& e) {
  return e.kind.find("lossless") != std::string::npos || e.kind.find("12-bit") != std::string::npos ||
         e.kind.find("16-bit") != std::string::npos;
}

}  // namespace

TEST(JpegTestdata, DecodableFilesLoadAtTheirSizeAndBrokenOnesFailCleanly) {
  NPL_REQUIRE_TESTDATA();
  const std::vector<ManifestEntry> entries = jpegEntries();
  ASSERT_GT(entries.size(), 100u);
  int loaded = 0;
  for (const ManifestEntry& e : entries) {
    const std::string file = e.file().string();
    TJpegGraphic g;
    if (e.status == "broken") {
      try {
        g.LoadFromFile(file);
      } catch (const Exception&) {
      }
      continue;
    }
    if (beyondEightBitLibjpeg(e) || !startsLikeJpeg(file)) {
      EXPECT_THROW(g.LoadFromFile(file), Exception) << e.path;
      continue;
    }
    try {
      g.LoadFromFile(file);
    } catch (const Exception& ex) {
      ADD_FAILURE() << e.path << ": " << ex.ClassName() << " " << ex.what();
      continue;
    }
    ++loaded;
    int w = e.width, h = e.height;
    if ((g.Width() != w || g.Height() != h) && fs::exists("/usr/bin/identify")) {
      // A few manifest sizes disagree with what identify itself decodes.
      const std::string identify = "/usr/bin/identify -format '%w %h' " + npl_test::shellQuoted(file + "[0]");
      std::istringstream(npl_test::captureOutput(identify)) >> w >> h;
    }
    EXPECT_EQ(g.Width(), w) << e.path;
    EXPECT_EQ(g.Height(), h) << e.path;
    EXPECT_TRUE(g.ImageFormat() == ifRgb24 || g.ImageFormat() == ifGray256) << e.path;
  }
  EXPECT_GT(loaded, 100);
}

// Progressive copies of the large photos (ImageMagick's, in colour and in
// gray) read whole and undamaged, at full size and at the reduced size of a
// thumbnail: their scans stay far within the decoder's work budget.
TEST(JpegTestdata, ProgressiveCopiesOfTheLargePhotosDecode) {
  NPL_REQUIRE_TESTDATA();
  if (!npl_test::haveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  const fs::path dir = fs::temp_directory_path() / ("npl-progressive-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  int decoded = 0;
  for (const char* photo : {"photos/exif-samples/tests/30-type_error.jpg", "photos/exif-samples/mobile/jolla.jpg",
                            "photos/exif-samples/tests/33-type_error.jpg"}) {
    const fs::path source = npl_test::testdataDir() / photo;
    if (!fs::exists(source)) continue;
    TJpegGraphic original;
    original.LoadFromFile(source.string());
    for (const char* options : {"-interlace Plane", "-colorspace Gray -interlace Plane"}) {
      SCOPED_TRACE(std::string(photo) + " " + options);
      const fs::path copy = dir / "progressive.jpg";
      ASSERT_EQ(std::system(("/usr/bin/convert " + npl_test::shellQuoted(source.string()) + " " + options + " " +
                             npl_test::shellQuoted(copy.string()))
                                .c_str()),
                0);
      for (int denominator : {1, 8}) {
        TJpegGraphic g;
        g.LoadScaleDenominator = denominator;
        ASSERT_NO_THROW(g.LoadFromFile(copy.string()));
        EXPECT_FALSE(g.LoadedDamaged());
        EXPECT_EQ(g.Width(), (original.Width() + denominator - 1) / denominator);
        EXPECT_EQ(g.Height(), (original.Height() + denominator - 1) / denominator);
      }
      ++decoded;
    }
  }
  fs::remove_all(dir);
  EXPECT_EQ(decoded, 6);
}

TEST(JpegTestdata, ImgprobeDumpMatchesImageMagickOnBaselineFiles) {
  NPL_REQUIRE_TESTDATA();
  if (!npl_test::haveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  ASSERT_TRUE(fs::exists(NPL_IMGPROBE)) << "imgprobe not built: " << NPL_IMGPROBE;
  const fs::path tmp = fs::temp_directory_path() / ("npl_imgprobe_" + std::to_string(::getpid()));
  fs::create_directories(tmp);
  int compared = 0;
  for (const ManifestEntry& e : jpegEntries()) {
    // Baseline gray and YCbCr files; CMYK goes through our own conversion
    // formula, not ImageMagick's colour management.
    if (e.status == "broken" || e.kind.find("baseline") == std::string::npos) continue;
    if (e.kind.find("cmyk") != std::string::npos || e.kind.find("ycck") != std::string::npos) continue;
    const std::string file = e.file().string();
    const std::string out = (tmp / "dump.ppm").string();
    using npl_test::shellQuoted;
    const std::string dump = shellQuoted(NPL_IMGPROBE) + " dump " + shellQuoted(file) + " " + shellQuoted(out);
    ASSERT_EQ(std::system((dump + " >/dev/null").c_str()), 0) << e.path;
    std::ifstream in(out, std::ios::binary);
    const auto ours = npl_test::parsePnm(std::string(std::istreambuf_iterator<char>(in), {}));
    ASSERT_TRUE(ours) << e.path;
    const auto ref = npl_test::magickRgb(file, "-depth 8", 0);
    if (!ref) {
      ADD_FAILURE() << "ImageMagick gave no picture of " << e.path << " to compare with";
      continue;
    }
    if (ours->width != ref->width || ours->height != ref->height) continue;  // ImageMagick applied an orientation
    int worst = 0;
    for (size_t i = 0; i < ours->rgb.size(); ++i) worst = std::max(worst, std::abs(int(ours->rgb[i]) - ref->rgb[i]));
    EXPECT_LE(worst, 2) << e.path;
    ++compared;
  }
  fs::remove_all(tmp);
  EXPECT_GT(compared, 20);
}

namespace {

// The plain area average of the batch, to Width x Height.
std::unique_ptr<TJpegGraphic> scaledTo(const TJpegGraphic& Source, int Width, int Height) {
  auto dest = std::make_unique<TJpegGraphic>();
  TResizeTransform resize;
  resize.Resample = false;
  resize.TargetFormat = Source.ImageFormat();
  resize.NewWidth = Width;
  resize.NewHeight = Height;
  resize.ApplyOnDest(Source, *dest);
  return dest;
}

double psnr(const TDibGraphic& A, const TDibGraphic& B) {
  const int rowBytes = A.Width() * 3;
  double sum = 0;
  for (int y = 0; y < A.Height(); ++y) {
    const uint8_t* a = A.ScanLine(y);
    const uint8_t* b = B.ScanLine(y);
    for (int x = 0; x < rowBytes; ++x) sum += double(int(a[x]) - int(b[x])) * double(int(a[x]) - int(b[x]));
  }
  const double mse = sum / (double(rowBytes) * A.Height());
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

void halfAndQuarterTarget(int W, int H, int& TW, int& TH, const void* Context) {
  const int percent = *static_cast<const int*>(Context);
  TW = int(std::nearbyint(W * percent / 100.0));
  TH = int(std::nearbyint(H * percent / 100.0));
}

}  // namespace

// Scaling a colour photo to half or a quarter from a reduced DCT decode
// gives the same size as from the full decode, and pixels with a PSNR of at
// least 33 dB against it where the result is 64 pixels or more on both
// sides (25 dB for the thumbnail-sized rest, where the border rows weigh
// most); the lowest value is printed.
TEST(JpegShrinkOnLoad, RealPhotosStayCloseToTheFullSizePath) {
  NPL_REQUIRE_TESTDATA();
  double lowest = 99.0;
  std::string lowestName;
  int compared = 0;
  for (const auto& e : fs::recursive_directory_iterator(npl_test::testdataDir() / "photos")) {
    const std::string ext = e.path().extension().string();
    if (ext != ".jpg" && ext != ".JPG" && ext != ".jpeg") continue;
    for (int percent : {50, 25}) {
      TJpegGraphic full;
      try {
        full.LoadFromFile(e.path().string());
      } catch (const std::exception&) {
        continue;  // the photos the manifest calls broken
      }
      if (full.ImageFormat() != ifRgb24) continue;
      TJpegGraphic shrunk;
      const TScalingLoad load =
          LoadPhotoForScaling(shrunk, e.path().string(), halfAndQuarterTarget, &percent);
      EXPECT_EQ(load.StoredWidth, full.Width()) << e.path();
      EXPECT_EQ(load.StoredHeight, full.Height()) << e.path();
      int tw = 0, th = 0;
      halfAndQuarterTarget(full.Width(), full.Height(), tw, th, &percent);
      if (tw < 1 || th < 1) continue;
      const auto expected = scaledTo(full, tw, th);
      const auto actual = scaledTo(shrunk, tw, th);
      ASSERT_EQ(actual->Width(), tw) << e.path();
      ASSERT_EQ(actual->Height(), th) << e.path();
      const double p = psnr(*expected, *actual);
      const double bound = tw >= 64 && th >= 64 ? 33.0 : 25.0;
      EXPECT_GE(p, bound) << e.path() << " at " << percent << " %";
      if (p < lowest && tw >= 64 && th >= 64) {
        lowest = p;
        lowestName = e.path().filename().string() + " at " + std::to_string(percent) + " %";
      }
      if (load.Shrunk) ++compared;
    }
  }
  std::printf("lowest PSNR %.1f dB (%s) over %d shrunk loads\n", lowest, lowestName.c_str(), compared);
  EXPECT_GT(compared, 40);
}
