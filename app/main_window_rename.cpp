// The main window's side of the batch rename: the settings panel's rename
// page read once per command, the window behind the renamer's interfaces,
// the rename dialog, and the two actions "U&mbenennen" and "&Umbenennen...".
#include "catalogue_controller.h"
#include "core/batch_rename.h"
#include "error_box.h"
#include "main_window.h"
#include "main_window_batch.h"
#include "mf_edit.h"
#include "rename_files_dialog.h"
#include "shell_file_list.h"

#include <QAction>
#include <QDockWidget>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>

#include <memory>

namespace {

// The catalogue and the file list as the renamer sees them.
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
  void RebuildList() override { FWindow.lvFiles->rebuild(); }

 private:
  TwNorbelPixaLumeMain& FWindow;
};

}  // namespace

void TwNorbelPixaLumeMain::RenameSelection() {
  FCatalogueControl->SavePendingCataloguePanel();  // under the photo's present name
  TRenameSettings settings;
  settings.Mask = edMask->Text();
  settings.ZeroFill = edZeros->value();
  settings.StartNumber = edStartAt->value();

  TDialogPrompter prompter;
  TMainWindowBatchAdapter batch(*this);  // progress bar and message panel
  TMainWindowRenameAdapter adapter(*this);
  TBatchRenamer renamer(prompter, batch, batch, adapter, adapter);
  const TRenameOutcome outcome = renamer.RenameSelection(SelectedPaths(), settings);
  if (outcome == TRenameOutcome::NoPlaceholder) {
    // Show the user where the mask is set.
    if (dpSettings->isHidden()) acViewSettingsExecute();
    pcSettings->setCurrentIndex(1);
  }
}

void TwNorbelPixaLumeMain::acRenameExecute() { RenameSelection(); }

void TwNorbelPixaLumeMain::acRenameDialogExecute() {
  int result = 2;
  {
    auto dialog = std::make_unique<TwRenameFiles>(this);
    dialog->edMask->setText(edMask->Text());
    dialog->edStartNumbering->setValue(edStartAt->value());
    dialog->edFillNumbers->setValue(edZeros->value());
    result = dialog->ShowModal();
    if (result == 1) {
      edStartAt->setValue(dialog->edStartNumbering->value());
      edZeros->setValue(dialog->edFillNumbers->value());
      edMask->SetText(dialog->edMask->text());
    }
  }  // the dialog is freed before the batch runs
  if (result == 1) RenameSelection();
}
