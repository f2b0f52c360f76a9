#include "app/catalogue_controller.h"

#include "app/command_runner.h"
#include "app/core/batch_rename.h"
#include "app/core/batch_transform.h"
#include "app/core/catalogue_scan.h"
#include "app/core/catalogue_store.h"
#include "app/core/command_seams.h"
#include "app/core/photo_names.h"
#include "app/core/photo_record.h"
#include "app/db_edit.h"
#include "components/error_box.h"
#include "components/kl_utils.h"
#include "components/message_dialog.h"
#include "components/mf_date_time_edit.h"
#include "platform/shell/shell_file_list.h"
#include "platform/shell/shell_folder_tree.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QDockWidget>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <utility>

namespace {

// Sets a flag for as long as it lives.
struct TFlagGuard {
  bool& flag;
  bool old;
  explicit TFlagGuard(bool& f) : flag(f), old(f) { flag = true; }
  ~TFlagGuard() { flag = old; }
};

}  // namespace

TCatalogueController::TCatalogueController(TCatalogueWindow& Window, TCatalogueStore& Store)
    : FWindow(Window), FStore(Store) {
  FScanTimer = new QTimer(this);
  FScanTimer->setInterval(40);
  connect(FScanTimer, &QTimer::timeout, this, [this] { ShowCatalogueScanProgress(); });
}

void TCatalogueController::CreateActions(const TActionMaker& Make) {
  acDbAddFolder = TCommandRunner::ChangesFiles(
      Make("acDbAddFolder", QStringLiteral("&Verzeichnis katalogisieren"), {},
           QStringLiteral("Fügt alle Dateien des aktuellen Verzeichnisses in den Katalog ein"),
           QStringLiteral("list-add"), [this] { acDbAddFolderExecute(); }));
  acDbEdit = TCommandRunner::ChangesFiles(Make("acDbEdit", QStringLiteral("&Katalog bearbeiten..."),
                                             QStringLiteral("Ctrl+K"),
                                             QStringLiteral("Zeigt den Dialog zum Bearbeiten der Katalogdaten"),
                                             QStringLiteral("document-properties"), [this] { acDbEditExecute(); }));
  acDbRefreshThumbnails =
      Make("acDbRefreshThumbnails", QStringLiteral("&Miniaturansichten aktualisieren"), QStringLiteral("Ctrl+Q"),
           QStringLiteral("Baut die Miniaturansichten neu auf"), QStringLiteral("view-refresh"),
           [this] { acDbRefreshThumbnailsExecute(); });
}

void TCatalogueController::AttachControls(const TControls& Controls) {
  FControls = Controls;
  ShellFileList* list = FControls.Files;
  connect(list, &ShellFileList::rootChanged, this, [this] { RunShowingErrors([this] { lvFilesRootChanged(); }); });

  // The panel: the button, and Enter in each of the three fields, save; the
  // fields still see the key.
  connect(FControls.Save, &QPushButton::clicked, this, [this] { RunShowingErrors([this] { SaveCataloguePanel(); }); });
  connect(FControls.Description, &QLineEdit::returnPressed, this,
          [this] { RunShowingErrors([this] { SaveCataloguePanel(); }); });
  for (TMFDateTimeEdit* e : {FControls.Date, FControls.Time}) {
    connect(e, &TMFDateTimeEdit::OnKeyPress, this, [this](QObject*, QChar key) {
      if (key == QChar(13)) RunShowingErrors([this] { SaveCataloguePanel(); });
    });
    connect(e, &TMFDateTimeEdit::OnChange, this, [this] {
      if (!FPanelFilling) FPanelDateChanged = true;
    });
  }
  connect(FControls.Panel, &QDockWidget::visibilityChanged, this,
          [this] { RunShowingErrors([this] { RefreshCataloguePanel(); }); });

  // The file list: in-place rename, rescans and the tiles.
  connect(list, &ShellFileList::editingStarted, this, [this](const QString& p) { lvFilesEditing(p); });
  connect(list, &ShellFileList::edited, this, [this](const QString& from, const QString& to) {
    RunShowingErrors([&] { lvFilesEdited(from, to); });
  });
  connect(list, &ShellFileList::editCancelled, this, [this](const QString& p) { lvFilesEditCancelled(p); });
  // The catalogue's keys ignore letter case: a name that another file of the
  // folder holds in any letter case is taken, as the batch rename holds it.
  // A name that is no photo's would take the file out of the list, where
  // nothing could give it its name back.
  list->setRenameCheck([](const QString& path, const QString& newName) {
    if (!IsPhotoFileName(newName))
      return renameFailureText(path, newName, PhotoExtensionRefusalReason(newName), false);
    TPosixRenameFileSystem fileSystem;
    return CheckRenameMoves({{path, newName}}, fileSystem);
  });
  // F2 takes the batch rename's road: the intent first, then the file and
  // its record, and a record that cannot follow puts the file back.
  list->setRenameHandler([this](const QString& path, const QString& newName) {
    QString failure = QStringLiteral("Die Datei \"%1\" kann nicht umbenannt werden, während ein Befehl läuft.")
                          .arg(BareFileName(path));
    RunCommand([&] {
      TStoreRenameCatalogue catalogue(FStore);
      WithCatalogueScanPaused([&] { failure = RenamePhotoInPlace(catalogue, path, newName); });
      FDetails.Invalidate();
    });
    return failure;
  });
  // Another photo extension is asked about (the file keeps its contents);
  // one that is no photo's goes to the refusal above unasked.
  list->setExtensionChangeCheck([](const QString& path, const QString& newName) {
    if (!IsPhotoFileName(newName)) return true;
    return ShowMessageDlg(QStringLiteral("Soll die Dateinamenerweiterung geändert werden?"),
                          ExtensionChangeQuestionText(path, newName), mkConfirmation, mbsYesNo, 0) == mrYes;
  });
  // A refused rename is said once the editor has closed: a dialog opened
  // while it commits would take its focus and make it commit again.
  connect(list, &ShellFileList::renameFailed, this,
          [this](const QString& p, const QString& message) { RenameInPlaceFailed(p, message); }, Qt::QueuedConnection);
  connect(FControls.Folders, &ShellFolderTree::renameFailed, this,
          [this](const QString& p, const QString& message) { RenameInPlaceFailed(p, message); }, Qt::QueuedConnection);
  connect(list, &ShellFileList::updateFinished, this, [this] { lvFilesUpdating(); });
  connect(list, &ShellFileList::rootChanging, this, [this] { lvFilesRootChanging(); });
  list->setTileDetailsHook([this](int row, bool forHint) { return lvFilesThumbsGetDetails(row, forHint); });
  FDetails.SetErrorSink([this](const QString& file, const QString& error) { FStore.Faults().Report(file, error); });
}

TCatalogueController::~TCatalogueController() {
  FControls.Files->setTileDetailsHook({});
  // Its worker ends after the record it is at.
  if (FScan) FScan->Stop();
}

void TCatalogueController::RenameCatalogueRecord(const QString& OldName, const QString& NewName) {
  WithCatalogueScanPaused([&] { FStore.RenameCatalogueRecord(OldName, NewName); });
  FDetails.Invalidate();
}

QStringList TCatalogueController::ListedPhotoNames() const {
  QStringList names;
  const QString folder = FStore.GetCurrentFolder();
  // The list's names are entered as photos of the current folder, so they
  // must come from that folder.
  ShellFileList* list = FControls.Files;
  if (folder.isEmpty() || QDir::cleanPath(list->folder()) != QDir::cleanPath(folder)) return names;
  for (int row = 0; row < list->count(); ++row) {
    const ShellFileItem& item = list->item(row);
    if (!item.isFolder && !item.name.isEmpty()) names << item.name;
  }
  return names;
}

void TCatalogueController::CatalogueCurrentFolder() {
  const QStringList names = ListedPhotoNames();
  if (names.isEmpty()) return;
  FStore.CatalogueCurrentFolder(names);
  FDetails.Invalidate();
}

// --- the scan ---------------------------------------------------------------------

void TCatalogueController::ScanAfterChange() {
  if (FControls.ScanFolderChange->isChecked()) ScanCurrentFolder();
}

void TCatalogueController::StartCatalogueScan(bool AskedFor) {
  if (FWindow.Closing()) return;
  // A scan would shift the record numbers the editor holds; the editor's
  // end scans instead.
  if (EditorHoldsCatalogue()) return;
  // A batch, a fetch or a transfer holds the commands; the scan follows it.
  if (OtherCommandRunning()) {
    QueueScan(AskedFor);
    return;
  }
  const QStringList names = ListedPhotoNames();
  // No catalogue is made for a folder without photos.
  if (names.isEmpty()) return;
  const QString folder = FStore.GetCurrentFolder();
  if (FScan) {
    if (FScan->Folder() != folder) {
      StopCatalogueScan();
    } else {
      // The folder changed while it ran (its own writes among others): once more after it.
      FScanAgain = true;
      FScanAgainAskedFor = FScanAgainAskedFor || AskedFor;
      return;
    }
  }
  FScanAskedFor = AskedFor;
  const int generation = ++FScanGeneration;
  FScan = std::make_unique<TCatalogueScanRun>(folder, names, [this, generation] {
    // From the worker: the end is taken up on the window's thread.
    QMetaObject::invokeMethod(
        this, [this, generation] {
          if (FScan && FScanGeneration == generation) FinishCatalogueScan();
        },
        Qt::QueuedConnection);
  });
  FScanHold = std::make_unique<TCommandRunner::THold>(FWindow.CommandRunner(), TCommandRunner::TKeeps::Commands);
  FWindow.Progress().SetProgressPosition(0);
  FWindow.Progress().SetProgressMax(int(names.size()));
  FScanTimer->start();
}

bool TCatalogueController::OtherCommandRunning() {
  return FWindow.CommandRunner().Holds() > (FScanHold ? 1 : 0);
}

bool TCatalogueController::RunCommand(const std::function<void()>& Command) {
  return FWindow.CommandRunner().RunCommand(TCommandRunner::TKeeps::Commands, Command);
}

void TCatalogueController::QueueScan(bool AskedFor) {
  FScanPendingAskedFor = FScanPendingAskedFor || AskedFor;
  FWindow.CommandRunner().WhenIdle(QStringLiteral("scan"), [this] {
    if (!FWindow.Closing()) StartCatalogueScan(std::exchange(FScanPendingAskedFor, false));
  });
}

void TCatalogueController::ShowCatalogueScanProgress() {
  if (!FScan) return;
  if (FScan->Finished()) {
    FinishCatalogueScan();
    return;
  }
  FWindow.Progress().SetProgressPosition(FScan->Done());
  const QString name = FScan->CurrentName();
  if (!name.isEmpty()) FWindow.Progress().SetStatusText(ProcessingStatusText(name));
}

void TCatalogueController::StopCatalogueScan() {
  if (!FScan) return;
  // What was asked for the folder meanwhile is over with it.
  FScanAgain = FScanAgainAskedFor = false;
  FScan->Stop();
  EndCatalogueScan();  // what waited for the scan starts once the runner is free
}

void TCatalogueController::FinishCatalogueScan() {
  EndCatalogueScan();
  if (FWindow.Closing()) return;
  if (FScanAgain) {
    FScanAgain = false;
    StartCatalogueScan(std::exchange(FScanAgainAskedFor, false));
  }
}

void TCatalogueController::EndCatalogueScan() {
  FScanTimer->stop();
  const std::unique_ptr<TCatalogueScanRun> run = std::move(FScan);
  run->Stop();  // over already, or stopped after its record
  FScanHold.reset();
  FDetails.Invalidate();
  if (FWindow.Closing()) return;
  FWindow.Progress().SetProgressPosition(0);
  FWindow.Progress().SetStatusText(ProcessedSummaryText(run->Stopped() ? run->Done() : run->Count()));
  if (!run->Error().isEmpty()) {
    if (FScanAskedFor)
      ShowErrorBox(run->Error());
    else
      FStore.Faults().Report(CatalogueFileNameIn(run->Folder()), run->Error());
  }
  // The tiles show the new records; the panel keeps what the user typed.
  RepaintTileDetails();
}

void TCatalogueController::WithCatalogueScanPaused(const std::function<void()>& Write) {
  // Neither the write nor the scan then waits for the other's transaction;
  // the scan keeps what it wrote and goes on from there, once the write and
  // the command it belongs to are over (never from an unwinding stack).
  const bool running = FScan != nullptr;
  const bool askedFor = FScanAskedFor;
  StopCatalogueScan();
  try {
    Write();
  } catch (...) {
    if (running) QueueScan(askedFor);
    throw;
  }
  if (running) QueueScan(askedFor);
}

// --- the file list's events --------------------------------------------------------

void TCatalogueController::lvFilesRootChanged() {
  // What a killed run left here goes now, also without a scan.
  if (!FWindow.TransferRunning()) FStore.TidyCurrentFolder();
  if (FControls.ScanFolderChange->isChecked()) ScanCurrentFolder();
  // The list of another folder: nothing of the old photo stays in the panel.
  RefreshCataloguePanel();
}

void TCatalogueController::lvFilesUpdating() {
  if (FWindow.Closing()) return;  // the docks and the list still report while the window goes
  // Entering a folder scans through lvFilesRootChanged; here only the list's
  // re-reads of the folder it shows.
  const QString folder = FControls.Files->folder();
  const bool sameFolder = folder == FListFolder;
  FListFolder = folder;
  FDetails.Invalidate();
  if (!sameFolder || FWindow.TransferRunning() || !FControls.ScanFolderChange->isChecked()) return;
  // The list re-reads itself whenever the folder changes on disk: a
  // catalogue that cannot be read is said once, not at every change.
  ScanCurrentFolder();
}

void TCatalogueController::lvFilesRootChanging() {
  StopCatalogueScan();  // of the folder being left
  if (FWindow.Closing()) return;
  SavePendingCataloguePanel();
}

void TCatalogueController::lvFilesEditing(const QString& Path) {
  FEditedFileName = BareFileName(Path);
  SavePendingCataloguePanel();  // under the photo's present name
}

void TCatalogueController::lvFilesEdited(const QString&, const QString&) {
  // The record followed with the file (the list's rename handler).
  FEditedFileName.clear();
  RefreshCataloguePanel();
}

void TCatalogueController::lvFilesEditCancelled(const QString&) { FEditedFileName.clear(); }

void TCatalogueController::RenameInPlaceFailed(const QString&, const QString& Message) {
  FEditedFileName.clear();
  FWindow.AddMessage(Message);
  ShowMessageDlg(QString::fromUtf8(rename_texts::RefusedHeadline), Message, mkWarning, mbsOK, 0);
}

// --- tile details --------------------------------------------------------------

QString TCatalogueController::FitTextToTile(const QString& Text) const {
  const QFontMetrics metrics(FControls.Files->font());
  return metrics.elidedText(Text, Qt::ElideRight, FControls.Files->thumbnailOptions().tileSize.width(),
                            Qt::TextSingleLine);
}

QString TCatalogueController::lvFilesThumbsGetDetails(int Row, bool HintDetails) {
  ShellFileList* list = FControls.Files;
  if (FWindow.Closing() || Row < 0 || Row >= list->count()) return QString();
  const ShellFileItem& item = list->item(Row);
  if (item.name.isEmpty()) return QString();
  const QSize size = list->thumbnails()->imageSize(item.path);
  // A description is fitted once for the font and tile width it was measured with.
  const quint64 fitKey =
      (quint64(qHash(list->font())) << 20) ^ quint64(list->thumbnailOptions().tileSize.width()) ^ (1ull << 63);
  return FDetails.TileDetails(list->folder(), item.isFolder ? QString() : item.name, item.displayName(),
                              item.mtimeNs, size.width(), size.height(), HintDetails,
                              [this](const QString& text) { return FitTextToTile(text); }, fitKey);
}

void TCatalogueController::acDbRefreshThumbnailsExecute() {
  FControls.Files->thumbnails()->resetFolder();
  FControls.Files->repaintItems();
}

void TCatalogueController::RepaintTileDetails() {
  if (FControls.Files->thumbnailOptions().details) FControls.Files->repaintItems();
}

// --- the catalogue panel ------------------------------------------------------------

void TCatalogueController::RefreshCataloguePanel() {
  if (FWindow.Closing()) return;  // the docks and the list still report while the window goes
  if (EditorHoldsCatalogue()) return;  // its close would end the editor's catalogue; refreshed after it
  SavePendingCataloguePanel();
  ShowCataloguePanel();
}

void TCatalogueController::ShowCataloguePanel() {
  TFlagGuard filling(FPanelFilling);
  FPanelPath.clear();
  FPanelDateChanged = false;
  FControls.Description->clear();
  FControls.Date->Clear();
  FControls.Time->Clear();
  const QString path = FControls.Files->firstSelectedPath();
  const bool shown = !FControls.Panel->isHidden() && !path.isEmpty();
  // Nothing to show: nothing to type into or save either.
  for (QWidget* field : {static_cast<QWidget*>(FControls.Description), static_cast<QWidget*>(FControls.Date),
                         static_cast<QWidget*>(FControls.Time), static_cast<QWidget*>(FControls.Save)})
    field->setEnabled(shown);
  if (!shown) return;
  // The panel follows every selection change: a catalogue that cannot be
  // read is said once per folder in the message panel, never in a box.
  const TPhotoRecordView record = ReadPhotoRecord(path, FStore.Faults());
  FPanelPath = path;
  FControls.Description->setText(record.Description);
  FControls.Description->setModified(false);
  if (record.Date.isValid()) {
    FControls.Date->SetDate(record.Date.date());
    FControls.Time->SetTime(record.Date.time());
  }
  FControls.Save->setEnabled(record.Writable);
}

void TCatalogueController::SaveCataloguePanel() {
  const QString path = FControls.Files->firstSelectedPath();
  if (path.isEmpty()) return;
  SaveCataloguePanelTo(path);
}

void TCatalogueController::SaveCataloguePanelTo(const QString& Path) {
  const QDateTime date = FControls.Date->IsEmpty() || FControls.Time->IsEmpty()
                             ? QDateTime()
                             : QDateTime(FControls.Date->Date(), FControls.Time->Time());
  const QString text = FControls.Description->text();
  WithCatalogueScanPaused([&] { SavePhotoRecord(Path, text, date); });
  if (Path == FPanelPath) {
    FControls.Description->setModified(false);
    FPanelDateChanged = false;
  }
  FDetails.Invalidate();
  RepaintTileDetails();
}

void TCatalogueController::SavePendingCataloguePanel() {
  QLineEdit* description = FControls.Description;
  if (FPanelPath.isEmpty() || !(description->isModified() || FPanelDateChanged)) return;
  const QString path = FPanelPath;
  const QString text = description->text();
  // Said once: the panel goes on to what it is about to show.
  description->setModified(false);
  FPanelDateChanged = false;
  try {
    SaveCataloguePanelTo(path);
  } catch (const std::exception& error) {
    const QString message = QString::fromUtf8(error.what());
    FWindow.AddMessage(message + QStringLiteral(" Der Text war: \"") + text + QLatin1Char('"'));
    ShowErrorBox(message);
  }
}

// --- the catalogue editor -------------------------------------------------------------

bool TCatalogueController::EditorHoldsCatalogue() const { return FEditor && FEditor->IsRunning(); }

void TCatalogueController::SetEditor(TwDbEdit* Editor) { FEditor = Editor; }

void TCatalogueController::acDbEditExecute() {
  if (!FEditor) return;
  // Without a folder there is nothing to edit; without photos no catalogue
  // is made for it (the scan makes none either).
  if (FStore.GetCurrentFolder().isEmpty()) return;
  StopCatalogueScan();  // the editor's own scan follows at once
  // The editor is one command: nothing else starts while it is open.
  bool shown = false;
  RunCommand([&] {
    SavePendingCataloguePanel();  // before the editor shows the records
    CatalogueCurrentFolder();
    ShellFileList* list = FControls.Files;
    bool photos = false;
    for (int row = 0; row < list->count() && !photos; ++row) photos = !list->item(row).isFolder;
    if (!FStore.OpenCatalogue(photos)) {
      // A folder where no catalogue can be made says why.
      if (photos && !FStore.CreationError().isEmpty()) ShowErrorBox(FStore.CreationError() + QLatin1Char('.'));
      return;
    }
    const int focus = list->focusedRow();
    const QString name = focus >= 0 ? list->item(focus).name : QString();
    struct TClose {
      TCatalogueStore& store;
      ~TClose() { store.CloseCatalogue(); }
    } close{FStore};
    shown = true;
    FEditor->Execute(name);
  });
  if (!shown) return;
  FDetails.Invalidate();
  // What the list saw change while the editor was shown.
  ScanAfterChange();
  RefreshCataloguePanel();
  RepaintTileDetails();
}
