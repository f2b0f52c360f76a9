// The print orders of the main window: "&1 Ex. bestellen" .. "&5 Ex.
// bestellen" (Ctrl+1..5), "E&xemplare bestellen" (Ctrl+0) and
// "&Bestellverzeichnisse säubern...", with their handlers and the order
// folder checked in this run. The work itself is TPrintOrders'; the window is
// reached through TOrdersWindow alone.
#pragma once

#include "app/action_maker.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QAction;
class TCatalogueStore;
class TCommandRunner;
class TWindowProgress;

// What the print orders ask of the main window.
class TOrdersWindow {
 public:
  virtual ~TOrdersWindow() = default;
  // The base order folder of the settings panel as typed, read at each command.
  virtual QString OrderFolder() const = 0;
  virtual QStringList SelectedPaths() const = 0;
  virtual TCommandRunner& CommandRunner() = 0;
  // The window's progress bar, status panel 1, cursor and message panel for one command.
  virtual std::unique_ptr<TWindowProgress> BeginProgress() = 0;
  // The current folder's catalogue, whose dates name the copies.
  virtual TCatalogueStore& Catalogue() = 0;
  // The folder tree re-reads BaseFolder and the folder selected in it.
  virtual void RefreshFolders(const QString& BaseFolder) = 0;
};

class TOrdersController : public QObject {
  Q_OBJECT

 public:
  explicit TOrdersController(TOrdersWindow& Window, QObject* Parent = nullptr);

  // Makes the seven actions as the window's own, each flagged as one that
  // changes files.
  void CreateActions(const TActionMaker& Make);
  QAction* acOrder1 = nullptr;
  QAction* acOrder2 = nullptr;
  QAction* acOrder3 = nullptr;
  QAction* acOrder4 = nullptr;
  QAction* acOrder5 = nullptr;
  QAction* acOrderN = nullptr;
  QAction* acClearOrders = nullptr;
  // The six order actions in the order of the menus and the order bar.
  QList<QAction*> OrderActions() const { return {acOrder1, acOrder2, acOrder3, acOrder4, acOrder5, acOrderN}; }

  // Copies the selected photos into the order folder + Copies + "/"
  // (nothing below 1 copy); the viewer selects the shown photo and calls it.
  void OrderSelection(int Copies);
  // Asks for the number of prints, then OrderSelection (Ctrl+0).
  void acOrderNExecute();
  // Empties the numbered sub-folders of an earlier order, after a question.
  void acClearOrdersExecute();

  // The order folder found empty (or confirmed) in this run: its leftover
  // question is not asked again.
  QString FCheckedOrderFolder;

 private:
  template <class Command>
  void RunOrder(Command&& command);

  TOrdersWindow& FWindow;
};
