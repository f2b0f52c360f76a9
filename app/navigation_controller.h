// Going between folders: "Aufwärts", "Zurück" and "Vor" with their drop-down
// lists of the visited folders, bookmarks, the command line and every other
// folder change a command of the window makes, all through GoToFolder. The
// history itself lies in core/folder_history.h. Also "Senden an" with the
// selected photos and the "Neu" menu of new folders and templates in the
// folder shown (core/new_items.h, platform/launch/send_to.h).
#pragma once

#include "app/action_maker.h"
#include "app/core/folder_history.h"

#include <QObject>
#include <QStringList>

class QAction;
class QMenu;
class QWidget;
class TCommandRunner;
struct TSendToTarget;

// What the navigation asks of the main window.
class TNavigationWindow {
 public:
  virtual ~TNavigationWindow() = default;
  // The folder the file list shows, else the tree's.
  virtual QString ShownFolder() const = 0;
  // The tree selects Folder (and the file list follows); false when it cannot.
  virtual bool BrowseTree(const QString& Folder) = 0;
  // A batch or a fetch keeps the folder shown until it ends (it holds the
  // runner): no folder change, and the history stays as it is.
  virtual bool FolderKept() const = 0;

  // For "Senden an" and "Neu": the tree's selected folder, the file list's
  // selection, the read-only mode and the runner of the commands.
  virtual QString CurrentFolder() const = 0;
  virtual QStringList SelectedPaths() const = 0;
  virtual bool AnySelected() const = 0;
  virtual bool ReadOnlyMode() const = 0;
  virtual TCommandRunner& CommandRunner() = 0;
  // A started program ended in failure (or could not start): the message
  // panel and a warning box with Headline.
  virtual void ReportProgramFailure(const QString& Headline, const QString& Text) = 0;
  // The tree reads the selected folder's sub-folders again; it opens the
  // name of Folder for editing.
  virtual void RefreshTreeNode() = 0;
  virtual void EditTreeNode(const QString& Folder) = 0;
};

class TNavigationController : public QObject {
  Q_OBJECT

 public:
  // The drop-down lists tiGoBack and tiGoForward are made as menus of MenuParent.
  TNavigationController(TNavigationWindow& Window, QWidget* MenuParent, QObject* Parent);

  // Makes "Aufwärts", "Zurück" and "Vor" as the window's own.
  void CreateActions(const TActionMaker& Make);
  QAction* acPrevFolder = nullptr;
  QAction* acGoBack = nullptr;
  QAction* acGoForward = nullptr;

  // Every folder change of a command goes here: the tree goes to Folder;
  // with a HistoryIndex the history's current entry becomes that one first.
  // False when the folder is not shown.
  bool GoToFolder(const QString& Folder, qsizetype HistoryIndex = -1);
  // The tree shows Folder, by a command or by the user: a new visit.
  void FolderShown(const QString& Folder);
  // The history starts anew at Folder (only folders shown in this run count).
  void RestartHistory(const QString& Folder);

  // "Aufwärts": the tree goes to the parent of the folder shown; nothing at "/".
  void acPrevFolderExecute();
  // "Zurück", "Vor": one entry of vsHistory back or forward.
  void acGoBackExecute();
  void acGoForwardExecute();
  // Goes to entry Index of vsHistory (the drop-down lists' items); an entry
  // whose folder is gone is dropped and the window stays where it is.
  void GoToHistoryEntry(qsizetype Index);
  // After every change of vsHistory: the drop-downs refilled, the buttons'
  // states set.
  void vsHistoryChange();

  // The visited folders.
  const TFolderHistory& vsHistory() const { return FHistory; }
  QMenu* tiGoBack = nullptr;
  QMenu* tiGoForward = nullptr;

  // "Senden an" (SendTo) and "Neu" (NewMenu), the window's menus, filled by
  // this each time they open.
  void AttachMenus(QMenu* SendTo, QMenu* NewMenu);
  // Refills "Senden an" from the send-to folder.
  void tbSendToPopup();
  // Fills Menu with the send-to entries, enabled when photos are selected.
  void FillSendToMenu(QMenu* Menu);
  // Starts a send-to entry with the selected photos.
  void meSendToSendToEvent(const TSendToTarget& Target);
  // Refills "Neu": "Ordner", then the user's templates.
  void pmNewMenuPopup();
  // Creates a new folder in the tree's selected folder, selects it and opens
  // its name for editing; a template is copied there under a free name.
  void pmNewMenuCreateFolder();
  void pmNewMenuCreateFromTemplate(const QString& TemplateFile);
  // New items go into the folder shown, neither in read-only mode nor while
  // a command runs.
  bool NewItemsAllowed() const;

 private:
  TNavigationWindow& FWindow;
  TFolderHistory FHistory;
  QMenu* FSendTo = nullptr;
  QMenu* FNewMenu = nullptr;
};
