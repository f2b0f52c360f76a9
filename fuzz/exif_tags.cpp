// Fuzz harness of the Exif walk: any input (a JPEG file, whose metadata
// segments are walked, or the raw payload of a segment) is read and its tags
// changed without a read or write outside the segment; a segment the walk
// refuses stays byte for byte as it was, and one it changed still parses.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/stream.h"
#include "formats/exif_tags.h"
#include "formats/jpeg_graphic.h"

namespace {

void walk(const std::uint8_t* data, std::size_t size) {
  // An exact-size copy, so that the sanitizers see any step past the end.
  std::vector<std::uint8_t> copy(data, data + size);
  npl::exif::ExifLayout layout;
  const bool parsed = npl::exif::ParseExif(copy.data(), copy.size(), layout);
  (void)npl::exif::ReadOrientation(copy.data(), copy.size());
  npl::exif::ExifDateTime date;
  (void)npl::exif::ReadDateTimeOriginal(copy.data(), copy.size(), date);
  const bool changed = npl::exif::UpdateTags(copy.data(), copy.size(), 1, 4000, 3000);
  if (changed != parsed) std::abort();
  if (!changed) {
    for (std::size_t i = 0; i < size; ++i)
      if (copy[i] != data[i]) std::abort();
    return;
  }
  npl::exif::ExifLayout again;
  if (!npl::exif::ParseExif(copy.data(), copy.size(), again)) std::abort();
  if (layout.OrientationAt && again.Orientation != 1) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  walk(data, size);
  if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) {
    TMemoryStream stream(data, size);
    for (const npl::jpeg::Marker& m : ReadJpegMetadata(stream)) walk(m.Data.data(), m.Data.size());
  }
  // The same bytes behind the Exif identifier, as a camera's TIFF structure.
  std::vector<std::uint8_t> exif(6 + size, 0);
  const char id[4] = {'E', 'x', 'i', 'f'};
  std::copy(id, id + 4, exif.begin());
  std::copy(data, data + size, exif.begin() + 6);
  walk(exif.data(), exif.size());
  return 0;
}
