#include "imaging/formats/pnm_graphic.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

constexpr int kBufferSize = 4096;
constexpr uint32_t kMaxNumber = 0xFFFFFFFFu;

[[noreturn]] void notValid() { throw EDozazaruError("Not a valid PPM file"); }

bool isDigit(int c) { return c >= '0' && c <= '9'; }

// Buffered input over the stream with the tokenising rules of the format.
class PnmReader {
 public:
  explicit PnmReader(TStream& s) : FStream(s) {}

  // The next byte. At the end of the data a single line feed is supplied
  // once, so that a last number without a terminator still ends; any read
  // after it raises.
  int Byte() {
    if (FPos < FFill) return FBuffer[FPos++];
    if (Refill()) return FBuffer[FPos++];
    if (!FEnded) {
      FEnded = true;
      return 10;
    }
    notValid();
  }

  // A raster byte of a raw variant: the supplied line feed is not data.
  int RawByte() {
    if (FPos < FFill) return FBuffer[FPos++];
    if (Refill()) return FBuffer[FPos++];
    notValid();
  }

  // A character of the header or of a plain raster: a comment and every line
  // end read as one space.
  int Char() {
    int c = Byte();
    if (c == '#') {
      do c = Byte();
      while (c != 10 && c != 13);
      return ' ';
    }
    if (c == 10 || c == 13) return ' ';
    return c;
  }

  // Skips everything up to the next decimal digit, reads the digits and
  // consumes the one character after them. Huge values saturate, so that a
  // hostile size can never wrap into a small one.
  uint32_t Number() {
    int c;
    do c = Char();
    while (!isDigit(c));
    uint64_t v = 0;
    do {
      v = std::min<uint64_t>(v * 10 + uint64_t(c - '0'), kMaxNumber);
      c = Char();
    } while (isDigit(c));
    return static_cast<uint32_t>(v);
  }

  // A plain bitmap digit: black and white pixels may stand without white
  // space between them, so each digit is one pixel.
  int Digit() {
    int c;
    do c = Char();
    while (!isDigit(c));
    return c - '0';
  }

  // Bytes that are still to come: what the buffer holds plus the stream's rest.
  int64_t Remaining() {
    int64_t rest = 0;
    if (!FEnded) rest = std::max<int64_t>(0, FStream.Size() - FStream.Position());
    return int64_t(FFill - FPos) + rest;
  }

 private:
  bool Refill() {
    if (FEnded) notValid();
    const int64_t got = FStream.Read(FBuffer, kBufferSize);
    FPos = 0;
    FFill = got > 0 ? static_cast<int>(got) : 0;
    return FFill > 0;
  }

  TStream& FStream;
  uint8_t FBuffer[kBufferSize];
  int FPos = 0;
  int FFill = 0;
  bool FEnded = false;
};

// A sample as an 8-bit level. Up to a maximum value of 255 samples are kept
// as they are (their low 8 bits); above it they are scaled to 0..255.
struct SampleScale {
  uint32_t MaxVal;
  uint8_t operator()(uint32_t v) const {
    if (MaxVal <= 255) return uint8_t(v);
    const uint64_t c = std::min(v, MaxVal);
    return uint8_t((c * 255 + MaxVal / 2) / MaxVal);
  }
};

// Buffered output with the line rules of the plain variants.
class PnmWriter {
 public:
  explicit PnmWriter(TStream& s) : FStream(s) {}

  void Put(uint8_t b) {
    if (FCount == kBufferSize) Flush();
    FBuffer[FCount++] = b;
  }
  void Put(const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) Put(uint8_t(p[i]));
  }
  void Flush() {
    if (FCount > 0) FStream.WriteBuffer(FBuffer, FCount);
    FCount = 0;
  }

  void Line(const std::string& text) {
    if (FLineLength > 0) Put(10);
    Put(text.data(), text.size());
    Put(10);
    FLineLength = 0;
  }

  void Number(uint32_t v) {
    char s[16];
    const auto r = std::to_chars(s, s + sizeof s, v);
    const int len = static_cast<int>(r.ptr - s);
    if (len + FLineLength > 69) {
      Put(10);
      FLineLength = 0;
    }
    if (FLineLength > 0) Put(' ');
    Put(s, size_t(len));
    FLineLength += len + 1;
  }

  void Bit(int b) {
    if (FBitCount == 8) {
      Put(FBitByte);
      FBitByte = 0;
      FBitCount = 0;
    }
    if (b) FBitByte = uint8_t(FBitByte | (0x80 >> FBitCount));
    ++FBitCount;
  }
  // Ends a row: the next one starts in a new byte.
  void EndBitRow() {
    if (FBitCount > 0) FBitCount = 8;
  }
  void EndBits() {
    if (FBitCount > 0) Put(FBitByte);
    FBitByte = 0;
    FBitCount = 0;
  }

 private:
  TStream& FStream;
  uint8_t FBuffer[kBufferSize];
  int FCount = 0;
  int FLineLength = 0;
  uint8_t FBitByte = 0;
  int FBitCount = 0;
};

}  // namespace

bool TPpmGraphic::IsValidFormat(TStream& Stream) {
  const int64_t start = Stream.Position();
  uint8_t m[2] = {0, 0};
  const int64_t got = Stream.Read(m, 2);
  // Back to where it was, also after a short read.
  Stream.SetPosition(start);
  return got == 2 && m[0] == 'P' && m[1] >= '1' && m[1] <= '6';
}

void TPpmGraphic::LoadFrame(TStream& Stream, int /*Index*/) {
  PnmReader r(Stream);
  if (r.Char() != 'P') notValid();
  const int kind = r.Char() - '0';
  if (kind < 1 || kind > 6) notValid();
  BinaryEncoding = kind >= 4;

  const uint32_t w = r.Number();
  const uint32_t h = r.Number();
  uint32_t maxVal = 1;
  if (kind != 1 && kind != 4) maxVal = r.Number();
  if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) notValid();
  // Raw samples above 8 bits take two bytes; the format knows no wider ones.
  const bool wide = maxVal > 255;
  if (kind >= 5 && maxVal > 65535) notValid();

  // The least number of bytes the raster takes, checked before anything is
  // allocated: a plain number needs a digit and a separator (the last one's
  // separator may be the end of the data), a plain bit one digit.
  using u128 = unsigned __int128;
  const u128 pixels = u128(w) * h;
  u128 need = 0;
  switch (kind) {
    case 1: need = pixels; break;
    case 2: need = 2 * pixels - 1; break;
    case 3: need = 6 * pixels - 1; break;
    case 4: need = u128((uint64_t(w) + 7) / 8) * h; break;
    case 5: need = pixels * (wide ? 2 : 1); break;
    case 6: need = pixels * (wide ? 6 : 3); break;
  }
  if (need > u128(r.Remaining())) notValid();

  const TImageFormat format = kind == 1 || kind == 4 ? ifBlackWhite : kind == 2 || kind == 5 ? ifGray256 : ifRgb24;
  NewImage(int(w), int(h), format, nullptr, 0, 0);

  const SampleScale scale{maxVal};
  auto rawSample = [&]() -> uint8_t {
    if (!wide) return uint8_t(r.RawByte());
    const uint32_t hi = uint32_t(r.RawByte());
    return scale((hi << 8) | uint32_t(r.RawByte()));
  };
  const int width = int(w), height = int(h);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = ScanLine(y);
    switch (kind) {
      case 1:
      case 4: {
        // 1 is black (palette index 0), 0 white (index 1). The row is
        // zero-filled, so only the white bits are set.
        int bitsLeft = 0, byte = 0;
        for (int x = 0; x < width; ++x) {
          int v;
          if (kind == 1) {
            v = r.Digit();
          } else {
            if (bitsLeft == 0) {
              byte = r.RawByte();
              bitsLeft = 8;
            }
            --bitsLeft;
            v = (byte >> bitsLeft) & 1;
          }
          if ((v ^ 1) != 0) row[x >> 3] = uint8_t(row[x >> 3] | (0x80 >> (x & 7)));
        }
        break;
      }
      case 2:
        for (int x = 0; x < width; ++x) row[x] = scale(r.Number());
        break;
      case 5:
        for (int x = 0; x < width; ++x) row[x] = rawSample();
        break;
      case 3:
        for (int x = 0; x < width; ++x) {
          const uint8_t red = scale(r.Number()), green = scale(r.Number()), blue = scale(r.Number());
          row[3 * x] = blue;
          row[3 * x + 1] = green;
          row[3 * x + 2] = red;
        }
        break;
      case 6:
        for (int x = 0; x < width; ++x) {
          const uint8_t red = rawSample(), green = rawSample(), blue = rawSample();
          row[3 * x] = blue;
          row[3 * x + 1] = green;
          row[3 * x + 2] = red;
        }
        break;
    }
  }
}

void TPpmGraphic::SaveToStream(TStream& Stream) {
  if (Empty()) throw EDozazaruError("Graphic is empty");
  const TImageFormat f = ImageFormat();
  int kind;
  switch (f) {
    case ifBlackWhite: kind = 1; break;
    case ifGray16:
    case ifGray256: kind = 2; break;
    default: kind = 3; break;
  }
  if (BinaryEncoding) kind += 3;

  // Per palette index: the gray level (the entry's red) or the entry's colour.
  const TMaxLogPalette* pal = LogPalette();
  auto entry = [&](uint32_t i) -> const TPaletteEntry& { return pal->palPalEntry[i & 0xFF]; };
  // Black-and-white: a bit is 1 for the darker of the two entries, so that an
  // image whose palette lists white first is not written inverted. Under the
  // default palette (black, white) this is index xor 1.
  int blackBit[2] = {1, 0};
  {
    auto luma = [&](int i) {
      const TPaletteEntry& e = entry(uint32_t(i));
      return int(e.peRed) * 77 + int(e.peGreen) * 151 + int(e.peBlue) * 28;
    };
    if (f == ifBlackWhite && luma(0) > luma(1)) blackBit[0] = 0, blackBit[1] = 1;
  }

  PnmWriter out(Stream);
  const char magic[3] = {'P', char('0' + kind), 0};
  out.Line(magic);
  out.Line("# Created By Dozazaru Image Library");
  out.Line(std::to_string(Width()) + " " + std::to_string(Height()));
  if (kind != 1 && kind != 4) out.Line("255");

  const int width = Width(), height = Height();
  const TPixelReader read = PixelReader();
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = ScanLine(y);
    for (int x = 0; x < width; ++x) {
      switch (kind) {
        case 1: out.Number(uint32_t(blackBit[read(row, x) & 1])); break;
        case 4: out.Bit(blackBit[read(row, x) & 1]); break;
        case 2: out.Number(entry(read(row, x)).peRed); break;
        case 5: out.Put(entry(read(row, x)).peRed); break;
        case 3:
        case 6: {
          const uint32_t c = f == ifRgb24 ? read(row, x) : GetPixel(x, y);
          const uint8_t rgb[3] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
          for (uint8_t v : rgb) {
            if (kind == 3) out.Number(v);
            else out.Put(v);
          }
          break;
        }
      }
    }
    if (kind == 4) out.EndBitRow();
  }
  if (kind <= 3) out.Put(10);
  if (kind == 4) out.EndBits();
  out.Flush();
}
