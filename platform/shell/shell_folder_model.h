// The folders of the file system as a tree model, for the folder tree: one
// column, "/" as the only top-level item, every folder (hidden ones and
// links to folders included) listed by its bytes, so that a folder whose
// name is no UTF-8 shows and opens as every other (QFileSystemModel reads
// such a name as text that names nothing and leaves the folder out).
//
// A folder's children are read when the view asks for them (fetchMore) or a
// path below it is looked up; folders read once are watched and read again
// when they change, and index(path) reads a folder again when the child
// asked for is not known yet, so a folder made a moment ago is found.
#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <QString>

#include <memory>
#include <vector>

class QFileSystemWatcher;

class ShellFolderModel : public QAbstractItemModel {
  Q_OBJECT
 public:
  explicit ShellFolderModel(QObject* parent = nullptr);
  ~ShellFolderModel() override;

  // The item of the folder at path (absolute, cleaned); invalid when there
  // is no such folder.
  QModelIndex index(const QString& path) const;
  QString filePath(const QModelIndex& index) const;
  QString fileName(const QModelIndex& index) const;
  // Reads the folder at path again when it has been read before.
  void refresh(const QString& path);

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 signals:
  // After the folder's children were read.
  void directoryLoaded(const QString& path);

 private:
  struct Node {
    QString name;
    QString path;
    Node* parent = nullptr;
    int row = 0;  // its place among its parent's children
    std::vector<std::unique_ptr<Node>> children;
    bool listed = false;
  };
  Node* nodeOf(const QModelIndex& index) const;
  QModelIndex indexOf(const Node* node) const;
  // Reads node's children: the first time all at once, later only what
  // came or went.
  void list(Node* node);
  Node* find(const QString& path);

  Node m_root;  // above "/", never shown
  QFileSystemWatcher* m_watcher;
  QIcon m_folderIcon;
};
