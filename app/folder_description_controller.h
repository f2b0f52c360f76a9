// Folder descriptions of the main window: "Bearbeiten..." of the folder
// toolbar (acFolderDescription) with its handler, the toolbar's label, and
// the description added to each node of the folder tree, with the cache of
// descriptions and the removable media that show none. The file logic is
// core/folder_description.h's; the window is reached through
// TFolderDescriptionWindow alone.
#pragma once

#include "app/action_maker.h"

#include <QObject>
#include <QString>

#include <memory>

class QAction;
class TCommandRunner;
class TFolderDescriptionCache;
class TRemovableMedia;

// What the folder descriptions ask of the main window.
class TFolderDescriptionWindow {
 public:
  virtual ~TFolderDescriptionWindow() = default;
  // The folder selected in the tree.
  virtual QString SelectedFolder() const = 0;
  virtual TCommandRunner& CommandRunner() = 0;
  // The label of the folder toolbar := Text.
  virtual void ShowFolderDescription(const QString& Text) = 0;
  // The tree's node of Folder is drawn again with its text.
  virtual void RefreshFolderNode(const QString& Folder) = 0;
};

class TFolderDescriptionController : public QObject {
  Q_OBJECT

 public:
  // Reads the removable media by the tables of SetRemovableMediaTables.
  explicit TFolderDescriptionController(TFolderDescriptionWindow& Window, QObject* Parent = nullptr);
  ~TFolderDescriptionController() override;

  // Makes acFolderDescription as the window's own, flagged as one that
  // changes files.
  void CreateActions(const TActionMaker& Make);
  QAction* acFolderDescription = nullptr;

  // The description of Folder ("Desktop.ini"), empty when there is none.
  QString ReadFolderDescription(const QString& Folder) const;
  // The label of the folder toolbar: the selected folder's description,
  // else its name.
  void RefreshFolderDescription();
  // Edits the selected folder's description; a failed write throws and
  // changes neither the file's protection nor the label.
  void acFolderDescriptionExecute();
  // The tree's node text: the name, plus " (" + description + ")" unless
  // the folder lies on removable media.
  QString tvFoldersGetVETText(const QString& Path, const QString& Text);
  // The mount table and block-device folder the next controller reads for
  // removable media (tests); empty brings back the system's.
  static void SetRemovableMediaTables(const QString& MountTable, const QString& SysBlock);

 private:
  TFolderDescriptionWindow& FWindow;
  std::unique_ptr<TFolderDescriptionCache> FDescriptionCache;
  std::unique_ptr<TRemovableMedia> FRemovableMedia;
};
