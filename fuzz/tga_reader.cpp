// Fuzz harness of the TGA reader: any input either loads or raises the
// library's exception; nothing crashes, hangs or allocates without bound.
#include <cstddef>
#include <cstdint>

#include "core/library.h"
#include "core/stream.h"
#include "formats/tga_graphic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool capped = [] {
    SetMaxImageBytes(uint64_t(256) << 20);  // keep hostile sizes within the fuzzer's memory
    return true;
  }();
  (void)capped;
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
