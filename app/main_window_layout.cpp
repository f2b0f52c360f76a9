// The panels of the three layouts (layout_controller.h decides which and
// owns the toggles and the settings pages): the controller wired to the
// window's controls, and the tree's share of the left column.
#include "app/main_window.h"

#include "components/dialog_placement.h"

#include "app/settings_panel_model.h"
#include "platform/shell/shell_file_list.h"

#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

// --- building ------------------------------------------------------------------

void TwNorbelPixaLumeMain::BuildLayoutControls() {
  FLayoutControl->Attach(*lvFiles,
                         TLayoutPanels{this, tbActions, tbNavigate, tbOrderFiles, tbFolder, dpSettings, dpMessages,
                                       dpCatalogue, spLeft},
                         *FPanelModel);
  if (auto* view = tbMenu->findChild<QMenu*>(QStringLiteral("tiView")))
    connect(view, &QMenu::aboutToShow, FLayoutControl, &TLayoutController::tbViewPopup);
  if (QMenu* dropDown = tbViewStyle->menu())
    connect(dropDown, &QMenu::aboutToShow, FLayoutControl, &TLayoutController::tbViewPopup);
  for (QMenu* menu : {tiViewToolbars, pmToolBars})
    connect(menu, &QMenu::aboutToShow, FLayoutControl, &TLayoutController::tiViewToolbarsPopup);

  // The tree's height is the one the user gave it (or the stored one): the
  // window growing, shrinking or changing its layout gives it back wherever
  // there is room, and only a drag of the handle changes it.
  connect(spLeft, &QSplitter::splitterMoved, this, [this](int pos, int index) {
    if (index == 1 && !spPreview->isHidden()) FTreeHeight = std::max(30, pos);
  });
}

void TwNorbelPixaLumeMain::ArrangeAfterFirstShow() {
  FLayoutControl->ArrangeSettingsPanel();
  FitTreeHeight();
  // The docks settle in the next layout pass; the left column is shared
  // again then, and a window their minimum made taller is put back on the
  // screen.
  QTimer::singleShot(0, this, [this] {
    FitTreeHeight();
    FitToWorkArea(this);
  });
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
