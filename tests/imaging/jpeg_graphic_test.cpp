// TJpegGraphic and its codec layer: round trips, density, CMYK, the writer's
// settings, bad input and failing streams.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/core/library.h"
#include "imaging/formats/jpeg_codec.h"
#include "imaging/formats/jpeg_graphic.h"

namespace {

// Collects the encoder's output in memory.
class VectorWriter : public npl::jpeg::ByteWriter {
 public:
  std::vector<uint8_t> bytes;
  void write(const uint8_t* b, size_t n) override { bytes.insert(bytes.end(), b, b + n); }
};

// A JPEG made by the codec layer alone, with the given JFIF density.
std::vector<uint8_t> encodeGray(int w, int h, int unit, uint16_t xd, uint16_t yd) {
  // Every row is the same gray 128, passed one row per WriteRows call; Finish follows the last
  // row, and the densities go into the JFIF header unchanged.
  VectorWriter out;
  npl::jpeg::EncodeSettings s;
  s.Width = w, s.Height = h, s.Layout = npl::jpeg::RowLayout::Gray;
  s.DensityUnit = unit, s.XDensity = xd, s.YDensity = yd;
  npl::jpeg::Encoder enc(out, s);
  std::vector<uint8_t> row(static_cast<size_t>(w), 128);
  for (int y = 0; y < h; ++y) {
    const uint8_t* r = row.data();
    enc.WriteRows(&r, 1);
  }
  enc.Finish();
  return out.bytes;
}

void loadBytes(TJpegGraphic& g, const std::vector<uint8_t>& bytes) {
  TMemoryStream s(bytes.data(), bytes.size());
  g.LoadFromStream(s);
}

// A smooth picture that JPEG keeps close.
void fillSmooth(TDibGraphic& g) {
  for (int y = 0; y < g.Height(); ++y)
    for (int x = 0; x < g.Width(); ++x)
      g.SetPixel(x, y, MakeColor(uint8_t(x * 4), uint8_t(y * 4), uint8_t(128)));
}

// Largest difference of any one 8-bit channel: 0x102030 against 0x0F2035 gives max(1, 0, 5) = 5.
int maxDifference(const TDibGraphic& a, const TDibGraphic& b) {
  int worst = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) {
      const uint32_t p = a.GetPixel(x, y), q = b.GetPixel(x, y);
      for (int sh : {0, 8, 16}) worst = std::max(worst, std::abs(int((p >> sh) & 255) - int((q >> sh) & 255)));
    }
  return worst;
}

// A stream that takes Limit bytes and then refuses, or fails reading after Limit.
class FailingStream : public TMemoryStream {
 public:
  // With no data the stream starts empty, and the limit caps its Size.
  explicit FailingStream(int64_t limit) : FLimit(limit) {}
  FailingStream(const std::vector<uint8_t>& data, int64_t limit) : TMemoryStream(data.data(), data.size()), FLimit(limit) {}
  // Room is the limit less the current size, never below 0. With limit 1000, size 900 and n = 300,
  // only 100 bytes go in, and that short count is returned.
  int64_t Write(const void* b, int64_t n) override {
    const int64_t room = std::max<int64_t>(0, FLimit - Size());
    return TMemoryStream::Write(b, std::min(n, room));
  }
  // Reads are cut at the limit: at position 650 with limit 700, a 100-byte read returns 50. The
  // next read raises EReadError.
  int64_t Read(void* b, int64_t n) override {
    if (Position() >= FLimit) throw EReadError("Stream read error");
    return TMemoryStream::Read(b, std::min(n, FLimit - Position()));
  }

 private:
  int64_t FLimit;
};

}  // namespace

// The defaults are quality 80, baseline and unoptimised coding. AppendToStream raises
// EDozazaruError because JPEG holds one image.
TEST(JpegGraphic, DefaultsAndClassName) {
  TJpegGraphic g;
  EXPECT_EQ(g.SaveQuality, 80);
  EXPECT_FALSE(g.ProgressiveEncoding);
  EXPECT_FALSE(g.OptimizeCoding);
  EXPECT_STREQ(g.ClassName(), "TJpegGraphic");
  EXPECT_STREQ(g.createSame()->ClassName(), "TJpegGraphic");
  TMemoryStream s;
  try {
    g.AppendToStream(s);
    FAIL();
  } catch (const EDozazaruError& e) {
    EXPECT_STREQ(e.what(), "The TJpegGraphic format does not support multiple images");
  }
}

// Gray indices run 0 to 245 in steps of 5. At quality 95 each channel must stay within 8 of the
// source, and the format and both resolutions must survive the round trip.
TEST(JpegGraphic, RoundTripColourAndGrayKeepsPixelsFormatAndResolution) {
  for (TImageFormat f : {ifRgb24, ifGray256}) {
    TJpegGraphic src;
    src.NewImage(50, 37, f, nullptr, 300, 150);
    if (f == ifRgb24) {
      fillSmooth(src);
    } else {
      for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 50; ++x) src.SetPaletteIndex(x, y, uint32_t(x * 5));
    }
    src.SaveQuality = 95;
    std::vector<int> progress;
    src.OnReadWriteProgress = [&](void*, uint8_t p) { progress.push_back(p); };
    TMemoryStream s;
    src.SaveToStream(s);
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 100);
    s.SetPosition(0);
    TJpegGraphic back;
    back.LoadFromStream(s);
    ASSERT_EQ(back.Width(), 50);
    ASSERT_EQ(back.Height(), 37);
    EXPECT_EQ(back.ImageFormat(), f);
    EXPECT_EQ(back.XDpi(), 300);
    EXPECT_EQ(back.YDpi(), 150);
    EXPECT_LE(maxDifference(src, back), 8) << int(f);
    EXPECT_EQ(back.LastLoadWarnings(), 0);
  }
}

TEST(JpegGraphic, DensityTable) {
  struct Case { int unit; uint16_t density; int dpi; };
  // Unit 0 (aspect only) gives no resolution: the image takes the screen's 96.
  for (Case c : {Case{0, 1, 96}, Case{1, 300, 300}, Case{2, 28, 71}, Case{1, 72, 72},
                 Case{2, 65535, 96} /* 166459 dpi does not fit: unknown */}) {
    TJpegGraphic g;
    loadBytes(g, encodeGray(8, 8, c.unit, c.density, c.density));
    EXPECT_EQ(g.XDpi(), c.dpi) << "unit " << c.unit << " density " << c.density;
    EXPECT_EQ(g.YDpi(), c.dpi);
  }
  EXPECT_EQ(JpegDensityToDpi(2, 28), 71);
  EXPECT_EQ(JpegDensityToDpi(0, 300), 0);
  EXPECT_EQ(JpegDensityToDpi(2, 65535), 0);
}

TEST(JpegGraphic, WriterDensityFieldsAndCodingOptions) {
  TJpegGraphic g;
  g.NewImage(16, 16, ifRgb24, nullptr, 300, 300);
  TMemoryStream s;
  g.SaveToStream(s);
  const uint8_t* b = s.Memory();
  ASSERT_GT(s.Size(), 20);
  // FF D8, APP0 "JFIF": unit at 13, densities at 14 and 16 (big-endian).
  EXPECT_EQ(b[13], 1);
  EXPECT_EQ(b[14] * 256 + b[15], 300);
  EXPECT_EQ(b[16] * 256 + b[17], 300);
  // Looks for 0xFF followed by the code anywhere in the stream; 0xC0 starts a baseline frame and
  // 0xC2 a progressive one.
  auto hasMarker = [&](TMemoryStream& m, uint8_t code) {
    for (int64_t i = 0; i + 1 < m.Size(); ++i)
      if (m.Memory()[i] == 0xFF && m.Memory()[i + 1] == code) return true;
    return false;
  };
  EXPECT_TRUE(hasMarker(s, 0xC0));  // baseline
  EXPECT_FALSE(hasMarker(s, 0xC2));

  // An unknown resolution: unit 0 with square pixels.
  g.SetXDpi(0);
  g.SetYDpi(0);
  TMemoryStream s0;
  g.SaveToStream(s0);
  EXPECT_EQ(s0.Memory()[13], 0);
  EXPECT_EQ(s0.Memory()[14] * 256 + s0.Memory()[15], 1);
  EXPECT_EQ(s0.Memory()[16] * 256 + s0.Memory()[17], 1);

  g.ProgressiveEncoding = true;
  g.OptimizeCoding = true;
  TMemoryStream sp;
  g.SaveToStream(sp);
  EXPECT_TRUE(hasMarker(sp, 0xC2));
  sp.SetPosition(0);
  TJpegGraphic back;
  back.LoadFromStream(sp);
  EXPECT_EQ(back.Width(), 16);
}

TEST(JpegGraphic, HeaderTestLeavesPositionAndWantsJfif) {
  TJpegGraphic g;
  g.NewImage(8, 8, ifGray256, nullptr, 0, 0);
  TMemoryStream s;
  // The two leading bytes make the header test start at position 2, which it must restore.
  s.WriteBuffer("xy", 2);
  g.SaveToStream(s);
  s.SetPosition(2);
  EXPECT_TRUE(g.IsValidFormat(s));
  EXPECT_EQ(s.Position(), 2);
  // An APP1 (Exif) file is not recognised but still loads.
  std::vector<uint8_t> bytes(s.Memory() + 2, s.Memory() + s.Size());
  // Byte 3 is the second byte of the APP0 marker FF E0; E1 turns it into APP1.
  bytes[3] = 0xE1;
  TMemoryStream exif(bytes.data(), bytes.size());
  EXPECT_FALSE(g.IsValidFormat(exif));
  TJpegGraphic loaded;
  loaded.LoadFromStream(exif);
  EXPECT_EQ(loaded.Width(), 8);
  // 19 bytes are too few for the test to accept.
  TMemoryStream tiny(bytes.data(), 19);
  EXPECT_FALSE(g.IsValidFormat(tiny));
}

TEST(JpegGraphic, TruncatedFileLoadsAndEmptyStreamRaises) {
  TJpegGraphic src;
  src.NewImage(256, 256, ifRgb24, nullptr, 0, 0);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) src.SetPixel(x, y, uint32_t(x * 2654435761u ^ y * 40503u));  // noise: a long scan
  TMemoryStream s;
  src.SaveToStream(s);
  std::vector<uint8_t> half(s.Memory(), s.Memory() + s.Size() / 2);
  TJpegGraphic g;
  // The half file still decodes at full size, with the loss counted in LastLoadWarnings.
  loadBytes(g, half);  // libjpeg's warning only
  EXPECT_EQ(g.Width(), 256);
  EXPECT_EQ(g.Height(), 256);
  EXPECT_GT(g.LastLoadWarnings(), 0);

  TMemoryStream empty;
  try {
    g.LoadFromStream(empty);
    FAIL();
  } catch (const EJpegError&) {
    FAIL() << "libjpeg's errors are plain Exceptions";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.ClassName(), "Exception");
    EXPECT_STREQ(e.what(), "Empty input file");
  }
  std::vector<uint8_t> junk(100, 0x42);
  EXPECT_THROW(loadBytes(g, junk), Exception);
}

TEST(JpegGraphic, SavingPaletteImagesRaisesAndWritesNothing) {
  // Every palette format raises EJpegError, and nothing reaches the stream.
  for (TImageFormat f : {ifBlackWhite, ifGray16, ifColor16, ifColor256}) {
    TJpegGraphic g;
    g.NewImage(4, 4, f, nullptr, 0, 0);
    TMemoryStream s;
    try {
      g.SaveToStream(s);
      FAIL();
    } catch (const EJpegError& e) {
      EXPECT_STREQ(e.what(), "JPEG image must be gray scale or true color");
    }
    EXPECT_EQ(s.Size(), 0);
  }
}

// A picture libjpeg refuses to start (wider than JPEG allows) raises with
// libjpeg's text, writes nothing and leaves none of libjpeg's memory behind
// (the sanitizer build checks the last part).
TEST(JpegGraphic, PictureTooWideForJpegRaisesAndWritesNothing) {
  for (TImageFormat f : {ifGray256, ifRgb24}) {
    TJpegGraphic g;
    // A width of 70000 is above the 65500 that libjpeg's message names.
    g.NewImage(70000, 1, f, nullptr, 0, 0);
    TMemoryStream s;
    try {
      g.SaveToStream(s);
      FAIL();
    } catch (const Exception& e) {
      EXPECT_STREQ(e.ClassName(), "Exception");
      EXPECT_NE(std::string(e.what()).find("65500"), std::string::npos) << e.what();
    }
    EXPECT_EQ(s.Size(), 0);
  }
}

TEST(JpegGraphic, StreamErrorsPassThroughUnchanged) {
  TJpegGraphic g;
  g.NewImage(200, 200, ifRgb24, nullptr, 0, 0);
  fillSmooth(g);
  // After 1000 bytes every write comes up short, and the graphic must raise EWriteError.
  FailingStream small(1000);  // takes 1000 bytes, then short writes
  EXPECT_THROW(g.SaveToStream(small), EWriteError);

  TMemoryStream full;
  g.SaveToStream(full);
  std::vector<uint8_t> bytes(full.Memory(), full.Memory() + full.Size());
  // The reader throws at byte 700, and that EReadError must reach the caller unchanged.
  FailingStream reading(bytes, 700);
  TJpegGraphic back;
  EXPECT_THROW(back.LoadFromStream(reading), EReadError);
}

// A photo of a few hundred kilobytes is read and written in calls of at
// least 64 KB (but the last), not in a hundred small ones: every call is a
// system call on a file.
TEST(JpegGraphic, ReadsAndWritesInLargeCalls) {
  // Counts stream calls; writes under 64 KB count as small.
  struct CountingStream : TMemoryStream {
    int Reads = 0, Writes = 0, SmallWrites = 0;
    int64_t Read(void* Buffer, int64_t Count) override {
      ++Reads;
      return TMemoryStream::Read(Buffer, Count);
    }
    int64_t Write(const void* Buffer, int64_t Count) override {
      ++Writes;
      if (Count < 64 * 1024) ++SmallWrites;
      return TMemoryStream::Write(Buffer, Count);
    }
  };
  TJpegGraphic g;
  g.NewImage(640, 480, ifRgb24, nullptr, 0, 0);
  uint32_t seed = 7;
  for (int y = 0; y < g.Height(); ++y)
    for (int x = 0; x < g.Width(); ++x) {
      // Linear congruential step; the top 24 bits of the seed become the colour.
      seed = seed * 1664525u + 1013904223u;
      g.SetPixel(x, y, seed >> 8);  // noise: a large file
    }
  CountingStream out;
  g.SaveToStream(out);
  const int64_t size = out.Size();
  // The file must span more than three 64 KB buffers for the counts to mean anything.
  ASSERT_GT(size, 3 * 64 * 1024);
  EXPECT_LE(out.SmallWrites, 2) << out.Writes << " writes for " << size << " bytes";
  CountingStream in;
  // Filling the stream goes through Write, and Reads is reset afterwards, so only the decoder's
  // reads are counted.
  in.Write(out.Memory(), size);
  in.Seek(0, soBeginning);
  in.Reads = 0;
  TJpegGraphic back;
  back.LoadFromStream(in);
  EXPECT_EQ(back.Width(), 640);
  // Allows one read per 64 KB plus four: a 400000-byte file may take 6 + 4 = 10 reads.
  EXPECT_LE(in.Reads, size / (64 * 1024) + 4) << in.Reads << " reads for " << size << " bytes";
}

TEST(JpegGraphic, OneRowImageReportsZeroThenHundred) {
  TJpegGraphic g;
  loadBytes(g, encodeGray(5, 1, 1, 72, 72));
  std::vector<int> seen;
  // With a single row there is no progress between the first and last reports.
  TJpegGraphic h;
  h.OnReadWriteProgress = [&](void*, uint8_t p) { seen.push_back(p); };
  loadBytes(h, encodeGray(5, 1, 1, 72, 72));
  EXPECT_EQ(seen, (std::vector<int>{0, 100}));
}

TEST(JpegGraphic, CmykInputBecomesTrueColour) {
  if (!std::filesystem::exists("/usr/bin/convert")) GTEST_SKIP() << "ImageMagick not installed";
  // The per-process directory keeps parallel runs apart and is removed right after loading, before
  // any assertion can stop the test.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("npl_jpeg_cmyk_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "cmyk.jpg").string();
  // Left half red, right half white, stored as (Adobe-inverted) CMYK.
  const std::string cmd = "/usr/bin/convert -size 16x8 xc:red -size 16x8 xc:white +append -colorspace CMYK "
                          "-quality 100 '" + file + "' 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  TJpegGraphic g;
  g.LoadFromFile(file);
  std::filesystem::remove_all(dir);
  ASSERT_EQ(g.ImageFormat(), ifRgb24);
  ASSERT_EQ(g.Width(), 32);
  // Two 16-wide halves make the image 32 wide: x = 4 lies in the red half and x = 28 in the white
  // half.
  const uint32_t red = g.GetPixel(4, 4), white = g.GetPixel(28, 4);
  EXPECT_GE(int(red >> 16), 240);
  EXPECT_LE(int((red >> 8) & 255), 15);
  EXPECT_LE(int(red & 255), 15);
  EXPECT_GE(int(white >> 16), 240);
  EXPECT_GE(int((white >> 8) & 255), 240);
  EXPECT_GE(int(white & 255), 240);
}

TEST(JpegGraphic, ReducedScaleDecoding) {
  TJpegGraphic g;
  // A denominator of 4 decodes 64 x 32 as 16 x 8.
  g.LoadScaleDenominator = 4;
  loadBytes(g, encodeGray(64, 32, 1, 72, 72));
  EXPECT_EQ(g.Width(), 16);
  EXPECT_EQ(g.Height(), 8);
}

TEST(JpegGraphic, ImageAboveTheCapIsRefusedBeforeDecoding) {
  const uint64_t old = MaxImageBytes();
  // A 64 x 64 gray image needs 4096 bytes, above the 1000-byte cap, so loading raises
  // EOutOfResources before decoding; the old cap is put back afterwards.
  SetMaxImageBytes(1000);
  TJpegGraphic g;
  EXPECT_THROW(loadBytes(g, encodeGray(64, 64, 1, 72, 72)), EOutOfResources);
  SetMaxImageBytes(old);
}
