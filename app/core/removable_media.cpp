#include "app/core/removable_media.h"

#include "components/usb_notify.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

TRemovableMedia::TRemovableMedia(const QString& MountTablePath, const QString& SysBlockFolder)
    : FMountTablePath(MountTablePath), FSysBlockFolder(SysBlockFolder) {}

bool TRemovableMedia::IsRemovableSource(const QString& Source) const {
  if (!Source.startsWith(QLatin1String("/dev/"))) return false;
  // /dev/disk/by-label/... and the like lead to the device node itself.
  const QString resolved = QFileInfo(Source).canonicalFilePath();
  const QString name = QFileInfo(resolved.isEmpty() ? Source : resolved).fileName();
  if (name.isEmpty()) return false;
  // The rule of the camera's arrival, so that a folder on an SD card in a
  // reader slot counts as removable here as well.
  return IsRemovableBlockFolder(FSysBlockFolder + u'/' + name);
}

void TRemovableMedia::Reload() {
  FLoaded.start();
  FAllMounts.clear();
  FRemovable.clear();
  QFile table(FMountTablePath);
  if (!table.open(QIODevice::ReadOnly)) return;
  const QList<TMountEntry> entries = ParseMountInfo(table.read(16 * 1024 * 1024));
  QSet<QString> removable;
  for (const TMountEntry& e : entries) {
    const QString point = QDir::cleanPath(e.MountPoint);
    // A later mount on the same point hides the earlier one.
    FAllMounts.removeAll(point);
    removable.remove(point);
    FAllMounts << point;
    if (IsRemovableSource(e.Source)) removable.insert(point);
  }
  std::stable_sort(FAllMounts.begin(), FAllMounts.end(),
                   [](const QString& a, const QString& b) { return a.size() > b.size(); });
  for (const QString& point : FAllMounts)
    if (removable.contains(point)) FRemovable.prepend(point);
}

bool TRemovableMedia::Contains(const QString& Path) {
  if (!FLoaded.isValid() || FLoaded.elapsed() >= ReloadIntervalMs) Reload();
  if (FRemovable.isEmpty() || Path.isEmpty()) return false;
  const QString path = QDir::cleanPath(Path);
  for (const QString& point : FAllMounts) {
    const bool inside = path == point || point == QLatin1String("/") ||
                        (path.startsWith(point) && path.at(point.size()) == u'/');
    if (inside) return FRemovable.contains(point);
  }
  return false;
}
