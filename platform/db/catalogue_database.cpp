#include "platform/db/catalogue_database.h"

#include "base/safe_files.h"
#include "platform/db/catalogue_collation.h"
#include "platform/db/catalogue_error.h"
#include "platform/db/catalogue_statement.h"
#include "platform/db/catalogue_table.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "base/file_name_text.h"

namespace {

// Marks our own files; a database of another program keeps its own id.
constexpr int kApplicationId = 0x4E504C43;  // "NPLC"
constexpr int kBusyTimeoutMs = 5000;
// The table that makes an SQLite file without our id (written before the
// id was set) a catalogue.
const char* const kCatalogueTable = "FOTOS";

const char kSqliteMagic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                               'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};

QString systemError(int error) { return QString::fromStdString(safe_files::FileErrorText(error)); }

QString folderOf(const QString& fileName) { return QFileInfo(fileName).absolutePath(); }

QString quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

CatalogueError notACatalogue(const QString& fileName) {
  return CatalogueError(QStringLiteral("Die Datei %1 ist kein Katalog dieses Programms; sie bleibt "
                                       "unverändert.")
                            .arg(quoted(fileName)));
}

// What the first 100 bytes of the file say, read without SQLite, so that a
// file of another program is judged before anything could write to it.
struct FileHeader {
  qint64 size = 0;
  bool sqlite = false;
  bool wal = false;
  quint32 applicationId = 0;
};

quint32 bigEndian32(const unsigned char* p) {
  return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

FileHeader readHeader(const QString& fileName) {
  const QByteArray path = NativeFileName(fileName);
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    throw CatalogueError(QStringLiteral("Der Katalog %1 kann nicht geöffnet werden: %2")
                             .arg(quoted(fileName), systemError(errno)));
  }
  unsigned char header[100];
  ssize_t got = 0;
  while (got < ssize_t(sizeof header)) {
    const ssize_t n = ::read(fd, header + got, sizeof header - size_t(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += n;
  }
  ::close(fd);
  FileHeader h;
  h.size = got;
  if (got == ssize_t(sizeof header) && std::memcmp(header, kSqliteMagic, sizeof kSqliteMagic) == 0) {
    h.sqlite = true;
    h.wal = header[18] == 2 || header[19] == 2;
    h.applicationId = bigEndian32(header + 68);
  }
  return h;
}

// Whether the file holds the catalogue table, asked through a connection
// that neither locks nor writes anything (no journal, no -wal or -shm file).
bool holdsCatalogueTable(const QString& fileName) {
  const QByteArray uri = "file:" + NativeFileName(fileName).toPercentEncoding("/") + "?mode=ro&immutable=1";
  sqlite3* connection = nullptr;
  bool found = false;
  if (sqlite3_open_v2(uri.constData(), &connection, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                      nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(connection,
                           "SELECT 1 FROM sqlite_schema WHERE type='table' AND name=?1", -1,
                           &statement, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(statement, 1, kCatalogueTable, -1, SQLITE_STATIC);
      found = sqlite3_step(statement) == SQLITE_ROW;
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(connection);
  return found;
}

void syncFile(const QByteArray& path) {
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    (void)::fsync(fd);
    ::close(fd);
  }
}


}  // namespace

CatalogueDatabase::CatalogueDatabase(const QString& databaseName)
    : databaseName_(databaseName), statements_(std::make_unique<CatalogueStatementCache>()) {}

CatalogueDatabase::~CatalogueDatabase() {
  Disconnect();
  for (CatalogueTable* table : tables_) table->database_ = nullptr;
}

void CatalogueDatabase::SetDatabaseFileName(const QString& fileName) {
  if (fileName == fileName_) return;
  if (Connected()) {
    throw CatalogueError(QStringLiteral("Der Katalog %1 ist geöffnet; die Datenbank \"%2\" kann nicht zu %3 "
                                        "wechseln.")
                             .arg(quoted(fileName_), databaseName_, quoted(fileName)));
  }
  fileName_ = fileName;
}

bool CatalogueDatabase::IsWritablePath(const QString& path) {
  const QByteArray native = NativeFileName(path);
  struct stat info {};
  if (::stat(native.constData(), &info) != 0) return false;
  return (info.st_mode & S_IWUSR) != 0 && ::access(native.constData(), W_OK) == 0;
}

void CatalogueDatabase::CreateDatabase(const std::vector<const CatalogueTable*>& tables) {
  const auto refuse = [&](const QString& why) {
    throw CatalogueCreationError(
        QStringLiteral("Der Katalog %1 kann nicht angelegt werden: %2").arg(quoted(fileName_), why));
  };
  if (Connected()) refuse(QStringLiteral("er ist geöffnet"));
  if (fileName_.isEmpty()) {
    throw CatalogueCreationError(QStringLiteral("Ein Katalog ohne Dateinamen kann nicht angelegt werden"));
  }
  const QString folder = folderOf(fileName_);
  if (!IsWritablePath(folder)) refuse(QStringLiteral("der Ordner ist schreibgeschützt"));
  const QByteArray target = NativeFileName(fileName_);
  struct stat existing {};
  if (::lstat(target.constData(), &existing) == 0) refuse(systemError(EEXIST));

  // The temporary name of our other half-written files, so that a leftover
  // of a crash is cleaned up like theirs.
  QByteArray temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = QByteArray::fromStdString(safe_files::TemporaryNameFor(
        NativeFileName(folder).toStdString(), NativeFileName(QFileInfo(fileName_).fileName()).toStdString()));
    fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) refuse(systemError(errno));
  }
  if (fd < 0) refuse(systemError(EEXIST));
  ::close(fd);

  QString failure;
  sqlite3* connection = nullptr;
  int rc = sqlite3_open_v2(temp.constData(), &connection,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_EXRESCODE, nullptr);
  if (rc == SQLITE_OK) {
    // No journal while nobody can see the file yet: a failure throws it away.
    QString sql = QStringLiteral("PRAGMA journal_mode=OFF; BEGIN; PRAGMA application_id=%1; "
                                 "PRAGMA user_version=%2;")
                      .arg(kApplicationId)
                      .arg(CatalogueKeyVersion());
    try {
      for (const CatalogueTable* table : tables) sql += table->SchemaSql();
    } catch (const CatalogueError& e) {
      failure = e.Message();
    }
    sql += QStringLiteral(" COMMIT;");
    if (failure.isEmpty()) rc = sqlite3_exec(connection, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
  }
  if (rc != SQLITE_OK && failure.isEmpty()) {
    // The code of the statement that failed, as every other catalogue error says it.
    failure = CatalogueEngineReason(connection ? sqlite3_extended_errcode(connection) : rc);
  }
  if (sqlite3_close(connection) != SQLITE_OK && failure.isEmpty()) {
    failure = QStringLiteral("die neue Datei kann nicht geschlossen werden");
  }
  int error = 0;
  if (failure.isEmpty()) {
    syncFile(temp);
    error = safe_files::RenameNoReplace(temp.toStdString(), target.toStdString());
    if (error) failure = systemError(error);
  }
  if (!failure.isEmpty()) {
    ::unlink(temp.constData());  // our own temporary file, never a user's
    refuse(failure);
  }
  safe_files::SyncFolder(NativeFileName(folder).toStdString());
}

void CatalogueDatabase::Connect() {
  if (Connected()) return;
  if (fileName_.isEmpty()) {
    throw CatalogueError(
        QStringLiteral("Die Datenbank \"%1\" hat keinen Katalog-Dateinamen").arg(databaseName_));
  }
  // By its bytes: QFileInfo finds nothing in a folder whose name is no UTF-8.
  struct stat info {};
  if (::stat(NativeFileName(fileName_).constData(), &info) != 0) {
    throw CatalogueError(QStringLiteral("Den Katalog %1 gibt es nicht").arg(quoted(fileName_)));
  }
  if (!S_ISREG(info.st_mode)) throw notACatalogue(fileName_);

  // Judged before any write: an empty file (what a crash during an earlier
  // creation left) or one with our id is ours; an SQLite file without an id
  // is ours when it holds the catalogue table; anything else is left alone.
  const FileHeader header = readHeader(fileName_);
  const bool empty = header.size == 0;
  if (!empty && !header.sqlite) throw notACatalogue(fileName_);
  const bool marked = header.applicationId == quint32(kApplicationId);
  if (!empty && !marked && (header.applicationId != 0 || !holdsCatalogueTable(fileName_))) {
    throw notACatalogue(fileName_);
  }

  // Writing needs the folder too: the rollback journal is made beside the file.
  const bool writable = IsWritablePath(fileName_) && IsWritablePath(folderOf(fileName_));
  const int flags = (writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) |
                    SQLITE_OPEN_EXRESCODE;
  sqlite3* connection = nullptr;
  const int rc = sqlite3_open_v2(NativeFileName(fileName_).constData(), &connection, flags,
                                 nullptr);
  const QString what = QStringLiteral("Der Katalog %1 kann nicht gelesen werden").arg(quoted(fileName_));
  bool fresh = empty;
  try {
    if (rc != SQLITE_OK) ThrowCatalogueEngineError(connection, rc, what);
    if (!RegisterCatalogueCollation(connection)) {
      ThrowCatalogueEngineError(connection, sqlite3_errcode(connection), what);
    }
    sqlite3_busy_timeout(connection, kBusyTimeoutMs);
    // Room for the pages a scan of a big folder changes in one transaction:
    // a smaller cache spills them early and keeps the file locked for readers.
    ExecCatalogueSql(connection, QStringLiteral("PRAGMA cache_size=-16384"), what);
    {
      // Reading the schema is where SQLite finds out whether it is a database.
      CatalogueStatement probe(
          connection, QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type='table'"), what);
      probe.Step();
      if (probe.Int64(0) == 0) fresh = true;
    }
    if (writable) {
      if (header.wal) {
        // A file left in WAL mode would leave -wal and -shm files beside it.
        CatalogueStatement journal(connection, QStringLiteral("PRAGMA journal_mode=DELETE"), what);
        journal.Step();
      }
      if (!marked) {
        ExecCatalogueSql(connection,
                         QStringLiteral("PRAGMA application_id=%1").arg(kApplicationId), what);
      }
      // A journal still beside the file after the read above held nothing
      // to roll back (SQLite rolls back a hot one itself): a kill left it
      // empty or zeroed, and it would stay until the next write. One write
      // under SQLite's own lock lets SQLite remove it; when another writer
      // holds the file, the journal is its own and stays.
      struct stat journal {};
      if (::stat(NativeFileName(fileName_ + QStringLiteral("-journal")).constData(), &journal) == 0 &&
          S_ISREG(journal.st_mode)) {
        const QByteArray sql = QStringLiteral("BEGIN IMMEDIATE; PRAGMA application_id=%1; COMMIT;")
                                   .arg(kApplicationId)
                                   .toUtf8();
        // Without waiting: a writer at work keeps its journal, and this open
        // must not wait for its transaction to end.
        sqlite3_busy_timeout(connection, 0);
        if (sqlite3_exec(connection, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
          sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_busy_timeout(connection, kBusyTimeoutMs);
      }
    }
  } catch (...) {
    sqlite3_close(connection);
    throw;
  }
  connection_ = connection;
  connected_read_only_ = !writable || sqlite3_db_readonly(connection, "main") == 1;
  fresh_ = fresh;
}

void CatalogueDatabase::StartTransaction() {
  if (!connection_) {
    throw CatalogueError(QStringLiteral("Der Katalog %1 ist nicht geöffnet").arg(quoted(fileName_)));
  }
  ExecCatalogueSql(connection_, QStringLiteral("BEGIN IMMEDIATE"),
                   QStringLiteral("Der Katalog %1 kann nicht geändert werden").arg(quoted(fileName_)));
}

void CatalogueDatabase::Commit() {
  if (!InTransaction()) return;
  try {
    ExecCatalogueSql(connection_, QStringLiteral("COMMIT"),
                     QStringLiteral("Der Katalog %1 kann nicht geschrieben werden").arg(quoted(fileName_)));
  } catch (...) {
    Rollback();
    throw;
  }
}

void CatalogueDatabase::Rollback() {
  if (InTransaction()) sqlite3_exec(connection_, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool CatalogueDatabase::InTransaction() const {
  return connection_ && !sqlite3_get_autocommit(connection_);
}

void CatalogueDatabase::Disconnect() {
  if (!connection_) return;
  for (CatalogueTable* table : tables_) {
    if (table->Active()) table->Close();
  }
  Rollback();
  statements_->Clear();
  sqlite3_close_v2(connection_);
  connection_ = nullptr;
  connected_read_only_ = false;
  fresh_ = false;
}

void CatalogueDatabase::AddTable(CatalogueTable* table) {
  if (std::find(tables_.begin(), tables_.end(), table) == tables_.end()) tables_.push_back(table);
}

void CatalogueDatabase::RemoveTable(CatalogueTable* table) {
  tables_.erase(std::remove(tables_.begin(), tables_.end(), table), tables_.end());
}
