// The file list's context menus (file_menu_controller.h) wired to the
// window's actions and menus, and the window's report of a program that
// failed.
#include "app/catalogue_controller.h"
#include "app/main_window.h"
#include "app/transfer_controller.h"
#include "components/message_dialog.h"

void TwNorbelPixaLumeMain::BuildFileListMenus() {
  FFileMenuControl = new TFileMenuController(
      *this, *lvFiles, *FNavigationControl,
      {acViewFile, FTransfer->acCut, FTransfer->acCopy, FTransfer->acPaste, pmShellContext, pmNewMenu}, this, this);
}

void TwNorbelPixaLumeMain::RefreshCataloguePanel() { FCatalogueControl->RefreshCataloguePanel(); }

void TwNorbelPixaLumeMain::ReportProgramFailure(const QString& Headline, const QString& Text) {
  if (FDestroyed) return;
  AddMessage(Text);
  ShowMessageDlg(Headline, Text, mkWarning, mbsOK, 0);
}
