// The main window's side of the camera fetch: the settings panel read once
// per fetch, the window's progress bar, status panel, progress dialog, file
// list and catalogue behind the fetch's interfaces, acCamera, and the USB
// volume events that start a fetch when the camera folder appears. The work
// itself is TCameraFetch's.
#include "catalogue_controller.h"
#include "main_window.h"

#include "core/camera_fetch.h"
#include "window_seams.h"
#include "error_box.h"
#include "mf_edit.h"
#include "progress_dialog.h"
#include "shell_file_list.h"
#include "shell_folder_tree.h"
#include "usb_notify.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QProgressBar>
#include <QRadioButton>

#include <algorithm>

namespace {

QString& UsbMountTablePath() {
  static QString path;
  return path;
}

// The fetch's progress dialog and folder; bar, status, cursor and messages
// go through the window's one progress adapter.
class TMainWindowCameraAdapter : public TCameraFetchProgress, public TCameraFetchFolder {
 public:
  explicit TMainWindowCameraAdapter(TwNorbelPixaLumeMain& Window) : FWindow(Window), FBar(Window) {}
  ~TMainWindowCameraAdapter() override { FreeDialog(); }

  void SetProgressMax(int Max) override { FBar.SetProgressMax(Max); }
  void SetProgressPosition(int Position) override { FBar.SetProgressPosition(Position); }
  void SetStatusText(const QString& Text) override { FBar.SetStatusText(Text); }
  void SetBusy(bool Busy) override { FBar.SetBusy(Busy); }
  TWindowProgress& Bar() { return FBar; }

  void OpenDialog() override {
    FreeDialog();
    FWindow.FProgressDialog = new TwProgressDialog(&FWindow);
    FWindow.FProgressDialog->show();
    FWindow.FProgressDialog->repaint();
  }
  void SetCurrentFile(const QString& FileName) override {
    if (FWindow.FProgressDialog) FWindow.FProgressDialog->SetCurrentFile(FileName);
  }
  void SetDialogProgress(int Percent) override {
    if (FWindow.FProgressDialog) FWindow.FProgressDialog->SetProgress(Percent);
  }
  void ProcessMessages() override { QCoreApplication::processEvents(); }
  // A dialog that is gone (its owner closed meanwhile) ends the fetch too.
  bool Cancelled() const override { return !FWindow.FProgressDialog || FWindow.FProgressDialog->Cancelled; }
  void FreeDialog() override {
    delete FWindow.FProgressDialog.data();
    FWindow.FProgressDialog = nullptr;
  }

  void RebuildList() override { FWindow.lvFiles->rebuild(); }
  void CatalogueCurrentFolder() override { FWindow.CatalogueController().ScanCurrentFolder(); }

 private:
  TwNorbelPixaLumeMain& FWindow;
  TWindowProgress FBar;
};

}  // namespace

void TwNorbelPixaLumeMain::SetUsbMountTablePath(const QString& Path) { UsbMountTablePath() = Path; }

bool TwNorbelPixaLumeMain::CloseDuringFetch() {
  if (!FFetchRunning) return false;
  FCloseAfterFetch = true;
  if (FProgressDialog) FProgressDialog->Cancelled = true;
  return true;
}

void TwNorbelPixaLumeMain::BuildCameraControls() {
  const QString table = UsbMountTablePath().isEmpty() ? TkxUSB::DefaultMountTablePath() : UsbMountTablePath();
  // Only the volume events are used: no device socket is needed.
  kxUSB = new TkxUSB(this, table, false);
  kxUSB->setObjectName(QStringLiteral("kxUSB"));
  kxUSB->OnUSBVolumeArrival = [this](QObject* Sender, const QString& Drive) { kxUSBUSBVolumeArrival(Sender, Drive); };
  kxUSB->OnUSBVolumeRemove = [this](QObject* Sender, const QString& Drive) { kxUSBUSBVolumeRemove(Sender, Drive); };
}

QList<QAction*> TwNorbelPixaLumeMain::FetchLockedActions() const {
  // Everything that changes files, or would start another fetch, while the
  // fetch lets window messages run after each photo.
  return {acCamera,   acResize,      acRotateRight, acRotateLeft,  acEffects, acRename, acRenameDialog,
          acCut,      acPaste,       acOrder1,      acOrder2,      acOrder3,  acOrder4, acOrder5,
          acOrderN,   acClearOrders, acDbAddFolder, acDbEdit,      acFolderDescription, acViewFile};
}

TwNorbelPixaLumeMain::TCommandLock::TCommandLock(TwNorbelPixaLumeMain& Window) : FWindow(Window) {
  for (QAction* a : FWindow.FetchLockedActions()) {
    FStates.append({a, a->isEnabled()});
    a->setEnabled(false);
  }
  FWindow.lvFiles->setReadOnly(true);
  FWindow.tvFolders->setReadOnly(true);
}

TwNorbelPixaLumeMain::TCommandLock::~TCommandLock() {
  for (const auto& [a, enabled] : FStates) a->setEnabled(enabled);
  FWindow.lvFiles->setReadOnly(FWindow.FReadOnlyMode);
  FWindow.tvFolders->setReadOnly(FWindow.FReadOnlyMode);
}

void TwNorbelPixaLumeMain::FetchFromCamera(bool Ask) {
  // The fetch lets window messages run after each photo, so a second one
  // (by hand or by another volume) could start inside it.
  if (FFetchRunning) return;
  FFetchRunning = true;
  // While it runs the commands that change files are off, and so are the
  // list's and the tree's own renames, drops and pastes; afterwards all is
  // as it was. A volume that arrives meanwhile waits for the end, and a
  // close of the window cancels the fetch after the photo being copied.
  struct RunningGuard {
    TwNorbelPixaLumeMain& w;
    TCommandLock lock{w};
    ~RunningGuard() { w.FFetchRunning = false; }
  };
  {
    RunningGuard running{*this};
    RunFetch(Ask);
  }
  TakeUpAfterLockedCommand(FCloseAfterFetch);
}

void TwNorbelPixaLumeMain::TakeUpAfterLockedCommand(bool& CloseAfter) {
  if (CloseAfter) {
    CloseAfter = false;
    FUsbArrivalPending = false;
    close();
    return;
  }
  if (FUsbArrivalPending) {
    FUsbArrivalPending = false;
    kxUSBUSBVolumeArrival(kxUSB, QString());
  }
  FCatalogueControl->StartPendingScan();
}

void TwNorbelPixaLumeMain::RunFetch(bool Ask) {
  TCameraFetchSettings s;
  s.CameraFolder = edCameraPath->Text();
  s.TargetFolder = CurrentFolder();
  s.MoveFromCamera = rbMoveFromCamera->isChecked();
  s.LeaveLastFoto = cbLeaveLastFoto->isChecked();
  s.ScanCamera = cbScanCamera->isChecked();

  TDialogPrompter prompter;
  TMainWindowCameraAdapter adapter(*this);
  TCameraFetch fetch(prompter, adapter, adapter, adapter.Bar());
  fetch.FetchFromCamera(s, Ask);
}

void TwNorbelPixaLumeMain::kxUSBUSBVolumeArrival(QObject*, const QString&) {
  if (FFetchRunning || FBatchRunning || FCatalogueControl->CatalogueScanRunning()) {
    FUsbArrivalPending = true;  // looked at again when the fetch, batch or scan is over
    return;
  }
  const QString folder = edCameraPath->Text();
  if (FCameraPresent || folder.isEmpty() || !QFileInfo(folder).isDir()) return;
  FCameraPresent = true;
  FetchFromCamera(true);
}

void TwNorbelPixaLumeMain::kxUSBUSBVolumeRemove(QObject*, const QString&) {
  const QString folder = edCameraPath->Text();
  if (FCameraPresent && (folder.isEmpty() || !QFileInfo(folder).isDir())) FCameraPresent = false;
}
