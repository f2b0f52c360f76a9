/*
 * Removes the hidden temporary files that an ended writer left in a folder. A name counts only if
 * safe_files::ParseTemporaryName accepts it, and IsLeftoverName applies the same test to a single
 * name. RemoveLeftovers first collects the matching names from the opened folder. It then checks
 * and unlinks each one relative to that same descriptor.
 */
#include "app/core/leftover_files.h"

#include "base/safe_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "base/file_name_text.h"

bool IsLeftoverName(const QString& name) {
  long writer = 0;
  return safe_files::ParseTemporaryName(NativeFileName(name).toStdString(), writer);
}

int RemoveLeftovers(const QString& folder) {
  if (folder.isEmpty()) return 0;
  const QByteArray native = NativeFileName(folder);
  const int dir = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return 0;
  int removed = 0;
  // Listed from the opened folder, names as their bytes are.
  std::vector<QByteArray> entries;
  // The listing works on a duplicate because closedir closes the descriptor it was given, and dir
  // must stay open for fstatat and unlinkat below.
  if (const int listed = ::dup(dir); listed >= 0) {
    if (DIR* d = ::fdopendir(listed)) {
      while (const dirent* e = ::readdir(d)) {
        long writer = 0;
        if (safe_files::ParseTemporaryName(e->d_name, writer)) entries.emplace_back(e->d_name);
      }
      ::closedir(d);
    } else {
      ::close(listed);
    }
  }
  // Names are gathered completely before any removal, so readdir never runs over a folder that is
  // changing under it.
  for (const QByteArray& entry : entries) {
    safe_files::TWriterIdentity writer;
    safe_files::ParseTemporaryName(entry.toStdString(), writer);
    struct stat st {};
    // Relative to the opened folder, without following a link.
    if (::fstatat(dir, entry.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // A link, a folder or a file of another user stays even when its name matches.
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    // A file whose writer still runs may still be moved into place, so it is kept.
    if (safe_files::WriterStillRunning(writer)) continue;
    if (::unlinkat(dir, entry.constData(), 0) == 0) ++removed;
  }
  ::close(dir);
  return removed;
}
