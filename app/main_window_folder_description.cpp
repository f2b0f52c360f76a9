// Folder descriptions in the main window: the label of the folder toolbar,
// the description editor, and the description added to each tree node.
#include "app/main_window.h"

#include "app/core/folder_description.h"
#include "app/core/removable_media.h"
#include "components/error_box.h"
#include "components/message_dialog.h"
#include "platform/shell/shell_folder_tree.h"

#include <QAction>
#include <QFileInfo>
#include <QFont>
#include <QLabel>
#include <QToolBar>

namespace {
QString& RemovableMountTable() {
  static QString path;
  return path;
}
QString& RemovableSysBlock() {
  static QString path;
  return path;
}
}  // namespace

void TwNorbelPixaLumeMain::SetRemovableMediaTables(const QString& MountTable, const QString& SysBlock) {
  RemovableMountTable() = MountTable;
  RemovableSysBlock() = SysBlock;
}

void TwNorbelPixaLumeMain::BuildFolderDescriptionControls() {
  FDescriptionCache = std::make_unique<TFolderDescriptionCache>();
  FRemovableMedia = RemovableMountTable().isEmpty()
                        ? std::make_unique<TRemovableMedia>()
                        : std::make_unique<TRemovableMedia>(RemovableMountTable(), RemovableSysBlock());
  QFont bold = txFolderDescription->font();
  bold.setBold(true);
  txFolderDescription->setFont(bold);
  tvFolders->setNodeTextHook(
      [this](const QString& path, const QString& text) { return tvFoldersGetVETText(path, text); });
}

QString TwNorbelPixaLumeMain::ReadFolderDescription(const QString& Folder) const {
  return ::ReadFolderDescription(Folder);
}

void TwNorbelPixaLumeMain::RefreshFolderDescription() {
  const QString folder = tvFolders->selectedPath();
  // The selected folder's node shows what the label shows, also when
  // another program changed the file a moment ago.
  if (FDescriptionCache) FDescriptionCache->Forget(folder);
  const QString description = ReadFolderDescription(folder);
  txFolderDescription->setText(description.isEmpty() ? QFileInfo(folder).fileName() : description);
}

void TwNorbelPixaLumeMain::acFolderDescriptionExecute() {
  const QString folder = tvFolders->selectedPath();
  if (folder.isEmpty()) return;
  FCommandLock->RunCommand(TCommandLock::TKeeps::Commands, [&] {
    QString value = ReadStoredFolderDescription(folder);
    if (!InputTextDlg(QStringLiteral("Verzeichnisbeschreibung bearbeiten"),
                      QStringLiteral("Bearbeiten Sie die Beschreibung des aktuellen Verzeichnisses."),
                      QStringLiteral("Bezeichnung"), value, 0))
      return;
    // A failed write throws before the label changes; the action shows the message.
    WriteFolderDescription(folder, value);
    RefreshFolderDescription();
    tvFolders->refreshNode(folder);
  });
}

QString TwNorbelPixaLumeMain::tvFoldersGetVETText(const QString& Path, const QString& Text) {
  if (Path.isEmpty() || FRemovableMedia->Contains(Path)) return Text;
  const QString description = FDescriptionCache->Description(Path);
  return description.isEmpty() ? Text : Text + QStringLiteral(" (") + description + u')';
}
