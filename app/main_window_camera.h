// The main window as the camera fetch reaches it (camera_controller.h).
#pragma once

#include "app/camera_controller.h"

class TwNorbelPixaLumeMain;

// Each call is passed on to the window held by reference. BeginProgress hands the caller a new
// progress object over the window for every fetch, and the caller owns it.
class TMainWindowCameraSeam : public TCameraWindow {
 public:
  explicit TMainWindowCameraSeam(TwNorbelPixaLumeMain& Window) : FWindow(Window) {}

  TMainSettings PanelSettings() const override;
  QString CurrentFolder() const override;
  TCommandRunner& CommandRunner() override;
  std::unique_ptr<TCommandFeedback> BeginProgress() override;
  QWidget& Owner() override;
  void RebuildList() override;
  void ScanCurrentFolder() override;
  // The flag is copied before it reaches the window, which clears the flag it is given; with true
  // the window drops a pending camera arrival and closes.
  void TakeUpAfterFetch(bool Close) override;

 private:
  TwNorbelPixaLumeMain& FWindow;
};
