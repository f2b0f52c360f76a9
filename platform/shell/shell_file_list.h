// The file list: one folder of the file system in one of five view styles,
// with thumbnails, in-place renaming, clipboard and drag events.
//
// How the application plugs in:
//  - setEnumFilter(): decides per entry whether it is listed (the photo
//    filter); called on the GUI thread while a folder is read.
//  - shellExecute(path, bool* allow): a double click or Enter on an item.
//    Connect directly and set *allow = false to refuse; otherwise a folder is
//    entered and a file is opened by the desktop (xdg-open).
//  - setTileDetailsHook(): the detail lines of a thumbnail tile (and, with
//    forHint, of its tool tip), separated by "\r".
//  - rootChanging(leaving, entering): emitted before the list leaves a
//    folder, before the thumbnail cache file is saved, so the handler may
//    still switch thumbnails()->setAutoSave().
//  - contextMenuRequested(globalPos, paths): a right-click, the menu key or
//    Shift+F10. On an item, paths is the selection (a click outside it
//    selects the clicked item first); on empty space the selection is
//    cleared and paths is empty: the handler shows the folder's menu.
//  - deleteRequested(paths): the Delete key on the selection (never while
//    read-only); the handler asks and moves the files to the trash.
// A drag that starts on an item drags the selection, in every view style; a
// press on empty space starts the rubber band.
// The list's icon, thumbnail and details views share one selection, so the
// selection is the same in every style.
#pragma once

#include "platform/shell/shell_file_model.h"
#include "platform/shell/thumbnail_provider.h"

#include <QFileSystemWatcher>
#include <QFont>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include <functional>

class QAbstractItemView;
class QContextMenuEvent;
class QMimeData;
class QItemSelectionModel;
class QListView;
class QStackedLayout;
class QTreeView;
class ShellItemDelegate;

// The numbers are those the settings store: 0 icons ... 4 small icons.
enum class ShellViewStyle { Icons = 0, List = 1, Details = 2, Thumbnails = 3, SmallIcons = 4 };

struct ShellThumbnailOptions {
  QSize tileSize{128, 128};  // the thumbnail area of a tile
  int spacing = 30;          // pixels between tiles
  bool details = false;      // detail lines in the tiles
  int detailsHeight = 54;    // height of the detail area
  bool hideCaptions = false; // tiles without their caption
};

// Lines of a tile's details ("\r" between lines) for the item in row.
using ShellTileDetailsHook = std::function<QString(int row, bool forHint)>;

// Asked once the in-place editor has closed, before a file is given a name
// with another extension (or none); false keeps the old name.
using ShellExtensionChangeCheck = std::function<bool(const QString& path, const QString& newName)>;

// The length of a file name without its extension (the last dot on; a
// leading dot starts none) and that extension, dot included.
qsizetype fileNameStemLength(const QString& name);
QString fileNameExtension(const QString& name);

// The lines of an item's name under its icon in the "Symbole" view, joined
// by U+2028: broken anywhere to lines of width pixels, at most maxLines; a
// longer name keeps its end on the last line and loses the middle of it.
QString iconCaptionText(const QString& name, const QFont& font, int width, int maxLines);
inline constexpr int kIconCaptionLines = 3;

// Carries out a drag of the list's items instead of QDrag (for tests, which
// deliver the data to a drop target themselves); returns the drop action.
using ShellDragRunner = std::function<Qt::DropAction(QMimeData* data, Qt::DropActions allowed)>;

class ShellFileList : public QWidget {
  Q_OBJECT
 public:
  explicit ShellFileList(QWidget* parent = nullptr);
  ~ShellFileList() override;

  // --- folder
  void setEnumFilter(ShellEnumFilter filter);
  // Asked before a file of the list is renamed in place.
  void setRenameCheck(ShellRenameCheck check);
  // Renames a file of the list in place of the list (folders it renames itself).
  void setRenameHandler(ShellRenameHandler handler);
  // While held, changes on disk do not make the list re-read its folder;
  // on release a change noted meanwhile does.
  void holdRefresh(bool hold);
  void setExtensionChangeCheck(ShellExtensionChangeCheck check);
  // A folder is shown; a file shows its folder and becomes the selected and
  // focused item. False when path is neither.
  bool browseTo(const QString& path);
  QString folder() const;
  bool browseToParent();
  // Reads the folder again; the selection and the focused item stay.
  void rebuild();
  void refreshItem(const QString& path);

  // --- items (rows in list order)
  int count() const;
  const ShellFileItem& item(int row) const;
  int rowOf(const QString& pathOrName) const;
  int focusedRow() const;   // -1 when none
  int firstRow() const;     // -1 when empty
  int lastRow() const;
  int nextRow(int row) const;      // -1 at the end
  int previousRow(int row) const;  // -1 at the start

  // --- selection (in list order)
  QList<int> selectedRows() const;
  QStringList selectedNames() const;
  QStringList selectedPaths() const;
  QString firstSelectedPath() const;
  void selectAll();
  void clearSelection();
  void setSelected(int row, bool selected = true);
  void selectPaths(const QStringList& paths);
  void setFocusedRow(int row);  // focuses and scrolls to row; the selection stays

  // --- view
  void setViewStyle(ShellViewStyle style);
  ShellViewStyle viewStyle() const { return m_style; }
  void setThumbnailOptions(const ShellThumbnailOptions& options);
  const ShellThumbnailOptions& thumbnailOptions() const { return m_options; }
  void setTileDetailsHook(ShellTileDetailsHook hook);
  QString tileDetails(int row, bool forHint) const;
  void repaintItems();
  QSize tileCellSize() const;  // one thumbnail tile with caption and details

  // Read-only: no renaming, deleting or moving (cut, paste, move drags).
  void setReadOnly(bool on);
  bool isReadOnly() const { return m_readOnly; }

  // Starts editing row's name in place (ignored when read-only).
  void editItem(int row);

  // --- clipboard; each fires its event. Cut and paste are refused when read-only.
  bool copyToClipboard();
  bool cutToClipboard();
  bool pasteFromClipboard();

  // Replaces QDrag::exec for the list's drags; empty brings it back.
  void setDragRunner(ShellDragRunner runner);

  ThumbnailProvider* thumbnails() const { return m_thumbs; }
  ShellFileModel* model() const { return m_model; }
  QItemSelectionModel* selectionModel() const { return m_selection; }
  QListView* listView() const;
  QTreeView* detailsView() const;
  QAbstractItemView* currentView() const;

  // Paths of the thumbnail tiles now in view, in list order.
  QStringList visiblePaths() const;

 signals:
  void selectionChanged();
  void focusedRowChanged(int row);
  void rootChanging(const QString& leaving, const QString& entering);
  void rootChanged(const QString& folder);
  // The folder now shown could not be read (no permission, gone): the list is
  // empty for that reason, not because the folder holds nothing.
  void folderUnreadable(const QString& folder);
  void updateStarted();
  void updateFinished();  // the list was filled or brought up to date
  void shellExecute(const QString& path, bool* allow);
  void editingStarted(const QString& path);
  void edited(const QString& oldPath, const QString& newPath);
  void editCancelled(const QString& path);
  void renameFailed(const QString& path, const QString& message);
  void clipboardCopied(const QStringList& paths);
  void clipboardCut(const QStringList& paths);
  // The application carries out the paste (copy, or move when cut).
  void pasteRequested(const QStringList& sources, bool move, const QString& targetFolder);
  void dragFinished(Qt::DropAction action);
  void contextMenuRequested(const QPoint& globalPos, const QStringList& paths);
  void deleteRequested(const QStringList& paths);

 private:
  friend class ShellItemDelegate;
  void applyViewStyle();
  void showFolder(const QString& folder);
  void onActivated(const QModelIndex& index);
  void onDirectoryChanged();
  void refreshFromDisk();
  void scheduleVisibleUpdate();
  void updateVisibleThumbnails();
  void onThumbnailReady(const QString& path);
  void startDrag(QAbstractItemView* view, Qt::DropActions actions);
  void showContextMenu(QAbstractItemView* view, QContextMenuEvent* event);
  void deleteKeyPressed();
  void restoreSelection(const QStringList& names, const QString& current);
  // The Name column fits the names of each folder opened, until the user
  // gives it a width, which it keeps from then on.
  void fitNameColumn();
  // The rename of an in-place edit that changes the extension, once asked.
  void finishExtensionRename(const QString& path, const QString& newName);

  ShellFileModel* m_model;
  QItemSelectionModel* m_selection;
  ThumbnailProvider* m_thumbs;
  QStackedLayout* m_stack;
  QListView* m_list;
  QTreeView* m_details;
  ShellItemDelegate* m_listDelegate;
  ShellItemDelegate* m_detailsDelegate;
  QFileSystemWatcher m_watcher;
  QTimer m_refreshTimer;
  bool m_refreshHeld = false;
  bool m_refreshPending = false;
  QTimer m_visibleTimer;
  ShellViewStyle m_style = ShellViewStyle::Details;
  ShellThumbnailOptions m_options;
  ShellTileDetailsHook m_detailsHook;
  bool m_readOnly = false;
  ShellDragRunner m_dragRunner;
  ShellExtensionChangeCheck m_extensionCheck;
  QString m_editingPath;
  bool m_editCommitted = false;
  int m_nameWidth = 0;  // the width the user gave the Name column
  bool m_fittingNames = false;
};
