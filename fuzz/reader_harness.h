// The shape every reader harness shares: an input is probed and loaded as
// the program meets a file, and what loaded is written again so that the
// writers see odd pictures too. The library's exceptions are the refusals a
// reader or writer may give; anything else escapes to the fuzzer, and so
// does a crash or a hang.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_limits.h"
#include "imaging/core/library.h"
#include "imaging/core/stream.h"

// Runs one step of a harness; false when the library refused it.
template <class Step>
bool Attempt(Step&& step) {
  try {
    step();
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// The format probe, then the load from where the probe left the stream.
template <class TGraphic>
bool ReadInput(TGraphic& graphic, TStream& stream) {
  return Attempt([&] {
    (void)graphic.IsValidFormat(stream);
    graphic.LoadFromStream(stream);
  });
}

template <class TGraphic>
void WriteAgain(TGraphic& graphic) {
  Attempt([&] {
    TMemoryStream out;
    graphic.SaveToStream(out);
  });
}

// The harness of one reader: the input read as TGraphic, then handed to
// written when it loaded (by default written again as it is).
template <class TGraphic, class Written>
void FuzzReader(const uint8_t* data, size_t size, Written&& written) {
  TMemoryStream stream(data, size);
  TGraphic graphic;
  if (ReadInput(graphic, stream)) written(graphic);
}

template <class TGraphic>
void FuzzReader(const uint8_t* data, size_t size) {
  FuzzReader<TGraphic>(data, size, WriteAgain<TGraphic>);
}
