// Fuzz harness of the TGA reader: any input either loads or raises the
// library's exception; nothing crashes, hangs or allocates without bound.
#include "fuzz/reader_harness.h"
#include "imaging/formats/tga_graphic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzReader<TTgaGraphic>(data, size);
  return 0;
}
