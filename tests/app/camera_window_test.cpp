// The camera fetch through the main window: Ctrl+H, the progress dialog and
// its cancel button, the catalogue scan at the end, and the USB volume
// events from a mount table of the test's own.
#include <gtest/gtest.h>

#include "app/batch_controller.h"
#include "app/camera_controller.h"
#include "app/catalogue_controller.h"
#include "app/core/catalogue_store.h"
#include "app/main_window.h"
#include "tests/app/main_window_parts.h"
#include "app/orders_controller.h"
#include "app/progress_dialog.h"
#include "app/transfer_controller.h"
#include "components/dialog_seam.h"
#include "components/ini_file.h"
#include "components/message_dialog.h"
#include "components/mf_edit.h"
#include "components/usb_notify.h"
#include "platform/shell/shell_file_list.h"
#include "platform/shell/shell_folder_tree.h"
#include "tests/app/sandbox_home.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

class CameraWindowTest : public SandboxHomeTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SandboxHomeTest::SetUp());
    Photos = MakeFolder("Fotos");
    Camera = Home + "/media/cam/DCIM";
    MountTable = Home + "/mountinfo";
    // The mounts of the table below are of 8:17, a disk on USB.
    const QString disk = Home + "/sys/devices/pci0000:00/usb1/1-1/1-1:1.0/host6/block/sdb/sdb1";
    QDir().mkpath(disk);
    QDir().mkpath(Home + "/sys/dev/block");
    ASSERT_TRUE(QFile::link(disk, Home + "/sys/dev/block/8:17"));
    SetBlockDeviceSysfsRoot(Home + "/sys");
    WriteMountTable({});
    TCameraController::SetUsbMountTablePath(MountTable);
  }

  void TearDown() override {
    Window.reset();
    TCameraController::SetUsbMountTablePath(QString());
    SetBlockDeviceSysfsRoot(QString());
  }

  void WriteMountTable(const QStringList& mountPoints) {
    QByteArray text = "22 1 8:1 / / rw,relatime - ext4 /dev/nvme0n1p1 rw\n";
    int id = 40;
    for (const QString& m : mountPoints)
      text += QByteArray::number(id++) + " 22 8:17 / " + m.toUtf8() + " rw - vfat /dev/sdb1 rw\n";
    QFile f(MountTable);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
  }

  void OnCamera(const QStringList& names) {
    QDir().mkpath(Camera);
    for (const QString& n : names) {
      QImage image(8, 6, QImage::Format_RGB32);
      image.fill(Qt::darkGreen);
      ASSERT_TRUE(image.save(Camera + "/" + n, "JPG")) << n.toStdString();
    }
  }

  TwNorbelPixaLumeMain& Start() {
    Window = OpenWindowOn(Photos);
    return *Window;
  }

  QStringList ListedNames() const {
    QStringList names;
    for (int row = 0; row < Parts(*Window).lvFiles->count(); ++row) names << Parts(*Window).lvFiles->item(row).name;
    names.sort();
    return names;
  }

  QString Photos, Camera, MountTable;
  std::unique_ptr<TwNorbelPixaLumeMain> Window;
};

TEST_F(CameraWindowTest, CtrlHCopiesIntoTheCurrentFolderWithoutAsking) {
  OnCamera({"IMG_0002.JPG", "img_0001.jpg"});
  TwNorbelPixaLumeMain& w = Start();
  Parts(w).edCameraPath->setText(Camera);
  Parts(w).rbCopyFromCamera->setChecked(true);
  ASSERT_TRUE(w.Camera().acCamera->isEnabled());
  EXPECT_EQ(w.Camera().acCamera->text(), "von &Kamera holen");
  TDialogScript script({}, mrNo);
  QWidget* view = Parts(w).lvFiles->currentView();
  view->setFocus();
  QTest::keyClick(view, Qt::Key_H, Qt::ControlModifier);
  EXPECT_TRUE(script.Requests().empty());
  EXPECT_EQ(ListedNames(), (QStringList{"IMG_0002.JPG", "img_0001.jpg"}));
  EXPECT_EQ(QDir(Camera).entryList(QDir::Files).size(), 2);
  EXPECT_EQ(w.Messages(), (QStringList{"Kopiere " + Camera + "/img_0001.jpg nach " + Photos + "/img_0001.jpg",
                                       "Kopiere " + Camera + "/IMG_0002.JPG nach " + Photos + "/IMG_0002.JPG"}));
  EXPECT_EQ(Parts(w).pbFortschritt->value(), 0);
  EXPECT_EQ(w.StatusText(), "");
  EXPECT_TRUE(w.Camera().FProgressDialog.isNull());
  EXPECT_FALSE(w.Camera().FetchRunning());
}

TEST_F(CameraWindowTest, CancelButtonOfTheProgressDialogEndsTheFetchAndTheFolderIsCatalogued) {
  OnCamera({"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg"});
  TwNorbelPixaLumeMain& w = Start();
  Parts(w).edCameraPath->setText(Camera);
  Parts(w).rbMoveFromCamera->setChecked(true);
  Parts(w).cbScanCamera->setChecked(true);
  TDialogScript script({DialogAnswer(mrYes)}, mrNo);

  // The dialog as it stands while the fetch runs; after the second photo's
  // line the button is clicked by a queued call, which only the fetch's
  // message processing can deliver.
  int copies = 0;
  std::optional<QSize> size;
  QString caption;
  bool modal = true, visible = false, owned = false;
  QObject::connect(Parts(w).lbMessages->model(), &QAbstractItemModel::rowsInserted, &w, [&](const QModelIndex&, int first) {
    if (!Parts(w).lbMessages->item(first)->text().startsWith("Kopiere ")) return;
    TwProgressDialog* d = w.Camera().FProgressDialog;
    ASSERT_NE(d, nullptr);
    size = d->size();
    caption = d->windowTitle();
    modal = d->isModal();
    visible = d->isVisible();
    owned = d->parent() == &w;
    if (++copies == 2) QMetaObject::invokeMethod(d->btCancel, "click", Qt::QueuedConnection);
  });
  w.Camera().acCamera->trigger();

  ASSERT_EQ(script.Requests().size(), 1u);
  EXPECT_EQ(script.Requests()[0].Headline, "Achtung - Dateien werden von der Kamera gelöscht!");
  EXPECT_EQ(copies, 2);
  EXPECT_EQ(size, QSize(409, 145));
  EXPECT_EQ(caption, "Fortschritt");
  EXPECT_FALSE(modal);
  EXPECT_TRUE(visible);
  EXPECT_TRUE(owned);
  EXPECT_TRUE(w.Camera().FProgressDialog.isNull());
  EXPECT_EQ(w.findChildren<TwProgressDialog*>().size(), 0);
  EXPECT_EQ(QDir(Camera).entryList(QDir::Files), (QStringList{"3.jpg", "4.jpg", "5.jpg"}));
  EXPECT_EQ(ListedNames(), (QStringList{"1.jpg", "2.jpg"}));
  // The scan follows the fetch from the runner's queue, beside the window.
  QElapsedTimer scan;
  scan.start();
  while ((w.CatalogueController().CatalogueScanRunning() || w.CommandRunner().IsWaiting("scan")) &&
         scan.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_FALSE(w.CatalogueController().CatalogueScanRunning());
  EXPECT_TRUE(QFileInfo::exists(Photos + "/kxpxlum.abs"));
  EXPECT_EQ(Parts(w).pbFortschritt->value(), 0);
}

TEST_F(CameraWindowTest, ARunningFetchHoldsTheRunnerKeepsAVolumeAndEndsOnClose) {
  OnCamera({"1.jpg", "2.jpg", "3.jpg"});
  TwNorbelPixaLumeMain& w = Start();
  Parts(w).edCameraPath->setText(Camera);
  Parts(w).rbCopyFromCamera->setChecked(true);
  w.Camera().FCameraPresent = false;  // as when the camera was away at start
  TDialogScript script({}, mrNo);

  // At the first photo: the commands that change files are off, and a
  // volume arriving now starts nothing inside the running fetch.
  std::function<void()> atFirstCopy;
  int copyLines = 0;
  QObject::connect(Parts(w).lbMessages->model(), &QAbstractItemModel::rowsInserted, &w, [&](const QModelIndex&, int first) {
    if (Parts(w).lbMessages->item(first)->text().startsWith("Kopiere ") && ++copyLines == 1 && atFirstCopy) atFirstCopy();
  });
  bool locked = false;
  size_t asked = 99;
  atFirstCopy = [&] {
    locked = true;
    for (QAction* a : {w.Camera().acCamera, w.Batch().acResize, w.Batch().acRotateLeft, w.Batch().acRename,
                       w.Batch().acRenameDialog, w.Orders().acOrder1, w.Orders().acClearOrders, w.Transfer().acPaste, Parts(w).acEffects, Parts(w).acViewFile})
      if (a->isEnabled()) locked = false;
    w.Camera().kxUSBUSBVolumeArrival(w.Camera().kxUSB, QString());
    asked = script.Requests().size();
  };
  const bool renameWasOn = w.Batch().acRename->isEnabled();
  w.Camera().acCamera->trigger();
  EXPECT_TRUE(locked);
  EXPECT_EQ(asked, 0u);
  EXPECT_EQ(ListedNames(), (QStringList{"1.jpg", "2.jpg", "3.jpg"}));
  // The volume waited in the runner's queue, which the event loop empties.
  EXPECT_TRUE(w.CommandRunner().IsWaiting("camera"));
  QCoreApplication::processEvents();
  // The volume was looked at after the fetch: a fetch with its question (No).
  ASSERT_EQ(script.Requests().size(), 1u);
  EXPECT_EQ(script.Requests()[0].Headline, "Dateien von der Kamera kopieren!");
  EXPECT_TRUE(w.Camera().FCameraPresent);
  EXPECT_TRUE(w.Camera().acCamera->isEnabled());
  EXPECT_EQ(w.Batch().acRename->isEnabled(), renameWasOn);

  // Closing the window during a fetch: the photo being copied is finished,
  // nothing after it is started, and then the window closes.
  for (const char* n : {"1.jpg", "2.jpg", "3.jpg"}) ASSERT_TRUE(QFile::remove(Photos + "/" + n));
  copyLines = 0;
  atFirstCopy = [&] { QMetaObject::invokeMethod(&w, "close", Qt::QueuedConnection); };
  w.Camera().acCamera->trigger();
  EXPECT_EQ(copyLines, 1);
  EXPECT_EQ(QDir(Photos).entryList({"*.jpg"}, QDir::Files), QStringList{"1.jpg"});
  EXPECT_EQ(QFileInfo(Photos + "/1.jpg").size(), QFileInfo(Camera + "/1.jpg").size());
  EXPECT_EQ(QDir(Camera).entryList(QDir::Files).size(), 3);
  EXPECT_FALSE(w.Camera().FetchRunning());
  EXPECT_TRUE(w.Camera().FProgressDialog.isNull());
  EXPECT_FALSE(w.isVisible());
}

TEST_F(CameraWindowTest, VolumeArrivalStartsTheFetchOnlyWhenTheCameraFolderAppears) {
  TwNorbelPixaLumeMain& w = Start();
  // The default camera folder (the program's own) exists at start: another
  // stick starts nothing.
  ASSERT_TRUE(w.Camera().FCameraPresent);
  TDialogScript script({DialogAnswer(mrYes)}, mrNo);
  WriteMountTable({Home + "/media/stick"});
  w.Camera().kxUSB->CheckMountTable();
  EXPECT_TRUE(script.Requests().empty());

  // Now a camera folder that is missing, as when the camera was away at start.
  Parts(w).edCameraPath->setText(Camera);
  w.Camera().FCameraPresent = false;
  Parts(w).rbCopyFromCamera->setChecked(true);
  OnCamera({"a.jpg"});
  WriteMountTable({Home + "/media/stick", Home + "/media/cam"});
  w.Camera().kxUSB->CheckMountTable();
  ASSERT_EQ(script.Requests().size(), 1u);  // copy mode, yet a USB start asks
  EXPECT_EQ(script.Requests()[0].Headline, "Dateien von der Kamera kopieren!");
  EXPECT_TRUE(w.Camera().FCameraPresent);
  EXPECT_EQ(ListedNames(), QStringList{"a.jpg"});

  // Another volume while the camera stays: nothing.
  w.Camera().kxUSB->DeviceChange({DBT_DEVICEARRIVAL, DBT_DEVTYP_VOLUME, Home + "/media/other"});
  EXPECT_EQ(script.Requests().size(), 1u);
  // A volume leaves but the camera folder is still there: still present.
  WriteMountTable({Home + "/media/cam"});
  w.Camera().kxUSB->CheckMountTable();
  EXPECT_TRUE(w.Camera().FCameraPresent);
  // The camera goes.
  ASSERT_TRUE(QDir(Home + "/media/cam").removeRecursively());
  WriteMountTable({});
  w.Camera().kxUSB->CheckMountTable();
  EXPECT_FALSE(w.Camera().FCameraPresent);
  EXPECT_EQ(script.Requests().size(), 1u);
}

}  // namespace
