// Bookmarks and external tools: the bookmark list with "Hinzufügen" and the
// menu of its folders, the tools menu, and going to a bookmark or starting a
// tool by its index (the menus' items and the Ctrl+Shift keys). The work lies
// in core/external_tools.h.
#pragma once

#include "app/action_maker.h"

#include <QObject>
#include <QStringList>

class QAction;
class TCommandRunner;
class QKeyEvent;
class QMenu;
class TToolLauncher;

// What the bookmarks and tools ask of the main window.
class TBookmarksWindow {
 public:
  virtual ~TBookmarksWindow() = default;
  // The folder shown (a new bookmark) and the selected photos (a tool's files).
  virtual QString CurrentFolder() const = 0;
  virtual QStringList SelectedPaths() const = 0;
  // The window goes to Folder, as every folder change does.
  virtual bool GoToFolder(const QString& Folder) = 0;
  virtual void AddMessage(const QString& Text) = 0;
  // A started tool ended in failure.
  virtual void ReportProgramFailure(const QString& Headline, const QString& Text) = 0;
  // While a command that changes files runs no tool is started on its photos.
  virtual TCommandRunner& CommandRunner() = 0;
  // The options dialog, where the lists are edited, opened on its page Page.
  virtual void ShowOptionsPage(int Page) = 0;
};

class TBookmarksController : public QObject {
  Q_OBJECT

 public:
  TBookmarksController(TBookmarksWindow& Window, QObject* Parent);

  // Makes "Hinzufügen" and "Bearbeiten..." of the bookmarks and
  // "Bearbeiten..." of the tools as the window's own; the two editors open
  // the options dialog on its "Lesezeichen" and "Tools" pages.
  void CreateActions(const TActionMaker& Make);
  QAction* acBookmarksAdd = nullptr;
  QAction* acBookmarksEdit = nullptr;
  QAction* acEditTools = nullptr;
  // The window's menus Bookmarks and Tools, filled by this each time they open.
  void AttachMenus(QMenu* Bookmarks, QMenu* Tools);

  // The folders of the bookmarks and the tool entries ("title|command|parameters").
  QStringList Bookmarks;
  QStringList Tools;

  // Submenu keeps its first three items (add, edit, separator) and gets one
  // item per bookmark, the first ten with Ctrl+Shift+0..9 shown.
  void FillBookmarksMenu(QMenu* Submenu);
  // The tools menu: acEditTools, separator, then one item per tool, the
  // first 26 with Ctrl+Shift+A..Z shown.
  void tbToolsPopup();
  // The tree goes to bookmark Index; nothing for an index outside the list
  // or a folder that no longer exists.
  void GoToBookmark(int Index);
  // Starts tool Index on the selected photos; a tool that cannot be started
  // leaves a line in the message panel.
  void RunTool(int Index);
  void acBookmarksAddExecute();
  // Ctrl+Shift+0..9 go to a bookmark, Ctrl+Shift+A..Z start a tool, consumed
  // either way; true when the key was one of them.
  bool HandleShortcutKey(QKeyEvent* Event);
  // Replaces the start of tools, so that tests see program and arguments
  // without starting anything; nullptr brings back the real start.
  static void SetToolLauncher(TToolLauncher* Launcher);

 private:
  TBookmarksWindow& FWindow;
  QMenu* FTools = nullptr;
};
