// GIO before Qt: its headers use words that Qt defines as macros.
#include <gio/gio.h>

#include "platform/launch/desktop_trash.h"

#include "base/file_name_text.h"
#include "base/safe_files.h"

#include <QFile>

#include <cerrno>

namespace {

// Maps GIO's I/O codes to errno so the wording matches other file errors; a volume without a trash
// gets its own line, and a null error, another domain or an unlisted code gets the generic one.
QString TrashErrorText(const GError* error) {
  auto text = [](int e) { return QString::fromStdString(safe_files::FileErrorText(e)); };
  if (!error || error->domain != G_IO_ERROR) return QStringLiteral("Der Papierkorb hat die Datei nicht angenommen");
  switch (error->code) {
    case G_IO_ERROR_NOT_FOUND: return text(ENOENT);
    case G_IO_ERROR_PERMISSION_DENIED: return text(EACCES);
    case G_IO_ERROR_NO_SPACE: return text(ENOSPC);
    case G_IO_ERROR_READ_ONLY: return text(EROFS);
    case G_IO_ERROR_BUSY: return text(EBUSY);
    case G_IO_ERROR_FILENAME_TOO_LONG: return text(ENAMETOOLONG);
    case G_IO_ERROR_NOT_SUPPORTED: return QStringLiteral("Auf diesem Datenträger gibt es keinen Papierkorb");
    default: return QStringLiteral("Der Papierkorb hat die Datei nicht angenommen");
  }
}

}  // namespace

// Error is written only when trashing fails and is left untouched on success; the GError is freed
// in either case.
bool MoveToTrash(const QString& File, QString* Error) {
  GFile* file = g_file_new_for_path(NativeFileName(File).constData());
  GError* error = nullptr;
  const gboolean trashed = g_file_trash(file, nullptr, &error);
  g_object_unref(file);
  if (!trashed && Error) *Error = TrashErrorText(error);
  if (error) g_error_free(error);
  return trashed;
}
