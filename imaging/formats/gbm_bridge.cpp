/*
 * Reads and writes PCX and TGA images through a small kit of C-style routines, and bridges them to
 * TDibGraphic with its progress events and EGbmError failures. The file type comes from the name's
 * extension. A read goes header, palette, data: the header routine checks the file and stores its
 * private record in GBM::priv, the palette and data routines copy that record back out, and the
 * data routine fills the graphic's bottom-up DIB rows while KitProgress reports row percentages. A
 * write fills a GBM from the graphic's size, format, palette and bits and hands it to the PCX or
 * TGA writer.
 */
#include "imaging/formats/gbm_bridge.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

// ---------------------------------------------------------------------------
// The bitmap kit: header record, palette and the PCX and TGA handlers.
//
// Every routine answers false on failure; the bridge below turns that into
// the EGbmError texts. Files are hostile: every size from a header is
// checked against the bytes the stream holds before anything is allocated,
// and every read is bounds-checked.
// ---------------------------------------------------------------------------
namespace {

// The image description passed between the kit routines: the header reader sets w, h and bpp, and
// priv carries the handler's private record to the palette and data readers.
struct GBM {
  int32_t w;
  int32_t h;
  int32_t bpp;             // 1, 4, 8 or 24
  uint8_t priv[2000];      // the handler's own record
};

// Palette entries are r, g, b, while 24-bit DIB pixels are stored b, g, r.
struct GBMRGB {
  uint8_t r, g, b;
};

using GbmProgressFn = void (*)(int Percent, void* User);

// Every entry point treats any value other than ftPcx as TGA.
enum GbmFileType { ftPcx = 0, ftTga = 1 };

// Row-based progress of the kit: 0 for the first row, 100 for the last,
// one call whenever the percentage changes.
class KitProgress {
 public:
  KitProgress(GbmProgressFn Fn, void* User, int Rows) : FFn(Fn), FUser(User), FRows(Rows) {}
  void row(int Y) {
    if (!FFn) return;
    // With 5 rows, row 0 gives 0, row 2 gives 50 and row 4 gives 100; a single row gives 100 at
    // once. The 64-bit product keeps Y * 100 from overflowing.
    const int pct = FRows > 1 ? int(int64_t(Y) * 100 / (FRows - 1)) : 100;
    // FLast starts at -1, so the first row always reports.
    if (pct != FLast) {
      FLast = pct;
      FFn(pct, FUser);
    }
  }

 private:
  GbmProgressFn FFn;
  void* FUser;
  int FRows;
  int FLast = -1;
};

// Buffered, bounds-checked reading from a stream up to a limit.
class InBuffer {
 public:
  // Limit caps the bytes fetched from the stream's current position; get and read fail once both
  // it and the buffer are spent.
  InBuffer(TStream& S, int64_t Limit) : FStream(S), FRemaining(Limit) {}
  bool get(uint8_t& B) {
    if (FPos == FLen && !fill()) return false;
    B = FBuf[FPos++];
    return true;
  }
  // On a short stream it returns false with Dest already partly filled.
  bool read(uint8_t* Dest, size_t Count) {
    while (Count > 0) {
      if (FPos == FLen && !fill()) return false;
      const size_t n = std::min(Count, FLen - FPos);
      std::memcpy(Dest, FBuf + FPos, n);
      FPos += n;
      Dest += n;
      Count -= n;
    }
    return true;
  }

 private:
  bool fill() {
    // A read returning 0 or less ends the input, so a truncated file stops the reader instead of
    // looping.
    if (FRemaining <= 0) return false;
    const int64_t want = std::min<int64_t>(FRemaining, sizeof(FBuf));
    const int64_t got = FStream.Read(FBuf, want);
    if (got <= 0) return false;
    FRemaining -= got;
    FPos = 0;
    FLen = size_t(got);
    return true;
  }
  TStream& FStream;
  int64_t FRemaining;
  uint8_t FBuf[65536];
  size_t FPos = 0;
  size_t FLen = 0;
};

// Buffered writing; a short write raises the stream's write error.
class OutBuffer {
 public:
  explicit OutBuffer(TStream& S) : FStream(S) {}
  void put(uint8_t B) {
    // The buffer reaches the stream only when full or on flush; nothing flushes on destruction, so
    // each writer must call flush at its end.
    if (FLen == sizeof(FBuf)) flush();
    FBuf[FLen++] = B;
  }
  void write(const uint8_t* Src, size_t Count) {
    for (size_t i = 0; i < Count; ++i) put(Src[i]);
  }
  void flush() {
    if (FLen) FStream.WriteBuffer(FBuf, int64_t(FLen));
    FLen = 0;
  }

 private:
  TStream& FStream;
  uint8_t FBuf[65536];
  size_t FLen = 0;
};

inline uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline void putLe16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

int64_t dibRowBytes(int w, int bpp) { return DibRowSize(w, bpp); }

// Bytes a stream holds from Base on (0 when Base lies at or past the end).
int64_t bytesFrom(TStream& S, int64_t Base) {
  const int64_t size = S.Size();
  return size > Base ? size - Base : 0;
}

// --- PCX ------------------------------------------------------------------

struct PcxPrivate {
  int64_t base;         // stream position of the file's first byte
  int64_t size;         // bytes from base to the stream's end
  uint8_t version;
  uint8_t encoding;     // 1 run-length, 0 raw
  uint8_t bitsPerPlane;
  uint8_t planes;
  uint16_t bytesPerLine;
  uint8_t headerPalette[48];
};
static_assert(sizeof(PcxPrivate) <= sizeof(GBM::priv));

constexpr int kPcxHeader = 128;
constexpr int kPcxTrailer = 769;  // 0x0C and 256 red, green, blue triples

bool pcxReadHeader(TStream& S, GBM& gbm) {
  PcxPrivate p{};
  // The image may start anywhere in the stream; base and size let the later readers seek back to
  // it.
  p.base = S.Position();
  p.size = bytesFrom(S, p.base);
  uint8_t h[kPcxHeader];
  if (p.size < kPcxHeader || S.Read(h, kPcxHeader) != kPcxHeader) return false;
  // The first byte must be 10 and the encoding 0 or 1; any version byte is accepted.
  if (h[0] != 10 || h[2] > 1) return false;
  p.version = h[1];
  p.encoding = h[2];
  p.bitsPerPlane = h[3];
  p.planes = h[65];
  p.bytesPerLine = le16(h + 66);
  std::memcpy(p.headerPalette, h + 16, 48);
  // The bounds are inclusive: xmin 0 and xmax 639 give a width of 640.
  const int xmin = le16(h + 4), ymin = le16(h + 6), xmax = le16(h + 8), ymax = le16(h + 10);
  if (xmax < xmin || ymax < ymin) return false;
  const int w = xmax - xmin + 1, h2 = ymax - ymin + 1;

  int bpp;
  const int bits = p.bitsPerPlane, planes = p.planes;
  // Pixel layouts become DIB depths: one 1-bit plane gives 1; one 2- or 4-bit plane, or two to
  // four 1-bit planes, give 4 (packed into nibbles by pcxReadData); one 8-bit plane gives 8; three
  // or four 8-bit planes give 24.
  if (planes == 1 && bits == 1)
    bpp = 1;
  else if (planes == 1 && (bits == 2 || bits == 4))
    bpp = 4;
  else if (bits == 1 && planes >= 2 && planes <= 4)
    bpp = 4;
  else if (planes == 1 && bits == 8)
    bpp = 8;
  else if (bits == 8 && (planes == 3 || planes == 4))
    bpp = 24;
  else
    return false;

  // One plane's line must hold w pixels: w = 100 at 1 bit needs at least 13 bytes (104 bits).
  if (p.bytesPerLine == 0 || int64_t(p.bytesPerLine) * 8 < int64_t(w) * bits) return false;
  // The data must be able to hold the image: a run codes at most 63 bytes
  // in 2, so a tiny file cannot claim a huge picture.
  const int64_t decoded = int64_t(p.bytesPerLine) * planes * h2;
  // With bytesPerLine 80, one plane and 480 lines, decoded is 38400, so a run-length file needs at
  // least 2 * 610 = 1220 data bytes and a raw one 38400.
  const int64_t minData = p.encoding == 1 ? 2 * ((decoded + 62) / 63) : decoded;
  if (p.size - kPcxHeader < minData) return false;

  gbm.w = w;
  gbm.h = h2;
  gbm.bpp = bpp;
  // The record travels through priv by memcpy; each reader copies it back into a PcxPrivate.
  std::memcpy(gbm.priv, &p, sizeof p);
  return true;
}

bool pcxReadPalette(TStream& S, GBM& gbm, GBMRGB* pal) {
  PcxPrivate p;
  std::memcpy(&p, gbm.priv, sizeof p);
  if (gbm.bpp == 1) {
    const uint8_t* e = p.headerPalette;
    if (std::memcmp(e, e + 3, 3) == 0) {
      // No palette worth the name (often all zero): 0 black, 1 white.
      pal[0] = {0, 0, 0};
      pal[1] = {255, 255, 255};
    } else {
      pal[0] = {e[0], e[1], e[2]};
      pal[1] = {e[3], e[4], e[5]};
    }
  } else if (gbm.bpp == 4) {
    bool allZero = true;
    for (uint8_t b : p.headerPalette) allZero = allZero && b == 0;
    if (p.version == 3 || allZero) {
      // Files without a palette use the standard 16 colours.
      const TMaxLogPalette* vga = GetDefaultPalette(ifColor16);
      for (int i = 0; i < 16; ++i)
        pal[i] = {vga->palPalEntry[i].peRed, vga->palPalEntry[i].peGreen, vga->palPalEntry[i].peBlue};
    } else {
      for (int i = 0; i < 16; ++i)
        pal[i] = {p.headerPalette[3 * i], p.headerPalette[3 * i + 1], p.headerPalette[3 * i + 2]};
    }
  } else if (gbm.bpp == 8) {
    uint8_t trailer[kPcxTrailer];
    bool found = false;
    // The palette is taken from the file's last 769 bytes only when they start with 0x0C, else a
    // gray ramp is used. Moving the stream here is harmless because pcxReadData seeks to the data
    // itself.
    if (p.size >= kPcxHeader + kPcxTrailer) {
      S.Seek(p.base + p.size - kPcxTrailer, soBeginning);
      found = S.Read(trailer, kPcxTrailer) == kPcxTrailer && trailer[0] == 0x0C;
    }
    for (int i = 0; i < 256; ++i)
      pal[i] = found ? GBMRGB{trailer[1 + 3 * i], trailer[2 + 3 * i], trailer[3 + 3 * i]}
                     : GBMRGB{uint8_t(i), uint8_t(i), uint8_t(i)};  // no palette: gray
  }
  return true;
}

bool pcxReadData(TStream& S, GBM& gbm, uint8_t* data, KitProgress& progress) {
  PcxPrivate p;
  std::memcpy(&p, gbm.priv, sizeof p);
  S.Seek(p.base + kPcxHeader, soBeginning);
  InBuffer in(S, p.size - kPcxHeader);
  const int w = gbm.w, h = gbm.h;
  const int bpl = p.bytesPerLine, planes = p.planes, bits = p.bitsPerPlane;
  // A decoded line holds all planes one after another, each bytesPerLine long.
  const size_t lineBytes = size_t(bpl) * planes;
  const int64_t stride = dibRowBytes(w, gbm.bpp);
  std::vector<uint8_t> line(lineBytes);
  // Declared outside the row loop so a run begun on one line goes on filling the next.
  int run = 0;
  uint8_t runValue = 0;
  for (int y = 0; y < h; ++y) {
    // Runs may carry over from one line to the next; some writers do that.
    for (size_t i = 0; i < lineBytes;) {
      if (run > 0) {
        const size_t n = std::min<size_t>(size_t(run), lineBytes - i);
        std::memset(line.data() + i, runValue, n);
        i += n;
        run -= int(n);
        continue;
      }
      uint8_t b;
      if (!in.get(b)) return false;
      // A byte with both top bits set is a count: 0xC5 then 0x7F gives five bytes of 0x7F. With
      // encoding 0 every byte is literal.
      if (p.encoding == 1 && (b & 0xC0) == 0xC0) {
        // A count of 0 (0xC0) gives an empty run, and the loop reads the next byte.
        run = b & 0x3F;
        if (!in.get(runValue)) return false;
      } else {
        line[i++] = b;
      }
    }
    // PCX stores the top line first, and DIB row 0 is the bottom, so line y goes to row h - 1 - y.
    uint8_t* row = data + int64_t(h - 1 - y) * stride;
    const uint8_t* src = line.data();
    if (planes == 1 && (bits == 1 || bits == 4 || bits == 8)) {
      // These layouts already match the DIB packing, so only the bytes holding w pixels are copied
      // and the line's padding is left out.
      std::memcpy(row, src, size_t((int64_t(w) * bits + 7) / 8));
    } else if (planes == 1 && bits == 2) {
      for (int x = 0; x < w; ++x) {
        // Pixel x sits in byte x / 4, highest bits first: x = 5 is in byte 1, shifted right by 4.
        const int v = (src[x >> 2] >> (6 - 2 * (x & 3))) & 3;
        // An even x writes its value into the high nibble and clears the low one, and an odd x
        // keeps the high nibble, so pixels must go left to right.
        row[x >> 1] = uint8_t((x & 1) ? (row[x >> 1] & 0xF0) | v : (v << 4));
      }
    } else if (bits == 1) {
      for (int x = 0; x < w; ++x) {
        int v = 0;
        // Plane k gives bit k of the index: bits 1, 0, 1, 1 in planes 0 to 3 give index 13.
        for (int k = 0; k < planes; ++k) v |= ((src[size_t(k) * bpl + (x >> 3)] >> (7 - (x & 7))) & 1) << k;
        row[x >> 1] = uint8_t((x & 1) ? (row[x >> 1] & 0xF0) | v : (v << 4));
      }
    } else {  // three or four 8-bit planes: red, green, blue (alpha dropped)
      const uint8_t* r = src;
      const uint8_t* g = src + bpl;
      const uint8_t* b = src + 2 * bpl;
      for (int x = 0; x < w; ++x) {
        // The red, green and blue planes go into the DIB's b, g, r byte order; a fourth plane is
        // never read.
        row[3 * x] = b[x];
        row[3 * x + 1] = g[x];
        row[3 * x + 2] = r[x];
      }
    }
    progress.row(y);
  }
  return true;
}

void pcxEncodeLine(OutBuffer& out, const uint8_t* src, int n) {
  for (int i = 0; i < n;) {
    const uint8_t v = src[i];
    int count = 1;
    while (i + count < n && count < 63 && src[i + count] == v) ++count;
    // A lone byte with both top bits set must go out as a run of one, or a reader would take it
    // for a count: 0xC3 is written as 0xC1 0xC3.
    if (count > 1 || (v & 0xC0) == 0xC0) {
      out.put(uint8_t(0xC0 | count));
      out.put(v);
    } else {
      out.put(v);
    }
    i += count;
  }
}

bool pcxWrite(TStream& S, const GBM& gbm, const GBMRGB* pal, const uint8_t* data, KitProgress& progress) {
  const int w = gbm.w, h = gbm.h;
  // The limits keep w - 1 and h - 1 within the header's 16-bit fields.
  if (w < 1 || h < 1 || w > 65535 || h > 65535) return false;
  int bits, planes;
  switch (gbm.bpp) {
    case 1: bits = 1; planes = 1; break;
    case 4: bits = 4; planes = 1; break;
    case 8: bits = 8; planes = 1; break;
    case 24: bits = 8; planes = 3; break;
    default: return false;
  }
  // w = 101 at 1 bit needs 13 bytes, rounded up to 14.
  int bpl = int((int64_t(w) * bits + 7) / 8);
  bpl += bpl & 1;  // lines have an even number of bytes
  if (bpl > 65535) return false;

  uint8_t hdr[kPcxHeader] = {};
  hdr[0] = 10;
  // Version 5 with run-length encoding; the xmin and ymin fields stay 0, so xmax and ymax are w -
  // 1 and h - 1.
  hdr[1] = 5;
  hdr[2] = 1;
  hdr[3] = uint8_t(bits);
  putLe16(hdr + 8, uint32_t(w - 1));
  putLe16(hdr + 10, uint32_t(h - 1));
  // 1- and 4-bit images carry their palette in the header; 8-bit ones get the trailer instead.
  if (gbm.bpp <= 4)
    for (int i = 0; i < 16; ++i) {
      hdr[16 + 3 * i] = pal[i].r;
      hdr[17 + 3 * i] = pal[i].g;
      hdr[18 + 3 * i] = pal[i].b;
    }
  hdr[65] = uint8_t(planes);
  putLe16(hdr + 66, uint32_t(bpl));
  putLe16(hdr + 68, 1);  // colour or black and white

  OutBuffer out(S);
  out.write(hdr, sizeof hdr);
  const int64_t stride = dibRowBytes(w, gbm.bpp);
  std::vector<uint8_t> line(size_t(bpl) * planes);
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = data + int64_t(h - 1 - y) * stride;
    // The line is cleared so the padding bytes of the even-length line are written as zeros.
    std::fill(line.begin(), line.end(), 0);
    if (planes == 1) {
      std::memcpy(line.data(), row, size_t((int64_t(w) * bits + 7) / 8));
      // Bits past the width in the last byte are cleared: w = 10 keeps only the top 2 bits of byte
      // 1 (mask 0xC0).
      if (bits == 1 && (w & 7)) line[size_t(w >> 3)] &= uint8_t(0xFF << (8 - (w & 7)));
      if (bits == 4 && (w & 1)) line[size_t(w >> 1)] &= 0xF0;
    } else {
      for (int x = 0; x < w; ++x) {
        line[size_t(x)] = row[3 * x + 2];
        line[size_t(bpl + x)] = row[3 * x + 1];
        line[size_t(2 * bpl + x)] = row[3 * x];
      }
    }
    // Each plane is encoded separately, so the writer's runs never cross a plane or a line.
    for (int k = 0; k < planes; ++k) pcxEncodeLine(out, line.data() + size_t(k) * bpl, bpl);
    progress.row(y);
  }
  // The 256-colour palette follows the data, marked by 0x0C, which is what pcxReadPalette looks
  // for in the file's last 769 bytes.
  if (gbm.bpp == 8) {
    out.put(0x0C);
    for (int i = 0; i < 256; ++i) {
      out.put(pal[i].r);
      out.put(pal[i].g);
      out.put(pal[i].b);
    }
  }
  out.flush();
  return true;
}

// --- TGA ------------------------------------------------------------------

struct TgaPrivate {
  int64_t base;
  int64_t size;
  int64_t mapOffset;   // from base
  int64_t dataOffset;  // from base
  uint8_t type;        // 1, 2, 3 raw; 9, 10, 11 run-length
  uint8_t depth;       // bits per stored pixel
  uint8_t descriptor;
  uint8_t mapEntryBits;
  uint16_t mapFirst;
  uint16_t mapLength;
};
static_assert(sizeof(TgaPrivate) <= sizeof(GBM::priv));

constexpr int kTgaHeader = 18;

bool tgaReadHeader(TStream& S, GBM& gbm) {
  TgaPrivate p{};
  p.base = S.Position();
  p.size = bytesFrom(S, p.base);
  uint8_t h[kTgaHeader];
  if (p.size < kTgaHeader || S.Read(h, kTgaHeader) != kTgaHeader) return false;
  const int idLength = h[0], mapType = h[1];
  p.type = h[2];
  p.mapFirst = le16(h + 3);
  p.mapLength = le16(h + 5);
  p.mapEntryBits = h[7];
  const int w = le16(h + 12), hh = le16(h + 14);
  p.depth = h[16];
  p.descriptor = h[17];
  // A colour map type above 1 and a zero width or height are rejected.
  if (mapType > 1 || w < 1 || hh < 1) return false;

  const int base = p.type & 7;
  // The low three bits give the kind and bit 3 marks run-length; any other bit rejects the file: 9
  // is a run-length colour-mapped image, while 17 fails because 17 & ~8 is not 1.
  if ((p.type & ~8) != base || base < 1 || base > 3) return false;
  int bpp;
  if (base == 1) {
    if (mapType != 1 || p.depth != 8 || p.mapLength == 0) return false;
    if (p.mapEntryBits != 15 && p.mapEntryBits != 16 && p.mapEntryBits != 24 && p.mapEntryBits != 32)
      return false;
    bpp = 8;
  } else if (base == 2) {
    if (p.depth != 15 && p.depth != 16 && p.depth != 24 && p.depth != 32) return false;
    bpp = 24;
  } else {
    if (p.depth != 8 && p.depth != 16) return false;  // gray, or gray with alpha
    bpp = 8;
  }
  // Entries of 15 or 16 bits take 2 bytes. A map present in a true-colour or gray file is counted
  // here only so the data offset skips it.
  const int64_t mapBytes = mapType ? int64_t(p.mapLength) * ((p.mapEntryBits + 7) / 8) : 0;
  // The image ID field follows the header and the colour map follows the ID.
  p.mapOffset = kTgaHeader + idLength;
  p.dataOffset = p.mapOffset + mapBytes;
  if (p.dataOffset > p.size) return false;
  // The data must be able to hold the image: a run packet codes at most 128
  // pixels, so a tiny file cannot claim a huge picture.
  const int64_t pixels = int64_t(w) * hh, pixelBytes = (p.depth + 7) / 8;
  // A 100 x 100 image at 24 bits needs at least 79 packets of 4 bytes, 316 bytes, when run-length
  // coded, and 30000 bytes raw.
  const int64_t minData = (p.type & 8) ? ((pixels + 127) / 128) * (1 + pixelBytes) : pixels * pixelBytes;
  if (p.size - p.dataOffset < minData) return false;

  gbm.w = w;
  gbm.h = hh;
  gbm.bpp = bpp;
  std::memcpy(gbm.priv, &p, sizeof p);
  return true;
}

// Each 5-bit channel is widened to 8 bits by repeating its top bits: 31 gives 255 and 16 gives
// 132.
inline GBMRGB tga16(uint16_t v) {
  const int r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
  return {uint8_t((r << 3) | (r >> 2)), uint8_t((g << 3) | (g >> 2)), uint8_t((b << 3) | (b >> 2))};
}

bool tgaReadPalette(TStream& S, GBM& gbm, GBMRGB* pal) {
  TgaPrivate p;
  std::memcpy(&p, gbm.priv, sizeof p);
  // Gray files get a ramp of 256 grays and no map is read.
  if ((p.type & 7) == 3) {
    for (int i = 0; i < 256; ++i) pal[i] = {uint8_t(i), uint8_t(i), uint8_t(i)};
    return true;
  }
  // Pixel value v shows map entry v - first; values the map does not
  // cover stay black.
  const int entryBytes = (p.mapEntryBits + 7) / 8;
  S.Seek(p.base + p.mapOffset, soBeginning);
  // The limit stops the reads at the end of the map, where the pixel data begins.
  InBuffer in(S, p.dataOffset - p.mapOffset);
  uint8_t e[4];
  for (int i = 0; i < p.mapLength; ++i) {
    if (!in.read(e, size_t(entryBytes))) return false;
    const int index = p.mapFirst + i;
    // Entries whose index passes 255 are skipped; the caller's zeroed array keeps all others
    // black.
    if (index > 255) continue;
    // Entries of 24 or 32 bits are stored b, g, r with any alpha byte ignored.
    pal[index] = entryBytes == 2 ? tga16(le16(e)) : GBMRGB{e[2], e[1], e[0]};
  }
  return true;
}

bool tgaReadData(TStream& S, GBM& gbm, uint8_t* data, KitProgress& progress) {
  TgaPrivate p;
  std::memcpy(&p, gbm.priv, sizeof p);
  S.Seek(p.base + p.dataOffset, soBeginning);
  InBuffer in(S, p.size - p.dataOffset);
  const int w = gbm.w, h = gbm.h;
  const int pixelBytes = (p.depth + 7) / 8;
  const bool rle = (p.type & 8) != 0;
  // Bit 5 of the descriptor marks a top-down file and bit 4 a right-to-left one.
  const bool topDown = (p.descriptor & 0x20) != 0;
  const bool rightToLeft = (p.descriptor & 0x10) != 0;
  const int64_t stride = dibRowBytes(w, gbm.bpp);
  std::vector<uint8_t> line(size_t(w) * pixelBytes);
  // The packet state lives outside the row loop so a packet may continue on the next row.
  int packetLeft = 0;
  bool packetIsRun = false;
  uint8_t runPixel[4] = {};
  for (int y = 0; y < h; ++y) {
    if (!rle) {
      if (!in.read(line.data(), line.size())) return false;
    } else {
      // Packets may span lines; pixels beyond the picture are ignored.
      for (int x = 0; x < w;) {
        if (packetLeft == 0) {
          uint8_t c;
          if (!in.get(c)) return false;
          packetIsRun = (c & 0x80) != 0;
          // The top bit marks a run and the low 7 bits hold the count minus one: 0x83 is a run of
          // 4 pixels, 0x05 six literal pixels.
          packetLeft = (c & 0x7F) + 1;
          if (packetIsRun && !in.read(runPixel, size_t(pixelBytes))) return false;
        }
        // Only what fits in the row is used; the rest of the packet carries over to the next row.
        const int n = std::min(packetLeft, w - x);
        uint8_t* d = line.data() + size_t(x) * pixelBytes;
        if (packetIsRun) {
          for (int i = 0; i < n; ++i) std::memcpy(d + size_t(i) * pixelBytes, runPixel, size_t(pixelBytes));
        } else if (!in.read(d, size_t(n) * pixelBytes)) {
          return false;
        }
        x += n;
        packetLeft -= n;
      }
    }
    // In a bottom-up file (bit 5 clear) line y is already DIB row y.
    const int dibRow = topDown ? h - 1 - y : y;
    uint8_t* row = data + int64_t(dibRow) * stride;
    for (int x = 0; x < w; ++x) {
      // A right-to-left file is mirrored by taking source pixels from the line's end.
      const uint8_t* s = line.data() + size_t(rightToLeft ? w - 1 - x : x) * pixelBytes;
      if (gbm.bpp == 8) {
        row[x] = s[0];  // index, or gray (an alpha byte follows for 16 bits)
      } else if (pixelBytes == 2) {
        const GBMRGB c = tga16(le16(s));
        row[3 * x] = c.b;
        row[3 * x + 1] = c.g;
        row[3 * x + 2] = c.r;
      } else {
        // 24- and 32-bit pixels are stored b, g, r like the DIB; the fourth byte of 32-bit pixels
        // is dropped.
        row[3 * x] = s[0];
        row[3 * x + 1] = s[1];
        row[3 * x + 2] = s[2];
      }
    }
    progress.row(y);
  }
  return true;
}

bool tgaWrite(TStream& S, const GBM& gbm, const GBMRGB* pal, const uint8_t* data, KitProgress& progress) {
  const int w = gbm.w, h = gbm.h;
  if (w < 1 || h < 1 || w > 65535 || h > 65535) return false;
  // Only 8- and 24-bit images are written; the 1- and 4-bit cases fail here.
  if (gbm.bpp != 8 && gbm.bpp != 24) return false;
  uint8_t hdr[kTgaHeader] = {};
  if (gbm.bpp == 8) {
    hdr[1] = 1;  // colour map of 256 entries of 24 bits
    hdr[2] = 1;
    putLe16(hdr + 5, 256);
    hdr[7] = 24;
  } else {
    hdr[2] = 2;
  }
  putLe16(hdr + 12, uint32_t(w));
  putLe16(hdr + 14, uint32_t(h));
  // The stored depth equals bpp: 8-bit indices into the map, or 24-bit b, g, r pixels.
  hdr[16] = uint8_t(gbm.bpp);
  hdr[17] = 0;  // origin bottom left: the rows go out as the DIB holds them
  OutBuffer out(S);
  out.write(hdr, sizeof hdr);
  if (gbm.bpp == 8)
    for (int i = 0; i < 256; ++i) {
      out.put(pal[i].b);
      out.put(pal[i].g);
      out.put(pal[i].r);
    }
  const int64_t stride = dibRowBytes(w, gbm.bpp);
  // rowBytes leaves out the DIB row padding, since TGA rows are not padded.
  const size_t rowBytes = size_t(w) * (gbm.bpp / 8);
  for (int y = 0; y < h; ++y) {
    out.write(data + int64_t(y) * stride, rowBytes);  // bottom row first
    progress.row(y);
  }
  out.flush();
  return true;
}

// --- the kit's entry points -----------------------------------------------

bool gbm_guess_filetype(const std::string& FileName, int* FileType) {
  const size_t dot = FileName.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = FileName.substr(dot + 1);
  // The extension is compared lower-cased, so "PHOTO.Tga" counts as TGA.
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "pcx" || ext == "pcc") {
    *FileType = ftPcx;
    return true;
  }
  if (ext == "tga" || ext == "vst" || ext == "afi") {
    *FileType = ftTga;
    return true;
  }
  return false;
}

bool gbm_read_header(const std::string&, TStream& S, int FileType, GBM* gbm, const std::string&) {
  return FileType == ftPcx ? pcxReadHeader(S, *gbm) : tgaReadHeader(S, *gbm);
}

bool gbm_read_palette(TStream& S, int FileType, GBM* gbm, GBMRGB* pal) {
  return FileType == ftPcx ? pcxReadPalette(S, *gbm, pal) : tgaReadPalette(S, *gbm, pal);
}

bool gbm_read_data(TStream& S, int FileType, GBM* gbm, uint8_t* data, GbmProgressFn Fn, void* User) {
  // Percentages are counted against the image's height in rows.
  KitProgress progress(Fn, User, gbm->h);
  return FileType == ftPcx ? pcxReadData(S, *gbm, data, progress) : tgaReadData(S, *gbm, data, progress);
}

bool gbm_write(const std::string&, TStream& S, int FileType, const GBM* gbm, const GBMRGB* pal,
               const uint8_t* data, const std::string&, GbmProgressFn Fn, void* User) {
  KitProgress progress(Fn, User, gbm->h);
  return FileType == ftPcx ? pcxWrite(S, *gbm, pal, data, progress) : tgaWrite(S, *gbm, pal, data, progress);
}

// --- the bridge -------------------------------------------------------------

struct ProgressTarget {
  TDibGraphic* Graphic;
  const TDozazaruProgressEvent* Handler;
};

// Every call of the kit reaches the handler (last percent 255).
void kitProgress(int Percent, void* User) {
  auto* t = static_cast<ProgressTarget*>(User);
  NotifyProgress(t->Graphic, Percent, 0, 100, 255, *t->Handler);
}

}  // namespace

void GbmReadImage(TStream& Stream, TDibGraphic& Graphic, const std::string& FileName,
                  const TDozazaruProgressEvent& Progress, const std::string& Options) {
  NotifyProgress(&Graphic, 0, 0, 100, 255, Progress);
  int ft;
  if (!gbm_guess_filetype(FileName, &ft)) throw EGbmError("gbm_guess_filetype failed.");
  GBM gbm;
  // Cleared so priv and every field a handler does not set start at 0.
  std::memset(&gbm, 0, sizeof gbm);
  if (!gbm_read_header(FileName, Stream, ft, &gbm, Options)) throw EGbmError("gbm_read_header failed.");

  TImageFormat format;
  switch (gbm.bpp) {
    case 1: format = ifBlackWhite; break;
    case 4: format = ifColor16; break;
    case 8: format = ifColor256; break;
    case 24: format = ifRgb24; break;
    default: throw EGbmError("Internal error: Invalid image format");
  }
  // Checked before the kit touches the palette or anything is allocated.
  CheckImageSize(gbm.w, gbm.h, gbm.bpp);

  TMaxLogPalette palette{};
  bool invert = false;
  if (gbm.bpp != 24) {
    GBMRGB rgb[256];
    // Zeroed so any palette entry the file does not give stays black.
    std::memset(rgb, 0, sizeof rgb);
    if (!gbm_read_palette(Stream, ft, &gbm, rgb)) throw EGbmError("gbm_read_header failed.");
    // When entry 1 is black, the palette becomes black then white and every index is flipped after
    // the data is read, so a white-then-black file keeps its look while index 1 ends up white.
    if (gbm.bpp == 1 && rgb[1].r == 0 && rgb[1].g == 0 && rgb[1].b == 0) {
      rgb[0] = {0, 0, 0};
      rgb[1] = {255, 255, 255};
      invert = true;
    }
    // 2, 16 or 256 entries for 1, 4 or 8 bits.
    const int entries = 1 << gbm.bpp;
    palette.palVersion = 0x300;
    palette.palNumEntries = uint16_t(entries);
    for (int i = 0; i < entries; ++i) palette.palPalEntry[i] = {rgb[i].r, rgb[i].g, rgb[i].b, 0};
  }
  Graphic.NewImage(gbm.w, gbm.h, format, gbm.bpp == 24 ? nullptr : &palette, 0, 0);

  ProgressTarget target{&Graphic, &Progress};
  if (!gbm_read_data(Stream, ft, &gbm, Graphic.Bits(), kitProgress, &target))
    throw EGbmError("gbm_read_data failed.");
  if (invert) {
    // The negative of a black-and-white image: every index flipped.
    uint8_t* bits = Graphic.Bits();
    // Flipping whole bytes flips every index at once, padding bits included.
    for (int64_t i = 0, n = Graphic.ImageSize(); i < n; ++i) bits[i] = uint8_t(~bits[i]);
  }
  NotifyProgress(&Graphic, 100, 0, 100, 255, Progress);
}

void GbmWriteImage(TStream& Stream, TDibGraphic& Graphic, const std::string& FileName,
                   const TDozazaruProgressEvent& Progress) {
  int ft;
  if (!gbm_guess_filetype(FileName, &ft)) throw EGbmError("gbm_guess_filetype failed.");
  GBM gbm;
  std::memset(&gbm, 0, sizeof gbm);
  gbm.w = Graphic.Width();
  gbm.h = Graphic.Height();
  switch (Graphic.ImageFormat()) {
    case ifBlackWhite: gbm.bpp = 1; break;
    // Gray formats are written as paletted 4- or 8-bit images with their gray palette.
    case ifGray16:
    case ifColor16: gbm.bpp = 4; break;
    case ifGray256:
    case ifColor256: gbm.bpp = 8; break;
    case ifRgb24: gbm.bpp = 24; break;
    default: throw EGbmError("Internal error: Invalid image format");
  }
  GBMRGB rgb[256];
  std::memset(rgb, 0, sizeof rgb);
  if (gbm.bpp != 24) {
    const TMaxLogPalette& pal = *Graphic.LogPalette();
    // Only the palette's own entries are copied; any further slots stay black.
    for (int i = 0, n = PaletteEntryCount(pal); i < n; ++i)
      rgb[i] = {pal.palPalEntry[i].peRed, pal.palPalEntry[i].peGreen, pal.palPalEntry[i].peBlue};
  }
  if (Graphic.Empty()) throw EGbmError("gbm_write failed.");
  ProgressTarget target{&Graphic, &Progress};
  if (!gbm_write(FileName, Stream, ft, &gbm, rgb, Graphic.Bits(), "", kitProgress, &target))
    throw EGbmError("gbm_write failed.");
}
