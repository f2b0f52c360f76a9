// Loading and saving the main window's settings: the panel values, the
// window placement and the places of the toolbars and dockable panels.
#include "app/main_window.h"

#include "app/settings_panel_model.h"

#include "app/core/program_folders.h"

#include "app/themes.h"
#include "components/dialog_placement.h"
#include "components/mf_edit.h"
#include "platform/shell/shell_file_list.h"
#include "platform/shell/shell_folder_tree.h"

#include <QAction>
#include <QCheckBox>
#include <QDockWidget>
#include <QMenuBar>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>

#include <algorithm>
#include <map>

namespace {

// Maps a toolbar area to the name stored in the settings file; any other area value is written as
// "doTop".
QString DockName(Qt::ToolBarArea area) {
  switch (area) {
    case Qt::BottomToolBarArea: return QStringLiteral("doBottom");
    case Qt::LeftToolBarArea: return QStringLiteral("doLeft");
    case Qt::RightToolBarArea: return QStringLiteral("doRight");
    default: return QStringLiteral("doTop");
  }
}

// The same names for the dockable panels' areas, so toolbars and panels share one set of stored
// names.
QString DockName(Qt::DockWidgetArea area) {
  switch (area) {
    case Qt::BottomDockWidgetArea: return QStringLiteral("doBottom");
    case Qt::LeftDockWidgetArea: return QStringLiteral("doLeft");
    case Qt::RightDockWidgetArea: return QStringLiteral("doRight");
    default: return QStringLiteral("doTop");
  }
}

// Reads a stored name back. An empty or unknown name gives no area, and RestoreToolbarPositions
// then falls back to LastDock and finally to the top.
std::optional<Qt::ToolBarArea> ToolBarAreaOf(const QString& dock) {
  if (dock == QLatin1String("doTop")) return Qt::TopToolBarArea;
  if (dock == QLatin1String("doBottom")) return Qt::BottomToolBarArea;
  if (dock == QLatin1String("doLeft")) return Qt::LeftToolBarArea;
  if (dock == QLatin1String("doRight")) return Qt::RightToolBarArea;
  return std::nullopt;
}

// An empty name stands for a floating panel: SaveToolbarPositions writes DockedTo empty while a
// panel floats, and RestoreToolbarPositions reads the missing area as "make it float".
std::optional<Qt::DockWidgetArea> DockAreaOf(const QString& dock) {
  if (dock == QLatin1String("doTop")) return Qt::TopDockWidgetArea;
  if (dock == QLatin1String("doBottom")) return Qt::BottomDockWidgetArea;
  if (dock == QLatin1String("doLeft")) return Qt::LeftDockWidgetArea;
  if (dock == QLatin1String("doRight")) return Qt::RightDockWidgetArea;
  return std::nullopt;
}

// The places the window starts with when the settings hold none.
TToolbarPosition DefaultPosition(const QString& name) {
  // Each bar starts at the top. Fields not set here keep TToolbarPosition's own values.
  // tbNavigate, tbOrderFiles and the hidden tbFolder share row 1 in that order. dpMessages and
  // dpCatalogue go to the bottom, the catalogue in row 1.
  TToolbarPosition p;
  p.DockedTo = p.LastDock = QStringLiteral("doTop");
  if (name == QLatin1String("tbActions")) p.DockRow = 0;
  else if (name == QLatin1String("tbNavigate")) { p.DockRow = 1; p.DockPos = 0; }
  else if (name == QLatin1String("tbOrderFiles")) { p.DockRow = 1; p.DockPos = 1; }
  else if (name == QLatin1String("tbFolder")) { p.DockRow = 1; p.DockPos = 2; p.Visible = false; }
  else if (name == QLatin1String("dpSettings")) p.DockRow = 2;
  else if (name == QLatin1String("dpMessages")) { p.DockedTo = p.LastDock = QStringLiteral("doBottom"); }
  else if (name == QLatin1String("dpCatalogue")) { p.DockedTo = p.LastDock = QStringLiteral("doBottom"); p.DockRow = 1; }
  return p;
}

}  // namespace

// This order sets the order in which positions are written. It also settles ties in
// RestoreToolbarPositions' stable sort.
QList<QWidget*> TwNorbelPixaLumeMain::DockableBars() const {
  return {tbActions, tbNavigate, tbOrderFiles, tbFolder, dpSettings, dpMessages, dpCatalogue};
}

void TwNorbelPixaLumeMain::LoadSettings() {
  // The defaults come first; ReadMainSettings then overwrites only what the file holds.
  TMainSettings s = DefaultMainSettings(GetPictureFolder());
  ReadMainSettings(*IniFile, s);

  SetCurrentTheme(s.Theme);
  FNavigationControl->GoToFolder(s.Path);
  FPanelModel->SetValue(s);
  // Both splitter shares are kept at 30 pixels or more. For example, a window 800 wide with a
  // stored TreeWidth of 250 gets the sizes {250, 550}, and a stored 0 becomes 30.
  FTreeWidth = qMax(30, s.TreeWidth);
  FTreeHeight = qMax(30, s.TreeHeight);
  spMain->setSizes({FTreeWidth, qMax(30, width() - FTreeWidth)});
  spLeft->setSizes({FTreeHeight, qMax(30, height() - FTreeHeight)});
  FLayoutControl->SetLayout(s.Layout);
  lvFiles->thumbnails()->setAutoLoad(s.CacheThumbs);
  lvFiles->thumbnails()->setAutoSave(s.CacheThumbs);
  SetReadOnlyMode(s.ReadOnly);

  FBookmarkControl->Bookmarks = s.Bookmarks;
  FBookmarkControl->Tools = s.Tools;

  FLayoutControl->ApplyStoredViewStyle(s.ViewStyle);
  FLayoutControl->ApplyThumbDetails(s.ThumbDetails);

  // A coordinate below 0 keeps the place the system chooses.
  if (s.Width >= 0 || s.Height >= 0) resize(s.Width >= 0 ? s.Width : width(), s.Height >= 0 ? s.Height : height());
  // The window is moved only when both coordinates are 0 or more. Otherwise the stored values are
  // kept in FPendingLeft and FPendingTop.
  if (s.Left >= 0 && s.Top >= 0) move(s.Left, s.Top);
  else {
    FPendingLeft = s.Left;
    FPendingTop = s.Top;
  }
  // A size or place stored on a larger screen, or a design larger than this
  // one, is cut to the screen and brought onto it.
  FitToWorkArea(this);
  // The maximized state is set after FitToWorkArea, so the fitting works on the normal geometry.
  if (s.Maximized) setWindowState(windowState() | Qt::WindowMaximized);

  // The panels are placed last. The settings action's check mark then mirrors whether the restored
  // dpSettings is shown.
  RestoreToolbarPositions();
  FLayoutControl->acViewSettings->setChecked(!dpSettings->isHidden());
}

TMainSettings TwNorbelPixaLumeMain::CollectSettings() const {
  // Starts from the panel values and overwrites the fields the window itself holds.
  TMainSettings s = FPanelModel->Value();
  // Before the window was shown the splitters have no sizes of their own.
  s.TreeWidth = FShownOnce && spLeft->isVisibleTo(this) ? spLeft->width() : FTreeWidth;
  // The height the user gave the tree, also while the layout without preview
  // lets it fill the column or a small window holds it back.
  s.TreeHeight = FTreeHeight;
  s.Path = tvFolders->selectedPath();
  s.Layout = FLayoutControl->Layout();
  s.ReadOnly = FReadOnlyMode;
  s.ViewStyle = FLayoutControl->ViewStyle();
  s.ThumbDetails = FLayoutControl->ThumbDetails();
  s.Bookmarks = FBookmarkControl->Bookmarks;
  s.Tools = FBookmarkControl->Tools;
  return s;
}

void TwNorbelPixaLumeMain::SaveSettings() { WriteMainSettings(*IniFile, CollectSettings()); }

void TwNorbelPixaLumeMain::SaveAllSettings() {
  SaveSettings();
  // The placement goes into its own section, next to the panel values that SaveSettings writes.
  WritePlacement(*IniFile, isMaximized(), y(), x(), width(), height());
  SaveToolbarPositions();
}

void TwNorbelPixaLumeMain::SaveToolbarPositions() {
  // The menu bar stays at the top; its section says so for the toolbar pack's sake.
  TToolbarPosition menu;
  // The menu bar's visibility is saved; its place is always written as the top.
  menu.Visible = !tbMenu->isHidden();
  menu.DockedTo = menu.LastDock = QStringLiteral("doTop");
  WriteToolbarPosition(*IniFile, QStringLiteral("tbMenu"), menu);

  // Rows of each toolbar area, from the bars' places in the laid-out window.
  std::map<QString, std::vector<int>> rowCoords;
  // Rows are measured only once the window has been laid out. Before that, each bar keeps the row
  // and position it was restored with.
  if (FShownOnce) {
    for (QWidget* w : DockableBars())
      if (auto* tb = qobject_cast<QToolBar*>(w); tb && !tb->isHidden()) {
        const Qt::ToolBarArea area = toolBarArea(tb);
        const bool horizontal = area == Qt::TopToolBarArea || area == Qt::BottomToolBarArea;
        // A horizontal area's rows differ in y, a vertical area's in x.
        rowCoords[DockName(area)].push_back(horizontal ? tb->y() : tb->x());
      }
    for (auto& [dock, coords] : rowCoords) {
      std::sort(coords.begin(), coords.end());
      // Each area ends with its distinct row coordinates in ascending order.
      coords.erase(std::unique(coords.begin(), coords.end()), coords.end());
    }
  }

  for (QWidget* w : DockableBars()) {
    const QString name = w->objectName();
    // Bars never laid out keep what RestoreToolbarPositions read, or their defaults.
    TToolbarPosition p = FBarPositions.count(name) ? FBarPositions.at(name) : DefaultPosition(name);
    const auto shownAtClose = FShownAtClose.find(name);
    // While the window itself is hidden, a visibility recorded in FShownAtClose wins over the
    // bar's own flag.
    p.Visible = shownAtClose != FShownAtClose.end() && isHidden() ? shownAtClose->second : !w->isHidden();
    if (auto* tb = qobject_cast<QToolBar*>(w)) {
      const Qt::ToolBarArea area = toolBarArea(tb);
      p.DockedTo = p.LastDock = DockName(area);
      if (FShownOnce && !tb->isHidden()) {
        const bool horizontal = area == Qt::TopToolBarArea || area == Qt::BottomToolBarArea;
        const std::vector<int>& coords = rowCoords[p.DockedTo];
        const int coord = horizontal ? tb->y() : tb->x();
        // The row is the rank of the bar's coordinate among its area's rows. For example, top bars
        // at y 0, 0 and 30 give the rows {0, 30}, and the bar at y 30 gets DockRow 1.
        p.DockRow = int(std::lower_bound(coords.begin(), coords.end(), coord) - coords.begin());
        p.DockPos = horizontal ? tb->x() : tb->y();
      }
    } else if (auto* dock = qobject_cast<QDockWidget*>(w)) {
      // LastDock keeps the panel's area even while it floats, so a floating panel can be docked
      // back where it was.
      p.LastDock = DockName(dockWidgetArea(dock));
      p.DockedTo = dock->isFloating() ? QString() : p.LastDock;
      if (dock->isFloating()) {
        p.FloatLeft = dock->x();
        p.FloatTop = dock->y();
      } else if (FShownOnce && !dock->isHidden()) {
        // For panels, DockRow and DockPos hold pixel coordinates, y and x. The restore sort
        // therefore stacks them by height.
        p.DockRow = dock->y();
        p.DockPos = dock->x();
      }
    }
    WriteToolbarPosition(*IniFile, name, p);
  }
}

void TwNorbelPixaLumeMain::RestoreToolbarPositions() {
  // The menu bar keeps its present visibility when the file has no section for it.
  if (const std::optional<TToolbarPosition> menu = ReadToolbarPosition(*IniFile, QStringLiteral("tbMenu")))
    tbMenu->setVisible(menu->Visible);

  FBarPositions.clear();
  for (QWidget* w : DockableBars()) {
    const QString name = w->objectName();
    const std::optional<TToolbarPosition> stored = ReadToolbarPosition(*IniFile, name);
    // Every bar gets an entry. SaveToolbarPositions reads this map for bars that have not been
    // laid out.
    FBarPositions[name] = stored ? *stored : DefaultPosition(name);
  }

  struct Placed {
    QWidget* Bar;
    TToolbarPosition Pos;
  };
  std::vector<Placed> bars;
  for (QWidget* w : DockableBars()) bars.push_back({w, FBarPositions[w->objectName()]});
  // Bars are sorted by row, then by position; bars with equal values keep DockableBars' order.
  std::stable_sort(bars.begin(), bars.end(), [](const Placed& a, const Placed& b) {
    return std::pair(a.Pos.DockRow, a.Pos.DockPos) < std::pair(b.Pos.DockRow, b.Pos.DockPos);
  });

  // Toolbars: taken out and put back area by area, row by row.
  for (const Placed& b : bars)
    if (auto* tb = qobject_cast<QToolBar*>(b.Bar)) removeToolBar(tb);
  std::map<Qt::ToolBarArea, int> lastRow;
  for (const Placed& b : bars) {
    auto* tb = qobject_cast<QToolBar*>(b.Bar);
    if (!tb) continue;
    // The area is taken from DockedTo, else from LastDock, else the top.
    const Qt::ToolBarArea area = ToolBarAreaOf(b.Pos.DockedTo)
                                     .value_or(ToolBarAreaOf(b.Pos.LastDock).value_or(Qt::TopToolBarArea));
    auto it = lastRow.find(area);
    // A break starts a new row only when the row changes within the same area. With tbActions in
    // row 0 and tbNavigate and tbOrderFiles in row 1, the one break falls before tbNavigate.
    if (it != lastRow.end() && it->second != b.Pos.DockRow) addToolBarBreak(area);
    lastRow[area] = b.Pos.DockRow;
    addToolBar(area, tb);
    tb->setVisible(b.Pos.Visible);
  }

  // Dockable panels: stacked in their areas in stored order, or floating.
  for (const Placed& b : bars) {
    auto* dock = qobject_cast<QDockWidget*>(b.Bar);
    if (!dock) continue;
    const std::optional<Qt::DockWidgetArea> docked = DockAreaOf(b.Pos.DockedTo);
    const Qt::DockWidgetArea area = docked.value_or(DockAreaOf(b.Pos.LastDock).value_or(Qt::TopDockWidgetArea));
    // The panel is removed and added again, so it goes to the end of its area and the panels stack
    // vertically in sorted order.
    removeDockWidget(dock);
    addDockWidget(area, dock, Qt::Vertical);
    // A floating panel is first docked in its last area, then set floating at its stored place.
    if (!docked) {
      dock->setFloating(true);
      dock->move(b.Pos.FloatLeft, b.Pos.FloatTop);
    }
    dock->setVisible(b.Pos.Visible);
  }
}
