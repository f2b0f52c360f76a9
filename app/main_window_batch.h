// The main window's side of the batch commands "Skalieren", "Rechts drehen"
// and "Links drehen": the settings panel read into a TBatchSettings value, and
// the window's controls behind the batch's four interfaces.
#pragma once

#include "core/batch_transform.h"

class TwNorbelPixaLumeMain;

// The settings panel as the batch reads it once per command: edPercent,
// the checked target mode, edFolder, edMask, edZeros, edStartAt, and the
// folder shown (the tree's selected folder).
TBatchSettings ReadBatchSettings(const TwNorbelPixaLumeMain& Window);

// The window's progress bar, status panel 1, file list, preview and message
// panel as the batch sees them. Lives for one command.
class TMainWindowBatchAdapter : public TBatchProgressSink, public TBatchFileList, public TBatchMessageLog {
 public:
  explicit TMainWindowBatchAdapter(TwNorbelPixaLumeMain& Window) : FWindow(Window) {}

  void SetProgressMax(int Max) override;
  void SetProgressPosition(int Position) override;
  void SetStatusText(const QString& Text) override;

  void ReextractThumbnail(const QString& Path) override;
  void ReloadThumbnailCache() override;
  void RebuildList() override;
  void RefreshFirstSelected() override;
  bool ShowsThumbnails() const override;
  void RefreshPreview() override;

  void ClearMessages() override;
  void AddMessage(const QString& Text) override;

 private:
  TwNorbelPixaLumeMain& FWindow;
};
