// Our own walk over the raw directory chain of a TIFF, made before libtiff
// sees the file: where the data of every tag and of every strip or tile
// lies. libtiff copies each tag's data once per tag and decodes each strip
// or tile once per use, so a small file whose entries point at the same
// bytes over and over would cost gigabytes and minutes; the checks below
// refuse such a file first. Every read of the walk is bounds-checked against
// the stream; a chain that loops back or leaves the file ends the walk
// there (libtiff stops at the same place).
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/core/stream.h"

// What the reuse checks allow on top of data that is used once: 64 MB of
// tag data copied again, or of pixels decoded again from a shared block.
constexpr uint64_t TiffReuseBudgetBytes = uint64_t(64) << 20;

struct TTiffDirectoryWalk {
  struct Range {  // out-of-entry data of one tag
    uint64_t Offset, Bytes;
    uint32_t Directory;
  };
  struct Strile {  // the compressed block of one strip or tile
    uint64_t Offset;
    uint32_t Directory;
  };
  int Directories = 0;  // directories walked, in chain order from 0
  std::vector<Range> TagData;
  std::vector<Strile> Striles;
  // Per directory: the bytes one of its strips or tiles decodes to.
  std::vector<uint64_t> StrileDecodedBytes;
};

// Walks the TIFF that fills Stream from its first byte, at most
// MaxDirectories directories; Striles also collects the strips and tiles.
// The stream position is left where it was. A stream that is no TIFF gives
// an empty walk (libtiff reports it).
TTiffDirectoryWalk WalkTiffDirectories(TStream& Stream, int MaxDirectories, bool Striles);

// Which directories a read reaches: all of them, or the first and one more.
struct TTiffWalkScope {
  bool All = true;
  int Page = 0;  // with All false: directory 0 and this one
  bool Holds(uint32_t Directory) const { return All || Directory == 0 || Directory == uint32_t(Page); }
};

// Bytes of tag data within Scope that lie over tag data already counted.
uint64_t ReusedTagBytes(const TTiffDirectoryWalk& Walk, TTiffWalkScope Scope);
// Decoded bytes of the strips and tiles of directory Page (or of every
// directory) whose block starts where an earlier one's does.
uint64_t ReusedStrileBytes(const TTiffDirectoryWalk& Walk, TTiffWalkScope Scope);

// Raises ETiffError "Tag data used over and over" when the reused tag data
// within Scope passes TiffReuseBudgetBytes.
void CheckTiffTagReuse(const TTiffDirectoryWalk& Walk, TTiffWalkScope Scope);
// Raises ETiffError "Image data used over and over" when the pixels decoded
// again from shared blocks within Scope pass TiffReuseBudgetBytes.
void CheckTiffStrileReuse(const TTiffDirectoryWalk& Walk, TTiffWalkScope Scope);
// Every directory costs a page at least (its bookkeeping and one row):
// raises EOutOfResources "Out of resources" when that many pages could not
// be held together (AddPageToBudget).
void CheckTiffPageCount(const TTiffDirectoryWalk& Walk);
