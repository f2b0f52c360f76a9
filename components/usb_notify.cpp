#include "usb_notify.h"

#include "error_box.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QDir>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Far above any real mount table; a runaway file is not read to the end.
constexpr qsizetype MaxMountTableSize = 16 * 1024 * 1024;
// Datagrams read per wake-up, so a burst of device events cannot stall the GUI.
constexpr int MaxUEventsPerWakeUp = 64;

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

QString MountKey(const TMountEntry& e) { return QString::number(e.MountId) + QLatin1Char('\n') + e.MountPoint; }

std::optional<QByteArray> ReadWholeFile(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  QByteArray text;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buffer, n);
    if (text.size() > MaxMountTableSize) {
      ::close(fd);
      return std::nullopt;
    }
  }
  ::close(fd);
  return text;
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

TkxUSB::TkxUSB(QObject* Owner, const QString& MountTablePath, bool ListenForUsbDevices)
    : QObject(Owner), FMountTablePath(MountTablePath) {
  FVolumes = ReadVolumes();
  WatchMountTable();
  if (ListenForUsbDevices) RegisterNotification();
}

TkxUSB::~TkxUSB() {
  // The notifiers go before their handles are closed.
  delete FNotifyNotifier;
  FNotifyNotifier = nullptr;
  if (FNotifyHandle >= 0) ::close(FNotifyHandle);
  delete FMountNotifier;
  FMountNotifier = nullptr;
  if (FMountTableHandle >= 0) ::close(FMountTableHandle);
  delete FMountWatcher;
  FMountWatcher = nullptr;
}

void TkxUSB::WatchMountTable() {
  if (FMountTablePath.startsWith(QLatin1String("/proc/"))) {
    // The kernel marks the mount table with POLLPRI after every mount change.
    FMountTableHandle = ::open(QFile::encodeName(FMountTablePath).constData(), O_RDONLY | O_CLOEXEC);
    if (FMountTableHandle >= 0) {
      FMountNotifier = new QSocketNotifier(FMountTableHandle, QSocketNotifier::Exception, this);
      connect(FMountNotifier, &QSocketNotifier::activated, this, [this] { CheckMountTable(); });
    }
    return;
  }
  // A plain file raises no such signal; its changes are seen by the file
  // watcher, and the folder is watched too, for a file replaced by a rename.
  FMountWatcher = new QFileSystemWatcher(this);
  auto rewatch = [this] {
    if (!FMountWatcher->files().contains(FMountTablePath) && QFileInfo::exists(FMountTablePath))
      FMountWatcher->addPath(FMountTablePath);
    CheckMountTable();
  };
  connect(FMountWatcher, &QFileSystemWatcher::fileChanged, this, rewatch);
  connect(FMountWatcher, &QFileSystemWatcher::directoryChanged, this, rewatch);
  if (QFileInfo::exists(FMountTablePath)) FMountWatcher->addPath(FMountTablePath);
  const QString folder = QFileInfo(FMountTablePath).absolutePath();
  if (QFileInfo(folder).isDir()) FMountWatcher->addPath(folder);
}

std::optional<QList<TMountEntry>> TkxUSB::ReadVolumes() const {
  const std::optional<QByteArray> text = ReadWholeFile(FMountTablePath);
  if (!text) return std::nullopt;
  QList<TMountEntry> volumes;
  for (const TMountEntry& e : ParseMountInfo(*text))
    if (IsVolumeMount(e)) volumes.append(e);
  return volumes;
}

void TkxUSB::CheckMountTable() {
  std::optional<QList<TMountEntry>> now = ReadVolumes();
  if (!now) return;
  if (!FVolumes) {  // the first readable table is the starting point, not news
    FVolumes = std::move(now);
    return;
  }
  const QList<TMountEntry> before = *FVolumes;
  // Taken over before any handler runs: a handler that waits in a dialog lets
  // this run again, and that run must compare with the new table.
  FVolumes = now;
  QSet<QString> beforeKeys, nowKeys;
  for (const TMountEntry& e : before) beforeKeys.insert(MountKey(e));
  for (const TMountEntry& e : *now) nowKeys.insert(MountKey(e));
  QList<TDeviceChange> changes;
  for (const TMountEntry& e : before)
    if (!nowKeys.contains(MountKey(e))) changes.append({DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_VOLUME, e.MountPoint});
  for (const TMountEntry& e : *now)
    if (!beforeKeys.contains(MountKey(e))) changes.append({DBT_DEVICEARRIVAL, DBT_DEVTYP_VOLUME, e.MountPoint});
  QPointer<TkxUSB> alive(this);
  for (const TDeviceChange& change : changes) {
    DeviceChange(change);
    if (!alive) return;  // a handler destroyed the component
  }
}

bool TkxUSB::RegisterNotification() {
  if (FNotifyHandle >= 0) return true;
  const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT);
  if (fd < 0) return false;
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = 1;  // the kernel's own broadcasts
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return false;
  }
  FNotifyHandle = fd;
  FNotifyNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(FNotifyNotifier, &QSocketNotifier::activated, this, [this] { ReadUEvents(); });
  return true;
}

void TkxUSB::ReadUEvents() {
  QPointer<TkxUSB> alive(this);
  char buffer[16384];
  for (int count = 0; count < MaxUEventsPerWakeUp && alive && FNotifyHandle >= 0; ++count) {
    sockaddr_nl sender{};
    iovec io{buffer, sizeof buffer};
    msghdr message{};
    message.msg_name = &sender;
    message.msg_namelen = sizeof sender;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    const ssize_t n = ::recvmsg(FNotifyHandle, &message, MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // EAGAIN: all read; ENOBUFS: events were lost, the next ones still come
    }
    // Only the kernel (port 0) speaks here; a cut-off datagram is not trusted.
    if (sender.nl_pid != 0 || (message.msg_flags & MSG_TRUNC)) continue;
    if (std::optional<TDeviceChange> change = DeviceChangeFromUEvent(QByteArray(buffer, n))) DeviceChange(*change);
  }
}

void TkxUSB::DeviceChange(const TDeviceChange& Msg) {
  // No exception reaches the event loop; the component keeps working.
  RunShowingErrors([&] { WMDeviceChange(Msg); });
}

void TkxUSB::WMDeviceChange(const TDeviceChange& Msg) {
  // Copies, so that a handler may reassign its own event while it runs.
  if (Msg.EventCode == DBT_DEVICEARRIVAL) {
    if (Msg.DeviceType == DBT_DEVTYP_VOLUME && OnUSBVolumeArrival) {
      TkxUSBVolumeEvent handler = OnUSBVolumeArrival;
      handler(this, Msg.Drive);
    } else if (Msg.DeviceType == DBT_DEVTYP_DEVICEINTERFACE && OnUSBArrival) {
      TNotifyEvent handler = OnUSBArrival;
      handler(this);
    }
  } else if (Msg.EventCode == DBT_DEVICEREMOVECOMPLETE) {
    if (Msg.DeviceType == DBT_DEVTYP_VOLUME && OnUSBVolumeRemove) {
      TkxUSBVolumeEvent handler = OnUSBVolumeRemove;
      handler(this, Msg.Drive);
    } else if (Msg.DeviceType == DBT_DEVTYP_DEVICEINTERFACE && OnUSBRemove) {
      TNotifyEvent handler = OnUSBRemove;
      handler(this);
    }
  }
}
