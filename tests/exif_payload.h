// Builds small Exif payloads (the bytes of an APP1 segment after its length)
// for tests: IFD 0 with an orientation and a pointer to the Exif directory,
// which holds the pixel dimensions and the capture date, and optionally
// IFD 1 with a JPEG thumbnail at the end.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace npl_test {

struct ExifFields {
  bool bigEndian = false;
  int orientation = 1;            // 0: no orientation tag
  std::uint32_t width = 0;        // 0: no dimension tags
  std::uint32_t height = 0;
  bool longDimensions = true;     // LONG or SHORT
  std::string dateTimeOriginal;   // empty: no date tag
  std::vector<std::uint8_t> thumbnail;  // a JPEG; empty: no IFD 1
};

// Offsets inside the payload, for tests that corrupt or compare fields.
struct ExifOffsets {
  std::size_t ifd0 = 0;           // the IFD 0 entry count
  std::size_t orientationEntry = 0;
  std::size_t exifPointerEntry = 0;
  std::size_t exifIfd = 0;
  std::size_t widthEntry = 0;
  std::size_t dateEntry = 0;
};

inline std::vector<std::uint8_t> MakeExif(const ExifFields& s, ExifOffsets* where = nullptr) {
  std::vector<std::uint8_t> t;  // the TIFF structure
  auto u16 = [&](std::uint32_t v) {
    if (s.bigEndian) { t.push_back(std::uint8_t(v >> 8)); t.push_back(std::uint8_t(v)); }
    else { t.push_back(std::uint8_t(v)); t.push_back(std::uint8_t(v >> 8)); }
  };
  auto u32 = [&](std::uint32_t v) {
    if (s.bigEndian) for (int i = 3; i >= 0; --i) t.push_back(std::uint8_t(v >> (8 * i)));
    else for (int i = 0; i < 4; ++i) t.push_back(std::uint8_t(v >> (8 * i)));
  };
  ExifOffsets o;
  if (s.bigEndian) { t.push_back('M'); t.push_back('M'); } else { t.push_back('I'); t.push_back('I'); }
  u16(42);
  u32(8);
  const int n0 = (s.orientation ? 1 : 0) + 1;
  o.ifd0 = t.size();
  u16(std::uint32_t(n0));
  const std::size_t exifAt = 8 + 2 + 12 * std::size_t(n0) + 4;
  if (s.orientation) {
    o.orientationEntry = t.size();
    u16(0x0112); u16(3); u32(1); u16(std::uint32_t(s.orientation)); u16(0);
  }
  o.exifPointerEntry = t.size();
  u16(0x8769); u16(4); u32(1); u32(std::uint32_t(exifAt));
  const std::size_t nextAt = t.size();
  u32(0);  // no next directory (IFD 1 is linked below)
  const int n1 = (s.width ? 2 : 0) + (s.dateTimeOriginal.empty() ? 0 : 1);
  o.exifIfd = t.size();
  u16(std::uint32_t(n1));
  const std::size_t dataAt = exifAt + 2 + 12 * std::size_t(n1) + 4;
  if (!s.dateTimeOriginal.empty()) {
    o.dateEntry = t.size();
    u16(0x9003); u16(2); u32(std::uint32_t(s.dateTimeOriginal.size() + 1)); u32(std::uint32_t(dataAt));
  }
  if (s.width) {
    o.widthEntry = t.size();
    for (std::uint32_t tag : {0xA002u, 0xA003u}) {
      const std::uint32_t v = tag == 0xA002u ? s.width : s.height;
      u16(tag);
      if (s.longDimensions) { u16(4); u32(1); u32(v); }
      else { u16(3); u32(1); u16(v); u16(0); }
    }
  }
  u32(0);
  for (char c : s.dateTimeOriginal) t.push_back(std::uint8_t(c));
  if (!s.dateTimeOriginal.empty()) t.push_back(0);
  if (!s.thumbnail.empty()) {
    const std::uint32_t ifd1 = std::uint32_t(t.size());
    for (int i = 0; i < 4; ++i)
      t[nextAt + std::size_t(s.bigEndian ? 3 - i : i)] = std::uint8_t(ifd1 >> (8 * i));
    u16(3);
    u16(0x0103); u16(3); u32(1); u16(6); u16(0);  // JPEG compression
    u16(0x0201); u16(4); u32(1); u32(ifd1 + 2 + 3 * 12 + 4);
    u16(0x0202); u16(4); u32(1); u32(std::uint32_t(s.thumbnail.size()));
    u32(0);
    t.insert(t.end(), s.thumbnail.begin(), s.thumbnail.end());
  }
  std::vector<std::uint8_t> payload(6 + t.size(), 0);
  const char id[4] = {'E', 'x', 'i', 'f'};
  std::copy(id, id + 4, payload.begin());
  std::copy(t.begin(), t.end(), payload.begin() + 6);
  if (where) {
    for (std::size_t* p : {&o.ifd0, &o.orientationEntry, &o.exifPointerEntry, &o.exifIfd, &o.widthEntry, &o.dateEntry})
      if (*p || p == &o.ifd0) *p += 6;
    *where = o;
  }
  return payload;
}

}  // namespace npl_test
