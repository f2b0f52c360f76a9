/*
 * Turns a position within Min..Max into a whole percentage and calls the handler only when that
 * value differs from the caller's last one.
 */
#include "imaging/core/progress.h"

#include "imaging/core/helpers.h"

uint8_t NotifyProgress(void* Sender, int Position, int Min, int Max, uint8_t LastPercent,
                       const TDozazaruProgressEvent& Handler) {
  if (!Handler) return 0;
  int percent = 0;
  const int64_t range = int64_t(Max) - Min;
  if (range > 0) {
    // 64 bits: a large row count times 100 would overflow 32 bits.
    const int64_t p = (int64_t(Position) - Min) * 100 / range;
    percent = ClampInt(static_cast<int>(p < -1 ? -1 : (p > 101 ? 101 : p)), 0, 100);
  }
  // A LastPercent of 255 never equals a 0..100 result, so it always reports.
  if (percent != LastPercent) Handler(Sender, static_cast<uint8_t>(percent));
  return static_cast<uint8_t>(percent);
}
