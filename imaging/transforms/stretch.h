// The library's own stretching, in two modes:
//  - nearest neighbour (COLORONCOLOR): palette formats copy their indices;
//  - area average (HALFTONE) for true colour (each destination pixel is the
//    mean of the source area it covers, weighted by coverage).
// Source and destination have the same pixel format; the destination is
// already allocated at its final size and is written completely.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "imaging/transforms/pixel_rows.h"

namespace npl {

enum class StretchMode { ColorOnColor, Halftone };

// Nearest neighbour for 1, 4, 8 and 24 bits per pixel (same depth on both
// sides). Destination pixel x takes source column ((2x + 1) * sw) / (2 * dw),
// i.e. the source pixel under the destination pixel's centre; rows likewise.
// Padding bits of a partly used last byte are written as 0.
void StretchNearest(const PixelRows& src, const PixelRows& dst);

// Area average for 24 bits per pixel. A flat colour stays exactly flat.
void StretchAreaAverage(const PixelRows& src, const PixelRows& dst);

// The same result without the SSSE3 kernels, as on a processor that lacks
// them (for the tests of both).
void StretchAreaAverageBaseline(const PixelRows& src, const PixelRows& dst);

// Area average of pixels of Channels interleaved bytes (1 to 4; an alpha
// byte is averaged like the others, so premultiplied pixels stay right) from
// source rows read one at a time, top to bottom, each once: only the rows
// that one destination row covers are held, so a large picture costs no
// copy of itself. ReadRow(Y, Scratch) returns row Y of SrcWidth * Channels
// bytes: Scratch, filled by it, or memory that stays valid for the whole
// call. Dst holds the same channels (its bitsPerPixel is 8 * Channels).
// With 3 channels the result is exactly StretchAreaAverage's.
using ReadSourceRow = std::function<const std::uint8_t*(int Y, std::uint8_t* Scratch)>;
void StretchAreaAverageFromRows(int SrcWidth, int SrcHeight, int Channels, const ReadSourceRow& ReadRow,
                                const PixelRows& Dst);

// Halftone on a 24-bit pair, nearest neighbour otherwise.
void StretchRows(const PixelRows& src, const PixelRows& dst, StretchMode mode);

// The mode that plain scaling uses: HALFTONE for true colour larger than
// 1024 pixels, COLORONCOLOR for everything else.
StretchMode ScalingStretchMode(int srcWidth, int srcHeight, int bitsPerPixel);

}  // namespace npl

// --- over the image object ---------------------------------------------------
class TDibGraphic;

namespace npl {
// The rows of an image object as a view (bottom-up DIB memory).
PixelRows RowsOf(TDibGraphic& Image);
PixelRows RowsOf(const TDibGraphic& Image);  // only to be read
}  // namespace npl

// The area average of all of Source, whatever its format, onto all of Dest
// (ifRgb24, already created at its final size): palette rows become colours
// one row at a time, and a palette of grays alone is averaged in one
// channel, so the cost stays near one pass over Source's own pixels.
void StretchDibAreaAverage(const TDibGraphic& Source, TDibGraphic& Dest);

// Stretches all of Source onto all of Dest, which is already created at its
// final size. Same formats: the kernels above (palette indices are copied).
// Different formats: stretched in Source's format, then each pixel converted
// through Dest's colour matching (the nearest palette entry).
void StretchDib(const TDibGraphic& Source, TDibGraphic& Dest, npl::StretchMode Mode);
