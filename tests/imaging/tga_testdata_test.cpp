// The public TGA files: every valid one loads at its size, the broken ones
// fail cleanly, and the pixels match ImageMagick's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "imaging/formats/tga_graphic.h"
#include "tests/imaging/format_testdata.h"
#include "tests/imaging/same_pixels.h"
#include "tests/test_data.h"

namespace fs = std::filesystem;
using npl_test::ManifestEntry;

namespace {

using npl_test::samePixels;

// Returns the image descriptor, byte 17 of the header. A file shorter than 18 bytes leaves the
// zero-filled buffer, so the result there is 0.
uint8_t descriptorOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  char h[18] = {};
  in.read(h, sizeof h);
  return uint8_t(h[17]);
}

}  // namespace

// Checks every manifest entry under "tga/". Entries marked broken must raise EGbmError. Every
// other entry must load at the manifest's width and height.
TEST(TgaTestdata, ValidFilesLoadAtTheirSizeAndBrokenOnesRaise) {
  NPL_REQUIRE_TESTDATA();
  const auto entries = npl_test::manifestEntries("tga/");
  // An empty manifest would let the loop pass with nothing checked, so it fails here.
  ASSERT_FALSE(entries.empty());
  for (const ManifestEntry& e : entries) {
    SCOPED_TRACE(e.path);
    TTgaGraphic g;
    const fs::path file = e.file();
    if (e.status == "broken") {
      EXPECT_THROW(g.LoadFromFile(file.string()), EGbmError);
      continue;
    }
    // Valid and recoverable files load: a map too small for the indices
    // leaves the missing entries black, surplus run-length data is ignored.
    ASSERT_NO_THROW(g.LoadFromFile(file.string()));
    EXPECT_EQ(g.Width(), e.width);
    EXPECT_EQ(g.Height(), e.height);
    // The manifest kind decides the expected format: colour-mapped and gray files load as
    // 256-entry palette images, and the rest as 24-bit colour.
    const bool mapped = e.kind.find("colormapped") != std::string::npos;
    const bool gray = e.kind.find("gray") != std::string::npos;
    EXPECT_EQ(g.ImageFormat(), mapped || gray ? ifColor256 : ifRgb24);
    if (gray) {
      EXPECT_TRUE(IsGrayPalette(*g.LogPalette()));
    }
    // The reader reports 96 dpi for each of these files.
    EXPECT_EQ(g.XDpi(), 96);
  }
}

TEST(TgaTestdata, PixelsMatchImageMagick) {
  NPL_REQUIRE_TESTDATA();
  // Without ImageMagick the test is skipped rather than failed.
  if (!npl_test::haveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  int compared = 0;
  for (const ManifestEntry& e : npl_test::manifestEntries("tga/")) {
    // ImageMagick takes 16-bit gray for 5-5-5 colour, and the installed
    // version ignores the origin bits; those files are checked against
    // their siblings below instead.
    if (e.status != "valid" || (e.kind.find("gray") != std::string::npos &&
                                e.kind.find("16-bit") != std::string::npos))
      continue;
    SCOPED_TRACE(e.path);
    const fs::path file = e.file();
    // Only files whose rows start at the top left (bit 5 set, bit 4 clear) are compared. The other
    // origins are covered by the origin tests below.
    if ((descriptorOf(file) & 0x30) != 0x20) continue;
    TTgaGraphic g;
    // Compares against the ImageMagick decode at 8 bits per channel and returns the worst
    // per-channel difference; one level is allowed.
    const auto worst = npl_test::worstDifferenceFromImageMagick(g, file, "-depth 8");
    EXPECT_LE(worst, 1);
    ++compared;
  }
  // At least 20 files must be compared, so the filters above cannot quietly leave nothing checked.
  EXPECT_GE(compared, 20);
}

// Gray with alpha: the gray byte comes first; the picture equals the 8-bit
// gray file of the same set.
TEST(TgaTestdata, GrayWithAlphaMatchesEightBitGray) {
  NPL_REQUIRE_TESTDATA();
  const fs::path dir = npl_test::testdataDir() / "tga/pillow/tga/common";
  TTgaGraphic la, l;
  la.LoadFromFile((dir / "200x32_la_tl_raw.tga").string());
  l.LoadFromFile((dir / "200x32_l_tl_raw.tga").string());
  ASSERT_EQ(la.Width(), l.Width());
  ASSERT_EQ(la.Height(), l.Height());
  int differing = 0;
  for (int y = 0; y < l.Height(); ++y)
    for (int x = 0; x < l.Width(); ++x) differing += la.GetPixel(x, y) != l.GetPixel(x, y);
  EXPECT_EQ(differing, 0);
}

// The suites store one picture in every origin; each set must decode to the
// same pixels whatever the corner its rows start from.
TEST(TgaTestdata, EveryOriginDecodesToTheSamePicture) {
  NPL_REQUIRE_TESTDATA();
  const fs::path root = npl_test::testdataDir() / "tga";
  // The first file of each set is the reference for the rest. Each set mixes raw and run-length
  // storage and different origin corners.
  const std::vector<std::vector<std::string>> sets = {
      {"pillow/tga/common/200x32_l_bl_raw.tga", "pillow/tga/common/200x32_l_tl_raw.tga",
       "pillow/tga/common/200x32_l_tl_rle.tga"},
      {"pillow/tga/common/200x32_la_bl_rle.tga", "pillow/tga/common/200x32_la_tl_raw.tga"},
      {"pillow/tga/common/200x32_p_bl_raw.tga", "pillow/tga/common/200x32_p_bl_rle.tga",
       "pillow/tga/common/200x32_p_tl_rle.tga", "pillow/200x32_p_bl_raw_origin.tga"},
      {"pillow/tga/common/200x32_rgb_bl_raw.tga", "pillow/tga/common/200x32_rgb_tl_raw.tga"},
      {"pillow/tga/common/200x32_rgba_bl_raw.tga", "pillow/tga/common/200x32_rgba_tl_raw.tga",
       "pillow/tga/common/200x32_rgba_tl_rle.tga"},
      {"kimageformats/rgb-gimp-2.8.10-top-left.tga", "kimageformats/rgb-gimp-2.8.10-bottom-left.tga",
       "kimageformats/rgb-gimp-2.8.10-rle-bottom-left.tga"},
      {"gdk-pixbuf-reftests/tga/gtk-logo-16bpp-bottom-left.tga",
       "gdk-pixbuf-reftests/tga/gtk-logo-16bpp-top-left.tga",
       "gdk-pixbuf-reftests/tga/gtk-logo-16bpp-top-right.tga"},
      {"gdk-pixbuf-reftests/tga/gtk-logo-24bpp-top-left.tga",
       "gdk-pixbuf-reftests/tga/gtk-logo-24bpp-bottom-right.tga",
       "gdk-pixbuf-reftests/tga/gtk-logo-rle-24bpp-bottom-left.tga",
       "gdk-pixbuf-reftests/tga/gtk-logo-rle-24bpp-top-left.tga",
       "gdk-pixbuf-reftests/tga/gtk-logo-rle-24bpp-top-right.tga"},
      {"gdk-pixbuf-reftests/tga/gtk-logo-32bpp-bottom-left.tga",
       "gdk-pixbuf-reftests/tga/gtk-logo-32bpp-bottom-right.tga",
       "gdk-pixbuf-reftests/tga/gtk-logo-32bpp-top-right.tga",
       "gdk-pixbuf-reftests/tga/gtk-logo-rle-32bpp-bottom-right.tga",
       "gdk-pixbuf-reftests/tga/gtk-logo-rle-32bpp-top-left.tga"},
      {"gdk-pixbuf-reftests/tga/gtk-logo-cmap-8bpp-bottom-left.tga",
       "gdk-pixbuf-reftests/tga/gtk-logo-cmap-8bpp-top-left.tga",
       "gdk-pixbuf-reftests/tga/gtk-logo-cmap-8bpp-top-right.tga",
       "gdk-pixbuf-reftests/tga/gtk-logo-cmap-rle-8bpp-bottom-right.tga",
       "gdk-pixbuf-reftests/tga/gtk-logo-cmap-rle-8bpp-top-left.tga"},
      {"gdk-pixbuf-reftests/tga/gtk-logo-gray-16bpp-bottom-left.tga",
       "gdk-pixbuf-reftests/tga/gtk-logo-gray-16bpp-bottom-right.tga",
       "gdk-pixbuf-reftests/tga/gtk-logo-gray-16bpp-top-right.tga",
       "gdk-pixbuf-reftests/tga/gtk-logo-gray-rle-16bpp-bottom-right.tga",
       "gdk-pixbuf-reftests/tga/gtk-logo-gray-rle-16bpp-top-left.tga"},
      {"gdk-pixbuf-reftests/tga/gtk-logo-gray-8bpp-bottom-left.tga",
       "gdk-pixbuf-reftests/tga/gtk-logo-gray-8bpp-top-left.tga",
       "gdk-pixbuf-reftests/tga/gtk-logo-gray-8bpp-top-right.tga",
       "gdk-pixbuf-reftests/tga/gtk-logo-gray-rle-8bpp-bottom-left.tga",
       "gdk-pixbuf-reftests/tga/gtk-logo-gray-rle-8bpp-bottom-right.tga",
       "gdk-pixbuf-reftests/tga/gtk-logo-gray-rle-8bpp-top-right.tga"},
  };
  for (const auto& set : sets) {
    TTgaGraphic first;
    first.LoadFromFile((root / set[0]).string());
    for (size_t i = 1; i < set.size(); ++i) {
      SCOPED_TRACE(set[i]);
      TTgaGraphic other;
      other.LoadFromFile((root / set[i]).string());
      EXPECT_TRUE(samePixels(first, other)) << "differs from " << set[0];
    }
  }
}

// These pairs hold the same bytes and differ only in the origin bit: one
// picture is the other upside down.
TEST(TgaTestdata, TheVerticalOriginBitTurnsThePictureUpsideDown) {
  NPL_REQUIRE_TESTDATA();
  const fs::path root = npl_test::testdataDir() / "tga";
  for (const auto& pair : std::vector<std::pair<std::string, std::string>>{
           {"pillow/rgb32rle_bottom_right.tga", "pillow/rgb32rle_top_right.tga"},
           {"truevision-suite/bottom_right.tga", "truevision-suite/top_right.tga"}}) {
    SCOPED_TRACE(pair.first);
    TTgaGraphic bottom, top;
    bottom.LoadFromFile((root / pair.first).string());
    top.LoadFromFile((root / pair.second).string());
    ASSERT_EQ(bottom.Width(), top.Width());
    ASSERT_EQ(bottom.Height(), top.Height());
    int differing = 0, h = top.Height();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < top.Width(); ++x) differing += bottom.GetPixel(x, y) != top.GetPixel(x, h - 1 - y);
    EXPECT_EQ(differing, 0);
    // The two pictures must differ when not flipped, so the check above cannot pass on a picture
    // that is symmetric top to bottom.
    EXPECT_FALSE(samePixels(bottom, top));
  }
}
