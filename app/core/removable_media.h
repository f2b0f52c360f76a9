// Which folders lie on removable media: mounts of block devices that the USB
// notifications count as volumes (IsRemovableBlockFolder: a removable disk, an
// SD card, a disk on USB), read from the mount table they read.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

class TRemovableMedia {
 public:
  // The system's tables by default; tests give files and folders of their own.
  explicit TRemovableMedia(const QString& MountTablePath = QStringLiteral("/proc/self/mountinfo"),
                           const QString& SysBlockFolder = QStringLiteral("/sys/class/block"));

  // True when Path lies on such a mount (the innermost mount holding it
  // counts). The table is read again at most every ReloadIntervalMs, so that
  // painting a tree costs no file reads.
  bool Contains(const QString& Path);
  // Reads the mount table now.
  void Reload();
  // The mount points found at the last read, innermost last.
  const QStringList& MountPoints() const { return FRemovable; }

  static constexpr int ReloadIntervalMs = 2000;

 private:
  bool IsRemovableSource(const QString& Source) const;

  QString FMountTablePath;
  QString FSysBlockFolder;
  QStringList FAllMounts;   // every mount point, longest first
  QStringList FRemovable;   // the removable ones among them
  QElapsedTimer FLoaded;
};
