// Packed DIBs and BMP data as byte blocks, and the import of a platform
// bitmap, without any GUI library: the Qt bridge fills a TBitmapHandle from a
// QImage, the image view's picture fallback hands BMP files to
// LoadDibFromBmpFile, and the clipboard code exchanges packed DIBs.
//
// A packed DIB is a BITMAPINFOHEADER (or one of its larger successors, or
// the 12-byte core header), its bit-field masks and colour table, then the
// pixel rows, in one block. Every block from outside is treated as hostile:
// header values are checked against the block before anything is allocated
// and nothing is read past its end; bad data raises EInvalidGraphic
// "Invalid bitmap" and leaves the target image as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/core/dib_graphic.h"

// The block that a global memory handle of a packed DIB held.
using TPackedDib = std::vector<uint8_t>;

// What a platform bitmap handle offers to the import: size, depth and the
// pixels, top row first. The pixels and the colour table are not owned and
// must stay valid during LoadDibFromBitmapHandle.
//   BitsPerPixel 1, 4, 8: palette indices in DIB order (leftmost pixel in the
//   most significant bits); 16: 5-5-5 blue in the low bits; 24: blue, green,
//   red; 32: blue, green, red, unused.
struct TBitmapHandle {
  int Width = 0;
  int Height = 0;
  int BitsPerPixel = 0;
  int Planes = 1;
  const uint8_t* Bits = nullptr;  // first byte of the top row
  int64_t BytesPerLine = 0;       // from one row to the next, at least the row's bytes
  // The colour table of a palette bitmap (ColorCount 1..256 entries); with
  // none the format's default palette is taken.
  const TRgbQuad* ColorTable = nullptr;
  int ColorCount = 0;
  int32_t XPelsPerMeter = 0;
  int32_t YPelsPerMeter = 0;
};

// A resolution in pixels per metre as a 16-bit dots-per-inch value: rounded
// to the nearest integer, halves to even; NaN, results at or below 0 and
// above 65535 give 0 (a header can hold any value).
uint16_t PixelsPerMeterToDpi16(double PixelsPerMeter);
// The same for a resolution already in dots per inch.
uint16_t DpiToDpi16(double Dpi);

// The image becomes a copy of the bitmap: 1, 4 and 8 bits keep their depth
// and (when ColorCount is 1..256) their colour table as palette; 16 and 32
// bits become ifRgb24. A bitmap without pixels, of an unknown depth or with
// too short rows raises EInvalidGraphic "Invalid bitmap" (image unchanged).
void LoadDibFromBitmapHandle(TDibGraphic& Image, const TBitmapHandle& Bitmap);

// The image as a packed DIB: its 40-byte header as stored, its colour table
// (palNumEntries quads, none for ifRgb24) and its pixels. An empty image
// raises EDozazaruError "Graphic is empty".
TPackedDib SaveToPackedDib(const TDibGraphic& Image);

// The image becomes a copy of the packed DIB. Read: headers of 12, 40, 52,
// 56, 64, 108 and 124 bytes (the pixels follow the header's own size, its
// masks and its colour table); 1, 4, 8 and 24 bits uncompressed, 16 and 32
// bits uncompressed or with bit fields (giving ifRgb24), RLE8 and RLE4. An
// 8- or 4-bit DIB whose colour table holds only grays loads as ifGray256 /
// ifGray16. Rows of a top-down DIB (negative height) are flipped. Refused
// with EInvalidGraphic "Invalid bitmap": a colour count above 256 or above
// what the bit count holds, a block shorter than its header, colour table
// and pixels claim, any other header size, bit count or compression.
void LoadDibFromPackedDib(TDibGraphic& Image, const uint8_t* Data, size_t Size);
inline void LoadDibFromPackedDib(TDibGraphic& Image, const TPackedDib& Dib) {
  LoadDibFromPackedDib(Image, Dib.data(), Dib.size());
}

// The image becomes a copy of a BMP file's bytes ("BM", the 14-byte file
// header, then a packed DIB whose pixels lie at bfOffBits when that points
// into the file, else right after the colour table). Bad data raises
// EInvalidGraphic "Invalid bitmap".
void LoadDibFromBmpFile(TDibGraphic& Image, const uint8_t* Data, size_t Size);

// Writes the packed DIB as a BMP file at the stream's position: the 14-byte
// file header (bfSize = 14 + header + masks + colour table + image size,
// bfOffBits = 14 + header + masks + colour table), then the block with an
// uncompressed DIB's biSizeImage recomputed from its size. A compressed DIB
// without an image size, or a block that is shorter than it claims, raises
// EDozazaruError "Invalid HDIB" before anything is written.
void WriteBmpFileFromPackedDib(const uint8_t* Data, size_t Size, TStream& Stream);
inline void WriteBmpFileFromPackedDib(const TPackedDib& Dib, TStream& Stream) {
  WriteBmpFileFromPackedDib(Dib.data(), Dib.size(), Stream);
}
