// Fixtures named by their bytes, for names that are no UTF-8: Qt's own
// file classes would spell such a name otherwise and miss the file.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "base/file_name_text.h"

namespace native_files {

// Text of a path whose bytes are given, e.g. Odd("/tmp/caf\xE9.jpg").
inline QString Odd(const QByteArray& Bytes) { return FileNameText(Bytes); }

inline bool MakeFolder(const QString& Path) { return ::mkdir(NativeFileName(Path).constData(), 0755) == 0; }

inline bool Write(const QString& Path, const QByteArray& Data) {
  const int fd = ::open(NativeFileName(Path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = ::write(fd, Data.constData(), size_t(Data.size())) == Data.size();
  return ::close(fd) == 0 && ok;
}

// The file's bytes, or "<missing>".
inline QByteArray Read(const QString& Path) {
  const int fd = ::open(NativeFileName(Path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "<missing>";
  QByteArray all;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) all.append(buffer, n);
  ::close(fd);
  return all;
}

// The folder's entries as bytes, sorted; "<missing>" alone when it cannot be read.
inline QByteArrayList Names(const QString& Folder) {
  QByteArrayList names;
  DIR* dir = ::opendir(NativeFileName(Folder).constData());
  if (!dir) return {"<missing>"};
  while (const dirent* e = ::readdir(dir))
    if (QByteArray(e->d_name) != "." && QByteArray(e->d_name) != "..") names << e->d_name;
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// Removes Path with all below it, a link as a link (QDir cannot, for names
// that are no UTF-8).
inline void RemoveTree(const QString& Path) {
  struct stat st {};
  if (::lstat(NativeFileName(Path).constData(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    ::chmod(NativeFileName(Path).constData(), 0755);
    for (const QByteArray& n : Names(Path)) RemoveTree(Path + "/" + FileNameText(n));
    ::rmdir(NativeFileName(Path).constData());
  } else {
    ::unlink(NativeFileName(Path).constData());
  }
}

}  // namespace native_files
