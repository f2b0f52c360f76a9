// Fuzz harness of the PBM/PGM/PPM reader: any input either loads or raises
// the library's exception; nothing crashes, hangs or allocates without bound.
#include "fuzz/reader_harness.h"
#include "imaging/formats/pnm_graphic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // What was read writes and reads back in both encodings.
  FuzzReader<TPpmGraphic>(data, size, [](TPpmGraphic& graphic) {
    Attempt([&] {
      for (bool binary : {false, true}) {
        graphic.BinaryEncoding = binary;
        TMemoryStream out;
        graphic.SaveToStream(out);
        out.SetPosition(0);
        TPpmGraphic back;
        back.LoadFromStream(out);
        if (back.Width() != graphic.Width() || back.Height() != graphic.Height()) __builtin_trap();
      }
    });
  });
  return 0;
}
