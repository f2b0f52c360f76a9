// File names between Qt's text and the file system's bytes. Qt's own
// QFile::encodeName and decodeName take every name for UTF-8 and turn the
// bytes of any other ("caf\xe9.jpg") into U+FFFD, so such a file is listed
// but cannot be found again. These keep every byte (see FileNameText in
// safe_files.h); for UTF-8 names they give what Qt's give.
#pragma once

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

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

// Whether Path names a regular file (a link followed), found by its bytes.
inline bool IsRegularFile(const QString& Path) {
  struct stat st {};
  return ::stat(NativeFileName(Path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}
