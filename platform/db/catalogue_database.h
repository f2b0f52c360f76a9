// One catalogue database file, the stand-in for the embedded database
// engine's database component: a logical name (the application uses
// "FOTODATA" for the current folder and "COPYDATA" while a record is carried
// to another folder), the file it stands for, and the connection to it.
//
// The file is an SQLite 3 database in rollback-journal mode: the journal
// exists only during a write and is deleted with its end, so no extra file
// stays in the photo folder. Our files carry our application id. A file, or
// the folder holding it, without the owner's write permission (or on a
// medium that refuses writing) is opened for reading only, also for root;
// ReadOnly then says so. A file that is not an SQLite database, or the
// database of another program, is reported by Connect and never written to:
// its header is read directly and its schema through an unlocked read-only
// connection that leaves no file beside it.
#pragma once

#include <QString>

#include <memory>
#include <vector>

struct sqlite3;
class CatalogueStatementCache;
class CatalogueTable;

class CatalogueDatabase {
 public:
  explicit CatalogueDatabase(const QString& databaseName = QString());
  ~CatalogueDatabase();
  CatalogueDatabase(const CatalogueDatabase&) = delete;
  CatalogueDatabase& operator=(const CatalogueDatabase&) = delete;

  // The logical name, such as "FOTODATA".
  const QString& DatabaseName() const { return databaseName_; }
  void SetDatabaseName(const QString& name) { databaseName_ = name; }

  // Full path of the database file; kept after Disconnect. Changing it while
  // connected raises CatalogueError.
  const QString& DatabaseFileName() const { return fileName_; }
  void SetDatabaseFileName(const QString& fileName);

  // Creates a new database file at DatabaseFileName holding the given
  // tables (their stored definitions) and leaves it disconnected. The file
  // is built under a temporary name in the same folder and linked into
  // place only when complete, so a crash leaves either no catalogue or a
  // whole one; an existing file is never replaced. Any failure (folder not
  // writable, file exists, disk full) raises CatalogueCreationError and
  // leaves no file behind.
  void CreateDatabase(const std::vector<const CatalogueTable*>& tables = {});

  // Opens the connection (CatalogueError when the file is missing, is no
  // SQLite database or cannot be opened). Connecting while connected does
  // nothing. Disconnect first closes every active table of this database.
  void Connect();
  void Disconnect();
  bool Connected() const { return connection_ != nullptr; }
  void SetConnected(bool connected) { connected ? Connect() : Disconnect(); }

  // True while connected for reading only.
  bool ReadOnly() const { return connected_read_only_; }
  // True while connected to a file of ours that was empty (0 bytes, as a
  // crash during an earlier creation leaves it) or held no table yet: its
  // tables are to be completed.
  bool Fresh() const { return fresh_; }

  // One transaction over several changes; tables' writes join it. Commit
  // or Rollback ends it; a transaction still open at Disconnect is rolled
  // back. Not nested.
  void StartTransaction();
  void Commit();
  void Rollback();
  bool InTransaction() const;

  // Whether path could be written under the catalogue's rule: the owner's
  // write bit is set on it and the system grants writing.
  static bool IsWritablePath(const QString& path);

  // The open connection, or null; for CatalogueTable.
  sqlite3* Connection() const { return connection_; }
  // The connection's kept statements; for CatalogueTable.
  CatalogueStatementCache& Statements() { return *statements_; }

 private:
  friend class CatalogueTable;
  void AddTable(CatalogueTable* table);
  void RemoveTable(CatalogueTable* table);

  QString databaseName_;
  QString fileName_;
  sqlite3* connection_ = nullptr;
  bool connected_read_only_ = false;
  bool fresh_ = false;
  std::vector<CatalogueTable*> tables_;
  std::unique_ptr<CatalogueStatementCache> statements_;
};
