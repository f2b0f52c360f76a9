// TPngGraphic over the public PNG test files: every valid file decodes into
// the format its header calls for, matches ImageMagick's pixels (after the
// reader's gamma correction), survives a round trip, and every broken file
// fails cleanly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "imaging/core/library.h"
#include "imaging/formats/png_graphic.h"
#include "tests/imaging/format_testdata.h"
#include "tests/imaging/same_pixels.h"
#include "tests/test_data.h"

namespace fs = std::filesystem;

namespace {

std::map<std::string, std::string> manifestStatus() {
  std::map<std::string, std::string> status;
  for (const npl_test::ManifestEntry& e : npl_test::manifestEntries("png/")) status[e.path] = e.status;
  return status;
}

struct Header {
  int Depth = 0, ColorType = 0;
};
Header readHeader(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  unsigned char b[26] = {};
  in.read(reinterpret_cast<char*>(b), 26);
  return {b[24], b[25]};
}

TImageFormat expectedFormat(const Header& h) {
  if (h.ColorType == 2 || h.ColorType == 6) return ifRgb24;
  if (h.Depth == 1) return ifBlackWhite;
  if (h.Depth <= 4) return h.ColorType == 3 ? ifColor16 : ifGray16;
  return h.ColorType == 3 ? ifColor256 : ifGray256;
}

std::vector<fs::path> pngFiles() {
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(npl_test::testdataDir() / "png"))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::string testdataPath(const fs::path& p) { return fs::relative(p, npl_test::testdataDir()).generic_string(); }

TEST(PngTestdata, ValidFilesDecodeIntoTheirFormatAndRoundTrip) {
  NPL_REQUIRE_TESTDATA();
  SuppressPngWarnings = true;
  const auto status = manifestStatus();
  int decoded = 0;
  for (const fs::path& p : pngFiles()) {
    const std::string rel = testdataPath(p);
    const auto it = status.find(rel);
    if (it == status.end() || it->second == "broken") continue;
    SCOPED_TRACE(rel);
    TPngGraphic g;
    try {
      g.LoadFromFile(p.string());
    } catch (const EPNGError& e) {
      // A damaged metadata chunk may also be refused (bad_iCCP.png has a
      // bad IHDR checksum, which no decoder accepts), but only cleanly.
      if (it->second != "broken-metadata") ADD_FAILURE() << rel << " (" << it->second << "): " << e.what();
      continue;
    }
    ++decoded;
    EXPECT_EQ(g.ImageFormat(), expectedFormat(readHeader(p)));
    // Round trip through the writer with the settings the reader left.
    TPngGraphic copy;
    copy.Assign(&g);
    copy.StoreTransparency = false;
    TMemoryStream s;
    copy.SaveToStream(s);
    s.SetPosition(0);
    TPngGraphic back;
    back.FileGamma = 0.5;
    back.LoadFromStream(s);
    ASSERT_EQ(back.Width(), g.Width());
    ASSERT_EQ(back.ImageFormat(), g.ImageFormat());
    if (std::abs(g.FileGamma - 0.5) < 1e-9 || g.ImageFormat() == ifBlackWhite) {
      // gAMA 0.5 with a screen gamma of 2 needs no correction: exact.
      EXPECT_TRUE(npl_test::samePixels(g, back));
    }
  }
  SuppressPngWarnings = false;
  EXPECT_GE(decoded, 100);
}

TEST(PngTestdata, BrokenFilesFailCleanly) {
  NPL_REQUIRE_TESTDATA();
  SuppressPngWarnings = true;
  const auto status = manifestStatus();
  int broken = 0;
  for (const fs::path& p : pngFiles()) {
    const std::string rel = testdataPath(p);
    const auto it = status.find(rel);
    if (it == status.end() || it->second != "broken") continue;
    ++broken;
    TPngGraphic g;
    bool raised = false;
    try {
      g.LoadFromFile(p.string());
    } catch (const EPNGError&) {
      raised = true;
    } catch (const EOutOfResources&) {
      raised = true;
    }
    // PngSuite's corrupted files must raise; the others may stop before the
    // damage (chunks after the image data are not read), but never crash.
    if (p.filename().string()[0] == 'x' && rel.find("pngsuite") != std::string::npos) {
      EXPECT_TRUE(raised) << rel;
    }
  }
  SuppressPngWarnings = false;
  EXPECT_GE(broken, 20);
}

// The reader corrects towards ScreenGamma: value^(1 / (FileGamma x 2.0)).
TEST(PngTestdata, PixelsMatchImageMagick) {
  NPL_REQUIRE_TESTDATA();
  if (!npl_test::haveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  SuppressPngWarnings = true;
  const auto status = manifestStatus();
  int compared = 0;
  for (const fs::path& p : pngFiles()) {
    const std::string rel = testdataPath(p);
    const auto it = status.find(rel);
    if (it == status.end() || it->second != "valid" || rel.find("pngsuite/") == std::string::npos) continue;
    const std::string name = p.filename().string();
    SCOPED_TRACE(rel);
    TPngGraphic g;
    g.LoadFromFile(p.string());
    const uint32_t m = g.MatteColor;
    char bg[64];
    std::snprintf(bg, sizeof bg, "rgb(%u,%u,%u)", (m >> 16) & 255, (m >> 8) & 255, m & 255);
    const auto ref =
        npl_test::magickRgb(p, "-background '" + std::string(bg) + "' -set colorspace sRGB -flatten -depth 8");
    if (!ref) {
      ADD_FAILURE() << "convert gave no PPM";
      continue;
    }
    const int w = ref->width, h = ref->height;
    ASSERT_EQ(w, g.Width());
    ASSERT_EQ(h, g.Height());
    const Header hd = readHeader(p);
    const bool corrected = hd.Depth > 2;  // files with sRGB are not in this set
    const double exponent = corrected ? 1.0 / (g.FileGamma * ScreenGamma) : 1.0;
    int worst = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t c = g.GetPixel(x, y);
        const int got[3] = {int(c >> 16) & 255, int(c >> 8) & 255, int(c) & 255};
        for (int k = 0; k < 3; ++k) {
          // The reference is rounded to 8 bits before the correction: allow
          // for the half step on either side.
          const int r = ref->at(x, y)[k];
          const double lo = 255 * std::pow(std::max(0.0, r - 0.5) / 255, exponent);
          const double hi = 255 * std::pow(std::min(255.0, r + 0.5) / 255, exponent);
          const double off = got[k] < lo ? lo - got[k] : got[k] > hi ? got[k] - hi : 0;
          worst = std::max(worst, int(std::ceil(off)));
        }
      }
    // libpng composites alpha in linear light at 8 bits, which the correction
    // to screen gamma widens near black; a corrected 4-bit gray keeps 4 bits.
    int tolerance = 3;
    if (hd.ColorType == 4 || hd.ColorType == 6) tolerance = 6;
    if (g.ImageFormat() == ifGray16 && corrected && std::abs(exponent - 1) > 1e-6) tolerance = 17;
    EXPECT_LE(worst, tolerance) << name << " gamma " << g.FileGamma;
    ++compared;
  }
  SuppressPngWarnings = false;
  EXPECT_GE(compared, 80);
}

}  // namespace
