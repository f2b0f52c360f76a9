/*
 * Turns the first argument into a folder to browse, or a photo to select within its folder,
 * resolving a relative path against currentDir; a name that is neither an existing folder nor a
 * regular file leaves Kind None.
 */
#include "app/core/command_line.h"

#include "app/core/photo_names.h"
#include "base/file_name_text.h"

#include <QDir>
#include <QFileInfo>

TCommandLineTarget ClassifyCommandLine(const QStringList& arguments, const QString& currentDir) {
  TCommandLineTarget target;
  if (arguments.isEmpty() || arguments.first().isEmpty()) return target;
  // cleanPath resolves "." and ".." by text, so "sub/../x.jpg" under /home gives /home/x.jpg.
  const QString full = QDir::cleanPath(QDir(currentDir).absoluteFilePath(arguments.first()));
  // By its bytes: QFileInfo finds no name that is no UTF-8.
  const QFileInfo info(full);
  if (IsFolderPath(full)) {
    target.Kind = TCommandLineKind::Folder;
    target.Folder = full;
  } else if (IsRegularFile(full)) {
    target.Folder = info.absolutePath();
    if (IsPhotoFileName(info.fileName())) {
      target.Kind = TCommandLineKind::File;
      target.File = full;
    } else {
      target.Kind = TCommandLineKind::Folder;
    }
  }
  return target;
}
