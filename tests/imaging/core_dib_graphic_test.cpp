/*
 * Tests TDibGraphic, a bottom-up bitmap with a Windows-style info header and optional palette,
 * across its formats. The tests check row padding and memory layout, the exact bytes a pixel write
 * lands in, fills, the conversion between dpi and pixels per metre, error texts, the byte cap in
 * NewImage, palette clamping, copying between graphics and release. messageOf is compared with the
 * expected text of the named exception type, and the last test makes and fills images on four
 * threads at once.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "imaging/core/dib_graphic.h"
#include "imaging/core/library.h"
#include "tests/imaging/imaging_test_support.h"

namespace {

// Row size is the bits of one row rounded up to a multiple of 4 bytes: 33 pixels at 1 bit need 5
// bytes, padded to 8; 9 at 4 bits need 5, padded to 8; 5 at 24 bits need 15, padded to 16; 4 at 24
// bits are 12, already aligned.
TEST(CoreDibGraphic, RowSizeAndBottomUpLayout) {
  struct Case {
    TImageFormat format;
    int width;
    int rowSize;
  };
  const Case cases[] = {{ifBlackWhite, 3, 4}, {ifBlackWhite, 33, 8}, {ifGray16, 3, 4},
                        {ifColor16, 9, 8},    {ifGray256, 5, 8},     {ifRgb24, 5, 16},
                        {ifRgb24, 4, 12},     {ifColor256, 4, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(ImageFormatName(c.format));
    TDibGraphic g;
    g.NewImage(c.width, 10, c.format, nullptr, 0, 0);
    EXPECT_EQ(g.RowSize(), c.rowSize);
    EXPECT_EQ(g.RowSize(), DibRowSize(c.width, BitsPerPixel(c.format)));
    // Rows are stored bottom-up, so row y starts at (height - 1 - y) times the row size: row 0 at
    // 9 rows in, row 9 at the start.
    EXPECT_EQ(g.ScanLine(0), g.Bits() + 9 * c.rowSize);  // top row is last in memory
    EXPECT_EQ(g.ScanLine(9), g.Bits());
    const TBitmapInfoHeader& h = g.BitmapInfo().bmiHeader;
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, c.width);
    EXPECT_EQ(h.biHeight, 10);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, BitsPerPixel(c.format));
    // biSizeImage counts the padded rows, 10 times the row size, and biClrUsed the entries of the
    // format's palette.
    EXPECT_EQ(h.biSizeImage, uint32_t(10 * c.rowSize));
    EXPECT_EQ(h.biClrUsed, uint32_t(PaletteEntriesOfFormat(c.format)));
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < c.width; ++x) ASSERT_EQ(g.GetPixel(x, y), 0u);  // black, zero-filled
  }
}

TEST(CoreDibGraphic, PixelAccessInEveryFormat) {
  // Writing a pixel and the exact bytes it lands in.
  TDibGraphic bw;
  bw.NewImage(10, 2, ifBlackWhite, nullptr, 0, 0);
  bw.SetPaletteIndex(0, 0, 1);
  bw.SetPaletteIndex(9, 0, 7);  // any value > 0 sets the bit
  EXPECT_EQ(bw.ScanLine(0)[0], 0x80);
  EXPECT_EQ(bw.ScanLine(0)[1], 0x40);
  bw.SetPaletteIndex(0, 0, 0);
  EXPECT_EQ(bw.ScanLine(0)[0], 0x00);
  // SetPixel on a palette image stores the index of the chosen entry; light gray 0xF0F0F0 becomes
  // index 1, which reads back as white.
  bw.SetPixel(3, 1, 0x00F0F0F0);
  EXPECT_EQ(bw.GetPaletteIndex(3, 1), 1u);
  EXPECT_EQ(bw.GetPixel(3, 1), 0x00FFFFFFu);

  TDibGraphic g16;
  g16.NewImage(3, 2, ifGray16, nullptr, 0, 0);
  // Four-bit pixels put even x in the high nibble and odd x in the low one, so indices A and 5
  // make the byte 0xA5.
  g16.SetPaletteIndex(0, 1, 0xA);
  g16.SetPaletteIndex(1, 1, 0x5);
  EXPECT_EQ(g16.ScanLine(1)[0], 0xA5);
  g16.SetPaletteIndex(0, 1, 0x3);  // the other nibble stays
  EXPECT_EQ(g16.ScanLine(1)[0], 0x35);
  // Mid gray picks index 8 of the 16 grays, whose colour is 8 times 0x11 in each channel,
  // 0x888888.
  g16.SetPixel(2, 0, 0x00808080);
  EXPECT_EQ(g16.GetPaletteIndex(2, 0), 8u);
  EXPECT_EQ(g16.GetPixel(2, 0), 0x00888888u);

  TDibGraphic c256;
  c256.NewImage(4, 1, ifColor256, nullptr, 0, 0);
  c256.SetPaletteIndex(2, 0, 0x1FF);  // the low byte
  EXPECT_EQ(c256.ScanLine(0)[2], 0xFF);
  c256.SetPixel(1, 0, 0x00FF0000);
  EXPECT_EQ(c256.GetPixel(1, 0), 0x00FF0000u);
  EXPECT_EQ(c256.GetPaletteIndex(1, 0), 40u);  // the VGA palette's pure red

  TDibGraphic rgb;
  rgb.NewImage(2, 2, ifRgb24, nullptr, 0, 0);
  // 24-bit pixels are stored blue, green, red, so pure red lands in the third byte of the pixel at
  // x = 1, three bytes into the row.
  rgb.SetPixel(1, 0, 0xAAFF0000);  // the top byte is ignored
  const uint8_t* p = rgb.ScanLine(0) + 3;
  EXPECT_EQ(p[0], 0x00);
  EXPECT_EQ(p[1], 0x00);
  EXPECT_EQ(p[2], 0xFF);
  EXPECT_EQ(rgb.GetPixel(1, 0), 0x00FF0000u);
  // A true-colour image has no palette, so both index calls throw.
  EXPECT_EQ(messageOf<EDozazaruError>([&] { rgb.GetPaletteIndex(0, 0); }),
            "The image does not have a palette");
  EXPECT_EQ(messageOf<EDozazaruError>([&] { rgb.SetPaletteIndex(0, 0, 1); }),
            "The image does not have a palette");
}

TEST(CoreDibGraphic, FillWithConvertsOnceAndCopiesRows) {
  TDibGraphic g;
  g.FillWith(0x123456);  // empty: nothing
  EXPECT_TRUE(g.Empty());
  g.NewImage(5, 4, ifRgb24, nullptr, 0, 0);
  g.FillWith(0x00112233);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) ASSERT_EQ(g.GetPixel(x, y), 0x00112233u);
  TDibGraphic gray;
  gray.NewImage(7, 3, ifGray16, nullptr, 0, 0);
  // White on 16 grays is index 15; 7 pixels fill 3.5 bytes, so byte 3 holds 0xF in its high nibble
  // and the padding nibble.
  gray.FillWith(0x00FFFFFF);
  EXPECT_EQ(gray.GetPaletteIndex(6, 2), 15u);
  EXPECT_EQ(gray.ScanLine(2)[3], 0xF0);  // padding nibble of the odd width stays 0
}

TEST(CoreDibGraphic, ResolutionRoundTrip) {
  TDibGraphic g;
  g.NewImage(2, 2, ifRgb24, nullptr, 0, 0);
  EXPECT_EQ(g.XDpi(), 96);  // 0 takes the screen's
  // 96 dpi is stored as 3780 pixels per metre: 96 / 0.0254 is about 3779.5, rounded to 3780.
  EXPECT_EQ(g.BitmapInfo().bmiHeader.biXPelsPerMeter, 3780);
  const struct {
    uint16_t dpi;
    int32_t ppm;
  } cases[] = {{72, 2835}, {96, 3780}, {300, 11811}, {1, 39}, {65535, 2580118}};
  for (const auto& c : cases) {
    g.SetXDpi(c.dpi);
    g.SetYDpi(c.dpi);
    EXPECT_EQ(g.BitmapInfo().bmiHeader.biXPelsPerMeter, c.ppm);
    EXPECT_EQ(g.XDpi(), c.dpi);
    EXPECT_EQ(g.YDpi(), c.dpi);
  }
  g.NewImage(2, 2, ifRgb24, nullptr, 300, 72);
  EXPECT_EQ(g.XDpi(), 300);
  EXPECT_EQ(g.YDpi(), 72);

  // A resolution of 0 stays 0 through AssignImage.
  g.SetXDpi(0);
  g.SetYDpi(0);
  TDibGraphic copy;
  copy.AssignImage(g);
  EXPECT_EQ(copy.XDpi(), 0);
  EXPECT_EQ(copy.YDpi(), 0);
}

TEST(CoreDibGraphic, ErrorsAndTheirMessages) {
  TDibGraphic g;
  EXPECT_EQ(messageOf<EDozazaruError>([&] { g.SetWidth(5); }),
            "Dimensions must be change with the NewImage method");
  EXPECT_EQ(messageOf<EDozazaruError>([&] { g.SetHeight(5); }),
            "Dimensions must be change with the NewImage method");
  // Format 6 lies past the six formats the thread test cycles through; the failed NewImage leaves
  // g empty.
  EXPECT_EQ(messageOf<EDozazaruError>(
                [&] { g.NewImage(2, 2, static_cast<TImageFormat>(6), nullptr, 0, 0); }),
            "Internal error: Invalid image format");
  EXPECT_TRUE(g.Empty());
  EXPECT_EQ(messageOf<EDozazaruError>([] { BitsPerPixel(static_cast<TImageFormat>(9)); }),
            "Internal error: Invalid image format");
  EXPECT_EQ(messageOf<EDozazaruError>([] { BitCountToImageFormat(16); }), "Unsupported bit count");
  EXPECT_EQ(messageOf<EDozazaruError>([&] { g.AppendToStream(*std::make_unique<TMemoryStream>()); }),
            "The TDibGraphic format does not support multiple images");
  // Checks the run-time class name the exception reports besides its C++ type.
  try {
    g.SetWidth(1);
  } catch (const Exception& e) {
    EXPECT_STREQ(e.ClassName(), "EDozazaruError");
  }
  EXPECT_EQ(BitCountToImageFormat(1), ifBlackWhite);
  EXPECT_EQ(BitCountToImageFormat(4), ifColor16);
  EXPECT_EQ(BitCountToImageFormat(8), ifColor256);
  EXPECT_EQ(BitCountToImageFormat(24), ifRgb24);
  EXPECT_STREQ(ImageFormatName(ifGray16), "16 shades of gray");
  EXPECT_STREQ(ImageFormatName(ifRgb24), "True color");
  EXPECT_STREQ(ImageFormatName(static_cast<TImageFormat>(6)), "");
}

TEST(CoreDibGraphic, NewImageCapRefusesHugeImages) {
  TDibGraphic g;
  g.NewImage(4, 4, ifRgb24, nullptr, 0, 0);
  // 64-bit arithmetic: 2^31-1 x 2^31-1 at 24 bits would overflow 32 bits.
  EXPECT_EQ(messageOf<EOutOfResources>([&] { g.NewImage(INT32_MAX, INT32_MAX, ifRgb24, nullptr, 0, 0); }),
            "Out of resources");
  EXPECT_TRUE(g.Empty());
  EXPECT_EQ(g.Width(), 0);
  // A zero width or a negative height is refused with the same exception as a too-large image.
  EXPECT_EQ(messageOf<EOutOfResources>([&] { g.NewImage(0, 5, ifRgb24, nullptr, 0, 0); }),
            "Out of resources");
  EXPECT_EQ(messageOf<EOutOfResources>([&] { g.NewImage(5, -1, ifGray256, nullptr, 0, 0); }),
            "Out of resources");
  // 1 GiB default: 32768 x 32768 at 8 bits is exactly 1 GiB and allowed by the
  // rule; one more row is not.
  EXPECT_EQ(MaxImageBytes(), DefaultMaxImageBytes);
  // 32768 by 32769 at 8 bits is one row of 32768 bytes more than 1 GiB, so the cap refuses it.
  EXPECT_EQ(messageOf<EOutOfResources>([&] { g.NewImage(32768, 32769, ifGray256, nullptr, 0, 0); }),
            "Out of resources");
  // With a cap of 1000 bytes, 100 pixels at 8 bits make a row of 100 bytes: 11 rows are 1100 and
  // refused, 10 rows are exactly 1000 and allowed.
  SetMaxImageBytes(1000);
  EXPECT_THROW(g.NewImage(100, 11, ifGray256, nullptr, 0, 0), EOutOfResources);
  g.NewImage(100, 10, ifGray256, nullptr, 0, 0);
  EXPECT_EQ(g.Width(), 100);
  // The cap is global, so it is put back for the tests that follow.
  SetMaxImageBytes(DefaultMaxImageBytes);
}

TEST(CoreDibGraphic, PaletteArgumentIsClampedToTheFormat) {
  TMaxLogPalette p = *GetDefaultPalette(ifColor256);
  p.palNumEntries = 40000;  // hostile count
  TDibGraphic g;
  // The 40000-entry count is cut to the format's 256 entries.
  g.NewImage(2, 2, ifColor256, &p, 0, 0);
  EXPECT_EQ(g.LogPalette()->palNumEntries, 256);
  EXPECT_EQ(g.BitmapInfo().bmiHeader.biClrUsed, 256u);
  // The same palette on a black-and-white image keeps only 2 entries, clears the rest and sets
  // palVersion 0x300.
  g.NewImage(2, 2, ifBlackWhite, &p, 0, 0);
  EXPECT_EQ(g.LogPalette()->palNumEntries, 2);
  EXPECT_EQ(g.LogPalette()->palPalEntry[2].peRed, 0);  // the rest is cleared
  EXPECT_EQ(g.LogPalette()->palVersion, 0x300);

  // Making an image again with its own palette keeps that palette.
  TMaxLogPalette custom{};
  custom.palNumEntries = 2;
  custom.palPalEntry[0] = {10, 20, 30, 0};
  custom.palPalEntry[1] = {200, 100, 50, 0};
  g.NewImage(3, 3, ifBlackWhite, &custom, 0, 0);
  // Passes the graphic's own palette back in; its colours must survive NewImage replacing the
  // palette.
  g.NewImage(4, 4, ifBlackWhite, g.LogPalette(), 0, 0);
  EXPECT_EQ(g.LogPalette()->palPalEntry[1].peRed, 200);
  EXPECT_EQ(g.BitmapInfo().bmiColors[1].rgbBlue, 50);
  // Pixel 0,0 holds index 0, whose entry 10, 20, 30 reads back as red in the high byte, 0x0A141E.
  EXPECT_EQ(g.GetPixel(0, 0), 0x000A141Eu);

  TMaxLogPalette noEntries{};
  g.NewImage(2, 2, ifGray16, &noEntries, 0, 0);  // taken as no palette
  EXPECT_EQ(g.LogPalette()->palNumEntries, 16);
  EXPECT_EQ(g.BitmapInfo().bmiHeader.biClrUsed, 16u);

  g.NewImage(2, 2, ifRgb24, &custom, 0, 0);  // true colour takes no palette
  EXPECT_EQ(g.LogPalette()->palNumEntries, 0);
  EXPECT_EQ(g.PaletteConverter(), nullptr);
  EXPECT_EQ(g.PaletteHandle(), 0u);
}

// AssignImage copies size, format, pixels, both resolutions and FrameDelay.
TEST(CoreDibGraphic, AssignImageAndAssign) {
  TDibGraphic src;
  src.NewImage(3, 2, ifGray16, nullptr, 150, 0);
  src.SetPaletteIndex(2, 1, 9);
  src.FrameDelay = 75;
  TDibGraphic dst;
  dst.AssignImage(src);
  EXPECT_EQ(dst.Width(), 3);
  EXPECT_EQ(dst.ImageFormat(), ifGray16);
  EXPECT_EQ(dst.GetPaletteIndex(2, 1), 9u);
  EXPECT_EQ(dst.XDpi(), 150);
  EXPECT_EQ(dst.YDpi(), 96);  // the source's (made with 0) screen value
  EXPECT_EQ(dst.FrameDelay, 75);

  // An empty source leaves the picture as it was.
  TDibGraphic empty;
  dst.AssignImage(empty);
  EXPECT_EQ(dst.Width(), 3);
  dst.Assign(&empty);
  EXPECT_EQ(dst.Width(), 3);
  // Unlike an empty source, Assign(nullptr) empties the picture and zeros its resolution.
  dst.Assign(nullptr);
  EXPECT_TRUE(dst.Empty());
  EXPECT_EQ(dst.Height(), 0);
  EXPECT_EQ(dst.XDpi(), 0);

  src.AssignTo(&dst);
  EXPECT_EQ(dst.GetPaletteIndex(2, 1), 9u);
}

// ReleaseImage drops the pixels, size and resolution and the palette converter, but format and
// palette entries stay.
TEST(CoreDibGraphic, ReleaseImageKeepsFormatAndPalette) {
  TDibGraphic g;
  g.NewImage(3, 3, ifColor16, nullptr, 72, 72);
  g.ReleaseImage();
  EXPECT_TRUE(g.Empty());
  EXPECT_EQ(g.Width(), 0);
  EXPECT_EQ(g.XDpi(), 0);
  EXPECT_EQ(g.ImageFormat(), ifColor16);
  EXPECT_EQ(g.LogPalette()->palNumEntries, 16);
  EXPECT_EQ(g.PaletteConverter(), nullptr);
}

TEST(CoreDibGraphic, SharedRoutines) {
  EXPECT_EQ(MakeColor(0x12, 0x34, 0x56), 0x00123456u);
  // ColorToColorRef drops the top byte and swaps red and blue, so 0xFF123456 becomes 0x563412.
  EXPECT_EQ(ColorToColorRef(0xFF123456), 0x00563412u);
  uint8_t row[7] = {1, 2, 3, 4, 5, 6, 7};
  // SwapRedBlue swaps bytes 0 and 2 of each whole 3-byte pixel; of 7 bytes, two pixels are swapped
  // and the last byte stays.
  SwapRedBlue(row, 7);
  const uint8_t expected[7] = {3, 2, 1, 6, 5, 4, 7};
  EXPECT_EQ(std::memcmp(row, expected, 7), 0);
  EXPECT_DOUBLE_EQ(ScreenGamma, 2.0);
}

// Four threads each make 20 images, cycling through the six formats by (t + i) % 6; each thread
// writes only its own sums slot, and white must read back as white in every format.
TEST(CoreDibGraphic, WorkerThreadsMakeAndFreeImages) {
  std::vector<std::thread> threads;
  std::vector<int> sums(4);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, &sums] {
      for (int i = 0; i < 20; ++i) {
        TDibGraphic g;
        g.NewImage(16, 16, static_cast<TImageFormat>((t + i) % 6), nullptr, 0, 0);
        g.FillWith(0x00FFFFFF);
        sums[t] += g.GetPixel(15, 15) == 0x00FFFFFF;
      }
    });
  for (auto& th : threads) th.join();
  for (int s : sums) EXPECT_EQ(s, 20);
}

}  // namespace
