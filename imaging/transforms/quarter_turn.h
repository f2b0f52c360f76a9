// Quarter and half turns of pixel rows, in cache-sized blocks (SIMD tiles
// for 8- and 24-bit pixels on x86). Pixels are moved exactly (palette
// formats keep their indices); bytes past a row's pixels are never written.
#pragma once

#include "imaging/transforms/pixel_rows.h"

namespace npl {

// Turns src clockwise by quarterTurns x 90 degrees (1, 2 or 3) into dst, which
// must already have the turned size (height x width for 1 and 3, width x
// height for 2) and the same bits per pixel (1, 4, 8 or 24). With
// quarterTurns 1 the source pixel (x, y) lands on (H - 1 - y, x); with 3 on
// (y, W - 1 - x); with 2 on (W - 1 - x, H - 1 - y).
// onRow, when given, is called once for every source row, in increasing
// order, as soon as the band of rows holding it is done (for progress).
void TurnRows(const PixelRows& src, const PixelRows& dst, int quarterTurns,
              void (*onRow)(void* context, int sourceRow) = nullptr, void* context = nullptr);

// The same turn without the SIMD tiles, as processors without SSSE3 and
// builds for other processors run it; TurnRows is checked against it.
void TurnRowsPortable(const PixelRows& src, const PixelRows& dst, int quarterTurns);

}  // namespace npl
