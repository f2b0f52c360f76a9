// The main window's side of the photo catalogue: the current folder for the
// store, the scans over the file list's photos, the records that follow
// photos renamed, the catalogue panel, the tile details and the catalogue
// editor's command. Drops and pastes are the transfer controller's.
#include "main_window.h"

#include "core/batch_rename.h"
#include "core/batch_transform.h"
#include "core/photo_record.h"
#include "db_edit.h"
#include "error_box.h"
#include "kl_utils.h"
#include "message_dialog.h"
#include "mf_date_time_edit.h"
#include "shell_file_list.h"
#include "shell_folder_tree.h"
#include "transfer_controller.h"
#include "window_seams.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QDockWidget>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace {

// Sets a flag for as long as it lives.
struct TFlagGuard {
  bool& flag;
  bool old;
  explicit TFlagGuard(bool& f) : flag(f), old(f) { flag = true; }
  ~TFlagGuard() { flag = old; }
};

// The catalogue editor works on the open catalogue by record numbers while
// it is shown; the file list still reports while it is modal.
bool EditorHoldsCatalogue() { return wDbEdit && wDbEdit->IsRunning(); }

// Watches the panel's size.
class TResizeWatcher : public QObject {
 public:
  TResizeWatcher(QObject* parent, std::function<void()> onResize) : QObject(parent), FOnResize(std::move(onResize)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) FOnResize();
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> FOnResize;
};

}  // namespace

void TwNorbelPixaLumeMain::BuildCatalogueControls() {
  FCatalogue = std::make_unique<TCatalogueStore>();
  FCatalogue->SetCurrentFolderSource([this] { return tvFolders->selectedPath(); });
  FCatalogue->Faults().SetSink([this](const QString& line) { AddMessage(line); });
  dbFotos = &FCatalogue->dbFotos;
  tblFotos = &FCatalogue->tblFotos;
  dbCopy = &FCatalogue->dbCopy;
  tblCopy = &FCatalogue->tblCopy;

  connect(lvFiles, &ShellFileList::rootChanged, this, [this] { RunShowingErrors([this] { lvFilesRootChanged(); }); });
  FScanTimer = new QTimer(this);
  FScanTimer->setInterval(40);
  connect(FScanTimer, &QTimer::timeout, this, [this] { ShowCatalogueScanProgress(); });
  BuildCataloguePanel();
}

QString TwNorbelPixaLumeMain::GetCurrentFolder() const { return FCatalogue->GetCurrentFolder(); }
QString TwNorbelPixaLumeMain::GetCatalogueFileName() const { return FCatalogue->GetCatalogueFileName(); }
bool TwNorbelPixaLumeMain::OpenCatalogue(bool CreateIfMissing) { return FCatalogue->OpenCatalogue(CreateIfMissing); }
void TwNorbelPixaLumeMain::CloseCatalogue() { FCatalogue->CloseCatalogue(); }

void TwNorbelPixaLumeMain::RenameCatalogueRecord(const QString& OldName, const QString& NewName) {
  WithCatalogueScanPaused([&] { FCatalogue->RenameCatalogueRecord(OldName, NewName); });
  FDetails.Invalidate();
}

QStringList TwNorbelPixaLumeMain::ListedPhotoNames() const {
  QStringList names;
  const QString folder = GetCurrentFolder();
  // The list's names are entered as photos of the current folder, so they
  // must come from that folder.
  if (folder.isEmpty() || QDir::cleanPath(lvFiles->folder()) != QDir::cleanPath(folder)) return names;
  for (int row = 0; row < lvFiles->count(); ++row) {
    const ShellFileItem& item = lvFiles->item(row);
    if (!item.isFolder && !item.name.isEmpty()) names << item.name;
  }
  return names;
}

void TwNorbelPixaLumeMain::CatalogueCurrentFolder() {
  const QStringList names = ListedPhotoNames();
  if (names.isEmpty()) return;
  FCatalogue->CatalogueCurrentFolder(names);
  FDetails.Invalidate();
}

void TwNorbelPixaLumeMain::StartCatalogueScan(bool AskedFor) {
  if (FDestroyed) return;
  // A scan would shift the record numbers the editor holds; the editor's
  // end scans instead.
  if (EditorHoldsCatalogue()) return;
  // A batch or a fetch holds the commands; the scan follows it.
  if (FBatchRunning || FFetchRunning) {
    FScanPending = true;
    FScanPendingAskedFor = FScanPendingAskedFor || AskedFor;
    return;
  }
  const QStringList names = ListedPhotoNames();
  // No catalogue is made for a folder without photos.
  if (names.isEmpty()) return;
  const QString folder = GetCurrentFolder();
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
  FScanLock = std::make_unique<TCommandLock>(*this);
  TWindowProgress bar(*this);
  bar.SetProgressPosition(0);
  bar.SetProgressMax(int(names.size()));
  FScanTimer->start();
}

void TwNorbelPixaLumeMain::ShowCatalogueScanProgress() {
  if (!FScan) return;
  if (FScan->Finished()) {
    FinishCatalogueScan();
    return;
  }
  TWindowProgress bar(*this);
  bar.SetProgressPosition(FScan->Done());
  const QString name = FScan->CurrentName();
  if (!name.isEmpty()) bar.SetStatusText(ProcessingStatusText(name));
}

void TwNorbelPixaLumeMain::StopCatalogueScan() {
  if (!FScan) return;
  // What was asked for the folder meanwhile is over with it.
  FScanAgain = FScanAgainAskedFor = false;
  FScan->Stop();
  EndCatalogueScan();
  // A camera that arrived meanwhile, once the caller is done.
  QTimer::singleShot(0, this, [this] {
    bool closeAfter = false;
    if (!FDestroyed && !FScan && !FBatchRunning && !FFetchRunning) TakeUpAfterLockedCommand(closeAfter);
  });
}

void TwNorbelPixaLumeMain::FinishCatalogueScan() {
  EndCatalogueScan();
  if (FDestroyed) return;
  if (FScanAgain) {
    FScanAgain = false;
    StartCatalogueScan(std::exchange(FScanAgainAskedFor, false));
  }
  bool closeAfter = false;
  if (!FScan) TakeUpAfterLockedCommand(closeAfter);  // a camera that arrived meanwhile
}

void TwNorbelPixaLumeMain::EndCatalogueScan() {
  FScanTimer->stop();
  const std::unique_ptr<TCatalogueScanRun> run = std::move(FScan);
  run->Stop();  // over already, or stopped after its record
  FScanLock.reset();
  FDetails.Invalidate();
  if (FDestroyed) return;
  TWindowProgress bar(*this);
  bar.SetProgressPosition(0);
  bar.SetStatusText(ProcessedSummaryText(run->Stopped() ? run->Done() : run->Count()));
  if (!run->Error().isEmpty()) {
    if (FScanAskedFor)
      ShowErrorBox(run->Error());
    else
      FCatalogue->Faults().Report(CatalogueFileNameIn(run->Folder()), run->Error());
  }
  // The tiles show the new records; the panel keeps what the user typed.
  if (lvFiles->thumbnailOptions().details) lvFiles->repaintItems();
}

void TwNorbelPixaLumeMain::WithCatalogueScanPaused(const std::function<void()>& Write) {
  // Neither the write nor the scan then waits for the other's transaction;
  // the scan keeps what it wrote and goes on from there.
  struct TResume {
    TwNorbelPixaLumeMain& w;
    bool running;
    bool askedFor;
    ~TResume() {
      if (running) w.StartCatalogueScan(askedFor);
    }
  } resume{*this, FScan != nullptr, FScanAskedFor};
  StopCatalogueScan();
  Write();
}

void TwNorbelPixaLumeMain::lvFilesRootChanged() {
  if (cbScanFolderChange->isChecked()) ScanCurrentFolder();
  // The list of another folder: nothing of the old photo stays in the panel.
  RefreshCataloguePanel();
}

// --- the panel, the tree's menu and the list's events ----------------------------

void TwNorbelPixaLumeMain::BuildCataloguePanel() {
  pnCatalogue = dpCatalogue->widget();
  auto label = [this](QLabel*& field, const char* name, const QString& caption) {
    field = new QLabel(caption, pnCatalogue);
    field->setObjectName(QLatin1String(name));
  };
  auto dateEdit = [this](TMFDateTimeEdit*& field, const char* name, TDateTimeKind kind) {
    field = new TMFDateTimeEdit(pnCatalogue);
    field->setObjectName(QLatin1String(name));
    field->SetKind(kind);
    field->resize(85, field->sizeHint().height());
  };
  label(txDescription, "txDescription", QStringLiteral("Beschreibung:"));
  edDescription = new QLineEdit(pnCatalogue);
  edDescription->setObjectName(QStringLiteral("edDescription"));
  edDescription->setMaxLength(256);  // the field's size
  label(txDate, "txDate", QStringLiteral("Aufnahmedatum:"));
  dateEdit(edDate, "edDate", dtkDate);
  label(txTime, "txTime", QStringLiteral("Aufnahmezeit:"));
  dateEdit(edTime, "edTime", dtkTime);
  btSaveComment = new QPushButton(QStringLiteral("Speichern"), pnCatalogue);
  btSaveComment->setObjectName(QStringLiteral("btSaveComment"));
  btSaveComment->setFocusPolicy(Qt::ClickFocus);  // Tab passes it by
  btSaveComment->resize(75, btSaveComment->sizeHint().height());
  for (QLabel* l : {txDescription, txDate, txTime}) l->adjustSize();
  txDescription->setBuddy(edDescription);
  txDate->setBuddy(edDate);
  txTime->setBuddy(edTime);
  edDescription->resize(357, edDescription->sizeHint().height());
  pnCatalogue->installEventFilter(new TResizeWatcher(pnCatalogue, [this] { dpCatalogueResize(); }));
  dpCatalogueResize();
  RefreshCataloguePanel();

  connect(btSaveComment, &QPushButton::clicked, this, [this] { RunShowingErrors([this] { SaveCataloguePanel(); }); });
  // Enter saves in each of the three fields; the fields still see the key.
  connect(edDescription, &QLineEdit::returnPressed, this,
          [this] { RunShowingErrors([this] { SaveCataloguePanel(); }); });
  for (TMFDateTimeEdit* e : {edDate, edTime})
    connect(e, &TMFDateTimeEdit::OnKeyPress, this, [this](QObject*, QChar key) {
      if (key == QChar(13)) RunShowingErrors([this] { SaveCataloguePanel(); });
    });
  for (TMFDateTimeEdit* e : {edDate, edTime})
    connect(e, &TMFDateTimeEdit::OnChange, this, [this] {
      if (!FPanelFilling) FPanelDateChanged = true;
    });
  // The dock reports its hiding once more while QWidget's destructor closes
  // the window, when this object is a main window no longer: the check goes
  // through the QObject base, whose type information is still sound then.
  QObject* const self = this;
  connect(dpCatalogue, &QDockWidget::visibilityChanged, this, [self] {
    if (auto* window = qobject_cast<TwNorbelPixaLumeMain*>(self))
      RunShowingErrors([window] { window->RefreshCataloguePanel(); });
  });

  // The folder tree's menu, run by the transfer controller.
  pmFolders = new QMenu(this);
  pmFolders->setObjectName(QStringLiteral("pmFolders"));
  miFoldersPaste = pmFolders->addAction(QStringLiteral("&Einfügen"));
  miFoldersPaste->setObjectName(QStringLiteral("miFoldersPaste"));
  pmFolders->addSeparator();
  pmFolders->addMenu(pmNewMenu);  // "Neu", filled as it opens (main_window_navigation.cpp)

  // The file list: in-place rename, rescans, the cache file and the tiles.
  connect(lvFiles, &ShellFileList::editingStarted, this, [this](const QString& p) { lvFilesEditing(p); });
  connect(lvFiles, &ShellFileList::edited, this, [this](const QString& from, const QString& to) {
    RunShowingErrors([&] { lvFilesEdited(from, to); });
  });
  connect(lvFiles, &ShellFileList::editCancelled, this, [this](const QString& p) { lvFilesEditCancelled(p); });
  // The catalogue's keys ignore letter case: a name that another file of the
  // folder holds in any letter case is taken, as the batch rename holds it.
  lvFiles->setRenameCheck([](const QString& path, const QString& newName) {
    TPosixRenameFileSystem fileSystem;
    return CheckRenameMoves({{path, newName}}, fileSystem);
  });
  // A refused rename is said once the editor has closed: a dialog opened
  // while it commits would take its focus and make it commit again.
  connect(lvFiles, &ShellFileList::renameFailed, this,
          [this](const QString& p, const QString& message) { RenameInPlaceFailed(p, message); }, Qt::QueuedConnection);
  connect(tvFolders, &ShellFolderTree::renameFailed, this,
          [this](const QString& p, const QString& message) { RenameInPlaceFailed(p, message); }, Qt::QueuedConnection);
  connect(lvFiles, &ShellFileList::updateFinished, this, [this] { lvFilesUpdating(); });
  connect(lvFiles, &ShellFileList::rootChanging, this,
          [this](const QString& leaving, const QString&) { lvFilesRootChanging(leaving); });
  lvFiles->setTileDetailsHook([this](int row, bool forHint) { return lvFilesThumbsGetDetails(row, forHint); });
  FDetails.SetErrorSink(
      [this](const QString& file, const QString& error) { FCatalogue->Faults().Report(file, error); });

  FTransferSeams = std::make_unique<TWindowTransferSeams>(*this);
  FTransfer = std::make_unique<TTransferController>(
      *FTransferSeams, TTransferController::TControls{lvFiles, tvFolders, pmFolders, miFoldersPaste, pmNewMenu});
}

// --- the file list's events --------------------------------------------------------

void TwNorbelPixaLumeMain::lvFilesEditing(const QString& Path) {
  FEditedFileName = BareFileName(Path);
  SavePendingCataloguePanel();  // under the photo's present name
}

void TwNorbelPixaLumeMain::lvFilesEdited(const QString& OldPath, const QString& NewPath) {
  RenameCatalogueRecord(FEditedFileName.isEmpty() ? BareFileName(OldPath) : FEditedFileName, BareFileName(NewPath));
  RefreshCataloguePanel();
}

void TwNorbelPixaLumeMain::lvFilesEditCancelled(const QString&) { FEditedFileName.clear(); }

void TwNorbelPixaLumeMain::RenameInPlaceFailed(const QString&, const QString& Message) {
  FEditedFileName.clear();
  AddMessage(Message);
  ShowMessageDlg(QString::fromUtf8(rename_texts::RefusedHeadline), Message, mkWarning, mbsOK, 0);
}

void TwNorbelPixaLumeMain::lvFilesUpdating() {
  if (FDestroyed) return;  // the docks and the list still report while the window goes
  // Entering a folder scans through lvFilesRootChanged; here only the list's
  // re-reads of the folder it shows.
  const QString folder = lvFiles->folder();
  const bool sameFolder = folder == FListFolder;
  FListFolder = folder;
  FDetails.Invalidate();
  if (!sameFolder || FTransfer->TransferRunning() || !cbScanFolderChange->isChecked()) return;
  // The list re-reads itself whenever the folder changes on disk: a
  // catalogue that cannot be read is said once, not at every change.
  ScanCurrentFolder();
}

void TwNorbelPixaLumeMain::lvFilesRootChanging(const QString& Leaving) {
  StopCatalogueScan();  // of the folder being left
  if (FDestroyed) return;  // the docks and the list still report while the window goes
  SavePendingCataloguePanel();
  // A folder the user may not write, or one on a medium mounted read-only,
  // never gets a cache file, whatever the option says.
  const bool readOnlyPlace = !Leaving.isEmpty() && !ThumbnailProvider::isFolderWritable(Leaving);
  lvFiles->thumbnails()->setAutoSave(!readOnlyPlace && cbCacheThumbs->isChecked());
}

// --- tile details --------------------------------------------------------------

QString TwNorbelPixaLumeMain::FitTextToTile(const QString& Text) const {
  const QFontMetrics metrics(lvFiles->font());
  return metrics.elidedText(Text, Qt::ElideRight, lvFiles->thumbnailOptions().tileSize.width(), Qt::TextSingleLine);
}

QString TwNorbelPixaLumeMain::lvFilesThumbsGetDetails(int Row, bool HintDetails) {
  if (FDestroyed || Row < 0 || Row >= lvFiles->count()) return QString();
  const ShellFileItem& item = lvFiles->item(Row);
  if (item.name.isEmpty()) return QString();
  const QSize size = lvFiles->thumbnails()->imageSize(item.path);
  // A description is fitted once for the font and tile width it was measured with.
  const quint64 fitKey = (quint64(qHash(lvFiles->font())) << 20) ^
                         quint64(lvFiles->thumbnailOptions().tileSize.width()) ^ (1ull << 63);
  return FDetails.TileDetails(lvFiles->folder(), item.isFolder ? QString() : item.name, item.displayName(),
                              item.mtimeNs, size.width(), size.height(), HintDetails,
                              [this](const QString& text) { return FitTextToTile(text); }, fitKey);
}

void TwNorbelPixaLumeMain::acDbRefreshThumbnailsExecute() {
  lvFiles->thumbnails()->resetFolder();
  lvFiles->repaintItems();
}

// --- the catalogue panel ------------------------------------------------------------

void TwNorbelPixaLumeMain::RefreshCataloguePanel() {
  if (FDestroyed) return;  // the docks and the list still report while the window goes
  if (EditorHoldsCatalogue()) return;  // its close would end the editor's catalogue; refreshed after it
  SavePendingCataloguePanel();
  ShowCataloguePanel();
}

void TwNorbelPixaLumeMain::ShowCataloguePanel() {
  if (!edDescription) return;  // before the panel is built
  TFlagGuard filling(FPanelFilling);
  FPanelPath.clear();
  FPanelDateChanged = false;
  edDescription->clear();
  edDate->Clear();
  edTime->Clear();
  const QString path = lvFiles->firstSelectedPath();
  const bool shown = !dpCatalogue->isHidden() && !path.isEmpty();
  // Nothing to show: nothing to type into or save either.
  for (QWidget* field : {static_cast<QWidget*>(edDescription), static_cast<QWidget*>(edDate),
                         static_cast<QWidget*>(edTime), static_cast<QWidget*>(btSaveComment)})
    field->setEnabled(shown);
  if (!shown) return;
  // The panel follows every selection change: a catalogue that cannot be
  // read is said once per folder in the message panel, never in a box.
  const TPhotoRecordView record = ReadPhotoRecord(path, FCatalogue->Faults());
  FPanelPath = path;
  edDescription->setText(record.Description);
  edDescription->setModified(false);
  if (record.Date.isValid()) {
    edDate->SetDate(record.Date.date());
    edTime->SetTime(record.Date.time());
  }
  btSaveComment->setEnabled(record.Writable);
}

void TwNorbelPixaLumeMain::SaveCataloguePanel() {
  const QString path = lvFiles->firstSelectedPath();
  if (path.isEmpty()) return;
  SaveCataloguePanelTo(path);
}

void TwNorbelPixaLumeMain::SaveCataloguePanelTo(const QString& Path) {
  const QDateTime date =
      edDate->IsEmpty() || edTime->IsEmpty() ? QDateTime() : QDateTime(edDate->Date(), edTime->Time());
  const QString text = edDescription->text();
  WithCatalogueScanPaused([&] { SavePhotoRecord(Path, text, date); });
  if (Path == FPanelPath) {
    edDescription->setModified(false);
    FPanelDateChanged = false;
  }
  FDetails.Invalidate();
  if (lvFiles->thumbnailOptions().details) lvFiles->repaintItems();
}

void TwNorbelPixaLumeMain::SavePendingCataloguePanel() {
  if (!edDescription || FPanelPath.isEmpty() || !(edDescription->isModified() || FPanelDateChanged)) return;
  const QString path = FPanelPath;
  const QString text = edDescription->text();
  // Said once: the panel goes on to what it is about to show.
  edDescription->setModified(false);
  FPanelDateChanged = false;
  try {
    SaveCataloguePanelTo(path);
  } catch (const std::exception& error) {
    const QString message = QString::fromUtf8(error.what());
    AddMessage(message + QStringLiteral(" Der Text war: \"") + text + QLatin1Char('"'));
    ShowErrorBox(message);
  }
}

void TwNorbelPixaLumeMain::dpCatalogueResize() {
  if (!pnCatalogue || !edDescription) return;
  const int W = pnCatalogue->width();
  // Each field as wide as its whole text (the year in four digits) and its
  // label, each label as wide as its caption, in the font the panel has; the
  // fields sit a label's height under their labels.
  for (QLabel* l : {txDescription, txDate, txTime}) l->resize(l->sizeHint());
  const int dateWidth = std::max({85, edDate->sizeHint().width(), txDate->width()});
  const int timeWidth = std::max({85, edTime->sizeHint().width(), txTime->width()});
  const int fieldTop = 8 + txDescription->height() + 2;
  btSaveComment->resize(std::max(75, btSaveComment->sizeHint().width()), btSaveComment->sizeHint().height());
  // One row from 370 pixels, or from where the font still leaves the
  // description a field as wide as its label (and 50 pixels at least).
  const int descriptionWidth = std::max(50, txDescription->width());
  const int oneRow =
      std::max(370, 8 + descriptionWidth + 8 + dateWidth + 8 + timeWidth + 8 + btSaveComment->width() + 8);
  if (W >= oneRow) {
    txDescription->move(8, 8);
    edDescription->move(8, fieldTop);
    btSaveComment->move(W - btSaveComment->width() - 8, fieldTop - 4);
    edTime->setGeometry(btSaveComment->x() - timeWidth - 8, fieldTop, timeWidth, edTime->height());
    edDate->setGeometry(edTime->x() - dateWidth - 8, fieldTop, dateWidth, edDate->height());
    edDescription->resize(edDate->x() - 16, edDescription->height());
    txDate->move(edDate->x(), 8);
    txTime->move(edTime->x(), 8);
  } else {
    const int width = qMax(0, W - 16);
    edDescription->setGeometry(8, fieldTop, width, edDescription->height());
    auto bottom = [](QWidget* w) { return w->y() + w->height(); };
    txDescription->move(8, 8);
    txDate->move(8, bottom(edDescription) + 8);
    edDate->setGeometry(8, bottom(txDate) + 2, qMin(dateWidth, width), edDate->height());
    txTime->move(8, bottom(edDate) + 8);
    edTime->setGeometry(8, bottom(txTime) + 2, qMin(timeWidth, width), edTime->height());
    btSaveComment->move(8, bottom(edTime) + 8);
  }
}

// --- the catalogue editor -------------------------------------------------------------

void TwNorbelPixaLumeMain::acDbEditExecute() {
  if (!wDbEdit) return;
  // Without a folder there is nothing to edit; without photos no catalogue
  // is made for it (the scan makes none either).
  if (GetCurrentFolder().isEmpty()) return;
  StopCatalogueScan();  // the editor's own scan follows at once
  SavePendingCataloguePanel();  // before the editor shows the records
  CatalogueCurrentFolder();
  bool photos = false;
  for (int row = 0; row < lvFiles->count() && !photos; ++row) photos = !lvFiles->item(row).isFolder;
  if (!OpenCatalogue(photos)) {
    // A folder where no catalogue can be made says why.
    if (photos && !FCatalogue->CreationError().isEmpty()) ShowErrorBox(FCatalogue->CreationError() + QLatin1Char('.'));
    return;
  }
  const int focus = lvFiles->focusedRow();
  const QString name = focus >= 0 ? lvFiles->item(focus).name : QString();
  {
    struct TClose {
      TwNorbelPixaLumeMain* w;
      ~TClose() { w->CloseCatalogue(); }
    } close{this};
    wDbEdit->Execute(name);
  }
  FDetails.Invalidate();
  // What the list saw change while the editor was shown.
  if (cbScanFolderChange->isChecked()) ScanCurrentFolder();
  RefreshCataloguePanel();
  if (lvFiles->thumbnailOptions().details) lvFiles->repaintItems();
}
