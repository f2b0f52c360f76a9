// The options dialog from the main window: the whole dialog, its page
// "Lesezeichen" and its page "Tools".
#include "main_window.h"

#include "options_dialog.h"

void TwNorbelPixaLumeMain::ExecuteOptions(int Page) {
  if (wNorbelPixaLumeSettings) wNorbelPixaLumeSettings->Execute(Page);
}
