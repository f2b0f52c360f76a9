// The watcher half of the USB notifications: the mount table and the kernel's
// device events turned into events on the GUI thread, an exception from a
// handler shown in the error box. The parsing it relies on is in usb_notify.cpp.
#include "components/usb_notify.h"

#include "components/error_box.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QSet>
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>
#include "base/file_name_text.h"

namespace {

// Far above any real mount table; a runaway file is not read to the end.
constexpr qsizetype MaxMountTableSize = 16 * 1024 * 1024;
// Datagrams read per wake-up, so a burst of device events cannot stall the GUI.
constexpr int MaxUEventsPerWakeUp = 64;

QString MountKey(const TMountEntry& e) { return QString::number(e.MountId) + QLatin1Char('\n') + e.MountPoint; }

std::optional<QByteArray> ReadWholeFile(const QString& path) {
  const int fd = ::open(NativeFileName(path).constData(), O_RDONLY | O_CLOEXEC);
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
    FMountTableHandle = ::open(NativeFileName(FMountTablePath).constData(), O_RDONLY | O_CLOEXEC);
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
