// The public PCX and DCX files: every valid one loads at its size, the broken
// ones fail cleanly, and the pixels match ImageMagick's.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "imaging/formats/pcx_dcx_graphic.h"
#include "tests/imaging/format_testdata.h"
#include "tests/imaging/same_pixels.h"
#include "tests/test_data.h"

namespace fs = std::filesystem;
using npl_test::ManifestEntry;

namespace {

std::unique_ptr<TPcxGraphic> graphicFor(const std::string& path) {
  if (fs::path(path).extension() == ".dcx") return std::make_unique<TDcxGraphic>();
  return std::make_unique<TPcxGraphic>();
}

}  // namespace

TEST(PcxDcxTestdata, ValidFilesLoadAtTheirSizeAndBrokenOnesRaise) {
  NPL_REQUIRE_TESTDATA();
  const auto entries = npl_test::manifestEntries("pcx_dcx/");
  ASSERT_FALSE(entries.empty());
  for (const ManifestEntry& e : entries) {
    SCOPED_TRACE(e.path);
    auto g = graphicFor(e.path);
    const fs::path file = e.file();
    if (e.status == "broken") {
      EXPECT_THROW(g->LoadFromFile(file.string()), EGbmError);
      continue;
    }
    ASSERT_NO_THROW(g->LoadFromFile(file.string()));
    EXPECT_EQ(g->Width(), e.width);
    EXPECT_EQ(g->Height(), e.height);
    const bool trueColor = e.kind.find("8 bpp x 3") != std::string::npos ||
                           e.kind.find("8 bpp x 4") != std::string::npos;
    if (trueColor) {
      EXPECT_EQ(g->ImageFormat(), ifRgb24);
    }
  }
}

TEST(PcxDcxTestdata, PixelsMatchImageMagick) {
  NPL_REQUIRE_TESTDATA();
  if (!npl_test::haveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  int compared = 0;
  for (const ManifestEntry& e : npl_test::manifestEntries("pcx_dcx/")) {
    if (e.status != "valid") continue;
    SCOPED_TRACE(e.path);
    auto g = graphicFor(e.path);
    // ImageMagick reads every one-bit PCX with 0 white and 1 black, whatever
    // its palette says (pil184.pcx says 0 black, 1 white; a palette of two
    // equal colours is black and white, 0 black): its picture of those is
    // the negative of the file's, so the negative is compared.
    const bool mono = e.kind.find("mono (1 bpp x 1 planes)") != std::string::npos;
    const auto worst =
        npl_test::worstDifferenceFromImageMagick(*g, e.file(), mono ? "-negate -depth 8" : "-depth 8", 0);
    EXPECT_LE(worst, 1);
    ++compared;
  }
  EXPECT_GE(compared, 10);
}

TEST(PcxDcxTestdata, PagesOfRealFilesMakeAMultiPageContainer) {
  NPL_REQUIRE_TESTDATA();
  const fs::path dir = npl_test::testdataDir() / "pcx_dcx/kimageformats";
  const std::vector<std::string> names = {"16color.pcx", "indexed4.pcx", "mono.pcx",
                                          "rgb-gimp-2.8.10.pcx"};
  TMemoryStream container;
  std::vector<std::unique_ptr<TPcxGraphic>> pages;
  for (const std::string& n : names) {
    auto page = std::make_unique<TPcxGraphic>();
    page->LoadFromFile((dir / n).string());
    TDcxGraphic writer;
    writer.Assign(page.get());
    writer.AppendToStream(container);
    pages.push_back(std::move(page));
  }
  container.SetPosition(0);
  TDcxGraphic reader;
  EXPECT_EQ(reader.ImageCount(container), int(names.size()));
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    container.SetPosition(0);
    reader.LoadFrame(container, int(i) + 1);
    const TPcxGraphic& p = *pages[i];
    ASSERT_EQ(reader.Width(), p.Width());
    ASSERT_EQ(reader.Height(), p.Height());
    EXPECT_EQ(reader.XDpi(), p.XDpi());
    EXPECT_TRUE(npl_test::samePixels(reader, p));
  }
}
