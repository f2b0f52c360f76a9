// Fuzz harness of the Exif walk: any input (a JPEG file, whose metadata
// segments are walked, or the raw payload of a segment) is read and its tags
// changed without a read or write outside the segment; a segment the walk
// refuses stays byte for byte as it was, and one it changed still parses,
// also after its thumbnail was replaced or removed. XMP packets get their
// orientation set.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/core/stream.h"
#include "imaging/formats/exif_tags.h"
#include "imaging/formats/jpeg_graphic.h"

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

  // The thumbnail replaced by a smaller and by a larger one, and removed:
  // the directories stay sound, and the new thumbnail is where IFD 1 says.
  for (std::size_t bytes : {std::size_t(5), std::size_t(3000)}) {
    std::vector<std::uint8_t> thumbnail = copy;
    const std::vector<std::uint8_t> jpeg(bytes, 0xA5);
    if (npl::exif::ReplaceThumbnail(thumbnail, jpeg, 16, 12, 65533)) {
      npl::exif::ExifThumbnail th;
      if (!npl::exif::ParseExif(thumbnail.data(), thumbnail.size(), again) ||
          !npl::exif::FindThumbnail(thumbnail.data(), thumbnail.size(), th) || th.JpegSize != bytes ||
          !std::equal(jpeg.begin(), jpeg.end(), thumbnail.begin() + std::ptrdiff_t(th.JpegAt)))
        std::abort();
    }
  }
  std::vector<std::uint8_t> removed = copy;
  if (npl::exif::RemoveThumbnail(removed)) {
    npl::exif::ExifThumbnail th;
    if (!npl::exif::ParseExif(removed.data(), removed.size(), again) ||
        npl::exif::FindThumbnail(removed.data(), removed.size(), th))
      std::abort();
  }
}

void xmp(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> copy(data, data + size);
  if (npl::exif::SetXmpOrientation(copy, 1) && copy.size() > size) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  walk(data, size);
  if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) {
    TMemoryStream stream(data, size);
    for (const npl::jpeg::Marker& m : ReadJpegMetadata(stream)) {
      walk(m.Data.data(), m.Data.size());
      xmp(m.Data.data(), m.Data.size());
    }
  }
  // The same bytes behind the XMP identifier.
  static const char xmpId[] = "http://ns.adobe.com/xap/1.0/";
  std::vector<std::uint8_t> packet(xmpId, xmpId + sizeof xmpId);
  packet.insert(packet.end(), data, data + size);
  xmp(packet.data(), packet.size());
  // The same bytes behind the Exif identifier, as a camera's TIFF structure.
  std::vector<std::uint8_t> exif(6 + size, 0);
  const char id[4] = {'E', 'x', 'i', 'f'};
  std::copy(id, id + 4, exif.begin());
  std::copy(data, data + size, exif.begin() + 6);
  walk(exif.data(), exif.size());
  return 0;
}
