// Fuzz harness of the PCX and DCX readers: any input either loads or raises
// the library's exception; nothing crashes, hangs or allocates without bound.
#include <cstddef>
#include <cstdint>

#include "core/library.h"
#include "fuzz_limits.h"
#include "core/stream.h"
#include "formats/pcx_dcx_graphic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream stream(data, size);
  try {
    TPcxGraphic pcx;
    (void)pcx.IsValidFormat(stream);
    pcx.LoadFromStream(stream);
    TMemoryStream out;
    pcx.SaveToStream(out);
  } catch (const Exception&) {
  }
  try {
    TDcxGraphic dcx;
    stream.SetPosition(0);
    (void)dcx.IsValidFormat(stream);
    (void)dcx.ImageCount(stream);
    stream.SetPosition(0);
    dcx.LoadAllFrames = true;
    dcx.LoadFromStream(stream);
    TMemoryStream out;
    dcx.SaveToStream(out);
    dcx.AppendToStream(out);
  } catch (const Exception&) {
  }
  return 0;
}
