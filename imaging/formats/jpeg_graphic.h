// TJpegGraphic: the JPEG format class. Reads gray, RGB/YCbCr and CMYK/YCCK
// files into ifGray256 or ifRgb24 and writes gray or true-colour images as
// JFIF files, through libjpeg-turbo (see jpeg_codec.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/dib_graphic.h"
#include "imaging/formats/jpeg_codec.h"
#include "imaging/formats/photo_metadata.h"

// "Unsupported color space", "Invalid number of samples, <n>",
// "JPEG image must be gray scale or true color". libjpeg's own fatal errors
// arrive as a plain Exception with libjpeg's text.
NPL_DECLARE_EXCEPTION(EJpegError, Exception);
// The photo's data is damaged; raised only where damage must stop the work
// (a damaged photo is never written over).
NPL_DECLARE_EXCEPTION(EJpegDamaged, EJpegError);

// A load keeps the photo's metadata segments (APP1 Exif and XMP, APP2 ICC
// profile, APP13 IPTC, COM) raw; a save writes them back after the JFIF
// header, in their order, with the Exif pixel dimensions set to the written
// size. The object's class defaults apply to a fresh object; the metadata
// goes from one object to another only through CopyPhotoMetadata.
class TJpegGraphic : public TDibGraphic, public TPhotoMetadataCarrier {
 public:
  TJpegGraphic();

  std::unique_ptr<TGraphic> createSame() const override { return std::make_unique<TJpegGraphic>(); }
  const char* ClassName() const override { return "TJpegGraphic"; }

  // True for a JFIF file: FF D8 FF E0, "JFIF\0" at offset 6 (20 bytes needed).
  // The stream position is left where it was.
  bool IsValidFormat(TStream& Stream) override;
  // Decodes the JPEG at the stream's position (the index is ignored). A file
  // that ends early or has corrupt data loads as far as libjpeg decodes it;
  // one whose scans would cost far more than its picture raises EJpegDamaged.
  void LoadFrame(TStream& Stream, int Index) override;
  // Writes a baseline (or progressive) JFIF file from the stream's position.
  // Only ifGray256 and ifRgb24 are written; other formats raise before any
  // byte is written. A resolution of 0 writes density unit 0 with aspect 1:1.
  void SaveToStream(TStream& Stream) override;

  // Writer settings; reading never changes them and Assign does not copy them.
  uint8_t SaveQuality = 80;
  bool ProgressiveEncoding = false;
  bool OptimizeCoding = false;

  // Reduced-size decoding for previews and thumbnails: 1 (full size), 2, 4
  // or 8 decodes at 1/n of the size in the DCT, far faster than decoding in
  // full and scaling. Not a file setting; default 1.
  int LoadScaleDenominator = 1;
  // With LoadScaleDenominator 8: decodes at Numerator/8 (1..8) of the size,
  // each side rounded up, as libjpeg scales. Default 1.
  int LoadScaleNumerator = 1;

  // Warnings libjpeg counted during the last load (corrupt data, early end).
  long LastLoadWarnings() const { return FLastWarnings; }

  // Loads turn the picture upright as its Exif orientation says and set the
  // kept orientation to 1. Not a file setting; default off (the stored
  // picture as it is).
  bool LoadUpright = false;

  // The kept metadata segments, in file order.
  std::vector<npl::jpeg::Marker> Markers;

  // TPhotoMetadataCarrier
  int PhotoOrientation() const override;
  void SetPhotoOrientation(int Orientation) override;
  void PhotoTurned(int Orientation) override;
  void CopyPhotoMetadata(const TPhotoMetadataCarrier& Source) override;
  void SetLoadUpright(bool Value) override { LoadUpright = Value; }
  bool LoadedDamaged() const override { return FLastDamaged; }
  int SourceQuality() const override { return FSourceQuality; }
  long SkippedMetadataSegments() const override { return FSkippedSegments; }
  void SetSaveQuality(int Quality) override;

 private:
  long FLastWarnings = 0;
  bool FLastDamaged = false;
  int FSourceQuality = 0;
  long FSkippedSegments = 0;
};

// The first Exif segment among Markers, or nullptr.
const npl::jpeg::Marker* FindExifMarker(const std::vector<npl::jpeg::Marker>& Markers);
npl::jpeg::Marker* FindExifMarker(std::vector<npl::jpeg::Marker>& Markers);

// Reads the metadata segments of the JPEG file at the stream's position
// without decoding it (stops at the first scan). A stream that is no JPEG or
// ends early gives what was found up to there.
std::vector<npl::jpeg::Marker> ReadJpegMetadata(TStream& Stream);

// Turns the JPEG file Source by QuarterTurns x 90 degrees clockwise as it is
// shown (its Exif orientation applied first) and writes the result to Target
// (which may be Source: the file is read whole first, then Target replaced
// atomically), with the metadata carried over (the kept segments: Skipped,
// when given, gets the number of those beyond the bounds), orientation 1 and
// the new pixel dimensions; every other segment the turn does not rewrite
// stays (see npl::jpeg::TransformLossless). Lossless (in the DCT domain)
// where the picture's partial blocks, if any, end up at the right and
// bottom (npl::jpeg::LosslessTransformFits); returns false, writing
// nothing, where not. Raises
// EJpegDamaged, writing nothing, when the photo's data is damaged, and, as
// its load does, when the picture would need more memory than the cap
// allows or than the file's data can fill.
bool TurnJpegFileLosslessly(const std::string& Source, const std::string& Target, int QuarterTurns,
                            long* Skipped = nullptr);

// The same, written into a temporary file beside Target (see
// PrepareFileAtomically) and left there for the caller to commit; Prepared
// is untouched when it returns false or raises.
bool PrepareJpegTurnLosslessly(const std::string& Source, const std::string& Target, int QuarterTurns,
                               TPreparedFile& Prepared, long* Skipped = nullptr);

// The stored size of the JPEG file FileName and whether it is gray, from its
// header alone; false when the header cannot be read.
bool ReadJpegStoredSize(const std::string& FileName, int& Width, int& Height, bool& Gray);

// The smallest libjpeg scale M/8 (M in 1..8) whose result is, in both
// directions, either the target side exactly (side x M / 8 without rounding)
// or, rounded up, at least twice it, when the target is at most half of
// Width x Height; 8 (full size) otherwise.
int JpegShrinkNumerator(int Width, int Height, int TargetWidth, int TargetHeight);

// The stored size of a photo about to be scaled, and the size it was loaded at.
struct TScalingLoad {
  int StoredWidth = 0, StoredHeight = 0;
  bool Shrunk = false;  // decoded at a reduced DCT scale
};

// Loads the photo FileName into Image (a fresh object of the photo's class)
// for a plain scaling (the area average of the resize transform) to the size
// TargetOf gives for the stored size. A colour JPEG going to at most half its
// size in both directions is decoded at the scale JpegShrinkNumerator picks
// and the area average takes it from there to the exact size: far less work,
// and the pixels stay within a small error of the full-size path. Gray
// pictures and those the area average would not serve (1024 pixels or
// fewer) load in full, so the stretch mode never changes. Raises as
// LoadFromFile does.
using TScalingTarget = void (*)(int StoredWidth, int StoredHeight, int& TargetWidth, int& TargetHeight,
                                const void* Context);
TScalingLoad LoadPhotoForScaling(TDibGraphic& Image, const std::string& FileName, TScalingTarget TargetOf,
                                 const void* Context);

// JFIF density to dots per inch: unit 1 as it stands, unit 2 (dots per cm)
// times 2.54 rounded half to even, anything else 0; a result that does not
// fit 1..65535 gives 0.
uint16_t JpegDensityToDpi(int Unit, uint16_t Density);
