// The options dialog from the main window: the whole dialog, its page
// "Lesezeichen" and its page "Tools".
#include "app/main_window.h"

#include "app/options_dialog.h"

void TwNorbelPixaLumeMain::ExecuteOptions(int Page) {
  if (FOptions) FOptions->Execute(Page);
}
