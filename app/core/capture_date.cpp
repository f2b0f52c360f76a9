#include "app/core/capture_date.h"

#include "app/core/catalogue_store.h"
#include "platform/db/catalogue_date.h"


#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "base/file_name_text.h"
#include "imaging/core/errors.h"
#include "imaging/core/stream.h"
#include "imaging/formats/exif_tags.h"
#include "imaging/formats/jpeg_graphic.h"

namespace {

// A photo's file read through its descriptor. The catalogue scan reads the
// dates of thousands of photos, so a date costs an open, the status, one
// read of the header region and a close, as little as any reader of the
// file could do.
class TPhotoFileStream : public TStream {
 public:
  explicit TPhotoFileStream(int Fd) : FFd(Fd) {}
  int64_t Read(void* Buffer, int64_t Count) override {
    ssize_t n = 0;
    do n = ::read(FFd, Buffer, size_t(Count));
    while (n < 0 && errno == EINTR);
    return n > 0 ? n : 0;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
    const off_t at = ::lseek(FFd, Offset, Origin == soBeginning ? SEEK_SET : Origin == soCurrent ? SEEK_CUR : SEEK_END);
    if (at < 0) throw EStreamError("Stream seek error");
    return at;
  }

 private:
  int FFd;
};

// The photo's Exif date (Found false when it has none) and, in Status, the
// file's status; false when the file cannot be opened or is no regular file
// (never waited on: a FIFO opens at once without blocking).
bool ReadExifDate(const QString& Path, npl::exif::ExifDateTime& Date, bool& Found, struct stat& Status) {
  Found = false;
  const int fd = ::open(NativeFileName(Path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  std::vector<npl::jpeg::Marker> markers;
  const bool regular = ::fstat(fd, &Status) == 0 && S_ISREG(Status.st_mode);
  if (regular) {
    try {
      TPhotoFileStream stream(fd);
      markers = ReadJpegMetadata(stream);  // reads nothing beyond the first bytes of a non-JPEG
    } catch (const Exception&) {
      markers.clear();
    }
  }
  ::close(fd);
  if (!regular) return false;
  const npl::jpeg::Marker* exif = FindExifMarker(markers);
  Found = exif && npl::exif::ReadDateTimeOriginal(exif->Data.data(), exif->Data.size(), Date);
  return true;
}

bool ReadExifDate(const QString& Path, QDateTime& Date, struct stat& Status) {
  npl::exif::ExifDateTime d;
  bool found = false;
  if (!ReadExifDate(Path, d, found, Status)) return false;
  if (found)
    // A photo taken in the hour the clocks skip keeps its capture time.
    Date = WallClockDateTime(QDate(d.Year, d.Month, d.Day), QTime(d.Hour, d.Minute, d.Second));
  return true;
}

}  // namespace

QDateTime ExifCaptureDateTime(const QString& Path) {
  QDateTime date;
  struct stat st {};
  ReadExifDate(Path, date, st);
  return date;
}

QDateTime WholeSeconds(const QDateTime& Value) {
  if (!Value.isValid() || Value.time().msec() == 0) return Value;
  const QTime t = Value.time();
  return WallClockDateTime(Value.date(), QTime(t.hour(), t.minute(), t.second()));
}

QDateTime PhotoCaptureDateTime(const QString& Path) {
  // By its bytes: a photo whose name is no UTF-8 has a time as well.
  struct stat st {};
  QDateTime exif;
  if (!ReadExifDate(Path, exif, st) && ::stat(NativeFileName(Path).constData(), &st) != 0) return {};
  if (exif.isValid()) return exif;
  const qint64 ms = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
  return WholeSeconds(QDateTime::fromMSecsSinceEpoch(ms).toLocalTime());
}

bool PhotoCaptureWallClock(const QString& Path, QDate& Date, QTime& Time) {
  struct stat st {};
  npl::exif::ExifDateTime d;
  bool found = false;
  if (!ReadExifDate(Path, d, found, st) && ::stat(NativeFileName(Path).constData(), &st) != 0) return false;
  if (found) {
    Date = QDate(d.Year, d.Month, d.Day);
    Time = QTime(d.Hour, d.Minute, d.Second);
    if (Date.isValid() && Time.isValid()) return true;
  }
  // The local time of the last write in whole seconds, as QDateTime's local
  // time has it (the same system conversion).
  const time_t seconds = st.st_mtim.tv_sec;
  struct tm local {};
  ::tzset();
  if (::localtime_r(&seconds, &local)) {
    Date = QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    Time = QTime(local.tm_hour, local.tm_min, local.tm_sec);
    if (Date.isValid() && Time.isValid()) return true;
  }
  const QDateTime written = PhotoCaptureDateTime(Path);
  Date = written.date();
  Time = written.time();
  return written.isValid();
}

QDateTime PhotoDateTime(double RecordDate, const QString& Path) {
  if (HasCatalogueDate(RecordDate)) return WholeSeconds(CatalogueDateToDateTime(RecordDate));
  return PhotoCaptureDateTime(Path);
}
