// The navigation's side of the window (navigation_controller.h decides where
// to go and fills "Senden an" and "Neu"; message_log_controller.h has the
// message panel's commands): the controllers wired to the controls.
#include "app/main_window.h"

#include "platform/shell/shell_file_list.h"
#include "platform/shell/shell_folder_tree.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace {

// The drop-down arrow of the toolbar button of Action.
void AttachDropDown(QToolBar* bar, QAction* action, QMenu* menu) {
  if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action))) {
    button->setMenu(menu);
    button->setPopupMode(QToolButton::MenuButtonPopup);
  }
}

}  // namespace

void TwNorbelPixaLumeMain::BuildNavigationControls() {
  AttachDropDown(tbNavigate, FNavigationControl->acGoBack, FNavigationControl->tiGoBack);
  AttachDropDown(tbNavigate, FNavigationControl->acGoForward, FNavigationControl->tiGoForward);

  connect(tvFolders, &ShellFolderTree::folderChanged, FNavigationControl, &TNavigationController::FolderShown);

  // "Neu" stands in the tree's menu (main_window_catalogue.cpp) and in the
  // file list's menu of empty space.
  FNavigationControl->AttachMenus(tiSendTo, pmNewMenu);
}

// --- folders ------------------------------------------------------------------

QString TwNorbelPixaLumeMain::ShownFolder() const {
  return lvFiles->folder().isEmpty() ? CurrentFolder() : lvFiles->folder();
}

bool TwNorbelPixaLumeMain::BrowseTree(const QString& Folder) { return tvFolders->browseTo(Folder); }

bool TwNorbelPixaLumeMain::AnySelected() const { return !lvFiles->selectedRows().isEmpty(); }

void TwNorbelPixaLumeMain::RefreshTreeNode() { tvFolders->refreshNode(); }

void TwNorbelPixaLumeMain::EditTreeNode(const QString& Folder) { tvFolders->editNode(Folder); }
