/*
 * Creates the main window's print-order actions and runs each order command through a fresh
 * TPrintOrders. Every command builds its helpers anew: a dialog prompter, one window progress
 * object serving two roles, order dates from the current catalogue and the remembered checked
 * order folder. It then runs inside the window's command runner with errors shown. A clean-up
 * started from inside an order re-enters RunOrder and so runs with helpers of its own.
 */
#include "app/orders_controller.h"

#include "app/command_runner.h"
#include "app/core/print_orders.h"
#include "app/window_seams.h"
#include "components/error_box.h"
#include "components/message_dialog.h"

#include <QAction>

#include <utility>

TOrdersController::TOrdersController(TOrdersWindow& Window, QObject* Parent) : QObject(Parent), FWindow(Window) {}

void TOrdersController::CreateActions(const TActionMaker& Make) {
  // Index n - 1 ties action n to its variable and object name. For n = 3 this gives "&3 Ex.
  // bestellen" on Ctrl+3 with the plural hint, while n = 1 alone takes the singular "Exemplar".
  QAction** orders[] = {&acOrder1, &acOrder2, &acOrder3, &acOrder4, &acOrder5};
  static const char* orderNames[] = {"acOrder1", "acOrder2", "acOrder3", "acOrder4", "acOrder5"};
  for (int n = 1; n <= 5; ++n)
    *orders[n - 1] = TCommandRunner::ChangesFiles(
        Make(orderNames[n - 1], QStringLiteral("&%1 Ex. bestellen").arg(n), QStringLiteral("Ctrl+%1").arg(n),
             n == 1 ? QStringLiteral("Bestellt 1 Exemplar der aktuell markierten Fotos")
                    : QStringLiteral("Bestellt %1 Exemplare der aktuell markierten Fotos").arg(n),
             {}, [this, n] { OrderSelection(n); }));
  acOrderN = TCommandRunner::ChangesFiles(
      Make("acOrderN", QStringLiteral("E&xemplare bestellen"), QStringLiteral("Ctrl+0"),
           QStringLiteral("Bestellt eine beliebige Anzahl von Exemplaren der aktuell markierten Fotos"), {},
           [this] { acOrderNExecute(); }));
  acClearOrders = TCommandRunner::ChangesFiles(
      Make("acClearOrders", QStringLiteral("&Bestellverzeichnisse säubern..."), {},
           QStringLiteral("Löscht die Fotos einer früheren Bestellung im Bestellverzeichnis"),
           QStringLiteral("edit-clear"), [this] { acClearOrdersExecute(); }));
}

// Runs one order command with the window behind the interfaces; an
// exception ends it and is shown once.
template <class Command>
void TOrdersController::RunOrder(Command&& command) {
  // The lambda passed to RunCommand below captures these locals by reference; they end when
  // RunOrder returns.
  TDialogPrompter prompter;
  std::unique_ptr<TWindowProgress> progress = FWindow.BeginProgress();
  TCatalogueOrderDates dates(FWindow.Catalogue());
  TPrintOrders orders(prompter, *progress, *progress, dates, FCheckedOrderFolder);
  orders.SetFolderRefresh([this](const QString& base) { FWindow.RefreshFolders(base); });
  orders.SetClearOrdersCommand([this] { acClearOrdersExecute(); });
  // One command with its questions; the clean-up asked for inside it is its part.
  FWindow.CommandRunner().RunCommand(TCommandRunner::TKeeps::Commands, [&] { RunShowingErrors([&] { command(orders); }); });
}

void TOrdersController::OrderSelection(int Copies) {
  // Folder and selection are read when the command runs, not when the action was made.
  RunOrder([this, Copies](TPrintOrders& orders) {
    orders.OrderSelection(Copies, FWindow.OrderFolder(), FWindow.SelectedPaths());
  });
}

void TOrdersController::acOrderNExecute() {
  int value = 1;
  if (!InputIntegerDlg(QString::fromUtf8(order_texts::InputHeadline), QString::fromUtf8(order_texts::InputPrompt),
                       QString::fromUtf8(order_texts::InputLabel), value, 0))
    return;
  OrderSelection(value);
}

void TOrdersController::acClearOrdersExecute() {
  RunOrder([this](TPrintOrders& orders) { orders.ClearOrders(FWindow.OrderFolder()); });
}
