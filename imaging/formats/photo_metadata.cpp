/*
 * Lets code that holds any TDibGraphic reach a photo's metadata: each helper finds the
 * TPhotoMetadataCarrier side of the object by dynamic_cast and forwards to it, or gives the
 * neutral answer (orientation 1, not damaged, 0 skipped, nothing done) when the format keeps none.
 */
#include "imaging/formats/photo_metadata.h"

#include <algorithm>

#include "imaging/transforms/orientation_transform.h"

namespace {
const TPhotoMetadataCarrier* carrierOf(const TDibGraphic& Image) {
  return dynamic_cast<const TPhotoMetadataCarrier*>(&Image);
}
TPhotoMetadataCarrier* carrierOf(TDibGraphic& Image) { return dynamic_cast<TPhotoMetadataCarrier*>(&Image); }
}  // namespace

int PhotoOrientation(const TDibGraphic& Image) {
  const TPhotoMetadataCarrier* c = carrierOf(Image);
  return c ? c->PhotoOrientation() : 1;
}

bool PhotoLoadedDamaged(const TDibGraphic& Image) {
  const TPhotoMetadataCarrier* c = carrierOf(Image);
  return c && c->LoadedDamaged();
}

long PhotoSkippedMetadataSegments(const TDibGraphic& Image) {
  const TPhotoMetadataCarrier* c = carrierOf(Image);
  return c ? c->SkippedMetadataSegments() : 0;
}

void SetLoadUpright(TDibGraphic& Image, bool Value) {
  if (TPhotoMetadataCarrier* c = carrierOf(Image)) c->SetLoadUpright(Value);
}

void CarryPhotoMetadata(const TDibGraphic& Source, TDibGraphic& Dest) {
  const TPhotoMetadataCarrier* from = carrierOf(Source);
  TPhotoMetadataCarrier* to = carrierOf(Dest);
  // Copying an object's metadata onto itself is skipped.
  if (from && to && from != to) to->CopyPhotoMetadata(*from);
}

void KeepPhotoQuality(const TDibGraphic& Source, TDibGraphic& Dest) {
  const TPhotoMetadataCarrier* from = carrierOf(Source);
  TPhotoMetadataCarrier* to = carrierOf(Dest);
  // Estimated source quality 65 gives 80, 92 gives 92, unknown (0) gives 80.
  if (from && to) to->SetSaveQuality(std::max(80, from->SourceQuality()));
}

void TurnPhotoUpright(TDibGraphic& Image) {
  TPhotoMetadataCarrier* c = carrierOf(Image);
  if (!c) return;
  const int orientation = c->PhotoOrientation();
  // Orientation 1 is already upright: no pixels move and the metadata stays.
  if (orientation == 1) return;
  ApplyOrientation(Image, orientation);
  // Called after the pixels turn, so the kept orientation becomes 1 and the thumbnail matches the
  // new pixels.
  c->PhotoTurned(orientation);
}

void PhotoTurned(TDibGraphic& Image, int Orientation) {
  if (TPhotoMetadataCarrier* c = carrierOf(Image)) c->PhotoTurned(Orientation);
}
