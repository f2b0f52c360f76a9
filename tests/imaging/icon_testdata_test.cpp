// TIconGraphic over the public icon files: valid icons decode to the size of
// their largest entry and, where ImageMagick is installed, single-image
// icons to its pixels over a white matte; broken files raise the library's
// exception or decode, never crash.
#include <gtest/gtest.h>

#include <string>

#include "imaging/core/stream.h"
#include "imaging/formats/icon_graphic.h"
#include "tests/imaging/format_testdata.h"
#include "tests/test_data.h"

using npl_test::ManifestEntry;

TEST(IconTestdata, ValidDecodeBrokenFailCleanly) {
  NPL_REQUIRE_TESTDATA();
  int valid = 0;
  ASSERT_NO_FATAL_FAILURE(npl_test::loadEveryListedFile<TIconGraphic>("ico/", valid));
  EXPECT_GE(valid, 14);
}

TEST(IconTestdata, SingleImageIconsMatchImageMagick) {
  NPL_REQUIRE_TESTDATA();
  if (!npl_test::haveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  int compared = 0;
  for (const ManifestEntry& e : npl_test::manifestEntries("ico/")) {
    if (e.status != "valid" || e.path.find(".ico") == std::string::npos) continue;
    // ImageMagick 6 places the rows of this 124-byte-header entry wrongly
    // (the picture comes out shifted sideways); its rows are checked below.
    if (e.path.find("bmp_v5_with_icc") != std::string::npos) continue;
    const std::string file = e.file().string();
    TMemoryStream probe;
    probe.LoadFromFile(file);
    if (probe.Size() < 6 || probe.Memory()[4] != 1 || probe.Memory()[5] != 0) continue;  // one entry only
    SCOPED_TRACE(e.path);
    TIconGraphic g;
    const auto worst =
        npl_test::worstDifferenceFromImageMagick(g, file, "-background white -alpha remove -alpha off -strip -depth 8");
    EXPECT_LE(worst, 2);
    ++compared;
  }
  EXPECT_GE(compared, 6);
}

TEST(IconTestdata, ColourProfileIsNotTakenForTheMask) {
  NPL_REQUIRE_TESTDATA();
  // 127 x 64, 24 bits, a 124-byte header whose colour profile follows the
  // rows where an AND mask would stand: every pixel is opaque.
  const std::string file = (npl_test::testdataDir() / "ico/image-rs/bmp_v5_with_icc.ico").string();
  TMemoryStream raw;
  raw.LoadFromFile(file);
  ASSERT_GT(raw.Size(), 22 + 124 + 384 * 64);
  TIconGraphic g;
  g.MatteColor = 0x00FF00;
  g.LoadFromFile(file);
  ASSERT_EQ(g.Width(), 127);
  ASSERT_EQ(g.Height(), 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 127; ++x) {
      const uint8_t* p = raw.Memory() + 22 + 124 + size_t(63 - y) * 384 + size_t(x) * 3;
      ASSERT_EQ(g.GetPixel(x, y), MakeColor(p[2], p[1], p[0])) << x << "," << y;
    }
}
