// The main window's side of the camera fetch: the window behind the camera
// controller's interface, and what is taken up once a command that held the
// runner is over.
#include "app/main_window_camera.h"

#include "app/catalogue_controller.h"
#include "app/main_window.h"
#include "app/settings_panel_model.h"
#include "app/window_seams.h"
#include "platform/shell/shell_file_list.h"

TMainSettings TMainWindowCameraSeam::PanelSettings() const { return FWindow.PanelModel().Value(); }

QString TMainWindowCameraSeam::CurrentFolder() const { return FWindow.CurrentFolder(); }

TCommandRunner& TMainWindowCameraSeam::CommandRunner() { return FWindow.CommandRunner(); }

std::unique_ptr<TCommandFeedback> TMainWindowCameraSeam::BeginProgress() {
  return std::make_unique<TWindowProgress>(FWindow);
}

QWidget& TMainWindowCameraSeam::Owner() { return FWindow; }

void TMainWindowCameraSeam::RebuildList() { FWindow.lvFiles->rebuild(); }

void TMainWindowCameraSeam::ScanCurrentFolder() { FWindow.CatalogueController().ScanCurrentFolder(); }

void TMainWindowCameraSeam::TakeUpAfterFetch(bool Close) {
  bool closeAfter = Close;
  FWindow.TakeUpAfterCommand(closeAfter);
}

void TwNorbelPixaLumeMain::TakeUpAfterCommand(bool& CloseAfter) {
  if (CloseAfter) {
    CloseAfter = false;
    FCamera->DropPendingArrival();
    close();
  }
  // Otherwise what waited (a camera, a scan) starts from the runner's queue.
}
