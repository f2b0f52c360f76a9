#include "catalogue_database.h"

#include "catalogue_collation.h"
#include "catalogue_error.h"
#include "catalogue_statement.h"
#include "catalogue_table.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Marks our own files; a database of another program keeps its own id.
constexpr int kApplicationId = 0x4E504C43;  // "NPLC"
constexpr int kBusyTimeoutMs = 5000;

// The key order rests on Qt's Unicode tables; the file remembers which ones
// built its indexes, so that a newer table set re-sorts them once.
int collationVersion() { return 1000 + int(QChar::currentUnicodeVersion()); }
const char kSqliteMagic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                               'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString folderOf(const QString& fileName) { return QFileInfo(fileName).absolutePath(); }

// Reads the start of the file and says whether it can be an SQLite database.
// An empty file counts as one (SQLite treats it as an empty database).
void checkIsSqliteFile(const QString& fileName) {
  const QByteArray path = QFile::encodeName(fileName);
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    throw CatalogueError(QStringLiteral("Cannot open catalogue file \"%1\": %2")
                             .arg(fileName, systemError(errno)));
  }
  char header[16];
  ssize_t got = 0;
  while (got < ssize_t(sizeof header)) {
    const ssize_t n = ::read(fd, header + got, sizeof header - size_t(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += n;
  }
  ::close(fd);
  if (got == 0) return;
  if (got < ssize_t(sizeof header) || std::memcmp(header, kSqliteMagic, sizeof header) != 0) {
    throw CatalogueError(
        QStringLiteral("\"%1\" is not a catalogue database; the file is left unchanged")
            .arg(fileName));
  }
}

int pragmaValue(sqlite3* connection, const char* name, const QString& what) {
  CatalogueStatement s(connection, QStringLiteral("PRAGMA %1").arg(QLatin1String(name)), what);
  return s.Step() ? int(s.Int64(0)) : 0;
}

// Only our own files are touched: a database of another program keeps its
// header as it is.
void reindexWhenTablesChanged(sqlite3* connection, const QString& what) {
  if (pragmaValue(connection, "application_id", what) != kApplicationId) return;
  if (pragmaValue(connection, "user_version", what) == collationVersion()) return;
  try {
    ExecCatalogueSql(connection,
                     QStringLiteral("BEGIN; REINDEX %1; PRAGMA user_version=%2; COMMIT;")
                         .arg(QLatin1String(CatalogueCollationName))
                         .arg(collationVersion()),
                     what);
  } catch (...) {
    if (!sqlite3_get_autocommit(connection)) {
      sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    throw;
  }
}

}  // namespace

CatalogueDatabase::CatalogueDatabase(const QString& databaseName)
    : databaseName_(databaseName) {}

CatalogueDatabase::~CatalogueDatabase() {
  Disconnect();
  for (CatalogueTable* table : tables_) table->database_ = nullptr;
}

void CatalogueDatabase::SetDatabaseFileName(const QString& fileName) {
  if (fileName == fileName_) return;
  if (Connected()) {
    throw CatalogueError(QStringLiteral("Cannot change the file of database \"%1\" while it is "
                                        "connected")
                             .arg(databaseName_));
  }
  fileName_ = fileName;
}

bool CatalogueDatabase::IsWritablePath(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  struct stat info {};
  if (::stat(native.constData(), &info) != 0) return false;
  return (info.st_mode & S_IWUSR) != 0 && ::access(native.constData(), W_OK) == 0;
}

void CatalogueDatabase::CreateDatabase() {
  if (Connected()) {
    throw CatalogueCreationError(
        QStringLiteral("Cannot create \"%1\": the database is connected").arg(fileName_));
  }
  if (fileName_.isEmpty()) {
    throw CatalogueCreationError(QStringLiteral("Cannot create a catalogue without a file name"));
  }
  if (!IsWritablePath(folderOf(fileName_))) {
    throw CatalogueCreationError(
        QStringLiteral("Cannot create \"%1\": the folder is not writable").arg(fileName_));
  }
  // The exclusive create is what guarantees that no existing file is taken.
  const QByteArray path = QFile::encodeName(fileName_);
  const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    throw CatalogueCreationError(
        QStringLiteral("Cannot create \"%1\": %2").arg(fileName_, systemError(errno)));
  }
  ::close(fd);

  sqlite3* connection = nullptr;
  int rc = sqlite3_open_v2(path.constData(), &connection,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_EXRESCODE, nullptr);
  QString failure;
  if (rc == SQLITE_OK) {
    const QByteArray sql = QStringLiteral("PRAGMA journal_mode=DELETE; PRAGMA application_id=%1; "
                                          "PRAGMA user_version=%2;")
                               .arg(kApplicationId)
                               .arg(collationVersion())
                               .toUtf8();
    rc = sqlite3_exec(connection, sql.constData(), nullptr, nullptr, nullptr);
  }
  if (rc != SQLITE_OK) {
    failure = connection ? QString::fromUtf8(sqlite3_errmsg(connection))
                         : QString::fromUtf8(sqlite3_errstr(rc));
  }
  if (sqlite3_close(connection) != SQLITE_OK && failure.isEmpty()) {
    failure = QStringLiteral("cannot close the new file");
  }
  if (!failure.isEmpty()) {
    ::unlink(path.constData());  // our own new file, never a user's
    ::unlink((path + "-journal").constData());
    throw CatalogueCreationError(
        QStringLiteral("Cannot create \"%1\": %2").arg(fileName_, failure));
  }
}

void CatalogueDatabase::Connect() {
  if (Connected()) return;
  if (fileName_.isEmpty()) {
    throw CatalogueError(
        QStringLiteral("Database \"%1\" has no catalogue file name").arg(databaseName_));
  }
  const QFileInfo info(fileName_);
  if (!info.exists()) {
    throw CatalogueError(QStringLiteral("Catalogue file \"%1\" does not exist").arg(fileName_));
  }
  if (!info.isFile()) {
    throw CatalogueError(QStringLiteral("\"%1\" is not a catalogue file").arg(fileName_));
  }
  checkIsSqliteFile(fileName_);

  // Writing needs the folder too: the rollback journal is made beside the file.
  const bool writable = IsWritablePath(fileName_) && IsWritablePath(folderOf(fileName_));
  const int flags = (writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) |
                    SQLITE_OPEN_EXRESCODE;
  sqlite3* connection = nullptr;
  const int rc = sqlite3_open_v2(QFile::encodeName(fileName_).constData(), &connection, flags,
                                 nullptr);
  try {
    if (rc != SQLITE_OK) {
      ThrowCatalogueEngineError(connection, rc,
                                QStringLiteral("Cannot open catalogue \"%1\"").arg(fileName_));
    }
    if (!RegisterCatalogueCollation(connection)) {
      ThrowCatalogueEngineError(connection, sqlite3_errcode(connection),
                                QStringLiteral("Cannot open catalogue \"%1\"").arg(fileName_));
    }
    sqlite3_busy_timeout(connection, kBusyTimeoutMs);
    // Reading the schema is where SQLite finds out whether it is a database.
    const QString what = QStringLiteral("Cannot read catalogue \"%1\"").arg(fileName_);
    {
      CatalogueStatement probe(connection, QStringLiteral("SELECT count(*) FROM sqlite_schema"),
                               what);
      probe.Step();
    }
    if (writable) {
      {
        // A file left in WAL mode would leave -wal and -shm files beside it.
        CatalogueStatement journal(connection, QStringLiteral("PRAGMA journal_mode=DELETE"),
                                   what);
        journal.Step();
      }
      reindexWhenTablesChanged(connection, what);
    }
  } catch (...) {
    sqlite3_close(connection);
    throw;
  }
  connection_ = connection;
  connected_read_only_ = !writable || sqlite3_db_readonly(connection, "main") == 1;
}

void CatalogueDatabase::Disconnect() {
  if (!connection_) return;
  for (CatalogueTable* table : tables_) {
    if (table->Active()) table->Close();
  }
  sqlite3_close_v2(connection_);
  connection_ = nullptr;
  connected_read_only_ = false;
}

void CatalogueDatabase::AddTable(CatalogueTable* table) {
  if (std::find(tables_.begin(), tables_.end(), table) == tables_.end()) tables_.push_back(table);
}

void CatalogueDatabase::RemoveTable(CatalogueTable* table) {
  tables_.erase(std::remove(tables_.begin(), tables_.end(), table), tables_.end());
}
