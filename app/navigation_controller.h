// Going between folders: "Aufwärts", "Zurück" and "Vor" with their drop-down
// lists of the visited folders, bookmarks, the command line and every other
// folder change a command of the window makes, all through GoToFolder. The
// history itself lies in core/folder_history.h.
#pragma once

#include "app/core/folder_history.h"

#include <QObject>

class QAction;
class QMenu;
class QWidget;

// What the navigation asks of the main window.
class TNavigationWindow {
 public:
  virtual ~TNavigationWindow() = default;
  // The folder the file list shows, else the tree's.
  virtual QString ShownFolder() const = 0;
  // The tree selects Folder (and the file list follows); false when it cannot.
  virtual bool BrowseTree(const QString& Folder) = 0;
  // A batch or a fetch keeps the folder shown until it ends (the command
  // lock): no folder change, and the history stays as it is.
  virtual bool FolderKept() const = 0;
};

struct TNavigationActions {
  QAction* PrevFolder = nullptr;
  QAction* GoBack = nullptr;
  QAction* GoForward = nullptr;
};

class TNavigationController : public QObject {
  Q_OBJECT

 public:
  // The drop-down lists tiGoBack and tiGoForward are made as menus of MenuParent.
  TNavigationController(TNavigationWindow& Window, const TNavigationActions& Actions, QWidget* MenuParent,
                        QObject* Parent);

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

 private:
  TNavigationWindow& FWindow;
  TNavigationActions FActions;
  TFolderHistory FHistory;
};
