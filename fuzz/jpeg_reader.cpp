// Fuzz harness of the JPEG reader: any input either loads or raises the
// library's exception; nothing crashes, hangs or allocates without bound.
#include <cstddef>
#include <cstdint>

#include "core/library.h"
#include "fuzz_limits.h"
#include "core/stream.h"
#include "formats/jpeg_graphic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream stream(data, size);
  TJpegGraphic graphic;
  try {
    (void)graphic.IsValidFormat(stream);
    graphic.LoadFromStream(stream);
    if (!graphic.Empty() && SmallEnoughToWrite(graphic.Width(), graphic.Height())) {
      TMemoryStream out;
      graphic.SaveToStream(out);
    }
  } catch (const Exception&) {
  }
  return 0;
}
