// The bridge between the PCX and TGA format classes and the bitmap kit that
// codes the files (ZSoft PCX and Truevision TGA, our own codecs in
// gbm_bridge.cpp). The kit hands over pixels in exactly the layout of the
// image's DIB (bottom-up rows padded to 4 bytes, true colour as blue, green,
// red), so the bridge reads into and writes from the image's own memory.
//
// The kit keeps no state between calls: every read has its own header record
// and palette, so images may be read on worker threads (thumbnails).
#pragma once

#include <string>

#include "imaging/core/dib_graphic.h"

// "gbm_guess_filetype failed."; "gbm_read_header failed." (header or
// palette); "gbm_read_data failed."; "gbm_write failed.";
// "Internal error: Invalid image format".
NPL_DECLARE_EXCEPTION(EGbmError, Exception);

// Decodes the file at the stream's position into Graphic. FileName is a
// made-up name whose extension selects the kit's handler ("File.pcx",
// "File.tga"); Options go to the kit unchanged. Progress reaches Progress
// with Graphic as Sender: 0 % first, the kit's reports, 100 % last. Bits per
// pixel 1, 4, 8 and 24 become ifBlackWhite, ifColor16, ifColor256 and
// ifRgb24 at 0 x 0 dpi (the screen's). A 1-bit file whose palette entry 1
// is black loads with a black-and-white palette and inverted pixels.
// A failed read leaves Graphic with what NewImage made, if it was reached.
void GbmReadImage(TStream& Stream, TDibGraphic& Graphic, const std::string& FileName,
                  const TDozazaruProgressEvent& Progress, const std::string& Options);

// Encodes Graphic with the handler FileName's extension selects: 1 bit for
// ifBlackWhite, 4 for ifGray16 / ifColor16, 8 for ifGray256 / ifColor256,
// 24 for ifRgb24, with the image's palette. Only the kit reports progress.
void GbmWriteImage(TStream& Stream, TDibGraphic& Graphic, const std::string& FileName,
                   const TDozazaruProgressEvent& Progress);
