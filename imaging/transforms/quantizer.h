// The colour quantizer: a palette of at most 256 colours chosen from the
// colours that an image actually uses.
//
// Every colour falls into one of 32768 bins of 5 bits per channel; a bin's
// colour is its lower corner (each channel a multiple of 8, so white becomes
// 248, 248, 248). Only bins used by more pixels than a popularity threshold
// (2, 5, 10, 15 or 20, rising with the number of bins in use) become
// candidates. When there are at most MaxColors candidates they all form the
// palette in bin order (blue-major); otherwise MaxColors of them are chosen
// farthest-point first, starting with the candidate nearest to white, each
// next one the candidate least repelled (inverse-square) by those chosen.
//
//   TMaxLogPalette pal;
//   uint8_t last = 255;
//   QuantizeImage(image, pal, 256, nullptr, last);
#pragma once

#include <cstdint>

#include "imaging/core/dib_graphic.h"

// Fills Palette (palVersion 0x300, all 256 entries cleared first) with at
// most min(MaxColors, 256) colours of Graphic, which is only read. An image
// in which no colour passes the threshold (a very small one, for example)
// gets its most-used colours, down to those used once; only MaxColors 0 or
// an image without pixels gives a palette of 0 entries.
//
// Progress: one report per chosen colour i (position i of 0..N, Sender
// nullptr) through NotifyProgress with LastPercent, which is updated after
// every report; nothing is reported when no selection is needed. OnProgress
// may be empty.
void QuantizeImage(const TDibGraphic& Graphic, TMaxLogPalette& Palette, uint16_t MaxColors,
                   const TDozazaruProgressEvent& OnProgress, uint8_t& LastPercent);

namespace npl {
// The popularity threshold for D distinct bins: 2 below 1250, 5 below 2500,
// 10 below 5000, 15 below 10000, else 20.
int QuantizeThreshold(int DistinctBins);
}  // namespace npl
