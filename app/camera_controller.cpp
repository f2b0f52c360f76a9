#include "app/camera_controller.h"

#include "app/command_feedback.h"
#include "app/command_runner.h"
#include "app/core/camera_fetch.h"
#include "app/progress_dialog.h"
#include "components/error_box.h"
#include "components/usb_notify.h"

#include <QAction>
#include <QCoreApplication>

#include "base/file_name_text.h"

#include <utility>

namespace {

QString& UsbMountTablePath() {
  static QString path;
  return path;
}

// The fetch's progress dialog and folder; bar, status, cursor and messages
// go through the window's one progress adapter.
class TCameraFetchAdapter : public TCameraFetchProgress, public TCameraFetchFolder {
 public:
  TCameraFetchAdapter(TCameraController& Camera, TCameraWindow& Window)
      : FCamera(Camera), FWindow(Window), FBar(Window.BeginProgress()) {}
  ~TCameraFetchAdapter() override { FreeDialog(); }

  void SetProgressMax(int Max) override { FBar->SetProgressMax(Max); }
  void SetProgressPosition(int Position) override { FBar->SetProgressPosition(Position); }
  void SetStatusText(const QString& Text) override { FBar->SetStatusText(Text); }
  void SetBusy(bool Busy) override { FBar->SetBusy(Busy); }
  TCommandFeedback& Bar() { return *FBar; }

  void OpenDialog() override {
    FreeDialog();
    FCamera.FProgressDialog = new TwProgressDialog(&FWindow.Owner());
    FCamera.FProgressDialog->show();
    FCamera.FProgressDialog->repaint();
  }
  void SetCurrentFile(const QString& FileName) override {
    if (FCamera.FProgressDialog) FCamera.FProgressDialog->SetCurrentFile(FileName);
  }
  void SetDialogProgress(int Percent) override {
    if (FCamera.FProgressDialog) FCamera.FProgressDialog->SetProgress(Percent);
  }
  void ProcessMessages() override { QCoreApplication::processEvents(); }
  // A dialog that is gone (its owner closed meanwhile) ends the fetch too.
  bool Cancelled() const override { return !FCamera.FProgressDialog || FCamera.FProgressDialog->Cancelled; }
  void FreeDialog() override {
    delete FCamera.FProgressDialog.data();
    FCamera.FProgressDialog = nullptr;
  }

  void RebuildList() override { FWindow.RebuildList(); }
  void CatalogueCurrentFolder() override { FWindow.ScanCurrentFolder(); }

 private:
  TCameraController& FCamera;
  TCameraWindow& FWindow;
  std::unique_ptr<TCommandFeedback> FBar;
};

}  // namespace

void TCameraController::SetUsbMountTablePath(const QString& Path) { UsbMountTablePath() = Path; }

TCameraController::TCameraController(TCameraWindow& Window) : FWindow(Window) {
  const QString table = UsbMountTablePath().isEmpty() ? TkxUSB::DefaultMountTablePath() : UsbMountTablePath();
  // Only the volume events are used: no device socket is needed.
  kxUSB = new TkxUSB(&FWindow.Owner(), table, false);
  kxUSB->setObjectName(QStringLiteral("kxUSB"));
  kxUSB->OnUSBVolumeArrival = [this](QObject* Sender, const QString& Drive) { kxUSBUSBVolumeArrival(Sender, Drive); };
  kxUSB->OnUSBVolumeRemove = [this](QObject* Sender, const QString& Drive) { kxUSBUSBVolumeRemove(Sender, Drive); };
}

TCameraController::~TCameraController() {
  // The window frees kxUSB with its children, after this controller.
  if (kxUSB) kxUSB->OnUSBVolumeArrival = kxUSB->OnUSBVolumeRemove = nullptr;
}

void TCameraController::CreateActions(const TActionMaker& Make) {
  acCamera = TCommandRunner::ChangesFiles(Make("acCamera", QStringLiteral("von &Kamera holen"), QStringLiteral("Ctrl+H"),
                                             QStringLiteral("Holt die Fotos aus dem Verzeichnis der Kamera"),
                                             QStringLiteral("camera-photo"), [this] { acCameraExecute(); }));
  acCamera->setIconText(QStringLiteral("Kamera"));
}

bool TCameraController::CloseDuringFetch() {
  if (!FFetchRunning) return false;
  FCloseAfterFetch = true;
  if (FProgressDialog) FProgressDialog->Cancelled = true;
  return true;
}

void TCameraController::FetchFromCamera(bool Ask) {
  // The fetch lets window messages run after each photo, so a second one
  // (by hand or by another volume) could start inside it: the runner
  // refuses while any command runs.
  if (FWindow.CommandRunner().IsHeld()) return;
  FFetchRunning = true;
  // While it runs the commands that change files are off, and so are the
  // list's and the tree's own renames, drops and pastes, and the folder
  // shown stays; afterwards all is as it was. A volume that arrives
  // meanwhile waits for the end, and a close of the window cancels the
  // fetch after the photo being copied.
  struct RunningGuard {
    TCameraController& c;
    TCommandRunner::THold hold{c.FWindow.CommandRunner(), TCommandRunner::TKeeps::CommandsAndFolder};
    ~RunningGuard() { c.FFetchRunning = false; }
  };
  {
    RunningGuard running{*this};
    RunFetch(Ask);
  }
  FWindow.TakeUpAfterFetch(std::exchange(FCloseAfterFetch, false));
}

void TCameraController::RunFetch(bool Ask) {
  const TMainSettings panel = FWindow.PanelSettings();
  TCameraFetchSettings s;
  s.CameraFolder = panel.CameraFolder;
  s.TargetFolder = FWindow.CurrentFolder();
  s.MoveFromCamera = panel.MoveFromCamera;
  s.LeaveLastFoto = panel.LeaveLastOnCamera;
  s.ScanCamera = panel.CatCameraChange;

  TDialogPrompter prompter;
  TCameraFetchAdapter adapter(*this, FWindow);
  TCameraFetch fetch(prompter, adapter, adapter, adapter.Bar());
  fetch.FetchFromCamera(s, Ask);
}

void TCameraController::DropPendingArrival() { FWindow.CommandRunner().Drop(QStringLiteral("camera")); }

void TCameraController::kxUSBUSBVolumeArrival(QObject*, const QString&) {
  // A fetch, a batch, a scan or a transfer holds the runner: looked at
  // again when it is over.
  if (FWindow.CommandRunner().IsHeld()) {
    FWindow.CommandRunner().WhenIdle(QStringLiteral("camera"),
                                   [this] { kxUSBUSBVolumeArrival(kxUSB, QString()); });
    return;
  }
  const QString folder = FWindow.PanelSettings().CameraFolder;
  if (FCameraPresent || folder.isEmpty() || !IsFolderPath(folder)) return;
  FCameraPresent = true;
  FetchFromCamera(true);
}

void TCameraController::kxUSBUSBVolumeRemove(QObject*, const QString&) {
  const QString folder = FWindow.PanelSettings().CameraFolder;
  if (FCameraPresent && (folder.isEmpty() || !IsFolderPath(folder))) FCameraPresent = false;
}
