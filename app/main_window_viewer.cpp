#include "app/main_window_viewer.h"

#include "app/main_window.h"
#include "app/orders_controller.h"

#include <QAction>

const QAction* TMainWindowViewerHost::MirroredAction(const char* Name) const {
  // Wherever the action was made (the window or one of its controllers).
  return FWindow.findChild<QAction*>(QLatin1String(Name));
}

TkxIniFile* TMainWindowViewerHost::SettingsFile() const { return FWindow.IniFile.get(); }

ShellFileList& TMainWindowViewerHost::FileList() const { return *FWindow.lvFiles; }

void TMainWindowViewerHost::SetMainWindowHidden(bool Hidden) {
  if (Hidden) {
    FWindow.hide();
    FWindow.setEnabled(false);
  } else {
    FWindow.setEnabled(true);
    FWindow.show();
  }
}

QString TMainWindowViewerHost::CurrentFolder() const { return FWindow.CurrentFolder(); }

TCatalogueStore& TMainWindowViewerHost::Catalogue() const { return FWindow.Catalogue(); }

void TMainWindowViewerHost::ReextractThumbnail(const QString& Path) { FWindow.ReextractThumbnail(Path); }

void TMainWindowViewerHost::OrderSelection(int Copies) { FWindow.Orders().OrderSelection(Copies); }

bool TMainWindowViewerHost::CommandRunning() const { return FWindow.CommandLock().IsLocked(); }

bool TMainWindowViewerHost::RunCommand(const std::function<void()>& Command) {
  return FWindow.CommandLock().RunCommand(TCommandLock::TKeeps::Commands, Command);
}

void TMainWindowViewerHost::OnCommandsChanged(QObject* Context, std::function<void()> Listener) {
  FWindow.CommandLock().OnStatesChanged(Context, std::move(Listener));
}
