// The print orders of the main window: the six order actions and the
// clean-up, edOrderFolder read at each command, the window's progress bar,
// status panel 1 and message panel behind the order's interfaces. The work
// itself is TPrintOrders'.
#include "app/core/print_orders.h"
#include "app/main_window.h"
#include "app/main_window_batch.h"
#include "components/error_box.h"
#include "components/message_dialog.h"
#include "components/mf_edit.h"
#include "platform/shell/shell_folder_tree.h"

#include <QAction>
#include <QDir>

namespace {

// Runs one order command with the window behind the interfaces; an
// exception ends it and is shown once.
template <class Command>
void RunOrder(TwNorbelPixaLumeMain& Window, Command&& command) {
  TDialogPrompter prompter;
  TMainWindowBatchAdapter adapter(Window);
  TCatalogueOrderDates dates(Window.Catalogue());
  TPrintOrders orders(prompter, adapter, adapter, dates, Window.FCheckedOrderFolder);
  orders.SetFolderRefresh([&Window](const QString& base) {
    Window.tvFolders->refreshNode(QDir::cleanPath(base));
    Window.tvFolders->refreshNode();
  });
  orders.SetClearOrdersCommand([&Window] { Window.acClearOrdersExecute(); });
  // One command with its questions; the clean-up asked for inside it is its part.
  Window.CommandLock().RunCommand(TCommandLock::TKeeps::Commands, [&] { RunShowingErrors([&] { command(orders); }); });
}

}  // namespace

void TwNorbelPixaLumeMain::OrderSelection(int Copies) {
  RunOrder(*this, [this, Copies](TPrintOrders& orders) {
    orders.OrderSelection(Copies, edOrderFolder->Text(), SelectedPaths());
  });
}

void TwNorbelPixaLumeMain::acOrderNExecute() {
  int value = 1;
  if (!InputIntegerDlg(QString::fromUtf8(order_texts::InputHeadline), QString::fromUtf8(order_texts::InputPrompt),
                       QString::fromUtf8(order_texts::InputLabel), value, 0))
    return;
  OrderSelection(value);
}

void TwNorbelPixaLumeMain::acClearOrdersExecute() {
  RunOrder(*this, [this](TPrintOrders& orders) { orders.ClearOrders(edOrderFolder->Text()); });
}
