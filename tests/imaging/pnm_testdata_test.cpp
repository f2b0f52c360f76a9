// TPpmGraphic over the public PBM/PGM/PPM files: valid files decode to the
// listed size and, where ImageMagick is installed, to its pixels; broken
// files raise the library's exception or decode, never crash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/core/library.h"
#include "imaging/core/stream.h"
#include "imaging/formats/pnm_graphic.h"
#include "tests/imaging/format_testdata.h"
#include "tests/test_data.h"

using npl_test::ManifestEntry;

TEST(PnmTestdata, ValidDecodeBrokenFailCleanly) {
  NPL_REQUIRE_TESTDATA();
  int valid = 0;
  ASSERT_NO_FATAL_FAILURE(npl_test::loadEveryListedFile<TPpmGraphic>("pnm/", valid));
  EXPECT_GE(valid, 19);
}

TEST(PnmTestdata, PixelsMatchImageMagick) {
  NPL_REQUIRE_TESTDATA();
  if (!npl_test::haveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  int compared = 0;
  for (const ManifestEntry& e : npl_test::manifestEntries("pnm/")) {
    if (e.status != "valid") continue;
    SCOPED_TRACE(e.path);
    TPpmGraphic g;
    const auto worst = npl_test::worstDifferenceFromImageMagick(g, e.file(), "-strip -depth 8");
    EXPECT_LE(worst, 1);
    ++compared;
  }
  EXPECT_GE(compared, 19);
}

// The reference reader's own PNM parser takes what ImageMagick writes: any
// maxval (1 for one-bit pictures, two bytes a sample above 255) and notes as
// header comments; a picture it cannot take gives nothing, never a guess.
TEST(PnmReference, ImageMagicksPicturesOfAnyDepthAreRead) {
  using namespace std::string_literals;
  const struct {
    const char* Case;
    std::string Bytes;
    std::vector<uint8_t> Rgb;  // empty: not read
  } cases[] = {
      {"one bit", "P5\n2 1\n1\n\x00\x01"s, {0, 0, 0, 255, 255, 255}},
      {"four bits, a comment", "P6\n#colormap offset 2\n1 1\n15\n\x0f\x05\x00"s, {255, 85, 0}},
      {"sixteen bits", "P5 1 1 65535\n\x80\x00"s, {128, 128, 128}},
      {"eight bits", "P6\n1 1\n255\n\x01\x02\x03"s, {1, 2, 3}},
      {"short data", "P5\n2 1\n1\n\x00"s, {}},
      {"no maxval", "P5\n2 1\n"s, {}},
      {"maxval 0", "P5\n1 1\n0\n\x00"s, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    const auto p = npl_test::parsePnm(c.Bytes);
    if (c.Rgb.empty()) {
      EXPECT_FALSE(p);
      continue;
    }
    ASSERT_TRUE(p);
    EXPECT_EQ(p->rgb, c.Rgb);
  }
}
