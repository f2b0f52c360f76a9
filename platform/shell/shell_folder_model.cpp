/*
 * Serves the folder tree as a single-column model that fills itself on demand below one top node
 * for "/". Each Node owns its children and records its own row in its parent. A node is read from
 * disk by list only when a view fetches it, when find walks a path through it, or when the watcher
 * reports that it changed. Listing a node again keeps the children it already has and only removes
 * the gone ones and appends the new ones. index(path) goes through find, so looking a path up can
 * read folders and emit row changes even though the method is const.
 */
#include "platform/shell/shell_folder_model.h"

#include "base/file_name_text.h"

#include <QFileIconProvider>
#include <QFileSystemWatcher>
#include <QSet>

#include <algorithm>

// The invisible root holds only the "/" node and counts as listed, so it is never read from disk.
ShellFolderModel::ShellFolderModel(QObject* parent)
    : QAbstractItemModel(parent),
      m_watcher(new QFileSystemWatcher(this)),
      m_folderIcon(QFileIconProvider().icon(QAbstractFileIconProvider::Folder)) {
  auto top = std::make_unique<Node>();
  top->name = QStringLiteral("/");
  top->path = QStringLiteral("/");
  top->parent = &m_root;
  m_root.children.push_back(std::move(top));
  m_root.listed = true;
  connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this](const QString& path) { refresh(path); });
}

ShellFolderModel::~ShellFolderModel() = default;

// An invalid index stands for the invisible root, whose only child is "/".
ShellFolderModel::Node* ShellFolderModel::nodeOf(const QModelIndex& index) const {
  return index.isValid() ? static_cast<Node*>(index.internalPointer()) : const_cast<Node*>(&m_root);
}

QModelIndex ShellFolderModel::indexOf(const Node* node) const {
  if (!node || node == &m_root) return {};
  return createIndex(node->row, 0, const_cast<Node*>(node));
}

// The first listing appends every subfolder name. Later ones remove gone rows from the back,
// renumbering the rows after each one, and then append only new names at the end.
void ShellFolderModel::list(Node* node) {
  QStringList names = FolderEntryNames(node->path, TFolderEntryKind::Folders);
  const QString prefix = node->path.endsWith(QLatin1Char('/')) ? node->path : node->path + QLatin1Char('/');
  const QModelIndex parent = indexOf(node);
  if (node->listed) {
    // Only what came or went, so that the view keeps its expanded folders
    // and its selection.
    const QSet<QString> now(names.cbegin(), names.cend());
    for (int row = int(node->children.size()) - 1; row >= 0; --row) {
      if (now.contains(node->children[size_t(row)]->name)) continue;
      beginRemoveRows(parent, row, row);
      node->children.erase(node->children.begin() + row);
      // Nodes store their row, so each later sibling is renumbered before endRemoveRows; indexOf
      // and parent() read that field.
      for (size_t later = size_t(row); later < node->children.size(); ++later) node->children[later]->row = int(later);
      endRemoveRows();
    }
    QSet<QString> known;
    for (const auto& child : node->children) known.insert(child->name);
    names.erase(std::remove_if(names.begin(), names.end(), [&](const QString& n) { return known.contains(n); }),
                names.end());
  }
  node->listed = true;
  if (!names.isEmpty()) {
    const int first = int(node->children.size());
    beginInsertRows(parent, first, first + int(names.size()) - 1);
    for (const QString& name : names) {
      auto child = std::make_unique<Node>();
      child->name = name;
      child->path = prefix + name;
      child->parent = node;
      child->row = int(node->children.size());
      node->children.push_back(std::move(child));
    }
    endInsertRows();
  }
  // The watcher takes only names it can spell; the others are read again
  // whenever they are looked up.
  if (!HasStrayBytes(node->path) && !m_watcher->directories().contains(node->path)) m_watcher->addPath(node->path);
  emit directoryLoaded(node->path);
}

// Only absolute paths are accepted; "/" itself gives the top node. Each unread folder on the way
// is listed first, and a name that is not found causes one more read of its parent before the
// lookup gives up with null.
ShellFolderModel::Node* ShellFolderModel::find(const QString& path) {
  if (!path.startsWith(QLatin1Char('/'))) return nullptr;
  Node* node = m_root.children.front().get();
  for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    const auto child = [&]() -> Node* {
      for (const auto& c : node->children)
        if (c->name == part) return c.get();
      return nullptr;
    };
    if (!node->listed) list(node);
    Node* next = child();
    if (!next) {
      list(node);  // made since it was read
      next = child();
    }
    if (!next) return nullptr;
    node = next;
  }
  return node;
}

QModelIndex ShellFolderModel::index(const QString& path) const {
  return indexOf(const_cast<ShellFolderModel*>(this)->find(path));
}

QString ShellFolderModel::filePath(const QModelIndex& index) const {
  return index.isValid() ? nodeOf(index)->path : QString();
}

QString ShellFolderModel::fileName(const QModelIndex& index) const {
  return index.isValid() ? nodeOf(index)->name : QString();
}

// Only folders already read are read again; for an unread folder, find still reads the folders
// above it.
void ShellFolderModel::refresh(const QString& path) {
  // Looking a gone folder up reads its parent again, which drops it.
  Node* node = find(path);
  if (node && node->listed) list(node);
}

QModelIndex ShellFolderModel::index(int row, int column, const QModelIndex& parent) const {
  const Node* node = nodeOf(parent);
  if (column != 0 || row < 0 || row >= int(node->children.size())) return {};
  return createIndex(row, 0, node->children[size_t(row)].get());
}

QModelIndex ShellFolderModel::parent(const QModelIndex& child) const {
  return child.isValid() ? indexOf(nodeOf(child)->parent) : QModelIndex();
}

int ShellFolderModel::rowCount(const QModelIndex& parent) const {
  if (parent.column() > 0) return 0;
  return int(nodeOf(parent)->children.size());
}

int ShellFolderModel::columnCount(const QModelIndex&) const { return 1; }

// An unread node reports children so that the view shows an expander and later calls fetchMore.
bool ShellFolderModel::hasChildren(const QModelIndex& parent) const {
  const Node* node = nodeOf(parent);
  return !node->listed || !node->children.empty();
}

bool ShellFolderModel::canFetchMore(const QModelIndex& parent) const { return !nodeOf(parent)->listed; }

void ShellFolderModel::fetchMore(const QModelIndex& parent) {
  Node* node = nodeOf(parent);
  if (!node->listed) list(node);
}

QVariant ShellFolderModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return nodeOf(index)->name;
    case Qt::DecorationRole:
      // Every row shows the same folder icon, loaded once in the constructor.
      return m_folderIcon;
    default:
      return {};
  }
}

Qt::ItemFlags ShellFolderModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
