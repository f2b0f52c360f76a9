// The panels of the three layouts (layout_controller.h decides which), the
// toolbar and panel toggles with their check marks, and the settings panel:
// its pages arranged by the width the panel gets, and its folder choosers.
#include "app/main_window.h"

#include "app/core/program_folders.h"
#include "app/core/settings_panel_layout.h"
#include "components/error_box.h"
#include "components/file_dialogs.h"
#include "components/mf_edit.h"
#include "platform/shell/shell_file_list.h"
#include "platform/shell/shell_folder_tree.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QDockWidget>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <algorithm>

namespace {

TwNorbelPixaLumeMain::TFolderChooser& FolderChooserHook() {
  static TwNorbelPixaLumeMain::TFolderChooser hook;
  return hook;
}

// The folder the chooser opens at: the field's folder, or the nearest folder
// above it that exists, so a stale setting still opens somewhere near.
QString StartFolder(const QString& folder) {
  QString dir = QDir::cleanPath(folder);
  while (!dir.isEmpty() && !QFileInfo(dir).isDir()) {
    const QString up = QFileInfo(dir).path();
    if (up == dir) break;
    dir = up;
  }
  return QFileInfo(dir).isDir() ? dir : QDir::homePath();
}

// Height of one design row of the pages, as the pages were built with it.
int PageLine(const QWidget* w) { return qMax(16, w->fontMetrics().height() + 6); }

}  // namespace

void TwNorbelPixaLumeMain::SetFolderChooserHook(TFolderChooser Hook) { FolderChooserHook() = std::move(Hook); }

bool TwNorbelPixaLumeMain::ChooseFolder(QString& folder) {
  if (const TFolderChooser& hook = FolderChooserHook()) return hook(this, folder);
  // Not the desktop's own dialog: only Qt's lets the sidebar be set.
  QFileDialog dialog(this, QStringLiteral("Verzeichnis auswählen"));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  SetGermanFileDialogLabels(dialog);
  QList<QUrl> places;
  auto addPlace = [&places](const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isDir()) return;
    const QUrl url = QUrl::fromLocalFile(QDir::cleanPath(path));
    if (!places.contains(url)) places << url;
  };
  addPlace(QDir::homePath());
  addPlace(GetPictureFolder());
  addPlace(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
  addPlace(edCameraPath->text());
  dialog.setSidebarUrls(places);
  dialog.setDirectory(StartFolder(folder));
  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.first().isEmpty()) return false;
  folder = QDir::cleanPath(chosen.first());
  return true;
}

// --- building ------------------------------------------------------------------

void TwNorbelPixaLumeMain::BuildLayoutControls() {
  FLayoutControl = new TLayoutController(
      *this, *lvFiles,
      {acViewIcons, acViewList, acViewDetails, acViewThumbnails, acViewDetailsInThumbnail, acViewLayoutSmallPreview,
       acViewLayoutLargePreview, acViewLayoutNoPreview},
      this);
  if (auto* view = tbMenu->findChild<QMenu*>(QStringLiteral("tiView")))
    connect(view, &QMenu::aboutToShow, FLayoutControl, &TLayoutController::tbViewPopup);
  if (QMenu* dropDown = tbViewStyle->menu())
    connect(dropDown, &QMenu::aboutToShow, FLayoutControl, &TLayoutController::tbViewPopup);
  for (QMenu* menu : {tiViewToolbars, pmToolBars})
    connect(menu, &QMenu::aboutToShow, this, [this] { tiViewToolbarsPopup(); });

  // Folder choosers of the button edits.
  connect(edFolder, &TMFButtonEdit::OnButtonClick, this, [this](QObject* sender) { edFolderButtonClick(sender); });
  connect(edCameraPath, &TMFButtonEdit::OnButtonClick, this,
          [this](QObject* sender) { edCameraPathButtonClick(sender); });
  connect(edOrderFolder, &TMFButtonEdit::OnButtonClick, this,
          [this](QObject* sender) { RunShowingErrors([&] { edOrderFolderButtonClick(sender); }); });

  // The settings panel: closed by its own button, docked at a side, resized.
  dpSettings->installEventFilter(this);
  dpMessages->installEventFilter(this);
  dpCatalogue->installEventFilter(this);
  connect(dpSettings, &QDockWidget::dockLocationChanged, this, [this](Qt::DockWidgetArea area) {
    if (area != Qt::LeftDockWidgetArea && area != Qt::RightDockWidgetArea) return;
    // After the dock layout has taken the panel in.
    QTimer::singleShot(0, this, [this] {
      const Qt::DockWidgetArea now = dockWidgetArea(dpSettings);
      if (!dpSettings->isFloating() && (now == Qt::LeftDockWidgetArea || now == Qt::RightDockWidgetArea))
        resizeDocks({dpSettings}, {kSettingsSideWidth}, Qt::Horizontal);
    });
  });
  // The pages set their own heights by what they hold at their width.
  pcSettings->setMinimumHeight(0);
  for (QWidget* page : {tsResize, tsRename, tsCamera, tsOrder, txDb}) page->installEventFilter(this);

  // The tree's height is the one the user gave it (or the stored one): the
  // window growing, shrinking or changing its layout gives it back wherever
  // there is room, and only a drag of the handle changes it.
  spLeft->installEventFilter(this);
  connect(spLeft, &QSplitter::splitterMoved, this, [this](int pos, int index) {
    if (index == 1 && !spPreview->isHidden()) FTreeHeight = std::max(30, pos);
  });
  txLegende->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

bool TwNorbelPixaLumeMain::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Close) {
    if (watched == dpSettings) dpSettingsClose();
    else if (watched == dpMessages) acMessages->setChecked(false);
    else if (watched == dpCatalogue) acViewEditor->setChecked(false);
  } else if (event->type() == QEvent::Resize) {
    // Only the shown page follows the panel by itself; the others are
    // arranged with it, so their places (and the heights they ask for) are
    // those of the panel's width at once.
    if (watched == spLeft) FitTreeHeight();
    else if (watched == pcSettings->currentWidget()) ArrangeSettingsPages();
    else if (watched == tsResize) tsResizeResize();
    else if (watched == tsRename) tsRenameResize();
    else if (watched == tsCamera) tsCameraResize();
    else if (watched == tsOrder) tsOrderResize();
  }
  return QMainWindow::eventFilter(watched, event);
}

void TwNorbelPixaLumeMain::ArrangeAfterFirstShow() {
  ArrangeSettingsPages();
  // The settings panel takes the height its pages need, no more.
  const Qt::DockWidgetArea area = dockWidgetArea(dpSettings);
  if (!dpSettings->isHidden() && !dpSettings->isFloating()) {
    if (area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea)
      resizeDocks({dpSettings}, {dpSettings->minimumSizeHint().height()}, Qt::Vertical);
    else
      resizeDocks({dpSettings}, {kSettingsSideWidth}, Qt::Horizontal);
  }
  FitTreeHeight();
  // The docks settle in the next layout pass; the left column is shared again then.
  QTimer::singleShot(0, this, [this] { FitTreeHeight(); });
}

void TwNorbelPixaLumeMain::FitTreeHeight() {
  if (!FShownOnce || spPreview->isHidden()) return;
  const int available = spLeft->height() - spLeft->handleWidth();
  if (available < 60) return;
  // The tree gets its stored height only where the panel below keeps at
  // least a third of the column; otherwise the preview would shrink to a strip.
  const int keepBelow = LowerPanelMinimum(available);
  const int tree = std::clamp(FTreeHeight, 30, std::max(30, available - keepBelow));
  spLeft->setSizes({tree, available - tree});
}

int TwNorbelPixaLumeMain::LowerPanelMinimum(int available) const {
  // With the large preview the file list sits under the tree: it keeps at
  // least a third of the window, so a screenful of names stays in view.
  const int third = FLayoutControl->Layout() == TLayoutMode::LargePreview ? std::max(available / 3, height() / 3) : available / 3;
  return std::clamp(third, 30, std::max(30, available - 30));
}

// --- toolbars and panels -----------------------------------------------------------

void TwNorbelPixaLumeMain::tiViewToolbarsPopup() {
  acMessages->setChecked(!dpMessages->isHidden());
  acViewToolbar->setChecked(!tbActions->isHidden());
  acViewNavigation->setChecked(!tbNavigate->isHidden());
  acViewEditor->setChecked(!dpCatalogue->isHidden());
  acViewOrderBar->setChecked(!tbOrderFiles->isHidden());
  acViewFolderDescription->setChecked(!tbFolder->isHidden());
}

namespace {
// Shows a hidden bar or hides a shown one; the action's check follows it.
void ToggleBar(QWidget* bar, QAction* action) {
  bar->setVisible(bar->isHidden());
  action->setChecked(!bar->isHidden());
}
}  // namespace

void TwNorbelPixaLumeMain::acViewToolbarExecute() { ToggleBar(tbActions, acViewToolbar); }
void TwNorbelPixaLumeMain::acViewNavigationExecute() { ToggleBar(tbNavigate, acViewNavigation); }
void TwNorbelPixaLumeMain::acViewOrderBarExecute() { ToggleBar(tbOrderFiles, acViewOrderBar); }
void TwNorbelPixaLumeMain::acMessagesExecute() { ToggleBar(dpMessages, acMessages); }
void TwNorbelPixaLumeMain::acViewEditorExecute() { ToggleBar(dpCatalogue, acViewEditor); }
void TwNorbelPixaLumeMain::acViewSettingsExecute() {
  // Qt gives a dock shown again its size hint; the panel keeps the height
  // it had when it was hidden.
  const bool docked = !dpSettings->isFloating() && (dockWidgetArea(dpSettings) == Qt::TopDockWidgetArea ||
                                                     dockWidgetArea(dpSettings) == Qt::BottomDockWidgetArea);
  if (!dpSettings->isHidden() && docked) FSettingsPanelHeight = dpSettings->height();
  ToggleBar(dpSettings, acViewSettings);
  if (!dpSettings->isHidden() && docked && FSettingsPanelHeight > 0) {
    resizeDocks({dpSettings}, {FSettingsPanelHeight}, Qt::Vertical);
    QTimer::singleShot(0, this, [this] {
      if (!dpSettings->isHidden() && FSettingsPanelHeight > 0)
        resizeDocks({dpSettings}, {FSettingsPanelHeight}, Qt::Vertical);
    });
  }
}
void TwNorbelPixaLumeMain::acViewFolderDescriptionExecute() { ToggleBar(tbFolder, acViewFolderDescription); }
void TwNorbelPixaLumeMain::dpSettingsClose() { acViewSettings->setChecked(false); }

// --- settings pages ---------------------------------------------------------------

namespace {
void Apply(QWidget* w, const QRect& r) {
  if (w->geometry() != r) w->setGeometry(r);
}
}  // namespace

void TwNorbelPixaLumeMain::ArrangeSettingsPages() {
  // The pages not shown take the shown page's size, the one they get when shown.
  if (QWidget* current = pcSettings->currentWidget())
    for (QWidget* page : {tsResize, tsRename, tsCamera, tsOrder, txDb})
      if (page != current && page->size() != current->size()) page->resize(current->size());
  tsResizeResize();
  tsRenameResize();
  tsCameraResize();
  tsOrderResize();
  FitPageHeight(txDb);
}

void TwNorbelPixaLumeMain::FitPageHeight(QWidget* page) {
  // Before the window is first shown the pages have no width of their own yet.
  if (!FShownOnce) return;
  int bottom = 0;
  for (QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!child->isHidden()) bottom = std::max(bottom, child->geometry().bottom() + 1);
  const int wanted = bottom + 4;
  if (page->minimumHeight() != wanted) page->setMinimumHeight(wanted);
}

void TwNorbelPixaLumeMain::tsResizeResize() {
  const TResizePageLayout current{rbCopy->geometry(),   edFolder->geometry(),  rbRename->geometry(),
                                  txFactor->geometry(), edPercent->geometry(), txPercent->geometry()};
  const TResizePageLayout r =
      ArrangeResizePage(tsResize->width(), tsResize->contentsRect().width(), current, PageLine(tsResize));
  Apply(edFolder, r.edFolder);
  Apply(rbRename, r.rbRename);
  Apply(txFactor, r.txFactor);
  Apply(edPercent, r.edPercent);
  Apply(txPercent, r.txPercent);
  FitPageHeight(tsResize);
}

void TwNorbelPixaLumeMain::tsRenameResize() {
  const TRenamePageLayout current{txMask->geometry(),  edMask->geometry(),    txZeros->geometry(),
                                  edZeros->geometry(), txStartAt->geometry(), edStartAt->geometry(),
                                  txLegende->geometry()};
  TRenamePageLayout r =
      ArrangeRenamePage(tsRename->width(), tsRename->contentsRect().width(), current, PageLine(tsRename));
  Apply(txZeros, r.txZeros);
  Apply(edZeros, r.edZeros);
  Apply(txStartAt, r.txStartAt);
  Apply(edStartAt, r.edStartAt);
  // The word-wrapped legend is as high as its lines at its new width.
  const int legendWidth = std::max(1, r.txLegende.width());
  r.txLegende.setHeight(std::max(txLegende->fontMetrics().height(), txLegende->heightForWidth(legendWidth)));
  Apply(txLegende, r.txLegende);
  FitPageHeight(tsRename);
}

void TwNorbelPixaLumeMain::tsCameraResize() {
  const TCameraPageLayout current{edCameraPath->geometry(), rbCopyFromCamera->geometry(),
                                  rbMoveFromCamera->geometry(), cbLeaveLastFoto->geometry()};
  const TCameraPageLayout r =
      ArrangeCameraPage(tsCamera->width(), tsCamera->contentsRect().width(), current, PageLine(tsCamera));
  Apply(edCameraPath, r.edCameraPath);
  Apply(rbMoveFromCamera, r.rbMoveFromCamera);
  Apply(cbLeaveLastFoto, r.cbLeaveLastFoto);
  FitPageHeight(tsCamera);
}

void TwNorbelPixaLumeMain::tsOrderResize() {
  Apply(edOrderFolder, ArrangeOrderPage(tsOrder->contentsRect().width(), edOrderFolder->geometry()));
  FitPageHeight(tsOrder);
}

// --- folder choosers ---------------------------------------------------------------

namespace {
// A cancelled chooser leaves the field as it was.
void ChooseInto(TwNorbelPixaLumeMain& window, TMFButtonEdit* field) {
  QString folder = field->text();
  if (window.ChooseFolder(folder)) field->setText(folder);
}
}  // namespace

void TwNorbelPixaLumeMain::acSelectDestinationFolderExecute() { ChooseInto(*this, edFolder); }
void TwNorbelPixaLumeMain::edFolderButtonClick(QObject*) { acSelectDestinationFolder->trigger(); }
void TwNorbelPixaLumeMain::acSelectCameraPathExecute() { ChooseInto(*this, edCameraPath); }
void TwNorbelPixaLumeMain::edCameraPathButtonClick(QObject*) { acSelectCameraPath->trigger(); }
void TwNorbelPixaLumeMain::edOrderFolderButtonClick(QObject*) { ChooseInto(*this, edOrderFolder); }
