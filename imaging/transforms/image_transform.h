// TImageTransform: the base of the image transforms, with the progress
// protocol they share. A transform computes a new image from a TDibGraphic:
// ApplyOnDest(Source, Dest) writes the result into Dest (re-created through
// Dest's own NewImage, so Dest may be of any format class); Apply(Graphic)
// transforms in place through a temporary image.
#pragma once

#include <cstdint>

#include "imaging/core/dib_graphic.h"

class TImageTransform {
 public:
  virtual ~TImageTransform() = default;

  // The class name as messages show it ("TResizeTransform", ...).
  virtual const char* ClassName() const { return "TImageTransform"; }

  // In place: ApplyOnDest(Graphic, temporary), then Graphic.Assign(temporary).
  virtual void Apply(TDibGraphic& Graphic);
  // Base: raises EDozazaruError "Method "ApplyOnDest" not implemented for
  // <class> class" (quoted form of ApplyOnDest).
  virtual void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest);

  // Called with the transform as Sender.
  TDozazaruProgressEvent OnTransformProgress;
  // What the last NotifyProgress of the current run returned.
  uint8_t LastReportedPercent = 0;

  // Progress through NotifyProgress, kept in LastReportedPercent (public for
  // the routines a transform runs, such as ResampleGraphic).
  void Progress(int Position, int Min, int Max);

 protected:
  // Starts a run: the next report always reaches the handler; reports 0 %.
  void ProgressStart();
  // Reports 100 % (unless the last row already did).
  void ProgressEnd();
};

// A dpi value as NewImage takes it: outside 0..65535 gives 0.
uint16_t TransformDpi(int Dpi);
// Dest takes Source's resolution as it stands, so that an unknown
// resolution (0) stays 0 instead of becoming the screen's. Swapped: Source's
// YDpi becomes Dest's XDpi and the other way round (quarter turns).
void KeepResolution(const TDibGraphic& Source, TDibGraphic& Dest, bool Swapped = false);
