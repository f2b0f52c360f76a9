// Fuzz harness of the shell's JPEG thumbnail decoder: any input gives a
// thumbnail or a refusal with a message; nothing crashes, hangs or allocates
// without bound. It reads through the codec layer as the photo reader does,
// but with its own reduced scale, row layout and Exif walk; what it gives is
// stored again as the cache file stores it.
#include <QImage>
#include <QSize>
#include <QString>

#include "fuzz/fuzz_limits.h"
#include "platform/shell/jpeg_thumbnail_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QImage image;
  QSize imageSize;
  QString error;
  if (decodeJpegThumbnailFromMemory(data, qint64(size), QSize(160, 160), &image, &imageSize, &error) &&
      SmallEnoughToWrite(image.width(), image.height()))
    (void)encodeJpegThumbnail(image);
  return 0;
}
