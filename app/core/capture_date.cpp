#include "core/capture_date.h"

#include "catalogue_date.h"

#include <QFile>
#include <QFileInfo>

#include <vector>

#include "core/errors.h"
#include "core/stream.h"
#include "formats/exif_tags.h"
#include "formats/jpeg_graphic.h"
#include "file_name_text.h"

QDateTime ExifCaptureDateTime(const QString& Path) {
  std::vector<npl::jpeg::Marker> markers;
  try {
    TFileStream stream(NativeFileName(Path).toStdString(), fmOpenRead | fmShareDenyNone);
    markers = ReadJpegMetadata(stream);  // reads nothing beyond the first bytes of a non-JPEG
  } catch (const Exception&) {
    return {};
  }
  const npl::jpeg::Marker* exif = FindExifMarker(markers);
  npl::exif::ExifDateTime d;
  if (!exif || !npl::exif::ReadDateTimeOriginal(exif->Data.data(), exif->Data.size(), d)) return {};
  // A photo taken in the hour the clocks skip keeps its capture time.
  return WallClockDateTime(QDate(d.Year, d.Month, d.Day), QTime(d.Hour, d.Minute, d.Second));
}

QDateTime PhotoCaptureDateTime(const QString& Path) {
  const QFileInfo info(Path);
  if (!info.exists()) return {};
  const QDateTime exif = ExifCaptureDateTime(Path);
  return exif.isValid() ? exif : info.lastModified().toLocalTime();
}
