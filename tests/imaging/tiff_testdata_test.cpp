// The public TIFF files: valid ones load at their size and never as silent
// black (or are refused with an error naming what the class does not read:
// a compression, a sample format or size), broken ones fail cleanly or decode
// partially, multi-page files count their pages, and decoded pixels match
// ImageMagick's on a set of baseline files.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include <tiffio.h>

#include "imaging/core/library.h"
#include "imaging/formats/tiff_graphic.h"
#include "imaging/formats/tiff_stream.h"
#include "tests/imaging/format_testdata.h"
#include "tests/imaging/same_pixels.h"
#include "tests/test_data.h"

namespace fs = std::filesystem;
using npl_test::ManifestEntry;

namespace {

// A refusal that names what the class does not read (a compression, a
// sample format or size, a layout).
bool namesWhatIsUnsupported(const Exception& e) {
  return std::string(e.ClassName()) == "ETiffError" && std::string(e.what()).rfind("ETiffError Unsupported ", 0) == 0;
}

bool allBlack(const TDibGraphic& g) {
  for (int y = 0; y < g.Height(); ++y)
    for (int x = 0; x < g.Width(); ++x)
      if (g.GetPixel(x, y) != 0) return false;
  return true;
}

int pagesOf(const ManifestEntry& e) {
  const auto at = e.kind.find(" pages");
  if (at == std::string::npos) return 1;
  const auto space = e.kind.rfind(' ', at - 1);
  return std::atoi(e.kind.c_str() + space + 1);
}

}  // namespace

TEST(TiffTestdata, ValidFilesLoadAndBrokenOnesFailCleanly) {
  NPL_REQUIRE_TESTDATA();
  const auto entries = npl_test::manifestEntries("tiff/");
  ASSERT_GT(entries.size(), 200u);
  int loaded = 0, refused = 0;
  for (const ManifestEntry& e : entries) {
    SCOPED_TRACE(e.path);
    const fs::path file = e.file();
    const auto started = std::chrono::steady_clock::now();
    TTiffGraphic g;
    try {
      g.LoadFromFile(file.string());
      ++loaded;
      if (e.status != "broken") {
        EXPECT_EQ(g.Width(), e.width);
        EXPECT_EQ(g.Height(), e.height);
        // Never silent black: an all-black page must be black in ImageMagick's reading too.
        if (allBlack(g)) {
          if (const auto ref = npl_test::magickRgb(file, "-depth 8", 0)) {
            EXPECT_TRUE(std::all_of(ref->rgb.begin(), ref->rgb.end(), [](uint8_t b) { return b == 0; }))
                << "decoded as black";
          }
        }
      }
    } catch (const Exception& ex) {
      // A valid file is refused only with an error that names what is not read.
      if (e.status == "valid") {
        EXPECT_TRUE(namesWhatIsUnsupported(ex)) << ex.ClassName() << ": " << ex.what();
      }
      ++refused;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  }
  // Some 70 valid files use samples no path reads (floating point, signed,
  // 3 to 32 bits) or a compression outside the class's eight.
  EXPECT_GT(loaded, 120);
  EXPECT_GT(refused, 10);
}

TEST(TiffTestdata, MultiPageFilesCountTheirPagesAndLoadEach) {
  NPL_REQUIRE_TESTDATA();
  int checked = 0;
  for (const ManifestEntry& e : npl_test::manifestEntries("tiff/")) {
    if (e.status == "broken" || pagesOf(e) < 2) continue;
    SCOPED_TRACE(e.path);
    TFileStream stream(e.file().string(), fmOpenRead);
    TTiffGraphic g;
    EXPECT_EQ(g.ImageCount(stream), pagesOf(e));
    stream.SetPosition(0);
    g.LoadAllFrames = true;
    try {
      g.LoadFromStream(stream);
      EXPECT_EQ(g.FrameCount(), pagesOf(e));
      EXPECT_EQ(g.CurrentFrame(), 1);
    } catch (const Exception& ex) {
      EXPECT_TRUE(namesWhatIsUnsupported(ex)) << ex.what();
    }
    ++checked;
  }
  EXPECT_GE(checked, 5);
}

TEST(TiffTestdata, LoopingDirectoryChainsEndTheCount) {
  NPL_REQUIRE_TESTDATA();
  for (const char* name : {"tiff/libtiff/test_ifd_loop_to_self.tif", "tiff/libtiff/test_ifd_loop_subifd.tif",
                           "tiff/pillow/multipage_single_frame_loop.tiff"}) {
    SCOPED_TRACE(name);
    TFileStream stream((npl_test::testdataDir() / name).string(), fmOpenRead);
    TTiffGraphic g;
    try {
      const int count = g.ImageCount(stream);
      EXPECT_GE(count, 1);
      EXPECT_LE(count, 16);
      stream.SetPosition(0);
      g.LoadFrame(stream, 1000);
    } catch (const ETiffError&) {
    }
    // Appending to such a file must end too.
    TMemoryStream copy;
    copy.LoadFromFile((npl_test::testdataDir() / name).string());
    TTiffGraphic page;
    page.NewImage(4, 4, ifGray256, nullptr, 72, 72);
    try {
      page.AppendToStream(copy);
    } catch (const ETiffError&) {
    }
  }
}

TEST(TiffTestdata, PixelsMatchImageMagick) {
  NPL_REQUIRE_TESTDATA();
  if (!npl_test::haveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  // Baseline files per reading path, with the tolerance that path allows:
  // 16-bit samples keep their high byte (ImageMagick rounds), palettes are
  // scaled by 255/65535 (ImageMagick rounds), JPEG decoders may differ a bit.
  const std::vector<std::pair<std::string, int>> files = {
      {"tiff/libtiff/rgb-3c-8b.tiff", 0},
      {"tiff/libtiff/palette-1c-8b.tiff", 1},
      {"tiff/libtiff/palette-1c-4b.tiff", 1},
      {"tiff/libtiff/minisblack-1c-16b.tiff", 1},
      {"tiff/libtiff/miniswhite-1c-1b.tiff", 0},
      {"tiff/libtiff/testfax4.tiff", 0},
      {"tiff/libtiffpic/fax2d.tif", 0},
      {"tiff/libtiffpic/jello.tif", 1},
      {"tiff/libtiffpic/jim___dg.tif", 0},
      {"tiff/libtiffpic/quad-tile.tif", 0},
      // Not tiff/libtiffpic/ycbcr-cat.tif: the installed ImageMagick reads its
      // subsampled YCbCr strips as green bands (a mean difference of 48 from
      // the cat the file holds), so it gives no reference for it.
      {"tiff/libtiffpic/depth/flower-minisblack-04.tif", 0},
      {"tiff/pillow/tiff_strip_planar_raw.tif", 0},
      {"tiff/libtiffpic/depth/flower-separated-contig-08.tif", 2},
      {"tiff/pillow/hopper_lzw.tif", 0},
      {"tiff/pillow/hopper_g4.tif", 0},
      {"tiff/pillow/copyleft.tiff", 0},
      {"tiff/pillow/hopper_jpg.tif", 3},
      {"tiff/image-tiff/seq/seq-1c-8b-tiled-lzw-20f3db0c.tiff", 0},
      // CIELab (white, and a green) in sRGB's curve, as ImageMagick reads it.
      {"tiff/pillow/lab.tif", 1},
      {"tiff/pillow/lab-green.tif", 6},
  };
  int compared = 0;
  for (const auto& [path, tolerance] : files) {
    SCOPED_TRACE(path);
    TTiffGraphic g;
    const auto worst = npl_test::worstDifferenceFromImageMagick(g, npl_test::testdataDir() / path, "-depth 8", 0);
    EXPECT_LE(worst, tolerance);
    ++compared;
  }
  EXPECT_GE(compared, 15);
}

// CIELab files as ImageMagick writes them from a photo (8 and 16 bits, its
// D65 white point) read in ImageMagick's colours, within 1.5 of a channel on
// average, and no further from the photo than ImageMagick's own reading.
// The worst pixel is held to 6 against ImageMagick at 8 bits; at 16 bits,
// where ImageMagick's reading strays up to 8 from the photo in saturated
// dark colours, against the photo itself.
TEST(TiffTestdata, CieLabFilesReadInTheColoursTheyWereMadeFrom) {
  NPL_REQUIRE_TESTDATA();
  if (!npl_test::haveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  const fs::path photo = npl_test::testdataDir() / "photos/exif-samples/mobile/jolla.jpg";
  const std::string resize = "-resize 480x360";
  const auto original = npl_test::magickRgb(photo, resize);
  ASSERT_TRUE(original);
  const fs::path dir = fs::temp_directory_path() / ("npl-tiff-lab-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const struct {
    const char* Options;
    bool WorstAgainstPhoto;
  } cases[] = {{"-depth 8 -compress none", false}, {"-depth 16 -compress lzw", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Options);
    const fs::path file = dir / "lab.tif";
    fs::remove(file);
    npl_test::captureOutput("/usr/bin/convert " + npl_test::shellQuoted(photo.string()) + " " + resize +
                            " -colorspace Lab " + c.Options + " " + npl_test::shellQuoted(file.string()));
    const auto magick = npl_test::magickRgb(file, "-depth 8");
    ASSERT_TRUE(magick) << "ImageMagick wrote no Lab file";
    TTiffGraphic g, magickGraphic;
    g.LoadFromFile(file.string());
    ASSERT_EQ(g.Width(), magick->width);
    ASSERT_EQ(g.Height(), magick->height);
    ASSERT_EQ(original->width, magick->width);
    const double mean = npl_test::meanChannelDifference(g, *magick);
    const double fromPhoto = npl_test::meanChannelDifference(g, *original);
    // ImageMagick's reading against the photo, through a graphic of its pixels.
    magickGraphic.NewImage(magick->width, magick->height, ifRgb24, nullptr, 0, 0);
    for (int y = 0; y < magick->height; ++y)
      for (int x = 0; x < magick->width; ++x) {
        const uint8_t* p = magick->at(x, y);
        magickGraphic.SetPixel(x, y, MakeColor(p[0], p[1], p[2]));
      }
    const double magickFromPhoto = npl_test::meanChannelDifference(magickGraphic, *original);
    const int worst = npl_test::worstChannelDifference(g, c.WorstAgainstPhoto ? *original : *magick);
    EXPECT_LE(mean, 1.5);
    EXPECT_LE(fromPhoto, magickFromPhoto);
    EXPECT_LE(worst, 6);
    std::printf("  %s: mean %.2f from ImageMagick, %.2f from the photo (ImageMagick %.2f), worst %d from %s\n",
                c.Options, mean, fromPhoto, magickFromPhoto, worst, c.WorstAgainstPhoto ? "the photo" : "ImageMagick");
  }
  fs::remove_all(dir);
}

// Strips of 8- or 16-bit RGB that the row readers do not take (alpha, 16
// bits) read exactly as libtiff's RGBA reader gives them.
TEST(TiffTestdata, RgbStripsReadAsLibtiffsRgbaReader) {
  NPL_REQUIRE_TESTDATA();
  int compared = 0;
  for (const ManifestEntry& e : npl_test::manifestEntries("tiff/")) {
    if (e.status != "valid") continue;
    TMemoryStream s;
    s.LoadFromFile(e.file().string());
    TTiffHandle handle(s, 0);
    if (!handle) continue;
    TIFF* tif = handle.get();
    uint16_t photometric = 0, planar = PLANARCONFIG_CONTIG, bits = 0, spp = 1, compression = 0, orientation = 1,
             format = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    if (TIFFIsTiled(tif) || format != SAMPLEFORMAT_UINT || photometric != PHOTOMETRIC_RGB || planar != PLANARCONFIG_CONTIG ||
        compression == COMPRESSION_JPEG || (bits != 8 && bits != 16) || (bits == 8 && spp == 3) || spp < 3)
      continue;
    SCOPED_TRACE(e.path);
    TIFFRGBAImage image{};
    char message[1024] = {};
    if (!TIFFRGBAImageBegin(&image, tif, 1, message)) continue;
    image.req_orientation = image.orientation;
    const uint32_t W = image.width, H = image.height;
    std::vector<uint32_t> raster(size_t(W) * H);
    const bool got = TIFFRGBAImageGet(&image, raster.data(), W, H) == 1;
    TIFFRGBAImageEnd(&image);
    if (!got) continue;
    TTiffGraphic g;
    g.LoadFromFile(e.file().string());
    ASSERT_EQ(g.Width(), int(W));
    ASSERT_EQ(g.Height(), int(H));
    const bool turned = orientation == ORIENTATION_BOTRIGHT;
    int differing = 0;
    for (uint32_t y = 0; y < H; ++y)
      for (uint32_t x = 0; x < W; ++x) {
        const uint32_t p = raster[size_t(turned ? H - 1 - y : y) * W + (turned ? W - 1 - x : x)];
        differing += g.GetPixel(int(x), int(y)) !=
                     MakeColor(uint8_t(TIFFGetR(p)), uint8_t(TIFFGetG(p)), uint8_t(TIFFGetB(p)));
      }
    EXPECT_EQ(differing, 0);
    ++compared;
  }
  EXPECT_GE(compared, 10);
}

// The same picture stored as MinIsBlack and as MinIsWhite reads the same.
// (ImageMagick 6.9 shows the 4-bit MinIsWhite file inverted, so these pairs
// are compared with each other instead.)
TEST(TiffTestdata, MinIsWhitePagesReadLikeTheirMinIsBlackTwins) {
  NPL_REQUIRE_TESTDATA();
  const fs::path dir = npl_test::testdataDir() / "tiff/image-tiff/seq";
  for (const auto& [black, white] : std::vector<std::pair<std::string, std::string>>{
           {"seq-1c-4b-fb92dcae.tiff", "seq-1c-4b-miniswhite-fb92dcae.tiff"},
           {"seq-1c-1b-71f6a21a.tiff", "seq-1c-1b-miniswhite-71f6a21a.tiff"},
           {"seq-1c-1b-71f6a21a.tiff", "seq-1c-1b-fax3-71f6a21a.tiff"},
           {"seq-1c-1b-71f6a21a.tiff", "seq-1c-1b-fax3-lsb-71f6a21a.tiff"}}) {
    SCOPED_TRACE(white);
    TTiffGraphic a, b;
    a.LoadFromFile((dir / black).string());
    b.LoadFromFile((dir / white).string());
    ASSERT_EQ(a.ImageFormat(), b.ImageFormat());
    ASSERT_EQ(a.ImageSize(), b.ImageSize());
    EXPECT_TRUE(npl_test::samePixels(a, b));
  }
}
