// TPcxGraphic and TDcxGraphic: round trips of every pixel format, the
// resolution words, the 1-bit inversion, planar files, hostile headers, and
// the DCX offset table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/formats/pcx_dcx_graphic.h"
#include "tests/imaging/imaging_test_support.h"
#include "tests/imaging/same_pixels.h"

namespace {

using npl_test::samePixels;

// A picture whose pixels differ from their neighbours and reach every
// palette index range, including bytes of 0xC0 and above (run markers).
void fillPattern(TDibGraphic& g, int seed = 0) {
  // Each pixel gets a value from its coordinates, so neighbours differ and a lost or shifted byte
  // shows up in samePixels; seed shifts the pattern so that the DCX pages hold different pictures.
  // In a palette format the index wraps at the palette size: with 256 entries, x = 32 and y = 0
  // give 224, a byte of 0xC0 or above.
  for (int y = 0; y < g.Height(); ++y)
    for (int x = 0; x < g.Width(); ++x) {
      if (g.ImageFormat() == ifRgb24) {
        g.SetPixel(x, y, MakeColor(uint8_t(x * 37 + y + seed), uint8_t(y * 53 + x * 3), uint8_t((x ^ y) * 29 + 200)));
      } else {
        // The entry count of the format is the modulus, so an index never passes the palette: with
        // 16 entries, x = 3 and y = 1 give (21 + 13) % 16 = 2.
        const int entries = PaletteEntriesOfFormat(g.ImageFormat());
        g.SetPaletteIndex(x, y, uint32_t((x * 7 + y * 13 + seed) % entries));
      }
    }
}

// Both readers take little-endian values straight from the stream memory: word reads a 2-byte
// header field (bytes 0x60 0x00 give 96) and slot reads a 4-byte entry of the DCX offset table.
uint16_t word(const TMemoryStream& s, size_t at) { return uint16_t(s.Memory()[at] | s.Memory()[at + 1] << 8); }
uint32_t slot(const TMemoryStream& s, size_t at) {
  const uint8_t* p = s.Memory() + at;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A 128-byte PCX header.
std::vector<uint8_t> pcxHeader(int w, int h, int bits, int planes, int bpl, int version = 5) {
  // Every byte not set here stays zero, so xmin, ymin, the resolution words and the 16-colour
  // header palette at bytes 16 to 63 are all 0. Byte 2 holds 1, the value that IsValidFormat needs
  // there.
  std::vector<uint8_t> hd(128, 0);
  hd[0] = 10;
  hd[1] = uint8_t(version);
  hd[2] = 1;
  hd[3] = uint8_t(bits);
  // The header stores the last column and row, not the sizes, little-endian: a width of 8 is
  // stored as 7, a width of 65535 as 0xFE 0xFF.
  hd[8] = uint8_t(w - 1);
  hd[9] = uint8_t((w - 1) >> 8);
  hd[10] = uint8_t(h - 1);
  hd[11] = uint8_t((h - 1) >> 8);
  hd[65] = uint8_t(planes);
  hd[66] = uint8_t(bpl);
  hd[67] = uint8_t(bpl >> 8);
  return hd;
}

}  // namespace

// --- PCX ---------------------------------------------------------------------

struct PcxRoundTripCase {
  // The two formats can differ because a gray format is written with a palette and comes back as
  // the colour palette format of the same depth.
  TImageFormat written, loaded;
};
// Lets gtest name each parameter by its two formats in its output, instead of printing raw bytes.
void PrintTo(const PcxRoundTripCase& c, std::ostream* os) {
  *os << ImageFormatName(c.written) << " -> " << ImageFormatName(c.loaded);
}

class PcxRoundTrip : public ::testing::TestWithParam<PcxRoundTripCase> {};

TEST_P(PcxRoundTrip, EveryFormatComesBackWithItsPixels) {
  // Widths 1, 7 and 33 are not multiples of 8, so the last byte of a 1-bit line and of a 4-bit
  // line is only partly used; height 1 checks a file with a single line.
  for (int w : {1, 7, 33})
    for (int h : {1, 5}) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
      TPcxGraphic src;
      src.NewImage(w, h, GetParam().written, nullptr, 72, 72);
      fillPattern(src);
      TMemoryStream s;
      src.SaveToStream(s);
      // The first three bytes are the same for every format: 10, version 5 and encoding 1.
      EXPECT_EQ(s.Memory()[0], 10);
      EXPECT_EQ(s.Memory()[1], 5);
      EXPECT_EQ(s.Memory()[2], 1);
      s.SetPosition(0);
      TPcxGraphic dst;
      dst.LoadFromStream(s);
      EXPECT_EQ(dst.ImageFormat(), GetParam().loaded);
      EXPECT_TRUE(samePixels(src, dst));
      // The 72 dpi passed to NewImage must come back from the resolution words.
      EXPECT_EQ(dst.XDpi(), 72);
    }
}

// The gray formats come back as colour palette formats, while the other four formats come back
// unchanged.
INSTANTIATE_TEST_SUITE_P(Formats, PcxRoundTrip,
                         ::testing::Values(PcxRoundTripCase{ifBlackWhite, ifBlackWhite},
                                           PcxRoundTripCase{ifGray16, ifColor16},
                                           PcxRoundTripCase{ifGray256, ifColor256},
                                           PcxRoundTripCase{ifColor16, ifColor16},
                                           PcxRoundTripCase{ifColor256, ifColor256},
                                           PcxRoundTripCase{ifRgb24, ifRgb24}));

TEST(PcxGraphic, GrayPaletteStaysAPalette) {
  TPcxGraphic src;
  src.NewImage(9, 3, ifGray256, nullptr, 0, 0);
  fillPattern(src);
  TMemoryStream s;
  src.SaveToStream(s);
  s.SetPosition(0);
  TPcxGraphic dst;
  dst.LoadFromStream(s);
  // The gray image comes back as a palette format that still holds all 256 gray entries.
  EXPECT_EQ(dst.ImageFormat(), ifColor256);
  EXPECT_TRUE(IsGrayPalette(*dst.LogPalette()));
  EXPECT_EQ(dst.LogPalette()->palNumEntries, 256);
}

TEST(PcxGraphic, ResolutionWordsAreWrittenAndRead) {
  TPcxGraphic src;
  src.NewImage(4, 4, ifRgb24, nullptr, 96, 300);
  TMemoryStream s;
  // Five bytes of junk first check that the writer places its header fields relative to the
  // position where it starts, not to the start of the stream.
  s.WriteBuffer("junk!", 5);  // the file starts later in the stream
  src.SaveToStream(s);
  // After saving, the position is left at header offset 16, right behind the two resolution words
  // at offsets 12 and 14.
  EXPECT_EQ(s.Position(), 5 + 16);  // just behind the resolution words
  EXPECT_EQ(word(s, 5 + 12), 96);
  EXPECT_EQ(word(s, 5 + 14), 300);

  // Loading from offset 5 checks that the reader also starts at the current position.
  s.SetPosition(5);
  TPcxGraphic dst;
  dst.LoadFromStream(s);
  EXPECT_EQ(dst.XDpi(), 96);
  EXPECT_EQ(dst.YDpi(), 300);

  // Zero words load as 0 dpi, not the screen's.
  s.Memory()[5 + 12] = s.Memory()[5 + 13] = s.Memory()[5 + 14] = s.Memory()[5 + 15] = 0;
  // Loading again into dst shows that the new header replaces the resolutions read before.
  s.SetPosition(5);
  dst.LoadFromStream(s);
  EXPECT_EQ(dst.XDpi(), 0);
  EXPECT_EQ(dst.YDpi(), 0);
}

TEST(PcxGraphic, OneBitFileWithBlackSecondEntryLoadsInverted) {
  // The {} initializer leaves entry 1 all zero, so this palette is white first and black second.
  TMaxLogPalette whiteBlack{};
  whiteBlack.palVersion = 0x300;
  whiteBlack.palNumEntries = 2;
  whiteBlack.palPalEntry[0] = {255, 255, 255, 0};
  TPcxGraphic src;
  src.NewImage(11, 3, ifBlackWhite, &whiteBlack, 0, 0);
  fillPattern(src);
  TMemoryStream s;
  src.SaveToStream(s);
  // Byte 16 is the red of the first header palette entry and byte 19 the red of the second, so the
  // palette is written as given.
  EXPECT_EQ(s.Memory()[16], 255);  // the header palette is the image's
  EXPECT_EQ(s.Memory()[19], 0);
  s.SetPosition(0);
  TPcxGraphic dst;
  dst.LoadFromStream(s);
  ASSERT_EQ(dst.ImageFormat(), ifBlackWhite);
  // The loader puts black first and white second, so to keep the picture it flips every index.
  EXPECT_EQ(dst.LogPalette()->palPalEntry[0].peRed, 0);
  EXPECT_EQ(dst.LogPalette()->palPalEntry[1].peRed, 255);
  EXPECT_TRUE(samePixels(src, dst));  // same picture ...
  // For example, a pixel that was index 0 (white) in src is index 1 in dst, which dst's palette
  // also maps to white.
  for (int x = 0; x < 11; ++x) EXPECT_EQ(dst.GetPaletteIndex(x, 1), 1 - src.GetPaletteIndex(x, 1));  // ... inverted indices
}

TEST(PcxGraphic, OneBitFileWithoutPaletteIsBlackOnWhite) {
  // Eight 1-bit pixels on one line padded to 2 bytes; 0x0F and 0x00 are below 0xC0, so they are
  // plain data bytes. With the all-zero header palette, bit 0 loads as black and bit 1 as white,
  // so pixel 0 (bit 0) is black and pixel 7 (bit 1) is white.
  std::vector<uint8_t> f = pcxHeader(8, 1, 1, 1, 2);
  f.insert(f.end(), {0x0F, 0x00});
  TMemoryStream s(f.data(), f.size());
  TPcxGraphic g;
  g.LoadFromStream(s);
  EXPECT_EQ(g.GetPixel(0, 0), 0x000000u);
  EXPECT_EQ(g.GetPixel(7, 0), 0xFFFFFFu);
}

// Planar and packed layouts the writer does not produce.
TEST(PcxGraphic, ReadsPlanarAndTwoBitFiles) {
  {  // four 1-bit planes: plane k gives bit k of the index
    // Each of the four planes takes 2 bytes of the line, 8 decoded bytes in all.
    std::vector<uint8_t> f = pcxHeader(8, 1, 1, 4, 2);
    // The palette starts at header offset 16 with 3 bytes per entry, so 16 + 3i is the red of
    // entry i.
    for (int i = 0; i < 16; ++i) f[16 + 3 * i] = uint8_t(i * 10);  // palette red = 10 x index
    // The decoded planes are 0xAA, 0xCC, 0xF0 and 0. At x = 0 the top bits of the first three
    // planes are all 1, giving index 7; at x = 1 the bits are 0, 1, 1, giving 6, so index = 7 - x.
    f.insert(f.end(), {0xAA, 0, 0xC1, 0xCC, 0, 0xC1, 0xF0, 0, 0, 0});  // 0xCC, 0xF0 as runs of 1
    TMemoryStream s(f.data(), f.size());
    TPcxGraphic g;
    g.LoadFromStream(s);
    ASSERT_EQ(g.ImageFormat(), ifColor16);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(g.GetPaletteIndex(x, 0), uint32_t(7 - x)) << x;
    // Pixel 0 has index 7, whose red is 70, and the red channel sits in bits 16 to 23 of the
    // returned colour.
    EXPECT_EQ(g.GetPixel(0, 0) >> 16, 70u);
  }
  {  // three 8-bit planes: red, green, blue lines
    // The line holds red bytes 10 and 11, green 20 and 21, then blue. Blue 0xC8 is at least 0xC0,
    // so it must be written as a run of one (0xC1) followed by the value.
    std::vector<uint8_t> f = pcxHeader(2, 1, 8, 3, 2);
    f.insert(f.end(), {10, 11, 20, 21, 0xC1, 0xC8, 31});
    TMemoryStream s(f.data(), f.size());
    TPcxGraphic g;
    g.LoadFromStream(s);
    ASSERT_EQ(g.ImageFormat(), ifRgb24);
    EXPECT_EQ(g.GetPixel(0, 0), MakeColor(10, 20, 0xC8));
    EXPECT_EQ(g.GetPixel(1, 0), MakeColor(11, 21, 31));
  }
  {  // 2 bits per pixel, one plane
    std::vector<uint8_t> f = pcxHeader(4, 1, 2, 1, 2);
    // 0x1B is the bit pairs 00 01 10 11, pixels 0 to 3; the second byte only pads the line to 2
    // bytes.
    f.insert(f.end(), {0x1B, 0});  // 0, 1, 2, 3
    TMemoryStream s(f.data(), f.size());
    TPcxGraphic g;
    g.LoadFromStream(s);
    ASSERT_EQ(g.ImageFormat(), ifColor16);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(g.GetPaletteIndex(x, 0), uint32_t(x));
  }
}

// Each case changes one header byte. Byte 0 must be 10; versions 0 and 4 pass but 1 does not;
// encoding 0 fails; 2 and 8 bits per pixel pass but 3 does not.
TEST(PcxGraphic, IsValidFormatTestsTheHeaderAndKeepsThePosition) {
  struct Case {
    int at;
    uint8_t value;
    bool valid;
  };
  for (const Case c : {Case{0, 10, true}, Case{0, 9, false}, Case{1, 0, true}, Case{1, 1, false},
                       Case{1, 4, true}, Case{2, 0, false}, Case{3, 2, true}, Case{3, 3, false},
                       Case{3, 8, true}}) {
    std::vector<uint8_t> h = pcxHeader(4, 4, 1, 1, 2);
    h[size_t(c.at)] = c.value;
    TMemoryStream s(h.data(), h.size());
    TPcxGraphic g;
    EXPECT_EQ(g.IsValidFormat(s), c.valid) << c.at << " " << int(c.value);
    // The check must leave the stream where it found it, so a loader can read the header again.
    EXPECT_EQ(s.Position(), 0);
  }
  std::vector<uint8_t> h = pcxHeader(4, 4, 1, 1, 2);
  // 127 bytes is one short of the 128-byte header.
  TMemoryStream shortStream(h.data(), 127);
  EXPECT_FALSE(TPcxGraphic().IsValidFormat(shortStream));
}

// messageOf gives the text of the EGbmError that the call raises. Each header below passes the
// size test but breaks a rule of the reader, and every one fails with the header error.
TEST(PcxGraphic, HostileFilesRaiseTheBridgeError) {
  auto load = [](const std::vector<uint8_t>& f) {
    return messageOf<EGbmError>([&] {
      TMemoryStream s(f.data(), f.size());
      TPcxGraphic g;
      g.LoadFromStream(s);
    });
  };
  const std::string header = "gbm_read_header failed.";
  std::vector<uint8_t> f = pcxHeader(4, 4, 8, 1, 4);
  EXPECT_EQ(load(std::vector<uint8_t>(f.begin(), f.begin() + 100)), header);  // short header
  // 65535 x 65535 at 8 bits claimed by a file of 300 bytes: refused before
  // anything is allocated.
  f = pcxHeader(65535, 65535, 8, 1, 65535);
  // 128 header bytes plus 300 data bytes, far short of what 65535 x 65535 pixels would need.
  f.resize(428, 0x01);
  EXPECT_EQ(load(f), header);
  // Two 8-bit planes match neither a palette layout nor the three-plane colour layout read above.
  f = pcxHeader(4, 4, 8, 2, 4);  // two 8-bit planes
  f.resize(200);
  EXPECT_EQ(load(f), header);
  // At 8 bits, a width of 20 needs 20 bytes per line, but the header claims 10.
  f = pcxHeader(20, 4, 8, 1, 10);  // lines shorter than the width
  f.resize(400);
  EXPECT_EQ(load(f), header);
  f = pcxHeader(4, 4, 8, 1, 4);
  // Clearing byte 8 makes xmax 0 while byte 4 sets xmin to 5.
  f[8] = 0;
  f[4] = 5;  // xmax before xmin
  f.resize(200);
  EXPECT_EQ(load(f), header);

  // Data that ends early.
  TPcxGraphic src;
  // The image is cut after 2000 data bytes: the header stays whole, so the failure comes from the
  // data reader.
  src.NewImage(64, 64, ifColor256, nullptr, 0, 0);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) src.SetPaletteIndex(x, y, uint32_t((x * 31 + y * 17) % 150));
  TMemoryStream s;
  src.SaveToStream(s);
  const uint8_t* m = s.Memory();
  EXPECT_EQ(load(std::vector<uint8_t>(m, m + 128 + 2000)), "gbm_read_data failed.");
}

// Reading and writing each call the callback with the graphic as sender; the percentages must
// start at 0, end at 100 and never go down, with at least one report between.
TEST(PcxGraphic, ReadAndWriteReportZeroFirstAndHundredLast) {
  for (bool reading : {false, true}) {
    TPcxGraphic g;
    g.NewImage(10, 40, ifRgb24, nullptr, 0, 0);
    TMemoryStream s;
    g.SaveToStream(s);
    std::vector<int> seen;
    g.OnReadWriteProgress = [&](void* sender, uint8_t pct) {
      EXPECT_EQ(sender, &g);
      seen.push_back(pct);
    };
    s.SetPosition(0);
    if (reading)
      g.LoadFromStream(s);
    else
      g.SaveToStream(s);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 100);
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i - 1], seen[i]);
  }
}

// A graphic without NewImage has nothing to encode: the save fails and leaves the stream empty.
TEST(PcxGraphic, EmptyImageIsNotWritten) {
  TPcxGraphic g;
  TMemoryStream s;
  EXPECT_EQ(messageOf<EGbmError>([&] { g.SaveToStream(s); }), "gbm_write failed.");
  EXPECT_EQ(s.Size(), 0);
}

// --- DCX ---------------------------------------------------------------------

class DcxContainer : public ::testing::Test {
 protected:
  // Three pages of different formats, sizes (5x4, 8x5, 11x6) and resolutions (100 to 102 dpi).
  // SaveToStream starts the container and each AppendToStream adds a page behind it.
  void SetUp() override {
    const TImageFormat formats[3] = {ifRgb24, ifColor256, ifBlackWhite};
    for (int i = 0; i < 3; ++i) {
      pages[i].NewImage(5 + i * 3, 4 + i, formats[i], nullptr, uint16_t(100 + i), uint16_t(100 + i));
      fillPattern(pages[i], i);
    }
    pages[0].SaveToStream(stream);
    ends[0] = stream.Size();
    pages[1].AppendToStream(stream);
    ends[1] = stream.Size();
    pages[2].AppendToStream(stream);
  }
  TDcxGraphic pages[3];
  // The stream sizes after the first and second page, which must equal the offsets at which pages
  // 2 and 3 start.
  int64_t ends[2] = {};
  TMemoryStream stream;
};

TEST_F(DcxContainer, SaveAndTwoAppendsGiveThreePages) {
  // The signature is followed by 1024 four-byte slots (4 + 1024 x 4 = 4100), so page 1 starts at
  // 4100, each later slot holds the start of the next page, and a 0 slot ends the list.
  EXPECT_EQ(slot(stream, 0), DcxSignature);
  EXPECT_EQ(slot(stream, 4), 4100u);
  EXPECT_EQ(slot(stream, 8), uint32_t(ends[0]));
  EXPECT_EQ(slot(stream, 12), uint32_t(ends[1]));
  EXPECT_EQ(slot(stream, 16), 0u);
  for (size_t at = 20; at < 4100; at += 4) ASSERT_EQ(slot(stream, at), 0u) << at;

  TDcxGraphic reader;
  stream.SetPosition(0);
  EXPECT_EQ(reader.ImageCount(stream), 3);
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    stream.SetPosition(0);
    reader.LoadFrame(stream, i);
    EXPECT_TRUE(samePixels(reader, pages[i - 1]));
    // Page i was made with 100 + (i - 1) dpi.
    EXPECT_EQ(reader.XDpi(), 99 + i);
  }
  // Frames count from 1, so 0, 4 (past the third page) and 1024 are all rejected.
  for (int bad : {0, 4, 1024}) {
    stream.SetPosition(0);
    EXPECT_EQ(messageOf<EDcxError>([&] { reader.LoadFrame(stream, bad); }), "The DCX file header is not valid")
        << bad;
  }
}

TEST_F(DcxContainer, LoadAllFramesReadsEveryPage) {
  TDcxGraphic all;
  // With LoadAllFrames every page is kept; the graphic itself shows page 1, and Frames takes the
  // same 1-based numbers.
  all.LoadAllFrames = true;
  stream.SetPosition(0);
  all.LoadFromStream(stream);
  ASSERT_EQ(all.FrameCount(), 3);
  EXPECT_EQ(all.CurrentFrame(), 1);
  EXPECT_TRUE(samePixels(all, pages[0]));
  EXPECT_TRUE(samePixels(*all.Frames(3), pages[2]));

  TDcxGraphic second;
  // FrameIndex picks the single page that LoadFromStream reads.
  second.FrameIndex = 2;
  stream.SetPosition(0);
  second.LoadFromStream(stream);
  EXPECT_TRUE(samePixels(second, pages[1]));
}

TEST_F(DcxContainer, FailedAppendsLeaveTheContainerAsItWas) {
  const std::vector<uint8_t> before = stream.Bytes();
  // The empty page fails while encoding, with EGbmError, and the container bytes must stay as they
  // were.
  TDcxGraphic empty;  // nothing to encode
  EXPECT_THROW(empty.AppendToStream(stream), EGbmError);
  EXPECT_EQ(stream.Bytes(), before);

  TMemoryStream notDcx;
  // The qualified call writes a plain PCX without the DCX table, so appending to it must fail on
  // the missing signature.
  pages[0].TPcxGraphic::SaveToStream(notDcx);
  const std::vector<uint8_t> pcx = notDcx.Bytes();
  EXPECT_EQ(messageOf<EDcxError>([&] { pages[1].AppendToStream(notDcx); }), "The DCX file header is not valid");
  EXPECT_EQ(notDcx.Bytes(), pcx);
}

TEST(DcxGraphic, TheThousandTwentyFourthPageDoesNotFit) {
  TDcxGraphic page;
  page.NewImage(1, 1, ifBlackWhite, nullptr, 0, 0);
  TMemoryStream s;
  // The first append into the empty stream starts the container, so 1023 appends give 1023 pages.
  for (int i = 0; i < 1023; ++i) page.AppendToStream(s);
  s.SetPosition(0);
  EXPECT_EQ(page.ImageCount(s), 1023);
  const std::vector<uint8_t> before = s.Bytes();
  // 1023 pages take 1023 of the 1024 slots, and the last slot must stay 0 to end the list, so a
  // further page has no room.
  EXPECT_EQ(messageOf<EDcxError>([&] { page.AppendToStream(s); }), "The DCX file header is full");
  EXPECT_EQ(s.Bytes(), before);
  s.SetPosition(0);
  page.LoadFrame(s, 1023);
  EXPECT_EQ(page.Width(), 1);
}

TEST(DcxGraphic, AnAppendNeverWritesIntoTheFirstPage) {
  // A short table: the first page starts right behind slot 1's zero (at 12)
  // plus a gap of Gap bytes. The new slot and the 0 behind it take bytes 8 to
  // 15, so they fit only when the page starts at 16 or later.
  TDcxGraphic page;
  page.NewImage(2, 2, ifRgb24, nullptr, 0, 0);
  TMemoryStream pcx;
  page.TPcxGraphic::SaveToStream(pcx);
  for (int gap : {2, 4}) {
    SCOPED_TRACE(gap);
    std::vector<uint8_t> bytes(size_t(12 + gap), 0);
    // The hand-made table has one slot, holding the offset of the page, followed by gap zero
    // bytes; the first of them closes the list.
    const uint32_t first = uint32_t(12 + gap);
    std::memcpy(bytes.data(), &DcxSignature, 4);
    std::memcpy(bytes.data() + 4, &first, 4);
    bytes.insert(bytes.end(), pcx.Bytes().begin(), pcx.Bytes().end());
    TMemoryStream s(bytes.data(), bytes.size());
    // With gap 2 the page starts at 14, inside bytes 8 to 15 that the new slot and its closing 0
    // need, so the append is refused.
    if (gap == 2) {
      EXPECT_EQ(messageOf<EDcxError>([&] { page.AppendToStream(s); }), "The DCX file header is full");
      EXPECT_EQ(s.Bytes(), bytes);  // byte for byte as it was
    } else {
      page.AppendToStream(s);
      s.SetPosition(0);
      EXPECT_EQ(TDcxGraphic().ImageCount(s), 2);
      // With gap 4 the page starts at 16, so both slots fit and the first page stays byte for byte
      // at its offset.
      EXPECT_TRUE(std::equal(pcx.Bytes().begin(), pcx.Bytes().end(), s.Bytes().begin() + first));
    }
  }
}

TEST(DcxGraphic, BrokenContainersRaiseTheContainerError) {
  const std::string notValid = "The DCX file header is not valid";
  auto loadFirst = [](std::vector<uint8_t> bytes) {
    return messageOf<EDcxError>([&] {
      TMemoryStream s(bytes.data(), bytes.size());
      TDcxGraphic g;
      g.LoadFromStream(s);
    });
  };
  auto count = [](std::vector<uint8_t> bytes) {
    return messageOf<EDcxError>([&] {
      TMemoryStream s(bytes.data(), bytes.size());
      TDcxGraphic().ImageCount(s);
    });
  };
  TDcxGraphic page;
  page.NewImage(3, 3, ifRgb24, nullptr, 0, 0);
  TMemoryStream good;
  page.SaveToStream(good);
  const std::vector<uint8_t> base = good.Bytes();

  std::vector<uint8_t> b = base;
  b[0] ^= 1;  // signature
  EXPECT_EQ(loadFirst(b), notValid);
  EXPECT_EQ(count(b), notValid);
  // Two bytes, fewer than the four of the signature.
  EXPECT_EQ(loadFirst({0xB1, 0x68}), notValid);  // too short for the signature
  b = base;
  // Six bytes keep the signature but only half of the first slot.
  b.resize(6);  // table cut short
  EXPECT_EQ(count(b), notValid);
  b = base;
  // A zero first slot ends the list before any page.
  b[4] = b[5] = b[6] = b[7] = 0;  // no first page
  EXPECT_EQ(loadFirst(b), notValid);
  b = base;
  // In a one-page file slot 2 is the closing 0; setting it makes page 1 end at 65535, past the
  // stream.
  b[8] = 0xFF;  // page 1 ends beyond the stream
  b[9] = 0xFF;
  EXPECT_EQ(loadFirst(b), notValid);
  b = base;
  // A slot of 16 would end page 1 before its start at 4100.
  b[8] = 0x10;  // page 1 ends before it starts
  EXPECT_EQ(loadFirst(b), notValid);
  b = base;
  // The first slot is 4100, bytes 04 10 00 00; the two 0xFF bytes move that start far past the
  // stream.
  b[5] = 0xFF;  // page 1 starts beyond the stream
  b[6] = 0xFF;
  EXPECT_EQ(loadFirst(b), notValid);
  b = base;
  // Bytes 0x04 0x10 make slot 2 hold 4100, the start of page 1 itself.
  b[8] = 0x04;  // page 2 would start where page 1 does
  b[9] = 0x10;
  EXPECT_EQ(messageOf<EDcxError>([&] {
              TMemoryStream s(b.data(), b.size());
              TDcxGraphic().LoadFrame(s, 2);
            }),
            notValid);
  b = base;
  // Every slot from 4 to 4096 becomes nonzero, so no 0 ends the table.
  for (size_t at = 4; at < 4100; at += 4) b[at] = 1;  // a table without its closing 0
  EXPECT_EQ(count(b), notValid);

  TMemoryStream sig;
  // An empty stream has no signature; a good one passes and keeps its position at 0.
  EXPECT_FALSE(TDcxGraphic().IsValidFormat(sig));
  good.SetPosition(0);
  EXPECT_TRUE(TDcxGraphic().IsValidFormat(good));
  EXPECT_EQ(good.Position(), 0);
}
