#include "app/batch_controller.h"

#include "app/command_runner.h"
#include "app/core/batch_rename.h"
#include "app/progress_dialog.h"
#include "app/rename_files_dialog.h"
#include "components/error_box.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QLineEdit>
#include <QSpinBox>

#include <utility>

TBatchSettings ReadBatchSettings(const TMainSettings& Panel, const QString& CurrentFolder) {
  TBatchSettings s;
  s.Percent = Panel.Percentage;
  switch (TargetModeFromStored(Panel.ChangeOriginal).value_or(TTargetMode::Original)) {
    case TTargetMode::Copy:
      s.TargetMode = TBatchTargetMode::Copy;
      break;
    case TTargetMode::Rename:
      s.TargetMode = TBatchTargetMode::Rename;
      break;
    case TTargetMode::Original:
      s.TargetMode = TBatchTargetMode::Original;
      break;
  }
  s.CopyFolder = Panel.CopyTo;
  s.Mask = Panel.RenameMask;
  s.ZeroFill = Panel.FillWithZeros;
  s.StartNumber = Panel.StartNumberingAt;
  s.CurrentFolder = CurrentFolder;
  return s;
}

namespace {
// A rename shorter than this shows no progress window.
constexpr qint64 kRenameProgressAfterMs = 300;
}  // namespace

TBatchController::TBatchController(TBatchWindow& Window, QObject* Parent) : QObject(Parent), FWindow(Window) {}

void TBatchController::CreateActions(const TActionMaker& Make) {
  auto make = [&Make](QAction*& Field, const char* Name, const QString& Caption, const QString& Shortcut,
                     const QString& Hint, const QString& IconName, const QString& IconText,
                     std::function<void()> Handler) {
    Field = TCommandRunner::ChangesFiles(Make(Name, Caption, Shortcut, Hint, IconName, std::move(Handler)));
    if (!IconText.isEmpty()) Field->setIconText(IconText);
  };
  make(acResize, "acResize", QStringLiteral("&Skalieren"), QStringLiteral("Ctrl+S"),
       QStringLiteral("Skaliert die markierten Fotos um den eingestellten Faktor"), QStringLiteral("zoom-fit-best"),
       QStringLiteral("Skalieren"), [this] { acResizeExecute(); });
  make(acRotateRight, "acRotateRight", QStringLiteral("&Rechts drehen"), QStringLiteral("Ctrl+R"),
       QStringLiteral("Dreht die markierten Fotos um 90 Grad im Uhrzeigersinn"), QStringLiteral("object-rotate-right"),
       QStringLiteral("Rechts drehen"), [this] { acRotateRightExecute(); });
  make(acRotateLeft, "acRotateLeft", QStringLiteral("&Links drehen"), QStringLiteral("Ctrl+L"),
       QStringLiteral("Dreht die markierten Fotos um 90 Grad gegen den Uhrzeigersinn"),
       QStringLiteral("object-rotate-left"), QStringLiteral("Links drehen"), [this] { acRotateLeftExecute(); });
  make(acRename, "acRename", QStringLiteral("U&mbenennen"), {},
       QStringLiteral("Benennt die markierten Fotos nach der Umbenenn-Regel um"), QStringLiteral("edit-rename"),
       QStringLiteral("Umbenennen"), [this] { acRenameExecute(); });
  make(acRenameDialog, "acRenameDialog", QStringLiteral("&Umbenennen..."), QStringLiteral("Ctrl+N"),
       QStringLiteral("Benennt die markierten Fotos nach einer einzugebenden Regel um"), QStringLiteral("edit-rename"),
       {}, [this] { acRenameDialogExecute(); });
}

// Runs one scale or turn over the window's selection; an exception ends it
// at the failing file and is shown once. The window keeps repainting while
// it runs, with the commands that change files off and the folder kept; a
// close or a camera arriving meanwhile is taken up at its end.
void TBatchController::RunBatch(const std::function<void(TBatchProcessor&)>& Command) {
  // A batch inside a fetch or inside itself would work on photos still
  // being written: the runner refuses while any command runs.
  if (FWindow.CommandRunner().IsHeld()) return;
  FBatchRunning = true;
  {
    TCommandRunner::THold hold(FWindow.CommandRunner(), TCommandRunner::TKeeps::CommandsAndFolder);
    const std::unique_ptr<TBatchCommandWindow> seams = FWindow.BeginCommand();
    TBatchProcessor batch(seams->Prompter(), seams->Progress(), seams->FileList(), seams->Messages());
    RunShowingErrors([&] { Command(batch); });
    FWindow.SetProgressBase(batch.ProgressBase());
  }
  FBatchRunning = false;
  FWindow.TakeUpAfterBatch(std::exchange(FCloseAfterBatch, false));
}

bool TBatchController::CloseDuringBatch() {
  if (!FBatchRunning) return false;
  FCloseAfterBatch = true;
  return true;
}

void TBatchController::ResizeSelection() {
  RunBatch([this](TBatchProcessor& batch) {
    batch.ResizeSelection(FWindow.SelectedPaths(), ReadBatchSettings(FWindow.PanelSettings(), FWindow.CurrentFolder()));
  });
}

void TBatchController::RotateSelection(int Angle) {
  RunBatch([this, Angle](TBatchProcessor& batch) {
    batch.RotateSelection(FWindow.SelectedPaths(), ReadBatchSettings(FWindow.PanelSettings(), FWindow.CurrentFolder()),
                          Angle);
  });
}

void TBatchController::RenameSelection() {
  // Its questions and renames are one command, in the folder shown.
  if (FBatchRunning || FWindow.CommandRunner().IsHeld()) return;
  {
    // Also when a catalogue error leaves the rename: the next command runs.
    struct TRunning {
      bool& Flag;
      explicit TRunning(bool& flag) : Flag(flag) { Flag = true; }
      ~TRunning() { Flag = false; }
    } running(FBatchRunning);
    TCommandRunner::THold hold(FWindow.CommandRunner(), TCommandRunner::TKeeps::CommandsAndFolder);
    FWindow.SavePendingCataloguePanel();  // under the photo's present name
    const TMainSettings panel = FWindow.PanelSettings();
    TRenameSettings settings;
    settings.Mask = panel.RenameMask;
    settings.ZeroFill = panel.FillWithZeros;
    settings.StartNumber = panel.StartNumberingAt;

    // A rename that takes a while shows its photo and "Abbrechen", which
    // ends it after the photo in hand (so does a close of the window).
    std::unique_ptr<TwProgressDialog> progress;
    QElapsedTimer started;
    started.start();
    TRenameControl control;
    control.StopRequested = [&] { return FCloseAfterBatch || (progress && progress->Cancelled); };
    control.Photo = [&](int Index, int Count, const QString& Name) {
      if (!progress && started.elapsed() >= kRenameProgressAfterMs) {
        progress = std::make_unique<TwProgressDialog>(FWindow.DialogParent());
        progress->setWindowTitle(QStringLiteral("Umbenennen"));
        progress->txInfo->setText(QStringLiteral("Die Fotos werden umbenannt... Bitte warten..."));
        progress->show();
      }
      if (!progress) return;
      // Drawn when the window next handles its events, not once per photo.
      progress->txCurrentFile->setText(Name);
      progress->pbProgress->setValue(Count > 0 ? int(qint64(Index) * 100 / Count) : 0);
    };

    const std::unique_ptr<TBatchCommandWindow> seams = FWindow.BeginCommand();
    TBatchRenamer renamer(seams->Prompter(), seams->Progress(), seams->Messages(), seams->RenameCatalogue(),
                          seams->RenameFileList());
    const TRenameOutcome outcome = renamer.RenameSelection(FWindow.SelectedPaths(), settings, control);
    progress.reset();
    // Show the user where the mask is set.
    if (outcome == TRenameOutcome::NoPlaceholder) FWindow.ShowRenameRule();
  }
  FWindow.TakeUpAfterBatch(std::exchange(FCloseAfterBatch, false));
}

void TBatchController::acRenameDialogExecute() {
  int result = 2;
  {
    const TMainSettings panel = FWindow.PanelSettings();
    auto dialog = std::make_unique<TwRenameFiles>(FWindow.DialogParent());
    dialog->edMask->setText(panel.RenameMask);
    dialog->edStartNumbering->setValue(panel.StartNumberingAt);
    dialog->edFillNumbers->setValue(panel.FillWithZeros);
    result = dialog->ShowModal();
    if (result == 1)
      FWindow.SetRenameRule(dialog->edMask->text(), dialog->edFillNumbers->value(), dialog->edStartNumbering->value());
  }  // the dialog is freed before the batch runs
  if (result == 1) RenameSelection();
}
