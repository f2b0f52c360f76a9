#include "core/main_services.h"

#include "core/helpers.h"
#include "kl_utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <exception>

const std::array<QString, 5>& PhotoExtensions() {
  // The table is built once, on the first call.
  static const std::array<QString, 5> table = {
      QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png"),
      QStringLiteral(".bmp"), QStringLiteral(".pcx")};
  return table;
}

QString FileExtensionOf(const QString& name) {
  // Only the part after the last "/" counts, so "a.b/c" has no extension and "x/Foto.JPG" gives
  // ".JPG"; a dot-file "x/.profile" gives ".profile".
  const QString bare = name.mid(name.lastIndexOf(u'/') + 1);
  const qsizetype dot = bare.lastIndexOf(u'.');
  return dot < 0 ? QString() : bare.mid(dot);
}

bool IsPhotoFileName(const QString& name) {
  // Lower-casing before the comparison lets ".JPG" and ".Png" match.
  const QString ext = FileExtensionOf(name).toLower();
  if (ext.isEmpty()) return false;
  for (const QString& entry : PhotoExtensions())
    if (ext == entry) return true;
  return false;
}

bool PhotoListFilter(const QString& name, bool isFolder) { return !isFolder && IsPhotoFileName(name); }

QString FileCountText(int Count) {
  return QString::number(Count) + (Count == 1 ? QStringLiteral(" Datei") : QStringLiteral(" Dateien"));
}

QString FolderUnreadableText(const QString& Folder) {
  return QStringLiteral("Auf das Verzeichnis ") + Folder + QStringLiteral(" kann nicht zugegriffen werden.");
}

QString GetExecutableFolder() {
  // Without an application object the current folder stands in.
  if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
  return QDir::currentPath();
}

QString GetTempFolder() {
  try {
    // PrivateTempFolder throws when the folder cannot be had; the executable's folder is then
    // returned instead.
    return QString::fromStdString(PrivateTempFolder());
  } catch (const std::exception&) {
    return GetExecutableFolder();
  }
}

static bool IsExistingFolder(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

QString GetPictureFolder() {
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (IsExistingFolder(pictures)) return QDir::cleanPath(pictures);
  const QString home = QDir::homePath();
  if (IsExistingFolder(home)) return QDir::cleanPath(home);
  return GetExecutableFolder();
}

QString GetSendToFolder() {
  QString data = qEnvironmentVariable("XDG_DATA_HOME");
  // Computed as MailSendToFolderPath does, but an absent folder gives an empty string.
  if (data.isEmpty() || !QDir::isAbsolutePath(data)) data = QDir::homePath() + QStringLiteral("/.local/share");
  const QString folder = QDir::cleanPath(data + QStringLiteral("/norbel/SendTo"));
  return IsExistingFolder(folder) ? folder : QString();
}

int DeleteTempMailCopiesIn(const QString& folder) {
  if (!IsExistingFolder(folder)) return 0;
  int deleted = 0;
  const QFileInfoList entries =
      QDir(folder).entryInfoList({QStringLiteral("PXL*")}, QDir::Files | QDir::System | QDir::CaseSensitive);
  for (const QFileInfo& info : entries) {
    if (!info.fileName().startsWith(QStringLiteral("PXL"))) continue;
    // A link is removed itself; its target is never made writable or touched.
    const bool gone = info.isSymLink() ? QFile::remove(info.filePath()) : ForceDeleteFile(info.filePath());
    if (gone) ++deleted;
  }
  return deleted;
}

void DeleteTempMailCopies() {
  try {
    DeleteTempMailCopiesIn(QString::fromStdString(PrivateTempFolder()));
  } catch (const std::exception&) {
    // Without our own folder there is nothing of ours to remove.
  }
}

void SplitToolEntry(const QString& entry, QString& title, QString& command, QString& parameters) {
  QString rest = entry;
  // "Edit|gimp|%f" gives title "Edit", command "gimp" and parameters "%f"; parts that are missing
  // stay empty.
  title = CutToken(rest, u'|');
  command = CutToken(rest, u'|');
  parameters = CutToken(rest, u'|');  // a third "|" ends the parameters
}

TToolEntry SplitToolEntry(const QString& entry) {
  TToolEntry result;
  SplitToolEntry(entry, result.Title, result.Command, result.Parameters);
  return result;
}

TCommandLineTarget ClassifyCommandLine(const QStringList& arguments, const QString& currentDir) {
  TCommandLineTarget target;
  // A missing or empty first argument leaves the kind None.
  if (arguments.isEmpty() || arguments.first().isEmpty()) return target;
  // A relative argument resolves against currentDir, and cleanPath removes "." and ".." parts.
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
      // A file that is no photo still gives its folder to browse to; a path that names nothing
      // existing stays None.
      target.Kind = TCommandLineKind::Folder;
    }
  }
  return target;
}
