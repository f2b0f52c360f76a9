// Fuzz harness of the PBM/PGM/PPM reader: any input either loads or raises
// the library's exception; nothing crashes, hangs or allocates without bound.
#include <cstddef>
#include <cstdint>

#include "core/library.h"
#include "fuzz_limits.h"
#include "core/stream.h"
#include "formats/pnm_graphic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream stream(data, size);
  TPpmGraphic graphic;
  try {
    (void)graphic.IsValidFormat(stream);
    graphic.LoadFromStream(stream);
    // What was read writes and reads back in both encodings.
    for (bool binary : {false, true}) {
      graphic.BinaryEncoding = binary;
      TMemoryStream out;
      graphic.SaveToStream(out);
      out.SetPosition(0);
      TPpmGraphic back;
      back.LoadFromStream(out);
      if (back.Width() != graphic.Width() || back.Height() != graphic.Height()) __builtin_trap();
    }
  } catch (const Exception&) {
  }
  return 0;
}
