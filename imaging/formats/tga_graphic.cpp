/*
 * Recognises, reads and writes TGA by passing the whole stream to GbmReadImage and GbmWriteImage.
 * IsValidFormat peeks at the 18-byte header and restores the position. Loading must start at
 * offset 0, so data that begins later is first copied into memory. Saving checks the format before
 * handing over.
 */
#include "imaging/formats/tga_graphic.h"

#include <memory>

bool TTgaGraphic::IsValidFormat(TStream& Stream) {
  const int64_t start = Stream.Position();
  uint8_t h[18];
  const int64_t got = Stream.Read(h, sizeof h);
  Stream.SetPosition(start);
  if (got < int64_t(sizeof h)) return false;
  // Header bytes 2, 7 and 16 are the image type, colour map entry size and pixel depth.
  const uint8_t type = h[2], mapEntry = h[7], depth = h[16];
  switch (type) {
    case 1:
    case 9: return depth == 8 && mapEntry == 24;
    case 2:
    case 10: return depth == 16 || depth == 24 || depth == 32;
    case 3:
    case 11: return depth == 8;
    default: return false;
  }
}

void TTgaGraphic::LoadFromStream(TStream& Stream) {
  // The reader works from offset 0: a file that starts later in the stream
  // is copied into memory first.
  std::unique_ptr<TMemoryStream> copy;
  TStream* s = &Stream;
  if (Stream.Position() != 0) {
    copy = std::make_unique<TMemoryStream>();
    const int64_t rest = Stream.Size() - Stream.Position();
    if (rest > 0) copy->CopyFrom(Stream, rest);
    s = copy.get();
  }
  // Rewinds either the copy or the original, which is already at 0.
  s->SetPosition(0);
  GbmReadImage(*s, *this, "File.tga", OnReadWriteProgress, "");
}

void TTgaGraphic::SaveToStream(TStream& Stream) {
  const TImageFormat f = ImageFormat();
  // The check runs before the writer touches the stream, so nothing is written for other formats.
  if (f != ifGray256 && f != ifColor256 && f != ifRgb24)
    throw ETgaError("TARGA image must be true color or 8 bit with palette");
  GbmWriteImage(Stream, *this, "File.tga", OnReadWriteProgress);
}
