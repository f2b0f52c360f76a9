/*
 * Provides the main window's folder descriptions: the toolbar label, the edit command and the text
 * added to each folder-tree node. Node texts come from a cache, which RefreshFolderDescription
 * clears for the selected folder before reading it again. Folders on removable media show no
 * description. Two file-level paths decide which mount table and block folder the removable-media
 * check reads when a controller is made.
 */
#include "app/folder_description_controller.h"

#include "app/command_runner.h"
#include "app/core/folder_description.h"
#include "app/core/removable_media.h"
#include "components/message_dialog.h"

#include <QAction>
#include <QFileInfo>

namespace {
// A function-local static, so that it can be set before any controller exists.
QString& RemovableMountTable() {
  static QString path;
  return path;
}
QString& RemovableSysBlock() {
  static QString path;
  return path;
}
}  // namespace

// Only controllers made afterwards see the new tables; existing ones keep the TRemovableMedia they
// built.
void TFolderDescriptionController::SetRemovableMediaTables(const QString& MountTable, const QString& SysBlock) {
  RemovableMountTable() = MountTable;
  RemovableSysBlock() = SysBlock;
}

TFolderDescriptionController::TFolderDescriptionController(TFolderDescriptionWindow& Window, QObject* Parent)
    : QObject(Parent),
      FWindow(Window),
      FDescriptionCache(std::make_unique<TFolderDescriptionCache>()),
      FRemovableMedia(RemovableMountTable().isEmpty()
                          ? std::make_unique<TRemovableMedia>()
                          : std::make_unique<TRemovableMedia>(RemovableMountTable(), RemovableSysBlock())) {}

TFolderDescriptionController::~TFolderDescriptionController() = default;

void TFolderDescriptionController::CreateActions(const TActionMaker& Make) {
  acFolderDescription = TCommandRunner::ChangesFiles(
      Make("acFolderDescription", QStringLiteral("Bearbeiten..."), {},
           QStringLiteral("Beschreibungstext des Verzeichnisses bearbeiten"), QStringLiteral("document-properties"),
           [this] { acFolderDescriptionExecute(); }));
}

QString TFolderDescriptionController::ReadFolderDescription(const QString& Folder) const {
  // The leading :: calls the free function of core/folder_description.h; without it the member
  // would call itself.
  return ::ReadFolderDescription(Folder);
}

void TFolderDescriptionController::RefreshFolderDescription() {
  const QString folder = FWindow.SelectedFolder();
  // The selected folder's node shows what the label shows, also when
  // another program changed the file a moment ago.
  FDescriptionCache->Forget(folder);
  const QString description = ReadFolderDescription(folder);
  // With no description the folder's last path part is shown: "/fotos/urlaub" shows "urlaub".
  FWindow.ShowFolderDescription(description.isEmpty() ? QFileInfo(folder).fileName() : description);
}

void TFolderDescriptionController::acFolderDescriptionExecute() {
  const QString folder = FWindow.SelectedFolder();
  if (folder.isEmpty()) return;
  FWindow.CommandRunner().RunCommand(TCommandRunner::TKeeps::Commands, [&] {
    QString value = ReadStoredFolderDescription(folder);
    // Cancelling the input leaves both the file and the label as they were.
    if (!InputTextDlg(QStringLiteral("Verzeichnisbeschreibung bearbeiten"),
                      QStringLiteral("Bearbeiten Sie die Beschreibung des aktuellen Verzeichnisses."),
                      QStringLiteral("Bezeichnung"), value, 0))
      return;
    // A failed write throws before the label changes; the action shows the message.
    WriteFolderDescription(folder, value);
    RefreshFolderDescription();
    // Comes after RefreshFolderDescription, which has already dropped this folder's cache entry,
    // so the node reads the new text.
    FWindow.RefreshFolderNode(folder);
  });
}

QString TFolderDescriptionController::tvFoldersGetVETText(const QString& Path, const QString& Text) {
  // An empty path or a folder on removable media keeps its plain text.
  if (Path.isEmpty() || FRemovableMedia->Contains(Path)) return Text;
  const QString description = FDescriptionCache->Description(Path);
  // For example, "urlaub" with the description "Strand" becomes "urlaub (Strand)".
  return description.isEmpty() ? Text : Text + QStringLiteral(" (") + description + u')';
}
