// The file list's own context menus, which stand in for the shell's: on a
// photo "Öffnen", "Öffnen mit" (the desktop's programs, through GIO), the
// clipboard, "Umbenennen", "In den Papierkorb verschieben", "Senden an" and
// the sub-menu "F&oto"; on empty space "Einfügen" and "Neu". The Delete key
// trashes the selection after the usual question, as one command.
#pragma once

#include <QObject>
#include <QStringList>

class QAction;
class QMenu;
class QPoint;
class QWidget;
class ShellFileList;
class TCommandRunner;
class TNavigationController;

// What the file list's menus ask of the main window.
class TFileMenuWindow {
 public:
  virtual ~TFileMenuWindow() = default;
  // The file list's selected files in list order.
  virtual QStringList SelectedPaths() const = 0;
  virtual bool ReadOnlyMode() const = 0;
  virtual TCommandRunner& CommandRunner() = 0;
  virtual void AddMessage(const QString& Text) = 0;
  // A started program ended in failure (or could not start): the message
  // panel and a warning box with Headline.
  virtual void ReportProgramFailure(const QString& Headline, const QString& Text) = 0;
  // The catalogue panel shows the selection's records again.
  virtual void RefreshCataloguePanel() = 0;
};

// The window's actions and menus that stand in the context menus.
struct TFileMenuItems {
  QAction* ViewFile = nullptr;  // "Öffnen" goes through it
  QAction* Cut = nullptr;
  QAction* Copy = nullptr;
  QAction* Paste = nullptr;
  QMenu* PhotoMenu = nullptr;  // "F&oto"
  QMenu* NewMenu = nullptr;    // "Neu"
};

class TFileMenuController : public QObject {
  Q_OBJECT

 public:
  // The menus are made as menus of MenuParent; the list's menu requests and
  // Delete key come here. Send-to and "Neu" are the navigation's.
  TFileMenuController(TFileMenuWindow& Window, ShellFileList& FileList, TNavigationController& Navigation,
                      const TFileMenuItems& Items, QWidget* MenuParent, QObject* Parent);

  // The menu of the photos Paths (the selection), or of the folder shown
  // when Paths is empty (a click on empty space), at GlobalPos.
  void lvFilesContextMenu(const QStringList& Paths, const QPoint& GlobalPos);
  // Moves Paths to the desktop's trash after the usual question; photos that
  // cannot go there stay and are named in the message panel and a warning.
  void TrashFiles(const QStringList& Paths);
  // "Öffnen mit": the desktop's programs for the first selected photo.
  void tiOpenWithPopup();

  // The menu of a photo and the menu of empty space in the file list.
  QMenu* pmListContext = nullptr;
  QMenu* pmListBackground = nullptr;
  QMenu* tiOpenWith = nullptr;
  QMenu* tiListSendTo = nullptr;
  QAction* miOpen = nullptr;
  QAction* miRenameInPlace = nullptr;
  QAction* miTrash = nullptr;

 private:
  TFileMenuWindow& FWindow;
  ShellFileList& FFileList;
  TNavigationController& FNavigation;
  TFileMenuItems FItems;
};
