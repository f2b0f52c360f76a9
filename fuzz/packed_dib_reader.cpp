// Fuzzes the packed-DIB and BMP readers and the BMP writer: every input is
// taken as a packed DIB, as a BMP file, and (for icon files) each directory
// entry's DIB. Refusals are the library's exceptions; anything else, or a
// crash, is a find.
#include "fuzz/reader_harness.h"
#include "imaging/formats/bmp_dib.h"

namespace {

uint32_t rd32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void tryDib(const uint8_t* data, size_t size) {
  Attempt([&] {
    TDibGraphic img;
    LoadDibFromPackedDib(img, data, size);
  });
  Attempt([&] {
    TMemoryStream bmp;
    WriteBmpFileFromPackedDib(data, size, bmp);
    TDibGraphic back;
    LoadDibFromBmpFile(back, bmp.Memory(), size_t(bmp.Size()));
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tryDib(data, size);
  Attempt([&] {
    TDibGraphic img;
    LoadDibFromBmpFile(img, data, size);
    if (!img.Empty() && SmallEnoughToWrite(img.Width(), img.Height())) (void)SaveToPackedDib(img);
  });
  // An icon directory: 0, type 1 or 2, count, then 16-byte entries.
  if (size >= 6 && data[0] == 0 && data[1] == 0 && (data[2] == 1 || data[2] == 2) && data[3] == 0) {
    const size_t count = size_t(data[4] | data[5] << 8);
    for (size_t i = 0; i < count && 6 + 16 * (i + 1) <= size; ++i) {
      const uint8_t* e = data + 6 + 16 * i;
      const uint32_t bytes = rd32(e + 8), offset = rd32(e + 12);
      if (offset >= size) continue;
      const size_t length = bytes < size - offset ? bytes : size - offset;
      tryDib(data + offset, length);
    }
  }
  return 0;
}
