// A photo's metadata as the formats keep it: the interface a format
// implements beside TDibGraphic, and helpers that take any image object.
#pragma once

#include "imaging/core/dib_graphic.h"

// A format that keeps a photo's metadata (JPEG: Exif, XMP, ICC profile, IPTC
// and comments, copied raw) implements this beside TDibGraphic. The kept
// metadata always describes the object's own pixels: a load that turns the
// picture upright sets the kept orientation to 1, and the writer puts the
// written size into the kept pixel dimensions.
class TPhotoMetadataCarrier {
 public:
  virtual ~TPhotoMetadataCarrier() = default;
  // The kept orientation (Exif 1..8); 1 when none is kept.
  virtual int PhotoOrientation() const = 0;
  // Sets the kept orientation where the kept metadata has the tag.
  virtual void SetPhotoOrientation(int Orientation) = 0;
  // The pixels were turned by the orientation transform Orientation (1..8;
  // 0 for a turn that is none of them) and are now shown as they are: the
  // kept orientation becomes 1 and the kept thumbnail turns the same way,
  // or is dropped where it cannot.
  virtual void PhotoTurned(int Orientation) = 0;
  // Takes the metadata of Source (nothing when Source keeps none).
  virtual void CopyPhotoMetadata(const TPhotoMetadataCarrier& Source) = 0;
  // Loads turn the picture upright as its orientation says.
  virtual void SetLoadUpright(bool Value) = 0;
  // The last load met damaged data (truncated, corrupt or undecodable); the
  // picture holds what could be decoded.
  virtual bool LoadedDamaged() const = 0;
  // The quality the loaded file was written with, estimated (0 unknown).
  virtual int SourceQuality() const = 0;
  // Metadata segments of the loaded file beyond what is kept (a hostile
  // number or size): a copy carries the first ones only.
  virtual long SkippedMetadataSegments() const = 0;
  // The writer's quality (1..100).
  virtual void SetSaveQuality(int Quality) = 0;
};

// The carrier helpers for any image object; objects of formats that keep no
// metadata are left alone (orientation 1, never damaged).
int PhotoOrientation(const TDibGraphic& Image);
bool PhotoLoadedDamaged(const TDibGraphic& Image);
long PhotoSkippedMetadataSegments(const TDibGraphic& Image);
void SetLoadUpright(TDibGraphic& Image, bool Value);
// Dest takes Source's metadata (both of metadata-keeping formats).
void CarryPhotoMetadata(const TDibGraphic& Source, TDibGraphic& Dest);
// Dest writes at Source's own quality, but not below the default of 80.
void KeepPhotoQuality(const TDibGraphic& Source, TDibGraphic& Dest);
// Turns the picture upright as its kept orientation says, then sets it to 1
// (the kept thumbnail turns with it).
void TurnPhotoUpright(TDibGraphic& Image);
// Tells an image of a metadata-keeping format that its pixels were turned by
// the orientation transform Orientation (see TPhotoMetadataCarrier).
void PhotoTurned(TDibGraphic& Image, int Orientation);
