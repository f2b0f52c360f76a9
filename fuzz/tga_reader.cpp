// Fuzz harness of the TGA reader: any input either loads or raises the
// library's exception; nothing crashes, hangs or allocates without bound.
#include "formats/tga_graphic.h"
#include "reader_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzReader<TTgaGraphic>(data, size);
  return 0;
}
