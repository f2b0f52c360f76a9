// The file list's model: one folder, listed synchronously through the
// application's enumeration filter, in name order (folders first). Columns
// for the details view: name, size, type, date. GUI thread only.
#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QHash>
#include <QIcon>
#include <QStringList>

#include <functional>
#include <vector>

// The message of an in-place rename that failed: the file (or folder) by its
// name, the name it was to get and the reason, in German.
QString renameFailureText(const QString& path, const QString& newName, const QString& reason, bool folder);

struct ShellFileItem {
  QString name;   // bare file name with extension, as the file system stores it
  QString path;   // full path
  bool isFolder = false;
  bool isHidden = false;    // dot name or listed in the folder's ".hidden"
  bool readOnly = false;    // the owner's write permission is missing
  qint64 size = 0;
  qint64 mtimeNs = 0;       // last write, nanoseconds since the epoch

  QString displayName() const { return name; }  // Linux shows extensions
  QDateTime lastWriteTime() const;
};

// What the enumeration filter sees of each entry of the folder.
struct ShellEnumItem {
  QString name;
  QString path;
  bool isFolder = false;
  bool isHidden = false;
};
// Returns true to list the entry. Called on the GUI thread for every entry
// while a folder is read; the default lists everything.
using ShellEnumFilter = std::function<bool(const ShellEnumItem&)>;
// Why the file at path may not be given newName (the whole German message),
// or an empty text when it may; asked before an in-place rename of a file.
using ShellRenameCheck = std::function<QString(const QString& path, const QString& newName)>;
// Renames the file at path to newName in its folder in place of the list,
// which then takes the new name into its item; the whole German message
// when it could not (the file then keeps its name), or an empty text.
using ShellRenameHandler = std::function<QString(const QString& path, const QString& newName)>;

class ShellFileModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { NameColumn, SizeColumn, TypeColumn, DateColumn, ColumnCount };
  enum Role { PathRole = Qt::UserRole + 1, IsFolderRole };

  explicit ShellFileModel(QObject* parent = nullptr);

  void setEnumFilter(ShellEnumFilter filter) { m_filter = std::move(filter); }
  void setRenameCheck(ShellRenameCheck check) { m_renameCheck = std::move(check); }
  void setRenameHandler(ShellRenameHandler handler) { m_renameHandler = std::move(handler); }
  void setReadOnly(bool on);
  bool isReadOnly() const { return m_readOnly; }

  // Lists folder afresh (a model reset). False when it cannot be read; the
  // list is then empty.
  bool setFolder(const QString& folder);
  QString folder() const { return m_folder; }
  // Reads the folder again and applies the difference row by row, so the
  // selection and the scroll position stay. Returns the paths whose size or
  // last-write time changed (their thumbnails are out of date).
  QStringList refresh();
  bool refreshItem(const QString& path);

  // Reads one folder the way setFolder does (for tools without a model).
  static bool listFolder(const QString& folder, const ShellEnumFilter& filter,
                         std::vector<ShellFileItem>* items, QString* error = nullptr);

  int count() const { return int(m_items.size()); }
  const ShellFileItem& item(int row) const { return m_items[size_t(row)]; }
  int rowOf(const QString& pathOrName) const;
  QStringList allPaths() const;

  // In-place rename; never replaces an existing file. Returns false with a
  // message naming the file, its new name and the reason (German).
  bool renameItem(int row, const QString& newName, QString* error = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDragActions() const override;

 signals:
  void renamed(const QString& oldPath, const QString& newPath);
  void renameFailed(const QString& path, const QString& message);

 private:
  struct TypeInfo {
    QString comment;
    QIcon icon;
  };
  const TypeInfo& typeOf(const ShellFileItem& item) const;
  void sortItems(std::vector<ShellFileItem>& items) const;
  bool lessThan(const ShellFileItem& a, const ShellFileItem& b) const;
  void rebuildIndex();

  QString m_folder;
  std::vector<ShellFileItem> m_items;
  QHash<QString, int> m_rowByName;
  ShellEnumFilter m_filter;
  ShellRenameCheck m_renameCheck;
  ShellRenameHandler m_renameHandler;
  bool m_readOnly = false;
  int m_sortColumn = NameColumn;
  Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
  mutable QHash<QString, TypeInfo> m_types;  // by lower-case suffix
};
