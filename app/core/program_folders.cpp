#include "app/core/program_folders.h"

#include "components/kl_utils.h"
#include "imaging/core/helpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <exception>

QString GetExecutableFolder() {
  if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
  return QDir::currentPath();
}

QString GetTempFolder() {
  try {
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
