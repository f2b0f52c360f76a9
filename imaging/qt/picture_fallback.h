// The image view's picture fallback: files that no registered format class
// reads (BMP, ICO and whatever else Qt's image readers know) are read
// straight from the stream's bytes, without a temporary file.
#pragma once

#include <memory>
#include <string>

#include "imaging/core/dib_graphic.h"

// Reads the rest of Stream (from its position) as the picture file FileName.
// A BMP (by extension .bmp/.dib or by its "BM" signature) keeps its bit depth
// and palette (LoadDibFromBmpFile; variants that it refuses are tried with
// Qt's reader, whose palette images keep their palette too). Anything else
// is read by QImageReader (format hint from the extension, then by content)
// and becomes ifRgb24 drawn on black; an icon's first image is taken.
// Progress 0, 25 (bytes read), 90 (decoded) and 100 goes to Progress (when
// set) with Sender; each report always fires. An unknown kind raises
// EInvalidGraphic "Unknown picture file extension (.%s)", an unreadable
// file EInvalidGraphic "Invalid image" (or the BMP reader's "Invalid bitmap").
std::unique_ptr<TDibGraphic> LoadPictureFallback(TStream& Stream, const std::string& FileName,
                                                 void* Sender, const TDozazaruProgressEvent* Progress);
