// The batch commands of the main window: the settings panel read once per
// command, the window's controls behind the batch's interfaces, and the
// three actions. The work itself is TBatchProcessor's.
#include "main_window_batch.h"

#include "error_box.h"
#include "main_window.h"
#include "mf_edit.h"
#include "shell_file_list.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QProgressBar>
#include <QRadioButton>
#include <QSpinBox>

#include <algorithm>

TBatchSettings ReadBatchSettings(const TwNorbelPixaLumeMain& Window) {
  TBatchSettings s;
  s.Percent = Window.edPercent->value();
  // Exactly one of the three is checked; the copy folder is looked at before
  // the rename rule, as the target of each file is chosen.
  if (Window.rbCopy->isChecked())
    s.TargetMode = TBatchTargetMode::Copy;
  else if (Window.rbRename->isChecked())
    s.TargetMode = TBatchTargetMode::Rename;
  else
    s.TargetMode = TBatchTargetMode::Original;
  s.CopyFolder = Window.edFolder->Text();
  s.Mask = Window.edMask->Text();
  s.ZeroFill = Window.edZeros->value();
  s.StartNumber = Window.edStartAt->value();
  s.CurrentFolder = Window.CurrentFolder();
  return s;
}

// --- the window behind the batch's interfaces ----------------------------------

void TMainWindowBatchAdapter::ReextractThumbnail(const QString& Path) { FWindow.ReextractThumbnail(Path); }

void TMainWindowBatchAdapter::ReloadThumbnailCache() { FWindow.ReloadThumbnailCache(); }

void TMainWindowBatchAdapter::RebuildList() { FWindow.lvFiles->rebuild(); }

void TMainWindowBatchAdapter::RefreshFirstSelected() {
  const QString first = FWindow.lvFiles->firstSelectedPath();
  if (!first.isEmpty()) FWindow.lvFiles->refreshItem(first);
}

bool TMainWindowBatchAdapter::ShowsThumbnails() const {
  return FWindow.lvFiles->viewStyle() == ShellViewStyle::Thumbnails;
}

void TMainWindowBatchAdapter::RefreshPreview() {
  // Every photo is done by now: a preview that cannot show the first one is
  // reported, and the batch still ends with its summary.
  RunShowingErrors([this] { FWindow.RefreshPreview(); });
}

void TMainWindowBatchAdapter::ProcessPendingEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); }

// --- the commands ------------------------------------------------------------------

// Runs one batch command over the window's selection; an exception ends it
// at the failing file and is shown once. The window keeps repainting while
// it runs, with the commands that change files off; a close or a camera
// arriving meanwhile is taken up at its end.
void TwNorbelPixaLumeMain::RunBatch(const std::function<void(TBatchProcessor&)>& Command) {
  if (FBatchRunning || FFetchRunning) return;
  FBatchRunning = true;
  {
    TCommandLock lock(*this);
    TDialogPrompter prompter;
    TMainWindowBatchAdapter adapter(*this);
    TBatchProcessor batch(prompter, adapter, adapter, adapter);
    RunShowingErrors([&] { Command(batch); });
    FProgressBase = batch.ProgressBase();
  }
  FBatchRunning = false;
  TakeUpAfterLockedCommand(FCloseAfterBatch);
}

void TwNorbelPixaLumeMain::ResizeSelection() {
  RunBatch([this](TBatchProcessor& batch) { batch.ResizeSelection(SelectedPaths(), ReadBatchSettings(*this)); });
}

void TwNorbelPixaLumeMain::RotateSelection(int Angle) {
  RunBatch([this, Angle](TBatchProcessor& batch) {
    batch.RotateSelection(SelectedPaths(), ReadBatchSettings(*this), Angle);
  });
}

void TwNorbelPixaLumeMain::acResizeExecute() { ResizeSelection(); }
void TwNorbelPixaLumeMain::acRotateRightExecute() { RotateSelection(90); }
void TwNorbelPixaLumeMain::acRotateLeftExecute() { RotateSelection(270); }
