// Fuzz harness of the JPEG reader: any input either loads or raises the
// library's exception; nothing crashes, hangs or allocates without bound.
#include "formats/jpeg_graphic.h"
#include "reader_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzReader<TJpegGraphic>(data, size, [](TJpegGraphic& graphic) {
    if (!graphic.Empty() && SmallEnoughToWrite(graphic.Width(), graphic.Height())) WriteAgain(graphic);
  });
  return 0;
}
