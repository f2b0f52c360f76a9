#include "app/core/capture_date.h"

#include "app/core/catalogue_store.h"
#include "platform/db/catalogue_date.h"


#include <vector>

#include <sys/stat.h>

#include "base/file_name_text.h"
#include "imaging/core/errors.h"
#include "imaging/core/stream.h"
#include "imaging/formats/exif_tags.h"
#include "imaging/formats/jpeg_graphic.h"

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

QDateTime WholeSeconds(const QDateTime& Value) {
  if (!Value.isValid() || Value.time().msec() == 0) return Value;
  const QTime t = Value.time();
  return WallClockDateTime(Value.date(), QTime(t.hour(), t.minute(), t.second()));
}

QDateTime PhotoCaptureDateTime(const QString& Path) {
  // By its bytes: a photo whose name is no UTF-8 has a time as well.
  struct stat st {};
  if (::stat(NativeFileName(Path).constData(), &st) != 0) return {};
  const QDateTime exif = ExifCaptureDateTime(Path);
  if (exif.isValid()) return exif;
  const qint64 ms = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
  return WholeSeconds(QDateTime::fromMSecsSinceEpoch(ms).toLocalTime());
}

QDateTime PhotoDateTime(double RecordDate, const QString& Path) {
  if (HasCatalogueDate(RecordDate)) return WholeSeconds(CatalogueDateToDateTime(RecordDate));
  return PhotoCaptureDateTime(Path);
}
