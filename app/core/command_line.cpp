#include "app/core/command_line.h"

#include "app/core/photo_names.h"

#include <QDir>
#include <QFileInfo>

TCommandLineTarget ClassifyCommandLine(const QStringList& arguments, const QString& currentDir) {
  TCommandLineTarget target;
  if (arguments.isEmpty() || arguments.first().isEmpty()) return target;
  const QString full = QDir::cleanPath(QDir(currentDir).absoluteFilePath(arguments.first()));
  const QFileInfo info(full);
  if (info.isDir()) {
    target.Kind = TCommandLineKind::Folder;
    target.Folder = full;
  } else if (info.isFile()) {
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
