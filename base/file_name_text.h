// File names between Qt's text and the file system's bytes. Qt's own
// QFile::encodeName and decodeName take every name for UTF-8 and turn the
// bytes of any other ("caf\xe9.jpg") into U+FFFD, so such a file is listed
// but cannot be found again. These keep every byte (see FileNameText in
// safe_files.h); for UTF-8 names they give what Qt's give.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "base/safe_files.h"

inline QString FileNameText(const QByteArray& Native) {
  return QString::fromStdU16String(safe_files::FileNameText(std::string_view(Native.constData(), size_t(Native.size()))));
}

inline QString FileNameText(const char* Native) { return FileNameText(QByteArray(Native)); }

inline QByteArray NativeFileName(const QString& Name) {
  const std::string bytes =
      safe_files::FileNameBytes(std::u16string_view(reinterpret_cast<const char16_t*>(Name.utf16()), size_t(Name.size())));
  return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

inline std::string NativePath(const QString& Name) {
  return safe_files::FileNameBytes(
      std::u16string_view(reinterpret_cast<const char16_t*>(Name.utf16()), size_t(Name.size())));
}

// Whether Name holds a stand-in for a byte of no UTF-8 sequence (a lone
// U+DC80..U+DCFF), so that its bytes are no UTF-8 text.
inline bool HasStrayBytes(const QString& Name) {
  const char16_t* u = reinterpret_cast<const char16_t*>(Name.utf16());
  for (qsizetype i = 0; i < Name.size(); ++i) {
    if (u[i] >= 0xD800 && u[i] <= 0xDBFF && i + 1 < Name.size() && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
      ++i;  // a pair: one character beyond the first plane
    } else if (u[i] >= 0xDC80 && u[i] <= 0xDCFF) {
      return true;
    }
  }
  return false;
}

// Whether Path names a regular file (a link followed), found by its bytes.
inline bool IsRegularFile(const QString& Path) {
  struct stat st {};
  return ::stat(NativeFileName(Path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// Whether anything is found at Path by its bytes (a link followed).
inline bool PathExists(const QString& Path) {
  struct stat st {};
  return ::stat(NativeFileName(Path).constData(), &st) == 0;
}

// Whether Path names a folder (a link followed), found by its bytes.
inline bool IsFolderPath(const QString& Path) {
  struct stat st {};
  return ::stat(NativeFileName(Path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The size of the file at Path (a link followed), found by its bytes; -1
// when nothing is there.
inline qint64 FileSizeOf(const QString& Path) {
  struct stat st {};
  return ::stat(NativeFileName(Path).constData(), &st) == 0 ? qint64(st.st_size) : -1;
}

// Path with every link and "." or ".." resolved, found by its bytes; empty
// when it does not exist.
inline QString CanonicalPath(const QString& Path) {
  char resolved[PATH_MAX];
  return ::realpath(NativeFileName(Path).constData(), resolved) ? FileNameText(resolved) : QString();
}

// The whole file at Path (a link followed), opened by its bytes. False with
// errno set when it cannot be opened or read to its end.
inline bool ReadFileBytes(const QString& Path, QByteArray& Content) {
  Content.clear();
  const int fd = ::open(NativeFileName(Path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      errno = error;
      return false;
    }
    Content.append(buffer, qsizetype(n));
  }
  ::close(fd);
  return true;
}

enum class TFolderEntryKind {
  Any,      // every entry
  Files,    // regular files, a link followed
  Folders,  // folders, a link followed
};

// The entries of Folder ("." and ".." left out), each as FileNameText of
// its bytes, in the order the system lists them; empty when the folder
// cannot be read. QDir gives a name of other bytes than UTF-8 as text that
// names no file.
inline QStringList FolderEntryNames(const QString& Folder, TFolderEntryKind Kind = TFolderEntryKind::Any) {
  QStringList names;
  DIR* dir = ::opendir(NativeFileName(Folder).constData());
  if (!dir) return names;
  while (const dirent* e = ::readdir(dir)) {
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
    if (Kind != TFolderEntryKind::Any) {
      const unsigned char want = Kind == TFolderEntryKind::Files ? DT_REG : DT_DIR;
      if (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) {
        if (e->d_type != want) continue;
      } else {
        struct stat st {};
        if (::fstatat(::dirfd(dir), n, &st, 0) != 0) continue;
        if (Kind == TFolderEntryKind::Files ? !S_ISREG(st.st_mode) : !S_ISDIR(st.st_mode)) continue;
      }
    }
    names << FileNameText(n);
  }
  ::closedir(dir);
  return names;
}
