// The one progress routine of the image library.
//
// Readers, writers and transforms report 0 % first and 100 % last
// unconditionally (LastPercent 255 always reports) and, in between, one call
// per row whose report reaches the handler only when the whole percentage
// changed:
//   uint8_t last = NotifyProgress(this, 0, 0, 100, 255, OnReadWriteProgress);
//   for (int y = 0; y < h; ++y) { ...; last = NotifyProgress(this, y, 0, h - 1, last, OnReadWriteProgress); }
//   NotifyProgress(this, 100, 0, 100, 255, OnReadWriteProgress);
#pragma once

#include <cstdint>

#include "imaging/core/image_types.h"

// Percent := (Position - Min) * 100 div (Max - Min), clamped to 0..100
// (0 when Max <= Min; computed in 64 bits). Handler(Sender, Percent) is called
// only when Percent differs from LastPercent. Without a handler: returns 0.
// Returns Percent, which the caller keeps as the next LastPercent.
uint8_t NotifyProgress(void* Sender, int Position, int Min, int Max, uint8_t LastPercent,
                       const TDozazaruProgressEvent& Handler);
