/*
 * Walks a TIFF's directory chain directly from the stream. The walker reads the header to learn
 * byte order and classic or BigTIFF layout, then follows each directory's next link. For each
 * directory it records where out-of-entry tag data lies and, when asked, each strip or tile offset
 * plus what one of its blocks decodes to. Every read goes through ByteSource's bounds checks.
 * WalkTiffDirectories fills the walk and restores the stream position; the Reused functions
 * measure overlaps in that walk, and the Check functions raise when an overlap passes the budget.
 */
#include "imaging/formats/tiff_directory_walk.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "imaging/core/dib_graphic.h"
#include "imaging/core/errors.h"
#include "imaging/formats/tiff_stream.h"

namespace {

// Bounds-checked reads of the stream (straight from memory where it is one).
class ByteSource {
 public:
  // A negative stream size counts as 0, so every unsigned bound check below compares against a
  // real size; a memory stream's buffer is read without seeking.
  explicit ByteSource(TStream& Stream) : FStream(Stream), FSize(uint64_t(std::max<int64_t>(0, Stream.Size()))) {
    if (auto* memory = dynamic_cast<TMemoryStream*>(&Stream)) FMemory = static_cast<const uint8_t*>(memory->Memory());
  }
  uint64_t Size() const { return FSize; }
  bool Read(uint64_t At, void* Buffer, uint64_t Count) {
    // Written as a subtraction so At + Count cannot wrap: with FSize 100, At 96 and Count 8, 8 > 4
    // refuses the read.
    if (At > FSize || Count > FSize - At) return false;
    if (Count == 0) return true;
    if (FMemory) {
      std::memcpy(Buffer, FMemory + At, size_t(Count));
      return true;
    }
    FStream.SetPosition(int64_t(At));
    return FStream.Read(Buffer, int64_t(Count)) == int64_t(Count);
  }

 private:
  TStream& FStream;
  uint64_t FSize;
  const uint8_t* FMemory = nullptr;
};

// An unknown type gives 0 bytes, so capped() makes its data size 0 and no tag range is recorded
// for it.
uint64_t typeSize(uint16_t Type) {
  switch (Type) {
    case 1: case 2: case 6: case 7: return 1;       // BYTE ASCII SBYTE UNDEFINED
    case 3: case 8: return 2;                       // SHORT SSHORT
    case 4: case 9: case 11: case 13: return 4;     // LONG SLONG FLOAT IFD
    case 5: case 10: case 12: case 16: case 17: case 18: return 8;  // RATIONAL ... IFD8
    default: return 0;                              // libtiff skips unknown types
  }
}

// Products of header values, kept below 2^62 so that sums cannot wrap.
uint64_t capped(uint64_t A, uint64_t B) {
  // A zero factor returns before the division by B; 2^40 times 2^30 exceeds 2^62 / 2^30 = 2^32 and
  // gives the cap.
  constexpr uint64_t cap = uint64_t(1) << 62;
  if (A == 0 || B == 0) return 0;
  return A > cap / B ? cap : A * B;
}

struct Entry {
  uint16_t Tag = 0, Type = 0;
  uint64_t Count = 0;
  uint64_t ValueAt = 0;  // where the value stands: inside the entry or at its offset
};

class Walker {
 public:
  Walker(TStream& Stream, TTiffDirectoryWalk& Walk, bool Striles) : FSource(Stream), FWalk(Walk), FStriles(Striles) {}

  void Run(int MaxDirectories) {
    uint8_t header[16] = {};
    if (!FSource.Read(0, header, 8)) return;
    // Neither "II" nor "MM" leaves the walk empty.
    FLittle = header[0] == 'I' && header[1] == 'I';
    if (!FLittle && !(header[0] == 'M' && header[1] == 'M')) return;
    const uint64_t version = number(header + 2, 2);
    FBig = version == 43;
    // Version 42 keeps the 4-byte first offset at byte 4; 43 needs 16 header bytes and takes an
    // 8-byte offset at byte 8; any other version ends the walk.
    if (version != 42 && !(FBig && FSource.Read(0, header, 16))) return;
    uint64_t next = FBig ? number(header + 8, 8) : number(header + 4, 4);
    std::unordered_set<uint64_t> seen;
    // An offset already visited ends the chain, as does the directory limit; Directory writes the
    // following link into next.
    while (next != 0 && FWalk.Directories < MaxDirectories && seen.insert(next).second) {
      if (!Directory(next, uint32_t(FWalk.Directories), next)) break;
      ++FWalk.Directories;
    }
  }

 private:
  uint64_t number(const uint8_t* p, int Bytes) const {
    uint64_t v = 0;
    // Assembles the value most significant byte first, taking bytes from the end when
    // little-endian: 2A 00 in "II" order gives 42.
    for (int i = 0; i < Bytes; ++i) v = (v << 8) | p[FLittle ? Bytes - 1 - i : i];
    return v;
  }

  // Value Index of an entry of SHORT, LONG or LONG8 numbers (0 when unreadable).
  uint64_t value(const Entry& E, uint64_t Index) {
    const uint64_t size = typeSize(E.Type);
    // A present entry of any other type, or an index past its count, gives 0 and not the caller's
    // default.
    if ((E.Type != 3 && E.Type != 4 && E.Type != 16) || Index >= E.Count) return 0;
    uint8_t b[8];
    return FSource.Read(E.ValueAt + Index * size, b, size) ? number(b, int(size)) : 0;
  }

  // Reads the directory at At; Next gets the link to the following one.
  // False when the directory does not lie in the file.
  bool Directory(uint64_t At, uint32_t Index, uint64_t& Next) {
    const int countBytes = FBig ? 8 : 2, entryBytes = FBig ? 20 : 12, nextBytes = FBig ? 8 : 4;
    const uint64_t inline_ = FBig ? 8 : 4;
    uint8_t b[20];
    if (!FSource.Read(At, b, countBytes)) return false;
    const uint64_t count = number(b, countBytes);
    // The count must fit the file before anything is allocated, so a large count in a small file
    // allocates nothing.
    if (count > FSource.Size() / entryBytes) return false;
    std::vector<uint8_t> raw(static_cast<size_t>(count * entryBytes));
    if (!FSource.Read(At + countBytes, raw.data(), raw.size())) return false;
    std::vector<Entry> entries(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count; ++i) {
      const uint8_t* p = raw.data() + i * entryBytes;
      Entry& e = entries[size_t(i)];
      e.Tag = uint16_t(number(p, 2));
      e.Type = uint16_t(number(p + 2, 2));
      e.Count = number(p + 4, FBig ? 8 : 4);
      // The value field follows tag, type and count: 8 bytes into a classic entry, 12 into a
      // BigTIFF one.
      const uint64_t valueSlot = At + countBytes + i * entryBytes + (FBig ? 12 : 8);
      const uint64_t bytes = capped(e.Count, typeSize(e.Type));
      e.ValueAt = valueSlot;
      // Values larger than the field are stored at the offset it holds; a single 8-byte value in a
      // classic file is one such.
      if (bytes > inline_) {
        e.ValueAt = number(p + (FBig ? 12 : 8), int(inline_));
        // Data that does not lie in the file is not read by libtiff either.
        if (e.ValueAt <= FSource.Size() && bytes <= FSource.Size() - e.ValueAt)
          FWalk.TagData.push_back({e.ValueAt, bytes, Index});
      }
    }
    if (FStriles) CollectStriles(entries, Index);
    // Without a readable link the chain ends here.
    Next = FSource.Read(At + countBytes + count * entryBytes, b, nextBytes) ? number(b, nextBytes) : 0;
    return true;
  }

  void CollectStriles(const std::vector<Entry>& Entries, uint32_t Index) {
    auto find = [&](uint16_t Tag) -> const Entry* {
      for (const Entry& e : Entries)
        if (e.Tag == Tag) return &e;
      return nullptr;
    };
    auto first = [&](uint16_t Tag, uint64_t Default) {
      const Entry* e = find(Tag);
      return e && e->Count > 0 ? value(*e, 0) : Default;
    };
    const uint64_t width = first(256, 0), length = first(257, 0);
    const uint64_t bits = first(258, 1), samples = first(277, 1), planar = first(284, 1);
    // With separate planes each block holds one sample per pixel.
    const uint64_t perPixel = planar == 2 ? 1 : std::max<uint64_t>(samples, 1);
    const Entry* offsets = find(324);
    const Entry* counts = find(325);
    uint64_t decoded = 0;
    if (offsets && counts) {
      const uint64_t tileWidth = first(322, 0), tileLength = first(323, 0);
      // Row bytes round up to whole bytes: tiles 256 wide of 8 bits and 3 samples give (6144 + 7)
      // / 8 = 768 bytes a row, 196608 a tile of 256 rows.
      decoded = capped((capped(capped(tileWidth, bits), perPixel) + 7) / 8, tileLength);
    } else {
      offsets = find(273);
      counts = find(279);
      uint64_t rows = first(278, length);
      // A missing, zero or oversized rows-per-strip value means one strip for the whole image.
      if (rows == 0 || rows > length) rows = length;
      decoded = capped((capped(capped(width, bits), perPixel) + 7) / 8, rows);
    }
    // Directories arrive in order, so the vector grows by one slot per directory, with a zero slot
    // where no size is set.
    FWalk.StrileDecodedBytes.resize(size_t(Index) + 1, 0);
    FWalk.StrileDecodedBytes[Index] = decoded;
    if (!offsets || !counts) return;
    // Only pairs present in both arrays are used.
    const uint64_t n = std::min(offsets->Count, counts->Count);
    // Read in slices: the arrays are no larger than the file, the slices small.
    constexpr uint64_t slice = 4096;
    std::vector<uint8_t> offsetBytes, countBytes;
    const uint64_t offsetSize = typeSize(offsets->Type), countSize = typeSize(counts->Type);
    const bool numbers = (offsets->Type == 3 || offsets->Type == 4 || offsets->Type == 16) &&
                         (counts->Type == 3 || counts->Type == 4 || counts->Type == 16);
    // The decoded size is already stored even when no block offsets can be collected.
    if (!numbers) return;
    // A slice that cannot be read ends collection for this directory; blocks from earlier slices
    // stay recorded.
    for (uint64_t start = 0; start < n; start += slice) {
      const uint64_t m = std::min(slice, n - start);
      offsetBytes.resize(size_t(m * offsetSize));
      countBytes.resize(size_t(m * countSize));
      if (!FSource.Read(offsets->ValueAt + start * offsetSize, offsetBytes.data(), offsetBytes.size()) ||
          !FSource.Read(counts->ValueAt + start * countSize, countBytes.data(), countBytes.size()))
        return;
      for (uint64_t k = 0; k < m; ++k) {
        const uint64_t at = number(offsetBytes.data() + k * offsetSize, int(offsetSize));
        const uint64_t bytes = number(countBytes.data() + k * countSize, int(countSize));
        // Blocks outside the file or without data decode nothing.
        if (bytes == 0 || at > FSource.Size() || bytes > FSource.Size() - at) continue;
        FWalk.Striles.push_back({at, Index});
      }
    }
  }

  ByteSource FSource;
  TTiffDirectoryWalk& FWalk;
  bool FStriles;
  bool FLittle = true, FBig = false;
};

}  // namespace

TTiffDirectoryWalk WalkTiffDirectories(TStream& Stream, int MaxDirectories, bool Striles) {
  TTiffDirectoryWalk walk;
  const int64_t start = Stream.Position();
  try {
    // Reads are at absolute offsets from byte 0, whatever the stream's position.
    Walker(Stream, walk, Striles).Run(MaxDirectories);
  } catch (const Exception&) {
    // A stream that fails here fails libtiff too, which says why.
  }
  Stream.SetPosition(start);
  return walk;
}

// Sorted by start, each range adds the part that lies under ranges before it: [0,100), [50,150),
// [60,80) add 50 and then 20, so 70.
uint64_t ReusedTagBytes(const TTiffDirectoryWalk& Walk, TTiffWalkScope Scope) {
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  for (const auto& r : Walk.TagData)
    if (Scope.Holds(r.Directory)) ranges.emplace_back(r.Offset, r.Offset + r.Bytes);
  std::sort(ranges.begin(), ranges.end());
  uint64_t reused = 0, coveredEnd = 0;
  for (const auto& [begin, end] : ranges) {
    if (begin < coveredEnd) reused += std::min(end, coveredEnd) - begin;
    coveredEnd = std::max(coveredEnd, end);
  }
  return reused;
}

// Unlike Holds, a single-page scope counts only that page's directory, not directory 0.
uint64_t ReusedStrileBytes(const TTiffDirectoryWalk& Walk, TTiffWalkScope Scope) {
  std::vector<TTiffDirectoryWalk::Strile> striles;
  for (const auto& s : Walk.Striles)
    if (Scope.All || s.Directory == uint32_t(Scope.Page)) striles.push_back(s);
  // Equal offsets sort next to each other, so each block after the first at an offset adds its
  // directory's decoded size; three blocks at one offset add two.
  std::sort(striles.begin(), striles.end(), [](const auto& a, const auto& b) {
    return a.Offset != b.Offset ? a.Offset < b.Offset : a.Directory < b.Directory;
  });
  uint64_t reused = 0;
  for (size_t i = 1; i < striles.size(); ++i)
    if (striles[i].Offset == striles[i - 1].Offset) {
      const uint32_t d = striles[i].Directory;
      reused += d < Walk.StrileDecodedBytes.size() ? Walk.StrileDecodedBytes[d] : 0;
      // Capping after each addition keeps the sum from wrapping.
      reused = std::min(reused, uint64_t(1) << 62);
    }
  return reused;
}

void CheckTiffTagReuse(const TTiffDirectoryWalk& Walk, TTiffWalkScope Scope) {
  // Only a total strictly above the budget raises; exactly 64 MB passes.
  if (ReusedTagBytes(Walk, Scope) > TiffReuseBudgetBytes) RaiseTiffError("Tag data used over and over");
}

void CheckTiffStrileReuse(const TTiffDirectoryWalk& Walk, TTiffWalkScope Scope) {
  if (ReusedStrileBytes(Walk, Scope) > TiffReuseBudgetBytes) RaiseTiffError("Image data used over and over");
}

void CheckTiffPageCount(const TTiffDirectoryWalk& Walk) {
  uint64_t total = 0;
  // Each walked directory adds one 1x1 row to the total; any refusal comes from AddPageToBudget.
  for (int i = 0; i < Walk.Directories; ++i) AddPageToBudget(total, uint64_t(DibRowSize(1, 1)));
}
