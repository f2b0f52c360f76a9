// The main window's side of the batch commands: its controls behind the
// batch's interfaces and behind the batch controller's. The commands
// themselves are TBatchController's.
#include "app/main_window_batch.h"

#include "app/catalogue_controller.h"
#include "app/core/batch_rename.h"
#include "app/main_window.h"
#include "app/settings_panel_model.h"
#include "components/error_box.h"
#include "components/mf_edit.h"
#include "platform/shell/shell_file_list.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QSpinBox>
#include <QTabWidget>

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

// The catalogue and the file list as the renamer sees them (a friend of the
// window, for its list).
class TMainWindowRenameAdapter : public TRenameCatalogue, public TRenameFileList {
 public:
  explicit TMainWindowRenameAdapter(TwNorbelPixaLumeMain& Window) : FWindow(Window) {}
  void RenameCatalogueRecord(const QString& OldName, const QString& NewName) override {
    FWindow.CatalogueController().RenameCatalogueRecord(OldName, NewName);
  }
  TRenameCatalogueStart BeginRenames(const QList<TRenameMove>& Moves) override {
    return TStoreRenameCatalogue(FWindow.Catalogue()).BeginRenames(Moves);
  }
  void EndRenames() override { FWindow.Catalogue().EndRenameIntents(); }
  void CommitRenames() override { FWindow.Catalogue().CommitRenameRecords(); }
  void RebuildList() override { FWindow.lvFiles->rebuild(); }
  void HoldRefresh(bool Hold) override { FWindow.lvFiles->holdRefresh(Hold); }

 private:
  TwNorbelPixaLumeMain& FWindow;
};

namespace {

class TMainWindowBatchCommandSeam : public TBatchCommandWindow {
 public:
  explicit TMainWindowBatchCommandSeam(TwNorbelPixaLumeMain& Window) : FBatch(Window), FRename(Window) {}
  TCommandPrompter& Prompter() override { return FPrompter; }
  TCommandProgressSink& Progress() override { return FBatch; }
  TCommandMessageLog& Messages() override { return FBatch; }
  TBatchFileList& FileList() override { return FBatch; }
  TRenameCatalogue& RenameCatalogue() override { return FRename; }
  TRenameFileList& RenameFileList() override { return FRename; }

 private:
  TDialogPrompter FPrompter;
  TMainWindowBatchAdapter FBatch;  // progress bar, message panel, file list
  TMainWindowRenameAdapter FRename;
};

}  // namespace

// --- the window behind the batch controller ------------------------------------

TMainSettings TMainWindowBatchSeam::PanelSettings() const { return FWindow.PanelModel().Value(); }

void TMainWindowBatchSeam::SetRenameRule(const QString& Mask, int ZeroFill, int StartNumber) {
  TMainSettings panel = FWindow.PanelModel().Value();
  panel.StartNumberingAt = StartNumber;
  panel.FillWithZeros = ZeroFill;
  panel.RenameMask = Mask;
  FWindow.PanelModel().SetValue(panel);
}

void TMainWindowBatchSeam::ShowRenameRule() {
  if (FWindow.dpSettings->isHidden()) FWindow.LayoutControl().acViewSettingsExecute();
  TMainSettings panel = FWindow.PanelModel().Value();
  panel.SettingsPage = 1;  // "Umbenennen"
  FWindow.PanelModel().SetValue(panel);
}

QStringList TMainWindowBatchSeam::SelectedPaths() const { return FWindow.SelectedPaths(); }

QString TMainWindowBatchSeam::CurrentFolder() const { return FWindow.CurrentFolder(); }

TCommandRunner& TMainWindowBatchSeam::CommandRunner() { return FWindow.CommandRunner(); }

std::unique_ptr<TBatchCommandWindow> TMainWindowBatchSeam::BeginCommand() {
  return std::make_unique<TMainWindowBatchCommandSeam>(FWindow);
}

void TMainWindowBatchSeam::SetProgressBase(int Base) { FWindow.FProgressBase = Base; }

void TMainWindowBatchSeam::SavePendingCataloguePanel() { FWindow.CatalogueController().SavePendingCataloguePanel(); }

void TMainWindowBatchSeam::TakeUpAfterBatch(bool Close) {
  bool closeAfter = Close;
  FWindow.TakeUpAfterCommand(closeAfter);
}

QWidget* TMainWindowBatchSeam::DialogParent() { return &FWindow; }
