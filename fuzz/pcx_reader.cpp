// Fuzz harness of the PCX and DCX readers: any input either loads or raises
// the library's exception; nothing crashes, hangs or allocates without bound.
#include "fuzz/reader_harness.h"
#include "imaging/formats/pcx_dcx_graphic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzReader<TPcxGraphic>(data, size);
  Attempt([&] {
    TMemoryStream stream(data, size);
    TDcxGraphic dcx;
    (void)dcx.IsValidFormat(stream);
    (void)dcx.ImageCount(stream);
    stream.SetPosition(0);
    dcx.LoadAllFrames = true;
    dcx.LoadFromStream(stream);
    TMemoryStream out;
    dcx.SaveToStream(out);
    dcx.AppendToStream(out);
  });
  return 0;
}
