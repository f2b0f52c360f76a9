#include "platform/db/hidden_file.h"

#include "base/file_name_text.h"
#include "base/safe_files.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct HiddenList {
  QString listPath;  // the ".hidden" file (a link is followed to its target)
  QByteArray name;   // bare name, UTF-8
};

bool locate(const QString& path, HiddenList& out) {
  const QFileInfo info(path);
  const QString name = info.fileName();
  if (name.isEmpty() || name.contains(QLatin1Char('\n'))) return false;
  QString listPath = info.absolutePath() + QStringLiteral("/.hidden");
  // Looked at by its bytes, so that a link in a folder named in other bytes
  // than UTF-8 is followed too.
  struct stat st {};
  if (::lstat(NativeFileName(listPath).constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
    const QString target = CanonicalPath(listPath);
    if (!target.isEmpty()) listPath = target;
  }
  out.listPath = listPath;
  out.name = NativeFileName(name);
  return true;
}

bool listed(const QByteArray& content, const QByteArray& name) {
  for (const QByteArray& line : content.split('\n')) {
    QByteArray entry = line;
    if (entry.endsWith('\r')) entry.chop(1);
    if (entry == name) return true;
  }
  return false;
}

// By its bytes: a list in a folder whose name is no UTF-8 is found too, and
// never written anew as if it were missing.
bool readAll(const QString& path, QByteArray& content, bool& exists) {
  content.clear();
  const int fd = ::open(NativeFileName(path).constData(), O_RDONLY | O_CLOEXEC);
  exists = fd >= 0 || errno != ENOENT;
  if (fd < 0) return !exists;
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return false;
  }
  content = file.readAll();
  return file.error() == QFileDevice::NoError;
}

}  // namespace

bool IsMarkedHidden(const QString& path) {
  HiddenList list;
  if (!locate(path, list)) return false;
  QByteArray content;
  bool exists = false;
  return readAll(list.listPath, content, exists) && exists && listed(content, list.name);
}

namespace {

// Replaces the list with content atomically (owner and mode kept, a
// write-protected list refused); a folder without the owner's write
// permission is left untouched.
bool replaceList(const HiddenList& list, bool exists, const QByteArray& content) {
  const QByteArray folder = NativeFileName(QFileInfo(list.listPath).absolutePath());
  struct stat folderStat {};
  if (::stat(folder.constData(), &folderStat) != 0 || !(folderStat.st_mode & S_IWUSR) ||
      ::access(folder.constData(), W_OK) != 0) {
    return false;
  }
  return bool(safe_files::ReplaceFileAtomically(NativeFileName(list.listPath).toStdString(),
                                                std::string_view(content.constData(), size_t(content.size())),
                                                exists ? -1 : 0644));
}

}  // namespace

bool MarkHidden(const QString& path) {
  HiddenList list;
  if (!locate(path, list)) return false;
  QByteArray content;
  bool exists = false;
  if (!readAll(list.listPath, content, exists)) return false;
  if (exists && listed(content, list.name)) return true;
  if (!content.isEmpty() && !content.endsWith('\n')) content += '\n';
  content += list.name;
  content += '\n';
  return replaceList(list, exists, content);
}

bool UnmarkHidden(const QString& path) {
  HiddenList list;
  if (!locate(path, list)) return false;
  QByteArray content;
  bool exists = false;
  if (!readAll(list.listPath, content, exists)) return false;
  if (!exists || !listed(content, list.name)) return true;
  QByteArray kept;
  const QList<QByteArray> lines = content.split('\n');
  for (qsizetype i = 0; i < lines.size(); ++i) {
    QByteArray entry = lines[i];
    if (entry.endsWith('\r')) entry.chop(1);
    if (entry == list.name) continue;
    if (i + 1 == lines.size() && lines[i].isEmpty()) break;  // after the last line break
    kept += lines[i];
    kept += '\n';
  }
  return replaceList(list, exists, kept);
}
