// TPpmGraphic: reading the six variants, writing them byte for byte, round
// trips for every pixel format, and hostile or short input.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "imaging/core/library.h"
#include "imaging/core/stream.h"
#include "imaging/formats/pnm_graphic.h"

namespace {

std::string save(TPpmGraphic& g) {
  TMemoryStream s;
  g.SaveToStream(s);
  return std::string(reinterpret_cast<const char*>(s.Memory()), size_t(s.Size()));
}

void load(TPpmGraphic& g, const std::string& data) {
  TMemoryStream s(data.data(), data.size());
  g.LoadFromStream(s);
}

std::string notValidMessage(const std::string& data) {
  TPpmGraphic g;
  try {
    load(g, data);
  } catch (const EDozazaruError& e) {
    return e.Message();
  }
  return "(loaded)";
}

// Every pixel as 0x00RRGGBB, top row first.
std::vector<uint32_t> pixels(const TDibGraphic& g) {
  std::vector<uint32_t> v;
  for (int y = 0; y < g.Height(); ++y)
    for (int x = 0; x < g.Width(); ++x) v.push_back(g.GetPixel(x, y));
  return v;
}

uint32_t gray(int v) { return MakeColor(uint8_t(v), uint8_t(v), uint8_t(v)); }

}  // namespace

TEST(PpmRead, PlainVariants) {
  TPpmGraphic g;
  load(g, "P1\n# a comment\n3 2\n1 0 1\n0 1 0");
  EXPECT_FALSE(g.BinaryEncoding);
  ASSERT_EQ(g.ImageFormat(), ifBlackWhite);
  EXPECT_EQ(pixels(g), (std::vector<uint32_t>{0, 0xFFFFFF, 0, 0xFFFFFF, 0, 0xFFFFFF}));
  EXPECT_EQ(g.GetPaletteIndex(0, 0), 0u);  // 1 is black, index 0

  // Bits of a plain bitmap need no white space between them.
  TPpmGraphic packed;
  load(packed, "P1 3 2 101\n010\n");
  EXPECT_EQ(pixels(packed), pixels(g));

  // Comments between header numbers, carriage returns, stray characters;
  // the maximum value is not applied: 15 of 15 stays gray 15.
  load(g, "P2\r# c1\r3 # c2\r1\r15\r15 x 0 -7");
  ASSERT_EQ(g.ImageFormat(), ifGray256);
  EXPECT_EQ(pixels(g), (std::vector<uint32_t>{gray(15), gray(0), gray(7)}));

  // The last number may end the data without any character after it.
  load(g, "P3 2 1 255 255 0 0 1 2 3");
  ASSERT_EQ(g.ImageFormat(), ifRgb24);
  EXPECT_EQ(pixels(g), (std::vector<uint32_t>{0xFF0000, 0x010203}));
}

TEST(PpmRead, RawVariants) {
  TPpmGraphic g;
  // A 10-pixel row takes two bytes; the rest of the second byte is padding.
  load(g, std::string("P4\n10 2\n\xA0\x7F\x00\x40", 12));
  EXPECT_TRUE(g.BinaryEncoding);
  ASSERT_EQ(g.ImageFormat(), ifBlackWhite);
  ASSERT_EQ(g.Width(), 10);
  const std::vector<uint32_t> px = pixels(g);
  const uint32_t B = 0, W = 0xFFFFFF;
  EXPECT_EQ(px, (std::vector<uint32_t>{B, W, B, W, W, W, W, W, W, B,  //
                                       W, W, W, W, W, W, W, W, W, B}));

  // Exactly one white-space character ends the header; "#" in the raster is data.
  load(g, std::string("P5 3 1 255\n#\n\x20", 14));
  EXPECT_EQ(pixels(g), (std::vector<uint32_t>{gray(0x23), gray(10), gray(0x20)}));

  // A comment directly after the maximum value serves as its separator.
  load(g, std::string("P6 1 1 255# rgb\n\x01\x02\x03", 19));
  EXPECT_EQ(pixels(g), (std::vector<uint32_t>{0x010203}));
}

TEST(PpmRead, SamplesAbove8BitsAreScaled) {
  TPpmGraphic g;
  load(g, std::string("P5 3 1 65535\n\xFF\xFF\x80\x00\x00\x01", 19));
  EXPECT_EQ(pixels(g), (std::vector<uint32_t>{gray(255), gray(128), gray(0)}));
  load(g, "P3 1 1 1023 1023 0 512");
  EXPECT_EQ(pixels(g), (std::vector<uint32_t>{MakeColor(255, 0, 128)}));
  // A raw sample wider than 16 bits does not exist.
  EXPECT_EQ(notValidMessage(std::string("P5 1 1 70000\n\x01\x02\x03", 16)), "Not a valid PPM file");
}

TEST(PpmRead, BadAndShortDataRaise) {
  const std::string cases[] = {
      "",
      "P0 1 1 0",
      "P7 1 1 0",
      "X1 1 1 0",
      "p1 1 1 0",
      "P2 2 1 255 7",                             // one number short
      "P3 1 1 255 1 2",                           // one number short
      "P1 2 2 1 0 1",                             // one bit short
      std::string("P5 2 1 255\n\x01", 12),        // one byte short: no line feed stands in for it
      std::string("P6 1 1 255\n\x01\x02", 13),    //
      std::string("P4 9 1\n\xFF", 8),             // second byte of the row missing
      "P2 0 5 255\n",                             // no pixels
      "P6 100000 100000 255\nabc",                // far more than the data holds
      "P3 4294967296 99999999999999 255 1 2 3",   // saturates, never wraps into a small size
      "P2 1",                                     // header ends early
  };
  for (const std::string& c : cases) EXPECT_EQ(notValidMessage(c), "Not a valid PPM file") << c;
}

TEST(PpmRead, WrongMagicLeavesTheGraphicAsItWas) {
  TPpmGraphic g;
  load(g, "P5 2 1 255\n\x10\x20");
  ASSERT_TRUE(g.BinaryEncoding);
  EXPECT_THROW(load(g, "P9 1 1"), EDozazaruError);
  EXPECT_TRUE(g.BinaryEncoding);
  EXPECT_EQ(g.Width(), 2);
  EXPECT_EQ(g.GetPixel(1, 0), gray(0x20));
}

TEST(PpmRead, ReadsFromTheStreamsPosition) {
  const std::string data = "junk!P2 1 1 255 99";
  TMemoryStream s(data.data(), data.size());
  s.SetPosition(5);
  TPpmGraphic g;
  g.LoadFromStream(s);
  EXPECT_EQ(g.GetPixel(0, 0), gray(99));
}

TEST(PpmRead, LargeImageAcrossManyBuffers) {
  // Rows far longer than the 4096-byte buffer, raw and plain.
  const int w = 3000, h = 3;
  std::string raw = "P5 3000 3 255\n";
  std::string plain = "P2 3000 3 255\n";
  for (int i = 0; i < w * h; ++i) {
    raw.push_back(char(i * 7));
    plain += std::to_string(uint8_t(i * 7)) + ((i % 20 == 19) ? "\n" : " ");
  }
  TPpmGraphic a, b;
  load(a, raw);
  load(b, plain);
  EXPECT_EQ(pixels(a), pixels(b));
  EXPECT_EQ(a.GetPixel(w - 1, h - 1), gray(uint8_t((w * h - 1) * 7)));
}

TEST(PpmWrite, ExactBytes) {
  TPpmGraphic g;
  g.NewImage(2, 1, ifBlackWhite, nullptr, 0, 0);
  g.SetPaletteIndex(1, 0, 1);  // left black, right white
  EXPECT_EQ(save(g), "P1\n# Created By Dozazaru Image Library\n2 1\n1 0\n");

  g.BinaryEncoding = true;
  g.NewImage(10, 1, ifBlackWhite, nullptr, 0, 0);  // all black
  EXPECT_EQ(save(g), "P4\n# Created By Dozazaru Image Library\n10 1\n\xFF\xC0");

  TPpmGraphic c;
  c.NewImage(1, 1, ifRgb24, nullptr, 0, 0);
  c.SetPixel(0, 0, 0x0A0B0C);
  EXPECT_EQ(save(c), "P3\n# Created By Dozazaru Image Library\n1 1\n255\n10 11 12\n");
  c.BinaryEncoding = true;
  EXPECT_EQ(save(c), "P6\n# Created By Dozazaru Image Library\n1 1\n255\n\x0A\x0B\x0C");
}

TEST(PpmWrite, PlainLinesStayWithin69Characters) {
  TPpmGraphic g;
  g.NewImage(100, 1, ifGray256, nullptr, 0, 0);
  g.FillWith(0xFFFFFF);
  const std::string text = save(g);
  const std::string header = "P2\n# Created By Dozazaru Image Library\n100 1\n255\n";
  ASSERT_EQ(text.compare(0, header.size(), header), 0);
  std::vector<std::string> lines;
  size_t start = header.size();
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  ASSERT_EQ(lines.size(), 6u);  // 5 x 17 + 15 numbers
  for (size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 67u);
  EXPECT_EQ(lines.back().size(), 15u * 4 - 1);
  EXPECT_EQ(start, text.size());
}

TEST(PpmWrite, Gray16CarriesMultiplesOf17) {
  TPpmGraphic g;
  g.NewImage(16, 1, ifGray16, nullptr, 0, 0);
  for (int x = 0; x < 16; ++x) g.SetPaletteIndex(x, 0, uint32_t(x));
  const std::string text = save(g);
  EXPECT_NE(text.find("\n0 17 34 51 68 85 102 119 136 153 170 187 204 221 238 255\n"), std::string::npos);
}

TEST(PpmWrite, TrueColourUnderAGreymapNameStaysAPixmap) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "npl_h14_truecolour.pgm";
  TPpmGraphic g;
  g.NewImage(1, 1, ifRgb24, nullptr, 0, 0);
  g.SaveToFile(file.string());
  TPpmGraphic back;
  back.LoadFromFile(file.string());
  std::filesystem::remove(file);
  EXPECT_EQ(back.ImageFormat(), ifRgb24);
  g.BinaryEncoding = true;
  EXPECT_EQ(save(g).substr(0, 2), "P6");
}

TEST(PpmWrite, BlackAndWhiteFollowsThePaletteColours) {
  // A palette that lists white first is written as the picture shows, not inverted.
  TMaxLogPalette pal{};
  pal.palVersion = 0x300;
  pal.palNumEntries = 2;
  pal.palPalEntry[0] = {255, 255, 255, 0};
  pal.palPalEntry[1] = {0, 0, 0, 0};
  TPpmGraphic g;
  g.NewImage(2, 1, ifBlackWhite, &pal, 0, 0);
  g.SetPaletteIndex(1, 0, 1);  // left white, right black
  EXPECT_EQ(save(g), "P1\n# Created By Dozazaru Image Library\n2 1\n0 1\n");
}

TEST(PpmWrite, EmptyImageIsRefused) {
  TPpmGraphic g;
  TMemoryStream s;
  try {
    g.SaveToStream(s);
    FAIL() << "no exception";
  } catch (const EDozazaruError& e) {
    EXPECT_EQ(e.Message(), "Graphic is empty");
  }
  EXPECT_EQ(s.Size(), 0);
}

// Every pixel format in both encodings reads back as the picture it showed.
TEST(PpmRoundTrip, EveryFormatBothEncodings) {
  struct Case {
    TImageFormat format;
    TImageFormat readAs;
  };
  const Case cases[] = {{ifBlackWhite, ifBlackWhite}, {ifGray16, ifGray256}, {ifGray256, ifGray256},
                        {ifColor16, ifRgb24},         {ifColor256, ifRgb24}, {ifRgb24, ifRgb24}};
  for (const Case& c : cases) {
    for (bool binary : {false, true}) {
      SCOPED_TRACE(std::string(ImageFormatName(c.format)) + (binary ? " raw" : " plain"));
      TPpmGraphic g;
      g.NewImage(37, 5, c.format, nullptr, 0, 0);
      const int entries = PaletteEntriesOfFormat(c.format);
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 37; ++x) {
          if (entries) g.SetPaletteIndex(x, y, uint32_t((x * 7 + y * 3) % entries));
          else g.SetPixel(x, y, MakeColor(uint8_t(x * 7), uint8_t(y * 50), uint8_t(x * y)));
        }
      g.BinaryEncoding = binary;
      TPpmGraphic back;
      load(back, save(g));
      EXPECT_EQ(back.BinaryEncoding, binary);
      EXPECT_EQ(back.ImageFormat(), c.readAs);
      EXPECT_EQ(pixels(back), pixels(g));
    }
  }
}

TEST(PpmRoundTrip, ARawReadWritesRawAgain) {
  TPpmGraphic g;
  load(g, "P5 1 1 255\n\x05");
  EXPECT_EQ(save(g).substr(0, 2), "P5");
  load(g, "P6 1 1 255\n\x05\x06\x07");
  g.BinaryEncoding = false;
  EXPECT_EQ(save(g).substr(0, 2), "P3");
}

TEST(PpmFormat, IsValidFormatKeepsThePosition) {
  const struct {
    std::string data;
    bool valid;
  } cases[] = {{"P1", true}, {"P6\n", true}, {"P0", false}, {"P7", false},
               {"Q3", false}, {"P", false},  {"", false}};
  for (const auto& c : cases) {
    const std::string data = "xy" + c.data;
    TMemoryStream s(data.data(), data.size());
    s.SetPosition(2);
    TPpmGraphic g;
    EXPECT_EQ(g.IsValidFormat(s), c.valid) << c.data;
    EXPECT_EQ(s.Position(), 2) << c.data;
  }
}

TEST(PpmFormat, LoadAllFramesReadsTheOneImage) {
  TPpmGraphic g;
  g.LoadAllFrames = true;
  load(g, "P2 1 1 255 9");
  EXPECT_FALSE(g.LoadAllFrames);
  EXPECT_EQ(g.FrameCount(), 0);
  EXPECT_EQ(g.GetPixel(0, 0), gray(9));
}
