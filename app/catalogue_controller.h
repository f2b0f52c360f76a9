// The main window's catalogue work: the "Katalog" panel, which shows and
// saves the first selected photo's description and date; the scan of the
// current folder over the file list's photos ("Verzeichnis katalogisieren",
// and by itself at a folder change), on a worker thread while the window
// goes on answering; the records that follow photos renamed in place; the
// tile details; and the catalogue editor's command (Ctrl+K).
#pragma once

#include "app/action_maker.h"
#include "app/command_runner.h"
#include "app/core/catalogue_details.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QDockWidget;
class QLineEdit;
class QPushButton;
class QTimer;
class ShellFileList;
class ShellFolderTree;
class TCommandProgressSink;
class TCatalogueScanRun;
class TCatalogueStore;
class TCommandRunner;
class TMFDateTimeEdit;
class TwDbEdit;

// What the catalogue's work asks of the window.
class TCatalogueWindow {
 public:
  virtual ~TCatalogueWindow() = default;
  virtual void AddMessage(const QString& Text) = 0;
  // The window is going: its controls still report, and nothing is done for them.
  virtual bool Closing() const = 0;
  // The runner of the commands: a scan holds it while it runs, as a batch
  // does; a scan asked for while another command holds it follows it.
  virtual TCommandRunner& CommandRunner() = 0;
  // Photos are being dropped or pasted: no scan may start while they are
  // on their way.
  virtual bool TransferRunning() const = 0;
  // The progress bar and status panel 1.
  virtual TCommandProgressSink& Progress() = 0;
};

class TCatalogueController : public QObject {
  Q_OBJECT

 public:
  // The controls it works on; the window makes and places them.
  struct TControls {
    ShellFileList* Files = nullptr;
    ShellFolderTree* Folders = nullptr;
    QDockWidget* Panel = nullptr;  // dpCatalogue
    QLineEdit* Description = nullptr;
    TMFDateTimeEdit* Date = nullptr;
    TMFDateTimeEdit* Time = nullptr;
    QPushButton* Save = nullptr;
    QCheckBox* ScanFolderChange = nullptr;  // "Katalogisieren bei Verzeichniswechsel"
  };
  // The store is the window's.
  TCatalogueController(TCatalogueWindow& Window, TCatalogueStore& Store);
  ~TCatalogueController() override;
  // Makes "Verzeichnis katalogisieren", "Katalog bearbeiten..." (Ctrl+K) and
  // "Miniaturansichten aktualisieren" (Ctrl+Q) as the window's own; the
  // first two change files.
  void CreateActions(const TActionMaker& Make);
  QAction* acDbAddFolder = nullptr;
  QAction* acDbEdit = nullptr;
  QAction* acDbRefreshThumbnails = nullptr;
  // The controls, once the window has made them; connects their events.
  void AttachControls(const TControls& Controls);

  // The record of OldName takes NewName (bare names or paths); never creates
  // a catalogue.
  void RenameCatalogueRecord(const QString& OldName, const QString& NewName);
  // Brings the current folder's catalogue in line with the file list's photos.
  void CatalogueCurrentFolder();

  // --- the scan
  // "Verzeichnis katalogisieren": the scan of StartCatalogueScan; an error
  // ending it is shown in the error box.
  void acDbAddFolderExecute() { StartCatalogueScan(true); }
  // The scan where no one asked for it (start, folder change, camera fetch):
  // a catalogue that cannot be read is reported once per folder and run in
  // the message panel (the store's Faults()) and stops nothing.
  void ScanCurrentFolder() { StartCatalogueScan(false); }
  // ScanCurrentFolder when "Katalogisieren bei Verzeichniswechsel" is on:
  // after the user changed the photos of the folder shown.
  void ScanAfterChange();
  // The scan of the current folder over the file list's photos, on a worker
  // thread of its own, so the window goes on answering: the commands that
  // change files are off meanwhile, as during a batch, and the status bar
  // shows its progress. Escape or leaving the folder stops it after a whole
  // record, keeping what it wrote. A scan asked for while a batch or a
  // fetch runs starts when it is over (queued with the runner); one asked for
  // while a scan of the same folder runs follows it. AskedFor: an error is
  // shown in the error box, else it is reported as by ScanCurrentFolder.
  void StartCatalogueScan(bool AskedFor);
  // Stops a running scan after the record it is at and waits for it.
  void StopCatalogueScan();
  bool CatalogueScanRunning() const { return FScan != nullptr; }

  // --- the file list's events
  // The file list shows another folder: the scan, when "Katalogisieren bei
  // Verzeichniswechsel" is on. (Re-reads of the same folder after changes on
  // disk do not scan: the scan's own writes would set them off again.)
  void lvFilesRootChanged();
  // The rescans while "Katalogisieren bei Verzeichniswechsel" is on.
  void lvFilesUpdating();
  // Before the list leaves a folder: its scan stopped, the panel's typing saved.
  void lvFilesRootChanging();
  // In-place rename in the file list: the record follows the photo.
  void lvFilesEditing(const QString& Path);
  void lvFilesEdited(const QString& OldPath, const QString& NewPath);
  void lvFilesEditCancelled(const QString& Path);
  // An in-place rename in the file list or the folder tree was refused.
  void RenameInPlaceFailed(const QString& Path, const QString& Message);
  // The photo's name as the in-place rename began; empty when none runs.
  const QString& EditedFileName() const { return FEditedFileName; }

  // --- the tile details
  // The lines of a thumbnail tile or of its hint ("\r" between lines).
  // Never opens a dialog: a catalogue that cannot be read counts as absent
  // and is reported once per folder in the message panel.
  QString lvFilesThumbsGetDetails(int Row, bool HintDetails);
  // Text shortened to one line of a tile, with "…" at its end.
  QString FitTextToTile(const QString& Text) const;
  void acDbRefreshThumbnailsExecute();
  // The records the tiles show, read once per catalogue state.
  TCatalogueDetails& CatalogueDetails() { return FDetails; }

  // --- the catalogue panel
  // Shows and saves the first selected photo's data. A refused save throws
  // the catalogue's error; the fields keep the text.
  void RefreshCataloguePanel();
  void SaveCataloguePanel();
  // What was typed into the panel and not saved yet is saved for the photo
  // the panel shows, as Enter would save it, before the panel shows another
  // photo or folder or a command moves, renames or edits photos; a failure
  // is shown in the error box and the text kept in the message panel.
  void SavePendingCataloguePanel();

  // --- the catalogue editor (Ctrl+K)
  // The editor the window was handed; without one the command does nothing.
  void SetEditor(TwDbEdit* Editor);
  void acDbEditExecute();

 private:
  // The photos of the file list when it shows the current folder, else none.
  QStringList ListedPhotoNames() const;
  // The running scan: progress from its timer, the end from the worker.
  void ShowCatalogueScanProgress();
  // The end: by itself (then what waited for it follows), or stopped.
  void FinishCatalogueScan();
  void EndCatalogueScan();
  // Runs a write of the window's own to the current folder's catalogue with
  // a running scan stopped, and starts the scan again afterwards.
  void WithCatalogueScanPaused(const std::function<void()>& Write);
  void ShowCataloguePanel();
  void SaveCataloguePanelTo(const QString& Path);
  void RepaintTileDetails();

  // The editor works on the open catalogue by record numbers while it is
  // shown; the file list still reports while it is modal.
  bool EditorHoldsCatalogue() const;

  TCatalogueWindow& FWindow;
  TCatalogueStore& FStore;
  QPointer<TwDbEdit> FEditor;
  TControls FControls;
  TCatalogueDetails FDetails;
  QString FEditedFileName;

  std::unique_ptr<TCatalogueScanRun> FScan;
  // The runner held while the scan runs: leaving the folder stops the scan,
  // so it keeps the commands only.
  std::unique_ptr<TCommandRunner::THold> FScanHold;
  // Another command than the scan itself holds the runner (a batch, a
  // fetch, a transfer and its questions).
  bool OtherCommandRunning();
  // Command as one command of the window's runner; false, and nothing run,
  // while another command runs.
  bool RunCommand(const std::function<void()>& Command);
  QTimer* FScanTimer = nullptr;
  int FScanGeneration = 0;
  bool FScanAskedFor = false;
  // Scans asked for meanwhile: after the batch or fetch, after this scan.
  // The scan waits in the runner's queue; AskedFor gathers what each ask said.
  void QueueScan(bool AskedFor);
  bool FScanPendingAskedFor = false;
  bool FScanAgain = false, FScanAgainAskedFor = false;

  QString FPanelPath;             // the photo whose data the panel's fields hold
  bool FPanelFilling = false;     // the panel's fields are being set, not typed into
  bool FPanelDateChanged = false; // the date or time was changed since shown
  QString FListFolder;            // the folder of the list's last update
};
