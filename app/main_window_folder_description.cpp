// The main window's side of the folder descriptions: the label of the folder
// toolbar and the folder tree behind the controller's interface
// (folder_description_controller.h), and the tree's node texts given to it.
#include "app/main_window.h"

#include "app/folder_description_controller.h"
#include "platform/shell/shell_folder_tree.h"

#include <QFont>
#include <QLabel>

class TwNorbelPixaLumeMain::TMainWindowFolderDescriptionSeam : public TFolderDescriptionWindow {
 public:
  explicit TMainWindowFolderDescriptionSeam(TwNorbelPixaLumeMain& Window) : FWindow(Window) {}

  QString SelectedFolder() const override { return FWindow.tvFolders->selectedPath(); }
  TCommandRunner& CommandRunner() override { return FWindow.CommandRunner(); }
  void ShowFolderDescription(const QString& Text) override { FWindow.txFolderDescription->setText(Text); }
  void RefreshFolderNode(const QString& Folder) override { FWindow.tvFolders->refreshNode(Folder); }

 private:
  TwNorbelPixaLumeMain& FWindow;
};

void TwNorbelPixaLumeMain::MakeFolderDescriptionController() {
  FFolderDescriptionSeam = std::make_unique<TMainWindowFolderDescriptionSeam>(*this);
  FFolderDescriptions = std::make_unique<TFolderDescriptionController>(*FFolderDescriptionSeam);
}

void TwNorbelPixaLumeMain::BuildFolderDescriptionControls() {
  QFont bold = txFolderDescription->font();
  bold.setBold(true);
  txFolderDescription->setFont(bold);
  tvFolders->setNodeTextHook([this](const QString& path, const QString& text) {
    return FFolderDescriptions->tvFoldersGetVETText(path, text);
  });
}
