#include "core/leftover_files.h"

#include <QRegularExpression>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "file_name_text.h"

namespace {

// The kernel stamps file times from its coarse clock, which lags the fine
// one by up to a tick: a file made just after the start must not look older.
struct timespec Now() {
  struct timespec t {};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &t);
  return t;
}

const struct timespec kProgramStart = Now();

bool Before(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

}  // namespace

bool IsLeftoverName(const QString& name) {
  static const QRegularExpression patterns(QStringLiteral(
      "\\A(?:\\..+\\.[0-9a-f]{16}\\.tmp|\\..+\\.copy-[0-9a-z]{1,7}|\\.hidden\\.[A-Za-z0-9]{6})\\z"));
  return patterns.match(name).hasMatch();
}

struct timespec ProgramStartTime() { return kProgramStart; }

int RemoveLeftovers(const QString& folder) { return RemoveLeftovers(folder, kProgramStart); }

int RemoveLeftovers(const QString& folder, const struct timespec& before) {
  if (folder.isEmpty()) return 0;
  const QByteArray native = NativeFileName(folder);
  const int dir = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return 0;
  int removed = 0;
  // Listed from the opened folder, names as their bytes are.
  std::vector<QByteArray> entries;
  if (const int listed = ::dup(dir); listed >= 0) {
    if (DIR* d = ::fdopendir(listed)) {
      while (const dirent* e = ::readdir(d))
        if (IsLeftoverName(FileNameText(e->d_name))) entries.emplace_back(e->d_name);
      ::closedir(d);
    } else {
      ::close(listed);
    }
  }
  for (const QByteArray& entry : entries) {
    struct stat st {};
    // Relative to the opened folder, without following a link.
    if (::fstatat(dir, entry.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || !Before(st.st_ctim, before)) continue;
    if (::unlinkat(dir, entry.constData(), 0) == 0) ++removed;
  }
  ::close(dir);
  return removed;
}
