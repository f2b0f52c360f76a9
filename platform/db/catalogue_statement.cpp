/*
 * Wraps the SQLite C interface for the catalogue layer. Engine result codes become German reasons
 * and are thrown as CatalogueError, or as CatalogueKeyViolation for a unique or primary-key
 * refusal. A CatalogueStatement prepares one statement, either on its own, in which case it is
 * finalized at the end, or taken from a connection's CatalogueStatementCache, in which case its
 * destructor puts it back reset and unbound. Bind maps QVariant types to SQLite types and stores
 * text that is no UTF-8 as a blob of native file-name bytes. Text turns such a blob back through
 * FileNameText. ExecCatalogueSql and QuoteSqlIdentifier serve generated schema SQL.
 */
#include "platform/db/catalogue_statement.h"

#include "platform/db/catalogue_error.h"

#include "base/file_name_text.h"

#include <sqlite3.h>

QString CatalogueEngineReason(int code) {
  // Switches on the primary code in the low byte, so an extended code such as
  // SQLITE_CONSTRAINT_UNIQUE lands in its family's case; the full code is still used inside a case
  // and in the fallback text.
  switch (code & 0xFF) {
    case SQLITE_FULL: return QStringLiteral("Der Datenträger ist voll");
    case SQLITE_READONLY: return QStringLiteral("Der Katalog ist schreibgeschützt");
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return QStringLiteral("Der Katalog wird von einem anderen Programm benutzt");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT: return QStringLiteral("Die Datei ist beschädigt oder kein Katalog");
    case SQLITE_CANTOPEN: return QStringLiteral("Die Datei kann nicht geöffnet werden");
    case SQLITE_PERM:
    case SQLITE_AUTH: return QStringLiteral("Zugriff verweigert");
    case SQLITE_IOERR: return QStringLiteral("Lese- oder Schreibfehler");
    case SQLITE_NOMEM: return QStringLiteral("Nicht genug Arbeitsspeicher");
    case SQLITE_NOLFS: return QStringLiteral("Die Datei ist für dieses System zu groß");
    case SQLITE_TOOBIG: return QStringLiteral("Der Eintrag ist zu groß");
    case SQLITE_CONSTRAINT:
      // Only here is the full extended code compared: a plain SQLITE_CONSTRAINT, or a CHECK or NOT
      // NULL refusal, gives the general refusal text.
      return (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY)
                 ? QStringLiteral("Einen Eintrag dieses Namens gibt es schon")
                 : QStringLiteral("Der Katalog hat die Änderung abgelehnt");
    case SQLITE_INTERRUPT:
    case SQLITE_ABORT: return QStringLiteral("Der Vorgang wurde abgebrochen");
    case SQLITE_PROTOCOL: return QStringLiteral("Die Sperre des Katalogs ist gestört");
    case SQLITE_SCHEMA: return QStringLiteral("Der Aufbau des Katalogs hat sich während des Zugriffs geändert");
    case SQLITE_MISMATCH:
    case SQLITE_RANGE: return QStringLiteral("Ein Wert passt nicht zum Feld des Katalogs");
    default: break;
  }
  // What is left comes from this program's own statements, never from the
  // user's data; the number tells the engine's reason.
  return QStringLiteral("Interner Fehler der Katalog-Datenbank (Code %1)").arg(code);
}

void ThrowCatalogueEngineError(sqlite3* connection, int code, const QString& what) {
  (void)connection;  // the code says it all; the engine's own text is English
  const QString detail = CatalogueEngineReason(code);
  const QString message = QStringLiteral("%1: %2").arg(what, detail);
  // Matches the extended codes exactly, so a caller must pass the extended code (Step and
  // ExecCatalogueSql read sqlite3_extended_errcode) for a key refusal to become a
  // CatalogueKeyViolation; a bare SQLITE_CONSTRAINT stays a plain CatalogueError.
  if (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY) {
    throw CatalogueKeyViolation(message);
  }
  throw CatalogueError(message);
}

void CatalogueStatementCache::Clear() {
  // Each cached statement is finalized here, before the connection closes, since sqlite3_close
  // refuses a connection that still has prepared statements.
  for (sqlite3_stmt* statement : std::as_const(statements_)) sqlite3_finalize(statement);
  statements_.clear();
}

CatalogueStatement::CatalogueStatement(sqlite3* connection, const QString& sql,
                                       const QString& what)
    : connection_(connection), what_(what) {
  prepare(sql, 0);
}

CatalogueStatement::CatalogueStatement(CatalogueStatementCache& cache, sqlite3* connection,
                                       const QString& sql, const QString& what)
    : connection_(connection), what_(what), cache_(&cache), sql_(sql) {
  // take removes the statement from the cache, so two live CatalogueStatement objects with the
  // same SQL never share one handle; the second one prepares its own.
  statement_ = cache.statements_.take(sql);
  // SQLITE_PREPARE_PERSISTENT tells SQLite that the statement will be kept and reused many times.
  if (!statement_) prepare(sql, SQLITE_PREPARE_PERSISTENT);
}

void CatalogueStatement::prepare(const QString& sql, unsigned flags) {
  const QByteArray text = sql.toUtf8();
  const int rc = sqlite3_prepare_v3(connection_, text.constData(), int(text.size()), flags,
                                    &statement_, nullptr);
  if (rc != SQLITE_OK) {
    // The handle is finalized and cleared before raising, so no half-prepared statement is left
    // behind.
    sqlite3_finalize(statement_);
    statement_ = nullptr;
    ThrowCatalogueEngineError(connection_, rc, what_);
  }
}

CatalogueStatement::~CatalogueStatement() {
  // A cached statement goes back only when the cache holds none for the same SQL yet; a second
  // copy, or a statement made without a cache, is finalized instead. Finalizing a null handle does
  // nothing.
  if (cache_ && statement_ && !cache_->statements_.contains(sql_)) {
    // Reset, a statement holds no lock on the file.
    sqlite3_reset(statement_);
    // Bindings are cleared so that no value from this run reaches the next user of the cached
    // statement; unbound parameters read as NULL.
    sqlite3_clear_bindings(statement_);
    cache_->statements_.insert(sql_, statement_);
    return;
  }
  sqlite3_finalize(statement_);
}

void CatalogueStatement::Bind(int index, const QVariant& value) {
  int rc = SQLITE_OK;
  // Dispatches on the stored type. Double, Int, LongLong and QByteArray have their own SQLite
  // types; every other type, including an invalid QVariant, goes through toString.
  switch (value.typeId()) {
    case QMetaType::Double:
      rc = sqlite3_bind_double(statement_, index, value.toDouble());
      break;
    case QMetaType::Int:
    case QMetaType::LongLong:
      rc = sqlite3_bind_int64(statement_, index, value.toLongLong());
      break;
    case QMetaType::QByteArray: {
      const QByteArray bytes = value.toByteArray();
      rc = sqlite3_bind_blob(statement_, index, bytes.constData(), int(bytes.size()),
                             SQLITE_TRANSIENT);
      break;
    }
    default: {
      // A file name that is no UTF-8 goes in as the blob of its bytes; any
      // other text as UTF-8 text, as it always did.
      const QString text = value.toString();
      // HasStrayBytes and NativeFileName come from file_name_text.h; Text reads such a blob back
      // through FileNameText.
      if (HasStrayBytes(text)) {
        const QByteArray bytes = NativeFileName(text);
        rc = sqlite3_bind_blob(statement_, index, bytes.constData(), int(bytes.size()),
                               SQLITE_TRANSIENT);
      } else {
        const QByteArray utf8 = text.toUtf8();
        rc = sqlite3_bind_text(statement_, index, utf8.constData(), int(utf8.size()),
                               SQLITE_TRANSIENT);
      }
    }
  }
  if (rc != SQLITE_OK) ThrowCatalogueEngineError(connection_, rc, what_);
}

bool CatalogueStatement::Step() {
  const int rc = sqlite3_step(statement_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // The extended code of the failed step: the statement's own, since
  // sqlite3_extended_errcode already holds it after sqlite3_step.
  ThrowCatalogueEngineError(connection_, sqlite3_extended_errcode(connection_), what_);
}

void CatalogueStatement::Reset() {
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

qint64 CatalogueStatement::Int64(int column) const {
  return sqlite3_column_int64(statement_, column);
}

double CatalogueStatement::Real(int column) const {
  return sqlite3_column_double(statement_, column);
}

QString CatalogueStatement::Text(int column) const {
  // A blob is read as file-name bytes, the counterpart of Bind's blob case. A zero-length blob
  // gives a null pointer, hence the size guard.
  if (sqlite3_column_type(statement_, column) == SQLITE_BLOB) {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_, column));
    return FileNameText(QByteArray(bytes, bytes ? sqlite3_column_bytes(statement_, column) : 0));
  }
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  // A NULL column gives a null pointer and so an empty QString.
  return text ? QString::fromUtf8(text, sqlite3_column_bytes(statement_, column)) : QString();
}

void ExecCatalogueSql(sqlite3* connection, const QString& sql, const QString& what) {
  // sqlite3_exec runs each statement of the string in turn, as schema scripts of several CREATE
  // and ALTER statements need. On failure, the connection's extended code is raised.
  const int rc = sqlite3_exec(connection, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) ThrowCatalogueEngineError(connection, sqlite3_extended_errcode(connection), what);
}

QString QuoteSqlIdentifier(const QString& name) {
  QString quoted = name;
  // Doubling each inner quote is SQL's escape: a"b becomes "a""b".
  quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}
