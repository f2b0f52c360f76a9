// Fuzz harness of the TIFF reader: any input either loads or raises the
// library's exception; nothing crashes, hangs or allocates without bound.
// Pages are counted, a later page is read, and what loaded is written again
// and appended to, so the writer and the appending path see odd pages too.
#include <cstddef>
#include <cstdint>

#include "core/library.h"
#include "core/stream.h"
#include "formats/tiff_graphic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool capped = [] {
    SetMaxImageBytes(uint64_t(64) << 20);  // keep hostile sizes within the fuzzer's memory
    return true;
  }();
  (void)capped;
  TMemoryStream stream(data, size);
  TTiffGraphic tiff;
  try {
    (void)tiff.IsValidFormat(stream);
    const int pages = tiff.ImageCount(stream);
    stream.SetPosition(0);
    tiff.FrameIndex = pages > 1 ? 2 : 1;
    tiff.LoadFromStream(stream);
    TMemoryStream out;
    tiff.SaveToStream(out);
    tiff.AppendToStream(out);
  } catch (const Exception&) {
  }
  try {
    // Appending to the input itself walks its directory chain.
    TTiffGraphic page;
    page.NewImage(3, 2, ifGray256, nullptr, 72, 72);
    TMemoryStream target(data, size);
    page.AppendToStream(target);
  } catch (const Exception&) {
  }
  return 0;
}
