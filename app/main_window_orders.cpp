// The main window's side of the print orders: edOrderFolder, the file list's
// selection, the window's progress and the folder tree behind the orders
// controller's interface (orders_controller.h).
#include "app/main_window.h"
#include "app/settings_panel_model.h"

#include "app/orders_controller.h"
#include "app/window_seams.h"
#include "components/mf_edit.h"
#include "platform/shell/shell_folder_tree.h"

#include <QDir>

class TwNorbelPixaLumeMain::TMainWindowOrdersSeam : public TOrdersWindow {
 public:
  explicit TMainWindowOrdersSeam(TwNorbelPixaLumeMain& Window) : FWindow(Window) {}

  QString OrderFolder() const override { return FWindow.PanelModel().Value().OrderFolder; }
  QStringList SelectedPaths() const override { return FWindow.SelectedPaths(); }
  TCommandRunner& CommandRunner() override { return FWindow.CommandRunner(); }
  std::unique_ptr<TWindowProgress> BeginProgress() override { return std::make_unique<TWindowProgress>(FWindow); }
  TCatalogueStore& Catalogue() override { return FWindow.Catalogue(); }
  void RefreshFolders(const QString& BaseFolder) override {
    FWindow.tvFolders->refreshNode(QDir::cleanPath(BaseFolder));
    FWindow.tvFolders->refreshNode();
  }

 private:
  TwNorbelPixaLumeMain& FWindow;
};

void TwNorbelPixaLumeMain::MakeOrdersController() {
  FOrdersSeam = std::make_unique<TMainWindowOrdersSeam>(*this);
  FOrders = std::make_unique<TOrdersController>(*FOrdersSeam);
}
