// The main window's side of the batch commands: the window's progress, file
// list and preview behind the batch's interfaces, and the window behind the
// batch controller's (batch_controller.h).
#pragma once

#include "app/batch_controller.h"
#include "app/core/batch_transform.h"
#include "app/window_seams.h"

class TwNorbelPixaLumeMain;

// The window's progress (TWindowProgress), file list and preview as the
// batch sees them. Lives for one command.
class TMainWindowBatchAdapter : public TWindowProgress, public TBatchFileList {
 public:
  explicit TMainWindowBatchAdapter(TwNorbelPixaLumeMain& Window) : TWindowProgress(Window) {}

  void ReextractThumbnail(const QString& Path) override;
  void ReloadThumbnailCache() override;
  void RebuildList() override;
  void RefreshFirstSelected() override;
  bool ShowsThumbnails() const override;
  void RefreshPreview() override;
  void ProcessPendingEvents() override;
};

// The window as the batch controller reaches it.
class TMainWindowBatchSeam : public TBatchWindow {
 public:
  explicit TMainWindowBatchSeam(TwNorbelPixaLumeMain& Window) : FWindow(Window) {}

  TMainSettings PanelSettings() const override;
  void SetRenameRule(const QString& Mask, int ZeroFill, int StartNumber) override;
  void ShowRenameRule() override;
  QStringList SelectedPaths() const override;
  QString CurrentFolder() const override;
  TCommandRunner& CommandRunner() override;
  std::unique_ptr<TBatchCommandWindow> BeginCommand() override;
  void SetProgressBase(int Base) override;
  void SavePendingCataloguePanel() override;
  void TakeUpAfterBatch(bool Close) override;
  QWidget* DialogParent() override;

 private:
  TwNorbelPixaLumeMain& FWindow;
};
