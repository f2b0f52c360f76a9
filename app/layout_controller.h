// The file list's view styles and the window's three layouts: the actions
// "Symbole", "Liste", "Details", "Miniaturansicht", "Details in
// Miniaturansicht" and "Layout 1..3", and the check marks of the view menu.
// The window places its panels; this decides what is shown where. Also the
// toggles of the toolbars and panels with their check marks, the settings
// panel's pages arranged by the width the panel gets, and the actions that
// open the panel's folder choosers (the chooser is the panel model's).
#pragma once

#include "app/action_maker.h"
#include "app/core/settings_store.h"  // TLayoutMode, TViewStyle
#include "app/settings_panel_model.h"  // TSettingsPanelWidgets

#include <QObject>

class QAction;
class QCheckBox;
class QDockWidget;
class QLabel;
class QMainWindow;
class QMenu;
class QRadioButton;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QToolBar;
class QWidget;
class ShellFileList;
class TMFButtonEdit;
class TMFEdit;
class TSettingsPanelModel;
class TCommandRunner;
enum class ShellViewStyle;

// What the layout controller asks of the main window.
class TLayoutWindow {
 public:
  virtual ~TLayoutWindow() = default;
  // The preview and the file list in the panels of Layout; a number of no
  // layout moves nothing.
  virtual void PlacePreviewAndList(TLayoutMode Layout) = 0;
  // The preview loads the first selected photo again.
  virtual void RefreshPreview() = 0;
  // The tree takes its height again in the column the layout left it.
  virtual void FitTreeHeight() = 0;
  // True once the window has first been shown: before, the settings pages
  // have no width of their own.
  virtual bool ShownOnce() const = 0;
  // The runner whose table holds the actions' enabled states.
  virtual TCommandRunner& CommandRunner() = 0;
};

// The bars and panels the toggles show and hide, in the window they dock in,
// and the left column whose size gives the tree its height again.
struct TLayoutPanels {
  QMainWindow* Window = nullptr;
  QToolBar* Actions = nullptr;
  QToolBar* Navigate = nullptr;
  QToolBar* OrderFiles = nullptr;
  QToolBar* Folder = nullptr;
  QDockWidget* Settings = nullptr;
  QDockWidget* Messages = nullptr;
  QDockWidget* Catalogue = nullptr;
  QSplitter* Left = nullptr;
};

class TLayoutController : public QObject {
  Q_OBJECT

 public:
  TLayoutController(TLayoutWindow& Window, QObject* Parent);

  // Makes the view styles, the layouts, the toolbar and panel toggles and
  // the folder choosers' actions as the window's own.
  void CreateActions(const TActionMaker& Make);
  // Once the window's controls are made: the list the view styles apply
  // to, the bars and panels the toggles switch, and the settings panel
  // whose pages are arranged and whose folder fields the choosers fill.
  void Attach(ShellFileList& FileList, const TLayoutPanels& Panels, TSettingsPanelModel& PanelModel);

  QAction* acViewIcons = nullptr;
  QAction* acViewList = nullptr;
  QAction* acViewDetails = nullptr;
  QAction* acViewThumbnails = nullptr;
  QAction* acViewLayoutSmallPreview = nullptr;
  QAction* acViewLayoutLargePreview = nullptr;
  QAction* acViewLayoutNoPreview = nullptr;
  QAction* acViewDetailsInThumbnail = nullptr;
  QAction* acViewSettings = nullptr;
  QAction* acViewToolbar = nullptr;
  QAction* acViewNavigation = nullptr;
  QAction* acViewEditor = nullptr;
  QAction* acViewOrderBar = nullptr;
  QAction* acMessages = nullptr;
  QAction* acViewFolderDescription = nullptr;
  QAction* acSelectDestinationFolder = nullptr;
  QAction* acSelectCameraPath = nullptr;
  // The view styles and the layouts, in the order of the view menu.
  QList<QAction*> ViewStyleActions() const { return {acViewIcons, acViewList, acViewDetails, acViewThumbnails}; }
  QList<QAction*> LayoutActions() const {
    return {acViewLayoutSmallPreview, acViewLayoutLargePreview, acViewLayoutNoPreview};
  }
  // The toolbar list of the view menu and of the bars' own menu.
  QList<QAction*> ToolbarActions() const {
    return {acViewToolbar, acViewNavigation, acViewSettings, acMessages, acViewEditor, acViewOrderBar,
            acViewFolderDescription};
  }

  // The layout shown, also a stored number of none (kept to be saved again).
  TLayoutMode Layout() const { return FLayout; }
  // Leaving the layout without preview shows the selected photo there again.
  void SetLayout(TLayoutMode Layout);
  void acViewLayoutSmallPreviewExecute() { SetLayout(TLayoutMode::SmallPreview); }
  void acViewLayoutLargePreviewExecute() { SetLayout(TLayoutMode::LargePreview); }
  void acViewLayoutNoPreviewExecute() { SetLayout(TLayoutMode::NoPreview); }

  void acViewIconsExecute();
  void acViewListExecute();
  void acViewDetailsExecute();
  void acViewThumbnailsExecute();
  void acViewDetailsInThumbnailExecute();
  // Check and enabled states of the view menu, by view style and layout.
  void tbViewPopup();

  // The stored view style; a number of no style keeps the list's.
  void ApplyStoredViewStyle(TViewStyle Stored);
  TViewStyle ViewStyle() const;
  // Details in the thumbnail tiles; the tiles then hide their captions.
  void ApplyThumbDetails(bool Details);
  bool ThumbDetails() const;

  // Check states of the toolbar list, by what is shown.
  void tiViewToolbarsPopup();
  void acViewToolbarExecute();
  void acViewNavigationExecute();
  void acViewOrderBarExecute();
  void acMessagesExecute();
  void acViewEditorExecute();
  // Shown again, the docked panel keeps the height it had when hidden.
  void acViewSettingsExecute();
  void acViewFolderDescriptionExecute();
  void dpSettingsClose();

  // The pages arranged at the panel's width, each as high as it needs.
  void ArrangeSettingsPages();
  void tsResizeResize();
  void tsRenameResize();
  void tsCameraResize();
  void tsOrderResize();
  // After the window first appears: the pages arranged, the panel as high
  // as they need (docked at a side: kSettingsSideWidth wide).
  void ArrangeSettingsPanel();
  // Width of the settings panel when docked at a side.
  static constexpr int kSettingsSideWidth = 168;

  void acSelectDestinationFolderExecute();
  void acSelectCameraPathExecute();

 protected:
  bool eventFilter(QObject* Watched, class QEvent* Event) override;

 private:
  void ApplyListViewStyle(ShellViewStyle Style);
  void FitPageHeight(QWidget* Page);

  TLayoutWindow& FWindow;
  ShellFileList* FFileList = nullptr;
  TLayoutPanels FPanels;
  TSettingsPanelWidgets FPages;  // the settings panel's, to arrange
  TSettingsPanelModel* FPanelModel = nullptr;
  TLayoutMode FLayout = TLayoutMode::SmallPreview;
  int FSettingsPanelHeight = 0;
};
