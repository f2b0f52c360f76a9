#include "platform/shell/shell_folder_tree.h"

#include "base/safe_files.h"
#include "platform/shell/shell_clipboard.h"
#include "platform/shell/shell_file_model.h"
#include "platform/shell/shell_folder_model.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QTimer>

#include <cerrno>
#include <utility>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include "base/file_name_text.h"

// Sorts the home folder's path and the mount folders first and lets the
// application supply node texts; renames never replace an existing folder.
class ShellFolderProxyModel : public QSortFilterProxyModel {
 public:
  ShellFolderProxyModel(ShellFolderTree* tree, QObject* parent)
      : QSortFilterProxyModel(parent), m_tree(tree) {
    QString home = QDir::homePath();
    for (QString p = home; p.size() > 1; p = QFileInfo(p).path()) m_pinned.insert(p, 0);
    m_pinned.insert(QStringLiteral("/media"), 1);
    m_pinned.insert(QStringLiteral("/run/media"), 1);
    m_pinned.insert(QStringLiteral("/run"), 2);
    m_pinned.insert(QStringLiteral("/mnt"), 1);
    for (auto it = m_pinned.cbegin(); it != m_pinned.cend(); ++it) m_pinnedNames.insert(QFileInfo(it.key()).fileName());
  }
  ShellNodeTextHook textHook;
  bool readOnly = false;

  QVariant data(const QModelIndex& index, int role) const override {
    if (role == Qt::DisplayRole && textHook && !m_namesOnly && index.column() == 0) {
      const QString text = QSortFilterProxyModel::data(index, role).toString();
      const QString path = fs()->filePath(mapToSource(index));
      return textHook(path, text);
    }
    return QSortFilterProxyModel::data(index, role);
  }

  // Typing in the tree finds a folder by its name: the search walks every
  // sibling, and the texts (with their descriptions) are for painted rows.
  QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits,
                        Qt::MatchFlags flags) const override {
    const QScopedValueRollback<bool> names(m_namesOnly, true);
    return QSortFilterProxyModel::match(start, role, value, hits, flags);
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags f = QSortFilterProxyModel::flags(index);
    f &= ~Qt::ItemIsEditable;
    if (!readOnly && index.isValid() && index.column() == 0 && index.parent().isValid())
      f |= Qt::ItemIsEditable | Qt::ItemIsDropEnabled;
    return f;
  }

  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (role != Qt::EditRole || readOnly || !index.isValid()) return false;
    const QString from = fs()->filePath(mapToSource(index));
    const QString name = value.toString();
    if (name == QFileInfo(from).fileName()) return false;
    auto fail = [&](const QString& reason) {
      emit m_tree->renameFailed(from, renameFailureText(from, name, reason, true));
      return false;
    };
    if (!safe_files::IsValidFileName(NativeFileName(name).toStdString()))
      return fail(QStringLiteral("Der Name ist kein gültiger Ordnername"));
    const QString to = QFileInfo(from).path() + QLatin1Char('/') + name;
    if (const int rc =
            safe_files::RenameNoReplace(NativeFileName(from).toStdString(), NativeFileName(to).toStdString()))
      return fail(QString::fromStdString(safe_files::FileErrorText(rc)));
    m_tree->followRename(from, to);
    return true;
  }

 protected:
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override {
    const QString leftName = fs()->fileName(left), rightName = fs()->fileName(right);
    const int a = pinnedRank(left, leftName), b = pinnedRank(right, rightName);
    if (a != b) return a < b;
    return leftName.compare(rightName, Qt::CaseInsensitive) < 0;
  }

 private:
  ShellFolderModel* fs() const { return static_cast<ShellFolderModel*>(sourceModel()); }
  // A sort of many siblings compares each often: the full path is built only
  // for a name that some pinned folder ends in.
  int pinnedRank(const QModelIndex& index, const QString& name) const {
    return m_pinnedNames.contains(name) ? m_pinned.value(fs()->filePath(index), 9) : 9;
  }
  ShellFolderTree* m_tree;
  QHash<QString, int> m_pinned;
  QSet<QString> m_pinnedNames;
  mutable bool m_namesOnly = false;
};

// The name editor is as wide as the name needs (at least the node's
// width), within the viewport: deep folders leave their node little room.
class ShellFolderDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const override {
    QStyledItemDelegate::updateEditorGeometry(editor, option, index);
    auto* line = qobject_cast<QLineEdit*>(editor);
    QWidget* viewport = editor->parentWidget();
    if (!line || !viewport) return;
    QRect r = editor->geometry();
    const QString text = line->text().isEmpty() ? index.data(Qt::EditRole).toString() : line->text();
    // The text, the frame and text margins, and room for the cursor.
    const int needed = line->fontMetrics().horizontalAdvance(text + QStringLiteral("MM")) +
                       line->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, line) * 2 + 8;
    const int width = qMin(qMax(r.width(), needed), viewport->width());
    if (r.x() + width > viewport->width()) r.moveLeft(qMax(0, viewport->width() - width));
    r.setWidth(width);
    r.setHeight(qMax(r.height(), line->sizeHint().height()));
    editor->setGeometry(r);
  }
};

// Asks the tree before the current folder changes, for mouse, keys and code alike.
class ShellFolderSelectionModel : public QItemSelectionModel {
 public:
  ShellFolderSelectionModel(QAbstractItemModel* model, ShellFolderTree* tree)
      : QItemSelectionModel(model, tree), m_tree(tree) {}

  void setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override {
    if (index.isValid() && index.siblingAtColumn(0) != currentIndex().siblingAtColumn(0) &&
        !m_tree->approve(index))
      return;
    // A change the user or the program asks for ends the following of a rename.
    if (m_tree->m_asked && !m_tree->m_restoring) m_tree->m_followed.clear();
    QItemSelectionModel::setCurrentIndex(index, command);
  }

  void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override {
    if (!selection.isEmpty() && (command & (Select | ClearAndSelect))) {
      const QModelIndex first = selection.indexes().value(0).siblingAtColumn(0);
      if (first.isValid() && first != currentIndex().siblingAtColumn(0) && !m_tree->approve(first))
        return;
    }
    QItemSelectionModel::select(selection, command);
  }
  using QItemSelectionModel::select;

 private:
  ShellFolderTree* m_tree;
};

ShellFolderTree::ShellFolderTree(QWidget* parent)
    : QTreeView(parent), m_fs(new ShellFolderModel(this)), m_proxy(nullptr) {
  m_proxy = new ShellFolderProxyModel(this, this);
  m_proxy->setSourceModel(m_fs);
  m_proxy->setDynamicSortFilter(true);
  m_proxy->sort(0);
  setModel(m_proxy);
  QItemSelectionModel* own = selectionModel();
  setSelectionModel(new ShellFolderSelectionModel(m_proxy, this));
  delete own;
  for (int c = 1; c < m_fs->columnCount(); ++c) hideColumn(c);
  setHeaderHidden(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::EditKeyPressed);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  setDragDropMode(QAbstractItemView::DropOnly);
  setContextMenuPolicy(Qt::CustomContextMenu);
  setAnimated(false);
  setItemDelegate(new ShellFolderDelegate(this));
  // Every row is one line of the same font: the view then never asks each
  // of thousands of siblings for its text (and its description) to lay out,
  // scroll or jump to the end, only the rows it paints.
  setUniformRowHeights(true);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    const QModelIndex index = indexAt(pos);
    const QString folder = index.isValid() ? pathOfIndex(index) : selectedPath();
    // The folder of the menu shows as the selected one while the menu is
    // open; the folder shown stays.
    m_menuFolder = QPersistentModelIndex(index.isValid() ? index.siblingAtColumn(0) : QModelIndex());
    viewport()->update();
    emit contextMenuRequested(folder, viewport()->mapToGlobal(pos));
    m_menuFolder = QPersistentModelIndex();
    viewport()->update();
  });
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
    const QString path = current.isValid() ? pathOfIndex(current) : QString();
    if (path == m_selected) return;
    // The model moved the selection itself (it lost the renamed folder's
    // row, or read the parent once more from before the rename): the
    // selection goes back to the new name, and the folder shown stays.
    if (!m_asked && !m_followed.isEmpty() && m_followClock.isValid() && m_followClock.elapsed() < 3000) {
      QTimer::singleShot(0, this, [this] { restoreFollowed(); });
      return;
    }
    m_selected = path;
    emit folderChanged(path);
  });
  // The root's first level appears at once.
  expand(indexOfPath(QStringLiteral("/")));

  m_revealTimer = new QTimer(this);
  m_revealTimer->setInterval(100);
  connect(m_revealTimer, &QTimer::timeout, this, [this] { revealSelected(); });
  connect(m_fs, &ShellFolderModel::directoryLoaded, this, [this](const QString& path) {
    if (!m_reveal.isEmpty() && (m_reveal == path || m_reveal.startsWith(path == QLatin1String("/") ? path : path + u'/')))
      QTimer::singleShot(0, this, [this] { revealSelected(); });
  });
  auto stopRevealing = [this] {
    m_reveal.clear();
    m_revealTimer->stop();
  };
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, stopRevealing);
  connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, stopRevealing);
}

void ShellFolderTree::revealSelected() {
  if (m_reveal.isEmpty()) return;
  if (m_reveal != m_selected) {
    m_reveal.clear();
    m_revealTimer->stop();
    return;
  }
  // Some three seconds on screen; before the window shows, the viewport has
  // no size to scroll in, so hidden ticks count a tenth.
  m_revealTicks += isVisible() ? 10 : 1;
  if (m_revealTicks > 300) {
    m_reveal.clear();
    m_revealTimer->stop();
    return;
  }
  const QModelIndex index = indexOfPath(m_reveal);
  if (index.isValid() && isVisible()) scrollTo(index);
}

bool ShellFolderTree::viewportEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::Wheel:
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
      m_reveal.clear();
      m_revealTimer->stop();
      break;
    default:
      break;
  }
  const bool input = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
                     event->type() == QEvent::MouseButtonDblClick || event->type() == QEvent::MouseMove;
  const bool was = std::exchange(m_asked, m_asked || input);
  const bool result = QTreeView::viewportEvent(event);
  m_asked = was;
  return result;
}

ShellFolderTree::~ShellFolderTree() = default;

QModelIndex ShellFolderTree::indexOfPath(const QString& path) const {
  const QModelIndex source = m_fs->index(QDir::cleanPath(path));
  return source.isValid() ? m_proxy->mapFromSource(source) : QModelIndex();
}

QString ShellFolderTree::pathOfIndex(const QModelIndex& index) const {
  return index.isValid() ? m_fs->filePath(m_proxy->mapToSource(index)) : QString();
}

bool ShellFolderTree::approve(const QModelIndex& index) {
  const QString to = pathOfIndex(index.siblingAtColumn(0));
  if (to == m_selected) return true;
  bool allow = true;
  emit folderChanging(m_selected, to, &allow);
  return allow;
}

bool ShellFolderTree::browseTo(const QString& path) {
  // By its bytes: QFileInfo finds no name that is no UTF-8.
  if (path.isEmpty() || !PathExists(path)) return false;
  const QString full = QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path);
  const QString folder = IsFolderPath(full) ? full : QFileInfo(full).path();
  const QModelIndex index = indexOfPath(folder);
  if (!index.isValid()) return false;
  for (QModelIndex p = index.parent(); p.isValid(); p = p.parent()) expand(p);
  const bool was = std::exchange(m_asked, true);
  selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  m_asked = was;
  if (selectedPath() != QDir::cleanPath(folder)) return false;
  scrollTo(index);
  // The model may still move the selection while it reads the folders
  // again (after a rename or a move): it stays here for a moment.
  m_followed = selectedPath();
  m_followClock.start();
  m_reveal = selectedPath();
  m_revealTicks = 0;
  m_revealTimer->start();
  return true;
}

QString ShellFolderTree::selectedPath() const {
  return m_selected;
}

void ShellFolderTree::refreshNode(const QString& path) {
  const QString target = path.isEmpty() ? m_selected : QDir::cleanPath(path);
  if (target.isEmpty()) return;
  // The model watches the folders it has read; asking for a child path makes
  // it read that folder's entries again, and a repaint fetches new texts.
  const QModelIndex index = indexOfPath(target);
  if (!index.isValid()) return;
  m_fs->refresh(target);
  viewport()->update();
}

void ShellFolderTree::mousePressEvent(QMouseEvent* event) {
  // A right-click opens the folder's menu (customContextMenuRequested)
  // without browsing into it.
  if (event->button() == Qt::RightButton) {
    event->accept();
    return;
  }
  QTreeView::mousePressEvent(event);
}

void ShellFolderTree::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  if (event->key() == Qt::Key_Delete && mods == Qt::NoModifier && state() != EditingState) {
    // A copy: the handler moves the selection before it is done with it.
    const QString folder = m_selected;
    if (!m_readOnly && !folder.isEmpty()) emit deleteRequested(folder);
    event->accept();
    return;
  }
  const bool was = std::exchange(m_asked, true);
  QTreeView::keyPressEvent(event);
  m_asked = was;
}

void ShellFolderTree::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if (!m_menuFolder.isValid()) {
    QTreeView::drawRow(painter, option, index);
    return;
  }
  QStyleOptionViewItem shown = option;
  if (index.siblingAtColumn(0) == m_menuFolder)
    shown.state |= QStyle::State_Selected;
  else
    shown.state &= ~QStyle::State_Selected;
  QTreeView::drawRow(painter, shown, index);
}

QString ShellFolderTree::menuFolder() const { return m_menuFolder.isValid() ? pathOfIndex(m_menuFolder) : QString(); }

void ShellFolderTree::followRename(const QString& from, const QString& to) {
  // The model sees the old folder go before it sees the new one and would
  // leave the tree on the parent; the selection goes to the new name and
  // stays there while the model catches up (restoreFollowed). While the
  // editor commits it moves only once the editor has closed, or the view
  // would close the editor twice.
  QString target;
  if (m_selected == from)
    target = to;
  else if (m_selected.startsWith(from + QLatin1Char('/')))
    target = to + m_selected.mid(from.size());
  if (target.isEmpty()) return;
  m_followed = target;
  m_followClock.start();
  if (state() == EditingState)
    QTimer::singleShot(0, this, [this] { restoreFollowed(); });
  else
    restoreFollowed();
}

void ShellFolderTree::restoreFollowed() {
  const QModelIndex index = m_followed.isEmpty() ? QModelIndex() : indexOfPath(m_followed);
  if (index.isValid() && IsFolderPath(m_followed)) {
    if (index != currentIndex().siblingAtColumn(0) || m_selected != m_followed) {
      m_restoring = m_asked = true;
      selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
      m_restoring = m_asked = false;
      scrollTo(index);
    }
    return;
  }
  // The folder is gone: the selection the model made stands.
  m_followed.clear();
  const QString path = pathOfIndex(currentIndex().siblingAtColumn(0));
  if (path == m_selected) return;
  m_selected = path;
  emit folderChanged(path);
}

void ShellFolderTree::setNodeTextHook(ShellNodeTextHook hook) {
  m_proxy->textHook = std::move(hook);
  viewport()->update();
}

void ShellFolderTree::setReadOnly(bool on) {
  m_readOnly = on;
  m_proxy->readOnly = on;
  setEditTriggers(on ? QAbstractItemView::NoEditTriggers : QAbstractItemView::EditKeyPressed);
}

void ShellFolderTree::editNode(const QString& path) {
  if (m_readOnly) return;
  const QModelIndex index = indexOfPath(path);
  if (index.isValid()) edit(index);
}

Qt::DropAction ShellFolderTree::dropActionFor(const QDropEvent* event, const QString& folder) const {
  if (event->modifiers() & Qt::ControlModifier) return Qt::CopyAction;
  if (event->modifiers() & Qt::ShiftModifier) return Qt::MoveAction;
  QStringList paths;
  GetDroppedFileNames(event->mimeData(), paths);
  struct stat target {};
  if (::stat(NativeFileName(folder).constData(), &target) != 0) return Qt::CopyAction;
  for (const QString& path : paths) {
    struct stat source {};
    if (::lstat(NativeFileName(path).constData(), &source) != 0 || source.st_dev != target.st_dev)
      return Qt::CopyAction;
  }
  return Qt::MoveAction;
}

void ShellFolderTree::dragEnterEvent(QDragEnterEvent* event) {
  if (!m_readOnly && event->mimeData()->hasUrls())
    event->acceptProposedAction();
  else
    event->ignore();
}

void ShellFolderTree::dragMoveEvent(QDragMoveEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  if (m_readOnly || !index.isValid() || !event->mimeData()->hasUrls()) {
    event->ignore();
    return;
  }
  event->setDropAction(dropActionFor(event, pathOfIndex(index)));
  event->accept();
}

void ShellFolderTree::dropEvent(QDropEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  QStringList paths;
  if (!m_readOnly && index.isValid()) GetDroppedFileNames(event->mimeData(), paths);
  if (paths.isEmpty()) {
    event->ignore();
    return;
  }
  const Qt::DropAction action = dropActionFor(event, pathOfIndex(index));
  event->setDropAction(action);
  event->accept();
  emit filesDropped(paths, pathOfIndex(index), action);
}
