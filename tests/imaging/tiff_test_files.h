// Small TIFF fixtures for the TIFF tests: a builder of uncompressed
// little-endian files with exactly the tags a case needs (also tags that
// libtiff's writer would add or refuse), and a reader of the first
// directory's entries to check what the writer stored.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace tiff_test {

// TIFF field type codes. build() writes them into each entry, and directoryEntries() derives
// element sizes from them: 2 bytes for Short, 4 for Long, 1 for Ascii, 8 for anything else.
enum : uint16_t { Ascii = 2, Short = 3, Long = 4, Rational = 5 };

class TiffBuilder {
 public:
  // Setting a tag that is already present replaces its earlier entry, because add() assigns by tag
  // in a map.
  TiffBuilder& shorts(uint16_t Tag, std::vector<uint16_t> Values) {
    std::vector<uint8_t> d(Values.size() * 2);
    std::memcpy(d.data(), Values.data(), d.size());
    return add(Tag, Short, uint32_t(Values.size()), d);
  }
  TiffBuilder& longs(uint16_t Tag, std::vector<uint32_t> Values) {
    std::vector<uint8_t> d(Values.size() * 4);
    std::memcpy(d.data(), Values.data(), d.size());
    return add(Tag, Long, uint32_t(Values.size()), d);
  }
  TiffBuilder& rational(uint16_t Tag, uint32_t Num, uint32_t Den) {
    std::vector<uint8_t> d(8);
    std::memcpy(d.data(), &Num, 4);
    std::memcpy(d.data() + 4, &Den, 4);
    return add(Tag, Rational, 1, d);
  }
  TiffBuilder& rationals(uint16_t Tag, std::vector<std::pair<uint32_t, uint32_t>> Values) {
    std::vector<uint8_t> d(Values.size() * 8);
    for (size_t i = 0; i < Values.size(); ++i) {
      std::memcpy(d.data() + 8 * i, &Values[i].first, 4);
      std::memcpy(d.data() + 8 * i + 4, &Values[i].second, 4);
    }
    return add(Tag, Rational, uint32_t(Values.size()), d);
  }
  // The count includes the terminating zero, so "abc" is stored as 4 bytes with count 4 and fits
  // inside the entry.
  TiffBuilder& ascii(uint16_t Tag, const std::string& Text) {
    std::vector<uint8_t> d(Text.begin(), Text.end());
    d.push_back(0);
    return add(Tag, Ascii, uint32_t(d.size()), d);
  }
  // Width, length, bits, photometric, one strip of Pixels (offset and byte
  // count added by build()).
  TiffBuilder& image(uint32_t W, uint32_t H, uint16_t Bits, uint16_t Photometric, std::vector<uint8_t> Pixels,
                     uint16_t SamplesPerPixel = 1) {
    longs(256, {W}).longs(257, {H}).shorts(262, {Photometric}).shorts(277, {SamplesPerPixel});
    // Passing Bits as zero leaves BitsPerSample (258) out, so a case can build a file without it.
    if (Bits) {
      std::vector<uint16_t> bits(SamplesPerPixel, Bits);
      shorts(258, bits);
    }
    FPixels = std::move(Pixels);
    return *this;
  }
  // This cannot drop StripOffsets (273) or StripByteCounts (279), because build() adds both after
  // copying the entries.
  TiffBuilder& remove(uint16_t Tag) {
    FEntries.erase(Tag);
    return *this;
  }

  // The output is the 8-byte header, the pixel strip at offset 8, each value longer than 4 bytes
  // at an even offset, then the directory at an even offset with entries in ascending tag order,
  // then a zero next-directory offset.
  std::vector<uint8_t> build() const {
    std::vector<uint8_t> out(8 + FPixels.size());
    const uint8_t header[8] = {'I', 'I', 42, 0, 0, 0, 0, 0};
    std::memcpy(out.data(), header, 8);
    const uint32_t stripOffset = 8;
    if (!FPixels.empty()) std::memcpy(out.data() + 8, FPixels.data(), FPixels.size());
    std::map<uint16_t, Entry> entries = FEntries;
    auto put32 = [](std::vector<uint8_t>& v, uint32_t x) { v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)}); };
    auto asLong = [](uint32_t x) {
      std::vector<uint8_t> d(4);
      std::memcpy(d.data(), &x, 4);
      return d;
    };
    // These assignments overwrite any strip tags the caller set, so their values always match
    // FPixels.
    entries[273] = {Long, 1, asLong(stripOffset)};
    entries[279] = {Long, 1, asLong(uint32_t(FPixels.size()))};
    // Out-of-line values first, then the directory.
    std::map<uint16_t, uint32_t> offsets;
    for (auto& [tag, e] : entries)
      if (e.data.size() > 4) {
        // Each out-of-line value starts on an even offset. For example, 8 header bytes plus 3
        // pixel bytes give 11, so one zero pad puts the value at 12.
        if (out.size() % 2) out.push_back(0);
        offsets[tag] = uint32_t(out.size());
        out.insert(out.end(), e.data.begin(), e.data.end());
      }
    if (out.size() % 2) out.push_back(0);
    const uint32_t ifd = uint32_t(out.size());
    // Header bytes 4 to 7 start as zero and receive the directory offset only here, once every
    // value before the directory is placed.
    std::memcpy(out.data() + 4, &ifd, 4);
    out.push_back(uint8_t(entries.size()));
    out.push_back(uint8_t(entries.size() >> 8));
    for (auto& [tag, e] : entries) {
      out.insert(out.end(), {uint8_t(tag), uint8_t(tag >> 8), uint8_t(e.type), uint8_t(e.type >> 8)});
      put32(out, e.count);
      if (e.data.size() > 4) {
        put32(out, offsets[tag]);
      } else {
        // A value of up to 4 bytes sits in the entry itself, zero-padded on the right. For
        // example, one Short 7 becomes 07 00 00 00.
        std::vector<uint8_t> v = e.data;
        v.resize(4, 0);
        out.insert(out.end(), v.begin(), v.end());
      }
    }
    put32(out, 0);
    return out;
  }

 private:
  struct Entry {
    uint16_t type;
    uint32_t count;
    // The count is in elements of the type, not in bytes, and these bytes are the only value
    // build() writes.
    std::vector<uint8_t> data;
  };
  TiffBuilder& add(uint16_t Tag, uint16_t Type, uint32_t Count, const std::vector<uint8_t>& Data) {
    FEntries[Tag] = {Type, Count, Data};
    return *this;
  }
  std::map<uint16_t, Entry> FEntries;
  std::vector<uint8_t> FPixels;
};

// One directory entry as stored: numbers for SHORT/LONG, the text for ASCII.
struct StoredTag {
  uint16_t type = 0;
  std::vector<uint32_t> numbers;
  std::string text;
};

// Entries of directory Index (0-based) of a little-endian classic TIFF;
// empty when there is no such directory.
inline std::map<uint16_t, StoredTag> directoryEntries(const std::vector<uint8_t>& File, int Index = 0) {
  std::map<uint16_t, StoredTag> tags;
  // Both readers return 0 when a read would run past the end, so a truncated file yields zeros
  // rather than an out-of-range access.
  auto u16 = [&](size_t at) { return at + 2 <= File.size() ? uint32_t(File[at] | File[at + 1] << 8) : 0u; };
  auto u32 = [&](size_t at) { return at + 4 <= File.size() ? u16(at) | u16(at + 2) << 16 : 0u; };
  if (File.size() < 8 || File[0] != 'I') return tags;
  uint32_t ifd = u32(4);
  // The reader reaches directory Index by following each next-directory offset stored after its
  // entry table (2 + 12 × count bytes in). A zero offset stops the walk and gives an empty map.
  for (int i = 0; i < Index && ifd; ++i) ifd = u32(ifd + 2 + 12 * u16(ifd));
  if (!ifd) return tags;
  const uint32_t count = u16(ifd);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t e = ifd + 2 + 12 * i;
    StoredTag t;
    t.type = uint16_t(u16(e + 2));
    const uint32_t n = u32(e + 4);
    const size_t size = t.type == Short ? 2 : t.type == Long ? 4 : t.type == Ascii ? 1 : 8;
    // A value of two Shorts (4 bytes) is read from the entry at e + 8. Three Shorts (6 bytes) are
    // read at the stored offset.
    const size_t at = n * size <= 4 ? e + 8 : u32(e + 8);
    if (t.type == Ascii && at + n <= File.size())
      t.text.assign(reinterpret_cast<const char*>(File.data() + at), n ? n - 1 : 0);
    // Numbers are collected only for Short and Long entries, at most 4096 per tag.
    for (uint32_t k = 0; k < n && k < 4096 && (t.type == Short || t.type == Long); ++k)
      t.numbers.push_back(t.type == Short ? u16(at + 2 * k) : u32(at + 4 * k));
    // If a tag appears twice, the later entry replaces the earlier one.
    tags[uint16_t(u16(e))] = t;
  }
  return tags;
}

}  // namespace tiff_test
