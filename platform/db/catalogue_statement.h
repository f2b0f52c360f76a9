// Internal to the catalogue layer: one prepared SQLite statement with the
// layer's error reporting. Not for use outside platform/db.
#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;

// The engine's result code as the reason a user reads, in German, after
// what was being done.
QString CatalogueEngineReason(int code);

// Raises the connection's last error as a CatalogueError (a
// CatalogueKeyViolation for a unique-index refusal) naming what was done.
[[noreturn]] void ThrowCatalogueEngineError(sqlite3* connection, int code, const QString& what);

// The prepared statements of one connection, kept by their SQL, so that the
// lookups and writes a scan repeats for thousands of records are parsed once.
// Cleared before the connection closes.
class CatalogueStatementCache {
 public:
  CatalogueStatementCache() = default;
  ~CatalogueStatementCache() { Clear(); }
  CatalogueStatementCache(const CatalogueStatementCache&) = delete;
  CatalogueStatementCache& operator=(const CatalogueStatementCache&) = delete;
  void Clear();

 private:
  friend class CatalogueStatement;
  QHash<QString, sqlite3_stmt*> statements_;
};

class CatalogueStatement {
 public:
  CatalogueStatement(sqlite3* connection, const QString& sql, const QString& what);
  // The statement of cache for sql, prepared when it holds none; it goes
  // back there, reset, at the end.
  CatalogueStatement(CatalogueStatementCache& cache, sqlite3* connection, const QString& sql,
                     const QString& what);
  ~CatalogueStatement();
  CatalogueStatement(const CatalogueStatement&) = delete;
  CatalogueStatement& operator=(const CatalogueStatement&) = delete;

  // Binds a QString as text (a file name that is no UTF-8, see
  // file_name_text.h, as the blob of its bytes), a QByteArray as blob, a
  // double as real and an integer as integer.
  void Bind(int index, const QVariant& value);
  // True for a row, false when done; an engine error raises.
  bool Step();
  // Ready to run again with new bindings.
  void Reset();

  qint64 Int64(int column) const;
  double Real(int column) const;
  // Text as UTF-8; a blob as the file name of its bytes.
  QString Text(int column) const;

 private:
  void prepare(const QString& sql, unsigned flags);

  sqlite3* connection_;
  sqlite3_stmt* statement_ = nullptr;
  QString what_;
  CatalogueStatementCache* cache_ = nullptr;
  QString sql_;
};

// Runs SQL without results (several statements allowed).
void ExecCatalogueSql(sqlite3* connection, const QString& sql, const QString& what);

// "name" with inner quotes doubled, for identifiers in generated SQL.
QString QuoteSqlIdentifier(const QString& name);
