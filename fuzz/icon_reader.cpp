// Fuzz harness of the icon reader: any input either loads or raises the
// library's exception; nothing crashes, hangs or allocates without bound.
#include <cstddef>
#include <cstdint>

#include "core/library.h"
#include "fuzz_limits.h"
#include "core/stream.h"
#include "formats/icon_graphic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream stream(data, size);
  TIconGraphic graphic;
  try {
    (void)graphic.IsValidFormat(stream);
    graphic.LoadFromStream(stream);
    TMemoryStream out;
    graphic.SaveToStream(out);
  } catch (const Exception&) {
  }
  // The icon object on its own, drawn into a small palette image.
  try {
    TMemoryStream again(data, size);
    TIcon icon;
    icon.LoadFromStream(again);
    TDibGraphic target;
    target.NewImage(7, 5, ifColor16, nullptr, 0, 0);
    icon.Draw(target, TRect{-3, 1, 9, 4});
  } catch (const Exception&) {
  }
  return 0;
}
