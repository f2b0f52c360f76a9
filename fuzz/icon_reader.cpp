// Fuzz harness of the icon reader: any input either loads or raises the
// library's exception; nothing crashes, hangs or allocates without bound.
#include "fuzz/reader_harness.h"
#include "imaging/formats/icon_graphic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzReader<TIconGraphic>(data, size);
  // The icon object on its own, drawn into a small palette image.
  Attempt([&] {
    TMemoryStream again(data, size);
    TIcon icon;
    icon.LoadFromStream(again);
    TDibGraphic target;
    target.NewImage(7, 5, ifColor16, nullptr, 0, 0);
    icon.Draw(target, TRect{-3, 1, 9, 4});
  });
  return 0;
}
