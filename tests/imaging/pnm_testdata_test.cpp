// TPpmGraphic over the public PBM/PGM/PPM files: valid files decode to the
// listed size and, where ImageMagick is installed, to its pixels; broken
// files raise the library's exception or decode, never crash.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/library.h"
#include "core/stream.h"
#include "formats/pnm_graphic.h"
#include "../test_data.h"

namespace {

struct ManifestEntry {
  std::string path;
  std::string status;
  int width = 0;
  int height = 0;
};

std::vector<ManifestEntry> manifest(const std::string& folder) {
  std::vector<ManifestEntry> out;
  std::ifstream in(npl_test::testdataDir() / "MANIFEST.tsv");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(folder + "/", 0) != 0) continue;
    std::vector<std::string> cols;
    std::stringstream ss(line);
    for (std::string c; std::getline(ss, c, '\t');) cols.push_back(c);
    if (cols.size() < 6) continue;
    ManifestEntry e;
    e.path = cols[0];
    e.status = cols[3];
    if (cols[4] != "-") e.width = std::atoi(cols[4].c_str());
    if (cols[5] != "-") e.height = std::atoi(cols[5].c_str());
    out.push_back(e);
  }
  return out;
}

// ImageMagick's reading of a file as 8-bit RGB, or false when it cannot.
bool convertToRgb(const std::string& file, int& w, int& h, std::vector<uint8_t>& rgb) {
  const std::string cmd = "/usr/bin/convert '" + file + "' -strip -depth 8 ppm:- 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return false;
  std::string data;
  char buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) data.append(buf, n);
  if (pclose(p) != 0) return false;
  int maxVal = 0, consumed = 0;
  if (std::sscanf(data.c_str(), "P6 %d %d %d%n", &w, &h, &maxVal, &consumed) != 3 || maxVal != 255) return false;
  const size_t start = size_t(consumed) + 1;
  if (data.size() < start + size_t(w) * size_t(h) * 3) return false;
  rgb.assign(data.begin() + long(start), data.begin() + long(start + size_t(w) * size_t(h) * 3));
  return true;
}

bool haveConvert() { return std::system("test -x /usr/bin/convert") == 0; }

}  // namespace

TEST(PnmTestdata, ValidDecodeBrokenFailCleanly) {
  NPL_REQUIRE_TESTDATA();
  const auto entries = manifest("pnm");
  ASSERT_FALSE(entries.empty());
  int valid = 0;
  for (const ManifestEntry& e : entries) {
    SCOPED_TRACE(e.path);
    const std::string file = (npl_test::testdataDir() / e.path).string();
    TPpmGraphic g;
    if (e.status == "valid") {
      ASSERT_NO_THROW(g.LoadFromFile(file));
      EXPECT_EQ(g.Width(), e.width);
      EXPECT_EQ(g.Height(), e.height);
      ++valid;
    } else {
      try {
        g.LoadFromFile(file);
      } catch (const Exception&) {
      }
    }
  }
  EXPECT_GE(valid, 19);
}

TEST(PnmTestdata, PixelsMatchImageMagick) {
  NPL_REQUIRE_TESTDATA();
  if (!haveConvert()) GTEST_SKIP() << "/usr/bin/convert not installed";
  int compared = 0;
  for (const ManifestEntry& e : manifest("pnm")) {
    if (e.status != "valid") continue;
    SCOPED_TRACE(e.path);
    const std::string file = (npl_test::testdataDir() / e.path).string();
    int w = 0, h = 0;
    std::vector<uint8_t> ref;
    if (!convertToRgb(file, w, h, ref)) continue;
    TPpmGraphic g;
    g.LoadFromFile(file);
    ASSERT_EQ(g.Width(), w);
    ASSERT_EQ(g.Height(), h);
    int worst = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t c = g.GetPixel(x, y);
        const uint8_t* r = &ref[(size_t(y) * size_t(w) + size_t(x)) * 3];
        worst = std::max({worst, std::abs(int(c >> 16 & 0xFF) - r[0]), std::abs(int(c >> 8 & 0xFF) - r[1]),
                          std::abs(int(c & 0xFF) - r[2])});
      }
    EXPECT_LE(worst, 1);
    ++compared;
  }
  EXPECT_GE(compared, 19);
}
