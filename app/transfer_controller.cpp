#include "app/transfer_controller.h"

#include "app/command_feedback.h"
#include "app/command_runner.h"

#include "app/core/catalogue_transfer.h"
#include "base/file_name_text.h"
#include "components/error_box.h"
#include "components/message_dialog.h"
#include "platform/launch/desktop_trash.h"
#include "platform/shell/shell_clipboard.h"
#include "platform/shell/shell_file_list.h"
#include "platform/shell/shell_folder_tree.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>

TTransferController::TTransferController(TTransferWindow& Window) : FWindow(Window) {}

void TTransferController::CreateActions(const TActionMaker& Make) {
  const QString quote = QStringLiteral("\"");
  acCut = TCommandRunner::OffWhenReadOnly(TCommandRunner::ChangesFiles(
      Make("acCut", QStringLiteral("&Ausschneiden"), {},
           QStringLiteral("Entfernt die markierten Fotos und kopiert sie in die Zwischenablage"),
           QStringLiteral("edit-cut"), [this] { acCutExecute(); })));
  acCopy = TCommandRunner::OffWhenReadOnly(
      Make("acCopy", QStringLiteral("&Kopieren"), {},
           QStringLiteral("Kopiert die markierten Fotos in die Zwischenablage, die dann mit ") + quote +
               QStringLiteral("Einfügen") + quote +
               QStringLiteral(" wieder an der gewünschten Position eingefügt werden können"),
           QStringLiteral("edit-copy"), [this] { acCopyExecute(); }));
  acPaste = TCommandRunner::OffWhenReadOnly(TCommandRunner::ChangesFiles(
      Make("acPaste", QStringLiteral("&Einfügen"), {},
           QStringLiteral("Fügt ausgeschnittene oder kopierte Fotos im aktuellen Verzeichnis wieder ein"),
           QStringLiteral("edit-paste"), [this] { acPasteExecute(); })));
}

void TTransferController::AttachControls(const TControls& Controls) {
  FControls = Controls;
  // The tree's menu items judge the folder the menu was opened on.
  TCommandRunner& runner = FWindow.CommandRunner();
  runner.SetCondition(FControls.FoldersPaste, [this] { return !FControls.Folders->isReadOnly() && FMenuPasteOffered; });
  for (QAction* change : {FControls.FoldersCut, FControls.FoldersRename, FControls.FoldersTrash})
    runner.SetCondition(change, [this] { return FolderChangeAllowed(FMenuFolder); });
  runner.SetCondition(FControls.FoldersCopy,
                      [this] { return !FWindow.ReadOnlyMode() && IsFolderPath(FMenuFolder); });
  connect(FControls.Folders, &ShellFolderTree::filesDropped, this,
          [this](const QStringList& paths, const QString& folder, Qt::DropAction action) {
            RunShowingErrors([&] { tvFoldersDragDrop(paths, folder, action); });
          });
  connect(FControls.Folders, &ShellFolderTree::contextMenuRequested, this,
          [this](const QString& folder, const QPoint& pos) { tvFoldersContextMenu(folder, pos); });
  connect(FControls.Folders, &ShellFolderTree::deleteRequested, this,
          [this](const QString& folder) { RunShowingErrors([&] { TrashFolder(folder); }); });
  connect(FControls.Files, &ShellFileList::pasteRequested, this,
          [this](const QStringList& sources, bool move, const QString& target) {
            RunShowingErrors([&] { lvFilesPasteRequested(sources, move, target); });
          });
  connect(FControls.Files, &ShellFileList::dragFinished, this, [this] { RunShowingErrors([this] { lvFilesEndDrag(); }); });
  connect(FControls.Files, &ShellFileList::clipboardCut, this,
          [this] { RunShowingErrors([this] { lvFilesClipboardCut(); }); });
}

TTransferResult TTransferController::TransferFiles(const QStringList& Paths, const QString& Folder, bool Move) {
  TTransferResult result;
  // A second transfer while the first asks its questions would carry
  // photos and records the first has not finished with; a batch or a fetch
  // works on the photos meanwhile: the runner refuses while any command runs.
  if (Paths.isEmpty() || Folder.isEmpty() || FWindow.CommandRunner().IsHeld()) return result;
  FWindow.PrepareCatalogueForTransfer();
  {
    // No scan, camera fetch or other command may start while questions are
    // open: a scan would drop the records of photos already moved before
    // they are carried. What arrives meanwhile waits for the end.
    // The tree follows a folder moved with the photos: the folder shown is not kept.
    TCommandRunner::THold hold(FWindow.CommandRunner(), TCommandRunner::TKeeps::Commands);
    FTransferRunning = true;
    struct TOver {
      bool& running;
      ~TOver() { running = false; }
    } over{FTransferRunning};
    // A folder moved away that holds the folder shown: the list and the
    // catalogue let go of it first, and the tree follows it afterwards.
    QString shown, movedFrom;
    if (Move)
      for (const QString& path : Paths)
        if (!(shown = LeaveFolder(QDir::cleanPath(path))).isEmpty()) {
          movedFrom = QDir::cleanPath(path);
          break;
        }
    TDialogPrompter prompter;
    result = TPhotoTransfer(prompter).Transfer(Paths, Folder, Move ? TTransferMode::Move : TTransferMode::Copy);
    if (!shown.isEmpty()) {
      QString back = shown;
      for (const TTransferredFile& done : result.Done)
        if (done.Moved && QDir::cleanPath(done.Source) == movedFrom) back = done.Target + shown.mid(movedFrom.size());
      FControls.Folders->browseTo(back);
    }
    for (const QString& line : result.Errors) FWindow.AddMessage(line);
    ShowTransferCatalogueErrors(result);
    FWindow.CatalogueRecordsChanged();
    if (!result.Errors.isEmpty()) {
      QStringList shown = result.Errors.mid(0, 8);
      if (result.Errors.size() > shown.size()) shown << QStringLiteral("…");
      ShowMessageDlg(QStringLiteral("Nicht alle Dateien wurden übertragen."), shown.join(QLatin1Char('\n')),
                     mkWarning, mbsOK, 0);
    }
  }
  if (!result.Done.isEmpty()) {
    FControls.Files->rebuild();
    FControls.Folders->refreshNode(Folder);
    FWindow.ScanAfterChange();
    FWindow.RefreshCataloguePanel();
  }
  return result;
}

void TTransferController::ShowTransferCatalogueErrors(const TTransferResult& Result) {
  if (Result.CatalogueErrors.isEmpty()) return;
  for (const QString& line : Result.CatalogueErrors) FWindow.AddMessage(line);
  ShowErrorBox(Result.CatalogueErrors.join(QStringLiteral("\n\n")));
}

void TTransferController::PasteFiles(const QStringList& Sources, bool Move, const QString& Folder) {
  if (FWindow.ReadOnlyMode() || Folder.isEmpty() || Sources.isEmpty() || !IsFolderPath(Folder)) return;
  const TTransferResult result = TransferFiles(Sources, Folder, Move);
  // Cut files are pasted once, as in the file managers: the clipboard no
  // longer offers them from their old place (unless it holds others now).
  if (Move && !result.Done.isEmpty()) {
    QStringList onClipboard;
    bool cut = false;
    if (readFileClipboardData(QApplication::clipboard()->mimeData(), &onClipboard, &cut) && cut &&
        onClipboard == Sources)
      QApplication::clipboard()->clear();
  }
}

void TTransferController::tvFoldersDragDrop(const QStringList& Paths, const QString& Folder, Qt::DropAction Action) {
  if (Folder.isEmpty() || !IsFolderPath(Folder)) return;
  TransferFiles(Paths, Folder, Action == Qt::MoveAction);
}

namespace {

// Path is Folder or lies in it.
bool InsideFolder(const QString& Path, const QString& Folder) {
  return !Path.isEmpty() && (Path == Folder || Path.startsWith(Folder + QLatin1Char('/')));
}

}  // namespace

bool TTransferController::FolderChangeAllowed(const QString& Folder) const {
  return !Folder.isEmpty() && !FWindow.ReadOnlyMode() && !FControls.Folders->isReadOnly() && !FTransferRunning &&
         IsFolderPath(Folder) && QDir::cleanPath(Folder) != QStringLiteral("/");
}

void TTransferController::tvFoldersContextMenu(const QString& Folder, const QPoint& GlobalPos) {
  if (Folder.isEmpty()) return;
  FMenuFolder = Folder;
  // The clipboard is read as the menu opens, never on each state update.
  QStringList paths;
  bool cut = false;
  FMenuPasteOffered = readFileClipboardData(QApplication::clipboard()->mimeData(), &paths, &cut);
  FWindow.CommandRunner().UpdateStates();
  // New items go into the folder shown, the tree's selected one.
  FControls.NewMenu->setEnabled(FWindow.NewItemsAllowed());
  QAction* chosen = FControls.FoldersMenu->exec(GlobalPos);
  if (!chosen) return;
  if (chosen == FControls.FoldersPaste) {
    RunShowingErrors([&] { PasteIntoFolder(Folder); });
  } else if (chosen == FControls.FoldersCut || chosen == FControls.FoldersCopy) {
    const bool asCut = chosen == FControls.FoldersCut;
    if (asCut ? !FolderChangeAllowed(Folder) : FWindow.ReadOnlyMode()) return;
    QApplication::clipboard()->setMimeData(makeFileClipboardData({Folder}, asCut));
  } else if (chosen == FControls.FoldersRename) {
    if (FolderChangeAllowed(Folder)) FControls.Folders->editNode(Folder);
  } else if (chosen == FControls.FoldersTrash) {
    RunShowingErrors([&] { TrashFolder(Folder); });
  }
}

QString TTransferController::LeaveFolder(const QString& Folder) {
  const QString shown = FControls.Folders->selectedPath();
  if (!InsideFolder(shown, Folder)) return {};
  FControls.Folders->browseTo(QFileInfo(Folder).absolutePath());
  return shown;
}

void TTransferController::TrashFolder(const QString& FolderGiven) {
  // Its own copy: it may be the tree's selected path, which changes below.
  const QString Folder = FolderGiven;
  if (!FolderChangeAllowed(Folder)) return;
  const QString question = QStringLiteral("Soll der Ordner \"%1\" mit allem, was er enthält, wirklich in den "
                                          "Papierkorb verschoben werden?")
                               .arg(QFileInfo(Folder).fileName());
  if (ShowMessageDlg(QStringLiteral("In den Papierkorb verschieben"), question, mkConfirmation, mbsYesNo, 0) != mrYes)
    return;
  FWindow.PrepareCatalogueForTransfer();
  QString reason;
  bool trashed = false;
  QString shown;
  {
    // As for a transfer: no scan starts in the folder the tree goes to.
    FTransferRunning = true;
    struct TOver {
      bool& running;
      ~TOver() { running = false; }
    } over{FTransferRunning};
    shown = LeaveFolder(Folder);
    THourglassCursor busy;
    trashed = MoveToTrash(Folder, &reason);
    // When it could not go, it stays where it was, and so does the window.
    if (!trashed && !shown.isEmpty()) FControls.Folders->browseTo(shown);
  }
  if (!trashed) {
    const QString text =
        QStringLiteral("Der Ordner \"%1\" konnte nicht in den Papierkorb verschoben werden: %2.").arg(Folder, reason);
    FWindow.AddMessage(text);
    ShowMessageDlg(QStringLiteral("Nicht in den Papierkorb verschoben"), text, mkWarning, mbsOK, 0);
    return;
  }
  FControls.Folders->refreshNode(QFileInfo(Folder).absolutePath());
}

void TTransferController::PasteIntoFolder(const QString& Folder) {
  // The tree is read-only also while a command holds the files.
  if (FControls.Folders->isReadOnly()) return;
  QStringList paths;
  bool cut = false;
  if (!readFileClipboardData(QApplication::clipboard()->mimeData(), &paths, &cut)) return;
  PasteFiles(paths, cut, Folder);
}

void TTransferController::lvFilesPasteRequested(const QStringList& Sources, bool Move, const QString& Target) {
  PasteFiles(Sources, Move, Target);
}

void TTransferController::acCutExecute() { FControls.Files->cutToClipboard(); }
void TTransferController::acCopyExecute() { FControls.Files->copyToClipboard(); }
void TTransferController::acPasteExecute() { FControls.Files->pasteFromClipboard(); }

void TTransferController::lvFilesEndDrag() {
  FControls.Files->rebuild();
  if (!FTransferRunning) FWindow.ScanAfterChange();
}

void TTransferController::lvFilesClipboardCut() {
  if (!FTransferRunning) FWindow.ScanAfterChange();
}
