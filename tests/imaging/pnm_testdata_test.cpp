// TPpmGraphic over the public PBM/PGM/PPM files: valid files decode to the
// listed size and, where ImageMagick is installed, to its pixels; broken
// files raise the library's exception or decode, never crash.
#include <gtest/gtest.h>

#include <string>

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
    if (!worst) continue;
    EXPECT_LE(*worst, 1);
    ++compared;
  }
  EXPECT_GE(compared, 19);
}
