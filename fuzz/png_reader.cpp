// Fuzz harness of the PNG reader: any input either loads or raises the
// library's exception; nothing crashes, hangs or allocates without bound.
// What loads is written again, to exercise the writer on odd images.
//
// libpng drops every chunk whose checksum is wrong, so plain mutations rarely
// get past the first chunk: the custom mutator below mends the checksums of
// the chunks after mutating (libFuzzer builds only; the replay ignores it).
#include "fuzz/reader_harness.h"
#include "imaging/formats/png_graphic.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* Data, size_t Size, size_t MaxSize) __attribute__((weak));

namespace {

uint32_t crc32Of(const uint8_t* p, size_t n) {
  static uint32_t table[256];
  static const bool built = [] {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    return true;
  }();
  (void)built;
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void mendChecksums(uint8_t* d, size_t size) {
  size_t p = 8;
  while (p + 12 <= size) {
    const uint32_t len = uint32_t(d[p]) << 24 | uint32_t(d[p + 1]) << 16 | uint32_t(d[p + 2]) << 8 | d[p + 3];
    if (len > size - p - 12) break;
    const uint32_t crc = crc32Of(d + p + 4, len + 4);
    uint8_t* c = d + p + 8 + len;
    c[0] = uint8_t(crc >> 24), c[1] = uint8_t(crc >> 16), c[2] = uint8_t(crc >> 8), c[3] = uint8_t(crc);
    p += 12 + len;
  }
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* Data, size_t Size, size_t MaxSize, unsigned int /*Seed*/) {
  if (LLVMFuzzerMutate == nullptr) return Size;
  Size = LLVMFuzzerMutate(Data, Size, MaxSize);
  mendChecksums(Data, Size);
  return Size;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream stream(data, size);
  TPngGraphic graphic;
  // Whatever the reader left, even after a refusal, is written again.
  ReadInput(graphic, stream);
  if (!graphic.Empty() && graphic.Width() * int64_t(graphic.Height()) <= 1 << 20) {
    graphic.InterlacedSave = (size & 1) != 0;
    WriteAgain(graphic);
  }
  return 0;
}
