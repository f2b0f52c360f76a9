// TPngGraphic: round trips of every pixel format, the writer's chunks and
// settings, the reader's conversions (2-bit, 16-bit, alpha, gamma, bKGD,
// pHYs), bad input, failing streams, warnings and progress.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "imaging/core/library.h"
#include "imaging/formats/png_graphic.h"
#include "tests/imaging/format_testdata.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends v big-endian, most significant byte first, as PNG stores lengths, CRCs and chunk fields;
// for example 0x00010203 appends 00 01 02 03.
void put32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}
// The inverse of put32: reads the four bytes at p as a big-endian unsigned value. The caller must
// make sure four bytes are there.
uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Writes one whole chunk: length, four type bytes, data, then the CRC. The CRC covers the type and
// data but not the length, which is why start is taken after the length is written.
void addChunk(Bytes& file, const char* type, const Bytes& data) {
  put32(file, uint32_t(data.size()));
  const size_t start = file.size();
  file.insert(file.end(), type, type + 4);
  file.insert(file.end(), data.begin(), data.end());
  // zlib's crc32 started from 0 is the CRC-32 that PNG chunks carry.
  put32(file, uint32_t(crc32(0, file.data() + start, uInt(file.size() - start))));
}

// A hand-made, non-interlaced PNG: rows are the raw scanlines (without the
// filter byte); extra chunks go between IHDR and IDAT.
struct PngRecipe {
  // The defaults describe a 1 x 1 image of 8-bit gray, which several tests use as it stands.
  uint32_t Width = 1, Height = 1;
  uint8_t Depth = 8, ColorType = 0;
  // Each entry is one scanline's packed bytes. makePng never checks their length against Width,
  // Depth and ColorType, so a test can build a malformed file on purpose.
  std::vector<Bytes> Rows;
  // Written in this order between IHDR and IDAT. addChunk copies exactly four type bytes, so every
  // type must be four characters.
  std::vector<std::pair<std::string, Bytes>> Chunks;
};

// Builds the file in memory: signature, IHDR, the recipe's chunks, one IDAT holding every row,
// then IEND.
Bytes makePng(const PngRecipe& s) {
  // The eight bytes are the fixed PNG signature. A reader rejects a file whose first eight bytes
  // differ, which the bad-input test relies on when it alters byte 1.
  Bytes file = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  put32(ihdr, s.Width);
  put32(ihdr, s.Height);
  // After the size, IHDR holds bit depth, colour type, then compression, filter and interlace
  // methods. All three are 0 here, so the file is never interlaced.
  ihdr.insert(ihdr.end(), {s.Depth, s.ColorType, 0, 0, 0});
  addChunk(file, "IHDR", ihdr);
  for (const auto& [type, data] : s.Chunks) addChunk(file, type.c_str(), data);
  Bytes raw;
  for (const Bytes& r : s.Rows) {
    // Filter type 0 (None) goes before each row, so the decoded samples equal the recipe's bytes
    // unchanged.
    raw.push_back(0);
    raw.insert(raw.end(), r.begin(), r.end());
  }
  // compressBound gives zlib's worst-case size. compress then stores the real length in n, and the
  // resize trims the buffer to it.
  uLongf n = compressBound(uLong(raw.size()));
  Bytes z(n);
  compress(z.data(), &n, raw.data(), uLong(raw.size()));
  z.resize(n);
  addChunk(file, "IDAT", z);
  // IEND always has an empty data field.
  addChunk(file, "IEND", {});
  return file;
}

// Writes each value as two big-endian bytes, keeping only its low 16 bits. It serves 16-bit
// samples and the bKGD and tRNS fields, which PNG stores as 16-bit values even at 8-bit depth;
// u16s({0x12FF}) gives 12 FF.
Bytes u16s(std::initializer_list<int> v) {
  Bytes b;
  for (int x : v) b.insert(b.end(), {uint8_t(x >> 8), uint8_t(x)});
  return b;
}

struct Chunk {
  std::string Type;
  Bytes Data;
};
// Walks the chunks from just past the 8-byte signature. Each chunk costs 12 bytes (length, type,
// CRC) plus its data, and the walk stops once fewer than 12 bytes remain. CRCs are not checked.
std::vector<Chunk> chunksOf(const Bytes& file) {
  std::vector<Chunk> out;
  for (size_t p = 8; p + 12 <= file.size();) {
    const uint32_t len = get32(&file[p]);
    // Type is taken from the four type bytes and Data from the len bytes after them.
    out.push_back({std::string(reinterpret_cast<const char*>(&file[p + 4]), 4),
                   Bytes(file.begin() + p + 8, file.begin() + p + 8 + len)});
    p += 12 + len;
  }
  return out;
}
// Returns the first chunk of that type, or nullptr. The pointer points into cs and is valid only
// while cs lives.
const Chunk* findChunk(const std::vector<Chunk>& cs, const char* type) {
  for (const Chunk& c : cs)
    if (c.Type == type) return &c;
  return nullptr;
}

// Serialises the whole graphic into a memory stream and returns its bytes.
Bytes save(TPngGraphic& g) {
  TMemoryStream s;
  g.SaveToStream(s);
  return s.Bytes();
}
// Reads from a memory stream over b, starting at position 0. Exceptions from LoadFromStream reach
// the test unchanged.
void load(TPngGraphic& g, const Bytes& b) {
  TMemoryStream s(b.data(), b.size());
  g.LoadFromStream(s);
}

// Collects libpng's warnings for the life of the object.
struct WarningCatcher {
  std::vector<std::string> Messages;
  // The hook is installed here and reset to nullptr in the destructor. Messages therefore collect
  // only from reads made while the catcher lives.
  WarningCatcher() {
    SetPngWarningHook([this](const std::string& m) { Messages.push_back(m); });
  }
  ~WarningCatcher() { SetPngWarningHook(nullptr); }
};

// A palette of Count entries with distinct colours.
TMaxLogPalette testPalette(int Count) {
  TMaxLogPalette p{};
  p.palVersion = 0x300;
  p.palNumEntries = uint16_t(Count);
  // Entry i is red i*7+3, green 255-i and blue i*13, each wrapped to 8 bits; for example, entry 2
  // is (17, 253, 26). Green alone differs for every i from 0 to 255, so all entries are distinct
  // colours, which the nearest-index tests depend on.
  for (int i = 0; i < Count; ++i) p.palPalEntry[i] = {uint8_t(i * 7 + 3), uint8_t(255 - i), uint8_t(i * 13), 0};
  return p;
}

// An image of Format with a pattern in every pixel.
void makePattern(TPngGraphic& g, TImageFormat f, int w, int h, const TMaxLogPalette* pal = nullptr) {
  // The image is 72 dpi across and 300 dpi down. The round trip and the default-chunks test check
  // that these values survive. A null pal means the format's own palette.
  g.NewImage(w, h, f, pal, 72, 300);
  // The number of entries in the format's palette. It is the modulus for indices when no palette
  // is given.
  const int n = PaletteEntriesOfFormat(f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // True colour is red x*9, green y*11 and blue x*y, each truncated to 8 bits; for example,
      // (3,2) is red 27, green 22, blue 6. Palette formats take index (x + 3y) modulo the entry
      // count, so (3,2) with 16 entries is 9.
      if (f == ifRgb24)
        g.SetPixel(x, y, MakeColor(uint8_t(x * 9), uint8_t(y * 11), uint8_t(x * y)));
      else
        g.SetPaletteIndex(x, y, uint32_t(x + 3 * y) % uint32_t(pal ? pal->palNumEntries : n));
    }
}

// Compares by colour through GetPixel, so two images of different formats but the same colours
// pass when SameFormat is false. ASSERT stops at the first mismatch and reports its x,y.
void expectSamePixels(const TDibGraphic& a, const TDibGraphic& b, bool SameFormat = true) {
  ASSERT_EQ(a.Width(), b.Width());
  ASSERT_EQ(a.Height(), b.Height());
  if (SameFormat) {
    ASSERT_EQ(a.ImageFormat(), b.ImageFormat());
  }
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) ASSERT_EQ(a.GetPixel(x, y), b.GetPixel(x, y)) << x << "," << y;
}

// ---------------------------------------------------------------------------

struct RoundTripCase {
  TImageFormat Format;
  bool Interlaced;
  int PaletteEntries;  // 0: the format's default palette
};

// gtest calls this to name each parameter in test names and failure output.
void PrintTo(const RoundTripCase& c, std::ostream* os) {
  *os << ImageFormatName(c.Format) << (c.Interlaced ? " interlaced" : "") << " palette " << c.PaletteEntries;
}

class PngRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(PngRoundTrip, PixelsFormatPaletteAndResolutionSurvive) {
  const auto c = GetParam();
  // With 0 entries the palette is never used: makePattern gets nullptr and keeps the format's
  // default palette.
  TMaxLogPalette pal = testPalette(c.PaletteEntries);
  TPngGraphic src;
  makePattern(src, c.Format, 13, 7, c.PaletteEntries ? &pal : nullptr);
  src.InterlacedSave = c.Interlaced;
  const Bytes file = save(src);
  const auto chunks = chunksOf(file);
  ASSERT_FALSE(chunks.empty());
  // Byte 12 of IHDR's data is the interlace method: 1 for Adam7, 0 for none.
  EXPECT_EQ(chunks[0].Data[12], c.Interlaced ? 1 : 0);

  TPngGraphic back;
  load(back, file);
  // A gray format whose palette is no gray ramp comes back as its colour
  // counterpart with the same colours.
  const bool coloured = c.PaletteEntries && (c.Format == ifGray16 || c.Format == ifGray256);
  expectSamePixels(src, back, !coloured);
  if (coloured) {
    EXPECT_EQ(back.ImageFormat(), c.Format == ifGray16 ? ifColor16 : ifColor256);
  }
  EXPECT_EQ(back.XDpi(), 72);
  EXPECT_EQ(back.YDpi(), 300);
  // memcmp covers four bytes per entry, including the flags byte. The palette read back must
  // therefore match the source byte for byte, not just by colour.
  if (c.Format != ifRgb24) {
    ASSERT_EQ(back.LogPalette()->palNumEntries, src.LogPalette()->palNumEntries);
    EXPECT_EQ(0, std::memcmp(back.LogPalette()->palPalEntry, src.LogPalette()->palPalEntry,
                             4 * src.LogPalette()->palNumEntries));
  }
}

// Each format is tried interlaced and not, with its default palette, and the colour formats also
// with full, short and odd-length custom palettes.
INSTANTIATE_TEST_SUITE_P(
    AllFormats, PngRoundTrip,
    ::testing::Values(RoundTripCase{ifBlackWhite, true, 0}, RoundTripCase{ifBlackWhite, false, 0},
                      RoundTripCase{ifGray16, true, 0}, RoundTripCase{ifGray16, false, 0},
                      RoundTripCase{ifGray256, true, 0}, RoundTripCase{ifGray256, false, 0},
                      RoundTripCase{ifColor16, true, 0}, RoundTripCase{ifColor16, false, 16},
                      RoundTripCase{ifColor16, true, 5}, RoundTripCase{ifColor256, true, 0},
                      RoundTripCase{ifColor256, false, 200}, RoundTripCase{ifRgb24, true, 0},
                      RoundTripCase{ifRgb24, false, 0},
                      // palettes that are no gray ramp stay colours in the file
                      RoundTripCase{ifBlackWhite, false, 2}, RoundTripCase{ifGray16, true, 16}));

TEST(PngWriter, FreshInstanceWritesTheDefaultChunks) {
  TPngGraphic g;
  // PNG stores gamma times 100000, so this default of 0.5 appears as 50000 in the gAMA chunk.
  EXPECT_DOUBLE_EQ(g.FileGamma, 0.5);
  EXPECT_EQ(g.MatteColor, 0u);
  EXPECT_EQ(g.ZlibLevel, 1);
  EXPECT_TRUE(g.InterlacedSave);
  EXPECT_FALSE(g.ReplaceFileBackground || g.StoreBackground || g.StoreTransparency);
  makePattern(g, ifRgb24, 4, 4);
  // Only X changes. Y keeps the 300 dpi that makePattern gave.
  g.SetXDpi(96);
  const auto cs = chunksOf(save(g));
  ASSERT_EQ(cs.front().Type, "IHDR");
  // Bytes 8 and 9 of IHDR's data are the bit depth and the colour type.
  EXPECT_EQ(cs.front().Data[8], 8);   // bit depth
  EXPECT_EQ(cs.front().Data[9], 2);   // RGB
  EXPECT_EQ(cs.front().Data[12], 1);  // Adam7
  ASSERT_NE(findChunk(cs, "gAMA"), nullptr);
  EXPECT_EQ(get32(findChunk(cs, "gAMA")->Data.data()), 50000u);
  const Chunk* phys = findChunk(cs, "pHYs");
  ASSERT_NE(phys, nullptr);
  // pHYs counts pixels per metre: 96 / 0.0254 = 3779.5, rounded to 3780, and 300 / 0.0254 =
  // 11811.02, rounded to 11811. Unit byte 1 means metres.
  EXPECT_EQ(get32(phys->Data.data()), 3780u);      // 96 dpi
  EXPECT_EQ(get32(phys->Data.data() + 4), 11811u);  // 300 dpi
  EXPECT_EQ(phys->Data[8], 1);
  // Neither chunk appears, because StoreBackground and StoreTransparency start false.
  EXPECT_EQ(findChunk(cs, "bKGD"), nullptr);
  EXPECT_EQ(findChunk(cs, "tRNS"), nullptr);
  EXPECT_EQ(cs.back().Type, "IEND");
}

TEST(PngWriter, ZlibLevelSelectsTheCompressionLevel) {
  // The zlib header's FLEVEL bits: level 1 -> 0, 5 -> 1, 6 (zlib's default) -> 2, 9 -> 3.
  const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {2, 3}, {7, 2}};
  for (auto [setting, flevel] : cases) {
    TPngGraphic g;
    makePattern(g, ifGray256, 64, 64);
    g.ZlibLevel = uint8_t(setting);
    const auto cs = chunksOf(save(g));
    const Chunk* idat = findChunk(cs, "IDAT");
    ASSERT_NE(idat, nullptr);
    // The second byte of the zlib stream is its FLG byte, whose top two bits are FLEVEL. This
    // reads the first IDAT, where the stream starts.
    EXPECT_EQ(idat->Data[1] >> 6, flevel) << "ZlibLevel " << setting;
  }
}

TEST(PngWriter, BackgroundAndTransparencyChunks) {
  {  // true colour: bKGD and tRNS carry the colours
    TPngGraphic g;
    makePattern(g, ifRgb24, 3, 3);
    g.StoreBackground = g.StoreTransparency = true;
    // The bKGD fields come out as 0x10, 0x20, 0x30, so integer colours here are 0xRRGGBB, with
    // each channel written as a 16-bit value.
    g.MatteColor = 0x102030;
    g.TransparencyColor = 0xA0B0C0;
    const auto cs = chunksOf(save(g));
    ASSERT_NE(findChunk(cs, "bKGD"), nullptr);
    EXPECT_EQ(findChunk(cs, "bKGD")->Data, u16s({0x10, 0x20, 0x30}));
    ASSERT_NE(findChunk(cs, "tRNS"), nullptr);
    EXPECT_EQ(findChunk(cs, "tRNS")->Data, u16s({0xA0, 0xB0, 0xC0}));
  }
  {  // palette: bKGD is the nearest index, tRNS a table of 256 with 0 there
    TMaxLogPalette pal = testPalette(256);
    TPngGraphic g;
    makePattern(g, ifColor256, 3, 3, &pal);
    g.StoreBackground = g.StoreTransparency = true;
    // The matte is exactly entry 17's colour. Since every entry differs, the nearest index cannot
    // be anything but 17.
    const auto& e = pal.palPalEntry[17];
    g.MatteColor = MakeColor(e.peRed, e.peGreen, e.peBlue);
    const auto& t = pal.palPalEntry[42];
    g.TransparencyColor = MakeColor(t.peRed, t.peGreen, t.peBlue);
    const auto cs = chunksOf(save(g));
    ASSERT_NE(findChunk(cs, "bKGD"), nullptr);
    EXPECT_EQ(findChunk(cs, "bKGD")->Data, Bytes{17});
    const Chunk* trns = findChunk(cs, "tRNS");
    ASSERT_NE(trns, nullptr);
    ASSERT_EQ(trns->Data.size(), 256u);
    // tRNS gives one alpha per palette index: 0 only at the entry matching TransparencyColor, and
    // 255 at every other entry.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(trns->Data[i], i == 42 ? 0 : 255);
  }
  {  // gray: bKGD is the gray level at the image's depth
    TPngGraphic g;
    makePattern(g, ifGray16, 3, 3);
    g.StoreBackground = true;
    g.MatteColor = 0x888888;  // 16-gray index 8
    const auto cs = chunksOf(save(g));
    ASSERT_NE(findChunk(cs, "bKGD"), nullptr);
    // 0x888888 is 8 * 0x11 in each channel, so it is level 8 of the 16 grays. It is written at the
    // 4-bit depth as the 16-bit value 8.
    EXPECT_EQ(findChunk(cs, "bKGD")->Data, u16s({8}));
  }
}

TEST(PngWriter, AShortPaletteGetsATrnsOfItsOwnLength) {
  WarningCatcher warnings;
  TMaxLogPalette pal = testPalette(4);
  TPngGraphic g;
  makePattern(g, ifColor16, 4, 4, &pal);
  g.StoreTransparency = true;
  const auto& t = pal.palPalEntry[2];
  g.TransparencyColor = MakeColor(t.peRed, t.peGreen, t.peBlue);
  const Bytes file = save(g);
  const auto cs = chunksOf(file);
  const Chunk* trns = findChunk(cs, "tRNS");
  ASSERT_NE(trns, nullptr);
  // Four alphas for four entries, with 0 only at entry 2. Saving must also raise no libpng
  // warning, and reading the file back must set StoreTransparency.
  EXPECT_EQ(trns->Data, (Bytes{255, 255, 0, 255}));
  EXPECT_TRUE(warnings.Messages.empty());
  TPngGraphic back;
  load(back, file);
  EXPECT_TRUE(back.StoreTransparency);
}

TEST(PngWriter, GrayTransparencyIsRefusedBeforeAnythingIsWritten) {
  for (TImageFormat f : {ifBlackWhite, ifGray16, ifGray256}) {
    TPngGraphic g;
    makePattern(g, f, 3, 3);
    g.StoreTransparency = true;
    TMemoryStream s;
    try {
      g.SaveToStream(s);
      // FAIL() ends the whole test, so later formats are not tried once one format saves without
      // throwing.
      FAIL() << "no exception for format " << int(f);
    } catch (const EPNGError& e) {
      EXPECT_STREQ(e.what(),
                   "Gray scale transparent PNG images are not supported.\r"
                   "Use the ifColor16 or ifColor256 image format instead.");
    }
    // Size 0 shows the refusal comes before even the signature is written.
    EXPECT_EQ(s.Size(), 0);
  }
}

TEST(PngWriter, EmptyImageRaisesPngError) {
  TPngGraphic g;
  TMemoryStream s;
  // A graphic that never had NewImage has no pixels to write.
  EXPECT_THROW(g.SaveToStream(s), EPNGError);
}

// A stream that accepts only Limit bytes, or fails every read after Limit.
class LimitedStream : public TMemoryStream {
 public:
  // Used for writing: the stream starts empty and accepts only Limit bytes. The second constructor
  // preloads b for reading.
  explicit LimitedStream(int64_t Limit) : FLimit(Limit) {}
  LimitedStream(const std::vector<uint8_t>& b, int64_t Limit) : TMemoryStream(b.data(), b.size()), FLimit(Limit) {}
  int64_t Write(const void* Buffer, int64_t Count) override {
    // Accepts at most FLimit - Position() bytes, never fewer than 0, and reports a short count
    // instead of throwing; at position 8 with limit 10, writing 5 bytes returns 2. The writer must
    // turn that short count into EWriteError.
    const int64_t n = std::max<int64_t>(0, std::min(Count, FLimit - Position()));
    return TMemoryStream::Write(Buffer, n);
  }
  int64_t Read(void* Buffer, int64_t Count) override {
    // Throws when any part of the read would pass FLimit. Reads wholly inside the limit behave as
    // normal.
    if (Position() + Count > FLimit) throw EReadError("Stream read error");
    return TMemoryStream::Read(Buffer, Count);
  }

 private:
  int64_t FLimit;
};

TEST(PngWriter, FailingStreamRaisesTheStreamsWriteError) {
  TPngGraphic g;
  makePattern(g, ifRgb24, 40, 40);
  // The limits cut the file at different points: 0 before the signature, 10 inside IHDR, 60 and
  // 300 further on. Every cut must raise EWriteError.
  for (int64_t limit : {0, 10, 60, 300}) {
    LimitedStream s(limit);
    EXPECT_THROW(g.SaveToStream(s), EWriteError) << limit;
  }
}

TEST(PngWriter, ProgressRunsFromZeroToHundred) {
  TPngGraphic g;
  makePattern(g, ifGray256, 5, 50);
  std::vector<int> seen;
  // The callback receives a percentage. Every value is kept so the order can be checked.
  g.OnReadWriteProgress = [&](void*, uint8_t p) { seen.push_back(p); };
  const Bytes file = save(g);
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.front(), 0);
  EXPECT_EQ(seen.back(), 100);
  // Strictly rising, so no percentage may be reported twice.
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]);

  seen.clear();
  TPngGraphic r;
  // The same callable is reused. It captures seen by reference, so the read fills the vector that
  // was cleared above.
  r.OnReadWriteProgress = g.OnReadWriteProgress;
  load(r, file);
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.front(), 0);
  EXPECT_EQ(seen.back(), 100);
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]);
}

// ---------------------------------------------------------------------------

TEST(PngReader, TwoBitGrayAndPalette) {
  PngRecipe s;
  // The comma operator sets all three fields in one statement.
  s.Width = 4, s.Depth = 2, s.ColorType = 0;
  // One byte packs four 2-bit gray levels from the left: 0, 1, 2, 3.
  s.Rows = {{0b00011011}};
  TPngGraphic g;
  load(g, makePng(s));
  ASSERT_EQ(g.ImageFormat(), ifGray16);
  // The four 2-bit levels widen onto the 16-level ramp as level * 5 (15 / 3 = 5), giving indices
  // 0, 5, 10, 15.
  for (int x = 0; x < 4; ++x) EXPECT_EQ(g.GetPaletteIndex(x, 0), uint32_t(5 * x));
  // Index 5 of the 16 grays is 5 * 0x11 = 0x55 in each channel.
  EXPECT_EQ(g.GetPixel(1, 0), 0x555555u);

  s.ColorType = 3;
  s.Chunks = {{"PLTE", {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9}}};
  TPngGraphic p;
  load(p, makePng(s));
  ASSERT_EQ(p.ImageFormat(), ifColor16);
  // The palette keeps the file's 4 entries, although the format could hold 16.
  EXPECT_EQ(p.LogPalette()->palNumEntries, 4);
  const uint32_t want[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0x090909};
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(p.GetPaletteIndex(x, 0), uint32_t(x));
    EXPECT_EQ(p.GetPixel(x, 0), want[x]);
  }
}

TEST(PngReader, SixteenBitRgbTakesTheHighBytes) {
  PngRecipe s;
  s.Width = 2, s.Depth = 16, s.ColorType = 2;
  // Two pixels of three 16-bit samples. Keeping the high bytes gives 12 34 56 and FF 00 80.
  s.Rows = {u16s({0x12FF, 0x3400, 0x56AB, 0xFFFF, 0x0001, 0x8080})};
  TPngGraphic g;
  load(g, makePng(s));
  ASSERT_EQ(g.ImageFormat(), ifRgb24);
  EXPECT_EQ(g.GetPixel(0, 0), 0x123456u);
  EXPECT_EQ(g.GetPixel(1, 0), 0xFF0080u);
}

TEST(PngReader, AlphaIsCompositedOverTheMatte) {
  // Without gAMA the file gamma is 0.5, so values pass unchanged.
  PngRecipe s;
  s.Width = 3, s.Depth = 8, s.ColorType = 6;
  // The same colour (200, 100, 50) three times, with alpha 255, 0 and 128.
  s.Rows = {{200, 100, 50, 255, 200, 100, 50, 0, 200, 100, 50, 128}};
  TPngGraphic g;
  load(g, makePng(s));
  ASSERT_EQ(g.ImageFormat(), ifRgb24);
  EXPECT_EQ(g.GetPixel(0, 0), 0xC86432u);
  // MatteColor defaults to 0, so a fully transparent pixel becomes black.
  EXPECT_EQ(g.GetPixel(1, 0), 0u);  // over black
  // libpng composites in linear light: file gamma 0.5 in, screen gamma 2 out.
  const uint32_t half = g.GetPixel(2, 0);
  // 200/255 = 0.784, squared is 0.615, times 128/255 is 0.309, whose square root is 0.556, times
  // 255 is 141.7, truncated to 141. The reader may differ by 2.
  EXPECT_NEAR(int(half >> 16), int(255 * std::sqrt(std::pow(200 / 255.0, 2) * 128 / 255)), 2);

  TPngGraphic w;
  w.MatteColor = 0xFFFFFF;
  load(w, makePng(s));
  EXPECT_EQ(w.GetPixel(1, 0), 0xFFFFFFu);

  // Gray with alpha over a white matte becomes white, not black.
  PngRecipe ga;
  ga.Width = 2, ga.Depth = 8, ga.ColorType = 4;
  // Gray 77 fully opaque, then gray 77 fully transparent.
  ga.Rows = {{77, 255, 77, 0}};
  TPngGraphic gw;
  gw.MatteColor = 0xFFFFFF;
  load(gw, makePng(ga));
  ASSERT_EQ(gw.ImageFormat(), ifGray256);
  // The result stays a gray format, with index equal to the level.
  EXPECT_EQ(gw.GetPaletteIndex(0, 0), 77u);
  EXPECT_EQ(gw.GetPaletteIndex(1, 0), 255u);

  // The same at 16 bits per sample.
  PngRecipe ga16;
  ga16.Width = 2, ga16.Depth = 16, ga16.ColorType = 4;
  // The high byte of 0x4D00 is 0x4D, the same 77 as the 8-bit case.
  ga16.Rows = {u16s({0x4D00, 0xFFFF, 0x4D00, 0})};
  TPngGraphic g16;
  g16.MatteColor = 0xFFFFFF;
  load(g16, makePng(ga16));
  EXPECT_EQ(g16.GetPaletteIndex(0, 0), 0x4Du);
  EXPECT_EQ(g16.GetPaletteIndex(1, 0), 255u);
  PngRecipe rgba16;
  rgba16.Width = 2, rgba16.Depth = 16, rgba16.ColorType = 6;
  rgba16.Rows = {u16s({0x1200, 0x3400, 0x5600, 0xFFFF, 0, 0, 0, 0})};
  TPngGraphic c16;
  c16.MatteColor = 0x80FF40;
  load(c16, makePng(rgba16));
  EXPECT_EQ(c16.GetPixel(0, 0), 0x123456u);
  // A fully transparent 16-bit pixel comes out exactly as the matte.
  EXPECT_EQ(c16.GetPixel(1, 0), 0x80FF40u);

  // The transparent level of a gray file keeps its level, which is the key
  // a save marks transparent again; only alpha is composited.
  PngRecipe g4;
  g4.Width = 2, g4.Depth = 4, g4.ColorType = 0;
  // 0x36 packs two 4-bit levels, 3 and 6. The tRNS gray key marks level 3.
  g4.Rows = {{0x36}};
  g4.Chunks = {{"tRNS", u16s({3})}};
  TPngGraphic t4;
  t4.MatteColor = 0xFFFFFF;
  load(t4, makePng(g4));
  ASSERT_EQ(t4.ImageFormat(), ifGray16);
  EXPECT_EQ(t4.GetPaletteIndex(0, 0), 3u);
  EXPECT_EQ(t4.GetPaletteIndex(1, 0), 6u);
  // Level 3 of the 16-level ramp is 3 * 0x11 = 0x33 in each channel.
  EXPECT_EQ(t4.TransparencyColor, 0x333333u);
  EXPECT_TRUE(t4.StoreTransparency && t4.FileTransparency.GrayKey);
  // A transparent palette entry becomes the matte colour.
  PngRecipe p8;
  p8.Width = 2, p8.Depth = 8, p8.ColorType = 3;
  p8.Rows = {{0, 1}};
  // Two palette entries, (10,20,30) and (40,50,60). The one-byte tRNS makes entry 0 fully
  // transparent, and entry 1 stays opaque.
  p8.Chunks = {{"PLTE", {10, 20, 30, 40, 50, 60}}, {"tRNS", {0}}};
  TPngGraphic tp;
  tp.MatteColor = 0x0000FF;
  load(tp, makePng(p8));
  ASSERT_EQ(tp.ImageFormat(), ifColor256);
  EXPECT_EQ(tp.GetPixel(0, 0), 0x0000FFu);
  // Entry 1 is 40, 50, 60, or 0x28323C.
  EXPECT_EQ(tp.GetPixel(1, 0), 0x28323Cu);
}

TEST(PngReader, FileBackgroundSetsTheMatteAndIsUsedUnlessReplaced) {
  PngRecipe s;
  s.Width = 2, s.Depth = 8, s.ColorType = 6;
  s.Rows = {{10, 20, 30, 255, 10, 20, 30, 0}};
  // At 8-bit depth the bKGD colour 0x40, 0x50, 0x60 is still stored as three 16-bit values.
  s.Chunks = {{"bKGD", u16s({0x40, 0x50, 0x60})}};
  TPngGraphic g;
  g.MatteColor = 0xFFFFFF;
  load(g, makePng(s));
  // The file's background replaces the caller's matte and asks for a bKGD on the next save.
  EXPECT_EQ(g.MatteColor, 0x405060u);
  EXPECT_TRUE(g.StoreBackground);
  EXPECT_TRUE(g.StoreTransparency);  // the alpha channel, kept for a re-save (a background alone asks for none)
  EXPECT_EQ(g.GetPixel(1, 0), 0x405060u);

  TPngGraphic r;
  r.MatteColor = 0xFFFFFF;
  // With ReplaceFileBackground, MatteColor still reports the file's background, but compositing
  // uses the caller's white.
  r.ReplaceFileBackground = true;
  load(r, makePng(s));
  EXPECT_EQ(r.MatteColor, 0x405060u);
  EXPECT_EQ(r.GetPixel(1, 0), 0xFFFFFFu);

  // 16-bit bKGD: the high bytes.
  s.Depth = 16;
  s.Rows = {u16s({1, 2, 3, 0xFFFF, 1, 2, 3, 0})};
  // At 16 bits the background keeps only the high bytes AB, CD, EF.
  s.Chunks = {{"bKGD", u16s({0xAB00, 0xCD00, 0xEF00})}};
  TPngGraphic d;
  load(d, makePng(s));
  EXPECT_EQ(d.MatteColor, 0xABCDEFu);
  // Only near equality is asked, since 16-bit compositing may round the channel by one.
  EXPECT_NEAR(int(d.GetPixel(1, 0) >> 16), 0xAB, 1);

  // A 4-bit gray bKGD is a level of 0..15, kept as 0..255.
  PngRecipe gray;
  gray.Width = 2, gray.Depth = 4, gray.ColorType = 0;
  // 0x3F packs levels 3 and 15. The background 15 is the top 4-bit level, scaled by 17 to 255, so
  // the matte is white.
  gray.Rows = {{0x3F}};
  gray.Chunks = {{"bKGD", u16s({15})}};
  TPngGraphic q;
  load(q, makePng(gray));
  EXPECT_EQ(q.MatteColor, 0xFFFFFFu);
}

TEST(PngReader, TransparencyOfTheFileIsKeptForTheNextSave) {
  // True colour: the transparent pixels keep the key colour, which a save
  // marks transparent again.
  PngRecipe rgb;
  rgb.Width = 2, rgb.Depth = 8, rgb.ColorType = 2;
  rgb.Rows = {{10, 20, 30, 200, 100, 50}};
  // The key (200, 100, 50) equals the second pixel.
  rgb.Chunks = {{"tRNS", u16s({200, 100, 50})}};
  TPngGraphic g;
  g.MatteColor = 0x0000FF;
  load(g, makePng(rgb));
  EXPECT_TRUE(g.StoreTransparency);
  EXPECT_FALSE(g.StoreBackground);
  // The keyed pixel keeps its own colour, not the blue matte.
  EXPECT_EQ(g.GetPixel(1, 0), 0xC86432u);
  EXPECT_EQ(g.TransparencyColor, 0xC86432u);
  TPngGraphic fresh;
  // Assign to a fresh instance, as the image view's save does. The copy must write the same key
  // into tRNS again.
  fresh.Assign(&g);
  const auto cs = chunksOf(save(fresh));
  const Chunk* trns = findChunk(cs, "tRNS");
  ASSERT_NE(trns, nullptr);
  EXPECT_EQ(trns->Data, u16s({200, 100, 50}));

  // Palette: the file's alpha table comes back by index; TransparencyColor
  // is the most transparent entry as shown.
  PngRecipe p8;
  p8.Width = 3, p8.Depth = 8, p8.ColorType = 3;
  p8.Rows = {{0, 1, 2}};
  // Three entries. tRNS makes entry 0 opaque and entry 1 transparent, and entry 2, which it leaves
  // out, is opaque.
  p8.Chunks = {{"PLTE", {10, 20, 30, 40, 50, 60, 70, 80, 90}}, {"tRNS", {255, 0}}};
  TPngGraphic tp;
  tp.MatteColor = 0xFFFFFF;
  load(tp, makePng(p8));
  EXPECT_TRUE(tp.StoreTransparency);
  // Entry 1 is the most transparent, and it shows as the white matte.
  EXPECT_EQ(tp.TransparencyColor, 0xFFFFFFu);
  TPngGraphic again;
  again.Assign(&tp);
  const auto again8 = chunksOf(save(again));
  const Chunk* table = findChunk(again8, "tRNS");
  ASSERT_NE(table, nullptr);
  // The re-save writes the file's own two-byte alpha table, not one padded to the palette's
  // length.
  EXPECT_EQ(table->Data, (Bytes{255, 0}));

  // Without tRNS nothing is asked for.
  PngRecipe plain = rgb;
  plain.Chunks.clear();
  TPngGraphic n;
  load(n, makePng(plain));
  EXPECT_FALSE(n.StoreTransparency);
}

// What the image view's save does with a PNG that has tRNS: the re-saved
// file is transparent exactly where the file was, read by ImageMagick (the
// matte colour, black, is also an opaque colour of every picture). Where
// the file's samples do not arrive unchanged, the alpha goes by pixel.
TEST(PngReader, ResaveKeepsExactlyTheTransparentPixels) {
  if (!npl_test::haveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  namespace fs = std::filesystem;
  // The process id in the name keeps parallel runs from sharing one directory.
  const fs::path dir = fs::temp_directory_path() / ("npl-png-trns-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  PngRecipe pal8;  // entry 1 (white) transparent, 2 half, 3 a second opaque black
  pal8.Width = 4, pal8.Height = 2, pal8.Depth = 8, pal8.ColorType = 3;
  pal8.Rows = {{0, 1, 2, 3}, {1, 0, 3, 1}};
  // Entries are black, white, (200,0,0) and black again. tRNS makes entry 0 opaque, 1 transparent,
  // 2 alpha 128, and 3 opaque by default.
  pal8.Chunks = {{"PLTE", {0, 0, 0, 255, 255, 255, 200, 0, 0, 0, 0, 0}}, {"tRNS", {255, 0, 128}}};
  PngRecipe pal2 = pal8;  // 2 bits: the palette widens to 16 entries in the image
  pal2.Depth = 2;
  // 0x1B unpacks to 0,1,2,3 and 0x4D to 1,0,3,1: the same indices as the 8-bit case.
  pal2.Rows = {{0x1B}, {0x4D}};
  PngRecipe rgb;  // white is the key; black pixels stay opaque
  rgb.Width = 3, rgb.Height = 2, rgb.Depth = 8, rgb.ColorType = 2;
  // White pixels at (1,0) and (0,1) match the key. (255,255,254) differs by one and stays opaque.
  rgb.Rows = {{0, 0, 0, 255, 255, 255, 9, 8, 7}, {255, 255, 255, 0, 0, 0, 255, 255, 254}};
  rgb.Chunks = {{"tRNS", u16s({255, 255, 255})}};
  PngRecipe gray;
  gray.Width = 3, gray.Depth = 8, gray.ColorType = 0;
  // Only 255 matches the key. 254 stays opaque.
  gray.Rows = {{0, 255, 254}};
  gray.Chunks = {{"tRNS", u16s({255})}};
  PngRecipe rgb16 = rgb;  // two 16-bit colours become one 8-bit colour: kept by pixel
  rgb16.Depth = 16;
  // 0xFF00 and 0xFFFF both reduce to 255, so the opaque third pixel looks like the key at 8 bits.
  // Only an alpha held per pixel can keep it opaque.
  rgb16.Rows = {u16s({0, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFF00, 0xFF00, 0xFF00}),
                u16s({0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF})};
  rgb16.Chunks = {{"tRNS", u16s({0xFFFF, 0xFFFF, 0xFFFF})}};
  const struct {
    const char* Name;
    const PngRecipe* Recipe;
  } cases[] = {{"palette8", &pal8}, {"palette2", &pal2}, {"rgb", &rgb}, {"gray", &gray}, {"rgb16", &rgb16}};
  // ImageMagick's alpha channel is returned as gray RGB triples. ASSERT_TRUE below checks that the
  // read worked.
  auto alphaOf = [](const fs::path& f) { return npl_test::magickRgb(f, "-alpha extract -depth 8"); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path original = dir / (std::string(c.Name) + ".png"), resaved = dir / (std::string(c.Name) + "-2.png");
    const Bytes bytes = makePng(*c.Recipe);
    // The file is written to disk so the loader and ImageMagick read the same bytes.
    std::ofstream(original, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    TPngGraphic loaded;
    loaded.LoadFromFile(original.string());
    EXPECT_TRUE(loaded.StoreTransparency);
    TPngGraphic fresh;
    fresh.Assign(&loaded);
    fresh.SaveToFile(resaved.string());
    const auto before = alphaOf(original), after = alphaOf(resaved);
    ASSERT_TRUE(before && after);
    ASSERT_EQ(before->rgb.size(), after->rgb.size());
    EXPECT_EQ(before->rgb, after->rgb);
    // Each case must have at least one zero alpha, so identical alphas cannot come from two fully
    // opaque pictures.
    EXPECT_NE(std::count(before->rgb.begin(), before->rgb.end(), 0), 0);  // something was transparent
  }
  fs::remove_all(dir);
}

// After an effect the image is told each pixel's alpha: the save gives
// every pixel that alpha (as ImageMagick reads the file; true colour an
// alpha channel where no key can say it), or, where the image cannot hold
// it, writes no transparency at all. 2 x 2 pictures; the
// alpha is given rows from the top.
TEST(PngWriter, CarriedPixelAlphaIsWrittenByPixelOrNotAtAll) {
  if (!npl_test::haveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("npl-png-carry-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  TMaxLogPalette four = testPalette(4), full = testPalette(256);
  // Entry i is gray level i, so gray indices equal their levels.
  TMaxLogPalette grayRamp{};
  grayRamp.palVersion = 0x300;
  grayRamp.palNumEntries = 256;
  for (int i = 0; i < 256; ++i) grayRamp.palPalEntry[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
  struct Case {
    const char* Name;
    TImageFormat Format;
    const TMaxLogPalette* Palette;
    std::vector<uint32_t> Pixels;  // colours (true colour) or indices
    Bytes Alpha;
    bool Carried;
    int ColorType;  // of the file written
  };
  // Carried is what CarryPixelAlpha must return. ColorType is the IHDR type the save must choose:
  // 0 gray, 2 RGB, 3 palette, 6 RGBA. With the full palette, partial alpha on one entry fails, but
  // binary alpha succeeds.
  const Case cases[] = {
      {"rgb, the key's colour also opaque", ifRgb24, nullptr, {0x808080, 0x808080, 0x102030, 0x808080}, {0, 255, 255, 0}, true, 2},
      {"rgb, transparent pixels of two colours", ifRgb24, nullptr, {0x112233, 0x445566, 0x445566, 0x778899}, {0, 0, 255, 255}, true, 2},
      {"rgb, partial alpha", ifRgb24, nullptr, {1, 2, 3, 4}, {0, 128, 255, 255}, true, 6},
      {"palette, one entry of two alphas", ifColor256, &four, {0, 0, 1, 2}, {0, 128, 255, 255}, true, 3},
      {"full palette, one entry of two alphas", ifColor256, &full, {5, 5, 6, 7}, {0, 128, 255, 255}, false, 3},
      {"full palette, binary: moved to a free entry", ifColor256, &full, {5, 5, 6, 7}, {0, 255, 255, 255}, true, 3},
      {"gray, one level transparent", ifGray256, &grayRamp, {9, 200, 9, 30}, {0, 255, 0, 255}, true, 0},
      {"gray, a level both ways", ifGray256, &grayRamp, {9, 9, 200, 30}, {0, 255, 255, 255}, true, 0},
      {"all opaque", ifColor256, &four, {0, 1, 2, 3}, {255, 255, 255, 255}, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TPngGraphic g;
    g.NewImage(2, 2, c.Format, c.Palette, 72, 72);
    // Pixels run row by row: x = i % 2, y = i / 2.
    for (int i = 0; i < 4; ++i) {
      if (c.Format == ifRgb24)
        g.SetPixel(i % 2, i / 2, c.Pixels[size_t(i)]);
      else
        g.SetPaletteIndex(i % 2, i / 2, c.Pixels[size_t(i)]);
    }
    g.StoreTransparency = true;  // left over from the file before the effect
    // In every RGB case pixel 2 is opaque, so a save that still used this left-over key would mark
    // an opaque colour transparent.
    g.TransparencyColor = c.Format == ifRgb24 ? c.Pixels[2] : 0;
    EXPECT_EQ(g.CarryPixelAlpha(c.Alpha), c.Carried);
    const fs::path file = dir / "carried.png";
    g.SaveToFile(file.string());
    std::ifstream in(file, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto chunks = chunksOf(bytes);
    EXPECT_EQ(int(chunks.at(0).Data.at(9)), c.ColorType);
    const auto alpha = npl_test::magickRgb(file, "-alpha extract -depth 8");
    ASSERT_TRUE(alpha);
    Bytes read;
    // The alpha image is gray, so the red byte of each triple is the alpha.
    for (size_t i = 0; i < alpha->rgb.size(); i += 3) read.push_back(alpha->rgb[i]);
    if (c.Carried) {
      EXPECT_EQ(read, c.Alpha);
    } else {
      EXPECT_EQ(findChunk(chunks, "tRNS"), nullptr);
      // When nothing is carried, the file has no tRNS and all four pixels read as opaque.
      EXPECT_EQ(read, Bytes(4, 255));
    }
  }
  fs::remove_all(dir);
}

// A palette image whose colours changed since the load (a gray conversion)
// does not take the file's alpha table: the entries mean other colours now.
TEST(PngWriter, TheFilesAlphaTableGoesOnlyWithItsPalette) {
  PngRecipe p8;
  p8.Width = 2, p8.Depth = 8, p8.ColorType = 3;
  p8.Rows = {{0, 1}};
  p8.Chunks = {{"PLTE", {10, 20, 30, 40, 50, 60}}, {"tRNS", {255, 0}}};
  TPngGraphic loaded;
  load(loaded, makePng(p8));
  TMaxLogPalette other = testPalette(2);
  TPngGraphic changed;
  changed.Assign(&loaded);
  // NewImage after Assign replaces the pixels and palette. The save must then leave out the alpha
  // table loaded with the old palette.
  changed.NewImage(2, 1, ifColor256, &other, 72, 72);
  EXPECT_EQ(findChunk(chunksOf(save(changed)), "tRNS"), nullptr);
}

TEST(PngReader, ResaveThroughAssignKeepsBackgroundAndSavesGray) {
  // What the image view's save does: a fresh instance assigned from the
  // loaded one writes the file's background again.
  PngRecipe s;
  s.Width = 2, s.Depth = 8, s.ColorType = 0;
  s.Rows = {{0, 200}};
  s.Chunks = {{"bKGD", u16s({99})}};
  TPngGraphic loaded;
  load(loaded, makePng(s));
  TPngGraphic fresh;
  fresh.Assign(&loaded);
  // Assign copies the StoreBackground that the load set from bKGD.
  EXPECT_TRUE(fresh.StoreBackground);
  const auto cs = chunksOf(save(fresh));
  ASSERT_NE(findChunk(cs, "bKGD"), nullptr);
  EXPECT_EQ(findChunk(cs, "bKGD")->Data, u16s({99}));
  // The file had no tRNS, so the re-save writes none.
  EXPECT_EQ(findChunk(cs, "tRNS"), nullptr);
}

TEST(PngReader, AssignCopiesSettingsOnlyFromPngGraphics) {
  TPngGraphic a;
  makePattern(a, ifGray256, 2, 2);
  a.FileGamma = 0.45;
  a.MatteColor = 1;
  a.TransparencyColor = 2;
  a.ReplaceFileBackground = true;
  a.ZlibLevel = 2;
  a.InterlacedSave = false;
  a.StoreBackground = true;
  a.StoreTransparency = true;
  TPngGraphic b;
  b.Assign(&a);
  EXPECT_DOUBLE_EQ(b.FileGamma, 0.45);
  EXPECT_EQ(b.MatteColor, 1u);
  EXPECT_EQ(b.TransparencyColor, 2u);
  EXPECT_TRUE(b.ReplaceFileBackground);
  EXPECT_EQ(b.ZlibLevel, 2);
  EXPECT_FALSE(b.InterlacedSave);
  EXPECT_TRUE(b.StoreBackground && b.StoreTransparency);
  expectSamePixels(a, b);

  // A plain TDibGraphic is not a PNG. Its pixels are copied, but c keeps its own settings, such as
  // ZlibLevel 0.
  TDibGraphic plain;
  plain.NewImage(3, 1, ifRgb24, nullptr, 0, 0);
  TPngGraphic c;
  c.ZlibLevel = 0;
  c.Assign(&plain);
  EXPECT_EQ(c.ZlibLevel, 0);
  EXPECT_EQ(c.Width(), 3);
}

TEST(PngReader, GammaAndSrgb) {
  PngRecipe s;
  s.Width = 1, s.Depth = 8, s.ColorType = 0;
  s.Rows = {{64}};
  s.Chunks = {{"gAMA", Bytes{0, 1, 0x86, 0xA0}}};  // 1.0: linear, corrected to 1/2
  TPngGraphic g;
  load(g, makePng(s));
  EXPECT_NEAR(g.FileGamma, 1.0, 1e-6);
  // 64/255 = 0.251, whose square root is 0.501, times 255 is 127.8, so about 128 within 1.
  EXPECT_NEAR(int(g.GetPaletteIndex(0, 0)), int(std::nearbyint(255 * std::sqrt(64 / 255.0))), 1);

  // When sRGB is present the gAMA value is ignored: FileGamma keeps 0.7 and the sample stays 64.
  s.Chunks = {{"sRGB", Bytes{0}}, {"gAMA", Bytes{0, 0, 0xB1, 0x8F}}};
  TPngGraphic r;
  r.FileGamma = 0.7;
  load(r, makePng(s));
  EXPECT_DOUBLE_EQ(r.FileGamma, 0.7);  // sRGB: kept, and no correction
  EXPECT_EQ(r.GetPaletteIndex(0, 0), 64u);

  s.Chunks = {};
  TPngGraphic n;
  n.FileGamma = 0.7;
  load(n, makePng(s));
  // Without gAMA, FileGamma returns to 0.5, and at 0.5 the sample passes unchanged.
  EXPECT_DOUBLE_EQ(n.FileGamma, 0.5);
  EXPECT_EQ(n.GetPaletteIndex(0, 0), 64u);

  // 1-bit files get no gamma handling at all.
  PngRecipe b;
  b.Width = 8, b.Depth = 1, b.ColorType = 0;
  b.Rows = {{0xA5}};
  b.Chunks = {{"gAMA", Bytes{0, 1, 0x86, 0xA0}}};
  TPngGraphic bw;
  bw.FileGamma = 0.7;
  load(bw, makePng(b));
  EXPECT_EQ(bw.ImageFormat(), ifBlackWhite);
  EXPECT_DOUBLE_EQ(bw.FileGamma, 0.7);
  // 0xA5 is 10100101. The raw first scanline byte equals the file's byte, so bit order and sense
  // are kept.
  EXPECT_EQ(bw.ScanLine(0)[0], 0xA5);
}

TEST(PngReader, PhysicalResolution) {
  struct Case {
    uint32_t X, Y;
    uint8_t Unit;
    int WantX, WantY;
  };
  // Unit 0, and a value beyond 16 bits, leave the resolution unknown (the
  // screen's after NewImage).
  const Case cases[] = {{2835, 11811, 1, 72, 300}, {2835, 2835, 0, ScreenDpi, ScreenDpi},
                        {0xFFFFFFF0u, 2835, 1, ScreenDpi, 72}};
  for (const Case& c : cases) {
    PngRecipe s;
    // The default 1 x 1 gray image, so only pHYs varies.
    s.Rows = {{0}};
    Bytes phys;
    put32(phys, c.X);
    put32(phys, c.Y);
    phys.push_back(c.Unit);
    s.Chunks = {{"pHYs", phys}};
    TPngGraphic g;
    load(g, makePng(s));
    EXPECT_EQ(g.XDpi(), c.WantX);
    EXPECT_EQ(g.YDpi(), c.WantY);
  }
}

TEST(PngReader, IsValidFormatLooksAtTheSignatureOnly) {
  PngRecipe s;
  s.Rows = {{0}};
  const Bytes file = makePng(s);
  TPngGraphic g;
  TMemoryStream m;
  // Two junk bytes come first, so the signature starts at offset 2.
  m.WriteBuffer("xx", 2);
  m.WriteBuffer(file.data(), int64_t(file.size()));
  m.SetPosition(2);
  EXPECT_TRUE(g.IsValidFormat(m));
  // Checking must leave the stream's position where it was.
  EXPECT_EQ(m.Position(), 2);
  m.SetPosition(0);
  EXPECT_FALSE(g.IsValidFormat(m));
  EXPECT_EQ(m.Position(), 0);
  // Seven bytes, one short of the signature.
  TMemoryStream shortStream(file.data(), 7);
  EXPECT_FALSE(g.IsValidFormat(shortStream));
  // The reader starts at the stream's position.
  m.SetPosition(2);
  g.LoadFromStream(m);
  EXPECT_EQ(g.Width(), 1);
}

TEST(PngReader, BadInputRaisesPngError) {
  PngRecipe s;
  s.Width = 30, s.Height = 30, s.ColorType = 2;
  // 30 RGB pixels take 90 bytes per row.
  s.Rows.assign(30, Bytes(90, 7));
  const Bytes good = makePng(s);

  struct Case {
    const char* Name;
    Bytes Data;
    const char* Message;  // nullptr: any text
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}, "PNG file is not valid or corrupted"});
  cases.push_back({"signature", Bytes(good.begin(), good.begin() + 5), "PNG file is not valid or corrupted"});
  Bytes sig = good;
  sig[1] = 'Q';
  cases.push_back({"wrong signature", sig, "PNG file is not valid or corrupted"});
  // 20 bytes are the signature, IHDR's length and type, and 4 of its 13 data bytes.
  cases.push_back({"ends in IHDR", Bytes(good.begin(), good.begin() + 20), nullptr});
  // Cutting 30 bytes drops IEND's 12, the IDAT CRC's 4 and 14 bytes of compressed data.
  cases.push_back({"ends in IDAT", Bytes(good.begin(), good.end() - 30), nullptr});
  Bytes crc = good;
  // Byte 20 is the top byte of IHDR's height. Flipping it leaves the stored CRC wrong.
  crc[20] ^= 1;  // inside IHDR
  cases.push_back({"IHDR CRC", crc, nullptr});
  PngRecipe bad = s;
  // No PNG colour type allows 3 bits per sample.
  bad.Depth = 3;
  cases.push_back({"bit depth 3", makePng(bad), nullptr});
  bad.Depth = 4;  // RGB needs 8 or 16
  cases.push_back({"RGB at 4 bits", makePng(bad), nullptr});
  PngRecipe noPlte = s;
  noPlte.ColorType = 3;
  // Thirty 8-bit indices per row, with no PLTE chunk anywhere.
  noPlte.Rows.assign(30, Bytes(30, 0));
  cases.push_back({"palette without PLTE", makePng(noPlte), nullptr});
  for (const Case& c : cases) {
    TPngGraphic g;
    TMemoryStream m(c.Data.data(), c.Data.size());
    try {
      g.LoadFromStream(m);
      ADD_FAILURE() << c.Name << ": no exception";
    } catch (const EPNGError& e) {
      if (c.Message) {
        EXPECT_STREQ(e.what(), c.Message) << c.Name;
      }
      // Every error message must be non-empty, even where its text is not fixed.
      EXPECT_STRNE(e.what(), "") << c.Name;
    }
  }
}

TEST(PngReader, HugeDimensionsAreRefusedBeforeAllocation) {
  PngRecipe s;
  // 10^12 RGB pixels would take about 3 * 10^12 bytes. Rows is empty, so the refusal must come
  // from the header alone, and the graphic stays empty.
  s.Width = 1000000, s.Height = 1000000, s.ColorType = 2;
  s.Rows = {};
  TPngGraphic g;
  TMemoryStream m;
  const Bytes file = makePng(s);
  m.WriteBuffer(file.data(), int64_t(file.size()));
  m.SetPosition(0);
  EXPECT_THROW(g.LoadFromStream(m), EOutOfResources);
  EXPECT_TRUE(g.Empty());
}

TEST(PngReader, StreamErrorsPassUnchanged) {
  PngRecipe s;
  s.Width = 20, s.Height = 20;
  s.Rows.assign(20, Bytes(20, 1));
  const Bytes file = makePng(s);
  // Reads fail 20 bytes before the end. EReadError must reach the caller as it is, not replaced by
  // EPNGError.
  LimitedStream m(file, int64_t(file.size()) - 20);
  TPngGraphic g;
  EXPECT_THROW(g.LoadFromStream(m), EReadError);
}

// A one-pixel palette PNG whose tEXt chunk has a bad CRC: libpng warns and reads it.
Bytes PngWithBadTextCrc() {
  PngRecipe s;
  s.Rows = {{9}};
  s.Chunks = {{"tEXt", {'a', 0, 'b'}}};
  Bytes file = makePng(s);
  // The string literal holds five characters with its NUL, so only the first four are searched
  // for. pos points at the type.
  const auto pos = std::search(file.begin(), file.end(), std::begin("tEXt"), std::begin("tEXt") + 4);
  // Flipping one byte after the type makes the chunk disagree with its stored CRC.
  if (pos != file.end()) pos[6] ^= 0xFF;  // the CRC
  return file;
}

TEST(PngWarnings, HookReceivesWarningsUnlessSuppressed) {
  // An ancillary chunk with a bad CRC is a warning, not an error.
  const Bytes file = PngWithBadTextCrc();
  {
    WarningCatcher w;
    TPngGraphic g;
    load(g, file);
    EXPECT_EQ(g.GetPaletteIndex(0, 0), 9u);
    EXPECT_FALSE(w.Messages.empty());
    const size_t before = w.Messages.size();
    // The flag is set back to false before the check, so later tests read with warnings on.
    SuppressPngWarnings = true;
    TPngGraphic h;
    load(h, file);
    SuppressPngWarnings = false;
    EXPECT_EQ(w.Messages.size(), before);
  }
  // This passes as long as the read does not throw; there is no catcher left to check.
  TPngGraphic quiet;  // no hook: ignored
  load(quiet, file);
  EXPECT_STREQ(PngWarningCaption, "PNG Error");
}

// A scope takes the warnings of its own thread only, the innermost first;
// other threads and the time after it keep the process-wide hook.
TEST(PngWarnings, AScopeTakesTheWarningsOfItsOwnThread) {
  const Bytes file = PngWithBadTextCrc();  // a warning
  WarningCatcher everywhere;
  std::vector<std::string> outer, inner;
  auto read = [&] {
    TPngGraphic g;
    load(g, file);
  };
  {
    TPngWarningScope a([&](const std::string& m) { outer.push_back(m); });
    read();
    EXPECT_FALSE(outer.empty());
    {
      TPngWarningScope b([&](const std::string& m) { inner.push_back(m); });
      read();
      // Scopes belong to their own thread, so this thread's warning goes to the process-wide
      // catcher.
      std::thread other(read);
      other.join();
    }
    EXPECT_FALSE(inner.empty());
    EXPECT_FALSE(everywhere.Messages.empty());  // the other thread's
    const size_t outerBefore = outer.size();
    // Once b ends, a receives this thread's warnings again.
    read();
    EXPECT_GT(outer.size(), outerBefore);
  }
  const size_t before = everywhere.Messages.size();
  read();
  EXPECT_GT(everywhere.Messages.size(), before);
  // Five reads: two to outer, one to inner, two to everywhere. If every read warns k =
  // inner.size() times and each warning reaches one receiver, the total is 5k.
  EXPECT_EQ(outer.size() + inner.size() + everywhere.Messages.size(), 5 * inner.size());
}

// Sound files raise no warning at all: the reader tells libpng nothing the
// file already says (an sRGB file given its own sRGB again is a warning).
// The chunks are those ImageMagick writes, with and without sRGB.
TEST(PngWarnings, ASoundFileRaisesNone) {
  const Bytes cHRM = {0, 0, 0x7A, 0x26, 0, 0, 0x80, 0x84, 0, 0, 0xFA, 0, 0, 0, 0x80, 0xE8,
                      0, 0, 0x75, 0x30, 0, 0, 0xEA, 0x60, 0, 0, 0x3A, 0x98, 0, 0, 0x17, 0x70};
  const Bytes gAMA = {0, 0, 0xB1, 0x8F};
  const Bytes tIME = {0x07, 0xE8, 1, 2, 3, 4, 5};
  const Bytes tEXt = {'d', 'a', 't', 'e', ':', 'c', 'r', 'e', 'a', 't', 'e', 0, '2', '0', '2', '4'};
  PngRecipe rgb;
  rgb.Width = 2, rgb.Depth = 8, rgb.ColorType = 2;
  rgb.Rows = {{10, 20, 30, 200, 100, 50}};
  PngRecipe pal;
  pal.Width = 2, pal.Depth = 8, pal.ColorType = 3;
  pal.Rows = {{0, 1}};
  struct Case {
    const char* Name;
    PngRecipe Recipe;
    std::vector<std::pair<std::string, Bytes>> Chunks;
  };
  // The palette case lists PLTE among the chunks. makePng writes chunks in order, so sRGB and gAMA
  // come before PLTE.
  const Case cases[] = {
      {"sRGB alone", rgb, {{"sRGB", {0}}}},
      {"sRGB, gAMA, cHRM", rgb, {{"sRGB", {1}}, {"gAMA", gAMA}, {"cHRM", cHRM}}},
      {"sRGB with bKGD, tIME, tEXt", rgb,
       {{"sRGB", {0}}, {"gAMA", gAMA}, {"cHRM", cHRM}, {"bKGD", u16s({1, 2, 3})}, {"tIME", tIME}, {"tEXt", tEXt}}},
      {"gAMA, cHRM, bKGD", rgb, {{"gAMA", gAMA}, {"cHRM", cHRM}, {"bKGD", u16s({1, 2, 3})}}},
      {"palette with sRGB", pal, {{"sRGB", {0}}, {"gAMA", gAMA}, {"PLTE", {1, 2, 3, 4, 5, 6}}, {"bKGD", {1}}}},
  };
  WarningCatcher w;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    PngRecipe r = c.Recipe;
    r.Chunks = c.Chunks;
    TPngGraphic g;
    load(g, makePng(r));
    EXPECT_EQ(g.Width(), 2);
    // Each case must add no message at all. The list is cleared so a failure shows only its own
    // case.
    EXPECT_EQ(w.Messages, std::vector<std::string>{});
    w.Messages.clear();
  }
  if (npl_test::haveImageMagick()) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("npl-png-sound-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // An ImageMagick built-in image, a gradient and a solid colour, each written as PNG by
    // convert.
    for (const char* source : {"rose:", "-size 16x16 gradient:red-blue", "-size 8x8 xc:skyblue"}) {
      SCOPED_TRACE(source);
      const fs::path file = dir / "im.png";
      // std::system returns 0 when convert succeeds.
      ASSERT_EQ(std::system(("/usr/bin/convert " + std::string(source) + " " + file.string()).c_str()), 0);
      TPngGraphic g;
      g.LoadFromFile(file.string());
      EXPECT_EQ(w.Messages, std::vector<std::string>{});
      w.Messages.clear();
    }
    fs::remove_all(dir);
  }
}

TEST(PngReader, ConcurrentLoadsAreIndependent) {
  // Thumbnail workers read PNG files side by side, each with its own object.
  TPngGraphic src;
  makePattern(src, ifRgb24, 37, 23);
  const Bytes file = save(src);
  PngRecipe bad;
  bad.Width = 9, bad.Height = 9;
  bad.Rows.assign(9, Bytes(9, 1));
  Bytes broken = makePng(bad);
  // Dropping 20 bytes removes IEND, the IDAT CRC and 4 data bytes, so every load of it must raise
  // EPNGError.
  broken.resize(broken.size() - 20);
  // One counter per thread, so the threads never write the same element.
  std::vector<int> failures(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        TPngGraphic g;
        load(g, file);
        for (int y = 0; y < g.Height(); ++y)
          for (int x = 0; x < g.Width(); ++x)
            if (g.GetPixel(x, y) != src.GetPixel(x, y)) ++failures[t];
        TPngGraphic b;
        try {
          load(b, broken);
          // This is reached only if the broken file loaded without throwing.
          ++failures[t];
        } catch (const EPNGError&) {
        }
      }
    });
  for (auto& th : threads) th.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}

}  // namespace
