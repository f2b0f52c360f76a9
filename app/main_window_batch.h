// The main window's side of the batch commands "Skalieren", "Rechts drehen"
// and "Links drehen": the settings panel read into a TBatchSettings value, and
// the window's controls behind the batch's four interfaces.
#pragma once

#include "core/batch_transform.h"
#include "window_seams.h"

class TwNorbelPixaLumeMain;

// The settings panel as the batch reads it once per command: edPercent,
// the checked target mode, edFolder, edMask, edZeros, edStartAt, and the
// folder shown (the tree's selected folder).
TBatchSettings ReadBatchSettings(const TwNorbelPixaLumeMain& Window);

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
