// Fuzz harness of the TIFF reader: any input either loads or raises the
// library's exception; nothing crashes, hangs or allocates without bound.
// Pages are counted, a later page is read, and what loaded is written again
// and appended to, so the writer and the appending path see odd pages too;
// then every page is loaded at once, as the image views load a file.
#include "fuzz/reader_harness.h"
#include "imaging/formats/tiff_graphic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Attempt([&] {
    TMemoryStream stream(data, size);
    TTiffGraphic tiff;
    (void)tiff.IsValidFormat(stream);
    const int pages = tiff.ImageCount(stream);
    stream.SetPosition(0);
    tiff.FrameIndex = pages > 1 ? 2 : 1;
    tiff.LoadFromStream(stream);
    if (SmallEnoughToWrite(tiff.Width(), tiff.Height())) {
      TMemoryStream out;
      tiff.SaveToStream(out);
      tiff.AppendToStream(out);
    }
  });
  Attempt([&] {
    TMemoryStream stream(data, size);
    TTiffGraphic all;
    all.LoadAllFrames = true;
    all.LoadFromStream(stream);
  });
  // Appending to the input itself walks its directory chain.
  Attempt([&] {
    TTiffGraphic page;
    page.NewImage(3, 2, ifGray256, nullptr, 72, 72);
    TMemoryStream target(data, size);
    page.AppendToStream(target);
  });
  return 0;
}
