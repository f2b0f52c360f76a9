// The main window's controls and fields as the window tests reach them: the
// window keeps them private and befriends this view, so that no other code
// of the program reaches past the small interfaces the window offers.
//   Parts(w).lvFiles->browseTo(folder);
#pragma once

#include "app/main_window.h"
#include "app/settings_panel_model.h"
#include "components/ini_file.h"

// Only a pointer to the tab bar is stored, so a forward declaration is enough here.
class TMultiRowTabBar;

// The settings panel's controls come from the panel, which lists them.
struct TMainWindowParts : TSettingsPanelWidgets {
  // Each member is a reference bound to the window's own member, so reading or assigning through
  // the view reaches the window directly; a TMainWindowParts must not outlive W. The base part
  // comes from the settings panel model's widget list.
  explicit TMainWindowParts(TwNorbelPixaLumeMain& W)
      : TSettingsPanelWidgets(W.PanelModel().Widgets()),
        IniFile(W.IniFile),
        FProgressBase(W.FProgressBase),
        FReadOnlyMode(W.FReadOnlyMode),
        dbFotos(W.dbFotos),
        tblFotos(W.tblFotos),
        pnCatalogue(W.pnCatalogue),
        txDescription(W.txDescription),
        edDescription(W.edDescription),
        txDate(W.txDate),
        edDate(W.edDate),
        txTime(W.txTime),
        edTime(W.edTime),
        btSaveComment(W.btSaveComment),
        pmFolders(W.pmFolders),
        miFoldersPaste(W.miFoldersPaste),
        miFoldersCut(W.miFoldersCut),
        miFoldersRename(W.miFoldersRename),
        tbMenu(W.tbMenu),
        tbActions(W.tbActions),
        tbNavigate(W.tbNavigate),
        tbOrderFiles(W.tbOrderFiles),
        tbFolder(W.tbFolder),
        txFolderDescription(W.txFolderDescription),
        dpSettings(W.dpSettings),
        dpMessages(W.dpMessages),
        dpCatalogue(W.dpCatalogue),
        spLeft(W.spLeft),
        spTree(W.spTree),
        spPreview(W.spPreview),
        spRight(W.spRight),
        tvFolders(W.tvFolders),
        lvFiles(W.lvFiles),
        imPreview(W.imPreview),
        pbFortschritt(W.pbFortschritt),
        lbMessages(W.lbMessages),
        pmMessages(W.pmMessages),
        pmShellContext(W.pmShellContext),
        pmNewMenu(W.pmNewMenu),
        tiSendTo(W.tiSendTo),
        tiBookmarks(W.tiBookmarks),
        tiTools(W.tiTools),
        tbBookmarks(W.tbBookmarks),
        tbViewStyle(W.tbViewStyle),
        tbSettingsTabs(W.tbSettingsTabs),
        alActions(W.alActions),
        acViewFile(W.acViewFile),
        acHomepage(W.acHomepage),
        acEffects(W.acEffects),
        acViewReadOnly(W.acViewReadOnly) {}
  // A reference to the owning pointer itself, so replacing or resetting it here changes the
  // window's INI file.
  std::unique_ptr<TkxIniFile>& IniFile;
  int& FProgressBase;
  // Assigning this only changes the window's flag; the tests switch the mode through
  // acViewReadOnly or SetReadOnlyMode.
  bool& FReadOnlyMode;
  // Members from here on are references to pointers, so if the window replaces a control, the view
  // sees the new one.
  CatalogueDatabase*& dbFotos;
  CatalogueTable*& tblFotos;
  QWidget*& pnCatalogue;
  QLabel*& txDescription;
  QLineEdit*& edDescription;
  QLabel*& txDate;
  TMFDateTimeEdit*& edDate;
  QLabel*& txTime;
  TMFDateTimeEdit*& edTime;
  QPushButton*& btSaveComment;
  QMenu*& pmFolders;
  QAction*& miFoldersPaste;
  QAction*& miFoldersCut;
  QAction*& miFoldersRename;
  QMenuBar*& tbMenu;
  QToolBar*& tbActions;
  QToolBar*& tbNavigate;
  QToolBar*& tbOrderFiles;
  QToolBar*& tbFolder;
  QLabel*& txFolderDescription;
  QDockWidget*& dpSettings;
  QDockWidget*& dpMessages;
  QDockWidget*& dpCatalogue;
  QSplitter*& spLeft;
  QWidget*& spTree;
  QWidget*& spPreview;
  QWidget*& spRight;
  ShellFolderTree*& tvFolders;
  ShellFileList*& lvFiles;
  TPreviewView*& imPreview;
  QProgressBar*& pbFortschritt;
  QListWidget*& lbMessages;
  QMenu*& pmMessages;
  QMenu*& pmShellContext;
  QMenu*& pmNewMenu;
  QMenu*& tiSendTo;
  QMenu*& tiBookmarks;
  QMenu*& tiTools;
  QToolButton*& tbBookmarks;
  QToolButton*& tbViewStyle;
  TMultiRowTabBar*& tbSettingsTabs;
  // The window's full action list, which FindAction searches by object name and the tests count.
  QList<QAction*>& alActions;
  QAction*& acViewFile;
  QAction*& acHomepage;
  QAction*& acEffects;
  QAction*& acViewReadOnly;
};

// Returns by value; this is cheap because every member is a reference, and each call builds a
// fresh view of the same window.
inline TMainWindowParts Parts(TwNorbelPixaLumeMain& Window) { return TMainWindowParts(Window); }
