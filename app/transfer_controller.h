// Photos the user carries into another folder: a drop on the folder tree,
// "Einfügen" in the tree's menu or in the file list, and the file list's
// "Ausschneiden" and "Kopieren". Every drop and paste takes one road
// (TransferFiles): no scan runs meanwhile, what was typed into the
// catalogue panel is saved first, the catalogue records follow the photos,
// failures end in the message panel and one warning, and the list, the tree
// and the catalogue panel show the result.
#pragma once

#include "app/action_maker.h"
#include "app/core/file_transfer.h"

#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>

class QAction;
class QMenu;
class TCommandRunner;
class ShellFileList;
class ShellFolderTree;

// What a transfer asks of the window.
class TTransferWindow {
 public:
  virtual ~TTransferWindow() = default;
  virtual void AddMessage(const QString& Text) = 0;
  virtual bool ReadOnlyMode() const = 0;
  // The runner a transfer holds for its whole run, its questions included.
  virtual TCommandRunner& CommandRunner() = 0;
  // New items may go into the folder shown (neither read-only nor a command running).
  virtual bool NewItemsAllowed() const = 0;
  // The folder shown, where the tree's "Neu" puts new items.
  virtual QString CurrentFolder() const = 0;
  // Before photos leave or enter a folder: a running scan stopped (it would
  // drop the records of photos moved away before they are carried), and
  // what was typed into the catalogue panel saved where the photo is now.
  virtual void PrepareCatalogueForTransfer() = 0;
  // Catalogue records changed: the tiles read theirs again.
  virtual void CatalogueRecordsChanged() = 0;
  // The photos of the folder shown changed by the user's hand: scanned when
  // "Katalogisieren bei Verzeichniswechsel" is on.
  virtual void ScanAfterChange() = 0;
  virtual void RefreshCataloguePanel() = 0;
};

class TTransferController : public QObject {
  Q_OBJECT

 public:
  // The controls it works on; the window keeps them.
  struct TControls {
    ShellFileList* Files = nullptr;
    ShellFolderTree* Folders = nullptr;
    QMenu* FoldersMenu = nullptr;     // pmFolders, the tree's context menu
    QAction* FoldersPaste = nullptr;  // its "Einfügen"
    QMenu* NewMenu = nullptr;         // "Neu" in it
    QAction* FoldersCut = nullptr;    // its "Ausschneiden", "Kopieren",
    QAction* FoldersCopy = nullptr;   // "Umbenennen" and "In den Papierkorb
    QAction* FoldersRename = nullptr; // verschieben", each for the folder
    QAction* FoldersTrash = nullptr;  // of the menu
  };
  explicit TTransferController(TTransferWindow& Window);
  // Makes "Ausschneiden", "Kopieren" and "Einfügen" of the file list as the
  // window's own, off in read-only mode; the cut and the paste change files.
  void CreateActions(const TActionMaker& Make);
  QAction* acCut = nullptr;
  QAction* acCopy = nullptr;
  QAction* acPaste = nullptr;
  // The controls, once the window has made them; connects the list's and
  // the tree's events.
  void AttachControls(const TControls& Controls);

  // Copies or moves Paths into Folder (asking before anything is replaced),
  // the catalogue records of the photos following them (TPhotoTransfer).
  // Failures are listed in the message panel and shown in one warning; a
  // catalogue error is shown once. Scans wait until it is done; a transfer
  // asked for while one is asking its questions is refused.
  TTransferResult TransferFiles(const QStringList& Paths, const QString& Folder, bool Move);
  // Files dropped on a folder of the tree: Move, or a copy with Ctrl held or
  // across file systems (the tree decides).
  void tvFoldersDragDrop(const QStringList& Paths, const QString& Folder, Qt::DropAction Action);
  // The tree's context menu of Folder: "Ausschneiden", "Kopieren" and
  // "Einfügen" (into Folder), "Neu" (into the folder shown), "Umbenennen"
  // and "In den Papierkorb verschieben". What changes files is off while
  // the tree is read-only (read-only mode, or a command holds the runner).
  void tvFoldersContextMenu(const QString& Folder, const QPoint& GlobalPos);
  // Moves Folder with all it holds to the desktop's trash after a question;
  // when it holds the folder shown, the tree goes to its parent first.
  void TrashFolder(const QString& Folder);
  // "Einfügen" of the tree's menu: the clipboard's files into Folder, moved
  // when they were cut.
  void PasteIntoFolder(const QString& Folder);
  // The file list's paste: the sources copied, or moved after a cut, into Target.
  void lvFilesPasteRequested(const QStringList& Sources, bool Move, const QString& Target);
  void acCutExecute();
  void acCopyExecute();
  void acPasteExecute();
  // A drag out of the list or a cut ended: what left the folder is scanned.
  void lvFilesEndDrag();
  void lvFilesClipboardCut();
  bool TransferRunning() const { return FTransferRunning; }

 private:
  // The one paste: read-only mode refuses it; files that were cut are where
  // the paste put them now, so the clipboard no longer offers them.
  void PasteFiles(const QStringList& Sources, bool Move, const QString& Folder);
  // Whether Folder may be cut, renamed or trashed now.
  bool FolderChangeAllowed(const QString& Folder) const;
  // Before Folder leaves its place: when it is (or holds) the folder shown,
  // the tree goes to its parent, so that the list and the catalogue let go
  // of it; returns the folder shown before (empty when it stayed).
  QString LeaveFolder(const QString& Folder);
  // What became of the descriptions where a catalogue could not follow a
  // transfer: in the message panel and in one error box.
  void ShowTransferCatalogueErrors(const TTransferResult& Result);

  TTransferWindow& FWindow;
  TControls FControls;
  bool FTransferRunning = false;
  // The folder the tree's menu was last opened on, and whether the
  // clipboard then held files to paste.
  QString FMenuFolder;
  bool FMenuPasteOffered = false;
};
