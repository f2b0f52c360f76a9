// The folder tree: folders of the file system only (hidden ones included),
// the root "/" with the home folder's path and the mount folders (/media,
// /mnt, /run/media) sorted to the top of their levels.
//
// How the application plugs in:
//  - folderChanging(from, to, bool* allow): before the selected folder
//    changes (by the user or by browseTo). Connect directly and set
//    *allow = false to refuse; the selection then stays.
//  - folderChanged(path): after the selection changed.
//  - setNodeTextHook(): the text shown for a folder (for example its name
//    plus a description); asked whenever a node is painted.
//  - filesDropped(paths, folder, action): local files dropped on a folder
//    (refused while read-only). The handler carries out the copy or move:
//    action is a copy with Ctrl held, a move with Shift held, otherwise a
//    move within one file system and a copy onto another, as the Linux file
//    managers do it.
//  - contextMenuRequested(folder, globalPos): the handler shows its menu
//    (and runs it before it returns); a right-click does not browse, the
//    folder shows selected while the handler runs (menuFolder()).
//  - deleteRequested(folder): the Delete key on the selected folder (never
//    while read-only); the handler asks and moves it to the trash.
// A folder renamed in place stays selected under its new name.
#pragma once

#include <QElapsedTimer>
#include <QPersistentModelIndex>
#include <QTreeView>

#include <functional>

class ShellFolderModel;
class QTimer;
class ShellFolderProxyModel;

// Returns the text for the folder at path; text is the folder's own name.
using ShellNodeTextHook = std::function<QString(const QString& path, const QString& text)>;

class ShellFolderTree : public QTreeView {
  Q_OBJECT
 public:
  explicit ShellFolderTree(QWidget* parent = nullptr);
  ~ShellFolderTree() override;

  // Selects, expands to and shows the folder (a file: its folder). False when
  // path is no folder or the change was refused.
  bool browseTo(const QString& path);
  QString selectedPath() const;  // empty when nothing is selected
  // Re-reads the folder's node (by default the selected one) and refreshes its text.
  void refreshNode(const QString& path = {});
  void setNodeTextHook(ShellNodeTextHook hook);
  void setReadOnly(bool on);
  bool isReadOnly() const { return m_readOnly; }
  // Starts editing the name of the folder at path (ignored when read-only).
  void editNode(const QString& path);
  // The folder whose context menu is open, else empty.
  QString menuFolder() const;

  ShellFolderModel* folderModel() const { return m_fs; }
  QModelIndex indexOfPath(const QString& path) const;
  QString pathOfIndex(const QModelIndex& index) const;

 signals:
  void folderChanging(const QString& from, const QString& to, bool* allow);
  void folderChanged(const QString& path);
  void filesDropped(const QStringList& paths, const QString& folder, Qt::DropAction action);
  void contextMenuRequested(const QString& folder, const QPoint& globalPos);
  void renameFailed(const QString& path, const QString& message);
  void deleteRequested(const QString& folder);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  friend class ShellFolderSelectionModel;
  friend class ShellFolderProxyModel;
  // After the folder from was renamed to to: the selection follows it.
  void followRename(const QString& from, const QString& to);
  bool approve(const QModelIndex& index);
  Qt::DropAction dropActionFor(const QDropEvent* event, const QString& folder) const;

  ShellFolderModel* m_fs;
  ShellFolderProxyModel* m_proxy;
  QString m_selected;
  bool m_readOnly = false;
  QPersistentModelIndex m_menuFolder;
  // After a rename the selection stays on the new name for a moment, while
  // the model catches up (restoreFollowed).
  void restoreFollowed();
  QString m_followed;
  QElapsedTimer m_followClock;
  bool m_asked = false;  // the change of the selection comes from the user or a call
  bool m_restoring = false;
  // The folder browsed to is brought into view again while the model still
  // fills in its parents (it reads folders in the background and re-sorts),
  // until the user scrolls or clicks.
  void revealSelected();
  QTimer* m_revealTimer = nullptr;
  QString m_reveal;
  int m_revealTicks = 0;
};
