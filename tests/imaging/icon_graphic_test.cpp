// TIconGraphic and its icon object TIcon: entry choice, mask, alpha and PNG
// entries over the matte colour, the system-size writer, the header test and
// hostile directories.
#include <gtest/gtest.h>

#include <png.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "imaging/core/stream.h"
#include "imaging/formats/icon_graphic.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends v little-endian, low byte first, as ICO and BMP fields are stored: 0x0102 gives the
// bytes 02 01.
void p16(Bytes& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
// Appends v as four little-endian bytes, shifting by 0, 8, 16 and 24 bits.
void p32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// A DIB icon entry. Pixel (x, y), top row first: colour() gives 0x00RRGGBB
// for 24/32 bits or the index for 1/4/8 bits; masked() the AND bit; alpha()
// the alpha of 32-bit entries.
struct DibEntry {
  int w = 4, h = 4, bits = 32;
  // Index i takes palette[i]; any index past the end of the vector is written as black (zero), so
  // a two-colour palette still fills all 16 or 256 slots.
  std::vector<uint32_t> palette;  // 0x00RRGGBB
  std::function<uint32_t(int, int)> colour = [](int, int) { return 0u; };
  std::function<bool(int, int)> masked = [](int, int) { return false; };
  std::function<uint8_t(int, int)> alpha = [](int, int) { return uint8_t(0); };

  // Builds a 40-byte info header, then the palette for 8 bits or fewer, then the XOR rows, then
  // the AND mask rows. Both pixel blocks are written bottom-up, so row h - 1 comes first. The six
  // zero dwords cover compression, image size, both resolutions and both colour counts.
  Bytes bytes() const {
    Bytes b;
    p32(b, 40);
    p32(b, uint32_t(w));
    // An icon DIB counts the XOR image and the AND mask together, so a 4 x 4 entry stores height
    // 8.
    p32(b, uint32_t(2 * h));
    p16(b, 1);
    p16(b, uint16_t(bits));
    for (int i = 0; i < 6; ++i) p32(b, 0);
    // Palette entries are 2^bits slots in blue, green, red, zero order.
    if (bits <= 8) {
      for (int i = 0; i < (1 << bits); ++i) {
        const uint32_t c = i < int(palette.size()) ? palette[size_t(i)] : 0;
        b.push_back(uint8_t(c));
        b.push_back(uint8_t(c >> 8));
        b.push_back(uint8_t(c >> 16));
        b.push_back(0);
      }
    }
    // Rows are padded to a multiple of four bytes: w = 4 at 24 bits gives (96 + 31) / 32 * 4 = 12,
    // and at 4 bits gives 4; the one-bit mask row for w = 4 is also 4.
    const size_t xorRow = size_t((w * bits + 31) / 32 * 4), andRow = size_t((w + 31) / 32 * 4);
    for (int y = h - 1; y >= 0; --y) {
      Bytes row(xorRow, 0);
      for (int x = 0; x < w; ++x) {
        const uint32_t c = colour(x, y);
        if (bits == 32 || bits == 24) {
          const size_t o = size_t(x) * size_t(bits / 8);
          // Direct colour is stored blue, green, red, with alpha as the fourth byte only at 32
          // bits.
          row[o] = uint8_t(c), row[o + 1] = uint8_t(c >> 8), row[o + 2] = uint8_t(c >> 16);
          if (bits == 32) row[o + 3] = alpha(x, y);
        } else if (bits == 8) {
          row[size_t(x)] = uint8_t(c);
        } else if (bits == 4) {
          // The even pixel takes the high nibble: index 1 at x = 0 sets 0x10, at x = 1 sets 0x01.
          row[size_t(x / 2)] |= uint8_t((x & 1) ? c : c << 4);
        } else {
          // At one bit any non-zero index sets the pixel's bit, leftmost pixel in the top bit.
          if (c) row[size_t(x / 8)] |= uint8_t(0x80 >> (x & 7));
        }
      }
      b.insert(b.end(), row.begin(), row.end());
    }
    // A set AND bit marks the pixel as transparent; the mask always has one bit per pixel whatever
    // the colour depth.
    for (int y = h - 1; y >= 0; --y) {
      Bytes row(andRow, 0);
      for (int x = 0; x < w; ++x)
        if (masked(x, y)) row[size_t(x / 8)] |= uint8_t(0x80 >> (x & 7));
      b.insert(b.end(), row.begin(), row.end());
    }
    return b;
  }
};

// Packs the 0xAARRGGBB callback values into RGBA bytes and encodes them with libpng's simplified
// API. The first call, with a null buffer, only asks for the size; the second writes the bytes.
Bytes pngEntry(int w, int h, const std::function<uint32_t(int, int)>& argb) {
  std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = argb(x, y);
      uint8_t* q = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
      q[0] = uint8_t(c >> 16), q[1] = uint8_t(c >> 8), q[2] = uint8_t(c), q[3] = uint8_t(c >> 24);
    }
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = uint32_t(w);
  img.height = uint32_t(h);
  img.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&img, nullptr, &size, 0, rgba.data(), 0, nullptr));
  Bytes out(size);
  EXPECT_TRUE(png_image_write_to_memory(&img, out.data(), &size, 0, rgba.data(), 0, nullptr));
  // The written size can be smaller than the estimate from the first call, so the buffer is
  // trimmed to it.
  out.resize(size);
  return out;
}

// A directory record: the width and height bytes, the bit count and the image bytes it points at.
struct DirEntry {
  uint8_t w, h;
  uint16_t bits;
  Bytes data;
};

// Writes the 6-byte header (reserved, type, count), one 16-byte record per entry, then the images
// back to back. The first image starts at 6 + 16n: with two entries at 38, and the second at 38
// plus the first image's size.
Bytes iconFile(const std::vector<DirEntry>& entries, uint16_t type = 1) {
  Bytes f;
  p16(f, 0);
  p16(f, type);
  p16(f, uint16_t(entries.size()));
  uint32_t offset = uint32_t(6 + 16 * entries.size());
  for (const DirEntry& e : entries) {
    f.push_back(e.w);
    f.push_back(e.h);
    // The colour count and reserved bytes are left zero.
    f.push_back(0);
    f.push_back(0);
    // Planes is always 1.
    p16(f, 1);
    p16(f, e.bits);
    p32(f, uint32_t(e.data.size()));
    p32(f, offset);
    offset += uint32_t(e.data.size());
  }
  for (const DirEntry& e : entries) f.insert(f.end(), e.data.begin(), e.data.end());
  return f;
}

// Takes the base class so that both TIconGraphic and TIcon-less DIB graphics load through the same
// LoadFromStream path over the bytes.
void load(TDibGraphic& g, const Bytes& file) {
  TMemoryStream s(file.data(), file.size());
  g.LoadFromStream(s);
}

// A 4 x 4 entry: left half red and opaque, right half transparent.
DibEntry halfMasked(int bits) {
  // Indexed depths use index 1, which the palette maps to red; 24 and 32 bits give red directly.
  // At 32 bits every alpha stays 0, yet the matte test still expects the unmasked half red, so an
  // all-zero alpha leaves the mask in charge.
  DibEntry e;
  e.bits = bits;
  e.palette = {0x000000, 0xFF0000};
  e.colour = [bits](int x, int) -> uint32_t { return x < 2 ? (bits > 8 ? 0xFF0000u : 1u) : 0u; };
  e.masked = [](int x, int) { return x >= 2; };
  return e;
}

}  // namespace

// Every depth and every matte must read back as 24-bit RGB, with the opaque half red and the
// masked half exactly the matte.
TEST(IconRead, MaskedPartsShowTheMatteColour) {
  for (int bits : {1, 4, 8, 24, 32}) {
    SCOPED_TRACE(bits);
    const Bytes file = iconFile({{4, 4, uint16_t(bits), halfMasked(bits).bytes()}});
    for (uint32_t matte : {0xFFFFFFu, 0x000000u, 0x123456u}) {
      TIconGraphic g;
      g.MatteColor = matte;
      load(g, file);
      ASSERT_EQ(g.ImageFormat(), ifRgb24);
      ASSERT_EQ(g.Width(), 4);
      ASSERT_EQ(g.Height(), 4);
      for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(g.GetPixel(0, y), 0xFF0000u);
        EXPECT_EQ(g.GetPixel(3, y), matte);
      }
    }
  }
}

// The white colour under a set mask bit is discarded, not combined with the matte.
TEST(IconRead, MaskedPixelsShowTheMatteWhateverTheirColour) {
  DibEntry e;
  e.bits = 24;
  e.w = e.h = 1;
  e.colour = [](int, int) { return 0xFFFFFFu; };
  e.masked = [](int, int) { return true; };
  TIconGraphic g;
  g.MatteColor = 0x00FF00;
  load(g, iconFile({{1, 1, 24, e.bytes()}}));
  EXPECT_EQ(g.GetPixel(0, 0), 0x00FF00u);
}

TEST(IconRead, DirectoryByteCountIsNotTrusted) {
  // Too small a count (as some writers store) and too large a one both
  // give way to the image's own header.
  Bytes file = iconFile({{4, 4, 24, halfMasked(24).bytes()}});
  for (uint8_t count : {uint8_t(8), uint8_t(0xFF)}) {
    // Bytes 14 and 15 are the two low bytes of the first record's byte-count field, which follows
    // the 6-byte header and 8 bytes of the record; the pixels must still come from the image's own
    // header.
    file[14] = count, file[15] = count;
    TIconGraphic g;
    load(g, file);
    EXPECT_EQ(g.GetPixel(0, 0), 0xFF0000u);
  }
}

// Pixel 1 blends blue at alpha 128 over white: red and green are 255 * 127 / 255 = 127, and blue
// stays 255. Pixel 0, at alpha 255, keeps its colour.
TEST(IconRead, AlphaIsBlendedOverTheMatteAndWinsOverTheMask) {
  DibEntry e;
  e.w = 2, e.h = 1, e.bits = 32;
  e.colour = [](int, int) { return 0x0000FFu; };
  e.alpha = [](int x, int) { return uint8_t(x == 0 ? 255 : 128); };
  e.masked = [](int, int) { return true; };  // contradicts the alpha: ignored
  TIconGraphic g;
  g.MatteColor = 0xFFFFFF;
  load(g, iconFile({{2, 1, 32, e.bytes()}}));
  EXPECT_EQ(g.GetPixel(0, 0), 0x0000FFu);
  EXPECT_EQ(g.GetPixel(1, 0), MakeColor(127, 127, 255));
}

// Column 0 is opaque green and column 1 fully transparent, which shows the black matte. Column 2
// is alpha 0x80, red only on row 1, and blends over black to 255 * 128 / 255 = 128.
TEST(IconRead, PngEntry) {
  const Bytes png = pngEntry(3, 2, [](int x, int y) -> uint32_t {
    return x == 0 ? 0xFF00FF00u : x == 1 ? 0x00000000u : uint32_t(0x80000000u | (y ? 0xFF0000u : 0));
  });
  TIconGraphic g;
  g.MatteColor = 0x000000;
  load(g, iconFile({{3, 2, 32, png}}));
  ASSERT_EQ(g.Width(), 3);
  ASSERT_EQ(g.Height(), 2);
  EXPECT_EQ(g.GetPixel(0, 0), 0x00FF00u);
  EXPECT_EQ(g.GetPixel(1, 1), 0x000000u);
  EXPECT_EQ(g.GetPixel(2, 1), MakeColor(128, 0, 0));
}

// Of the two 32-wide entries, the 24-bit one wins over the 4-bit one, and both beat the 16 and 8
// entries.
TEST(IconRead, TakesTheLargestThenDeepestEntry) {
  auto solid = [](int w, int bits, uint32_t c) {
    DibEntry e;
    e.w = e.h = w;
    e.bits = bits;
    e.palette = {0, c};
    e.colour = [c, bits](int, int) { return bits > 8 ? c : 1u; };
    return e.bytes();
  };
  TIconGraphic g;
  load(g, iconFile({{16, 16, 32, solid(16, 32, 0x111111)},
                    {32, 32, 4, solid(32, 4, 0x222222)},
                    {32, 32, 24, solid(32, 24, 0x333333)},
                    {8, 8, 32, solid(8, 32, 0x444444)}}));
  EXPECT_EQ(g.Width(), 32);
  EXPECT_EQ(g.GetPixel(5, 5), 0x333333u);

  // An entry that does not decode gives way to the next best.
  Bytes broken = solid(64, 24, 0x555555);
  // 100 bytes cannot hold a 64 x 64 image after its 40-byte header, so decoding fails and the 16 x
  // 16 entry is used.
  broken.resize(100);
  load(g, iconFile({{64, 64, 24, broken}, {16, 16, 32, solid(16, 32, 0x111111)}}));
  EXPECT_EQ(g.Width(), 16);
  EXPECT_EQ(g.GetPixel(0, 0), 0x111111u);
}

// Progress reports come with the graphic itself as sender.
TEST(IconRead, ProgressIs0_95_100) {
  TIconGraphic g;
  std::vector<int> seen;
  g.OnReadWriteProgress = [&](void* sender, uint8_t p) {
    EXPECT_EQ(sender, &g);
    seen.push_back(p);
  };
  load(g, iconFile({{4, 4, 32, halfMasked(32).bytes()}}));
  EXPECT_EQ(seen, (std::vector<int>{0, 95, 100}));
}

// Each case must raise EInvalidGraphic with "Invalid icon" and leave the 2 x 3 gray image made
// beforehand untouched.
TEST(IconRead, BadFilesRaiseAndLeaveTheGraphic) {
  const Bytes good = halfMasked(24).bytes();
  Bytes wrongOffset = iconFile({{4, 4, 24, good}});
  // Byte 18 is the third byte of the first record's offset, at bytes 18 to 21, so the offset grows
  // by 0xFF0000.
  wrongOffset[18] = 0xFF;  // offset far past the end
  // A header that claims 30000 x 30000 pixels over a few bytes of data.
  Bytes bomb;
  // Header size 40, width 30000, height 60000 (counting the mask), one plane, one bit, then zero
  // padding up to 200 bytes.
  p32(bomb, 40), p32(bomb, 30000), p32(bomb, 60000), p16(bomb, 1), p16(bomb, 1);
  bomb.resize(200, 0);
  const Bytes whole = iconFile({{4, 4, 24, good}});
  // 30 bytes keep the header, the 16-byte record and only 8 bytes of the image.
  const Bytes truncated(whole.begin(), whole.begin() + 30);
  const Bytes cases[] = {
      {},
      {0, 0, 1, 0},
      iconFile({}),                              // no entry
      iconFile({{4, 4, 24, good}}, 3),           // neither icon nor cursor
      truncated,
      wrongOffset,
      iconFile({{0, 0, 1, bomb}}),
      iconFile({{4, 4, 24, Bytes(60, 0)}}),       // no header
      iconFile({{4, 4, 32, Bytes{0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0}}}),
      iconFile({{0, 0, 32, Bytes{0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R',  //
                                 0xBA, 0xBA, 0xBA, 0xBA, 0xBA, 0xBA, 0xBA, 0xBA, 8, 6, 0, 0, 0}}}),
  };
  // A valid PNG header followed by a chunk that claims 2 GB.
  Bytes hostilePng = pngEntry(2, 2, [](int, int) { return 0xFF000000u; });
  // 33 bytes are the 8-byte PNG signature plus the 25-byte IHDR chunk (length, type, 13 data
  // bytes, CRC).
  hostilePng.resize(33);
  const Bytes hugeChunk{0x7F, 0xFF, 0xFF, 0xFF, 'i', 'C', 'C', 'P', 0, 0, 0, 0};
  hostilePng.insert(hostilePng.end(), hugeChunk.begin(), hugeChunk.end());
  std::vector<Bytes> all(std::begin(cases), std::end(cases));
  all.push_back(iconFile({{2, 2, 32, hostilePng}}));
  for (size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(i);
    TIconGraphic g;
    // This image is the state each failed load must preserve.
    g.NewImage(2, 3, ifGray256, nullptr, 0, 0);
    try {
      load(g, all[i]);
      ADD_FAILURE() << "loaded";
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.Message(), "Invalid icon");
    }
    EXPECT_EQ(g.Width(), 2);
    EXPECT_EQ(g.ImageFormat(), ifGray256);
  }
}

// Type 2 loads even though the header test rejects it.
TEST(IconRead, CursorLayoutLoadsToo) {
  TIconGraphic g;
  load(g, iconFile({{4, 4, 24, halfMasked(24).bytes()}}, 2));
  EXPECT_EQ(g.Width(), 4);
}

// A 40 x 20 image is saved at SystemIconSize square: columns past the icon's width are cut, and
// rows past 20 come back black.
TEST(IconWrite, SystemSizeIconCutAtRightAndBottom) {
  TIconGraphic g;
  g.NewImage(40, 20, ifRgb24, nullptr, 0, 0);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) g.SetPixel(x, y, MakeColor(uint8_t(x * 6), uint8_t(y * 12), 200));
  std::vector<int> seen;
  g.OnReadWriteProgress = [&](void*, uint8_t p) { seen.push_back(p); };
  TMemoryStream s;
  g.SaveToStream(s);
  // Writing reports 0, 10 and 100.
  EXPECT_EQ(seen, (std::vector<int>{0, 10, 100}));

  s.SetPosition(0);
  TIconGraphic back;
  EXPECT_TRUE(back.IsValidFormat(s));
  back.MatteColor = 0x00FF00;  // every pixel opaque: the matte never shows
  back.LoadFromStream(s);
  ASSERT_EQ(back.Width(), SystemIconSize);
  ASSERT_EQ(back.Height(), SystemIconSize);
  for (int y = 0; y < SystemIconSize; ++y)
    for (int x = 0; x < SystemIconSize; ++x)
      ASSERT_EQ(back.GetPixel(x, y), y < 20 ? g.GetPixel(x, y) : 0u) << x << "," << y;
}

// Index 12 at the top left is taken as the transparent colour, so both index-12 pixels read back
// as 0 while the index-15 pixel keeps its colour.
TEST(IconWrite, PaletteImagesAndTransparentDrawing) {
  TIconGraphic g;
  g.NewImage(3, 1, ifColor16, nullptr, 0, 0);
  g.SetPaletteIndex(0, 0, 12);  // bright red of the VGA palette
  g.SetPaletteIndex(1, 0, 15);
  g.SetPaletteIndex(2, 0, 12);
  g.SetTransparent(true);
  g.TransparentPixel = tpTopLeft;  // red is transparent: the black behind stays
  TMemoryStream s;
  g.SaveToStream(s);
  s.SetPosition(0);
  TIconGraphic back;
  back.LoadFromStream(s);
  EXPECT_EQ(back.GetPixel(0, 0), 0u);
  EXPECT_EQ(back.GetPixel(1, 0), g.GetPixel(1, 0));
  EXPECT_EQ(back.GetPixel(2, 0), 0u);
}

// A graphic with no image still saves a full SystemIconSize icon, all black.
TEST(IconWrite, EmptyImageGivesABlackIcon) {
  TIconGraphic g;
  TMemoryStream s;
  g.SaveToStream(s);
  s.SetPosition(0);
  TIconGraphic back;
  back.LoadFromStream(s);
  EXPECT_EQ(back.Width(), SystemIconSize);
  EXPECT_EQ(back.GetPixel(31, 31), 0u);
}

// The table fixes what the header test accepts: types 0 and 1, the listed sizes, any reserved
// byte, and at least one complete record.
TEST(IconFormat, IsValidFormat) {
  const Bytes entry = halfMasked(24).bytes();
  struct Case {
    Bytes data;
    bool valid;
  };
  Bytes reservedSet = iconFile({{32, 32, 24, entry}});
  reservedSet[0] = 7;  // not tested
  const Case cases[] = {
      {iconFile({{16, 16, 24, entry}}), true},
      {iconFile({{32, 32, 24, entry}}), true},
      {iconFile({{64, 32, 24, entry}}), true},
      {iconFile({{32, 32, 24, entry}}, 0), true},
      {reservedSet, true},
      {iconFile({{32, 32, 24, entry}}, 2), false},  // cursor
      {iconFile({{48, 48, 24, entry}}), false},
      {iconFile({{32, 0, 24, entry}}), false},
      {iconFile({}), false},
      {Bytes{0, 0, 1, 0, 1, 0, 32, 32}, false},      // shorter than header and entry
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Three leading bytes make the test start mid-stream; it must read from the current position
    // and restore it to 3.
    Bytes data{'x', 'y', 'z'};
    data.insert(data.end(), cases[i].data.begin(), cases[i].data.end());
    TMemoryStream s(data.data(), data.size());
    s.SetPosition(3);
    TIconGraphic g;
    EXPECT_EQ(g.IsValidFormat(s), cases[i].valid) << i;
    EXPECT_EQ(s.Position(), 3) << i;
  }
}

// Assigning an image to an icon goes through the icon writer. Assigning the icon back drops
// existing frames and yields 24-bit RGB with the 2 x 2 picture in the top-left corner on black. An
// icon copy holds the same bytes, saves exactly those, and refuses SetWidth.
TEST(IconObject, AssignBetweenIconAndImage) {
  TDibGraphic image;
  image.NewImage(2, 2, ifRgb24, nullptr, 0, 0);
  image.FillWith(0x336699);
  TIcon icon;
  icon.Assign(&image);  // through the icon writer: a system-size icon
  EXPECT_EQ(icon.Width(), SystemIconSize);
  EXPECT_FALSE(icon.Data().empty());

  TDibGraphic back;
  back.AddFrame(std::make_unique<TDibGraphic>());
  back.Assign(&icon);  // drawn on black
  EXPECT_EQ(back.FrameCount(), 0);
  EXPECT_EQ(back.ImageFormat(), ifRgb24);
  EXPECT_EQ(back.GetPixel(1, 1), 0x336699u);
  EXPECT_EQ(back.GetPixel(5, 5), 0u);

  TIcon copy;
  copy.Assign(&icon);
  EXPECT_EQ(copy.Data(), icon.Data());
  TMemoryStream s;
  copy.SaveToStream(s);
  EXPECT_EQ(size_t(s.Size()), icon.Data().size());
  EXPECT_THROW(copy.SetWidth(16), EInvalidGraphic);
}

TEST(IconObject, DrawStretchesAndClips) {
  DibEntry e;
  e.w = 2, e.h = 1, e.bits = 24;
  e.colour = [](int x, int) { return x ? 0x0000FFu : 0xFF0000u; };
  Bytes file = iconFile({{2, 1, 24, e.bytes()}});
  TMemoryStream s(file.data(), file.size());
  TIcon icon;
  icon.LoadFromStream(s);
  TDibGraphic target;
  target.NewImage(3, 2, ifRgb24, nullptr, 0, 0);
  target.FillWith(0xFFFFFF);
  // The 4-wide rect maps each icon pixel to two columns: x = -1 and 0 red, 1 and 2 blue. Column -1
  // is clipped, and row 1 lies outside the rect, so it stays white.
  icon.Draw(target, TRect{-1, 0, 3, 1});  // 4 wide: each icon pixel twice, the first cut off
  EXPECT_EQ(target.GetPixel(0, 0), 0xFF0000u);
  EXPECT_EQ(target.GetPixel(1, 0), 0x0000FFu);
  EXPECT_EQ(target.GetPixel(2, 0), 0x0000FFu);
  EXPECT_EQ(target.GetPixel(0, 1), 0xFFFFFFu);
}
