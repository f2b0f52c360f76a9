// Fuzz harness of the JPEG reader: any input either loads or raises the
// library's exception; nothing crashes, hangs or allocates without bound.
// The lossless turn reads the same bytes on its own path (header, budget,
// coefficients, metadata) and is run on them as a file, as the viewer does.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "fuzz/reader_harness.h"
#include "imaging/formats/jpeg_graphic.h"

namespace {

// One folder for the whole run, for the input and the turned file; gone
// again at the end of the run.
struct TurnFolder {
  std::string Name;
  TurnFolder() {
    char name[] = "/tmp/npl_fuzz_jpeg_turn_XXXXXX";
    if (mkdtemp(name)) Name = name;
  }
  ~TurnFolder() {
    if (Name.empty()) return;
    std::remove((Name + "/in.jpg").c_str());
    ::rmdir(Name.c_str());
  }
};

const std::string& turnFolder() {
  static const TurnFolder folder;
  return folder.Name;
}

void turnAsFile(const uint8_t* data, size_t size) {
  if (turnFolder().empty() || size == 0) return;
  const std::string input = turnFolder() + "/in.jpg", output = turnFolder() + "/out.jpg";
  Attempt([&] {
    WriteFileAtomically(input, [&](TStream& s) { s.WriteBuffer(data, int64_t(size)); });
    (void)TurnJpegFileLosslessly(input, output, 1);
  });
  std::remove(output.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzReader<TJpegGraphic>(data, size, [](TJpegGraphic& graphic) {
    if (!graphic.Empty() && SmallEnoughToWrite(graphic.Width(), graphic.Height())) WriteAgain(graphic);
  });
  turnAsFile(data, size);
  return 0;
}
