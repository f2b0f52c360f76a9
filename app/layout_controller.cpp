/*
 * Creates the view-style, layout, bar-toggle and folder-chooser actions through the window's
 * action maker, and carries them out on the file list, panels and settings panel model that Attach
 * hands over. View styles and thumbnail details are written into the file list's own options.
 * Layouts go through the window's PlacePreviewAndList, and each toggle flips a bar's visibility,
 * with the action's check mark following it. An event filter on the docks, the settings pages and
 * the left splitter clears check marks when a dock closes, and rearranges pages or refits the tree
 * on resize. Most handlers dereference what Attach stored, so Attach must run before any of them.
 */
#include "app/layout_controller.h"

#include "app/command_runner.h"
#include "app/core/settings_panel_layout.h"
#include "app/settings_panel_model.h"
#include "components/error_box.h"
#include "components/mf_edit.h"
#include "platform/shell/shell_file_list.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QDockWidget>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>

#include <algorithm>

// The stored numbers are the file list's own.
static_assert(int(TViewStyle::Icons) == int(ShellViewStyle::Icons) &&
              int(TViewStyle::List) == int(ShellViewStyle::List) &&
              int(TViewStyle::Details) == int(ShellViewStyle::Details) &&
              int(TViewStyle::Thumbnails) == int(ShellViewStyle::Thumbnails) &&
              int(TViewStyle::SmallIcons) == int(ShellViewStyle::SmallIcons));

// Only the window reference is kept, so the window must outlive the controller. Actions exist only
// after CreateActions, and targets only after Attach.
TLayoutController::TLayoutController(TLayoutWindow& Window, QObject* Parent) : QObject(Parent), FWindow(Window) {}

void TLayoutController::CreateActions(const TActionMaker& Make) {
  // Stores each action the maker returns in the field passed by reference. Shortcut and icon name
  // are given as {} where an action has none.
  auto make = [&Make](QAction*& Field, const char* Name, const QString& Caption, const QString& Shortcut,
                      const QString& Hint, const QString& IconName, std::function<void()> Handler) {
    Field = Make(Name, Caption, Shortcut, Hint, IconName, std::move(Handler));
  };
  make(acViewIcons, "acViewIcons", QStringLiteral("&Symbole"), QStringLiteral("Ctrl+6"),
       QStringLiteral("Zeigt die Fotos als große Symbole an"), {}, [this] { acViewIconsExecute(); });
  make(acViewList, "acViewList", QStringLiteral("&Liste"), QStringLiteral("Ctrl+7"),
       QStringLiteral("Zeigt die Fotos als Liste mit kleinen Symbolen an"), {}, [this] { acViewListExecute(); });
  make(acViewDetails, "acViewDetails", QStringLiteral("&Details"), QStringLiteral("Ctrl+8"),
       QStringLiteral("Zeigt Informationen über jedes Foto an"), {}, [this] { acViewDetailsExecute(); });
  make(acViewThumbnails, "acViewThumbnails", QStringLiteral("&Miniaturansicht"), QStringLiteral("Ctrl+9"),
       QStringLiteral("Zeigt die Fotos als Miniaturansichten"), {}, [this] { acViewThumbnailsExecute(); });
  make(acViewLayoutSmallPreview, "acViewLayoutSmallPreview", QStringLiteral("Layout &1: kleine Vorschau"),
       QStringLiteral("Ctrl+F1"),
       QStringLiteral("Wechselt zum Layout mit kleiner Fotovorschau links unten und großer Dateiauswahl rechts"), {},
       [this] { acViewLayoutSmallPreviewExecute(); });
  make(acViewLayoutLargePreview, "acViewLayoutLargePreview", QStringLiteral("Layout &2: große Vorschau"),
       QStringLiteral("Ctrl+F2"),
       QStringLiteral("Wechselt zum Layout mit großer Fotovorschau rechts und kleiner Dateiauswahl links unten"), {},
       [this] { acViewLayoutLargePreviewExecute(); });
  make(acViewLayoutNoPreview, "acViewLayoutNoPreview", QStringLiteral("Layout &3: ohne Vorschau"),
       QStringLiteral("Ctrl+F3"), QStringLiteral("Wechselt zum Layout ohne Fotovorschau"), {},
       [this] { acViewLayoutNoPreviewExecute(); });
  // The four view styles and three layouts become checkable here; each exclusive group below then
  // keeps exactly one of its members checked.
  for (QAction* a : ViewStyleActions() + LayoutActions()) a->setCheckable(true);
  make(acViewDetailsInThumbnail, "acViewDetailsInThumbnail", QStringLiteral("Details &in Miniaturansicht"), {},
       QStringLiteral("Blendet Detailinformationen in die Kacheln der Miniaturansicht ein"), {},
       [this] { acViewDetailsInThumbnailExecute(); });
  acViewDetailsInThumbnail->setCheckable(true);
  // Details in the tiles exist only in the thumbnail view.
  FWindow.CommandRunner().SetCondition(acViewDetailsInThumbnail, [this] {
    return FFileList && FFileList->viewStyle() == ShellViewStyle::Thumbnails;
  });
  // A click on a checked view style or layout keeps it checked.
  auto* viewStyles = new QActionGroup(this);
  for (QAction* a : ViewStyleActions()) viewStyles->addAction(a);
  auto* layouts = new QActionGroup(this);
  for (QAction* a : LayoutActions()) layouts->addAction(a);

  make(acViewSettings, "acViewSettings", QStringLiteral("&Optionen"), {},
       QStringLiteral("Zeigt die Optionenleiste an bzw. verbirgt sie"), {}, [this] { acViewSettingsExecute(); });
  make(acViewToolbar, "acViewToolbar", QStringLiteral("Standard-S&ymbolleiste"), {},
       QStringLiteral("Zeigt die Symbolleiste an bzw. verbirgt sie"), {}, [this] { acViewToolbarExecute(); });
  make(acViewNavigation, "acViewNavigation", QStringLiteral("&Navigationsleiste"), {},
       QStringLiteral("Zeigt die Navigationsleiste an bzw. verbirgt sie"), {}, [this] { acViewNavigationExecute(); });
  make(acViewEditor, "acViewEditor", QStringLiteral("Daten&bearbeitung"), {},
       QStringLiteral("Zeigt die Datenbearbeitungsleiste des Katalogs an bzw. verbirgt sie"), {},
       [this] { acViewEditorExecute(); });
  make(acViewOrderBar, "acViewOrderBar", QStringLiteral("Nach&bestellen"), {},
       QStringLiteral("Zeigt die Symbolleiste mit den Nachbestellaktionen an bzw. verbirgt sie"), {},
       [this] { acViewOrderBarExecute(); });
  make(acMessages, "acMessages", QStringLiteral("M&itteilungen"), {},
       QStringLiteral("Zeigt die Mitteilungsleiste an bzw. verbirgt sie"), {}, [this] { acMessagesExecute(); });
  make(acViewFolderDescription, "acViewFolderDescription", QStringLiteral("&Verzeichnis-Beschreibung"), {},
       QStringLiteral("Zeigt die Verzeichnisbeschreibungs-Leiste an bzw. verbirgt sie"), {},
       [this] { acViewFolderDescriptionExecute(); });
  // ToolbarActions includes acViewSettings, so all seven toggles become checkable. They are not
  // grouped, so any number of them can be checked at once.
  for (QAction* a : ToolbarActions()) a->setCheckable(true);

  make(acSelectDestinationFolder, "acSelectDestinationFolder", QStringLiteral("Zielverzeichnis..."), {},
       QStringLiteral("Wählt das Verzeichnis, in das die Kopien geschrieben werden"), QStringLiteral("folder-open"),
       [this] { acSelectDestinationFolderExecute(); });
  make(acSelectCameraPath, "acSelectCameraPath", QStringLiteral("Kamerapfad..."), {},
       QStringLiteral("Wählt das Verzeichnis der Kamera"), QStringLiteral("folder-open"),
       [this] { acSelectCameraPathExecute(); });
}

// Only pointers are stored: the list, the panels and the model must stay alive while the
// controller is used. UpdateStates runs at once so that the details action's condition now sees
// the attached list.
void TLayoutController::Attach(ShellFileList& FileList, const TLayoutPanels& Panels, TSettingsPanelModel& PanelModel) {
  FFileList = &FileList;
  FPanels = Panels;
  FPages = PanelModel.Widgets();
  FPanelModel = &PanelModel;
  FWindow.CommandRunner().UpdateStates();

  // Folder choosers of the button edits.
  connect(FPages.edFolder, &TMFButtonEdit::OnButtonClick, this, [this] { acSelectDestinationFolder->trigger(); });
  connect(FPages.edCameraPath, &TMFButtonEdit::OnButtonClick, this, [this] { acSelectCameraPath->trigger(); });
  // The order folder has no action of its own, so its button calls the model's chooser directly,
  // inside RunShowingErrors.
  connect(FPages.edOrderFolder, &TMFButtonEdit::OnButtonClick, this, [this] {
    RunShowingErrors([this] { FPanelModel->ChooseFolderOf(TSettingsPanelModel::TFolderField::OrderFolder, FPanels.Window); });
  });

  // The settings panel: closed by its own button, docked at a side, resized.
  for (QDockWidget* dock : {FPanels.Settings, FPanels.Messages, FPanels.Catalogue}) dock->installEventFilter(this);
  // Only docking at the left or right needs a width; top, bottom or no area leaves the panel's
  // size alone.
  connect(FPanels.Settings, &QDockWidget::dockLocationChanged, this, [this](Qt::DockWidgetArea area) {
    if (area != Qt::LeftDockWidgetArea && area != Qt::RightDockWidgetArea) return;
    // After the dock layout has taken the panel in.
    QTimer::singleShot(0, this, [this] {
      // The area is read again when the deferred call runs, because the panel may have floated or
      // moved in the meantime; in that case nothing is resized.
      const Qt::DockWidgetArea now = FPanels.Window->dockWidgetArea(FPanels.Settings);
      if (!FPanels.Settings->isFloating() && (now == Qt::LeftDockWidgetArea || now == Qt::RightDockWidgetArea))
        FPanels.Window->resizeDocks({FPanels.Settings}, {kSettingsSideWidth}, Qt::Horizontal);
    });
  });
  // The pages set their own heights by what they hold at their width.
  FPages.pcSettings->setMinimumHeight(0);
  // These filters route each page's resize to its arrange method in eventFilter, and that method
  // ends by setting the page's minimum height through FitPageHeight.
  for (QWidget* page : {FPages.tsResize, FPages.tsRename, FPages.tsCamera, FPages.tsOrder, FPages.txDb})
    page->installEventFilter(this);
  // The tree's height is the one the user gave it: the column growing,
  // shrinking or changing its layout gives it back wherever there is room.
  FPanels.Left->installEventFilter(this);
}

// The old layout is kept so that leaving NoPreview can be detected. For example, NoPreview to
// SmallPreview refreshes the preview, but SmallPreview to LargePreview does not. The tree is
// fitted last, after the panels have moved.
void TLayoutController::SetLayout(TLayoutMode Layout) {
  const TLayoutMode old = FLayout;
  FLayout = Layout;
  FWindow.PlacePreviewAndList(Layout);
  if (old == TLayoutMode::NoPreview && Layout != TLayoutMode::NoPreview) FWindow.RefreshPreview();
  FWindow.FitTreeHeight();
}

void TLayoutController::ApplyListViewStyle(ShellViewStyle Style) {
  // The style is set first because ApplyThumbDetails reads it to decide whether captions are
  // hidden.
  FFileList->setViewStyle(Style);
  // Thumbnails hide their captions exactly when the tiles carry details.
  ApplyThumbDetails(ThumbDetails());
  // Details in the tiles exist only in the thumbnail view; its shortcut
  // keys and menu follow the style at once.
  FWindow.CommandRunner().UpdateStates();
}

void TLayoutController::acViewIconsExecute() { ApplyListViewStyle(ShellViewStyle::Icons); }
void TLayoutController::acViewListExecute() { ApplyListViewStyle(ShellViewStyle::List); }
void TLayoutController::acViewDetailsExecute() { ApplyListViewStyle(ShellViewStyle::Details); }
void TLayoutController::acViewThumbnailsExecute() { ApplyListViewStyle(ShellViewStyle::Thumbnails); }

// Flips the flag stored in the list's own thumbnail options; the check mark is then read back from
// the list, not taken from the action.
void TLayoutController::acViewDetailsInThumbnailExecute() {
  ApplyThumbDetails(!ThumbDetails());
  acViewDetailsInThumbnail->setChecked(ThumbDetails());
}

void TLayoutController::tbViewPopup() {
  // Checking one action of the exclusive group unchecks the other view styles.
  switch (FFileList->viewStyle()) {
    case ShellViewStyle::Icons: acViewIcons->setChecked(true); break;
    case ShellViewStyle::List: acViewList->setChecked(true); break;
    case ShellViewStyle::Details: acViewDetails->setChecked(true); break;
    case ShellViewStyle::Thumbnails: acViewThumbnails->setChecked(true); break;
    case ShellViewStyle::SmallIcons: break;  // no action stands for it: the checks stay
  }
  // Runs before the details check is set, so that the details action's enabled state matches the
  // current style.
  FWindow.CommandRunner().UpdateStates();
  acViewDetailsInThumbnail->setChecked(ThumbDetails());
  switch (FLayout) {
    case TLayoutMode::SmallPreview: acViewLayoutSmallPreview->setChecked(true); break;
    case TLayoutMode::LargePreview: acViewLayoutLargePreview->setChecked(true); break;
    case TLayoutMode::NoPreview: acViewLayoutNoPreview->setChecked(true); break;
    default: break;  // a stored number of no layout checks nothing
  }
}

void TLayoutController::ApplyStoredViewStyle(TViewStyle Stored) {
  // ViewStyleFromStored gives no value for a number that is not a style, and the list then keeps
  // its current style. The cast relies on the static_assert above, which fixes both enums to the
  // same numbers.
  if (const std::optional<TViewStyle> style = ViewStyleFromStored(int(Stored)))
    FFileList->setViewStyle(static_cast<ShellViewStyle>(*style));
}

// The same numbering lets the list's style be cast back directly, SmallIcons included.
TViewStyle TLayoutController::ViewStyle() const { return static_cast<TViewStyle>(FFileList->viewStyle()); }

void TLayoutController::ApplyThumbDetails(bool Details) {
  // Spacing and details height are set to fixed values on every call. Example: details turned on
  // while in List gives details true and hideCaptions false; switching to Thumbnails later runs
  // this again through ApplyListViewStyle and hides the captions.
  ShellThumbnailOptions options = FFileList->thumbnailOptions();
  options.spacing = 30;
  options.detailsHeight = 54;
  options.details = Details;
  options.hideCaptions = Details && FFileList->viewStyle() == ShellViewStyle::Thumbnails;
  FFileList->setThumbnailOptions(options);
}

bool TLayoutController::ThumbDetails() const { return FFileList->thumbnailOptions().details; }

// --- toolbars and panels -----------------------------------------------------------

void TLayoutController::tiViewToolbarsPopup() {
  // isHidden rather than isVisible, so a bar that was not hidden explicitly counts as shown even
  // while the window itself is not visible.
  acMessages->setChecked(!FPanels.Messages->isHidden());
  acViewToolbar->setChecked(!FPanels.Actions->isHidden());
  acViewNavigation->setChecked(!FPanels.Navigate->isHidden());
  acViewEditor->setChecked(!FPanels.Catalogue->isHidden());
  acViewOrderBar->setChecked(!FPanels.OrderFiles->isHidden());
  acViewFolderDescription->setChecked(!FPanels.Folder->isHidden());
}

namespace {
// Shows a hidden bar or hides a shown one; the action's check follows it.
void ToggleBar(QWidget* bar, QAction* action) {
  // A hidden bar gets setVisible(true) and a shown one false; the check mark is then read back
  // from the bar's new state.
  bar->setVisible(bar->isHidden());
  action->setChecked(!bar->isHidden());
}
}  // namespace

void TLayoutController::acViewToolbarExecute() { ToggleBar(FPanels.Actions, acViewToolbar); }
void TLayoutController::acViewNavigationExecute() { ToggleBar(FPanels.Navigate, acViewNavigation); }
void TLayoutController::acViewOrderBarExecute() { ToggleBar(FPanels.OrderFiles, acViewOrderBar); }
void TLayoutController::acMessagesExecute() { ToggleBar(FPanels.Messages, acMessages); }
void TLayoutController::acViewEditorExecute() { ToggleBar(FPanels.Catalogue, acViewEditor); }
void TLayoutController::acViewSettingsExecute() {
  QMainWindow* window = FPanels.Window;
  QDockWidget* panel = FPanels.Settings;
  // Qt gives a dock shown again its size hint; the panel keeps the height
  // it had when it was hidden.
  const bool docked = !panel->isFloating() && (window->dockWidgetArea(panel) == Qt::TopDockWidgetArea ||
                                               window->dockWidgetArea(panel) == Qt::BottomDockWidgetArea);
  // docked is worked out before the toggle. The height is captured only while the panel is shown
  // and docked at the top or bottom. It stays 0 until the first such hide, so the first showing
  // keeps Qt's size.
  if (!panel->isHidden() && docked) FSettingsPanelHeight = panel->height();
  ToggleBar(panel, acViewSettings);
  // Resized now and again once pending events have run; the deferred resize is skipped if the
  // panel was hidden again in the meantime.
  if (!panel->isHidden() && docked && FSettingsPanelHeight > 0) {
    window->resizeDocks({panel}, {FSettingsPanelHeight}, Qt::Vertical);
    QTimer::singleShot(0, this, [this, window, panel] {
      if (!panel->isHidden() && FSettingsPanelHeight > 0)
        window->resizeDocks({panel}, {FSettingsPanelHeight}, Qt::Vertical);
    });
  }
}
void TLayoutController::acViewFolderDescriptionExecute() { ToggleBar(FPanels.Folder, acViewFolderDescription); }
// Only the check mark changes here; this is called from eventFilter when the settings dock gets
// its close event.
void TLayoutController::dpSettingsClose() { acViewSettings->setChecked(false); }

bool TLayoutController::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::Close) {
    // A dock's own close button bypasses the actions, so its close event clears the matching check
    // mark.
    if (Watched == FPanels.Settings) dpSettingsClose();
    else if (Watched == FPanels.Messages) acMessages->setChecked(false);
    else if (Watched == FPanels.Catalogue) acViewEditor->setChecked(false);
  } else if (Event->type() == QEvent::Resize) {
    // Only the shown page follows the panel by itself; the others are
    // arranged with it, so their places (and the heights they ask for) are
    // those of the panel's width at once.
    if (Watched == FPanels.Left) FWindow.FitTreeHeight();
    else if (Watched == FPages.pcSettings->currentWidget()) ArrangeSettingsPages();
    else if (Watched == FPages.tsResize) tsResizeResize();
    else if (Watched == FPages.tsRename) tsRenameResize();
    else if (Watched == FPages.tsCamera) tsCameraResize();
    else if (Watched == FPages.tsOrder) tsOrderResize();
  }
  // The event is always passed on and never consumed, so docks still close and pages still lay
  // themselves out.
  return QObject::eventFilter(Watched, Event);
}

// --- settings pages ---------------------------------------------------------------

namespace {
// setGeometry is skipped when the rectangle is unchanged, so repeated arranging leaves untouched
// widgets as they are.
void Apply(QWidget* w, const QRect& r) {
  if (w->geometry() != r) w->setGeometry(r);
}

// Height of one design row of the pages, as the pages were built with it.
int PageLine(const QWidget* w) { return qMax(16, w->fontMetrics().height() + 6); }
}  // namespace

void TLayoutController::ArrangeSettingsPanel() {
  ArrangeSettingsPages();
  // The settings panel takes the height its pages need, no more.
  QMainWindow* window = FPanels.Window;
  QDockWidget* panel = FPanels.Settings;
  const Qt::DockWidgetArea area = window->dockWidgetArea(panel);
  // Hidden or floating panels keep their size. At the top or bottom the panel gets its
  // minimumSizeHint height, which includes the page minimum heights from FitPageHeight. At a side
  // it gets the fixed kSettingsSideWidth of 168.
  if (!panel->isHidden() && !panel->isFloating()) {
    if (area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea)
      window->resizeDocks({panel}, {panel->minimumSizeHint().height()}, Qt::Vertical);
    else
      window->resizeDocks({panel}, {kSettingsSideWidth}, Qt::Horizontal);
  }
}

void TLayoutController::ArrangeSettingsPages() {
  // The pages not shown take the shown page's size, the one they get when shown.
  if (QWidget* current = FPages.pcSettings->currentWidget())
    for (QWidget* page : {FPages.tsResize, FPages.tsRename, FPages.tsCamera, FPages.tsOrder, FPages.txDb})
      if (page != current && page->size() != current->size()) page->resize(current->size());
  // Every page is arranged, not only the shown one, so a page switched to later already fits. Each
  // method ends in FitPageHeight, and the database page only gets that height fit.
  tsResizeResize();
  tsRenameResize();
  tsCameraResize();
  tsOrderResize();
  FitPageHeight(FPages.txDb);
}

void TLayoutController::FitPageHeight(QWidget* Page) {
  // Before the window is first shown the pages have no width of their own yet.
  if (!FWindow.ShownOnce()) return;
  // The bottom is the lowest bottom edge among visible direct children, plus one because
  // QRect::bottom is inclusive. For example, a child at y 40 with height 20 has bottom 59, giving
  // 60 and, with the 4-pixel margin, a wanted height of 64.
  int bottom = 0;
  for (QWidget* child : Page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!child->isHidden()) bottom = std::max(bottom, child->geometry().bottom() + 1);
  const int wanted = bottom + 4;
  // Set only when it differs, so an unchanged page does not get a new layout request.
  if (Page->minimumHeight() != wanted) Page->setMinimumHeight(wanted);
}

void TLayoutController::tsResizeResize() {
  const TSettingsPanelWidgets& p = FPages;
  // Current geometries go into ArrangeResizePage, which returns new ones from the page width,
  // contents width and row height. rbCopy is only an input here and is never moved.
  const TResizePageLayout current{p.rbCopy->geometry(),   p.edFolder->geometry(), p.rbRename->geometry(),
                                  p.txFactor->geometry(), p.edPercent->geometry(),    p.txPercent->geometry()};
  const TResizePageLayout r =
      ArrangeResizePage(p.tsResize->width(), p.tsResize->contentsRect().width(), current, PageLine(p.tsResize));
  Apply(p.edFolder, r.edFolder);
  Apply(p.rbRename, r.rbRename);
  Apply(p.txFactor, r.txFactor);
  Apply(p.edPercent, r.edPercent);
  Apply(p.txPercent, r.txPercent);
  FitPageHeight(p.tsResize);
}

void TLayoutController::tsRenameResize() {
  const TSettingsPanelWidgets& p = FPages;
  const TRenamePageLayout current{p.txMask->geometry(),      p.edMask->geometry(),    p.txZeros->geometry(),
                                  p.edZeros->geometry(), p.txStartAt->geometry(),     p.edStartAt->geometry(),
                                  p.txLegende->geometry()};
  // txMask and edMask are inputs only; only the rows after them are moved.
  TRenamePageLayout r =
      ArrangeRenamePage(p.tsRename->width(), p.tsRename->contentsRect().width(), current, PageLine(p.tsRename));
  Apply(p.txZeros, r.txZeros);
  Apply(p.edZeros, r.edZeros);
  Apply(p.txStartAt, r.txStartAt);
  Apply(p.edStartAt, r.edStartAt);
  // The word-wrapped legend is as high as its lines at its new width.
  const int legendWidth = std::max(1, r.txLegende.width());
  r.txLegende.setHeight(std::max(p.txLegende->fontMetrics().height(), p.txLegende->heightForWidth(legendWidth)));
  Apply(p.txLegende, r.txLegende);
  FitPageHeight(p.tsRename);
}

void TLayoutController::tsCameraResize() {
  const TSettingsPanelWidgets& p = FPages;
  // rbCopyFromCamera is read as an input but not moved; the other three controls are placed from
  // the result.
  const TCameraPageLayout current{p.edCameraPath->geometry(), p.rbCopyFromCamera->geometry(),
                                  p.rbMoveFromCamera->geometry(), p.cbLeaveLastFoto->geometry()};
  const TCameraPageLayout r =
      ArrangeCameraPage(p.tsCamera->width(), p.tsCamera->contentsRect().width(), current, PageLine(p.tsCamera));
  Apply(p.edCameraPath, r.edCameraPath);
  Apply(p.rbMoveFromCamera, r.rbMoveFromCamera);
  Apply(p.cbLeaveLastFoto, r.cbLeaveLastFoto);
  FitPageHeight(p.tsCamera);
}

void TLayoutController::tsOrderResize() {
  // The order page's single field is arranged from the contents width and its own geometry alone.
  Apply(FPages.edOrderFolder, ArrangeOrderPage(FPages.tsOrder->contentsRect().width(), FPages.edOrderFolder->geometry()));
  FitPageHeight(FPages.tsOrder);
}

// --- folder choosers ---------------------------------------------------------------

void TLayoutController::acSelectDestinationFolderExecute() {
  // The model's chooser fills the copy folder field, with the main window as the dialog's parent.
  FPanelModel->ChooseFolderOf(TSettingsPanelModel::TFolderField::CopyFolder, FPanels.Window);
}

void TLayoutController::acSelectCameraPathExecute() {
  // Same chooser as above, filling the camera path field instead.
  FPanelModel->ChooseFolderOf(TSettingsPanelModel::TFolderField::CameraPath, FPanels.Window);
}
