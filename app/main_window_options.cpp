// The options dialog from the main window: the whole dialog, its page
// "Lesezeichen" and its page "Tools".
#include "main_window.h"

#include "error_box.h"
#include "options_dialog.h"

#include <QAction>

void TwNorbelPixaLumeMain::BuildOptionsControls() {
  auto wire = [this](QAction* action, int page) {
    action->setEnabled(true);
    connect(action, &QAction::triggered, this, [page] {
      RunShowingErrors([page] {
        if (wNorbelPixaLumeSettings) wNorbelPixaLumeSettings->Execute(page);
      });
    });
  };
  wire(acViewOptions, -1);
  wire(acBookmarksEdit, 3);
  wire(acEditTools, 4);
}
