// Packed DIBs and BMP data: import per bit count and header kind, the checks
// on hostile blocks, and the BMP file layout written from a packed DIB.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "imaging/formats/bmp_dib.h"
#include "tests/imaging/exchange_dib_builder.h"

namespace {

// Colours are 0x00RRGGBB with one byte per channel. This is the form that GetPixel returns and
// that DibSpec.colors takes.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

// Raises EInvalidGraphic "Invalid bitmap" and leaves the target as it was.
void ExpectRefused(const std::vector<uint8_t>& dib, bool bmpFile = false) {
  // The target is 5 x 3 and green, so a load that fails part-way would show up as a changed width
  // or a changed bottom-right pixel.
  TDibGraphic img;
  img.NewImage(5, 3, ifRgb24, nullptr, 0, 0);
  img.FillWith(kGreen);
  try {
    // bmpFile selects the BMP-file entry point, which takes a pointer and a length. Otherwise the
    // bytes are read as a packed DIB with no file header.
    if (bmpFile) LoadDibFromBmpFile(img, dib.data(), dib.size());
    else LoadDibFromPackedDib(img, dib);
    // This line runs only when the load returns normally, which counts as a failed refusal.
    ADD_FAILURE() << "accepted";
  } catch (const EInvalidGraphic& e) {
    // Any other exception type escapes this catch and fails the test. Only EInvalidGraphic with
    // exactly this message passes.
    EXPECT_STREQ(e.what(), "Invalid bitmap");
  }
  // Width and the pixel at (4, 2) together show that the target's image was neither replaced nor
  // partly overwritten.
  EXPECT_EQ(img.Width(), 5);
  EXPECT_EQ(img.GetPixel(4, 2), kGreen);
}

// grays returns n evenly spaced gray levels from black to white. For n = 16, entry i is i * 17, so
// entry 15 is 255 (kWhite). n must be at least 2 because of the division by n - 1.
std::vector<uint32_t> grays(int n) {
  std::vector<uint32_t> g;
  for (int i = 0; i < n; ++i) {
    const uint32_t v = uint32_t(i * 255 / (n - 1));
    g.push_back(v << 16 | v << 8 | v);
  }
  return g;
}

}  // namespace

// One import case: the DIB to build, the image format the loader should pick, and the expected
// colours.
struct BitCountCase {
  const char* name;
  DibSpec layout;
  TImageFormat format;
  // Expected colours, row 0 = top row of the picture.
  std::vector<std::vector<uint32_t>> rows;
};

// gtest prints the parameter through this overload, so a failure names its case.
void PrintTo(const BitCountCase& c, std::ostream* os) { *os << c.name; }

class PackedDibBitCount : public ::testing::TestWithParam<BitCountCase> {};

TEST_P(PackedDibBitCount, ReadsFormatAndPixels) {
  const BitCountCase& c = GetParam();
  TDibGraphic img;
  // BuildDib writes the spec byte by byte, so each case controls every header field.
  LoadDibFromPackedDib(img, BuildDib(c.layout));
  ASSERT_FALSE(img.Empty());
  EXPECT_EQ(img.ImageFormat(), c.format);
  // Width and height are taken from the expected rows, so each case's table also fixes the size
  // the header must decode to.
  EXPECT_EQ(img.Width(), int(c.rows[0].size()));
  EXPECT_EQ(img.Height(), int(c.rows.size()));
  // GetPixel uses top-down coordinates whatever the storage order, so bottom-up cases list their
  // stored rows in reverse.
  for (size_t y = 0; y < c.rows.size(); ++y)
    for (size_t x = 0; x < c.rows[y].size(); ++x)
      EXPECT_EQ(img.GetPixel(int(x), int(y)), c.rows[y][x]) << c.name << " at " << x << "," << y;
  // Every other case keeps DibSpec's 2835 pixels per metre, which must come out as 72 dpi.
  if (c.layout.headerSize != 12) {  // the core header has no resolution
    EXPECT_EQ(img.XDpi(), 72);
  }
}

// Most cases keep the DibSpec defaults of a 40-byte header, 2 x 2 pixels and 24 bits, and change
// only what the case is about.
static std::vector<BitCountCase> BitCountCases() {
  std::vector<BitCountCase> cases;
  {  // 3 x 2, rows padded to 4 bytes; stored bottom row first
    DibSpec s;
    s.width = 3, s.bitCount = 1, s.colors = {0x000000, kWhite};
    // The bottom row 0xA0 is bits 1 0 1, giving white, black, white. The top row 0x40 is 0 1 0.
    // Only the top three bits of each first byte are pixels; the other bytes are row padding.
    s.pixels = {0xA0, 0, 0, 0, /* top: */ 0x40, 0, 0, 0};
    cases.push_back({"1 bit", s, ifBlackWhite, {{0, kWhite, 0}, {kWhite, 0, kWhite}}});
  }
  {  // a coloured 2-colour palette stays as it is
    DibSpec s;
    s.width = 1, s.height = 1, s.bitCount = 1, s.colors = {kBlue, kRed};
    s.pixels = {0x80, 0, 0, 0};
    // Index 1 is the high bit of 0x80, so the single pixel is kRed. The format is still
    // ifBlackWhite although neither entry is black or white.
    cases.push_back({"1 bit coloured", s, ifBlackWhite, {{kRed}}});
  }
  {
    DibSpec s;
    // clrUsed = 3 limits the table to three quads instead of the 16 that 4 bits allow.
    s.width = 3, s.bitCount = 4, s.clrUsed = 3, s.colors = {0x000000, kRed, kBlue};
    // Each nibble is one pixel, high nibble first. The bottom bytes 0x12, 0x00 are indices 1 2 0
    // (red, blue, black). The top bytes 0x21, 0x10 give blue, red, red.
    s.pixels = {0x12, 0x00, 0, 0, /* top: */ 0x21, 0x10, 0, 0};
    cases.push_back({"4 bit colour", s, ifColor16, {{kBlue, kRed, kRed}, {kRed, kBlue, 0}}});
  }
  {
    DibSpec s;
    // A full 16-entry gray ramp is what makes this ifGray16. 0x0F is index 0 then index 15: black,
    // then white.
    s.width = 2, s.height = 1, s.bitCount = 4, s.colors = grays(16);
    s.pixels = {0x0F, 0, 0, 0};
    cases.push_back({"4 bit gray", s, ifGray16, {{0, kWhite}}});
  }
  {
    DibSpec s;
    s.width = 2, s.height = 1, s.bitCount = 8, s.colors = grays(256);
    s.pixels = {0x00, 0xFF, 0, 0};
    cases.push_back({"8 bit gray", s, ifGray256, {{0, kWhite}}});
  }
  {  // one coloured entry among grays makes it a colour image
    DibSpec s;
    s.width = 2, s.height = 1, s.bitCount = 8, s.colors = grays(256);
    // Replacing entry 7 breaks the ramp. Index 7 then reads as red and index 255 as white.
    s.colors[7] = kRed;
    s.pixels = {0x07, 0xFF, 0, 0};
    cases.push_back({"8 bit colour", s, ifColor256, {{kRed, kWhite}}});
  }
  {
    DibSpec s;  // 2 x 2, rows of 6 bytes padded to 8
    // Pixels are stored blue, green, red. In the bottom row, 00 00 FF is red and FF 00 00 is blue.
    // In the top row, FF FF FF is white and 00 FF 00 is green.
    s.pixels = {0, 0, 0xFF, 0xFF, 0, 0, 0, 0, /* top: */ 0xFF, 0xFF, 0xFF, 0, 0xFF, 0, 0, 0};
    cases.push_back({"24 bit", s, ifRgb24, {{kWhite, kGreen}, {kRed, kBlue}}});
  }
  {  // 5-5-5: each channel widened to 8 bits
    DibSpec s;
    s.bitCount = 16;
    // These are little-endian words. The bottom row is 0x7C00 (red) and 0x03E0 (green); the top
    // row is 0x001F (blue) and 0x7FFF (white). A full 5-bit channel of 31 must widen to 255 to
    // equal kWhite.
    s.pixels = {0x00, 0x7C, 0xE0, 0x03, /* top: */ 0x1F, 0x00, 0xFF, 0x7F};
    cases.push_back({"16 bit", s, ifRgb24, {{kBlue, kWhite}, {kRed, kGreen}}});
  }
  {
    DibSpec s;
    s.bitCount = 32;
    // Each pixel is blue, green, red, then a fourth byte. The 0x80 in the bottom row and the 0 on
    // top do not change the expected colours.
    s.pixels = {0, 0, 0xFF, 0x80, 0, 0xFF, 0, 0x80, /* top: */ 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0};
    cases.push_back({"32 bit", s, ifRgb24, {{kBlue, kWhite}, {kRed, kGreen}}});
  }
  {  // bit fields in another order (red in the low byte)
    DibSpec s;
    s.width = 2, s.height = 1, s.bitCount = 32, s.compression = 3;
    // With the default 40-byte header, BuildDib writes the masks as three words after it. Red is
    // the low byte, so 0xFF in byte 0 reads as red and 0xFF in byte 2 reads as blue.
    s.masks = {0x000000FF, 0x0000FF00, 0x00FF0000};
    s.pixels = {0xFF, 0, 0, 0, 0, 0, 0xFF, 0};
    cases.push_back({"32 bit fields", s, ifRgb24, {{kRed, kBlue}}});
  }
  {  // 5-6-5 bit fields inside a 56-byte header
    DibSpec s;
    s.headerSize = 56, s.width = 2, s.height = 1, s.bitCount = 16, s.compression = 3;
    s.masks = {0xF800, 0x07E0, 0x001F};
    // In a 56-byte header the masks sit inside the header. 0xF800 (bytes 00 F8) sets all the red
    // bits and 0x07E0 all the green bits, and each widens to 255.
    s.pixels = {0x00, 0xF8, 0xE0, 0x07};
    cases.push_back({"16 bit 565 in v3 header", s, ifRgb24, {{kRed, kGreen}}});
  }
  {  // the core header: 16-bit sizes, colour triples
    DibSpec s;
    // Header size 12 gives 16-bit width and height and three-byte colour entries. Entry 1 is blue,
    // so index 1 reads as kBlue, index 255 as kWhite, and the blue entry makes the image
    // ifColor256.
    s.headerSize = 12, s.width = 2, s.height = 1, s.bitCount = 8;
    s.colors = grays(256);
    s.colors[1] = kBlue;
    s.pixels = {1, 255, 0, 0};
    BitCountCase c{"core header", s, ifColor256, {{kBlue, kWhite}}};
    cases.push_back(c);
  }
  {  // 124-byte header: the pixels follow the header's own size
    DibSpec s;
    // With no masks or table, the pixels must be found at offset 124. In B G R order, 0xFF in the
    // first byte is blue.
    s.headerSize = 124, s.width = 1, s.height = 1;
    s.pixels = {0xFF, 0, 0, 0};
    cases.push_back({"v5 header", s, ifRgb24, {{kBlue}}});
  }
  {  // top-down: the first stored row is the top row
    DibSpec s;
    // A negative height means top-down storage. These are the 24-bit case's rows stored in the
    // opposite order, so the expected picture is the same.
    s.height = -2;
    s.pixels = {0xFF, 0xFF, 0xFF, 0, 0xFF, 0, 0, 0, /* bottom: */ 0, 0, 0xFF, 0xFF, 0, 0, 0, 0};
    cases.push_back({"top-down", s, ifRgb24, {{kWhite, kGreen}, {kRed, kBlue}}});
  }
  {  // RLE8: a run, an absolute run, end of line, a delta, end of bitmap
    DibSpec s;
    s.width = 4, s.height = 2, s.bitCount = 8, s.compression = 1, s.clrUsed = 3;
    s.colors = {0x000000, kRed, kBlue};
    // The pairs decode as follows: 2,1 is a run of two 1s; 0,3 is an absolute run of 2 1 2 with
    // one pad byte; 0,0 ends the line; 0,2 followed by 2,0 is a delta of two to the right; 1,2 is
    // one pixel of index 2; 0,1 ends the bitmap. Pixels never written stay index 0.
    s.pixels = {2, 1, 0, 3, 2, 1, 2, 0, 0, 0, 0, 2, 2, 0, 1, 2, 0, 1};
    // bottom row: 1 1 2 1; top row: 0 0 2 (delta of 2 from x 0), rest 0
    cases.push_back({"RLE8", s, ifColor256, {{0, 0, kBlue, 0}, {kRed, kRed, kBlue, kRed}}});
  }
  {  // RLE4: a run alternates the two nibbles; absolute nibbles padded to words
    DibSpec s;
    s.width = 7, s.height = 1, s.bitCount = 4, s.compression = 2, s.clrUsed = 3;
    s.colors = {0x000000, kRed, kBlue};
    // 3,0x12 is a run of three alternating nibbles, 1 2 1. Then 0,3 is an absolute run of three
    // nibbles, 2 1 2, in two bytes that already fill a word. 0,1 ends the bitmap, so the seventh
    // pixel stays index 0.
    s.pixels = {3, 0x12, 0, 3, 0x21, 0x20, 0, 1};
    cases.push_back({"RLE4", s, ifColor16, {{kRed, kBlue, kRed, kBlue, kRed, kBlue, 0}}});
  }
  return cases;
}

// gtest parameter names may hold only letters, digits and underscores, so every other character
// becomes '_'. For example, "1 bit" becomes "1_bit".
INSTANTIATE_TEST_SUITE_P(All, PackedDibBitCount, ::testing::ValuesIn(BitCountCases()),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           // The cast keeps isalnum defined for bytes above 127.
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

TEST(PackedDibRefused, HostileHeadersAndShortBlocks) {
  DibSpec good;
  // This is the baseline: 2 x 2 at 8 bits is two rows of 2 bytes, each padded to 4, so 8 pixel
  // bytes, all index 1.
  good.bitCount = 8, good.clrUsed = 2, good.colors = {0, kWhite}, good.pixels = std::vector<uint8_t>(8, 1);
  // Checking the baseline first lets each refusal below be blamed on the one field its lambda
  // changes.
  ASSERT_NO_THROW({
    TDibGraphic ok;
    LoadDibFromPackedDib(ok, BuildDib(good));
  });

  // with copies the good spec, applies one change and builds the bytes.
  auto with = [&](const std::function<void(DibSpec&)>& f) {
    DibSpec s = good;
    f(s);
    return BuildDib(s);
  };
  // Each SCOPED_TRACE lasts to the end of the test, so a failure lists every label given so far.
  SCOPED_TRACE("colour count above 256");
  ExpectRefused(with([](DibSpec& s) { s.clrUsed = 300; }));
  SCOPED_TRACE("colour count above what 1 bit holds");
  // Three entries are more than the two that 1 bit can index.
  ExpectRefused(with([](DibSpec& s) { s.bitCount = 1, s.clrUsed = 3, s.colors = {0, 0, 0}; }));
  SCOPED_TRACE("colour table shorter than claimed");
  // 200 entries are claimed but only two follow and the pixels are removed, so the block ends
  // inside the table.
  ExpectRefused(with([](DibSpec& s) { s.clrUsed = 200, s.pixels.clear(); }));
  SCOPED_TRACE("pixels one byte short");
  // The block has 7 of the 8 pixel bytes, so even the last padding byte must be present.
  ExpectRefused(with([](DibSpec& s) { s.pixels.pop_back(); }));
  SCOPED_TRACE("header sizes other than the known ones");
  // 44 and 16 lie between the sizes 12, 40, 56 and 124 that the cases above accept.
  ExpectRefused(with([](DibSpec& s) { s.headerSize = 44; }));
  ExpectRefused(with([](DibSpec& s) { s.headerSize = 16; }));
  SCOPED_TRACE("width 0, height 0, bit count 7, unknown compression");
  ExpectRefused(with([](DibSpec& s) { s.width = 0; }));
  ExpectRefused(with([](DibSpec& s) { s.height = 0; }));
  ExpectRefused(with([](DibSpec& s) { s.bitCount = 7; }));
  ExpectRefused(with([](DibSpec& s) { s.compression = 5; }));
  ExpectRefused(with([](DibSpec& s) { s.compression = 2; }));  // RLE4 on 8 bits
  SCOPED_TRACE("top-down RLE");
  // This combines compressed pixels with a negative height.
  ExpectRefused(with([](DibSpec& s) { s.compression = 1, s.height = -2; }));
  SCOPED_TRACE("huge sizes over a tiny block: refused before any allocation");
  // The required pixel data is about 2^62 bytes against the 8 present.
  ExpectRefused(with([](DibSpec& s) { s.width = 0x7FFFFFFF, s.height = 0x7FFFFFFF; }));
  // INT32_MIN cannot be negated to a positive row count within int32.
  ExpectRefused(with([](DibSpec& s) { s.width = 1, s.height = std::numeric_limits<int32_t>::min(); }));
  SCOPED_TRACE("bit fields without their masks");
  // Compression 3 needs three mask words after the 40-byte header, and nothing follows it here.
  ExpectRefused(with([](DibSpec& s) { s.bitCount = 32, s.compression = 3, s.clrUsed = 0, s.colors.clear(), s.pixels.clear(); }));
  SCOPED_TRACE("truncated header");
  std::vector<uint8_t> header = BuildDib(good);
  // Thirty bytes cut the header before biClrUsed at offset 32.
  header.resize(30);
  ExpectRefused(header);
  ExpectRefused({});
}

TEST(PackedDib, SaveAndLoadRoundTripKeepsPaletteAndHeader) {
  TDibGraphic empty;
  // An empty graphic has nothing to save and raises instead of producing a block.
  EXPECT_THROW(SaveToPackedDib(empty), EDozazaruError);

  TDibGraphic img;
  // ifColor256 at 300 x 150 dpi makes the saved block carry both a full palette and a resolution.
  img.NewImage(3, 2, ifColor256, nullptr, 300, 150);
  img.SetPaletteIndex(0, 0, 4);
  img.SetPaletteIndex(2, 1, 9);
  const TPackedDib dib = SaveToPackedDib(img);
  // The size is the 40-byte header, 1024 bytes for 256 quads, and two rows of 3 bytes each padded
  // to 4.
  ASSERT_EQ(dib.size(), 40u + 256 * 4 + 2 * 4);
  EXPECT_EQ(get32(dib, 32), 256u);  // biClrUsed counts the table that follows

  TDibGraphic back;
  LoadDibFromPackedDib(back, dib);
  EXPECT_EQ(back.ImageFormat(), ifColor256);
  EXPECT_EQ(back.GetPaletteIndex(0, 0), 4u);
  EXPECT_EQ(back.GetPaletteIndex(2, 1), 9u);
  EXPECT_EQ(back.GetPixel(0, 0), img.GetPixel(0, 0));
  // 300 and 150 dpi survive the trip through pixels per metre.
  EXPECT_EQ(back.XDpi(), 300);
  EXPECT_EQ(back.YDpi(), 150);

  TDibGraphic rgb;
  rgb.NewImage(2, 2, ifRgb24, nullptr, 0, 0);
  // A 24-bit image has no table: 40 header bytes plus two rows of 6 bytes, each padded to 8.
  EXPECT_EQ(SaveToPackedDib(rgb).size(), 40u + 16);
}

TEST(BmpFile, SizesAndOffsetsFromPackedDib) {
  // 54 is 14 + 40. It is followed by 4 bytes per table entry (2, 16 or 256 entries) and 8 pixel
  // bytes, and offBits points just past the table.
  struct Case {
    TImageFormat format;
    uint32_t size, offBits;
  } cases[] = {
      {ifRgb24, 70, 54},                   // 2 x 2: rows of 8 bytes
      {ifColor256, 54 + 1024 + 8, 54 + 1024},
      {ifBlackWhite, 54 + 8 + 8, 54 + 8},
      {ifColor16, 54 + 64 + 8, 54 + 64},
  };
  for (const Case& c : cases) {
    TDibGraphic img;
    img.NewImage(2, 2, c.format, nullptr, 72, 72);
    // The white pixel at (1, 0) is read back below. It shows the top row keeps its colour through
    // each format's save and load.
    img.SetPixel(1, 0, kWhite);
    TMemoryStream out;
    WriteBmpFileFromPackedDib(SaveToPackedDib(img), out);
    const std::vector<uint8_t>& b = out.Bytes();
    ASSERT_EQ(b.size(), c.size) << int(c.format);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(get32(b, 2), c.size);
    // Bytes 6 to 9 are the reserved words.
    EXPECT_EQ(get32(b, 6), 0u);
    EXPECT_EQ(get32(b, 10), c.offBits);
    // and the file reads back
    TDibGraphic back;
    LoadDibFromBmpFile(back, b.data(), b.size());
    EXPECT_EQ(back.Width(), 2);
    EXPECT_EQ(back.GetPixel(1, 0), kWhite);
  }
}

TEST(BmpFile, RecomputesImageSizeAndRefusesBadBlocks) {
  DibSpec s;  // biSizeImage 0 in the block
  s.pixels = std::vector<uint8_t>(16, 7);
  TMemoryStream out;
  WriteBmpFileFromPackedDib(BuildDib(s), out);
  // Offset 14 + 20 is biSizeImage after the file header. The writer fills in 16, the size of the
  // two 8-byte rows.
  EXPECT_EQ(get32(out.Bytes(), 14 + 20), 16u);

  // The writer must raise before putting any byte into the stream, so a refused block leaves o
  // empty.
  auto expectInvalidHdib = [](const std::vector<uint8_t>& dib) {
    TMemoryStream o;
    try {
      WriteBmpFileFromPackedDib(dib, o);
      ADD_FAILURE() << "written";
    } catch (const EDozazaruError& e) {
      EXPECT_STREQ(e.what(), "Invalid HDIB");
    }
    EXPECT_EQ(o.Size(), 0);
  };
  DibSpec rle;
  // These are two bytes of RLE8. Their length cannot come from width and height, which is why
  // biSizeImage is needed.
  rle.bitCount = 8, rle.compression = 1, rle.clrUsed = 2, rle.colors = {0, kWhite}, rle.pixels = {0, 1};
  expectInvalidHdib(BuildDib(rle));  // compressed without an image size
  rle.sizeImage = 2;
  TMemoryStream ok;
  WriteBmpFileFromPackedDib(BuildDib(rle), ok);
  // The size is the two headers, 8 bytes for the two-entry table, and the 2 compressed bytes that
  // biSizeImage gives.
  EXPECT_EQ(ok.Size(), 14 + 40 + 8 + 2);
  // This is 15 of the 16 bytes that the 2 x 2 24-bit image needs.
  s.pixels.resize(15);
  expectInvalidHdib(BuildDib(s));  // shorter than it claims
}

TEST(BmpFile, PixelOffsetFromTheFileHeader) {
  DibSpec s;
  s.width = 1, s.height = 1, s.bitCount = 8, s.clrUsed = 2, s.colors = {kRed, kBlue};
  s.pixels = {0xEE, 0xEE, 0xEE, 0xEE, 1, 0, 0, 0};  // a gap of 4 bytes before the row
  // 14 + 40 + 8 is where the two-quad table ends. The extra 4 skips the 0xEE gap, so the row reads
  // index 1, blue.
  const std::vector<uint8_t> file = BuildBmpFile(s, 14 + 40 + 8 + 4);
  TDibGraphic img;
  LoadDibFromBmpFile(img, file.data(), file.size());
  EXPECT_EQ(img.GetPixel(0, 0), kBlue);

  // An offset inside the colour table shortens the table (some writers store fewer).
  DibSpec shortTable;
  shortTable.width = 1, shortTable.height = 1, shortTable.bitCount = 8;  // claims 256 colours
  shortTable.colors = {kRed, kBlue};
  shortTable.pixels = {1, 0, 0, 0};
  // An offset just after two quads cuts the claimed 256-entry table to 2. Index 1 still maps to
  // blue.
  const std::vector<uint8_t> f2 = BuildBmpFile(shortTable, 14 + 40 + 8);
  TDibGraphic img2;
  LoadDibFromBmpFile(img2, f2.data(), f2.size());
  EXPECT_EQ(img2.LogPalette()->palNumEntries, 2);
  EXPECT_EQ(img2.GetPixel(0, 0), kBlue);

  std::vector<uint8_t> notBmp = file;
  // The first byte is no longer 'B', so the whole file is refused.
  notBmp[0] = 'X';
  ExpectRefused(notBmp, true);
}

TEST(Resolution, SixteenBitDpiFromAnyValue) {
  // Pixels per metre times 0.0254 is rounded: 2835 gives 72.009, 3780 gives 96.012, and 11811
  // gives 299.9994.
  EXPECT_EQ(PixelsPerMeterToDpi16(2835), 72);
  EXPECT_EQ(PixelsPerMeterToDpi16(3780), 96);
  EXPECT_EQ(PixelsPerMeterToDpi16(11811), 300);
  // Zero, negative, NaN and anything above 65535 dpi all give 0.
  EXPECT_EQ(PixelsPerMeterToDpi16(0), 0);
  EXPECT_EQ(PixelsPerMeterToDpi16(-2835), 0);
  EXPECT_EQ(PixelsPerMeterToDpi16(std::nan("")), 0);
  EXPECT_EQ(PixelsPerMeterToDpi16(2147483647.0), 0);  // 54 million dpi
  EXPECT_EQ(DpiToDpi16(65535), 65535);
  EXPECT_EQ(DpiToDpi16(65536), 0);
  // 0.4 rounds to 0.
  EXPECT_EQ(DpiToDpi16(0.4), 0);
  EXPECT_EQ(DpiToDpi16(2.5), 2);  // halves to even
  EXPECT_EQ(DpiToDpi16(std::numeric_limits<double>::infinity()), 0);

  DibSpec s;
  // As checked above, both values convert to 0 dpi.
  s.xPelsPerMeter = 0x7FFFFFFF, s.yPelsPerMeter = -1;
  s.pixels = std::vector<uint8_t>(16, 0);
  TDibGraphic img;
  LoadDibFromPackedDib(img, BuildDib(s));
  EXPECT_EQ(img.XDpi(), 96);  // 0 dpi: the image takes the screen's
  EXPECT_EQ(img.YDpi(), 96);
}

TEST(BitmapHandle, ImportKeepsPaletteDepthAndRefusesBadHandles) {
  const uint8_t rows[2][4] = {{0, 1, 2, 0}, {2, 1, 0, 0}};
  const TRgbQuad table[3] = {{0, 0, 0, 0}, {0, 0, 255, 0}, {255, 0, 0, 0}};
  TBitmapHandle b;
  b.Width = 3, b.Height = 2, b.BitsPerPixel = 8, b.Bits = &rows[0][0], b.BytesPerLine = 4;
  b.ColorTable = table, b.ColorCount = 3, b.XPelsPerMeter = 3780, b.YPelsPerMeter = 3780;
  TDibGraphic img;
  LoadDibFromBitmapHandle(img, b);
  EXPECT_EQ(img.ImageFormat(), ifColor256);
  // The palette keeps the handle's three entries.
  EXPECT_EQ(img.LogPalette()->palNumEntries, 3);
  // Bits row 0 is the top row. (1, 0) reads rows[0][1] = 1, which is red because the table's third
  // byte is red. (0, 1) reads rows[1][0] = 2, which is blue.
  EXPECT_EQ(img.GetPixel(1, 0), kRed);
  EXPECT_EQ(img.GetPixel(0, 1), kBlue);
  // 3780 pixels per metre is 96 dpi.
  EXPECT_EQ(img.XDpi(), 96);

  // Each pixel is B G R and then a fourth byte whose values 0, 0x7F and 0xFF leave the expected
  // colours unchanged.
  const uint8_t px32[2][8] = {{0xFF, 0, 0, 0x00, 0, 0xFF, 0, 0x7F}, {0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}};
  TBitmapHandle t;
  t.Width = 2, t.Height = 2, t.BitsPerPixel = 32, t.Bits = &px32[0][0], t.BytesPerLine = 8;
  // Loading into img again replaces the 8-bit picture and its palette with a 24-bit one.
  LoadDibFromBitmapHandle(img, t);
  EXPECT_EQ(img.ImageFormat(), ifRgb24);
  EXPECT_EQ(img.GetPixel(0, 0), kBlue);
  EXPECT_EQ(img.GetPixel(1, 0), kGreen);
  EXPECT_EQ(img.GetPixel(0, 1), kRed);

  // Each bad handle must raise EInvalidGraphic and leave the 1 x 1 target unchanged.
  auto refused = [&](TBitmapHandle h) {
    TDibGraphic target;
    target.NewImage(1, 1, ifRgb24, nullptr, 0, 0);
    EXPECT_THROW(LoadDibFromBitmapHandle(target, h), EInvalidGraphic);
    EXPECT_EQ(target.Width(), 1);
  };
  refused(TBitmapHandle{});
  TBitmapHandle shortRows = t;
  // 7 bytes per line is less than the 8 that two 32-bit pixels need.
  shortRows.BytesPerLine = 7;
  refused(shortRows);
  TBitmapHandle odd = t;
  // 12 bits per pixel is a depth the import refuses.
  odd.BitsPerPixel = 12;
  refused(odd);
}
