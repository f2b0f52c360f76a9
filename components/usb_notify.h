// USB device and volume notifications. TkxUSB turns two sources into events
// on the GUI thread:
//  - volumes: the mount table (/proc/self/mountinfo, which the kernel marks
//    readable-with-priority on every mount change). A volume arrival is a new
//    mount of a removable medium, a removal is such a mount gone; the drive is
//    the mount point's path.
//  - USB devices: the kernel's device event broadcast (a netlink socket of
//    the uevent family), filtered to whole USB devices being added or removed.
// Both go through DeviceChange, which guards the handlers: an exception from a
// handler is shown once in the error box and goes no further.
//
// For tests the mount table can be any file; a regular file is watched with a
// QFileSystemWatcher, and CheckMountTable() re-reads it at once.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QFileSystemWatcher;
class QSocketNotifier;

// Event codes and device types of a device change, as the broadcasts name them.
enum : quint32 {
  DBT_DEVICEARRIVAL = 0x8000,
  DBT_DEVICEQUERYREMOVE = 0x8001,
  DBT_DEVICEREMOVEPENDING = 0x8003,
  DBT_DEVICEREMOVECOMPLETE = 0x8004,
};
enum : quint32 {
  DBT_DEVTYP_OEM = 0,
  DBT_DEVTYP_VOLUME = 2,
  DBT_DEVTYP_PORT = 3,
  DBT_DEVTYP_DEVICEINTERFACE = 5,
};

// One device change: the event code, the device type and, for volumes, the
// mount point.
struct TDeviceChange {
  quint32 EventCode = 0;
  quint32 DeviceType = 0;
  QString Drive;
};

// One line of the mount table.
struct TMountEntry {
  int MountId = -1;
  QString Device;      // "major:minor" of the mounted file system
  QString Root;        // the folder of the file system mounted here
  QString MountPoint;  // octal escapes (\040 for a blank) decoded
  QString FsType;
  QString Source;
};

// The lines of a mountinfo text; malformed lines are skipped.
QList<TMountEntry> ParseMountInfo(const QByteArray& Text);
// A volume: a mount of a removable or USB block device, as sysfs tells
// (SysfsRoot() + "/dev/block/<major:minor>"): a disk whose "removable" is 1,
// an SD card (mmc "type" SD), a disk with a USB device among its parents, or
// a device mapped onto one of these. Internal disks, network and user file
// systems are no volumes, wherever they are mounted.
bool IsVolumeMount(const TMountEntry& Entry);
bool IsRemovableBlockDevice(const QString& MajorMinor);
// The same rule for a block device's own sysfs folder (a disk or a partition,
// e.g. /sys/class/block/sdb1): the one answer for camera arrivals and for the
// folders that count as removable media.
bool IsRemovableBlockFolder(const QString& SysfsFolder);
// Where sysfs is read ("/sys"); tests point it at a tree of their own.
QString BlockDeviceSysfsRoot();
void SetBlockDeviceSysfsRoot(const QString& Root);
// The device change of one kernel uevent datagram ("action@devpath\0KEY=VALUE\0...")
// when it is a whole USB device added or removed, else nothing.
std::optional<TDeviceChange> DeviceChangeFromUEvent(const QByteArray& Datagram);

class TkxUSB : public QObject {
  Q_OBJECT

 public:
  // Nested, since the image library has its own global TNotifyEvent.
  using TNotifyEvent = std::function<void(QObject* Sender)>;
  using TkxUSBVolumeEvent = std::function<void(QObject* Sender, const QString& Drive)>;

  static QString DefaultMountTablePath() { return QStringLiteral("/proc/self/mountinfo"); }

  // Reads the mount table once (no event for what is mounted already) and
  // starts watching it; with ListenForUsbDevices also RegisterNotification.
  explicit TkxUSB(QObject* Owner = nullptr, const QString& MountTablePath = DefaultMountTablePath(),
                  bool ListenForUsbDevices = true);
  ~TkxUSB() override;

  // Opens the kernel's device event socket; true when it could be made. When
  // it cannot, the USB device events never fire; the volume events still do.
  bool RegisterNotification();
  bool Registered() const { return FNotifyHandle >= 0; }

  // Re-reads the mount table and raises removals, then arrivals, in table
  // order. A table that cannot be read changes nothing.
  void CheckMountTable();

  // Dispatches one device change with the exception guard (see above).
  void DeviceChange(const TDeviceChange& Msg);

  const QString& MountTablePath() const { return FMountTablePath; }

  // The events, read and written directly; each is raised only when assigned.
  TNotifyEvent OnUSBArrival;
  TNotifyEvent OnUSBRemove;
  TkxUSBVolumeEvent OnUSBVolumeArrival;
  TkxUSBVolumeEvent OnUSBVolumeRemove;

 protected:
  // Raises the event that belongs to Msg; a descendant may override it.
  virtual void WMDeviceChange(const TDeviceChange& Msg);

 private:
  void WatchMountTable();
  std::optional<QList<TMountEntry>> ReadVolumes() const;
  void ReadUEvents();

  QString FMountTablePath;
  int FMountTableHandle = -1;  // kept open only for the kernel's change signal
  QSocketNotifier* FMountNotifier = nullptr;
  QFileSystemWatcher* FMountWatcher = nullptr;
  std::optional<QList<TMountEntry>> FVolumes;  // nothing until the table was read once
  int FNotifyHandle = -1;
  QSocketNotifier* FNotifyNotifier = nullptr;
};
