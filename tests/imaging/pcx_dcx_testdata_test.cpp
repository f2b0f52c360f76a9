// The public PCX and DCX files: every valid one loads at its size, the broken
// ones fail cleanly, and the pixels match ImageMagick's.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "formats/pcx_dcx_graphic.h"
#include "../test_data.h"

namespace fs = std::filesystem;

namespace {

struct Entry {
  std::string path, status, kind;
  int width = 0, height = 0;
};

std::vector<Entry> entriesUnder(const std::string& folder) {
  std::vector<Entry> list;
  std::ifstream in(npl_test::testdataDir() / "MANIFEST.tsv");
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    std::string cell;
    while (std::getline(ss, cell, '\t')) f.push_back(cell);
    if (f.size() < 7 || f[0].rfind(folder, 0) != 0) continue;
    list.push_back({f[0], f[3], f[6], std::atoi(f[4].c_str()), std::atoi(f[5].c_str())});
  }
  return list;
}

std::unique_ptr<TPcxGraphic> graphicFor(const std::string& path) {
  if (fs::path(path).extension() == ".dcx") return std::make_unique<TDcxGraphic>();
  return std::make_unique<TPcxGraphic>();
}

// ImageMagick's reading of the file as width, height and RGB bytes; empty
// when convert is missing or fails.
bool convertToRgb(const fs::path& file, int& w, int& h, std::vector<uint8_t>& rgb) {
  const std::string cmd = "/usr/bin/convert '" + file.string() + "[0]' ppm:- 2>/dev/null";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return false;
  std::string out;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  int maxval = 0, consumed = 0;
  if (std::sscanf(out.c_str(), "P6 %d %d %d%n", &w, &h, &maxval, &consumed) != 3 || maxval != 255)
    return false;
  const size_t start = size_t(consumed) + 1;
  if (out.size() < start + size_t(w) * h * 3) return false;
  rgb.assign(out.begin() + long(start), out.begin() + long(start + size_t(w) * h * 3));
  return true;
}

}  // namespace

TEST(PcxDcxTestdata, ValidFilesLoadAtTheirSizeAndBrokenOnesRaise) {
  NPL_REQUIRE_TESTDATA();
  const auto entries = entriesUnder("pcx_dcx/");
  ASSERT_FALSE(entries.empty());
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.path);
    auto g = graphicFor(e.path);
    const fs::path file = npl_test::testdataDir() / e.path;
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
  if (!fs::exists("/usr/bin/convert")) GTEST_SKIP() << "ImageMagick is not installed";
  int compared = 0;
  for (const Entry& e : entriesUnder("pcx_dcx/")) {
    if (e.status != "valid") continue;
    SCOPED_TRACE(e.path);
    const fs::path file = npl_test::testdataDir() / e.path;
    int w = 0, h = 0;
    std::vector<uint8_t> ref;
    if (!convertToRgb(file, w, h, ref)) continue;
    auto g = graphicFor(e.path);
    g->LoadFromFile(file.string());
    ASSERT_EQ(g->Width(), w);
    ASSERT_EQ(g->Height(), h);
    int worst = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t c = g->GetPixel(x, y);
        const uint8_t* r = &ref[(size_t(y) * w + x) * 3];
        worst = std::max({worst, std::abs(int((c >> 16) & 255) - r[0]),
                          std::abs(int((c >> 8) & 255) - r[1]), std::abs(int(c & 255) - r[2])});
      }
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
    bool same = true;
    for (int y = 0; y < p.Height() && same; ++y)
      for (int x = 0; x < p.Width() && same; ++x) same = reader.GetPixel(x, y) == p.GetPixel(x, y);
    EXPECT_TRUE(same);
  }
}
