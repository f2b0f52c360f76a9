// The main window as the viewer's host (viewer_host.h).
#pragma once

#include "app/viewer_host.h"

// A forward declaration is enough, since the class holds only a reference.
class TwNorbelPixaLumeMain;

// Each override is defined in main_window_viewer.cpp and forwards to the window.
class TMainWindowViewerSeam : public TViewerHost {
 public:
  explicit TMainWindowViewerSeam(TwNorbelPixaLumeMain& Window) : FWindow(Window) {}

  const QAction* MirroredAction(const char* Name) const override;
  TkxIniFile* SettingsFile() const override;
  ShellFileList& FileList() const override;
  void SetMainWindowHidden(bool Hidden) override;
  QString CurrentFolder() const override;
  TCatalogueStore& Catalogue() const override;
  void ReextractThumbnail(const QString& Path) override;
  void OrderSelection(int Copies) override;
  bool CommandRunning() const override;
  bool RunCommand(const std::function<void()>& Command) override;
  void OnCommandsChanged(QObject* Context, std::function<void()> Listener) override;

 private:
  // A reference, so the seam must not outlive the window it was made from.
  TwNorbelPixaLumeMain& FWindow;
};
