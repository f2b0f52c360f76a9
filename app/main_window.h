// The main window: folder tree, file list, preview, settings panel, message
// panel, the status bar with its progress bar, every command as an action of
// alActions, and the services the other windows and the batch commands use
// (settings file, messages, preview, read-only mode, progress and status).
#pragma once

#include "app/action_maker.h"
#include "app/bookmarks_controller.h"
#include "app/command_runner.h"
#include "app/core/catalogue_details.h"
#include "app/core/catalogue_scan.h"
#include "app/core/catalogue_store.h"
#include "app/core/folder_history.h"
#include "app/core/photo_names.h"
#include "app/core/settings_store.h"
#include "app/file_menu_controller.h"
#include "app/layout_controller.h"
#include "app/message_log_controller.h"
#include "app/navigation_controller.h"
#include "components/ini_file.h"
#include "components/project_info.h"

#include <QIcon>
#include <QLabel>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

class QAction;
class TBatchController;
class TCameraController;
class TEffectsHost;
class TFolderDescriptionController;
class TFolderDescriptionWindow;
class TMailController;
class TMailWindow;
class TOptionsHost;
class TOrdersController;
class TOrdersWindow;
class TViewerHost;
class QCheckBox;
class QDockWidget;
class QLineEdit;
class QMimeData;
class QPushButton;
class QListWidget;
class QMenu;
class QMenuBar;
class QProgressBar;
class QRadioButton;
class QSpinBox;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QToolBar;
class QToolButton;
class ShellFileList;
class ShellFolderTree;
class TMFButtonEdit;
class TMFDateTimeEdit;
class TCatalogueController;
class TCatalogueEditorHost;
class TCatalogueWindow;
class TMFEdit;
class TTransferController;
class TMainWindowTransferSeam;
class TwDbEdit;
class TwDiaShow;
class TwFotoEffects;
class TwNorbelPixaLumeMain;
class TwNorbelPixaLumeSettings;

// The preview is the image library's view. Its header is included only by
// main_window_preview.cpp, which keeps it apart from the edit controls'.
class TImageScrollBox;
using TPreviewView = TImageScrollBox;

// The main window of the run, set by the program start; its close ends the run.
extern TwNorbelPixaLumeMain* wNorbelPixaLumeMain;

class TwNorbelPixaLumeMain : public QMainWindow,
                             private TLayoutWindow,
                             private TBookmarksWindow,
                             private TNavigationWindow,
                             private TFileMenuWindow,
                             private TMessageLogWindow {
  Q_OBJECT

 public:
  explicit TwNorbelPixaLumeMain(QWidget* parent = nullptr);
  ~TwNorbelPixaLumeMain() override;

  // --- services
  void ClearMessages() override;
  void AddMessage(const QString& text) override;
  QStringList Messages() const override;
  void SetReadOnlyMode(bool value);
  // The one runner of the commands that change files; every road to another
  // folder asks IsFolderKept() first, and a batch or fetch keeps the folder.
  TCommandRunner& CommandRunner() override { return *FCommandRunner; }
  // Browses to the command-line folder, or opens the viewer on a file; see
  // ClassifyCommandLine. The program start hands in its arguments by their
  // bytes (FileNameText), never QCoreApplication::arguments().
  void OpenCommandLine(const QStringList& arguments, const QString& currentDir);
  // Status panel 1 shows the long part of hint (after "|", else all of it).
  void ShowApplicationHint(const QString& hint);
  // Status panel 1 := text, repainted at once (before the next events are handled).
  void SetStatusText(const QString& text);
  QString StatusText() const;
  // The full path of the folder selected in the tree.
  QString CurrentFolder() const override;
  // The file list's selected files in list order.
  QStringList SelectedPaths() const override;
  QStringList SelectedNames() const;

  void SaveAllSettings();
  // The current controls and fields as settings values.
  TMainSettings CollectSettings() const;

 private:
  // The batch commands' file list and the viewer refresh the preview and thumbnails.
  friend class TMainWindowBatchAdapter;
  friend class TMainWindowViewerSeam;
  // Loads the file list's first selected file into the preview (frame 0)
  // unless the layout shows no preview; a missing file keeps what is shown.
  void RefreshPreview() override;
  // After a photo changed: its thumbnail is made again, the folder's cache
  // file read again.
  void ReextractThumbnail(const QString& path);
  void ReloadThumbnailCache();
  void LoadSettings();
  void SaveSettings();
  // The settings panel's fields as one value (settings_panel_model.h).
  class TSettingsPanelModel& PanelModel() { return *FPanelModel; }
  // Made before, and so freed after, every command that holds it.
  std::unique_ptr<TCommandRunner> FCommandRunner;
  friend class TMainWindowBatchSeam;
  std::unique_ptr<class TMainWindowBatchSeam> FBatchSeam;
  std::unique_ptr<TBatchController> FBatch;
  std::unique_ptr<TViewerHost> FViewerHost;
  friend class TMainWindowCameraSeam;
  std::unique_ptr<class TMainWindowCameraSeam> FCameraSeam;
  std::unique_ptr<TCameraController> FCamera;

 public:
  // --- photo catalogue store (main_window_catalogue.cpp, core/catalogue_store.h)
  // The folder selected in tvFolders; empty when nothing is selected or the
  // selection is no folder of the file system.
  QString GetCurrentFolder() const;
  // The current folder's "kxpxlum.abs"; empty without a current folder.
  QString GetCatalogueFileName() const;
  // Opens tblFotos on the current folder's catalogue (created first when
  // missing and CreateIfMissing); true when the table is open. A damaged
  // catalogue throws CatalogueError; one that cannot be made gives false.
  // Readers use Catalogue().TryOpenCatalogue, which reports instead.
  bool OpenCatalogue(bool CreateIfMissing);
  void CloseCatalogue();
  // The panel, the scans, the tile details, the records that follow
  // in-place renames and the catalogue editor's command.
  TCatalogueController& CatalogueController() { return *FCatalogueControl; }
  // Drops, pastes, cut and copy.
  TTransferController& Transfer() { return *FTransfer; }
  // The store and its components: dbFotos/tblFotos the current folder's
  // catalogue.
  TCatalogueStore& Catalogue() { return *FCatalogue; }

 private:
  // The store and the controllers of the catalogue and the transfers, before
  // their actions are made; from the constructor.
  void MakeCatalogueControllers();
  // Their controls; from the constructor.
  void BuildCatalogueControls();
  std::unique_ptr<TCatalogueStore> FCatalogue;

 public:
  // --- end of photo catalogue store

  // --- the catalogue panel's controls and the folder tree's menu
 private:
  QAction* miFoldersCopy = nullptr;
  QAction* miFoldersTrash = nullptr;
  // Before the list leaves Leaving: no thumbnail cache file is written into
  // a folder that cannot be written.
  void lvFilesRootChanging(const QString& Leaving);
  // Places the panel's controls by its width: one row from 370 (more where
  // the font needs it: every label and field whole), else a column.
  void dpCatalogueResize();
  // The panel's controls and the tree's menu; from BuildCatalogueControls.
  void BuildCataloguePanel();
  // What the catalogue controller asks of the window (main_window_catalogue.cpp).
  class TMainWindowCatalogueSeam;
  std::unique_ptr<TCatalogueWindow> FCatalogueSeam;
  std::unique_ptr<TCatalogueController> FCatalogueControl;
  // Drops, pastes, cut and copy; it goes before the controls it works on.
  std::unique_ptr<TMainWindowTransferSeam> FTransferSeam;
  std::unique_ptr<TTransferController> FTransfer;

 public:
  // --- end of the catalogue panel's controls

  // --- batch scale, rotate and rename (batch_controller.h, main_window_batch.h)
  TBatchController& Batch() { return *FBatch; }
  // What the viewer asks of the window (viewer_host.h).
  TViewerHost& ViewerHost() { return *FViewerHost; }

  // --- camera fetch, progress dialog and USB trigger (camera_controller.h, main_window_camera.cpp)
  TCameraController& Camera() { return *FCamera; }

 private:
  // After a fetch or a batch: the close asked for meanwhile (CloseAfter,
  // which is reset), which drops a camera that waits in the runner's queue.
  void TakeUpAfterCommand(bool& CloseAfter);

 public:
  // --- end of camera fetch

  // --- print orders (orders_controller.h, main_window_orders.cpp)
  // The order actions, their commands and the order folder checked in this run.
  TOrdersController& Orders() { return *FOrders; }

 private:
  class TMainWindowOrdersSeam;
  void MakeOrdersController();
  std::unique_ptr<TOrdersWindow> FOrdersSeam;
  std::unique_ptr<TOrdersController> FOrders;

 public:
  // --- end of print orders

  // --- e-mail sending (mail_controller.h, main_window_mail.cpp)
  // "Als E-Mail senden" and the mail program to start.
  TMailController& Mail() { return *FMail; }

 private:
  class TMainWindowMailSeam;
  void MakeMailController();
  std::unique_ptr<TMailWindow> FMailSeam;
  std::unique_ptr<TMailController> FMail;

 public:
  // --- end of e-mail sending

  // --- folder navigation, send-to and "Neu" (navigation_controller.h), the message log
  //     (message_log_controller.h); main_window_navigation.cpp
  // Up, back, forward and every folder change of a command; "Senden an" and "Neu".
  TNavigationController& NavigationControl() { return *FNavigationControl; }
  // The message panel's clear, save and copy.
  TMessageLogController& MessageLogControl() { return *FMessageLogControl; }

 private:
  // Makes the history drop-downs and the menus' fillers; from the constructor.
  void BuildNavigationControls();
  TNavigationController* FNavigationControl = nullptr;
  TMessageLogController* FMessageLogControl = nullptr;
  QString ShownFolder() const override;
  bool BrowseTree(const QString& Folder) override;
  bool FolderKept() const override { return FCommandRunner->IsFolderKept(); }
  bool AnySelected() const override;
  bool ReadOnlyMode() const override { return FReadOnlyMode; }
  void RefreshTreeNode() override;
  void EditTreeNode(const QString& Folder) override;

 public:
  // --- end of folder navigation

  // --- the file list's context menus and the trash (file_menu_controller.h, main_window_file_menu.cpp)
  TFileMenuController& FileMenuControl() { return *FFileMenuControl; }

 private:
  // A started program or helper ended in failure (or could not start): the
  // text goes into the message panel and a warning box with Headline.
  void ReportProgramFailure(const QString& Headline, const QString& Text) override;
  void BuildFileListMenus();
  TFileMenuController* FFileMenuControl = nullptr;
  void RefreshCataloguePanel() override;

 public:
  // --- end of the file list's context menus

  // --- bookmarks and external tools (bookmarks_controller.h, main_window_bookmarks.cpp)
  // The bookmark list, the tools and their menus.
  TBookmarksController& BookmarkControl() { return *FBookmarkControl; }

 private:
  // The window's key handler, seeing keys before its controls: Ctrl+Shift+0..9
  // go to a bookmark, Ctrl+Shift+A..Z start a tool, consumed either way;
  // Escape stops a running catalogue scan. True when the key was consumed.
  bool FormKeyDown(class QKeyEvent* Event);
  // Hands the window's key presses to FormKeyDown (main_window_bookmarks.cpp).
  class TKeyPreview;
  void BuildBookmarkControls();
  TBookmarksController* FBookmarkControl = nullptr;
  // A bookmark's folder change, through the navigation.
  bool GoToFolder(const QString& Folder) override;
  void ShowOptionsPage(int Page) override { ExecuteOptions(Page); }

 public:
  // --- end of bookmarks and external tools

  // --- folder descriptions (folder_description_controller.h, main_window_folder_description.cpp)
  // The label of tbFolder, its editor and the tree's node texts.
  TFolderDescriptionController& FolderDescriptions() { return *FFolderDescriptions; }

 private:
  class TMainWindowFolderDescriptionSeam;
  void MakeFolderDescriptionController();
  // The label's font and the tree's node texts; from the constructor.
  void BuildFolderDescriptionControls();
  std::unique_ptr<TFolderDescriptionWindow> FFolderDescriptionSeam;
  std::unique_ptr<TFolderDescriptionController> FFolderDescriptions;

 public:
  // --- end of folder descriptions

  // --- options dialog (main_window_options.cpp, options_dialog.h)
  // acViewOptions, acBookmarksEdit and acEditTools open TwNorbelPixaLumeSettings
  // on its first page, "Lesezeichen" and "Tools".
 private:
  // The options dialog on page Page (negative: the first, "Anzeige").
  void ExecuteOptions(int Page);

 public:
  // --- end of options dialog

  // --- the other windows (main_window_dialogs.cpp, main_window_dialogs.h)
  // The program start makes them after this window, in their order, and
  // hands each in; the window's commands reach them only so. Each may be
  // missing (tests open the window alone), and one freed is gone here too.
  void SetViewer(TwDiaShow* Viewer);
  void SetCatalogueEditor(TwDbEdit* Editor);
  void SetOptionsDialog(TwNorbelPixaLumeSettings* Options);
  void SetEffectsDialog(TwFotoEffects* Effects);
  // What the options dialog, the catalogue editor and the effects dialog
  // ask of the window (options_host.h, catalogue_editor_host.h, effects_host.h).
  TOptionsHost& OptionsHost() { return *FOptionsHost; }
  TCatalogueEditorHost& CatalogueEditorHost() { return *FCatalogueEditorHost; }
  TEffectsHost& EffectsHost() { return *FEffectsHost; }

 private:
  friend class TMainWindowOptionsSeam;
  QPointer<TwDiaShow> FViewer;
  QPointer<TwNorbelPixaLumeSettings> FOptions;
  QPointer<TwFotoEffects> FEffects;
  std::unique_ptr<TOptionsHost> FOptionsHost;
  std::unique_ptr<TCatalogueEditorHost> FCatalogueEditorHost;
  std::unique_ptr<TEffectsHost> FEffectsHost;

 public:
  // --- end of the other windows

  // --- event handlers
  void lvFilesShellExecute(const QString& path, bool* allow);

 private:
  bool lvFilesEnumFolder(const QString& name, bool isFolder) const { return PhotoListFilter(name, isFolder); }
  void lvFilesChange();
  void tvFoldersChange(const QString& path);
  void acExitExecute();
  void acViewFileExecute();
  void acAboutExecute();
  void acHomepageExecute();
  void acUpdateCheckExecute();
  void acEffectsExecute();
  void acSelectAllExecute();
  void acViewReadOnlyExecute();

 public:
  // --- view styles, layouts, panel toggles and settings panel (layout_controller.h,
  //     main_window_layout.cpp)
  // The view styles, layouts, toolbar and panel toggles with their actions,
  // the settings pages' arrangement and the folder choosers' actions.
  TLayoutController& LayoutControl() { return *FLayoutControl; }

 private:
  // Connects the controller to the menus, pages and panels; from the constructor.
  void BuildLayoutControls();
  // After the window first appears: panel sizes and the tree's share of the left column.
  void ArrangeAfterFirstShow();
  // The tree at FTreeHeight, as far as the panel under it keeps its least height.
  void FitTreeHeight() override;
  void PlacePreviewAndList(TLayoutMode Layout) override;
  bool ShownOnce() const override { return FShownOnce; }
  TLayoutController* FLayoutControl = nullptr;
  // The least height of the panel under the tree, of available pixels.
  int LowerPanelMinimum(int available) const;

 public:
  // --- end of view styles, layouts, panel toggles and settings panel

  // --- controls
  QWidget* PreviewWidget() const { return FPreviewWidget; }
  // The file the preview shows (empty when none).
  QString PreviewFileName() const;
  // The reason written in the preview when the selected photo cannot be
  // shown; empty while it shows a photo.
  QString PreviewMessage() const;

 private:
  QSplitter* spMain;
  QStatusBar* sbStatus;
  QLabel* txStatusText;  // status panel 1
  QMenu* pmToolBars;
  QMenu* tiViewToolbars;
  TKxProjectInfo piProject;
  class TMultiRowTabBar* tbSettingsTabs;  // pcSettings' tabs, in rows

 private:

 public:
  // --- actions of alActions

  QMenu* createPopupMenu() override;

 private:
  QAction *acExit, *acAbout, *acUpdateCheck, *acSelectAll, *acViewOptions;
  // The pop-up menu item that hides the message panel through acMessages.
  QAction* miHideMessages;
  // The toolbars and panels whose places are stored, by component name.
  QList<QWidget*> DockableBars() const;

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildControls();
  void CreatePreview(QWidget* panel);
  void LoadPreview(const QString& fileName);
  void ClearPreview();
  // LoadPreview without a throw: a failure empties the view and writes the
  // reason into it and, once per photo, into the message panel.
  void ShowPreviewOf(const QString& fileName);
  // Loads the shown photo again, finer, where the preview grew past the
  // reduced picture it holds.
  void CheckPreviewDetail();
  void CreateActions();
  void BuildMenus();
  void BuildToolbars();
  // The menus' Alt letters go to the menus alone; from the constructor, once
  // every control is made.
  void KeepMenuLetters();
  void FormCreate();
  void FormDestroy();
  QAction* MakeAction(QAction*& field, const char* name, const QString& caption, const QString& shortcut,
                      const QString& hint, const QString& iconName, std::function<void()> handler);
  // MakeAction for the controllers' own actions.
  TActionMaker ActionMaker();
  void SaveToolbarPositions();
  void RestoreToolbarPositions();

  class TSettingsPanelModel* FPanelModel = nullptr;
  QWidget* FPreviewWidget = nullptr;
  QLabel* FPreviewMessage = nullptr;
  QString FPreviewFailedFile;
  // The photo the preview holds a reduced display copy of (decoded at
  // FPreviewNumerator/8; its full size, upright, FPreviewWidth x
  // FPreviewHeight); empty while it holds a picture in full.
  QString FPreviewReducedFile;
  int FPreviewNumerator = 8;
  int FPreviewWidth = 0, FPreviewHeight = 0;
  bool FPreviewCheckPending = false;
  bool FShownOnce = false;
  int FPendingLeft = -1;
  int FPendingTop = -1;
  int FTreeWidth = 200;
  int FTreeHeight = 240;
  bool FDestroyed = false;
  // The places of the toolbars and panels as loaded; hidden ones keep theirs.
  std::map<QString, TToolbarPosition> FBarPositions;
  // The bars and panels shown as the window closed, by name: a floating
  // panel is a window of its own, which the closing hides with the main one.
  std::map<QString, bool> FShownAtClose;

 private:
  // The controls and fields the window's own files work with; the window tests
  // reach them through TMainWindowParts (tests/app/main_window_parts.h).
  friend struct TMainWindowParts;
  friend class TMainWindowRenameAdapter;
  friend class TMainWindowEffectsSeam;
  friend class TMainWindowTransferSeam;
  friend class TWindowProgress;
  std::unique_ptr<TkxIniFile> IniFile;
  int FProgressBase = 0;
  bool FReadOnlyMode = false;
  CatalogueDatabase* dbFotos = nullptr;
  CatalogueTable* tblFotos = nullptr;
  // The catalogue panel's controls and the folder tree's menu
  // (main_window_catalogue.cpp; their work is done in catalogue_controller.h
  // and transfer_controller.h).
  QWidget* pnCatalogue = nullptr;
  QLabel* txDescription = nullptr;
  QLineEdit* edDescription = nullptr;
  QLabel* txDate = nullptr;
  TMFDateTimeEdit* edDate = nullptr;
  QLabel* txTime = nullptr;
  TMFDateTimeEdit* edTime = nullptr;
  QPushButton* btSaveComment = nullptr;
  QMenu* pmFolders = nullptr;
  QAction* miFoldersPaste = nullptr;
  QAction* miFoldersCut = nullptr;
  QAction* miFoldersRename = nullptr;
  QMenuBar* tbMenu;
  QToolBar* tbActions;
  QToolBar* tbNavigate;
  QToolBar* tbOrderFiles;
  QToolBar* tbFolder;
  QLabel* txFolderDescription;
  QDockWidget* dpSettings;
  QDockWidget* dpMessages;
  QDockWidget* dpCatalogue;
  QSplitter* spLeft;
  QWidget* spTree;
  QWidget* spPreview;
  QWidget* spRight;
  ShellFolderTree* tvFolders;
  ShellFileList* lvFiles;
  TPreviewView* imPreview;
  QProgressBar* pbFortschritt;
  QListWidget* lbMessages;
  QMenu* pmMessages;
  QMenu* pmShellContext;
  QMenu* pmNewMenu;
  QMenu* tiSendTo;
  QMenu* tiBookmarks;
  QMenu* tiTools;
  QToolButton* tbBookmarks;
  QToolButton* tbViewStyle;
  QList<QAction*> alActions;
  QAction *acViewFile, *acHomepage, *acEffects, *acViewReadOnly;
};
