// TTgaGraphic: round trips of the written formats, the refused ones, every
// stored layout the reader knows (a table of crafted files), and hostile
// headers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "imaging/formats/tga_graphic.h"
#include "tests/imaging/imaging_test_support.h"
#include "tests/imaging/same_pixels.h"

namespace {

using npl_test::samePixels;

// 5-bit channels widened as the reader widens them, so that 15- and 16-bit
// files hold these colours exactly.
uint8_t widen5(int v) { return uint8_t((v << 3) | (v >> 2)); }

// The picture every crafted file holds: 4 x 3, neighbours 1 and 2 of the
// first row equal (a run), rows different.
constexpr int kW = 4, kH = 3;
// Returns the packed colour of pixel (x, y) from the 5-bit table below, each channel passed
// through widen5. pixelBytes reads bits 16 to 23 of the result as red and the low byte as blue.
// Example: the entry {3, 7, 11} becomes the channels 24, 57 and 90, and 31 becomes 255.
uint32_t colourAt(int x, int y) {
  // Indexed [y][x][channel], with values from 0 to 31 only. Shifting a widened channel right by 3
  // gives the table value back, so the 5-5-5 layouts lose nothing. Row 2 starts with three equal
  // whites, a second run for the run-length encoder.
  static const int c[kH][kW][3] = {{{31, 0, 0}, {0, 31, 0}, {0, 31, 0}, {0, 0, 31}},
                                   {{3, 7, 11}, {13, 17, 19}, {23, 29, 30}, {1, 2, 4}},
                                   {{31, 31, 31}, {31, 31, 31}, {31, 31, 31}, {0, 0, 0}}};
  return MakeColor(widen5(c[y][x][0]), widen5(c[y][x][1]), widen5(c[y][x][2]));
}
// The gray level of a pixel is its widened green channel, bits 8 to 15. Pixel (1, 0), whose green
// is 31, gives 255; pixel (0, 0) gives 0.
uint8_t grayAt(int x, int y) { return uint8_t((colourAt(x, y) >> 8) & 0xFF); }

// One stored layout under test. Type 2 is expected to load as 24-bit colour; types 1 and 3 are
// expected to load as 256-entry palette images.
struct Layout {
  const char* name;
  int type;      // 1, 2, 3 (the encoder adds 8 for run-length)
  int depth;     // bits per stored pixel
  int mapBits;   // colour-map entry size (type 1)
  int mapFirst;  // first map index (type 1)
};

// Returns the bytes of one pixel in file order for the layout. A gray pixel carries its level,
// followed by a second byte 0x80 at 16 bits. A mapped pixel carries mapFirst plus its row-major
// position, so pixel (3, 2) with mapFirst 200 stores 211. True colour is stored as blue, green,
// red, with a fourth byte 0x40 at 32 bits.
std::vector<uint8_t> pixelBytes(const Layout& l, int x, int y) {
  const uint32_t c = colourAt(x, y);
  const uint8_t r = uint8_t(c >> 16), g = uint8_t(c >> 8), b = uint8_t(c);
  if (l.type == 3) return l.depth == 8 ? std::vector<uint8_t>{grayAt(x, y)} : std::vector<uint8_t>{grayAt(x, y), 0x80};
  if (l.type == 1) return {uint8_t(l.mapFirst + y * kW + x)};
  if (l.depth == 24) return {b, g, r};
  if (l.depth == 32) return {b, g, r, 0x40};
  // Packs 5-5-5 with red in bits 10 to 14; the 16-bit layout also sets bit 15. Pixel (0, 0), red
  // 255, gives 0x7C00, or 0xFC00 at 16 bits, written low byte first as 0x00, 0xFC.
  const uint16_t v = uint16_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3) | (l.depth == 16 ? 0x8000 : 0));
  return {uint8_t(v), uint8_t(v >> 8)};
}

// A TGA of the picture in the given layout, origin (descriptor bits 4 and 5)
// and compression. Run-length packets run on across rows.
std::vector<uint8_t> craft(const Layout& l, int origin, bool rle) {
  // The 18-byte TGA header, little-endian. Byte 0 is the id length, 1 the map type, 2 the image
  // type, 3 the first map index, 5 the map length, 7 the map entry bits. Bytes 12 and 14 hold
  // width and height, 16 the depth and 17 the descriptor. Unset fields stay zero.
  std::vector<uint8_t> f(18, 0);
  f[0] = 3;  // an image id, skipped by the reader
  f[2] = uint8_t(l.type + (rle ? 8 : 0));
  f[12] = kW;
  f[14] = kH;
  f[16] = uint8_t(l.depth);
  // The low descriptor bits count the alpha bits per pixel, so the 32-bit layout declares 8. Bits
  // 0x10 and 0x20 are the right and top origin bits.
  f[17] = uint8_t(origin | (l.depth == 32 ? 8 : 0));
  // Three id bytes, matching the length set in byte 0. The map or the pixels start after them, at
  // byte 21.
  f.insert(f.end(), {'i', 'd', '!'});
  // Writes one map entry per pixel in row-major picture order, so entry i holds colourAt(i % 4, i
  // / 4). The stored index mapFirst + i is expected to select entry i. Twelve entries fit the low
  // byte of the map length.
  if (l.type == 1) {
    f[1] = 1;
    f[3] = uint8_t(l.mapFirst);
    f[5] = kW * kH;
    f[7] = uint8_t(l.mapBits);
    for (int i = 0; i < kW * kH; ++i) {
      const uint32_t c = colourAt(i % kW, i / kW);
      const uint8_t r = uint8_t(c >> 16), g = uint8_t(c >> 8), b = uint8_t(c);
      if (l.mapBits == 24) f.insert(f.end(), {b, g, r});
      if (l.mapBits == 32) f.insert(f.end(), {b, g, r, 0xFF});
      // 15-bit and 16-bit entries share the 5-5-5 packing, with bit 15 clear in both.
      if (l.mapBits <= 16) {
        const uint16_t v = uint16_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
        f.insert(f.end(), {uint8_t(v), uint8_t(v >> 8)});
      }
    }
  }
  std::vector<std::vector<uint8_t>> seq;  // pixels in file order
  // Rows run bottom to top unless bit 0x20 is set; columns run right to left when bit 0x10 is set.
  // With origin 0x00, pixel (0, 2) is stored first; with origin 0x30, pixel (3, 0) is stored
  // first.
  const bool top = origin & 0x20, right = origin & 0x10;
  for (int r = 0; r < kH; ++r)
    for (int i = 0; i < kW; ++i) seq.push_back(pixelBytes(l, right ? kW - 1 - i : i, top ? r : kH - 1 - r));
  // Uncompressed data is the pixels back to back.
  if (!rle) {
    for (const auto& p : seq) f.insert(f.end(), p.begin(), p.end());
    return f;
  }
  // A packet header with bit 7 set repeats the one following pixel (low bits + 1) times. Without
  // bit 7, (low bits + 1) pixels follow as stored. Twelve pixels keep every count within 7 bits.
  // Example, true colour with origin 0x20: red alone gives 0x00, the two greens 0x81, blue plus
  // all of row 1 one raw packet 0x04, the three whites 0x82, and black 0x00.
  for (size_t i = 0; i < seq.size();) {
    size_t n = 1;
    while (i + n < seq.size() && seq[i + n] == seq[i]) ++n;
    if (n > 1) {
      f.push_back(uint8_t(0x80 | (n - 1)));
      f.insert(f.end(), seq[i].begin(), seq[i].end());
    } else {  // raw packet up to the next run
      while (i + n < seq.size() && !(i + n + 1 < seq.size() && seq[i + n] == seq[i + n + 1])) ++n;
      f.push_back(uint8_t(n - 1));
      for (size_t k = 0; k < n; ++k) f.insert(f.end(), seq[i + k].begin(), seq[i + k].end());
    }
    // Both branches consume exactly the n pixels they wrote.
    i += n;
  }
  return f;
}

}  // namespace

// Ten layouts by four origins by raw and run-length storage make 80 crafted files, each expected
// to decode to the same 4 x 3 picture.
TEST(TgaGraphic, ReadsEveryLayoutOriginAndCompression) {
  const Layout layouts[] = {
      {"true colour 15", 2, 15, 0, 0}, {"true colour 16", 2, 16, 0, 0}, {"true colour 24", 2, 24, 0, 0},
      {"true colour 32", 2, 32, 0, 0}, {"gray 8", 3, 8, 0, 0},          {"gray 16", 3, 16, 0, 0},
      {"mapped 15", 1, 8, 15, 0},      {"mapped 16", 1, 8, 16, 5},      {"mapped 24", 1, 8, 24, 0},
      {"mapped 32", 1, 8, 32, 200},
  };
  for (const Layout& l : layouts)
    for (int origin : {0x00, 0x10, 0x20, 0x30})
      for (bool rle : {false, true}) {
        // Names the failing combination, for example "gray 16 origin 32 rle".
        SCOPED_TRACE(std::string(l.name) + " origin " + std::to_string(origin) + (rle ? " rle" : " raw"));
        const std::vector<uint8_t> f = craft(l, origin, rle);
        TMemoryStream s(f.data(), f.size());
        TTgaGraphic g;
        ASSERT_NO_THROW(g.LoadFromStream(s));
        ASSERT_EQ(g.Width(), kW);
        ASSERT_EQ(g.Height(), kH);
        // Every type-2 depth loads as 24-bit colour. Mapped and gray files both load as 256-entry
        // palette images.
        EXPECT_EQ(g.ImageFormat(), l.type == 2 ? ifRgb24 : ifColor256);
        if (l.type == 3) {
          EXPECT_TRUE(IsGrayPalette(*g.LogPalette()));
        }
        for (int y = 0; y < kH; ++y)
          for (int x = 0; x < kW; ++x) {
            // Gray files are expected as equal red, green and blue at the stored level; all others
            // as the exact widened colour.
            const uint32_t want = l.type == 3 ? MakeColor(grayAt(x, y), grayAt(x, y), grayAt(x, y)) : colourAt(x, y);
            EXPECT_EQ(g.GetPixel(x, y), want) << x << "," << y;
          }
      }
}

// The format saved and the format the load is expected to produce.
struct TgaRoundTripCase {
  TImageFormat written, loaded;
};
// Lets gtest print a case by its two format names in failure messages.
void PrintTo(const TgaRoundTripCase& c, std::ostream* os) {
  *os << ImageFormatName(c.written) << " -> " << ImageFormatName(c.loaded);
}
class TgaRoundTrip : public ::testing::TestWithParam<TgaRoundTripCase> {};

TEST_P(TgaRoundTrip, WrittenFormatsComeBackWithTheirPixels) {
  // Widths of one, seven and thirty-three columns give rows of different lengths in each format.
  for (int w : {1, 7, 33}) {
    TTgaGraphic src;
    src.NewImage(w, 5, GetParam().written, nullptr, 0, 0);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < w; ++x) {
        // 24-bit pixels get a colour from x and y. Palette formats get index (x*7 + y*13) % 256,
        // so at width 33 pixel (32, 4) stores index 20.
        if (GetParam().written == ifRgb24)
          src.SetPixel(x, y, MakeColor(uint8_t(x * 37 + y), uint8_t(y * 53), uint8_t(x ^ y)));
        else
          src.SetPaletteIndex(x, y, uint32_t((x * 7 + y * 13) % 256));
      }
    TMemoryStream s;
    src.SaveToStream(s);
    s.SetPosition(0);
    TTgaGraphic probe;
    // Checked on the written stream at position 0. The load below relies on IsValidFormat leaving
    // the position unchanged.
    EXPECT_TRUE(probe.IsValidFormat(s));
    TTgaGraphic dst;
    dst.LoadFromStream(s);
    EXPECT_EQ(dst.ImageFormat(), GetParam().loaded);
    EXPECT_TRUE(samePixels(src, dst)) << w;
  }
}

// Gray images come back as 256-colour palette images; the other two formats come back as written.
INSTANTIATE_TEST_SUITE_P(Formats, TgaRoundTrip,
                         ::testing::Values(TgaRoundTripCase{ifGray256, ifColor256},
                                           TgaRoundTripCase{ifColor256, ifColor256},
                                           TgaRoundTripCase{ifRgb24, ifRgb24}));

TEST(TgaGraphic, GrayImageIsWrittenWithItsGrayPalette) {
  TTgaGraphic src;
  src.NewImage(3, 3, ifGray256, nullptr, 0, 0);
  TMemoryStream s;
  src.SaveToStream(s);
  s.SetPosition(0);
  TTgaGraphic dst;
  dst.LoadFromStream(s);
  EXPECT_EQ(dst.ImageFormat(), ifColor256);
  EXPECT_TRUE(IsGrayPalette(*dst.LogPalette()));
  // Gray palette entry i holds level i in each channel, so entry 200 has green 200.
  EXPECT_EQ(dst.LogPalette()->palPalEntry[200].peGreen, 200);
}

TEST(TgaGraphic, FormatsWithoutEightOrTwentyFourBitsAreRefused) {
  // 1-bit and 4-bit images are refused before anything is written, so the stream stays empty.
  for (TImageFormat f : {ifBlackWhite, ifGray16, ifColor16}) {
    TTgaGraphic g;
    g.NewImage(4, 4, f, nullptr, 0, 0);
    TMemoryStream s;
    EXPECT_EQ(messageOf<ETgaError>([&] { g.SaveToStream(s); }), "TARGA image must be true color or 8 bit with palette");
    EXPECT_EQ(s.Size(), 0);
  }
}

TEST(TgaGraphic, LoadsFromTheMiddleOfAStreamAtScreenResolution) {
  TTgaGraphic src;
  // Saved at 300 dpi, yet the load below reads 96.
  src.NewImage(6, 2, ifRgb24, nullptr, 300, 300);
  src.FillWith(0x123456);
  TMemoryStream s;
  // Three leading bytes make the image start mid-stream. The load starts from position 3, past
  // them.
  s.WriteBuffer("xyz", 3);
  src.SaveToStream(s);
  s.SetPosition(3);
  TTgaGraphic dst;
  dst.LoadAllFrames = true;  // plays no part
  dst.LoadFromStream(s);
  EXPECT_TRUE(samePixels(src, dst));
  EXPECT_EQ(dst.XDpi(), 96);
  // No frames are made even with LoadAllFrames set.
  EXPECT_EQ(dst.FrameCount(), 0);
}

TEST(TgaGraphic, IsValidFormatTestsTypeAndDepths) {
  struct Case {
    int type, depth, mapBits;
    bool valid;
  };
  // Header-only cases: types 1 and 9 pass with 8-bit indices and 24-bit entries; 2 and 10 with 16,
  // 24 or 32 bits but not 15; 3 and 11 with 8 bits only; 0 and 32 fail. The 15-bit true colour and
  // the 15- or 16-bit maps that load in the first test are rejected here.
  for (const Case c : {Case{1, 8, 24, true}, Case{9, 8, 24, true}, Case{1, 8, 16, false}, Case{1, 16, 24, false},
                       Case{2, 16, 0, true}, Case{10, 24, 0, true}, Case{2, 32, 0, true}, Case{2, 15, 0, false},
                       Case{3, 8, 0, true}, Case{11, 8, 0, true}, Case{3, 16, 0, false}, Case{0, 8, 0, false},
                       Case{32, 8, 0, false}}) {
    // Only the 18 header bytes are given, so the verdict comes from the header alone.
    std::vector<uint8_t> h(18, 0);
    h[2] = uint8_t(c.type);
    h[7] = uint8_t(c.mapBits);
    h[16] = uint8_t(c.depth);
    TMemoryStream s(h.data(), h.size());
    s.SetPosition(0);
    EXPECT_EQ(TTgaGraphic().IsValidFormat(s), c.valid) << c.type << " " << c.depth;
    // Whatever the verdict, the stream is left at position 0.
    EXPECT_EQ(s.Position(), 0);
  }
  // One byte short of a header, so the stream is invalid.
  std::vector<uint8_t> h(17, 0);
  TMemoryStream shortStream(h.data(), h.size());
  EXPECT_FALSE(TTgaGraphic().IsValidFormat(shortStream));
}

TEST(TgaGraphic, HostileFilesRaiseTheBridgeError) {
  // Loads the bytes and returns the message of the EGbmError raised. It is expected to be either
  // the header message or the data message defined below.
  auto load = [](const std::vector<uint8_t>& f) {
    return messageOf<EGbmError>([&] {
      TMemoryStream s(f.data(), f.size());
      TTgaGraphic g;
      g.LoadFromStream(s);
    });
  };
  const std::string header = "gbm_read_header failed.", data = "gbm_read_data failed.";
  const Layout rgb{"", 2, 24, 0, 0}, mapped{"", 1, 8, 24, 0};
  std::vector<uint8_t> f = craft(rgb, 0, false);
  // Header alone, one byte short.
  EXPECT_EQ(load(std::vector<uint8_t>(f.begin(), f.begin() + 17)), header);
  // This also fails in the header step, before any pixel is decoded.
  EXPECT_EQ(load(std::vector<uint8_t>(f.begin(), f.end() - 1)), header);  // raw data one byte short

  f = craft(rgb, 0, false);  // 65535 x 65535 claimed by a tiny file
  f[12] = f[13] = f[14] = f[15] = 0xFF;
  // Type 10 (run-length, 24-bit) has no data length to check against, yet the claimed size is
  // still refused in the header step.
  f[2] = 10;
  EXPECT_EQ(load(f), header);
  f = craft(rgb, 0, false);
  f[12] = f[13] = 0;  // width 0
  EXPECT_EQ(load(f), header);
  f = craft(rgb, 0, false);
  f[16] = 12;  // no such depth
  EXPECT_EQ(load(f), header);
  f = craft(rgb, 0, false);
  f[2] = 32;  // compressed types we do not read
  EXPECT_EQ(load(f), header);
  f = craft(mapped, 0, false);
  f[1] = 0;  // a colour-mapped image without its map
  EXPECT_EQ(load(f), header);
  f = craft(mapped, 0, false);
  f[5] = 0xFF;  // map longer than the file
  f[6] = 0xFF;
  EXPECT_EQ(load(f), header);

  // Dropping the last 4 bytes of run-length data passes the header step; the file then fails while
  // decoding, with the data message.
  f = craft(rgb, 0, true);
  f.resize(f.size() - 4);  // run-length data that ends early
  EXPECT_EQ(load(f), data);
}

TEST(TgaGraphic, SurplusRunsAndMissingMapEntriesAreTolerated) {
  const Layout rgb{"", 2, 24, 0, 0};
  std::vector<uint8_t> f = craft(rgb, 0x20, true);
  f.insert(f.end(), {0xFF, 1, 2, 3});  // a run of 128 pixels past the picture
  TMemoryStream s(f.data(), f.size());
  TTgaGraphic g;
  ASSERT_NO_THROW(g.LoadFromStream(s));
  // With origin 0x20, pixel (3, 2) is the last one before the surplus packet, so the picture's own
  // data decoded intact.
  EXPECT_EQ(g.GetPixel(3, 2), colourAt(3, 2));

  const Layout mapped{"", 1, 8, 24, 0};
  f = craft(mapped, 0x20, false);
  f[5] = 2;  // the map holds the first two entries only
  // The map starts at byte 21, after the header and id. Its first two 3-byte entries end at byte
  // 27; entries 2 to 11 occupy bytes 27 to 57 and are dropped.
  f.erase(f.begin() + 21 + 6, f.begin() + 21 + 36);
  TMemoryStream m(f.data(), f.size());
  // Reloads the same object; the second load replaces the first picture.
  ASSERT_NO_THROW(g.LoadFromStream(m));
  // Index 0 still finds its entry.
  EXPECT_EQ(g.GetPixel(0, 0), colourAt(0, 0));
  EXPECT_EQ(g.GetPixel(3, 2), 0u);  // index 11: black
}

TEST(TgaGraphic, ReadAndWriteReportZeroFirstAndHundredLast) {
  for (bool reading : {false, true}) {
    TTgaGraphic g;
    g.NewImage(10, 40, ifRgb24, nullptr, 0, 0);
    TMemoryStream s;
    // The first save fills the stream before the handler is set, so only the second operation's
    // reports are collected.
    g.SaveToStream(s);
    std::vector<int> seen;
    g.OnReadWriteProgress = [&](void*, uint8_t pct) { seen.push_back(pct); };
    s.SetPosition(0);
    if (reading)
      g.LoadFromStream(s);
    else
      g.SaveToStream(s);
    // At least three reports, the first 0 and the last 100, in both directions.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 100);
  }
}
