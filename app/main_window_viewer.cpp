/*
 * Implements the viewer's host interface by forwarding each call to the main window: its settings
 * file, file list, catalogue, command runner and orders controller. Hiding the window also
 * disables it, so it takes no input while the viewer is in front.
 */
#include "app/main_window_viewer.h"

#include "app/main_window.h"
#include "app/orders_controller.h"

#include <QAction>

const QAction* TMainWindowViewerSeam::MirroredAction(const char* Name) const {
  // Wherever the action was made (the window or one of its controllers).
  return FWindow.findChild<QAction*>(QLatin1String(Name));
}

TkxIniFile* TMainWindowViewerSeam::SettingsFile() const { return FWindow.IniFile.get(); }

ShellFileList& TMainWindowViewerSeam::FileList() const { return *FWindow.lvFiles; }

void TMainWindowViewerSeam::SetMainWindowHidden(bool Hidden) {
  // The window is hidden before it is disabled, and enabled again before it is shown.
  if (Hidden) {
    FWindow.hide();
    FWindow.setEnabled(false);
  } else {
    FWindow.setEnabled(true);
    FWindow.show();
  }
}

QString TMainWindowViewerSeam::CurrentFolder() const { return FWindow.CurrentFolder(); }

TCatalogueStore& TMainWindowViewerSeam::Catalogue() const { return FWindow.Catalogue(); }

void TMainWindowViewerSeam::ReextractThumbnail(const QString& Path) { FWindow.ReextractThumbnail(Path); }

void TMainWindowViewerSeam::OrderSelection(int Copies) { FWindow.Orders().OrderSelection(Copies); }

bool TMainWindowViewerSeam::CommandRunning() const { return FWindow.CommandRunner().IsHeld(); }

bool TMainWindowViewerSeam::RunCommand(const std::function<void()>& Command) {
  // Runs the command through the window's command runner and returns the runner's result.
  return FWindow.CommandRunner().RunCommand(TCommandRunner::TKeeps::Commands, Command);
}

void TMainWindowViewerSeam::OnCommandsChanged(QObject* Context, std::function<void()> Listener) {
  // The listener's lifetime is tied to Context.
  FWindow.CommandRunner().OnStatesChanged(Context, std::move(Listener));
}
