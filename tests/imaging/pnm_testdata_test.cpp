// TPpmGraphic over the public PBM/PGM/PPM files: valid files decode to the
// listed size and, where ImageMagick is installed, to its pixels; broken
// files raise the library's exception or decode, never crash.
#include <gtest/gtest.h>

#include <string>

#include "core/library.h"
#include "core/stream.h"
#include "formats/pnm_graphic.h"
#include "magick_reference.h"
#include "../test_data.h"

using npl_test::ManifestEntry;

TEST(PnmTestdata, ValidDecodeBrokenFailCleanly) {
  NPL_REQUIRE_TESTDATA();
  const auto entries = npl_test::manifestEntries("pnm/");
  ASSERT_FALSE(entries.empty());
  int valid = 0;
  for (const ManifestEntry& e : entries) {
    SCOPED_TRACE(e.path);
    const std::string file = e.file().string();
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
  if (!npl_test::haveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  int compared = 0;
  for (const ManifestEntry& e : npl_test::manifestEntries("pnm/")) {
    if (e.status != "valid") continue;
    SCOPED_TRACE(e.path);
    const std::string file = e.file().string();
    const auto ref = npl_test::magickRgb(file, "-strip -depth 8");
    if (!ref) continue;
    TPpmGraphic g;
    g.LoadFromFile(file);
    ASSERT_EQ(g.Width(), ref->width);
    ASSERT_EQ(g.Height(), ref->height);
    EXPECT_LE(npl_test::worstChannelDifference(g, *ref), 1);
    ++compared;
  }
  EXPECT_GE(compared, 19);
}
