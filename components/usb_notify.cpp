// The parsing half of the USB notifications: mount table lines, removable
// block devices in sysfs and kernel uevents. Needs no GUI; the watcher is in
// usb_watch.cpp.
#include "components/usb_notify.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace {

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

// The kernel writes blank, tab, newline and backslash in paths as \ooo.
QString DecodeMountField(const QByteArray& field) {
  QByteArray out;
  out.reserve(field.size());
  for (qsizetype i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && IsOctal(field[i + 1]) && IsOctal(field[i + 2]) &&
        IsOctal(field[i + 3])) {
      out.append(char(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0')));
      i += 3;
    } else {
      out.append(field[i]);
    }
  }
  return QString::fromUtf8(out);
}

}  // namespace

QList<TMountEntry> ParseMountInfo(const QByteArray& Text) {
  QList<TMountEntry> result;
  for (const QByteArray& line : Text.split('\n')) {
    const QList<QByteArray> fields = line.split(' ');
    // id parent major:minor root mount-point options [optional...] - fstype source super-options
    if (fields.size() < 10) continue;
    qsizetype separator = -1;
    for (qsizetype i = 6; i < fields.size(); ++i)
      if (fields[i] == "-") {
        separator = i;
        break;
      }
    if (separator < 0 || separator + 2 >= fields.size()) continue;
    bool ok = false;
    TMountEntry entry;
    entry.MountId = fields[0].toInt(&ok);
    if (!ok || entry.MountId < 0) continue;
    entry.Device = QString::fromLatin1(fields[2]);
    entry.Root = DecodeMountField(fields[3]);
    entry.MountPoint = DecodeMountField(fields[4]);
    entry.FsType = DecodeMountField(fields[separator + 1]);
    entry.Source = DecodeMountField(fields[separator + 2]);
    if (entry.MountPoint.isEmpty()) continue;
    result.append(entry);
  }
  return result;
}

namespace {

QString& sysfsRoot() {
  static QString root = QStringLiteral("/sys");
  return root;
}

QByteArray readSmallFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QByteArray();
  return f.read(64).trimmed();
}

// A block device's folder in sysfs (a disk or a partition, links resolved).
bool blockFolderIsRemovable(const QString& folder, int depth) {
  if (folder.isEmpty() || depth > 4) return false;
  // A USB device among the parents: a path component "usb1", "usb2" ...
  for (const QString& part : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts))
    if (part.size() > 3 && part.startsWith(QLatin1String("usb")) &&
        std::all_of(part.begin() + 3, part.end(), [](QChar c) { return c.isDigit(); }))
      return true;
  const QString disk = QFileInfo::exists(folder + QStringLiteral("/partition"))
                           ? QFileInfo(folder).absolutePath()
                           : folder;
  if (readSmallFile(disk + QStringLiteral("/removable")) == "1") return true;
  if (readSmallFile(disk + QStringLiteral("/device/type")) == "SD") return true;
  // A mapped device (an encrypted stick ...) counts by what lies beneath.
  const QDir slaves(disk + QStringLiteral("/slaves"));
  for (const QFileInfo& slave : slaves.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
    if (blockFolderIsRemovable(slave.canonicalFilePath(), depth + 1)) return true;
  return false;
}

}  // namespace

QString BlockDeviceSysfsRoot() { return sysfsRoot(); }
void SetBlockDeviceSysfsRoot(const QString& Root) { sysfsRoot() = Root.isEmpty() ? QStringLiteral("/sys") : Root; }

bool IsRemovableBlockDevice(const QString& MajorMinor) {
  // File systems without a block device (tmpfs, fuse ...) have numbers
  // that sysfs does not list.
  const qsizetype colon = MajorMinor.indexOf(QLatin1Char(':'));
  bool okMajor = false, okMinor = false;
  if (colon > 0) {
    MajorMinor.left(colon).toUInt(&okMajor);
    MajorMinor.mid(colon + 1).toUInt(&okMinor);
  }
  if (!okMajor || !okMinor) return false;
  const QFileInfo link(sysfsRoot() + QStringLiteral("/dev/block/") + MajorMinor);
  return blockFolderIsRemovable(link.canonicalFilePath(), 0);
}

bool IsRemovableBlockFolder(const QString& SysfsFolder) {
  return blockFolderIsRemovable(QFileInfo(SysfsFolder).canonicalFilePath(), 0);
}

bool IsVolumeMount(const TMountEntry& Entry) { return IsRemovableBlockDevice(Entry.Device); }

std::optional<TDeviceChange> DeviceChangeFromUEvent(const QByteArray& Datagram) {
  // udev's own re-broadcasts carry a binary header; only the kernel's plain form is read.
  if (Datagram.startsWith("libudev")) return std::nullopt;
  const QList<QByteArray> parts = Datagram.split('\0');
  if (parts.isEmpty() || !parts.first().contains('@')) return std::nullopt;
  QHash<QByteArray, QByteArray> values;
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const qsizetype eq = parts[i].indexOf('=');
    if (eq > 0) values.insert(parts[i].left(eq), parts[i].mid(eq + 1));
  }
  if (values.value("SUBSYSTEM") != "usb" || values.value("DEVTYPE") != "usb_device") return std::nullopt;
  const QByteArray action = values.value("ACTION");
  TDeviceChange change;
  change.DeviceType = DBT_DEVTYP_DEVICEINTERFACE;
  if (action == "add") change.EventCode = DBT_DEVICEARRIVAL;
  else if (action == "remove") change.EventCode = DBT_DEVICEREMOVECOMPLETE;
  else return std::nullopt;
  return change;
}
