// TPpmGraphic: the portable bitmap, greymap and pixmap formats (PBM, PGM,
// PPM), plain text (P1, P2, P3) and raw (P4, P5, P6).
//
// Reading: the magic chooses the variant and sets BinaryEncoding; P1/P4 load
// as ifBlackWhite, P2/P5 as ifGray256, P3/P6 as ifRgb24, at the screen's
// resolution. "#" starts a comment up to the end of the line in the header
// and in plain rasters; other stray characters between numbers are skipped.
// Samples of files whose maximum value is at most 255 are stored as they are
// (a maximum value of 15 keeps sample 15 as gray 15); files with a maximum
// value above 255 (16-bit samples, two bytes, most significant first, in the
// raw variants) are scaled to 0..255. Bad or short data raises
// EDozazaruError "Not a valid PPM file"; a size that the data cannot hold is
// refused before anything is allocated, leaving the graphic as it was.
//
// Writing: the image's format and BinaryEncoding choose the variant, the file
// extension plays no part: ifBlackWhite gives P1/P4, the gray formats P2/P5,
// the colour formats P3/P6, always with maximum value 255. Plain raster lines
// stay within 69 characters.
//
// Neither reader nor writer reports progress.
#pragma once

#include <memory>

#include "imaging/core/dib_graphic.h"

class TPpmGraphic : public TDibGraphic {
 public:
  TPpmGraphic() = default;
  std::unique_ptr<TGraphic> createSame() const override { return std::make_unique<TPpmGraphic>(); }
  const char* ClassName() const override { return "TPpmGraphic"; }

  // Reads the image at the stream's position (Index is not used). The
  // stream's position afterwards may lie up to 4096 bytes beyond the image.
  void LoadFrame(TStream& Stream, int Index) override;
  // Writes the image as a whole file; an empty image raises EDozazaruError
  // "Graphic is empty" before anything is written.
  void SaveToStream(TStream& Stream) override;
  // "P" followed by a digit 1..6; the stream's position is kept.
  bool IsValidFormat(TStream& Stream) override;

  // False: write the plain variants P1, P2, P3; True: the raw ones P4, P5,
  // P6. Set by every successful magic test of a read.
  bool BinaryEncoding = false;
};
