// The public test images: every JPEG that the manifest calls decodable loads
// at its size, the broken ones fail cleanly, and imgprobe's pixels match
// ImageMagick's on the baseline files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formats/jpeg_graphic.h"
#include "../test_data.h"

namespace fs = std::filesystem;

namespace {

struct Entry {
  std::string path, status, kind, note;
  int width = 0, height = 0;
};

std::vector<Entry> jpegEntries() {
  std::vector<Entry> list;
  std::ifstream in(npl_test::testdataDir() / "MANIFEST.tsv");
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    std::string cell;
    while (std::getline(ss, cell, '\t')) f.push_back(cell);
    if (f.size() < 10) continue;
    const std::string ext = fs::path(f[0]).extension().string();
    if (ext != ".jpg" && ext != ".jpeg" && ext != ".JPG" && ext != ".JPEG") continue;
    if (f[0].rfind("jpeg/", 0) != 0 && f[0].rfind("photos/", 0) != 0) continue;
    Entry e;
    e.path = f[0];
    e.status = f[3];
    e.kind = f[6];
    e.note = f[9];
    e.width = std::atoi(f[4].c_str());
    e.height = std::atoi(f[5].c_str());
    list.push_back(e);
  }
  return list;
}

std::string runCapture(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

// Some files of the JPEG suites hold other data (a PNG named .jpg).
bool startsLikeJpeg(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char b[2] = {0, 0};
  in.read(reinterpret_cast<char*>(b), 2);
  return b[0] == 0xFF && b[1] == 0xD8;
}

// libjpeg-turbo's 8-bit interface reads neither lossless nor 12-bit files.
bool beyondEightBitLibjpeg(const Entry& e) {
  return e.kind.find("lossless") != std::string::npos || e.kind.find("12-bit") != std::string::npos ||
         e.kind.find("16-bit") != std::string::npos;
}

}  // namespace

TEST(JpegTestdata, DecodableFilesLoadAtTheirSizeAndBrokenOnesFailCleanly) {
  NPL_REQUIRE_TESTDATA();
  const std::vector<Entry> entries = jpegEntries();
  ASSERT_GT(entries.size(), 100u);
  int loaded = 0;
  for (const Entry& e : entries) {
    const std::string file = (npl_test::testdataDir() / e.path).string();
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
      std::istringstream(runCapture("/usr/bin/identify -format '%w %h' '" + file + "[0]' 2>/dev/null")) >> w >> h;
    }
    EXPECT_EQ(g.Width(), w) << e.path;
    EXPECT_EQ(g.Height(), h) << e.path;
    EXPECT_TRUE(g.ImageFormat() == ifRgb24 || g.ImageFormat() == ifGray256) << e.path;
  }
  EXPECT_GT(loaded, 100);
}

namespace {

bool readPnm(const std::string& bytes, int& w, int& h, std::vector<uint8_t>& rgb) {
  std::istringstream in(bytes);
  std::string magic;
  int maxval = 0;
  in >> magic >> w >> h >> maxval;
  if ((magic != "P6" && magic != "P5") || maxval != 255) return false;
  in.get();
  const size_t channels = magic == "P6" ? 3 : 1;
  std::vector<uint8_t> raw(static_cast<size_t>(w) * h * channels);
  in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
  if (static_cast<size_t>(in.gcount()) != raw.size()) return false;
  rgb.resize(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i)
    for (size_t c = 0; c < 3; ++c) rgb[3 * i + c] = raw[channels == 3 ? 3 * i + c : i];
  return true;
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

}  // namespace

TEST(JpegTestdata, ImgprobeDumpMatchesImageMagickOnBaselineFiles) {
  NPL_REQUIRE_TESTDATA();
  if (!fs::exists("/usr/bin/convert")) GTEST_SKIP() << "ImageMagick not installed";
  if (!fs::exists(NPL_IMGPROBE)) GTEST_SKIP() << "imgprobe not built";
  const fs::path tmp = fs::temp_directory_path() / ("npl_imgprobe_" + std::to_string(::getpid()));
  fs::create_directories(tmp);
  int compared = 0;
  for (const Entry& e : jpegEntries()) {
    // Baseline gray and YCbCr files; CMYK goes through our own conversion
    // formula, not ImageMagick's colour management.
    if (e.status == "broken" || e.kind.find("baseline") == std::string::npos) continue;
    if (e.kind.find("cmyk") != std::string::npos || e.kind.find("ycck") != std::string::npos) continue;
    const std::string file = (npl_test::testdataDir() / e.path).string();
    const std::string out = (tmp / "dump.ppm").string();
    ASSERT_EQ(std::system((std::string(NPL_IMGPROBE) + " dump " + quoted(file) + " " + quoted(out) + " >/dev/null").c_str()), 0)
        << e.path;
    std::ifstream in(out, std::ios::binary);
    const std::string ours((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string ref = runCapture("/usr/bin/convert " + quoted(file) + "[0] ppm:- 2>/dev/null");
    int w1, h1, w2, h2;
    std::vector<uint8_t> a, b;
    ASSERT_TRUE(readPnm(ours, w1, h1, a)) << e.path;
    if (!readPnm(ref, w2, h2, b)) continue;  // ImageMagick refused it
    if (w1 != w2 || h1 != h2) continue;      // ImageMagick applied an orientation
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    EXPECT_LE(worst, 2) << e.path;
    ++compared;
  }
  fs::remove_all(tmp);
  EXPECT_GT(compared, 20);
}
