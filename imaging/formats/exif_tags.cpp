/*
 * Reads and edits Exif and XMP metadata payloads in place: the Exif orientation, pixel dimensions,
 * original date and IFD 1 thumbnail, and the orientation in XMP text. Tiff wraps the TIFF
 * structure after the six-byte Exif identifier, with bounds checks and the file's byte order.
 * walkIfd feeds each directory entry to a callback, and ParseExif and FindThumbnail gather the
 * payload offsets of the fields they use into ExifLayout and ExifThumbnail. UpdateTags,
 * ReplaceThumbnail and RemoveThumbnail parse first and then patch only those recorded offsets.
 * Orientations are composed as signed permutation matrices.
 */
#include "imaging/formats/exif_tags.h"

#include <algorithm>
#include <cstring>

namespace npl::exif {

namespace {

constexpr std::size_t kHeader = 6;  // "Exif\0\0"; the TIFF structure follows
constexpr std::uint16_t kTagOrientation = 0x0112;
constexpr std::uint16_t kTagExifIfd = 0x8769;
constexpr std::uint16_t kTagDateTimeOriginal = 0x9003;
constexpr std::uint16_t kTagPixelX = 0xA002;
constexpr std::uint16_t kTagPixelY = 0xA003;
constexpr std::uint16_t kTagImageWidth = 0x0100;
constexpr std::uint16_t kTagImageLength = 0x0101;
constexpr std::uint16_t kTagJpegAt = 0x0201;
constexpr std::uint16_t kTagJpegSize = 0x0202;
constexpr std::uint16_t kShort = 3;
constexpr std::uint16_t kLong = 4;
constexpr std::uint16_t kAscii = 2;
// A directory of more entries than this cannot fit a 64 KB segment anyway.
constexpr std::uint32_t kMaxEntries = 65535 / 12;

// Bounds-checked reads of the TIFF structure; every offset is relative to
// the TIFF header and checked against its length before use.
struct Tiff {
  // base points just past the Exif identifier, size is the rest of the payload, and big is true
  // for the "MM" byte order.
  const std::uint8_t* base;
  std::size_t size;
  bool big;

  // Tests that [offset, offset + count) lies inside without forming the sum: offset 0xFFFFFFF0
  // fails offset <= size before anything could wrap.
  bool has(std::uint64_t offset, std::uint64_t count) const {
    return offset <= size && count <= size - offset;
  }
  // u16 and u32 do no bounds checks; callers test with has first.
  std::uint16_t u16(std::size_t at) const {
    return big ? std::uint16_t(base[at] << 8 | base[at + 1]) : std::uint16_t(base[at + 1] << 8 | base[at]);
  }
  std::uint32_t u32(std::size_t at) const {
    return big ? std::uint32_t(base[at]) << 24 | std::uint32_t(base[at + 1]) << 16 |
                     std::uint32_t(base[at + 2]) << 8 | base[at + 3]
               : std::uint32_t(base[at + 3]) << 24 | std::uint32_t(base[at + 2]) << 16 |
                     std::uint32_t(base[at + 1]) << 8 | base[at];
  }
};

// Bytes per value of each TIFF type, used to tell whether a value sits inline in the entry's
// 4-byte field.
std::uint64_t typeSize(std::uint16_t type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;   // BYTE, ASCII, SBYTE, UNDEFINED
    case 3: case 8: return 2;                   // SHORT, SSHORT
    case 4: case 9: case 11: case 13: return 4;  // LONG, SLONG, FLOAT, IFD
    case 5: case 10: case 12: return 8;         // RATIONAL, SRATIONAL, DOUBLE
    default: return 0;                          // unknown: its value is never read
  }
}

struct Entry {
  std::uint16_t tag, type;
  std::uint32_t count;
  std::size_t valueField;  // offset of the 4-byte value/offset field
};

// Where the entry's value lies, when it lies wholly inside the structure.
bool valueAt(const Tiff& t, const Entry& e, std::size_t& at, std::uint64_t& bytes) {
  const std::uint64_t unit = typeSize(e.type);
  if (unit == 0) return false;
  bytes = unit * std::uint64_t(e.count);  // count < 2^32, so no overflow
  if (bytes <= 4) {
    at = e.valueField;
    return true;
  }
  const std::uint32_t offset = t.u32(e.valueField);
  if (!t.has(offset, bytes)) return false;
  at = offset;
  return true;
}

// Reads one directory's entry table; false when it is not wholly inside.
template <class F>
bool walkIfd(const Tiff& t, std::uint32_t offset, F&& onEntry) {
  // Offsets below 8 would point into the TIFF header itself.
  if (offset < 8 || !t.has(offset, 2)) return false;
  const std::uint32_t n = t.u16(offset);
  // The check covers the entry table and the 4-byte next-directory pointer after it, e.g. 10
  // entries need 2 + 120 + 4 bytes from offset.
  if (n > kMaxEntries || !t.has(std::uint64_t(offset) + 2, std::uint64_t(n) * 12 + 4)) return false;
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::size_t at = std::size_t(offset) + 2 + std::size_t(i) * 12;
    const Entry e{t.u16(at), t.u16(at + 2), t.u32(at + 4), at + 8};
    // A callback that returns false aborts the walk and makes it fail.
    if (!onEntry(e)) return false;
  }
  return true;
}

// A dimension tag: SHORT or LONG with a count of 1, else it is not used.
void noteDimension(const Entry& e, std::size_t& at, bool& isLong) {
  // at != 0 keeps only the first usable tag; a value field is never at offset 0, because
  // directories start at 8 or more, so 0 means none found.
  if (e.count != 1 || (e.type != kShort && e.type != kLong) || at != 0) return;
  at = e.valueField;
  isLong = e.type == kLong;
}

// Parses exactly n decimal digits; any other character fails.
bool digits(const char* s, int n, int& value) {
  value = 0;
  for (int i = 0; i < n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    value = value * 10 + (s[i] - '0');
  }
  return true;
}

void put16(std::uint8_t* p, std::uint16_t v, bool big) {
  if (big) {
    p[0] = std::uint8_t(v >> 8);
    p[1] = std::uint8_t(v);
  } else {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
  }
}

void put32(std::uint8_t* p, std::uint32_t v, bool big) {
  // Byte i of the value goes to p[i] in little endian and to p[3 - i] in big endian.
  for (int i = 0; i < 4; ++i) p[big ? 3 - i : i] = std::uint8_t(v >> (8 * i));
}

// The eight orientations as signed permutation matrices acting on (x, y)
// (y downwards, around the picture's centre): {a, b, c, d} maps (x, y) to
// (a x + b y, c x + d y).
struct Matrix {
  int a, b, c, d;
};
// Index 0 only lets each orientation value index its own matrix; e.g. 6 maps (x, y) to (−y, x).
constexpr Matrix kOrientations[9] = {
    {1, 0, 0, 1},                                 // (unused)
    {1, 0, 0, 1},   {-1, 0, 0, 1}, {-1, 0, 0, -1}, {1, 0, 0, -1},  // 1..4
    {0, 1, 1, 0},   {0, -1, 1, 0}, {0, -1, -1, 0}, {0, 1, -1, 0},  // 5..8
};

// The eight matrices are all the signed 2×2 permutations, so any product of two matches one of
// them; 1 is only the fallback.
int orientationOf(const Matrix& m) {
  for (int o = 1; o <= 8; ++o) {
    const Matrix& k = kOrientations[o];
    if (k.a == m.a && k.b == m.b && k.c == m.c && k.d == m.d) return o;
  }
  return 1;
}

// The TIFF structure behind the Exif identifier; false when its header is
// not one.
bool tiffOf(const std::uint8_t* Data, std::size_t Size, Tiff& t) {
  // IsExifPayload has already ensured Size ≥ 6, so the subtraction cannot wrap; the 8 bytes hold
  // the byte-order mark, 42 and the IFD 0 offset.
  if (!IsExifPayload(Data, Size) || Size - kHeader < 8) return false;
  t = Tiff{Data + kHeader, Size - kHeader, false};
  if (t.base[0] == 'M' && t.base[1] == 'M')
    t.big = true;
  else if (!(t.base[0] == 'I' && t.base[1] == 'I'))
    return false;
  return t.u16(2) == 42;
}

// The bytes a directory's table takes, from its entry count to its pointer
// to the next one.
std::size_t tableBytes(const Tiff& t, std::size_t Offset) { return 2 + std::size_t(t.u16(Offset)) * 12 + 4; }

// Half-open ranges [At, At + Size) and [From, From + Bytes); ranges that only touch do not
// overlap.
bool overlaps(std::size_t At, std::size_t Size, std::size_t From, std::size_t Bytes) {
  return At < From + Bytes && From < At + Size;
}

}  // namespace

bool IsExifPayload(const std::uint8_t* Data, std::size_t Size) {
  return Data && Size >= kHeader && std::memcmp(Data, "Exif\0\0", kHeader) == 0;
}

bool ParseExif(const std::uint8_t* Data, std::size_t Size, ExifLayout& Layout) {
  Tiff t{};
  if (!tiffOf(Data, Size, t)) return false;

  // Results go into a local copy, so Layout is only assigned on success.
  ExifLayout found;
  found.BigEndian = t.big;
  const std::uint32_t ifd0 = t.u32(4);
  std::uint32_t exifIfd = 0;
  std::size_t orientationAt = 0;
  const bool ok0 = walkIfd(t, ifd0, [&](const Entry& e) {
    // Only the first SHORT orientation counts; a value outside 1..8 keeps its position but reports
    // 0.
    if (e.tag == kTagOrientation && orientationAt == 0 && e.type == kShort && e.count == 1) {
      orientationAt = e.valueField;
      const int v = t.u16(e.valueField);
      found.Orientation = v >= 1 && v <= 8 ? v : 0;
    } else if (e.tag == kTagExifIfd && exifIfd == 0) {
      // A malformed Exif pointer fails the whole parse, while unusable orientation or dimension
      // entries are only ignored; 13 is the IFD type.
      if ((e.type != kLong && e.type != 13) || e.count != 1) return false;
      exifIfd = t.u32(e.valueField);
      if (exifIfd == 0) return false;
    }
    return true;
  });
  if (!ok0) return false;
  // Adding the 6-byte identifier turns TIFF offsets into payload offsets, so callers write at Data
  // + offset; 0 stays the mark for "absent".
  if (orientationAt) found.OrientationAt = kHeader + orientationAt;

  // The Exif directory is read once; one that points back at IFD 0 is a loop.
  if (exifIfd != 0) {
    if (exifIfd == ifd0) return false;
    std::size_t widthAt = 0, heightAt = 0;
    bool widthLong = false, heightLong = false;
    const bool okExif = walkIfd(t, exifIfd, [&](const Entry& e) {
      if (e.tag == kTagPixelX) noteDimension(e, widthAt, widthLong);
      else if (e.tag == kTagPixelY) noteDimension(e, heightAt, heightLong);
      else if (e.tag == kTagDateTimeOriginal && found.DateTimeOriginal.empty() && e.type == kAscii &&
               e.count >= 19) {
        std::size_t at = 0;
        std::uint64_t bytes = 0;
        if (valueAt(t, e, at, bytes))
          found.DateTimeOriginal.assign(reinterpret_cast<const char*>(t.base + at), 19);
      }
      return true;
    });
    if (!okExif) return false;
    if (widthAt) {
      found.WidthAt = kHeader + widthAt;
      found.WidthIsLong = widthLong;
    }
    if (heightAt) {
      found.HeightAt = kHeader + heightAt;
      found.HeightIsLong = heightLong;
    }
  }
  Layout = found;
  return true;
}

// Returns 1 when the payload, the tag or a value in 1..8 is missing.
int ReadOrientation(const std::uint8_t* Data, std::size_t Size) {
  ExifLayout layout;
  if (!ParseExif(Data, Size, layout) || layout.Orientation == 0) return 1;
  return layout.Orientation;
}

bool UpdateTags(std::uint8_t* Data, std::size_t Size, int Orientation, std::uint32_t Width,
                std::uint32_t Height) {
  ExifLayout layout;
  if (!ParseExif(Data, Size, layout)) return false;
  // An orientation of 0 or below leaves the tag alone; above 8 the whole update is refused.
  if (Orientation > 8) return false;
  // A zero width or height skips the dimension update.
  const bool dims = Width > 0 && Height > 0;
  // All checks run before any write, so a refused update leaves Data unchanged; e.g. a width of
  // 70000 for a SHORT field refuses everything.
  if (dims && ((layout.WidthAt && !layout.WidthIsLong && Width > 0xFFFF) ||
               (layout.HeightAt && !layout.HeightIsLong && Height > 0xFFFF)))
    return false;
  if (Orientation > 0 && layout.OrientationAt)
    put16(Data + layout.OrientationAt, std::uint16_t(Orientation), layout.BigEndian);
  if (dims) {
    if (layout.WidthAt) {
      if (layout.WidthIsLong) put32(Data + layout.WidthAt, Width, layout.BigEndian);
      else put16(Data + layout.WidthAt, std::uint16_t(Width), layout.BigEndian);
    }
    if (layout.HeightAt) {
      if (layout.HeightIsLong) put32(Data + layout.HeightAt, Height, layout.BigEndian);
      else put16(Data + layout.HeightAt, std::uint16_t(Height), layout.BigEndian);
    }
  }
  return true;
}

bool FindThumbnail(const std::uint8_t* Data, std::size_t Size, ExifThumbnail& Thumbnail) {
  ExifLayout layout;
  Tiff t{};
  if (!ParseExif(Data, Size, layout) || !tiffOf(Data, Size, t)) return false;
  // IFD 0 lies inside: ParseExif has walked it.
  const std::uint32_t ifd0 = t.u32(4);
  // next is the pointer after IFD 0's last entry: with 3 entries at offset 8 it lies at 8 + 2 + 36
  // + 4 − 4 = 46.
  const std::size_t next = ifd0 + tableBytes(t, ifd0) - 4;
  const std::uint32_t ifd1 = t.u32(next);
  if (ifd1 == 0) return false;
  std::uint32_t exifIfd = 0;
  // IFD 0 is walked again only for the Exif pointer, which the overlap test needs.
  walkIfd(t, ifd0, [&](const Entry& e) {
    if (e.tag == kTagExifIfd && exifIfd == 0) exifIfd = t.u32(e.valueField);
    return true;
  });

  ExifThumbnail found;
  found.NextIfdAt = kHeader + next;
  std::size_t jpegAtField = 0, jpegSizeField = 0, orientationAt = 0, widthAt = 0, heightAt = 0;
  bool widthLong = false, heightLong = false;
  // A failed walk or a clash still returns true with NextIfdAt set, so RemoveThumbnail can unlink
  // the directory without clearing any of its bytes.
  const bool ok = ifd1 != ifd0 && walkIfd(t, ifd1, [&](const Entry& e) {
    const bool oneLong = e.type == kLong && e.count == 1;
    if (e.tag == kTagJpegAt && oneLong && jpegAtField == 0) jpegAtField = e.valueField;
    else if (e.tag == kTagJpegSize && oneLong && jpegSizeField == 0) jpegSizeField = e.valueField;
    else if (e.tag == kTagOrientation && e.type == kShort && e.count == 1 && orientationAt == 0) orientationAt = e.valueField;
    else if (e.tag == kTagImageWidth) noteDimension(e, widthAt, widthLong);
    else if (e.tag == kTagImageLength) noteDimension(e, heightAt, heightLong);
    return true;
  });
  // A directory that shares bytes with IFD 0's or the Exif table is no
  // thumbnail's: it is unlinked, never cleared.
  const std::size_t tables[2][2] = {{ifd0, tableBytes(t, ifd0)},
                                    {exifIfd, exifIfd != 0 && t.has(exifIfd, 2) ? tableBytes(t, exifIfd) : 0}};
  auto clash = [&](std::size_t at, std::size_t bytes) {
    for (const auto& table : tables)
      if (table[1] != 0 && overlaps(at, bytes, table[0], table[1])) return true;
    return false;
  };
  if (ok && !clash(ifd1, tableBytes(t, ifd1))) {
    found.Ifd1 = kHeader + ifd1;
    if (orientationAt) found.OrientationAt = kHeader + orientationAt;
    if (widthAt) found.WidthAt = kHeader + widthAt, found.WidthIsLong = widthLong;
    if (heightAt) found.HeightAt = kHeader + heightAt, found.HeightIsLong = heightLong;
    if (jpegAtField && jpegSizeField) {
      const std::uint32_t at = t.u32(jpegAtField), bytes = t.u32(jpegSizeField);
      // The JPEG must lie inside, past the TIFF header, and share no byte with the tables of IFD
      // 0, the Exif directory or IFD 1.
      if (at >= 8 && bytes > 0 && t.has(at, bytes) && !clash(at, bytes) && !overlaps(at, bytes, ifd1, tableBytes(t, ifd1))) {
        found.JpegAt = kHeader + at;
        found.JpegSize = bytes;
        found.JpegAtField = kHeader + jpegAtField;
        found.JpegSizeField = kHeader + jpegSizeField;
      }
    }
  }
  Thumbnail = found;
  return true;
}

bool ReplaceThumbnail(std::vector<std::uint8_t>& Payload, const std::vector<std::uint8_t>& Jpeg,
                      std::uint32_t Width, std::uint32_t Height, std::size_t MaxSize) {
  ExifThumbnail th;
  if (!FindThumbnail(Payload.data(), Payload.size(), th) || th.JpegAt == 0 || Jpeg.empty()) return false;
  // The byte order comes straight from the mark after the identifier, which the parse accepted as
  // II or MM.
  const bool big = Payload[kHeader] == 'M';
  std::size_t at = th.JpegAt;
  // A JPEG that fits is written over the old one and the rest is zeroed; a larger one goes to the
  // end.
  if (Jpeg.size() > th.JpegSize) {
    // Appended; an old thumbnail that ends the payload is cut off first.
    const std::size_t end = th.JpegAt + th.JpegSize == Payload.size() ? th.JpegAt : Payload.size();
    // MaxSize caps the grown payload; the new offset, counted from the TIFF header, must fit the
    // 32-bit field.
    if (end + Jpeg.size() > MaxSize || end - kHeader > 0xFFFFFFFFu) return false;
    Payload.resize(end);
    // An old thumbnail elsewhere keeps its place but is zeroed.
    if (end != th.JpegAt) std::fill_n(Payload.begin() + std::ptrdiff_t(th.JpegAt), th.JpegSize, std::uint8_t(0));
    Payload.insert(Payload.end(), Jpeg.begin(), Jpeg.end());
    at = end;
  } else {
    std::copy(Jpeg.begin(), Jpeg.end(), Payload.begin() + std::ptrdiff_t(at));
    std::fill_n(Payload.begin() + std::ptrdiff_t(at + Jpeg.size()), th.JpegSize - Jpeg.size(), std::uint8_t(0));
  }
  std::uint8_t* p = Payload.data();
  put32(p + th.JpegAtField, std::uint32_t(at - kHeader), big);
  put32(p + th.JpegSizeField, std::uint32_t(Jpeg.size()), big);
  // The new JPEG counts as upright, so IFD 1's orientation becomes 1.
  if (th.OrientationAt) put16(p + th.OrientationAt, 1, big);
  // A SHORT field that cannot hold the value is left as it was.
  if (th.WidthAt && (th.WidthIsLong || Width <= 0xFFFF)) {
    if (th.WidthIsLong) put32(p + th.WidthAt, Width, big);
    else put16(p + th.WidthAt, std::uint16_t(Width), big);
  }
  if (th.HeightAt && (th.HeightIsLong || Height <= 0xFFFF)) {
    if (th.HeightIsLong) put32(p + th.HeightAt, Height, big);
    else put16(p + th.HeightAt, std::uint16_t(Height), big);
  }
  return true;
}

bool RemoveThumbnail(std::vector<std::uint8_t>& Payload) {
  ExifThumbnail th;
  if (!FindThumbnail(Payload.data(), Payload.size(), th)) return false;
  const bool big = Payload[kHeader] == 'M';
  // Setting IFD 0's next pointer to 0 unlinks IFD 1 in every case, even a directory that
  // FindThumbnail did not accept for clearing.
  put32(Payload.data() + th.NextIfdAt, 0, big);
  // IFD 1's table and the thumbnail are cleared, and cut off where they end
  // the payload.
  std::size_t regions[2][2] = {{0, 0}, {0, 0}};
  if (th.Ifd1) {
    const Tiff t{Payload.data() + kHeader, Payload.size() - kHeader, big};
    regions[0][0] = th.Ifd1;
    // IFD 1's entry count was checked by FindThumbnail's walk, so its table size is read within
    // bounds.
    regions[0][1] = tableBytes(t, th.Ifd1 - kHeader);
  }
  if (th.JpegAt) regions[1][0] = th.JpegAt, regions[1][1] = th.JpegSize;
  for (const auto& r : regions)
    if (r[1]) std::fill_n(Payload.begin() + std::ptrdiff_t(r[0]), r[1], std::uint8_t(0));
  std::size_t end = Payload.size();
  // Two passes trim both regions whatever their order: a table at 100..130 before a JPEG at
  // 130..400 that ends the payload trims to 130 in pass one and to 100 in pass two.
  for (int pass = 0; pass < 2; ++pass)
    for (const auto& r : regions)
      if (r[1] && r[0] + r[1] == end) end = r[0];
  Payload.resize(end);
  return true;
}

bool IsXmpPayload(const std::uint8_t* Data, std::size_t Size) {
  static constexpr char kId[] = "http://ns.adobe.com/xap/1.0/";  // and its terminating zero
  return Data && Size >= sizeof kId && std::memcmp(Data, kId, sizeof kId) == 0;
}

bool SetXmpOrientation(std::vector<std::uint8_t>& Payload, int Orientation) {
  if (!IsXmpPayload(Payload.data(), Payload.size()) || Orientation < 1 || Orientation > 8) return false;
  static constexpr char kName[] = "tiff:Orientation";
  constexpr std::size_t kLength = sizeof kName - 1;
  auto space = [](std::uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  bool found = false;
  for (auto it = Payload.begin();;) {
    // Each occurrence of the property name is tested for one of the two forms.
    it = std::search(it, Payload.end(), kName, kName + kLength);
    if (it == Payload.end()) break;
    std::size_t i = std::size_t(it - Payload.begin());
    // The byte before the name decides the form: whitespace for an attribute, '<' for an element.
    const std::uint8_t before = i > 0 ? Payload[i - 1] : 0;
    i += kLength;
    auto skip = [&] {
      while (i < Payload.size() && space(Payload[i])) ++i;
    };
    skip();
    bool value = false;
    if (space(before) && i < Payload.size() && Payload[i] == '=') {  // an attribute: ="6"
      ++i;
      skip();
      value = i < Payload.size() && (Payload[i] == '"' || Payload[i] == '\'');
      ++i;
    } else if (before == '<' && i < Payload.size() && Payload[i] == '>') {  // an element: >6<
      ++i;
      value = true;
    }
    if (value) {
      skip();
      // The run of digits becomes a single digit: "12" set to 3 becomes "3", which shortens the
      // payload.
      std::size_t end = i;
      while (end < Payload.size() && Payload[end] >= '0' && Payload[end] <= '9') ++end;
      if (end > i) {
        Payload[i] = std::uint8_t('0' + Orientation);
        Payload.erase(Payload.begin() + std::ptrdiff_t(i + 1), Payload.begin() + std::ptrdiff_t(end));
        found = true;
      }
    }
    // The search resumes where parsing stopped; min keeps the iterator valid when i ends one past
    // the end.
    it = Payload.begin() + std::ptrdiff_t(std::min(i, Payload.size()));
  }
  return found;
}

bool ReadDateTimeOriginal(const std::uint8_t* Data, std::size_t Size, ExifDateTime& Out) {
  ExifLayout layout;
  if (!ParseExif(Data, Size, layout) || layout.DateTimeOriginal.size() != 19) return false;
  const char* s = layout.DateTimeOriginal.c_str();
  // "YYYY:MM:DD HH:MM:SS"; some writers use '-' or '/' between the date's fields.
  auto dateSep = [](char c) { return c == ':' || c == '-' || c == '/'; };
  // Separator positions come from the fixed 19-character layout.
  if (!dateSep(s[4]) || !dateSep(s[7]) || s[10] != ' ' || s[13] != ':' || s[16] != ':') return false;
  ExifDateTime d;
  if (!digits(s, 4, d.Year) || !digits(s + 5, 2, d.Month) || !digits(s + 8, 2, d.Day) ||
      !digits(s + 11, 2, d.Hour) || !digits(s + 14, 2, d.Minute) || !digits(s + 17, 2, d.Second))
    return false;
  // February allows 29 here; the leap-year test below refuses it outside leap years, e.g. 1900,
  // divisible by 100 but not by 400.
  static constexpr int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Years before 1800 are refused.
  if (d.Year < 1800 || d.Month < 1 || d.Month > 12 || d.Day < 1 || d.Day > kDays[d.Month - 1] ||
      d.Hour > 23 || d.Minute > 59 || d.Second > 59)
    return false;
  if (d.Month == 2 && d.Day == 29 && !((d.Year % 4 == 0 && d.Year % 100 != 0) || d.Year % 400 == 0))
    return false;
  Out = d;
  return true;
}

// Values outside 1..8 count as 1. The product Then · First applies First's matrix and then Then's:
// 6 after 6 gives {−1, 0, 0, −1}, orientation 3.
int ComposeOrientations(int First, int Then) {
  if (First < 1 || First > 8) First = 1;
  if (Then < 1 || Then > 8) Then = 1;
  const Matrix& f = kOrientations[First];
  const Matrix& t = kOrientations[Then];
  const Matrix m{t.a * f.a + t.b * f.c, t.a * f.b + t.b * f.d, t.c * f.a + t.d * f.c,
                 t.c * f.b + t.d * f.d};
  return orientationOf(m);
}

int QuarterTurnOrientation(int Quarter) {
  static constexpr int kTurns[4] = {1, 6, 3, 8};
  // Quarter counts of any sign wrap to 0..3: −1 gives ((−1 % 4) + 4) % 4 = 3, orientation 8.
  return kTurns[((Quarter % 4) + 4) % 4];
}

}  // namespace npl::exif
