/*
 * Tests TkxUSB's mount-table watching, its device-change dispatch and its uevent parsing, using a
 * fake sysfs tree and a temporary mountinfo file. FakeSysfs builds block-device folders and
 * dev/block links in a temporary directory and points the component's lookups at that tree for its
 * lifetime, so IsVolumeMount decides against known markers. MountTableTest rewrites a mountinfo
 * file whose path is handed to the component, and Listen turns each of the four handlers into a
 * string in one ordered list. The tests compare those lists across successive table reads,
 * unreadable tables, throwing or reentrant handlers, file replacement and real kernel mounts.
 */
#include "components/usb_notify.h"

#include "components/dialog_seam.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <memory>
#include <sched.h>
#include <stdexcept>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// The root, /proc and /run mounts: 259:2 is an internal NVMe disk in the fake tree, and 0:5 and
// 0:25 have no dev/block link at all, so a table made of kBase alone holds no volume.
const QByteArray kBase =
    "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
    "25 22 0:5 / /proc rw,nosuid shared:12 - proc proc rw\n"
    "30 22 0:25 / /run rw,nosuid shared:5 - tmpfs tmpfs rw,size=10%\n";
// A camera on USB, an SD card in a reader slot, and mounts that are no
// volumes: a portal, a snap, a phone through a user file system, an
// internal disk under /media.
const QByteArray kCamera =
    "101 30 8:17 / /media/anna/NIKON\\040D70 rw,nosuid shared:200 - vfat /dev/sdb1 rw,uid=1000\n"
    "102 22 179:1 / /mnt/karte rw - vfat /dev/mmcblk0p1 rw\n"
    "103 30 0:60 / /run/user/1000/doc rw - fuse.portal portal rw\n"
    "104 22 7:3 / /snap/core/1 ro shared:7 master:2 - squashfs /dev/loop3 ro\n"
    "105 22 0:70 / /run/media/bob/CAM rw - fuse.jmtpfs jmtpfs rw\n"
    "107 30 8:1 / /media/anna/Daten rw - ext4 /dev/sda1 rw\n";

// A sysfs tree of block devices in a folder of its own: dev/block/M:m links
// to the device folders as the kernel lays them out.
class FakeSysfs {
 public:
  // Kind picks the markers Add writes: Usb adds none of its own (the disk path passed for it runs
  // under a usb2 folder), RemovableFlag sets removable to 1, SdCard writes device/type SD,
  // MappedOnUsb gets a slaves link to sdb1, and Internal gets none of these.
  enum Kind { Usb, RemovableFlag, SdCard, Internal, MappedOnUsb };
  // Registers every device number the tests use, then hands the temporary root to
  // SetBlockDeviceSysfsRoot; the destructor hands it a null QString again, so each FakeSysfs must
  // end before another test relies on its own.
  FakeSysfs() {
    EXPECT_TRUE(FDir.isValid());
    QDir().mkpath(FDir.filePath("dev/block"));
    // 8:17 is partition sdb1 behind the usb2 controller, the device of kCamera's first mount and
    // the target of dm-0's slave link.
    Add("8:17", "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb", "sdb1", Usb);
    Add("8:33", "pci0000:00/0000:00:1d.0/host7/target7:0:0/7:0:0:0/block/sdc", "sdc1", RemovableFlag);
    Add("179:1", "platform/sdhci/mmc_host/mmc0/mmc0:0001/block/mmcblk0", "mmcblk0p1", SdCard);
    // An mmcblk disk of Kind Internal, so Add writes device/type MMC for it, the built-in case the
    // volume test expects to be refused.
    Add("179:9", "platform/emmc/mmc_host/mmc1/mmc1:0001/block/mmcblk1", "mmcblk1p1", Internal);
    Add("8:1", "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda", "sda1", Internal);
    Add("259:2", "pci0000:00/0000:00:1b.0/nvme/nvme0/nvme0n1", "nvme0n1p2", Internal);
    // Loop and device-mapper disks get no partition folder, so their dev/block links point at the
    // disk folder itself.
    Add("7:3", "virtual/block/loop3", "", Internal);
    Add("254:0", "virtual/block/dm-0", "", MappedOnUsb);
    SetBlockDeviceSysfsRoot(FDir.path());
  }
  ~FakeSysfs() { SetBlockDeviceSysfsRoot(QString()); }
  // Makes the disk folder and, for a non-empty partition name, a child folder with a partition
  // file; the dev/block/major:minor link then targets the partition folder, else the disk. Every
  // disk gets a removable file, holding 1 only for RemovableFlag.
  void Add(const char* majorMinor, const char* disk, const char* partition, Kind kind) {
    const QString diskPath = FDir.filePath(QStringLiteral("devices/") + disk);
    QString target = diskPath;
    QDir().mkpath(diskPath);
    if (*partition) {
      target = diskPath + '/' + partition;
      QDir().mkpath(target);
      Put(target + "/partition", "1");
    }
    Put(diskPath + "/removable", kind == RemovableFlag ? "1" : "0");
    // Any mmcblk disk gets a device/type file, so the Kind alone tells an SD card (SD) from
    // built-in eMMC (MMC).
    if (kind == SdCard || QString(disk).contains("mmcblk")) {
      QDir().mkpath(diskPath + "/device");
      Put(diskPath + "/device/type", kind == SdCard ? "SD" : "MMC");
    }
    if (kind == MappedOnUsb) {
      QDir().mkpath(diskPath + "/slaves");
      // Points at the sdb1 folder that the 8:17 call creates, so dm-0 leads through slaves to a
      // partition on the USB path.
      QFile::link(FDir.filePath("devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb/sdb1"),
                  diskPath + "/slaves/sdb1");
    }
    // Named major:minor, the form a mount entry's Device field takes from the third mountinfo
    // column (checked for 8:17 at the end of the volume test).
    EXPECT_TRUE(QFile::link(target, FDir.filePath(QStringLiteral("dev/block/") + majorMinor)));
  }
  // Writes the text with a trailing newline; a failed open ends only Put, since ASSERT returns
  // from the current void function.
  static void Put(const QString& file, const char* text) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(text) + "\n");
  }
  QString Root() const { return FDir.path(); }

 private:
  QTemporaryDir FDir;
};

struct Recorded {
  QStringList events;  // "+drive", "-drive", "usb+", "usb-"
};

// Replaces all four handlers; each captures r by reference, so r must outlive every event raised
// through usb.
void Listen(TkxUSB& usb, Recorded& r) {
  usb.OnUSBVolumeArrival = [&r](QObject*, const QString& drive) { r.events << "+" + drive; };
  usb.OnUSBVolumeRemove = [&r](QObject*, const QString& drive) { r.events << "-" + drive; };
  usb.OnUSBArrival = [&r](QObject*) { r.events << "usb+"; };
  usb.OnUSBRemove = [&r](QObject*) { r.events << "usb-"; };
}

// Each test starts from a mountinfo holding only kBase, and the member FakeSysfs is built before
// SetUp runs, so its lookups are in place before any component reads a table.
class MountTableTest : public ::testing::Test {
 protected:
  FakeSysfs sysfs;
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    path = tmp.filePath(QStringLiteral("mountinfo"));
    Write(kBase);
  }
  // Truncates first, so a shorter table fully replaces a longer one.
  void Write(const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(text), text.size());
  }

  QTemporaryDir tmp;
  QString path;
};

// Of seven lines only two become entries: a line without the lone dash separator, with a
// non-numeric mount id, with nothing after the file system type, or with no fields at all is
// dropped whole. The octal escapes 040 and 134 in the mount point become a space and a backslash.
TEST(MountInfo, ParsesFieldsEscapesAndSkipsBrokenLines) {
  const QList<TMountEntry> entries = ParseMountInfo(
      "36 35 98:0 /sub /mnt/a\\040b\\134c rw,noatime master:1 - ext3 /dev/sda1 rw,errors=continue\n"
      "37 35 98:1 / /x rw - vfat /dev/sdc1 rw\n"  // no optional fields
      "not a line\n"
      "38 35 98:2 / /y rw shared:3 ext4 /dev/sdd1 rw\n"  // no separator
      "x 35 98:3 / /z rw - ext4 /dev/sde1 rw\n"          // no mount id
      "39 35 98:4 / /w rw - ext4\n"                      // no source
      "\n");
  ASSERT_EQ(entries.size(), 2);
  EXPECT_EQ(entries[0].MountId, 36);
  EXPECT_EQ(entries[0].Root, "/sub");
  EXPECT_EQ(entries[0].MountPoint, "/mnt/a b\\c");
  EXPECT_EQ(entries[0].FsType, "ext3");
  EXPECT_EQ(entries[0].Source, "/dev/sda1");
  EXPECT_EQ(entries[1].MountPoint, "/x");
  EXPECT_EQ(entries[1].Source, "/dev/sdc1");
}

// A mount is a volume when its device link leads under a USB path, has removable 1, has SD type,
// or is a mapped device whose slave is on USB; internal disks under any mount point, eMMC, numbers
// without a link, and empty or malformed device strings are not.
TEST(MountInfo, OnlyRemovableAndUsbBlockDevicesCountAsVolumes) {
  FakeSysfs sysfs;
  struct Case {
    const char* device;
    const char* mountPoint;
    bool volume;
  } cases[] = {
      {"8:17", "/mnt/stick", true},        // a disk behind a USB device
      {"8:33", "/mnt/reader", true},       // removable is 1
      {"179:1", "/mnt/card", true},        // an SD card
      {"254:0", "/media/anna/Safe", true}, // mapped onto a USB disk
      {"8:1", "/media/anna/Daten", false}, // an internal disk, even under /media
      {"179:9", "/mnt/emmc", false},       // built-in eMMC
      {"259:2", "/", false},
      {"7:3", "/snap/core/1", false},
      {"0:70", "/run/media/bob/Phone", false},  // no block device at all
      {"8:99", "/mnt/x", false},                // unknown to sysfs
      {"", "/mnt/y", false},
      {"x:1", "/mnt/z", false},
  };
  for (const Case& c : cases) {
    TMountEntry e;
    e.Device = QString::fromUtf8(c.device);
    e.MountPoint = QString::fromUtf8(c.mountPoint);
    // The streamed device and mount point name the case that failed.
    EXPECT_EQ(IsVolumeMount(e), c.volume) << c.device << " " << c.mountPoint;
  }
  EXPECT_EQ(ParseMountInfo(kCamera).first().Device, "8:17");
}

// The first table read is the baseline, so the ALT mount present then is never announced; only
// later differences raise events.
TEST_F(MountTableTest, ArrivalsAndRemovalsCarryTheMountPoint) {
  Write(kBase + "90 22 8:33 / /media/anna/ALT rw - vfat /dev/sdc1 rw\n");
  TkxUSB usb(nullptr, path, false);
  Recorded r;
  Listen(usb, r);
  EXPECT_EQ(usb.MountTablePath(), path);
  usb.CheckMountTable();
  EXPECT_TRUE(r.events.isEmpty()) << "what was mounted at the start is no news";

  Write(kBase + kCamera);
  usb.CheckMountTable();
  // Removals are reported before arrivals; of kCamera's six mounts only 8:17 and 179:1 are
  // volumes, so the portal, the loop snap, the 0:70 fuse mount and the internal sda1 raise
  // nothing.
  EXPECT_EQ(r.events, (QStringList{"-/media/anna/ALT", "+/media/anna/NIKON D70", "+/mnt/karte"}));

  r.events.clear();
  usb.CheckMountTable();
  EXPECT_TRUE(r.events.isEmpty());

  // Unmounted, and the same mount point mounted again under a new mount id.
  Write(kBase + "102 22 179:1 / /mnt/karte rw - vfat /dev/mmcblk0p1 rw\n"
                "106 30 8:17 / /media/anna/NIKON\\040D70 rw - vfat /dev/sdb1 rw\n");
  usb.CheckMountTable();
  // Mount 101 gone and 106 present at the same mount point give a removal and an arrival, so
  // entries are told apart by mount id, not by mount point alone.
  EXPECT_EQ(r.events, (QStringList{"-/media/anna/NIKON D70", "+/media/anna/NIKON D70"}));
}

// A failed read keeps the last known set; the next readable table is compared with that set, and
// matching it raises nothing.
TEST_F(MountTableTest, AnUnreadableTableChangesNothing) {
  Write(kBase + kCamera);
  TkxUSB usb(nullptr, path, false);
  Recorded r;
  Listen(usb, r);
  ASSERT_TRUE(QFile::remove(path));
  usb.CheckMountTable();
  EXPECT_TRUE(r.events.isEmpty()) << "a table that cannot be read is not an unmount of everything";
  Write(kBase + kCamera);
  usb.CheckMountTable();
  EXPECT_TRUE(r.events.isEmpty());

  // Missing at the start: the first table read is the starting point.
  const QString missing = tmp.filePath(QStringLiteral("later"));
  TkxUSB late(nullptr, missing, false);
  Listen(late, r);
  late.CheckMountTable();
  QFile::copy(path, missing);
  late.CheckMountTable();
  EXPECT_TRUE(r.events.isEmpty());
  QFile f(missing);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(kBase);
  f.close();
  late.CheckMountTable();
  // The first readable table became the baseline without events, so truncating the file to kBase
  // now removes both volumes it held.
  EXPECT_EQ(r.events, (QStringList{"-/media/anna/NIKON D70", "-/mnt/karte"}));
}

// Only arrival and remove-complete codes with volume or device-interface type reach a handler;
// volume events pass the Drive string, interface events pass none. Port, OEM, query-remove and
// remove-pending events raise nothing.
TEST(DeviceChangeDispatch, EachBroadcastRaisesOnlyItsOwnAssignedEvent) {
  struct Case {
    quint32 code, type;
    QStringList expected;
  } cases[] = {
      {DBT_DEVICEARRIVAL, DBT_DEVTYP_VOLUME, {"+/media/x"}},
      {DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_VOLUME, {"-/media/x"}},
      {DBT_DEVICEARRIVAL, DBT_DEVTYP_DEVICEINTERFACE, {"usb+"}},
      {DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_DEVICEINTERFACE, {"usb-"}},
      {DBT_DEVICEARRIVAL, DBT_DEVTYP_PORT, {}},
      {DBT_DEVICEARRIVAL, DBT_DEVTYP_OEM, {}},
      {DBT_DEVICEQUERYREMOVE, DBT_DEVTYP_VOLUME, {}},
      {DBT_DEVICEREMOVEPENDING, DBT_DEVTYP_DEVICEINTERFACE, {}},
  };
  // A path that does not exist makes every table read fail, so only the DeviceChange calls below
  // raise events.
  TkxUSB usb(nullptr, QStringLiteral("/nonexistent/mountinfo"), false);
  Recorded r;
  Listen(usb, r);
  for (const Case& c : cases) {
    r.events.clear();
    usb.DeviceChange({c.code, c.type, QStringLiteral("/media/x")});
    // std::hex prints the failing code and type in hex.
    EXPECT_EQ(r.events, c.expected) << std::hex << c.code << " " << c.type;
  }
  // With only the removal handler, an arrival raises nothing and a removal still does.
  usb.OnUSBVolumeArrival = nullptr;
  usb.OnUSBArrival = nullptr;
  r.events.clear();
  usb.DeviceChange({DBT_DEVICEARRIVAL, DBT_DEVTYP_VOLUME, QStringLiteral("/media/x")});
  usb.DeviceChange({DBT_DEVICEARRIVAL, DBT_DEVTYP_DEVICEINTERFACE, {}});
  usb.DeviceChange({DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_DEVICEINTERFACE, {}});
  usb.DeviceChange({DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_VOLUME, QStringLiteral("/media/x")});
  // Null handlers are skipped rather than called, and the two removals still arrive in the order
  // sent.
  EXPECT_EQ(r.events, (QStringList{"usb-", "-/media/x"}));
  // With none assigned nothing happens at all.
  TkxUSB bare(nullptr, QStringLiteral("/nonexistent/mountinfo"), false);
  // With no handlers at all the call must simply return; reaching the end of the test is the
  // check.
  bare.DeviceChange({DBT_DEVICEARRIVAL, DBT_DEVTYP_VOLUME, QStringLiteral("/media/x")});
}

// boxes records the dialog requests the component makes; one ErrorBox with the exception's text is
// expected for a throwing handler.
TEST_F(MountTableTest, AThrowingHandlerIsShownOnceAndLaterEventsStillCome) {
  TDialogScript boxes({}, mrOk);
  TkxUSB usb(nullptr, path, false);
  QStringList arrived;
  usb.OnUSBVolumeArrival = [&](QObject* sender, const QString& drive) {
    EXPECT_EQ(sender, &usb);
    arrived << drive;
    // Only the first call throws: the card still arrives afterwards in the same check, and the
    // later DeviceChange arrival opens no second box.
    if (arrived.size() == 1) throw std::runtime_error("Kamera nicht lesbar");
  };
  Write(kBase + kCamera);
  usb.CheckMountTable();
  EXPECT_EQ(arrived, (QStringList{"/media/anna/NIKON D70", "/mnt/karte"}));
  ASSERT_EQ(boxes.Requests().size(), 1u);
  EXPECT_EQ(boxes.Requests()[0].Kind, TDialogKind::ErrorBox);
  EXPECT_EQ(boxes.Requests()[0].Text, "Kamera nicht lesbar");
  usb.DeviceChange({DBT_DEVICEARRIVAL, DBT_DEVTYP_VOLUME, QStringLiteral("/media/y")});
  EXPECT_EQ(arrived.last(), "/media/y");
  EXPECT_EQ(boxes.Requests().size(), 1u);
}

// A handler that waits (a question, a fetch that lets events run) may see the
// table change again; the nested run reports only what is new to it.
TEST_F(MountTableTest, AHandlerThatLetsTheTableBeReadAgainSeesEachChangeOnce) {
  TkxUSB usb(nullptr, path, false);
  Recorded r;
  Listen(usb, r);
  usb.OnUSBVolumeArrival = [&](QObject*, const QString& drive) {
    r.events << "+" + drive;
    if (drive == "/media/anna/NIKON D70") {
      Write(kBase + "102 22 179:1 / /mnt/karte rw - vfat /dev/mmcblk0p1 rw\n");
      // The nested check compares against what has been reported so far, the camera but not yet
      // the card, so it reports the camera gone and the card new.
      usb.CheckMountTable();
    }
  };
  Write(kBase + kCamera);
  usb.CheckMountTable();
  // The card appears once: the nested run announced it, and the outer run does not repeat it after
  // the handler returns.
  EXPECT_EQ(r.events, (QStringList{"+/media/anna/NIKON D70", "-/media/anna/NIKON D70", "+/mnt/karte"}));
  r.events.clear();
  usb.CheckMountTable();
  EXPECT_TRUE(r.events.isEmpty());
}

// Deleting the component inside its own handler must stop the check from raising the card's
// arrival, so calls stays at 1.
TEST_F(MountTableTest, AHandlerMayDestroyTheComponent) {
  auto* usb = new TkxUSB(nullptr, path, false);
  int calls = 0;
  usb->OnUSBVolumeArrival = [&](QObject*, const QString&) {
    ++calls;
    delete usb;
  };
  Write(kBase + kCamera);
  usb->CheckMountTable();
  EXPECT_EQ(calls, 1);
}

// The file changing on disk is seen through the event loop alone, written in
// place or replaced by a rename; a destroyed component hears nothing more.
TEST_F(MountTableTest, AWatchedFileReportsItsChanges) {
  // No CheckMountTable call here: QTest::qWaitFor spins the event loop for up to 5000 ms until the
  // file watcher has delivered both arrivals.
  auto usb = std::make_unique<TkxUSB>(nullptr, path, false);
  Recorded r;
  Listen(*usb, r);
  Write(kBase + kCamera);
  EXPECT_TRUE(QTest::qWaitFor([&] { return r.events.size() == 2; }, 5000)) << r.events.join(", ").toStdString();

  const QString next = tmp.filePath(QStringLiteral("mountinfo.new"));
  {
    QFile f(next);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kBase);
  }
  // ::rename puts a new file in place of the watched one; the write after it checks that the watch
  // follows the new file.
  ASSERT_EQ(::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData()), 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return r.events.size() == 4; }, 5000)) << r.events.join(", ").toStdString();
  EXPECT_EQ(r.events.mid(2), (QStringList{"-/media/anna/NIKON D70", "-/mnt/karte"}));

  // Changed again after the rename: still watched.
  Write(kBase + kCamera);
  EXPECT_TRUE(QTest::qWaitFor([&] { return r.events.size() == 6; }, 5000)) << r.events.join(", ").toStdString();

  // After reset a change on disk must reach nothing; 200 ms of event loop give a pending
  // notification time to arrive.
  usb.reset();
  Write(kBase);
  QTest::qWait(200);
  EXPECT_EQ(r.events.size(), 6);
}

TEST(MountInfo, TheSystemTableIsWatchedWithoutSpuriousEvents) {
  TkxUSB usb;
  // The default constructor watches the process's own mount table, and the machine's current
  // mounts form the baseline.
  EXPECT_EQ(usb.MountTablePath(), "/proc/self/mountinfo");
  Recorded r;
  Listen(usb, r);
  QTest::qWait(100);
  usb.CheckMountTable();
  EXPECT_TRUE(r.events.isEmpty()) << r.events.join(", ").toStdString();
}

// A real mount change, made in a private mount namespace of this test process
// so that nothing reaches the machine's own table; needs root, else skipped.
TEST(MountInfo, ARealMountIsSeenThroughTheKernelSignal) {
  // Skips rather than fails without root or when a private namespace is refused; making /
  // recursively private keeps the tmpfs out of other namespaces' tables.
  if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  if (::unshare(CLONE_NEWNS) != 0) GTEST_SKIP() << "no private mount namespace";
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) GTEST_SKIP() << "mounts not private";
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QByteArray target = QFile::encodeName(tmp.path());
  // The tmpfs gets an anonymous device number 0:n; the test's own sysfs
  // claims all of them as USB disks, so that the mount counts as a volume.
  FakeSysfs sysfs;
  // A tmpfs gets an anonymous device 0:n whose n is not known in advance, so links for minors 1 to
  // 1023 all lead to the USB disk sdb and whichever number the kernel picks counts as a volume.
  for (int minor = 1; minor < 1024; ++minor)
    QFile::link(sysfs.Root() + "/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb",
                sysfs.Root() + "/dev/block/0:" + QString::number(minor));
  TkxUSB usb;
  Recorded r;
  Listen(usb, r);
  // The source string only fills mountinfo's source column; the device number decides whether the
  // mount counts.
  if (::mount("camera", target.constData(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "tmpfs not mountable";
  EXPECT_TRUE(QTest::qWaitFor([&] { return !r.events.isEmpty(); }, 5000));
  EXPECT_EQ(r.events, QStringList{"+" + tmp.path()});
  ASSERT_EQ(::umount(target.constData()), 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return r.events.size() >= 2; }, 5000));
  EXPECT_EQ(r.events, (QStringList{"+" + tmp.path(), "-" + tmp.path()}));
}

// A uevent datagram is an action@devpath header followed by NUL-separated KEY=VALUE pairs; only
// add or remove of a SUBSYSTEM=usb, DEVTYPE=usb_device entry yields a change, always of interface
// type with an empty Drive.
TEST(UEvent, OnlyWholeUsbDevicesAddedOrRemovedCount) {
  // Appends the header and each pair with a NUL after each, the layout of a kernel datagram.
  auto datagram = [](const char* head, std::initializer_list<const char*> pairs) {
    QByteArray d(head);
    d.append('\0');
    for (const char* p : pairs) {
      d.append(p);
      d.append('\0');
    }
    return d;
  };
  const char* dev = "DEVPATH=/devices/pci0000:00/0000:00:14.0/usb1/1-2";
  struct Case {
    QByteArray datagram;
    std::optional<quint32> code;
  } cases[] = {
      {datagram("add@/devices/usb1/1-2", {"ACTION=add", dev, "SUBSYSTEM=usb", "DEVTYPE=usb_device"}),
       DBT_DEVICEARRIVAL},
      {datagram("remove@/devices/usb1/1-2", {"ACTION=remove", dev, "SUBSYSTEM=usb", "DEVTYPE=usb_device"}),
       DBT_DEVICEREMOVECOMPLETE},
      {datagram("add@/devices/usb1/1-2/1-2:1.0", {"ACTION=add", "SUBSYSTEM=usb", "DEVTYPE=usb_interface"}),
       std::nullopt},
      {datagram("bind@/devices/usb1/1-2", {"ACTION=bind", "SUBSYSTEM=usb", "DEVTYPE=usb_device"}), std::nullopt},
      {datagram("add@/devices/block/sdb", {"ACTION=add", "SUBSYSTEM=block", "DEVTYPE=disk"}), std::nullopt},
      {datagram("libudev", {"ACTION=add", "SUBSYSTEM=usb", "DEVTYPE=usb_device"}), std::nullopt},
      {datagram("no header", {"ACTION=add", "SUBSYSTEM=usb", "DEVTYPE=usb_device"}), std::nullopt},
      {QByteArray(), std::nullopt},
      {QByteArray("add@/x\0SUBSYSTEM=usb\0DEVTYPE=usb_device", 39), std::nullopt},  // no action
  };
  // The last case gives length 39 so its embedded NULs survive: 6 bytes of header plus NUL, 13 of
  // SUBSYSTEM plus NUL, 18 of DEVTYPE, and no ACTION pair.
  for (const Case& c : cases) {
    const std::optional<TDeviceChange> change = DeviceChangeFromUEvent(c.datagram);
    ASSERT_EQ(change.has_value(), c.code.has_value()) << c.datagram.constData();
    if (change) {
      EXPECT_EQ(change->EventCode, *c.code);
      EXPECT_EQ(change->DeviceType, quint32(DBT_DEVTYP_DEVICEINTERFACE));
      EXPECT_TRUE(change->Drive.isEmpty());
    }
  }
}

// Registration may fail in the test environment, so only consistency is checked: Registered
// matches the first result, and after a success a second call also reports success.
TEST(UEvent, RegistrationIsKeptOnceMade) {
  TkxUSB usb(nullptr, QStringLiteral("/nonexistent/mountinfo"), false);
  EXPECT_FALSE(usb.Registered());
  const bool made = usb.RegisterNotification();
  EXPECT_EQ(usb.Registered(), made);
  if (made) {
    EXPECT_TRUE(usb.RegisterNotification());
  }
}

}  // namespace
