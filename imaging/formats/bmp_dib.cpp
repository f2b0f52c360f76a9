/*
 * Reads packed DIBs and BMP file bytes into a TDibGraphic, imports a platform bitmap, and writes
 * packed DIBs and BMP files. parseDib is the single gate for incoming blocks. It checks the
 * header, finds the masks, colour table and pixels inside the block, and returns a DibLayout.
 * loadLayout then builds the image from that layout: it decodes RLE through decodeRle and turns
 * 16- and 32-bit pixels into 24-bit rows through Channel and toRgb24Row. Every check of the block
 * runs before NewImage replaces the image, and all header fields are read and written
 * little-endian by the rd/wr helpers.
 */
#include "imaging/formats/bmp_dib.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

// Turns pixels per metre into dots per inch: 3780 px/m / 39.37 ≈ 96.01, which DpiToDpi16 rounds to
// 96.
constexpr double kInchesPerMeter = 39.370078740157480317;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;

// Every rejection of input data goes through here, so all loading paths raise the same
// EInvalidGraphic message.
[[noreturn]] void invalidBitmap() { throw EInvalidGraphic("Invalid bitmap"); }

// Little-endian reads, the byte order of every DIB and BMP header field; the caller must already
// know that 2 or 4 bytes lie inside the block.
uint16_t rd16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t rd32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
// Little-endian writes matching rd16/rd32, used for the BMP file header and the patched image
// size.
void wr16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void wr32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Where the parts of a packed DIB lie, all checked against the block.
struct DibLayout {
  uint32_t headerSize = 0;
  int64_t width = 0;
  int64_t height = 0;  // rows, always positive
  bool topDown = false;
  int bitCount = 0;
  uint32_t compression = 0;
  uint32_t sizeImage = 0;  // as the header says
  int colorCount = 0;      // colour-table entries in the block
  int quadSize = 4;        // 3 for the core header's triples
  // The header size, plus 12 when three bit-field masks follow a 40-byte header.
  size_t tableOffset = 0;
  // Never inside the kept colour table and never past the block end.
  size_t pixelOffset = 0;
  size_t pixelBytes = 0;  // uncompressed: rowSize * height; RLE: the coded bytes
  // Bytes of one stored row including its padding, as DibRowSize gives it.
  int64_t rowSize = 0;
  // Red, green and blue masks for 16- and 32-bit pixels: the block's bit fields, or the 5-5-5 and
  // 8-8-8 defaults.
  uint32_t masks[3] = {0, 0, 0};
  int32_t xPelsPerMeter = 0;
  int32_t yPelsPerMeter = 0;
};

// PixelOffset < 0: the pixels follow the colour table. Otherwise it is where
// a file header says they are; an offset inside the colour table shortens
// the table (files that store fewer entries than their header implies).
DibLayout parseDib(const uint8_t* d, size_t size, int64_t pixelOffset) {
  DibLayout L;
  if (!d || size < 12) invalidBitmap();
  L.headerSize = rd32(d);
  uint32_t clrUsed = 0;
  // The 12-byte core header has 16-bit unsigned width and height, no compression or colour count,
  // and 3-byte table entries; the size < 12 test above already covers every byte it reads.
  if (L.headerSize == 12) {
    L.width = rd16(d + 4);
    L.height = rd16(d + 6);
    L.bitCount = rd16(d + 10);
    L.quadSize = 3;
  } else if (L.headerSize == 40 || L.headerSize == 52 || L.headerSize == 56 || L.headerSize == 64 ||
             L.headerSize == 108 || L.headerSize == 124) {
    // All larger headers share the 40-byte layout for the fields read here; a block too short for
    // its whole header, e.g. 108 bytes, is refused.
    if (size < L.headerSize) invalidBitmap();
    // Width and height are signed 32-bit; widening to int64 keeps the negation of the smallest
    // int32 height representable below.
    L.width = static_cast<int32_t>(rd32(d + 4));
    L.height = static_cast<int32_t>(rd32(d + 8));
    L.bitCount = rd16(d + 14);
    L.compression = rd32(d + 16);
    L.sizeImage = rd32(d + 20);
    L.xPelsPerMeter = static_cast<int32_t>(rd32(d + 24));
    L.yPelsPerMeter = static_cast<int32_t>(rd32(d + 28));
    clrUsed = rd32(d + 32);
    // The OS/2 header gives compression values 3 and 4 other meanings.
    if (L.headerSize == 64 && L.compression > BI_RLE4) invalidBitmap();
  } else {
    invalidBitmap();
  }
  if (L.width <= 0 || L.height == 0) invalidBitmap();
  if (L.height < 0) {
    L.topDown = true;
    L.height = -L.height;
  }
  switch (L.bitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: invalidBitmap();
  }
  // RLE is only accepted bottom-up and at its own bit count; bit fields only at 16 or 32 bits.
  switch (L.compression) {
    case BI_RGB: break;
    case BI_RLE8: if (L.bitCount != 8 || L.topDown) invalidBitmap(); break;
    case BI_RLE4: if (L.bitCount != 4 || L.topDown) invalidBitmap(); break;
    case BI_BITFIELDS: if (L.bitCount != 16 && L.bitCount != 32) invalidBitmap(); break;
    default: invalidBitmap();
  }

  // Zero means the full table for the bit count, e.g. 256 entries at 8 bits; for 16, 24 and 32
  // bits clrUsed stays an optional table of at most 256 entries that the pixel offset skips.
  if (clrUsed > 256) invalidBitmap();
  if (L.bitCount <= 8) {
    const uint32_t most = 1u << L.bitCount;
    if (clrUsed == 0) clrUsed = most;
    if (clrUsed > most) invalidBitmap();
  }
  L.colorCount = static_cast<int>(clrUsed);

  L.tableOffset = L.headerSize;
  if (L.compression == BI_BITFIELDS) {
    // The masks sit at offset 40 in every header that takes bit fields: right after a 40-byte
    // header, or inside a larger header's own fields, where the table offset stays the header
    // size.
    const size_t maskOffset = 40;
    if (L.headerSize == 40) L.tableOffset += 12;  // the masks follow the short header
    if (size < maskOffset + 12) invalidBitmap();
    for (int i = 0; i < 3; ++i) L.masks[i] = rd32(d + maskOffset + 4 * i);
  } else if (L.bitCount == 16) {
    // Without bit fields, 16-bit pixels are 5-5-5 and 32-bit pixels 8-8-8 with the top byte
    // unused.
    L.masks[0] = 0x7C00, L.masks[1] = 0x03E0, L.masks[2] = 0x001F;
  } else if (L.bitCount == 32) {
    L.masks[0] = 0xFF0000, L.masks[1] = 0xFF00, L.masks[2] = 0xFF;
  }
  if (L.tableOffset > size) invalidBitmap();
  // colorCount is at most 256 and quadSize at most 4, so the table spans at most 1024 bytes and
  // the sum cannot overflow.
  size_t tableEnd = L.tableOffset + size_t(L.colorCount) * size_t(L.quadSize);
  // When a file's pixel offset points into the colour table, only the entries before it are kept:
  // a 40-byte header, offset 104 and 256 declared entries give (104 − 40) / 4 = 16 entries.
  if (pixelOffset >= 0 && size_t(pixelOffset) >= L.tableOffset && size_t(pixelOffset) < tableEnd &&
      L.bitCount <= 8) {
    L.colorCount = static_cast<int>((size_t(pixelOffset) - L.tableOffset) / size_t(L.quadSize));
    tableEnd = L.tableOffset + size_t(L.colorCount) * size_t(L.quadSize);
  }
  if (tableEnd > size) invalidBitmap();
  // No offset (-1) or one before the table end falls back to the table end, so the pixels never
  // overlap the header or the kept table.
  L.pixelOffset = pixelOffset >= 0 && size_t(pixelOffset) >= tableEnd ? size_t(pixelOffset) : tableEnd;
  if (L.pixelOffset > size) invalidBitmap();
  const size_t available = size - L.pixelOffset;

  L.rowSize = DibRowSize(L.width, L.bitCount);
  if (L.compression == BI_RLE8 || L.compression == BI_RLE4) {
    // RLE data has no fixed length: biSizeImage is taken when it is nonzero and smaller than what
    // remains, else everything up to the block end; decodeRle stops at its end code anyway.
    L.pixelBytes = L.sizeImage > 0 && L.sizeImage < available ? L.sizeImage : available;
  } else {
    // Each factor is at most the block size, so the product fits 64 bits.
    if (uint64_t(L.rowSize) > available || uint64_t(L.height) > available) invalidBitmap();
    const uint64_t bytes = uint64_t(L.rowSize) * uint64_t(L.height);
    if (bytes > available) invalidBitmap();
    L.pixelBytes = static_cast<size_t>(bytes);
  }
  return L;
}

// Channel extraction for the 16- and 32-bit layouts, scaled to 8 bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  explicit Channel(uint32_t m) : mask(m) {
    if (m) {
      shift = std::countr_zero(m);
      bits = std::popcount(m);
    }
  }
  // Wider channels keep their top 8 bits; narrower ones are stretched with rounding, e.g. a 5-bit
  // value of 16 gives (16 · 255 + 15) / 31 = 132. A zero mask yields 0.
  uint8_t get(uint32_t v) const {
    if (!mask) return 0;
    uint32_t c = (v & mask) >> shift;
    if (bits >= 8) return uint8_t(c >> (bits - 8));
    const uint32_t top = (1u << bits) - 1;
    return uint8_t((c * 255 + top / 2) / top);
  }
};

// Each pixel gives three bytes from channels 2, 1, 0, i.e. blue first, given the red, green, blue
// order of the masks.
void toRgb24Row(const uint8_t* src, int bitCount, int64_t width, const Channel ch[3], uint8_t* dst) {
  for (int64_t x = 0; x < width; ++x) {
    uint32_t v;
    if (bitCount == 16) v = rd16(src + 2 * x);
    else v = rd32(src + 4 * x);
    dst[3 * x + 0] = ch[2].get(v);
    dst[3 * x + 1] = ch[1].get(v);
    dst[3 * x + 2] = ch[0].get(v);
  }
}

// RLE8 / RLE4 into the bottom-up rows of the image. A code stream that ends
// early leaves the remaining pixels at index 0.
void decodeRle(const uint8_t* p, size_t n, bool fourBits, TDibGraphic& img) {
  const int64_t width = img.Width(), height = img.Height();
  uint8_t* bits = img.Bits();
  const int64_t rowSize = img.RowSize();
  int64_t x = 0, y = 0;  // y counts rows from the bottom, as they lie in memory
  // Writes a palette index at (x, y) and always advances x, even outside the image, so deltas and
  // over-long runs never write out of range. In 4-bit mode, pixel x lives in byte x / 2, with even
  // x in the high nibble.
  auto put = [&](uint8_t v) {
    if (x < width && y < height) {
      uint8_t* row = bits + y * rowSize;
      if (fourBits) {
        uint8_t& b = row[x >> 1];
        if (x & 1) b = uint8_t((b & 0xF0) | (v & 0x0F));
        else b = uint8_t((b & 0x0F) | (v << 4));
      } else {
        row[x] = v;
      }
    }
    ++x;
  };
  size_t i = 0;
  // Each step reads a count/value pair: a nonzero count is a run, and a zero count starts an
  // escape chosen by value.
  while (i + 1 < n && y < height) {
    const uint8_t count = p[i], value = p[i + 1];
    i += 2;
    if (count > 0) {
      // RLE4 runs alternate the high and low nibble of value: count 5 with value 0x12 gives 1, 2,
      // 1, 2, 1.
      for (int k = 0; k < count && x < width; ++k)
        put(fourBits ? ((k & 1) ? (value & 0x0F) : (value >> 4)) : value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of bitmap
      return;
    } else if (value == 2) {  // delta
      // The delta moves p[i] pixels right and p[i+1] rows up the picture, since y counts from the
      // bottom.
      if (i + 1 >= n) return;
      x += p[i];
      y += p[i + 1];
      i += 2;
    } else {  // absolute run of `value` pixels, padded to a 16-bit boundary
      // Five 4-bit pixels take 3 bytes, and one pad byte keeps the stream on 16-bit pairs, so i
      // advances by 4.
      const size_t bytes = fourBits ? (size_t(value) + 1) / 2 : value;
      if (i + bytes > n) return;
      for (int k = 0; k < value; ++k) {
        if (fourBits) put((k & 1) ? (p[i + k / 2] & 0x0F) : (p[i + k / 2] >> 4));
        else put(p[i + k]);
      }
      i += bytes + (bytes & 1);
    }
  }
}

// Builds the image from a checked layout: first the palette from the colour table for up to 8
// bits, then the pixels by RLE decoding, by row copy or by channel conversion.
void loadLayout(TDibGraphic& Image, const uint8_t* d, const DibLayout& L) {
  TMaxLogPalette palette{};
  const TMaxLogPalette* pal = nullptr;
  TImageFormat format = ifRgb24;
  if (L.bitCount <= 8) {
    format = BitCountToImageFormat(L.bitCount);
    if (L.colorCount > 0) {
      palette.palVersion = 0x300;
      palette.palNumEntries = static_cast<uint16_t>(L.colorCount);
      const uint8_t* t = d + L.tableOffset;
      for (int i = 0; i < L.colorCount; ++i, t += L.quadSize) {
        // Table entries are stored blue, green, red; quadSize steps over the fourth byte, which
        // core-header triples lack.
        palette.palPalEntry[i] = {t[2], t[1], t[0], 0};
      }
      pal = &palette;
      // A table of only grays switches 8- and 4-bit images to the gray formats.
      if (IsGrayPalette(palette)) {
        if (format == ifColor256) format = ifGray256;
        else if (format == ifColor16) format = ifGray16;
      }
    }
  }
  // Both sides were checked against the block; the image size against the cap.
  Image.NewImage(static_cast<int>(L.width), static_cast<int>(L.height), format, pal,
                 PixelsPerMeterToDpi16(L.xPelsPerMeter), PixelsPerMeterToDpi16(L.yPelsPerMeter));
  const uint8_t* px = d + L.pixelOffset;
  if (L.compression == BI_RLE8 || L.compression == BI_RLE4) {
    decodeRle(px, L.pixelBytes, L.compression == BI_RLE4, Image);
    return;
  }
  const int h = Image.Height();
  // Palette and 24-bit rows keep their byte layout and are copied with their stored padding.
  if (L.bitCount <= 8 || L.bitCount == 24) {
    const size_t row = static_cast<size_t>(L.rowSize);
    for (int r = 0; r < h; ++r) {
      // Stored row r is picture row h-1-r bottom-up, picture row r top-down.
      const int y = L.topDown ? r : h - 1 - r;
      std::memcpy(Image.ScanLine(y), px + size_t(r) * row, row);
    }
    return;
  }
  // 16- and 32-bit pixels become 24-bit rows through the layout's masks.
  const Channel ch[3] = {Channel(L.masks[0]), Channel(L.masks[1]), Channel(L.masks[2])};
  for (int r = 0; r < h; ++r) {
    const int y = L.topDown ? r : h - 1 - r;
    toRgb24Row(px + size_t(r) * size_t(L.rowSize), L.bitCount, L.width, ch, Image.ScanLine(y));
  }
}

}  // namespace

uint16_t PixelsPerMeterToDpi16(double PixelsPerMeter) {
  return DpiToDpi16(PixelsPerMeter / kInchesPerMeter);
}

// NaN and non-positive values also fail !(Dpi > 0). Values just under 65535.5 round down to 65535,
// and 65535.5 itself rounds to the even 65536, which the second test turns into 0.
uint16_t DpiToDpi16(double Dpi) {
  if (std::isnan(Dpi)) return 0;
  if (!(Dpi > 0) || Dpi > 65535.5) return 0;
  const double r = std::nearbyint(Dpi);
  if (r <= 0 || r > 65535) return 0;
  return static_cast<uint16_t>(r);
}

void LoadDibFromBitmapHandle(TDibGraphic& Image, const TBitmapHandle& B) {
  if (!B.Bits || B.Width < 1 || B.Height < 1) invalidBitmap();
  // The plane count multiplies the depth; 0 or fewer planes count as 1.
  const int bits = B.BitsPerPixel * (B.Planes > 0 ? B.Planes : 1);
  switch (bits) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: invalidBitmap();
  }
  // The bytes one row's pixels need, rounded up: width 3 at 4 bits is (12 + 7) / 8 = 2.
  const int64_t need = (int64_t(B.Width) * bits + 7) / 8;
  if (B.BytesPerLine < need) invalidBitmap();

  TMaxLogPalette palette{};
  const TMaxLogPalette* pal = nullptr;
  // A missing table, or one outside 1..256 entries, leaves pal null, so NewImage gets no palette.
  if (bits <= 8 && B.ColorTable && B.ColorCount >= 1 && B.ColorCount <= 256) {
    palette.palVersion = 0x300;
    palette.palNumEntries = static_cast<uint16_t>(B.ColorCount);
    for (int i = 0; i < B.ColorCount; ++i) {
      const TRgbQuad& q = B.ColorTable[i];
      palette.palPalEntry[i] = {q.rgbRed, q.rgbGreen, q.rgbBlue, 0};
    }
    pal = &palette;
  }
  const TImageFormat format = bits <= 8 ? BitCountToImageFormat(bits) : ifRgb24;
  Image.NewImage(B.Width, B.Height, format, pal, PixelsPerMeterToDpi16(B.XPelsPerMeter),
                 PixelsPerMeterToDpi16(B.YPelsPerMeter));
  // A bitmap handle carries no masks, so 16-bit pixels are read as 5-5-5 and 32-bit pixels as
  // 8-8-8.
  const Channel ch16[3] = {Channel(0x7C00), Channel(0x03E0), Channel(0x001F)};
  const Channel ch32[3] = {Channel(0xFF0000), Channel(0xFF00), Channel(0xFF)};
  // Source rows come top first, the same order as ScanLine(y), so no flip is needed.
  for (int y = 0; y < B.Height; ++y) {
    const uint8_t* src = B.Bits + int64_t(y) * B.BytesPerLine;
    uint8_t* dst = Image.ScanLine(y);
    // Only need bytes are copied, so any extra bytes of BytesPerLine are skipped.
    if (bits <= 8 || bits == 24) std::memcpy(dst, src, static_cast<size_t>(need));
    else toRgb24Row(src, bits, B.Width, bits == 16 ? ch16 : ch32, dst);
  }
}

TPackedDib SaveToPackedDib(const TDibGraphic& Image) {
  if (Image.Empty()) throw EDozazaruError("Graphic is empty");
  const TBitmapInfo256& info = Image.BitmapInfo();
  // ifRgb24 writes no table; other formats write one quad for each palette entry.
  const size_t colors =
      Image.ImageFormat() == ifRgb24 ? 0 : size_t(PaletteEntryCount(*Image.LogPalette()));
  const size_t image = static_cast<size_t>(Image.ImageSize());
  TPackedDib block(40 + 4 * colors + image);
  std::memcpy(block.data(), &info.bmiHeader, 40);
  // The header counts exactly the entries that follow it.
  wr32(block.data() + 32, static_cast<uint32_t>(colors));
  if (colors) std::memcpy(block.data() + 40, info.bmiColors, 4 * colors);
  std::memcpy(block.data() + 40 + 4 * colors, Image.Bits(), image);
  return block;
}

void LoadDibFromPackedDib(TDibGraphic& Image, const uint8_t* Data, size_t Size) {
  // -1: in a packed DIB the pixels always follow the colour table.
  const DibLayout L = parseDib(Data, Size, -1);
  loadLayout(Image, Data, L);
}

void LoadDibFromBmpFile(TDibGraphic& Image, const uint8_t* Data, size_t Size) {
  // The file needs its 14-byte header plus at least a 12-byte core header.
  if (!Data || Size < 14 + 12 || Data[0] != 'B' || Data[1] != 'M') invalidBitmap();
  const uint32_t offBits = rd32(Data + 10);
  // bfOffBits counts from the file start and is made relative to the DIB, e.g. 54 becomes 40; an
  // offset inside the file header gives -1, so the pixels follow the table.
  const int64_t offset = offBits >= 14 ? int64_t(offBits) - 14 : -1;
  const DibLayout L = parseDib(Data + 14, Size - 14, offset);
  loadLayout(Image, Data + 14, L);
}

void WriteBmpFileFromPackedDib(const uint8_t* Data, size_t Size, TStream& Stream) {
  DibLayout L;
  try {
    // Parse errors are raised again as the "Invalid HDIB" error of this writer.
    L = parseDib(Data, Size, -1);
  } catch (const EInvalidGraphic&) {
    throw EDozazaruError("Invalid HDIB");
  }
  size_t imageSize;
  // Only BI_RGB size is recomputed from the rows; every other compression, bit fields included,
  // must state its size.
  if (L.compression == BI_RGB) {
    imageSize = static_cast<size_t>(uint64_t(L.rowSize) * uint64_t(L.height));
  } else {
    // Size - pixelOffset cannot wrap, because parseDib checked pixelOffset ≤ Size.
    if (L.sizeImage == 0 || L.sizeImage > Size - L.pixelOffset) throw EDozazaruError("Invalid HDIB");
    imageSize = L.sizeImage;
  }
  // A 40-byte header with a 256-entry table puts the pixels at 14 + 40 + 1024 = 1078.
  const uint64_t offBits = 14 + uint64_t(L.pixelOffset);
  const uint64_t fileSize = offBits + imageSize;
  // bfSize and bfOffBits are 32-bit fields.
  if (fileSize > 0xFFFFFFFFu) throw EDozazaruError("Invalid HDIB");

  uint8_t fileHeader[14] = {};
  wr16(fileHeader, 0x4D42);
  wr32(fileHeader + 2, static_cast<uint32_t>(fileSize));
  wr32(fileHeader + 10, static_cast<uint32_t>(offBits));
  // The header with its image size made right; the block itself is not changed.
  std::vector<uint8_t> head(Data, Data + L.pixelOffset);
  // Only headers of 40 bytes or more have biSizeImage at offset 20; a core header is copied
  // unchanged.
  if (L.headerSize >= 40 && L.compression == BI_RGB) wr32(head.data() + 20, static_cast<uint32_t>(imageSize));

  // A memory stream is grown once to its final size, so the three writes below do not grow it step
  // by step.
  if (auto* memory = dynamic_cast<TMemoryStream*>(&Stream))
    if (memory->Size() < memory->Position() + int64_t(fileSize))
      memory->SetSize(memory->Position() + int64_t(fileSize));
  Stream.WriteBuffer(fileHeader, sizeof fileHeader);
  Stream.WriteBuffer(head.data(), int64_t(head.size()));
  Stream.WriteBuffer(Data + L.pixelOffset, int64_t(imageSize));
}
