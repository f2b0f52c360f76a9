/*
 * Lists one folder as a flat table of ShellFileItem rows for a details view, and keeps that table
 * current. listFolder reads the entries with readdir and statx and passes each one through the
 * enumeration filter. setFolder replaces every row through a model reset, while refresh compares a
 * new listing with m_items and reports removals, changes and insertions row by row. Rows stay in
 * lessThan order, and m_rowByName maps each name to its row, so each change to which name sits in
 * which row is followed by rebuildIndex. In-place edits arrive through setData and go to
 * renameItem, which renames the entry and then updates its row.
 */
#include "platform/shell/shell_file_model.h"

#include "base/safe_files.h"
#include "platform/shell/shell_clipboard.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeData>
#include <QMimeDatabase>
#include <QSet>
#include <QStyle>
#include <QApplication>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "base/file_name_text.h"

namespace {

// Integer division drops the sub-millisecond part: 1,999,999 ns becomes 1 ms.
QDateTime fromNs(qint64 ns) {
  return QDateTime::fromMSecsSinceEpoch(ns / 1000000);
}

// Collects the names listed one per line in the folder's ".hidden" file, with surrounding
// whitespace trimmed and blank lines skipped.
QSet<QString> readHiddenList(const QString& folder) {
  QSet<QString> names;
  QFile file(folder + QStringLiteral("/.hidden"));
  // Gives an empty set when the file is missing, cannot be opened or is over 1 MiB, so a huge
  // ".hidden" file is never read into memory.
  if (file.size() > (1 << 20) || !file.open(QIODevice::ReadOnly)) return names;
  const QList<QByteArray> lines = file.readAll().split('\n');
  for (const QByteArray& line : lines) {
    const QByteArray name = line.trimmed();
    if (!name.isEmpty()) names.insert(FileNameText(name));
  }
  return names;
}

}  // namespace

// The "folder" flag only chooses between the folder and the file wording; the three texts are
// filled in the order name, new name, reason.
QString renameFailureText(const QString& path, const QString& newName, const QString& reason, bool folder) {
  const QString name = QFileInfo(path).fileName();
  return (folder ? QStringLiteral("Der Ordner \"%1\" kann nicht in \"%2\" umbenannt werden: %3.")
                 : QStringLiteral("Die Datei \"%1\" kann nicht in \"%2\" umbenannt werden: %3."))
      .arg(name, newName, reason);
}

QDateTime ShellFileItem::lastWriteTime() const { return fromNs(mtimeNs); }

ShellFileModel::ShellFileModel(QObject* parent) : QAbstractTableModel(parent) {}

// Emits dataChanged over every cell, because flags() makes the name column editable only when the
// model is not read-only.
void ShellFileModel::setReadOnly(bool on) {
  if (m_readOnly == on) return;
  m_readOnly = on;
  if (!m_items.empty()) emit dataChanged(index(0, 0), index(count() - 1, ColumnCount - 1));
}

// On failure the items are left empty and error, when given, gets the errno text from opendir; a
// failure of readdir partway through ends the loop and returns true with what was read so far.
bool ShellFileModel::listFolder(const QString& folder, const ShellEnumFilter& filter,
                                std::vector<ShellFileItem>* items, QString* error) {
  items->clear();
  const QByteArray native = NativeFileName(folder);
  DIR* dir = ::opendir(native.constData());
  if (!dir) {
    if (error) *error = QString::fromStdString(safe_files::FileErrorText(errno));
    return false;
  }
  const int dfd = ::dirfd(dir);
  const QSet<QString> hidden = readHiddenList(folder);
  // Adds a slash only when it is missing, so both "/home" and "/home/" give "/home/x".
  const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
  while (dirent* de = ::readdir(dir)) {
    const char* n = de->d_name;
    if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
    struct statx sx {};
    // Stats the entry relative to the open directory, following symbolic links, so a link to a
    // folder is listed as a folder and a link whose target is gone is skipped.
    if (::statx(dfd, n, AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS, &sx) != 0)
      continue;  // a dangling link or an entry that vanished
    const bool isDir = S_ISDIR(sx.stx_mode);
    if (!isDir && !S_ISREG(sx.stx_mode)) continue;  // devices, sockets, pipes
    ShellEnumItem probe;
    probe.name = FileNameText(n);
    probe.path = prefix + probe.name;
    probe.isFolder = isDir;
    // An entry counts as hidden either through a leading dot or through a listing in ".hidden".
    probe.isHidden = n[0] == '.' || hidden.contains(probe.name);
    // The filter sees only the name, path and the two flags, and it is asked before the size and
    // time fields are filled in; an empty filter lists everything.
    if (filter && !filter(probe)) continue;
    ShellFileItem item;
    item.name = std::move(probe.name);
    item.path = std::move(probe.path);
    item.isFolder = isDir;
    item.isHidden = probe.isHidden;
    item.readOnly = !(sx.stx_mode & S_IWUSR);
    item.size = qint64(sx.stx_size);
    // Seconds and nanoseconds combined: 2 s and 5 ns give 2000000005.
    item.mtimeNs = qint64(sx.stx_mtime.tv_sec) * 1000000000 + sx.stx_mtime.tv_nsec;
    items->push_back(std::move(item));
  }
  ::closedir(dir);
  return true;
}

// Folders come before files in either sort order, because that test returns before the order is
// applied. Column ties, and the name column itself (the default case), fall back to the name.
bool ShellFileModel::lessThan(const ShellFileItem& a, const ShellFileItem& b) const {
  if (a.isFolder != b.isFolder) return a.isFolder;
  int c = 0;
  switch (m_sortColumn) {
    case SizeColumn:
      c = a.size < b.size ? -1 : (a.size > b.size ? 1 : 0);
      break;
    case TypeColumn:
      c = typeOf(a).comment.compare(typeOf(b).comment, Qt::CaseInsensitive);
      break;
    case DateColumn:
      c = a.mtimeNs < b.mtimeNs ? -1 : (a.mtimeNs > b.mtimeNs ? 1 : 0);
      break;
    default:
      break;
  }
  if (c == 0) c = a.name.compare(b.name, Qt::CaseInsensitive);
  // A case-sensitive tie-break, so "a" and "A" still get a fixed order and distinct names never
  // compare equal.
  if (c == 0) c = a.name.compare(b.name, Qt::CaseSensitive);
  // Descending order flips the comparison only, so a sort by size, descending, puts larger files
  // first but keeps folders on top.
  return m_sortOrder == Qt::AscendingOrder ? c < 0 : c > 0;
}

void ShellFileModel::sortItems(std::vector<ShellFileItem>& items) const {
  std::sort(items.begin(), items.end(),
            [this](const ShellFileItem& a, const ShellFileItem& b) { return lessThan(a, b); });
}

void ShellFileModel::rebuildIndex() {
  m_rowByName.clear();
  m_rowByName.reserve(qsizetype(m_items.size()));
  for (size_t i = 0; i < m_items.size(); ++i) m_rowByName.insert(m_items[i].name, int(i));
}

bool ShellFileModel::setFolder(const QString& folder) {
  std::vector<ShellFileItem> items;
  // An empty folder is never listed; the model is still reset to no rows and the call returns
  // false.
  const bool ok = !folder.isEmpty() && listFolder(folder, m_filter, &items);
  // Sorting happens before beginResetModel, so views only ever see the sorted list.
  sortItems(items);
  beginResetModel();
  m_folder = folder;
  m_items = std::move(items);
  rebuildIndex();
  endResetModel();
  return ok;
}

// If the folder cannot be read now, the new listing is empty and every row is removed.
QStringList ShellFileModel::refresh() {
  QStringList changed;
  if (m_folder.isEmpty()) return changed;
  std::vector<ShellFileItem> fresh;
  listFolder(m_folder, m_filter, &fresh);
  QHash<QString, int> freshRow;
  freshRow.reserve(qsizetype(fresh.size()));
  for (size_t i = 0; i < fresh.size(); ++i) freshRow.insert(fresh[i].name, int(i));

  // Rows that are gone, removed from the back in runs.
  for (int row = count() - 1; row >= 0;) {
    // Walks from the last row up, so removing a run never shifts the rows still to be checked.
    if (freshRow.contains(m_items[size_t(row)].name)) {
      --row;
      continue;
    }
    // Extends the run upward over rows that are also gone: if rows 2, 3 and 4 are gone, one
    // removal of rows 2 to 4 is emitted.
    int first = row;
    while (first > 0 && !freshRow.contains(m_items[size_t(first - 1)].name)) --first;
    beginRemoveRows({}, first, row);
    m_items.erase(m_items.begin() + first, m_items.begin() + row + 1);
    endRemoveRows();
    row = first - 1;
  }
  // The index is rebuilt before the later steps, so it matches m_items after the removals.
  rebuildIndex();

  // Rows that stay, brought up to date.
  std::vector<bool> known(fresh.size(), false);
  for (int row = 0; row < count(); ++row) {
    ShellFileItem& cur = m_items[size_t(row)];
    // After the removals, every remaining row is in the new listing, so f is found here; known
    // marks those new entries so that they are not inserted again.
    const int f = freshRow.value(cur.name, -1);
    if (f < 0) continue;
    known[size_t(f)] = true;
    const ShellFileItem& now = fresh[size_t(f)];
    // A change in any listed field replaces the item and repaints the row; the row keeps its place
    // even if its size or date is the sort key.
    if (cur.size != now.size || cur.mtimeNs != now.mtimeNs || cur.readOnly != now.readOnly ||
        cur.isHidden != now.isHidden) {
      // Only a change in size or write time is reported, so changes to the read-only or hidden
      // flag repaint the row but are not returned.
      if (cur.size != now.size || cur.mtimeNs != now.mtimeNs) changed << cur.path;
      cur = now;
      emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    }
  }

  // New entries at their place in the order.
  for (size_t f = 0; f < fresh.size(); ++f) {
    if (known[f]) continue;
    // Relies on m_items being in lessThan order under the current sort column and order; each
    // insert then keeps that order for the next search.
    auto pos = std::lower_bound(
        m_items.begin(), m_items.end(), fresh[f],
        [this](const ShellFileItem& a, const ShellFileItem& b) { return lessThan(a, b); });
    const int row = int(pos - m_items.begin());
    beginInsertRows({}, row, row);
    m_items.insert(pos, std::move(fresh[f]));
    endInsertRows();
  }
  // The inserts shifted rows, so the name-to-row map is built again.
  rebuildIndex();
  return changed;
}

// Updates size, write time and the read-only flag of one listed item from a fresh stat; returns
// false when the path is not a row of this folder or the stat fails.
bool ShellFileModel::refreshItem(const QString& path) {
  const int row = rowOf(path);
  if (row < 0) return false;
  std::vector<ShellFileItem> one;
  ShellFileItem& cur = m_items[size_t(row)];
  struct statx sx {};
  if (::statx(AT_FDCWD, NativeFileName(cur.path).constData(), AT_STATX_SYNC_AS_STAT,
              STATX_BASIC_STATS, &sx) != 0)
    return false;
  cur.readOnly = !(sx.stx_mode & S_IWUSR);
  cur.size = qint64(sx.stx_size);
  cur.mtimeNs = qint64(sx.stx_mtime.tv_sec) * 1000000000 + sx.stx_mtime.tv_nsec;
  emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
  return true;
}

// Takes a bare name or a path: a path matches only when its directory equals the current folder,
// e.g. "/tmp/a.txt" in folder "/tmp/" looks up "a.txt".
int ShellFileModel::rowOf(const QString& pathOrName) const {
  QString name = pathOrName;
  if (pathOrName.contains(QLatin1Char('/'))) {
    const int slash = pathOrName.lastIndexOf(QLatin1Char('/'));
    QString dir = pathOrName.left(slash);
    // "/x" has an empty directory part, which stands for the root.
    if (dir.isEmpty()) dir = QStringLiteral("/");
    QString mine = m_folder;
    // Drops the trailing slash of the folder but keeps "/" itself, so "/tmp/" compares as "/tmp".
    if (mine.size() > 1 && mine.endsWith(QLatin1Char('/'))) mine.chop(1);
    if (dir != mine) return -1;
    name = pathOrName.mid(slash + 1);
  }
  return m_rowByName.value(name, -1);
}

QStringList ShellFileModel::allPaths() const {
  QStringList paths;
  paths.reserve(count());
  for (const ShellFileItem& item : m_items) paths << item.path;
  return paths;
}

// Checks run in a fixed order: row range, read-only, unchanged name (success without touching the
// disk), valid name, then the optional rename check, which is asked only for files.
bool ShellFileModel::renameItem(int row, const QString& newName, QString* error) {
  if (row < 0 || row >= count()) return false;
  ShellFileItem& item = m_items[size_t(row)];
  auto fail = [&](const QString& reason) {
    if (error) *error = renameFailureText(item.path, newName, reason, item.isFolder);
    return false;
  };
  if (m_readOnly) return fail(tr("Die Liste ist schreibgeschützt"));
  if (newName == item.name) return true;
  if (!safe_files::IsValidFileName(NativeFileName(newName).toStdString()))
    return fail(tr("Der Name ist kein gültiger Dateiname"));
  if (m_renameCheck && !item.isFolder) {
    const QString refusal = m_renameCheck(item.path, newName);
    if (!refusal.isEmpty()) {
      if (error) *error = refusal;
      return false;
    }
  }
  const QString target = m_folder + (m_folder.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + newName;
  // Files go to the rename handler when one is set; folders, or every entry when there is no
  // handler, are renamed on disk with a rename that never replaces an existing target, whose
  // nonzero result is an errno code turned into the reason text.
  if (m_renameHandler && !item.isFolder) {
    const QString failure = m_renameHandler(item.path, newName);
    if (!failure.isEmpty()) {
      if (error) *error = failure;
      return false;
    }
  } else if (const int rc = safe_files::RenameNoReplace(NativeFileName(item.path).toStdString(),
                                                        NativeFileName(target).toStdString())) {
    return fail(QString::fromStdString(safe_files::FileErrorText(rc)));
  }
  // The old path is copied before the item is overwritten, because the renamed signal needs both
  // paths.
  const QString oldPath = item.path;
  item.name = newName;
  item.path = target;
  // The name changed, so the map must be rebuilt; the row keeps its position even if the new name
  // sorts elsewhere.
  rebuildIndex();
  emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
  emit renamed(oldPath, target);
  return true;
}

int ShellFileModel::rowCount(const QModelIndex& parent) const {
  // A flat table: only the invisible root has children.
  return parent.isValid() ? 0 : count();
}

int ShellFileModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

const ShellFileModel::TypeInfo& ShellFileModel::typeOf(const ShellFileItem& item) const {
  // Cache key: "/" for folders, which no file name can contain, else the lower-cased text after
  // the last dot; a name without a dot uses the whole lower-cased name, e.g. "Makefile" gives
  // "makefile".
  const QString key = item.isFolder ? QStringLiteral("/") : item.name.section(QLatin1Char('.'), -1).toLower();
  auto it = m_types.find(key);
  if (it != m_types.end()) return it.value();
  TypeInfo info;
  // Folders use the directory MIME type; files are matched by extension only, so their content is
  // never read.
  static const QMimeDatabase db;
  const QMimeType mime = item.isFolder ? db.mimeTypeForName(QStringLiteral("inode/directory"))
                                       : db.mimeTypeForFile(item.name, QMimeDatabase::MatchExtension);
  info.comment = mime.comment();
  info.icon = QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName()));
  // Falls back from the theme icon to the generic theme icon and then to the style's file or
  // folder icon, and this last step only runs when an application object exists.
  if (info.icon.isNull() && qApp) {
    info.icon = QApplication::style()->standardIcon(item.isFolder ? QStyle::SP_DirIcon
                                                                 : QStyle::SP_FileIcon);
  }
  return m_types.insert(key, info).value();
}

QVariant ShellFileModel::data(const QModelIndex& index, int role) const {
  // Rows past the end give an empty value.
  if (!index.isValid() || index.row() >= count()) return {};
  const ShellFileItem& item = m_items[size_t(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      switch (index.column()) {
        case NameColumn:
          return item.displayName();
        // Rounding up: 0 bytes show "0 KB", 1 byte "1 KB", 1025 bytes "2 KB"; folders show
        // nothing.
        case SizeColumn:
          if (item.isFolder) return QString();
          // Whole kilobytes rounded up, as file managers on the other platform show them.
          return QStringLiteral("%1 KB").arg(QLocale().toString((item.size + 1023) / 1024));
        case TypeColumn:
          return typeOf(item).comment;
        case DateColumn:
          // The default locale: the user interface's language, not the desktop's.
          return QLocale().toString(item.lastWriteTime(), QLocale::ShortFormat);
      }
      return {};
    case Qt::EditRole:
      // Editing starts from the bare stored name, which is also what the NameColumn shows.
      return index.column() == NameColumn ? QVariant(item.name) : QVariant();
    case Qt::DecorationRole:
      return index.column() == NameColumn ? QVariant(typeOf(item).icon) : QVariant();
    case Qt::TextAlignmentRole:
      if (index.column() == SizeColumn) return int(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    case PathRole:
      return item.path;
    case IsFolderRole:
      return item.isFolder;
  }
  return {};
}

QVariant ShellFileModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Only horizontal display text is given; the column titles are in German.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case NameColumn:
      return tr("Name");
    case SizeColumn:
      return tr("Größe");
    case TypeColumn:
      return tr("Typ");
    case DateColumn:
      return tr("Geändert am");
  }
  return {};
}

Qt::ItemFlags ShellFileModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled |
                    Qt::ItemNeverHasChildren;
  // Every valid cell can be dragged, but only the name cell can be edited, and only while the
  // model is not read-only.
  if (!m_readOnly && index.column() == NameColumn) f |= Qt::ItemIsEditable;
  return f;
}

bool ShellFileModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole || index.column() != NameColumn) return false;
  QString message;
  // The path is taken before the rename, because a successful rename replaces it; on failure the
  // old path is still the current one.
  const QString oldPath = m_items[size_t(index.row())].path;
  if (renameItem(index.row(), value.toString(), &message)) return true;
  emit renameFailed(oldPath, message);
  return false;
}

// The column and order are stored, so refresh inserts new entries in this order.
void ShellFileModel::sort(int column, Qt::SortOrder order) {
  if (column < 0 || column >= ColumnCount) return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // Persistent indexes, such as the selection, are recorded by name before sorting and then
  // pointed at the row that name has afterwards, in the same column.
  const QModelIndexList before = persistentIndexList();
  QStringList names;
  names.reserve(before.size());
  for (const QModelIndex& i : before) names << m_items[size_t(i.row())].name;
  m_sortColumn = column;
  m_sortOrder = order;
  sortItems(m_items);
  rebuildIndex();
  QModelIndexList after;
  after.reserve(before.size());
  for (qsizetype i = 0; i < before.size(); ++i)
    after << index(m_rowByName.value(names[i]), before[i].column());
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

QStringList ShellFileModel::mimeTypes() const { return fileClipboardFormats(); }

// A selection holds one index per column, so each row is added once, in the order its first index
// appears.
QMimeData* ShellFileModel::mimeData(const QModelIndexList& indexes) const {
  QStringList paths;
  QSet<int> seen;
  for (const QModelIndex& i : indexes)
    if (i.isValid() && !seen.contains(i.row())) {
      seen.insert(i.row());
      paths << m_items[size_t(i.row())].path;
    }
  return makeFileClipboardData(paths, false);
}

// A read-only list offers only copying when dragged.
Qt::DropActions ShellFileModel::supportedDragActions() const {
  return m_readOnly ? Qt::CopyAction : (Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
}
