// Fuzz harness of the TGA reader: any input either loads or raises the
// library's exception; nothing crashes, hangs or allocates without bound.
#include <cstddef>
#include <cstdint>

#include "core/library.h"
#include "fuzz_limits.h"
#include "core/stream.h"
#include "formats/tga_graphic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream stream(data, size);
  TTgaGraphic graphic;
  try {
    (void)graphic.IsValidFormat(stream);
    graphic.LoadFromStream(stream);
    TMemoryStream out;
    graphic.SaveToStream(out);
  } catch (const Exception&) {
  }
  return 0;
}
