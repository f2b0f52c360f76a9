// Tiny files that claim huge images, built byte by byte: a progressive JPEG
// frame without its data, TIFF directories whose strips and tiles hold a
// few bytes, a PNG header with a sliver of image data. The hostile-header
// test reads each of them, and the fuzz harnesses start from the same bytes
// (fuzz/corpus/<harness>/, kept equal to these builders by that test).
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace hostile {

using Bytes = std::vector<uint8_t>;

inline void put16be(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)}); }
inline void put32be(Bytes& b, uint32_t v) {
  b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

// A progressive 4:4:4 JPEG of Width x Height: one quantisation table, a DC
// Huffman table with a single one-bit code, the first DC scan and DataBytes
// of its data (a DC difference of 0 a bit), then the end marker.
inline Bytes ProgressiveJpeg(uint16_t Width, uint16_t Height, size_t DataBytes = 32) {
  Bytes b = {0xFF, 0xD8};
  b.insert(b.end(), {0xFF, 0xDB, 0x00, 0x43, 0x00});
  b.insert(b.end(), 64, 1);
  b.insert(b.end(), {0xFF, 0xC2, 0x00, 0x11, 0x08});
  put16be(b, Height);
  put16be(b, Width);
  b.insert(b.end(), {0x03, 0x01, 0x11, 0x00, 0x02, 0x11, 0x00, 0x03, 0x11, 0x00});
  b.insert(b.end(), {0xFF, 0xC4, 0x00, 0x14, 0x00, 0x01});
  b.insert(b.end(), 15, 0);
  b.push_back(0x00);
  b.insert(b.end(), {0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00});
  b.insert(b.end(), DataBytes, 0x00);
  b.insert(b.end(), {0xFF, 0xD9});
  return b;
}

// A sound progressive gray JPEG of Width x Height, flat mid-gray: the DC
// scan (one bit a block), the AC scan at half precision and its refinement,
// each AC scan a few end-of-band runs (one Huffman code of one bit for
// "run of 2^14 blocks plus 14 bits", so at most 32767 blocks a code).
inline Bytes ProgressiveGrayJpeg(uint16_t Width, uint16_t Height) {
  Bytes b = {0xFF, 0xD8};
  b.insert(b.end(), {0xFF, 0xDB, 0x00, 0x43, 0x00});
  b.insert(b.end(), 64, 1);
  b.insert(b.end(), {0xFF, 0xC2, 0x00, 0x0B, 0x08});
  put16be(b, Height);
  put16be(b, Width);
  b.insert(b.end(), {0x01, 0x01, 0x11, 0x00});
  for (uint8_t tableClass : {0x00, 0x10}) {  // DC table 0 (category 0), AC table 0 (EOB run 2^14)
    b.insert(b.end(), {0xFF, 0xC4, 0x00, 0x14, tableClass, 0x01});
    b.insert(b.end(), 15, 0);
    b.push_back(tableClass ? 0xE0 : 0x00);
  }
  const uint64_t blocks = uint64_t((Width + 7) / 8) * uint64_t((Height + 7) / 8);
  // Bits MSB first, padded with ones, 0xFF stuffed.
  auto entropy = [&b](const std::vector<bool>& bits) {
    for (size_t i = 0; i < bits.size(); i += 8) {
      uint8_t v = 0;
      for (size_t k = 0; k < 8; ++k) v = uint8_t(v << 1 | (i + k < bits.size() ? bits[i + k] : 1));
      b.push_back(v);
      if (v == 0xFF) b.push_back(0x00);
    }
  };
  auto scan = [&b](uint8_t Ss, uint8_t Se, uint8_t AhAl) {
    b.insert(b.end(), {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, Ss, Se, AhAl});
  };
  std::vector<bool> runs;
  for (uint64_t left = blocks; left > 0;) {
    const uint64_t n = std::min<uint64_t>(left, 32767), extra = n > 16384 ? n - 16384 : 0;
    runs.push_back(0);
    for (int k = 13; k >= 0; --k) runs.push_back((extra >> k) & 1);
    left -= std::min<uint64_t>(left, 16384 + extra);
  }
  scan(0, 0, 0x00);
  entropy(std::vector<bool>(blocks, false));
  scan(1, 63, 0x01);
  entropy(runs);
  scan(1, 63, 0x10);
  entropy(runs);
  b.insert(b.end(), {0xFF, 0xD9});
  return b;
}

// Jpeg with its last scan (from its start marker to the end marker) repeated
// Times more: every repeat is a pass over the picture's blocks.
inline Bytes RepeatLastScan(const Bytes& Jpeg, int Times) {
  size_t last = 0;
  for (size_t i = 2; i + 1 < Jpeg.size(); ++i)
    if (Jpeg[i] == 0xFF && Jpeg[i + 1] == 0xDA) last = i;
  const size_t end = Jpeg.size() - 2;  // the end marker
  Bytes b(Jpeg.begin(), Jpeg.begin() + end);
  for (int i = 0; i < Times; ++i) b.insert(b.end(), Jpeg.begin() + last, Jpeg.begin() + end);
  b.insert(b.end(), Jpeg.begin() + end, Jpeg.end());
  return b;
}

// A little-endian TIFF with one directory: Tags (SHORT or LONG values,
// tag -> values) and Data, which stands at offset 8; the strip or tile
// offset tag (273 or 324) gets that offset, its byte count tag the size.
struct TiffTag {
  uint16_t Type;  // 3 SHORT, 4 LONG
  std::vector<uint32_t> Values;
};
inline Bytes Tiff(std::map<uint16_t, TiffTag> Tags, const Bytes& Data, bool Tiled = false) {
  Tags[Tiled ? 324 : 273] = {4, {8}};
  Tags[Tiled ? 325 : 279] = {4, {uint32_t(Data.size())}};
  Bytes b = {'I', 'I', 42, 0, 0, 0, 0, 0};
  b.insert(b.end(), Data.begin(), Data.end());
  if (b.size() % 2) b.push_back(0);
  auto put16 = [](Bytes& v, uint32_t x) { v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8)}); };
  auto put32 = [](Bytes& v, uint32_t x) { v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)}); };
  // Values that do not fit into an entry go before the directory.
  std::map<uint16_t, uint32_t> outside;
  for (const auto& [tag, t] : Tags) {
    const size_t size = t.Values.size() * (t.Type == 3 ? 2 : 4);
    if (size <= 4) continue;
    outside[tag] = uint32_t(b.size());
    for (uint32_t v : t.Values) t.Type == 3 ? put16(b, v) : put32(b, v);
  }
  const uint32_t ifd = uint32_t(b.size());
  std::memcpy(b.data() + 4, &ifd, 4);
  put16(b, uint32_t(Tags.size()));
  for (const auto& [tag, t] : Tags) {
    put16(b, tag);
    put16(b, t.Type);
    put32(b, uint32_t(t.Values.size()));
    if (outside.count(tag)) {
      put32(b, outside[tag]);
    } else {
      Bytes v;
      for (uint32_t x : t.Values) t.Type == 3 ? put16(v, x) : put32(v, x);
      v.resize(4, 0);
      b.insert(b.end(), v.begin(), v.end());
    }
  }
  put32(b, 0);
  return b;
}

// One page of Width x Height with Bits per sample, Samples per pixel,
// Compression and Photometric, its rows in one strip of a few bytes.
inline Bytes TiffStrip(uint32_t Width, uint32_t Height, uint16_t Bits, uint16_t Samples, uint16_t Compression,
                       uint16_t Photometric, const Bytes& Data) {
  return Tiff({{256, {4, {Width}}},
               {257, {4, {Height}}},
               {258, {3, std::vector<uint32_t>(Samples, Bits)}},
               {259, {3, {Compression}}},
               {262, {3, {Photometric}}},
               {277, {3, {Samples}}},
               {278, {4, {Height}}}},
              Data);
}

// A tiled RGB page of Size x Size in tiles of Tile x Tile; the first tile
// holds a few bytes.
inline Bytes TiffTiledRgb(uint32_t Size, uint32_t Tile) {
  return Tiff({{256, {4, {Size}}},
               {257, {4, {Size}}},
               {258, {3, {8, 8, 8}}},
               {259, {3, {1}}},
               {262, {3, {2}}},
               {277, {3, {3}}},
               {322, {4, {Tile}}},
               {323, {4, {Tile}}}},
              Bytes(64, 0x80), true);
}

// A PNG chunk: length, type, data, CRC.
inline void PngChunk(Bytes& b, const char* Type, const Bytes& Data) {
  put32be(b, uint32_t(Data.size()));
  const size_t start = b.size();
  b.insert(b.end(), Type, Type + 4);
  b.insert(b.end(), Data.begin(), Data.end());
  put32be(b, uint32_t(crc32(0, b.data() + start, uInt(b.size() - start))));
}

// Count zero bytes as one zlib stream (level 9), made piece by piece.
inline Bytes DeflatedZeros(size_t Count) {
  z_stream z{};
  deflateInit(&z, 9);
  const Bytes zeros(size_t(1) << 20, 0);
  Bytes out;
  uint8_t chunk[1 << 16];
  size_t left = Count;
  int flush = Z_NO_FLUSH;
  do {
    if (z.avail_in == 0 && flush == Z_NO_FLUSH) {
      const size_t n = std::min(left, zeros.size());
      z.next_in = const_cast<Bytef*>(zeros.data());
      z.avail_in = uInt(n);
      left -= n;
      if (left == 0) flush = Z_FINISH;
    }
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    deflate(&z, flush);
    out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
  } while (!(flush == Z_FINISH && z.avail_in == 0 && z.avail_out != 0));
  deflateEnd(&z);
  return out;
}

// A gray PNG of Width x Height with Bits per sample whose image data holds
// its first two rows only; Before, when given, adds chunks after the header.
inline Bytes PngGray(uint32_t Width, uint32_t Height, uint8_t Bits, void (*Before)(Bytes&) = nullptr) {
  Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  put32be(ihdr, Width);
  put32be(ihdr, Height);
  ihdr.insert(ihdr.end(), {Bits, 0, 0, 0, 0});
  PngChunk(b, "IHDR", ihdr);
  if (Before) Before(b);
  const size_t rowBytes = 1 + (size_t(Width) * Bits + 7) / 8;
  Bytes raw(2 * rowBytes, 0);
  uLongf size = compressBound(uLong(raw.size()));
  Bytes packed(size);
  compress2(packed.data(), &size, raw.data(), uLong(raw.size()), 9);
  packed.resize(size);
  PngChunk(b, "IDAT", packed);
  PngChunk(b, "IEND", {});
  return b;
}

inline Bytes Png2Bit(uint32_t Width, uint32_t Height) { return PngGray(Width, Height, 2); }

// A 16 x 2 gray PNG after eight compressed texts (zTXt and iTXt by turns)
// that each inflate to 31 MB, which nothing reads.
inline Bytes PngWithTexts() {
  return PngGray(16, 2, 8, [](Bytes& b) {
    const Bytes text = DeflatedZeros(size_t(31) << 20);
    for (int i = 0; i < 8; ++i) {
      Bytes chunk;
      const char* keyword = "Comment";
      chunk.insert(chunk.end(), keyword, keyword + 8);  // with its terminating zero
      if (i % 2) chunk.insert(chunk.end(), {1, 0, 0, 0});  // iTXt: compressed, method 0, no language, no key
      else chunk.push_back(0);                             // zTXt: method 0
      chunk.insert(chunk.end(), text.begin(), text.end());
      PngChunk(b, i % 2 ? "iTXt" : "zTXt", chunk);
    }
  });
}

// The progressive JPEG of Width x Height above with Count empty segments
// after its start marker, APP1 and COM by turns.
inline Bytes JpegWithSegments(uint16_t Width, uint16_t Height, int Count) {
  const Bytes image = ProgressiveJpeg(Width, Height);
  Bytes b(image.begin(), image.begin() + 2);
  for (int i = 0; i < Count; ++i) b.insert(b.end(), {0xFF, uint8_t(i % 2 ? 0xFE : 0xE1), 0x00, 0x02});
  b.insert(b.end(), image.begin() + 2, image.end());
  return b;
}

// Count pages of Width x Height 8-bit gray in one directory chain, each in
// one strip whose data is the same Data (Compression 1 or 32946).
inline Bytes TiffPagesSharingStrip(int Count, uint32_t Width, uint32_t Height, uint16_t Compression,
                                   const Bytes& Data) {
  auto put16 = [](Bytes& v, uint32_t x) { v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8)}); };
  auto put32 = [](Bytes& v, uint32_t x) { v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)}); };
  Bytes b = {'I', 'I', 42, 0, 0, 0, 0, 0};
  b.insert(b.end(), Data.begin(), Data.end());
  if (b.size() % 2) b.push_back(0);
  const std::pair<uint16_t, uint32_t> tags[] = {{256, Width}, {257, Height}, {258, 8},  {259, Compression},
                                                {262, 1},     {273, 8},      {277, 1},  {278, Height},
                                                {279, uint32_t(Data.size())}};
  uint32_t at = uint32_t(b.size());
  std::memcpy(b.data() + 4, &at, 4);
  const uint32_t ifdBytes = 2 + 9 * 12 + 4;
  for (int page = 0; page < Count; ++page) {
    put16(b, 9);
    for (const auto& [tag, value] : tags) {
      const bool isShort = tag == 258 || tag == 259 || tag == 262 || tag == 277;
      put16(b, tag);
      put16(b, isShort ? 3 : 4);
      put32(b, 1);
      if (isShort) {
        put16(b, value);
        put16(b, 0);
      } else {
        put32(b, value);
      }
    }
    at += ifdBytes;
    put32(b, page + 1 < Count ? at : 0);
  }
  return b;
}

// A little-endian TIFF put together entry by entry, for files whose
// directories point at the same bytes many times.
class TiffWriter {
 public:
  TiffWriter() : FBytes{'I', 'I', 42, 0, 0, 0, 0, 0} {}
  // Appends Data (at an even offset) and answers where it stands.
  uint32_t Put(const Bytes& Data) {
    if (FBytes.size() % 2) FBytes.push_back(0);
    const uint32_t at = uint32_t(FBytes.size());
    FBytes.insert(FBytes.end(), Data.begin(), Data.end());
    return at;
  }
  uint32_t PutLongs(const std::vector<uint32_t>& Values) {
    Bytes d;
    for (uint32_t v : Values) d.insert(d.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    return Put(d);
  }
  // An entry of Type (3 SHORT, 4 LONG, 7 UNDEFINED ...) whose value or offset is Value.
  void Entry(uint16_t Tag, uint16_t Type, uint32_t Count, uint32_t Value) { FEntries[Tag] = {Type, Count, Value}; }
  void Short(uint16_t Tag, uint16_t Value) { Entry(Tag, 3, 1, Value); }
  void Long(uint16_t Tag, uint32_t Value) { Entry(Tag, 4, 1, Value); }
  // Writes the entries so far as the next directory of the chain.
  void EndDirectory() {
    const uint32_t at = Put({});
    std::memcpy(FBytes.data() + FLink, &at, 4);
    auto put16 = [&](uint32_t x) { FBytes.insert(FBytes.end(), {uint8_t(x), uint8_t(x >> 8)}); };
    auto put32 = [&](uint32_t x) { FBytes.insert(FBytes.end(), {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)}); };
    put16(uint32_t(FEntries.size()));
    for (const auto& [tag, e] : FEntries) {
      put16(tag);
      put16(e.Type);
      put32(e.Count);
      put32(e.Value);  // a SHORT stands in the low half
    }
    FLink = FBytes.size();
    put32(0);
    FEntries.clear();
  }
  const Bytes& File() const { return FBytes; }

 private:
  struct Stored {
    uint16_t Type;
    uint32_t Count, Value;
  };
  Bytes FBytes;
  size_t FLink = 4;
  std::map<uint16_t, Stored> FEntries;
};

// A 1 x 1 gray page with Tags unknown tags (60000 upwards), each of them
// BlobBytes of UNDEFINED data that all start at the same offset.
inline Bytes TiffTagsSharingBlob(int Tags, uint32_t BlobBytes) {
  TiffWriter w;
  const uint32_t pixel = w.Put({0x80});
  const uint32_t blob = w.Put(Bytes(BlobBytes, 0x5A));
  w.Long(256, 1), w.Long(257, 1), w.Short(258, 8), w.Short(259, 1), w.Short(262, 1);
  w.Long(273, pixel), w.Short(277, 1), w.Long(278, 1), w.Long(279, 1);
  for (int i = 0; i < Tags; ++i) w.Entry(uint16_t(60000 + i), 7, BlobBytes, blob);
  w.EndDirectory();
  return w.File();
}

// Zlib data of Count bytes of the value Fill (level 9).
inline Bytes Deflated(size_t Count, uint8_t Fill) {
  const Bytes raw(Count, Fill);
  uLongf size = compressBound(uLong(raw.size()));
  Bytes packed(size);
  compress2(packed.data(), &size, raw.data(), uLong(raw.size()), 9);
  packed.resize(size);
  return packed;
}

// A deflated 8-bit RGB page of Size x Size whose tiles of Tile x Tile (or
// strips of Tile rows) all point at one compressed block.
inline Bytes TiffStrilesSharingBlock(uint32_t Size, uint32_t Tile, bool Tiled) {
  TiffWriter w;
  const uint32_t decoded = (Tiled ? Tile : Size) * Tile * 3;
  const Bytes block = Deflated(decoded, 0x60);
  const uint32_t at = w.Put(block);
  const uint32_t across = Tiled ? (Size + Tile - 1) / Tile : 1, down = (Size + Tile - 1) / Tile;
  const std::vector<uint32_t> offsets(size_t(across) * down, at), counts(offsets.size(), uint32_t(block.size()));
  const uint32_t offsetsAt = w.PutLongs(offsets), countsAt = w.PutLongs(counts);
  const uint32_t bitsAt = w.Put({8, 0, 8, 0, 8, 0});
  w.Long(256, Size), w.Long(257, Size), w.Entry(258, 3, 3, bitsAt), w.Short(259, 32946), w.Short(262, 2);
  w.Short(277, 3), w.Short(284, 1);
  if (Tiled) {
    w.Long(322, Tile), w.Long(323, Tile);
    w.Entry(324, 4, uint32_t(offsets.size()), offsetsAt), w.Entry(325, 4, uint32_t(counts.size()), countsAt);
  } else {
    w.Long(278, Tile);
    w.Entry(273, 4, uint32_t(offsets.size()), offsetsAt), w.Entry(279, 4, uint32_t(counts.size()), countsAt);
  }
  w.EndDirectory();
  return w.File();
}

}  // namespace hostile
