/*
 * Shared behaviour of the transforms: applying in place through a temporary, the default
 * ApplyOnDest error, and progress reporting that stores each NotifyProgress result in
 * LastReportedPercent.
 */
#include "imaging/transforms/image_transform.h"

#include <string>

void TImageTransform::Apply(TDibGraphic& Graphic) {
  TDibGraphic temporary;
  ApplyOnDest(Graphic, temporary);
  // Graphic changes only after ApplyOnDest succeeds, so a transform that throws leaves it intact.
  Graphic.Assign(&temporary);
}

void TImageTransform::ApplyOnDest(const TDibGraphic&, TDibGraphic&) {
  throw EDozazaruError(FormatText("Method %s not implemented for %s class", "\"ApplyOnDest\"", ClassName()));
}

void TImageTransform::Progress(int Position, int Min, int Max) {
  LastReportedPercent = NotifyProgress(this, Position, Min, Max, LastReportedPercent, OnTransformProgress);
}

void TImageTransform::ProgressStart() {
  LastReportedPercent = 255;
  Progress(0, 0, 100);
}

void TImageTransform::ProgressEnd() { Progress(100, 0, 100); }

// Example: 70000 or -1 gives 0.
uint16_t TransformDpi(int Dpi) { return Dpi < 0 || Dpi > 65535 ? 0 : static_cast<uint16_t>(Dpi); }

void KeepResolution(const TDibGraphic& Source, TDibGraphic& Dest, bool Swapped) {
  const uint16_t x = TransformDpi(Source.XDpi()), y = TransformDpi(Source.YDpi());
  Dest.SetXDpi(Swapped ? y : x);
  Dest.SetYDpi(Swapped ? x : y);
}
