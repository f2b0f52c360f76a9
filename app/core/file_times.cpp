/*
 * Reads a file's access, write and birth times by statx into a TFileTimes and sets the access and
 * write time back by utimensat. Both calls follow a symbolic link, so the times are those of the
 * file it points to.
 */
#include "app/core/file_times.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include "base/file_name_text.h"

namespace {
timespec toTimespec(const struct statx_timestamp& t) {
  timespec r{};
  r.tv_sec = static_cast<time_t>(t.tv_sec);
  r.tv_nsec = static_cast<long>(t.tv_nsec);
  return r;
}
}  // namespace

bool ReadFileTimes(const QString& Path, TFileTimes& Times) {
  if (Path.isEmpty()) return false;
  const QByteArray native = NativeFileName(Path);
  struct statx sx{};
  if (::statx(AT_FDCWD, native.constData(), 0, STATX_ATIME | STATX_MTIME | STATX_BTIME, &sx) != 0)
    return false;
  // Access and write time must both be present: a restore needs both, and a missing one would
  // otherwise be set back as zero.
  if ((sx.stx_mask & (STATX_ATIME | STATX_MTIME)) != (STATX_ATIME | STATX_MTIME)) return false;
  Times.LastAccess = toTimespec(sx.stx_atime);
  Times.LastWrite = toTimespec(sx.stx_mtime);
  Times.HasCreation = (sx.stx_mask & STATX_BTIME) != 0;
  Times.Creation = Times.HasCreation ? toTimespec(sx.stx_btime) : timespec{};
  return true;
}

bool RestoreFileTimes(const QString& Path, const TFileTimes& Times) {
  if (Path.isEmpty()) return false;
  const QByteArray native = NativeFileName(Path);
  const timespec times[2] = {Times.LastAccess, Times.LastWrite};
  return ::utimensat(AT_FDCWD, native.constData(), times, 0) == 0;
}
