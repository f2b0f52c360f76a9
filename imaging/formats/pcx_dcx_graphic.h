// TPcxGraphic: ZSoft PCX (1, 4 and 8 bits with a palette, 24-bit true
// colour), with the resolution words of the header. TDcxGraphic: the DCX
// container, up to 1023 PCX pages behind a table of page offsets.
//
// DCX layout (32-bit little-endian numbers): signature 987654321 at 0; at 4
// a table of 1024 page offsets counted from the stream's first byte, the
// first 0 ending it; the first page at 4100, each further page appended at
// the end. Page i runs to the offset in slot i, or to the stream's end when
// that slot holds 0.
#pragma once

#include <memory>

#include "imaging/core/dib_graphic.h"
#include "imaging/formats/gbm_bridge.h"

// "The DCX file header is not valid"; "The DCX file header is full".
NPL_DECLARE_EXCEPTION(EDcxError, Exception);

class TPcxGraphic : public TDibGraphic {
 public:
  TPcxGraphic() = default;
  std::unique_ptr<TGraphic> createSame() const override { return std::make_unique<TPcxGraphic>(); }
  const char* ClassName() const override { return "TPcxGraphic"; }

  // Writes a PCX file (version 5, run-length encoded) from the stream's
  // position and leaves the stream 16 bytes after the file's start, just
  // behind the resolution words, which hold XDpi and YDpi.
  void SaveToStream(TStream& Stream) override;
  // Reads the 128-byte header and moves back: manufacturer 10, version 0, 2,
  // 3, 4 or 5, encoding 1, 1, 2, 4 or 8 bits per plane. False when fewer
  // than 128 bytes are left.
  bool IsValidFormat(TStream& Stream) override;
  // Reads the PCX at the stream's position (the index is ignored): 1 bit as
  // ifBlackWhite, 2 and 4 bits and 1-bit planes as ifColor16, 8 bits as
  // ifColor256 (a gray palette stays a palette), three or four 8-bit planes
  // as ifRgb24. XDpi and YDpi are the header's words (0 stays 0).
  // Bad data raises EGbmError.
  void LoadFrame(TStream& Stream, int Index) override;
};

class TDcxGraphic : public TPcxGraphic {
 public:
  TDcxGraphic() = default;
  ~TDcxGraphic() override = default;
  std::unique_ptr<TGraphic> createSame() const override { return std::make_unique<TDcxGraphic>(); }
  const char* ClassName() const override { return "TDcxGraphic"; }

  // Writes a new one-page container from the stream's position.
  void SaveToStream(TStream& Stream) override;
  // True when the 4 bytes at the position are the signature (position kept).
  bool IsValidFormat(TStream& Stream) override;
  // Number of pages of the container at the stream's position.
  int ImageCount(TStream& Stream) override;
  // Reads page Index (1-based); a page that is not in the table raises
  // EDcxError "The DCX file header is not valid".
  void LoadFrame(TStream& Stream, int Index) override;
  // Adds the image as a new last page (an empty stream gets SaveToStream).
  // The page is encoded before the container is touched, so a failure
  // leaves the table and the pages as they were.
  void AppendToStream(TStream& Stream) override;
};

// The DCX signature, 987654321.
constexpr uint32_t DcxSignature = 0x3ADE68B1;
