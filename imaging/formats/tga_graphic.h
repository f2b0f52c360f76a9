// TTgaGraphic: Truevision TGA (also VST and AFI). Reads colour-mapped
// (8-bit indices, 15/16/24/32-bit map entries), gray (8 bits, or 16 with
// alpha) and true-colour (15, 16, 24, 32 bits) images, raw or run-length
// encoded, in any of the four origins; writes 8-bit colour-mapped and 24-bit
// true-colour files, uncompressed, origin bottom left.
#pragma once

#include <memory>

#include "imaging/core/dib_graphic.h"
#include "imaging/formats/gbm_bridge.h"

// "TARGA image must be true color or 8 bit with palette".
NPL_DECLARE_EXCEPTION(ETgaError, Exception);

class TTgaGraphic : public TDibGraphic {
 public:
  TTgaGraphic() = default;
  std::unique_ptr<TGraphic> createSame() const override { return std::make_unique<TTgaGraphic>(); }
  const char* ClassName() const override { return "TTgaGraphic"; }

  // Reads the TGA at the stream's position; the frame settings play no part.
  // Colour-mapped and gray files load as ifColor256 (gray with a gray
  // palette), true colour as ifRgb24, at the screen's resolution. Bad data
  // raises EGbmError.
  void LoadFromStream(TStream& Stream) override;
  // Writes ifGray256 and ifColor256 (with their palette) and ifRgb24; every
  // other format raises ETgaError before anything is written.
  void SaveToStream(TStream& Stream) override;
  // Reads the 18-byte header and moves back: type 1 or 9 with 8-bit pixels
  // and 24-bit map entries, 2 or 10 with 16, 24 or 32 bits, 3 or 11 with 8
  // bits. False when fewer than 18 bytes are left.
  bool IsValidFormat(TStream& Stream) override;
};
