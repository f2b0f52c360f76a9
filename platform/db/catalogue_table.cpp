/*
 * Provides a cursor over one catalogue table in SQLite. CatalogueTable keeps a current row, a
 * pending copy while editing or inserting, and its state, and CatalogueField reads and writes one
 * column through it. Each move runs a one-row query ordered by the chosen index's key expression:
 * rowid, the field, a BLOB key column of CatalogueSortKey values, or the field under the catalogue
 * collation. Open checks the columns, upgrades keys on writable files and calls First. Moves and
 * writes first post or cancel a pending edit through checkBrowseMode, and writes fill the key
 * columns beside their fields.
 */
#include "platform/db/catalogue_table.h"

#include "platform/db/catalogue_collation.h"
#include "platform/db/catalogue_date.h"
#include "platform/db/catalogue_statement.h"

#include <sqlite3.h>

#include <cmath>

namespace {

// The table a CatalogueTable names until SetTableName changes it.
const QString kDefaultTableName = QStringLiteral("FOTOS");

qsizetype characterCount(const QString& text) {
  qsizetype count = 0;
  // Counts code points: only the low half of a surrogate pair is skipped, so each pair counts
  // once. This matches SQLite's length() of text, which the column CHECK uses.
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (!text.at(i).isLowSurrogate()) ++count;
  }
  return count;
}

QString sqlIndexName(const QString& table, const QString& index) {
  // Index names carry the table as prefix: table FOTOS and index Filename give "FOTOS_Filename",
  // so indexes of several tables in one file keep distinct names.
  return QuoteSqlIdentifier(table + QLatin1Char('_') + index);
}

// The column that holds a letter-case-blind index's keys.
QString keyColumnName(const QString& field) { return field + QStringLiteral("Key"); }

bool foldedField(const std::vector<CatalogueIndexDef>& indexes, const QString& field) {
  for (const CatalogueIndexDef& index : indexes) {
    // True when any case-insensitive index names the field, compared case-blind. Such a text field
    // gets a BLOB key column beside it.
    if (index.CaseInsensitive && index.Field.compare(field, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

// The statements that make table with its key columns and, when asked, its
// indexes.
QString schemaSql(const QString& table, const QString& indexTable,
                  const std::vector<CatalogueFieldDef>& fields,
                  const std::vector<CatalogueIndexDef>& indexes, bool withIndexes,
                  const QString& action) {
  QStringList columns;
  QStringList keyColumns;
  for (const CatalogueFieldDef& def : fields) {
    const QString name = QuoteSqlIdentifier(def.Name);
    // Dates are REAL catalogue dates where 0 means not set, so they get no length check.
    if (def.DataType == CatalogueFieldType::DateTime) {
      columns << name + QStringLiteral(" REAL NOT NULL DEFAULT 0");
      continue;
    }
    QString column = name + QStringLiteral(" TEXT NOT NULL DEFAULT ''");
    if (def.Size > 0) {
      // For Filename, Size 256 gives CHECK (length("Filename") <= 256), the same limit that
      // SetAsString and AppendRows test before writing.
      column += QStringLiteral(" CHECK (length(%1) <= %2)").arg(name).arg(def.Size);
    }
    columns << column;
    if (foldedField(indexes, def.Name)) {
      keyColumns << QuoteSqlIdentifier(keyColumnName(def.Name)) + QStringLiteral(" BLOB NOT NULL");
    }
  }
  // Key columns always come after all fields. For the default schema the list ends in
  // "Description" TEXT ..., "FilenameKey" BLOB NOT NULL. The leading space lets callers join this
  // text to other SQL.
  QString sql = QStringLiteral(" CREATE TABLE %1 (%2);")
                    .arg(QuoteSqlIdentifier(table), (columns + keyColumns).join(QStringLiteral(", ")));
  if (!withIndexes) return sql;
  for (const CatalogueIndexDef& index : indexes) {
    QString field;
    for (const CatalogueFieldDef& def : fields) {
      // The last case-blind match wins, and its declared spelling goes into the SQL.
      if (def.Name.compare(index.Field, Qt::CaseInsensitive) == 0) field = def.Name;
    }
    if (field.isEmpty()) {
      throw CatalogueError(
          QStringLiteral("%1: Der Index \"%2\" nennt kein Feld.").arg(action, index.Name));
    }
    // A case-insensitive index is built on the key column, not on the text, so a unique one
    // refuses two names with the same CatalogueSortKey. indexTable gives the index name's prefix.
    sql += QStringLiteral(" CREATE %1INDEX %2 ON %3 (%4);")
               .arg(index.Unique ? QStringLiteral("UNIQUE ") : QString(),
                    sqlIndexName(indexTable, index.Name), QuoteSqlIdentifier(table),
                    QuoteSqlIdentifier(index.CaseInsensitive ? keyColumnName(field) : field));
  }
  return sql;
}

// Runs sql all or nothing, also inside a transaction that is running.
void execAtomically(sqlite3* c, const QString& sql, const QString& action) {
  try {
    // A savepoint, unlike BEGIN, also nests in a transaction that is already running; RELEASE
    // commits only when no outer transaction is open.
    ExecCatalogueSql(c, QStringLiteral("SAVEPOINT npl_schema; ") + sql +
                            QStringLiteral(" RELEASE npl_schema;"),
                     action);
  } catch (...) {
    // ROLLBACK TO undoes everything since the savepoint but keeps it open, so RELEASE must drop it
    // too. Its result is ignored, so the first error is the one rethrown.
    sqlite3_exec(c, "ROLLBACK TO npl_schema; RELEASE npl_schema;", nullptr, nullptr, nullptr);
    throw;
  }
}

}  // namespace

std::vector<CatalogueFieldDef> FotosFieldDefs() {
  // The default fields: two texts of at most 256 characters and one date.
  return {{QStringLiteral("Filename"), CatalogueFieldType::String, 256},
          {QStringLiteral("DateTime"), CatalogueFieldType::DateTime, 0},
          {QStringLiteral("Description"), CatalogueFieldType::String, 256}};
}

std::vector<CatalogueIndexDef> FotosIndexDefs() {
  // The one index of the default schema, named after and built on the Filename field.
  return {{QStringLiteral("Filename"), QStringLiteral("Filename"), true, true}};
}

// --- CatalogueField ----------------------------------------------------------

const QVariant& CatalogueField::value() const {
  const CatalogueTable& t = *table_;
  t.checkActive();
  // While editing or inserting, fields read the pending copy, so a value just set is read back
  // before Post.
  if (t.state_ == CatalogueTableState::Edit || t.state_ == CatalogueTableState::Insert) {
    return t.pending_.values[size_t(index_)];
  }
  // Without a current row, as on an empty table, every field reads as an invalid QVariant:
  // AsString gives an empty string and AsDateTime gives 0.
  static const QVariant none;
  return t.hasCurrent_ ? t.current_.values[size_t(index_)] : none;
}

QString CatalogueField::AsString() const {
  const QVariant& v = value();
  if (def_.DataType == CatalogueFieldType::DateTime) {
    return v.isValid() ? CatalogueDateText(v.toDouble()) : QString();
  }
  return v.toString();
}

void CatalogueField::SetAsString(const QString& value) {
  if (def_.DataType != CatalogueFieldType::String) {
    throw CatalogueError(table_->what(
        QStringLiteral("Das Feld \"%1\" enthält ein Datum und nimmt keinen Text auf:").arg(def_.Name)));
  }
  // The length is checked in characters before storing, so an over-long text never enters the
  // pending record.
  if (def_.Size > 0 && characterCount(value) > def_.Size) {
    throw CatalogueError(table_->what(QStringLiteral("Der Text für das Feld \"%1\" ist länger als %2 Zeichen:")
                                          .arg(def_.Name, QString::number(def_.Size))));
  }
  table_->setFieldValue(index_, value);
}

double CatalogueField::AsDateTime() const {
  if (def_.DataType != CatalogueFieldType::DateTime) {
    throw CatalogueError(table_->what(QStringLiteral("Das Feld \"%1\" enthält kein Datum:").arg(def_.Name)));
  }
  return value().toDouble();
}

void CatalogueField::SetAsDateTime(double value) {
  if (def_.DataType != CatalogueFieldType::DateTime) {
    throw CatalogueError(table_->what(QStringLiteral("Das Feld \"%1\" enthält kein Datum:").arg(def_.Name)));
  }
  // NaN and infinities are refused here, so only finite numbers reach the REAL column.
  if (!std::isfinite(value)) {
    throw CatalogueError(table_->what(QStringLiteral("Ungültiger Datumswert für das Feld \"%1\":").arg(def_.Name)));
  }
  table_->setFieldValue(index_, value);
}

// --- CatalogueTable ----------------------------------------------------------

CatalogueTable::CatalogueTable(CatalogueDatabase* database)
    : tableName_(kDefaultTableName), fieldDefs_(FotosFieldDefs()), indexDefs_(FotosIndexDefs()) {
  // Registration with the database goes through SetDatabase; the destructor undoes it.
  SetDatabase(database);
}

CatalogueTable::~CatalogueTable() {
  // The table closes first, then leaves the database's list so that the database no longer refers
  // to it.
  Close();
  if (database_) database_->RemoveTable(this);
}

void CatalogueTable::SetDatabase(CatalogueDatabase* database) {
  // The same database again changes nothing and keeps the table open. A different one closes the
  // table first, since its open state came from the old connection.
  if (database == database_) return;
  Close();
  if (database_) database_->RemoveTable(this);
  database_ = database;
  if (database_) database_->AddTable(this);
}

QString CatalogueTable::DatabaseName() const {
  return database_ ? database_->DatabaseName() : QString();
}

void CatalogueTable::SetTableName(const QString& name) {
  // The name changes only while the table is closed, because the open field list, key flags and
  // cursor all belong to the old table.
  if (Active()) throw CatalogueError(what(QStringLiteral("Ein geöffneter Katalog kann nicht umgestellt werden:")));
  tableName_ = name;
}

void CatalogueTable::SetReadOnly(bool readOnly) {
  // Setting the value it already has is allowed on an open table.
  if (Active() && readOnly != readOnly_) {
    throw CatalogueError(what(QStringLiteral("Der Schreibschutz eines geöffneten Katalogs kann nicht geändert werden:")));
  }
  readOnly_ = readOnly;
}

QString CatalogueTable::what(const QString& action) const {
  // The user knows the catalogue file, not its tables.
  const QString file = database_ ? database_->DatabaseFileName() : QString();
  // For the action "Der Katalog ist schreibgeschützt:" and the file fotos.db this gives: Der
  // Katalog ist schreibgeschützt: Katalog "fotos.db".
  return QStringLiteral("%1 Katalog \"%2\"").arg(action, file);
}

sqlite3* CatalogueTable::connection() const {
  sqlite3* c = database_ ? database_->Connection() : nullptr;
  // A missing database and an unconnected one both end here as a CatalogueError.
  if (!c) throw CatalogueError(what(QStringLiteral("Die Datenbank ist nicht verbunden:")));
  return c;
}

void CatalogueTable::checkActive() const {
  if (!Active()) throw CatalogueError(what(QStringLiteral("Der Katalog ist nicht geöffnet:")));
}

void CatalogueTable::checkWritable() const {
  checkActive();
  if (readOnly_) throw CatalogueError(what(QStringLiteral("Der Katalog ist schreibgeschützt:")));
}

int CatalogueTable::findIndexDef(const QString& name) const {
  for (size_t i = 0; i < indexDefs_.size(); ++i) {
    // Index names match case-blind, and the first match wins.
    if (indexDefs_[i].Name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
  }
  return -1;
}

bool CatalogueTable::Exists() const {
  // A row of type table with this exact name in sqlite_schema means it exists; the columns are not
  // checked here, Open checks them.
  CatalogueStatement s(connection(),
                       QStringLiteral("SELECT 1 FROM sqlite_schema WHERE type='table' AND name=?1"),
                       what(QStringLiteral("Der Katalog kann nicht durchsucht werden:")));
  s.Bind(1, tableName_);
  return s.Step();
}

QString CatalogueTable::SchemaSql() const {
  return schemaSql(tableName_, tableName_, fieldDefs_, indexDefs_, true,
                   what(QStringLiteral("Der Katalog kann nicht eingerichtet werden:")));
}

void CatalogueTable::CreateTable() {
  sqlite3* c = connection();
  // Checked after connection(), so an unconnected database raises that error first.
  if (database_->ReadOnly()) {
    throw CatalogueError(what(QStringLiteral("Der schreibgeschützte Katalog kann nicht eingerichtet werden:")));
  }
  const QString action = what(QStringLiteral("Der Katalog kann nicht eingerichtet werden:"));
  // The table and its indexes are created together or not at all.
  execAtomically(c, SchemaSql(), action);
}

void CatalogueTable::AddMissingFields() {
  // Columns are added only to a closed table, since open state carries the column list.
  if (Active()) throw CatalogueError(what(QStringLiteral("Der Katalog ist geöffnet:")));
  sqlite3* c = connection();
  const QString action = what(QStringLiteral("Der Katalog kann nicht ergänzt werden:"));
  QStringList present;
  {
    CatalogueStatement info(c, QStringLiteral("SELECT name FROM pragma_table_info(?1)"), action);
    info.Bind(1, tableName_);
    while (info.Step()) present << info.Text(0);
  }
  QString sql;
  for (const CatalogueFieldDef& def : fieldDefs_) {
    if (present.contains(def.Name, Qt::CaseInsensitive)) continue;
    // A field that a case-insensitive index names is not added here; its absence is reported, as
    // Open reports it.
    if (foldedField(indexDefs_, def.Name))
      throw CatalogueError(QStringLiteral("%1: Das Feld \"%2\" fehlt.").arg(action, def.Name));
    // The column as CreateTable writes it (the one-table part of its schema).
    const QString created = schemaSql(tableName_, tableName_, {def}, {}, false, action);
    // Cuts the column definition out of a one-field CREATE TABLE: ' CREATE TABLE "FOTOS"
    // ("DateTime" REAL NOT NULL DEFAULT 0);' yields '"DateTime" REAL NOT NULL DEFAULT 0'. The last
    // ')' is the table's, past any parentheses of a CHECK.
    const qsizetype open = created.indexOf(u'(');
    sql += QStringLiteral(" ALTER TABLE %1 ADD COLUMN %2;")
               .arg(QuoteSqlIdentifier(tableName_), created.mid(open + 1, created.lastIndexOf(u')') - open - 1));
  }
  // With nothing missing, nothing is written, so a complete read-only file passes.
  if (sql.isEmpty()) return;
  if (database_->ReadOnly()) throw CatalogueError(what(QStringLiteral("Der Katalog ist schreibgeschützt:")));
  execAtomically(c, sql, action);
}

// Brings a writable table's keys up to date: a table of an earlier build
// (keys in a collation) is rebuilt with key columns, and keys written under
// other Unicode tables are written again.
void CatalogueTable::upgradeKeys(sqlite3* c) {
  QStringList folded;
  for (const CatalogueFieldDef& def : fieldDefs_) {
    if (def.DataType == CatalogueFieldType::String && foldedField(indexDefs_, def.Name)) folded << def.Name;
  }
  // Without a case-insensitive text index there are no key columns to keep.
  if (folded.isEmpty()) return;
  const QString action = what(QStringLiteral("Die Umstellung des Katalogs ist fehlgeschlagen:"));
  const QString keyFunction = QLatin1String(CatalogueKeyFunctionName);
  // keyColumns_ is false when Open found a folded field without its key column. The table is then
  // rebuilt, because SQLite's ALTER TABLE ADD COLUMN refuses a NOT NULL column without a default.
  if (!keyColumns_) {
    // The copy is built as the table name plus __new, for example FOTOS__new, then renamed over
    // the old table.
    const QString temp = tableName_ + QStringLiteral("__new");
    QStringList fields;
    QStringList targets;
    QStringList sources;
    for (const CatalogueFieldDef& def : fieldDefs_) {
      fields << QuoteSqlIdentifier(def.Name);
    }
    targets = fields;
    sources = fields;
    for (const QString& name : folded) {
      targets << QuoteSqlIdentifier(keyColumnName(name));
      // Each key column is filled from its field through the SQL function named
      // CatalogueKeyFunctionName, so old rows get the same keys that Post writes.
      sources << QStringLiteral("%1(%2)").arg(keyFunction, QuoteSqlIdentifier(name));
    }
    QString sql;
    for (const CatalogueIndexDef& index : indexDefs_) {
      // The old indexes are dropped first: the new ones created after the rename carry the same
      // names.
      sql += QStringLiteral(" DROP INDEX IF EXISTS %1;").arg(sqlIndexName(tableName_, index.Name));
    }
    // Any table already bearing the temporary name is dropped before the copy is made.
    sql += QStringLiteral(" DROP TABLE IF EXISTS %1;").arg(QuoteSqlIdentifier(temp));
    // Built without indexes, but with tableName_ as the index prefix; the indexes follow after the
    // rename.
    sql += schemaSql(temp, tableName_, fieldDefs_, indexDefs_, false, action);
    sql += QStringLiteral(" INSERT INTO %1 (%2) SELECT %3 FROM %4;")
               .arg(QuoteSqlIdentifier(temp), targets.join(QStringLiteral(", ")),
                    sources.join(QStringLiteral(", ")), QuoteSqlIdentifier(tableName_));
    sql += QStringLiteral(" DROP TABLE %1; ALTER TABLE %2 RENAME TO %1;")
               .arg(QuoteSqlIdentifier(tableName_), QuoteSqlIdentifier(temp));
    // The indexes, now on the renamed table.
    const QString full = schemaSql(tableName_, tableName_, fieldDefs_, indexDefs_, true, action);
    // Keeps the text from the first CREATE after the start, which is the CREATE INDEX statements.
    // The table's own CREATE sits at position 1 behind the leading space, hence the search from 1.
    const qsizetype indexes = full.indexOf(QStringLiteral(" CREATE"), 1);
    if (indexes > 0) sql += full.mid(indexes);
    // user_version records the key version the keys were written under; the path below compares it
    // with CatalogueKeyVersion.
    sql += QStringLiteral(" PRAGMA user_version=%1;").arg(CatalogueKeyVersion());
    // All of it runs under one savepoint, so a failed rebuild leaves the old table and indexes as
    // they were.
    execAtomically(c, sql, action);
    keyColumns_ = true;
    return;
  }
  CatalogueStatement version(c, QStringLiteral("PRAGMA user_version"), action);
  // Keys written under the current version need no rewriting.
  if (version.Step() && version.Int64(0) == CatalogueKeyVersion()) return;
  QStringList sets;
  for (const QString& name : folded) {
    sets << QStringLiteral("%1 = %2(%3)")
                .arg(QuoteSqlIdentifier(keyColumnName(name)), keyFunction, QuoteSqlIdentifier(name));
  }
  // Every key column is recomputed in one UPDATE, and the version is stored in the same savepoint,
  // so a refusal such as one from the unique index rolls back both.
  try {
    execAtomically(c,
                   QStringLiteral("UPDATE %1 SET %2; PRAGMA user_version=%3;")
                       .arg(QuoteSqlIdentifier(tableName_), sets.join(QStringLiteral(", ")))
                       .arg(CatalogueKeyVersion()),
                   action);
  } catch (const CatalogueError&) {
    // Keys that newer tables would make equal stay as they were; the file
    // still reads and writes in the order it was built in.
  }
}

void CatalogueTable::Open() {
  // Opening an open table does nothing.
  if (Active()) return;
  if (!database_) throw CatalogueError(QStringLiteral("Die Daten gehören zu keinem Katalog."));
  // The database is connected first, so connection() below can succeed.
  database_->Connect();
  sqlite3* c = connection();
  QStringList present;
  {
    CatalogueStatement info(c, QStringLiteral("SELECT name FROM pragma_table_info(?1)"),
                            what(QStringLiteral("Der Katalog kann nicht geöffnet werden:")));
    info.Bind(1, tableName_);
    while (info.Step()) present << info.Text(0);
    // No columns at all means there is no such table in the file.
    if (present.isEmpty()) throw CatalogueError(what(QStringLiteral("Dem Katalog fehlen seine Daten:")));
    for (const CatalogueFieldDef& def : fieldDefs_) {
      // Fields match case-blind, so a file with a column "FILENAME" opens; extra columns in the
      // file are ignored.
      if (!present.contains(def.Name, Qt::CaseInsensitive)) {
        throw CatalogueError(QStringLiteral("%1: Das Feld \"%2\" fehlt.")
                                 .arg(what(QStringLiteral("Der Katalog kann nicht geöffnet werden:")), def.Name));
      }
    }
  }
  // openDefs_ is the field list of this session: fields_, records, SQL and CatalogueField indices
  // all use it.
  openDefs_ = fieldDefs_;
  keyColumns_ = true;
  for (const CatalogueFieldDef& def : openDefs_) {
    if (def.DataType == CatalogueFieldType::String && foldedField(indexDefs_, def.Name) &&
        !present.contains(keyColumnName(def.Name), Qt::CaseInsensitive))
      keyColumns_ = false;
  }
  // Keys are upgraded only when both the file and this table may be written. A table without key
  // columns that is not upgraded reads through the collation branch of keyExpression.
  if (!database_->ReadOnly() && !readOnly_) upgradeKeys(c);
  fields_.clear();
  for (size_t i = 0; i < openDefs_.size(); ++i) {
    fields_.push_back(CatalogueField(this, int(i), openDefs_[i]));
  }
  // A read-only file also makes the table read-only.
  if (database_->ReadOnly()) readOnly_ = true;
  state_ = CatalogueTableState::Browse;
  modified_ = false;
  // An unknown index name or a failing first read closes the table again, so a failed Open never
  // leaves it half open.
  try {
    SetIndexName(indexName_);
    First();
  } catch (...) {
    Close();
    throw;
  }
}

void CatalogueTable::Close() {
  // Closing drops a pending edit without posting it. indexName_ stays, so the next Open applies it
  // again.
  state_ = CatalogueTableState::Inactive;
  hasCurrent_ = false;
  eof_ = true;
  modified_ = false;
  current_ = Record();
  pending_ = Record();
  fields_.clear();
}

void CatalogueTable::SetIndexName(const QString& name) {
  // An empty name selects no index: indexField_ becomes -1 and the order is by rowid.
  int field = -1;
  bool folded = false;
  if (!name.isEmpty()) {
    const int index = findIndexDef(name);
    if (index < 0) throw CatalogueError(QStringLiteral("%1: Einen Index \"%2\" gibt es nicht.")
                                            .arg(what(QStringLiteral("Der Index kann nicht gesetzt werden:")), name));
    const CatalogueIndexDef& def = indexDefs_[size_t(index)];
    // While the table is open, the position refers to openDefs_, the list that records and fields_
    // follow.
    const std::vector<CatalogueFieldDef>& defs = Active() ? openDefs_ : fieldDefs_;
    for (size_t i = 0; i < defs.size(); ++i) {
      if (defs[i].Name.compare(def.Field, Qt::CaseInsensitive) == 0) field = int(i);
    }
    if (field < 0) throw CatalogueError(QStringLiteral("%1: Der Index \"%2\" nennt kein Feld.")
                                            .arg(what(QStringLiteral("Der Index kann nicht gesetzt werden:")), name));
    folded = def.CaseInsensitive;
  }
  // The name is checked before anything changes, so a bad name leaves the table as it was. An open
  // table then posts or cancels its edit; the cursor itself is not moved.
  if (Active()) checkBrowseMode();
  indexName_ = name;
  indexField_ = field;
  indexCaseInsensitive_ = folded;
}

QString CatalogueTable::selectSql() const {
  // rowid is column 0, so field i is read from column i + 1 in recordAt.
  QStringList columns{QStringLiteral("rowid")};
  for (const CatalogueFieldDef& def : openDefs_) columns << QuoteSqlIdentifier(def.Name);
  return QStringLiteral("SELECT %1 FROM %2 ")
      .arg(columns.join(QStringLiteral(", ")), QuoteSqlIdentifier(tableName_));
}

QString CatalogueTable::keyExpression() const {
  // For the default index this gives "FilenameKey" when the table has key columns, "Filename"
  // under the catalogue collation when it has none, and rowid when no index is set.
  if (indexField_ < 0) return QStringLiteral("rowid");
  const QString& name = openDefs_[size_t(indexField_)].Name;
  if (!indexCaseInsensitive_) return QuoteSqlIdentifier(name);
  if (keyColumns_) return QuoteSqlIdentifier(keyColumnName(name));
  return QuoteSqlIdentifier(name) + QStringLiteral(" COLLATE ") +
         QLatin1String(CatalogueCollationName);
}

QVariant CatalogueTable::keyValue(const QString& text) const {
  // With key columns, the text becomes the same CatalogueSortKey bytes stored beside the field;
  // otherwise it is compared as it is, or under the collation.
  if (indexCaseInsensitive_ && keyColumns_) return QVariant(CatalogueSortKey(text));
  return QVariant(text);
}

QVariant CatalogueTable::keyOf(const Record& record) const {
  // Without an index the row id is the key, matching the rowid of keyExpression.
  if (indexField_ < 0) return QVariant(record.rowId);
  return keyValue(record.values[size_t(indexField_)].toString());
}

CatalogueTable::Record CatalogueTable::emptyRecord() const {
  Record r;
  for (const CatalogueFieldDef& def : openDefs_) {
    // New records start as 0.0 for dates (not set) and empty text, the same as the column
    // defaults.
    r.values.push_back(def.DataType == CatalogueFieldType::DateTime ? QVariant(0.0)
                                                                    : QVariant(QString()));
  }
  return r;
}

bool CatalogueTable::fetch(const QString& tail, const QVariantList& arguments,
                           Record& out) const {
  sqlite3* c = connection();
  // Uses the connection's statement cache, since the same SELECT with the same tail recurs on
  // every move. tail follows the column list, for example "WHERE rowid = ?1".
  CatalogueStatement s(database_->Statements(), c, selectSql() + tail,
                       what(QStringLiteral("Der Katalog kann nicht gelesen werden:")));
  // Arguments bind to ?1, ?2 and so on, in order.
  for (int i = 0; i < arguments.size(); ++i) s.Bind(i + 1, arguments[i]);
  // Only the first row is read; the shown tails end in LIMIT 1 or match one rowid.
  if (!s.Step()) return false;
  out = recordAt(s);
  return true;
}

CatalogueTable::Record CatalogueTable::recordAt(const CatalogueStatement& s) const {
  Record r;
  r.rowId = s.Int64(0);
  r.values.reserve(openDefs_.size());
  for (size_t i = 0; i < openDefs_.size(); ++i) {
    if (openDefs_[i].DataType == CatalogueFieldType::DateTime) {
      r.values.push_back(s.Real(int(i) + 1));
    } else {
      r.values.push_back(s.Text(int(i) + 1));
    }
  }
  return r;
}

bool CatalogueTable::moveTo(const QString& tail, const QVariantList& arguments) {
  Record r;
  // When no row is found, the current record stays as it was, and the caller decides on eof_ and
  // hasCurrent_.
  if (!fetch(tail, arguments, r)) return false;
  current_ = std::move(r);
  hasCurrent_ = true;
  return true;
}

void CatalogueTable::loadRowId(qint64 rowId) {
  // Reloads the row by its id; a row deleted meanwhile raises.
  if (!moveTo(QStringLiteral("WHERE rowid = ?1"), {QVariant(rowId)})) {
    throw CatalogueError(what(QStringLiteral("Der Datensatz ist verschwunden:")));
  }
}

void CatalogueTable::checkBrowseMode() {
  if (state_ == CatalogueTableState::Edit || state_ == CatalogueTableState::Insert) {
    // A pending edit is posted only when a field was set, and is dropped otherwise. A failing Post
    // raises before the state changes, so the edit stays open and the caller's move does not
    // happen.
    if (modified_) {
      Post();
    } else {
      Cancel();
    }
  }
}

bool CatalogueTable::FindKey(const QString& value) {
  checkActive();
  if (indexField_ < 0) throw CatalogueError(what(QStringLiteral("Für die Suche ist kein Index gesetzt:")));
  checkBrowseMode();
  // The search uses the index's key expression, so with key columns "IMG_1.JPG" finds a row stored
  // as "img_1.jpg" when both have the same sort key. When nothing is found, the cursor and eof_
  // stay as they were.
  if (!moveTo(QStringLiteral("WHERE %1 = ?1 LIMIT 1").arg(keyExpression()), {keyValue(value)}))
    return false;
  eof_ = false;
  return true;
}

void CatalogueTable::Edit() {
  checkWritable();
  // When the table is already editing or inserting, nothing changes and the pending values stay.
  if (state_ == CatalogueTableState::Edit || state_ == CatalogueTableState::Insert) return;
  if (!hasCurrent_) throw CatalogueError(what(QStringLiteral("Kein Datensatz zum Bearbeiten:")));
  // Edit what the file holds now, not an older copy.
  loadRowId(current_.rowId);
  // The pending copy starts as the freshly read row, so fields that are not set are written back
  // unchanged.
  pending_ = current_;
  modified_ = false;
  state_ = CatalogueTableState::Edit;
}

void CatalogueTable::Append() {
  checkWritable();
  checkBrowseMode();
  // The pending edit is written or dropped by checkBrowseMode before the new empty record starts.
  pending_ = emptyRecord();
  modified_ = false;
  state_ = CatalogueTableState::Insert;
}

void CatalogueTable::setFieldValue(int index, const QVariant& value) {
  checkActive();
  // Values can be set only in Edit or Insert; in Browse a CatalogueError is raised.
  if (state_ != CatalogueTableState::Edit && state_ != CatalogueTableState::Insert) {
    throw CatalogueError(what(QStringLiteral("Der Katalog ist nicht im Bearbeitungsmodus:")));
  }
  pending_.values[size_t(index)] = value;
  modified_ = true;
}

void CatalogueTable::Post() {
  checkActive();
  // Post in Browse does nothing.
  if (state_ == CatalogueTableState::Browse) return;
  checkWritable();
  sqlite3* c = connection();
  QStringList names;
  for (const CatalogueFieldDef& def : openDefs_) names << QuoteSqlIdentifier(def.Name);
  QVariantList values;
  // The values are in field order, and key values are appended below in the same order as their
  // names.
  for (const QVariant& value : pending_.values) values << value;
  if (keyColumns_) {
    for (size_t i = 0; i < openDefs_.size(); ++i) {
      if (openDefs_[i].DataType != CatalogueFieldType::String || !foldedField(indexDefs_, openDefs_[i].Name))
        continue;
      names << QuoteSqlIdentifier(keyColumnName(openDefs_[i].Name));
      // Each key column gets the sort key of the text being written, so the key always follows the
      // field.
      values << QVariant(CatalogueSortKey(pending_.values[i].toString()));
    }
  }
  const QString action = what(QStringLiteral("Der Datensatz kann nicht geschrieben werden:"));
  try {
    writePending(c, names, values, action);
  } catch (const CatalogueKeyViolation&) {
    // The key refusal is raised again naming the text of the indexed field; with no index set, the
    // name is empty.
    const QString key = indexField_ >= 0 ? pending_.values[size_t(indexField_)].toString()
                                         : QString();
    throw CatalogueKeyViolation(
        QStringLiteral("%1: Einen Datensatz mit dem Namen \"%2\" gibt es schon").arg(action, key));
  }
  // The written row is now current, so eof_ is cleared.
  pending_ = Record();
  eof_ = false;
}

void CatalogueTable::writePending(sqlite3* c, const QStringList& names, const QVariantList& values,
                                  const QString& action) {
  if (state_ == CatalogueTableState::Insert) {
    QStringList marks;
    // One mark per column, ?1 to ?n: four for the default schema with key columns (three fields
    // and FilenameKey).
    for (int i = 1; i <= names.size(); ++i) marks << QStringLiteral("?%1").arg(i);
    CatalogueStatement s(database_->Statements(), c,
                         QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                             .arg(QuoteSqlIdentifier(tableName_), names.join(QStringLiteral(", ")),
                                  marks.join(QStringLiteral(", "))),
                         action);
    for (int i = 0; i < values.size(); ++i) s.Bind(i + 1, values[i]);
    // Step raises on a refusal; after success, sqlite3_last_insert_rowid gives the new row's id on
    // this connection.
    s.Step();
    const qint64 rowId = sqlite3_last_insert_rowid(c);
    // The state returns to Browse before the reload, so even a failing reload leaves no edit open.
    state_ = CatalogueTableState::Browse;
    modified_ = false;
    loadRowId(rowId);
  } else {
    QStringList sets;
    // Builds "Filename" = ?1, "DateTime" = ?2 and so on, with the row id bound last at ?n+1.
    for (int i = 0; i < names.size(); ++i) sets << QStringLiteral("%1 = ?%2").arg(names[i]).arg(i + 1);
    CatalogueStatement s(database_->Statements(), c,
                         QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3")
                             .arg(QuoteSqlIdentifier(tableName_), sets.join(QStringLiteral(", ")))
                             .arg(names.size() + 1),
                         action);
    for (int i = 0; i < values.size(); ++i) s.Bind(i + 1, values[i]);
    s.Bind(names.size() + 1, QVariant(pending_.rowId));
    s.Step();
    // No changed row means the row was deleted after Edit read it.
    if (sqlite3_changes(c) != 1) {
      throw CatalogueError(what(QStringLiteral("Der Datensatz wurde von einem anderen Benutzer gelöscht:")));
    }
    state_ = CatalogueTableState::Browse;
    modified_ = false;
    loadRowId(pending_.rowId);
  }
}

void CatalogueTable::Cancel() {
  // Outside Edit and Insert, Cancel does nothing.
  if (state_ != CatalogueTableState::Edit && state_ != CatalogueTableState::Insert) return;
  state_ = CatalogueTableState::Browse;
  pending_ = Record();
  modified_ = false;
}

void CatalogueTable::Delete() {
  checkWritable();
  // Deleting during an insert only drops the new record.
  if (state_ == CatalogueTableState::Insert) {
    Cancel();
    return;
  }
  Cancel();
  if (!hasCurrent_) throw CatalogueError(what(QStringLiteral("Kein Datensatz zum Löschen:")));
  // The key is taken before the row goes, so the cursor can move to the first key after it.
  const QVariant key = keyOf(current_);
  {
    sqlite3* c = connection();
    CatalogueStatement s(database_->Statements(), c,
                         QStringLiteral("DELETE FROM %1 WHERE rowid = ?1")
                             .arg(QuoteSqlIdentifier(tableName_)),
                         what(QStringLiteral("Der Datensatz kann nicht gelöscht werden:")));
    s.Bind(1, QVariant(current_.rowId));
    s.Step();
  }
  const QString key_expr = keyExpression();
  // Moves to the next record in index order. If the deleted record was the last, the new last
  // becomes current and eof_ is set. An emptied table has no current record.
  if (moveTo(QStringLiteral("WHERE %1 > ?1 ORDER BY %1 LIMIT 1").arg(key_expr), {key})) {
    eof_ = false;
    return;
  }
  eof_ = true;
  hasCurrent_ = moveTo(QStringLiteral("ORDER BY %1 DESC LIMIT 1").arg(key_expr), {});
  if (!hasCurrent_) current_ = Record();
}

void CatalogueTable::First() {
  checkActive();
  checkBrowseMode();
  // The first record in index order. On an empty table there is no current row and eof_ becomes
  // true.
  hasCurrent_ = moveTo(QStringLiteral("ORDER BY %1 LIMIT 1").arg(keyExpression()), {});
  if (!hasCurrent_) current_ = Record();
  eof_ = !hasCurrent_;
}

void CatalogueTable::Next() {
  checkActive();
  checkBrowseMode();
  // Without a current row there is nothing after it.
  if (!hasCurrent_) {
    eof_ = true;
    return;
  }
  const QString key_expr = keyExpression();
  // Reads the first key greater than the current one, so rows whose key equals the current one are
  // not visited. At the end the current row stays and eof_ becomes true.
  eof_ = !moveTo(QStringLiteral("WHERE %1 > ?1 ORDER BY %1 LIMIT 1").arg(key_expr),
                 {keyOf(current_)});
}

void CatalogueTable::ReadEach(const std::function<void()>& visit) {
  checkActive();
  checkBrowseMode();
  // Walks all rows with one uncached statement, making each the current record before visit runs.
  // Afterwards the last row stays current with eof_ true; an empty table leaves no current row.
  CatalogueStatement s(connection(), selectSql() + QStringLiteral("ORDER BY %1").arg(keyExpression()),
                       what(QStringLiteral("Der Katalog kann nicht gelesen werden:")));
  hasCurrent_ = false;
  current_ = Record();
  while (s.Step()) {
    current_ = recordAt(s);
    hasCurrent_ = true;
    eof_ = false;
    visit();
  }
  eof_ = true;
}

int CatalogueTable::RecNo() const {
  checkActive();
  // Returns 0 with no current row, or while inserting.
  if (!hasCurrent_ || state_ == CatalogueTableState::Insert) return 0;
  // The position is the count of smaller keys plus one: with keys a, b and c, and the cursor on c,
  // this gives 2 + 1 = 3.
  CatalogueStatement s(connection(),
                       QStringLiteral("SELECT count(*) FROM %1 WHERE %2 < ?1")
                           .arg(QuoteSqlIdentifier(tableName_), keyExpression()),
                       what(QStringLiteral("Die Datensätze können nicht gezählt werden:")));
  s.Bind(1, keyOf(current_));
  s.Step();
  return int(s.Int64(0)) + 1;
}

void CatalogueTable::SetRecNo(int recNo) {
  checkActive();
  checkBrowseMode();
  // Record 1 is OFFSET 0. A number below 1 or past the end raises, and the message includes the
  // record count.
  if (recNo < 1 ||
      !moveTo(QStringLiteral("ORDER BY %1 LIMIT 1 OFFSET ?1").arg(keyExpression()),
              {QVariant(qint64(recNo) - 1)})) {
    throw CatalogueError(QStringLiteral("%1: Die Datensatznummer %2 liegt nicht zwischen 1 und %3.")
                             .arg(what(QStringLiteral("Der Datensatzzeiger kann nicht bewegt werden:")),
                                  QString::number(recNo), QString::number(RecordCount())));
  }
  eof_ = false;
}

int CatalogueTable::RecordCount() const {
  checkActive();
  CatalogueStatement s(connection(),
                       QStringLiteral("SELECT count(*) FROM %1").arg(QuoteSqlIdentifier(tableName_)),
                       what(QStringLiteral("Die Datensätze können nicht gezählt werden:")));
  s.Step();
  return int(s.Int64(0));
}

CatalogueField& CatalogueTable::FieldByName(const QString& name) {
  checkActive();
  for (CatalogueField& field : fields_) {
    // Names match case-blind. The reference points into fields_, which Close clears.
    if (field.FieldName().compare(name, Qt::CaseInsensitive) == 0) return field;
  }
  throw CatalogueError(QStringLiteral("%1: Ein Feld \"%2\" gibt es nicht.")
                           .arg(what(QStringLiteral("Lesen nicht möglich:")), name));
}

// --- whole batches ------------------------------------------------------------

std::vector<CatalogueTable::Row> CatalogueTable::ReadAll() {
  // Returns the values of all rows in index order without moving the cursor, dates as doubles and
  // text as QString.
  checkActive();
  checkBrowseMode();
  CatalogueStatement s(connection(), selectSql() + QStringLiteral("ORDER BY %1").arg(keyExpression()),
                       what(QStringLiteral("Der Katalog kann nicht gelesen werden:")));
  std::vector<Row> rows;
  while (s.Step()) {
    Row row;
    row.reserve(openDefs_.size());
    for (size_t i = 0; i < openDefs_.size(); ++i) {
      if (openDefs_[i].DataType == CatalogueFieldType::DateTime)
        row.push_back(s.Real(int(i) + 1));
      else
        row.push_back(s.Text(int(i) + 1));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

void CatalogueTable::AppendRows(const std::vector<Row>& rows) {
  checkWritable();
  checkBrowseMode();
  QStringList names;
  std::vector<size_t> keyed;  // the text fields whose keys are written beside them
  for (const CatalogueFieldDef& def : openDefs_) names << QuoteSqlIdentifier(def.Name);
  if (keyColumns_) {
    for (size_t i = 0; i < openDefs_.size(); ++i) {
      if (openDefs_[i].DataType != CatalogueFieldType::String || !foldedField(indexDefs_, openDefs_[i].Name))
        continue;
      names << QuoteSqlIdentifier(keyColumnName(openDefs_[i].Name));
      keyed.push_back(i);
    }
  }
  QStringList marks;
  for (int i = 1; i <= names.size(); ++i) marks << QStringLiteral("?%1").arg(i);
  const QString action = what(QStringLiteral("Der Datensatz kann nicht geschrieben werden:"));
  // One uncached statement is prepared once, then bound and reset for each row.
  CatalogueStatement s(connection(),
                       QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                           .arg(QuoteSqlIdentifier(tableName_), names.join(QStringLiteral(", ")),
                                marks.join(QStringLiteral(", "))),
                       action);
  for (const Row& row : rows) {
    // A row with the wrong field count raises; rows inserted before it stay.
    if (row.size() != openDefs_.size())
      throw CatalogueError(QStringLiteral("%1 Die Zeile hat %2 statt %3 Felder.")
                               .arg(action, QString::number(row.size()), QString::number(openDefs_.size())));
    int at = 1;
    for (size_t i = 0; i < openDefs_.size(); ++i) {
      const CatalogueFieldDef& def = openDefs_[i];
      if (def.DataType == CatalogueFieldType::DateTime) {
        if (!std::isfinite(row[i].toDouble()))
          throw CatalogueError(what(QStringLiteral("Ungültiger Datumswert für das Feld \"%1\":").arg(def.Name)));
        s.Bind(at++, QVariant(row[i].toDouble()));
      } else {
        const QString text = row[i].toString();
        if (def.Size > 0 && characterCount(text) > def.Size)
          throw CatalogueError(what(QStringLiteral("Der Text für das Feld \"%1\" ist länger als %2 Zeichen:")
                                        .arg(def.Name, QString::number(def.Size))));
        s.Bind(at++, QVariant(text));
      }
    }
    // Key columns follow the fields in the same order as their names.
    for (size_t i : keyed) s.Bind(at++, QVariant(CatalogueSortKey(row[i].toString())));
    s.Step();
    // Reset also clears the bindings before the next row.
    s.Reset();
  }
  // Afterwards the cursor goes to the first record.
  First();
}

int CatalogueTable::DeleteKeys(const QStringList& keys) {
  checkWritable();
  if (indexField_ < 0) throw CatalogueError(what(QStringLiteral("Für das Löschen ist kein Index gesetzt:")));
  checkBrowseMode();
  sqlite3* c = connection();
  CatalogueStatement s(c,
                       QStringLiteral("DELETE FROM %1 WHERE %2 = ?1")
                           .arg(QuoteSqlIdentifier(tableName_), keyExpression()),
                       what(QStringLiteral("Der Datensatz kann nicht gelöscht werden:")));
  int removed = 0;
  for (const QString& key : keys) {
    // The key is converted as FindKey converts it, so keys match in the same way.
    s.Bind(1, keyValue(key));
    s.Step();
    // sqlite3_changes counts the rows removed by this DELETE. With a case-insensitive index, the
    // keys "a" and "A" remove the same row once, and the second adds 0.
    removed += sqlite3_changes(c);
    s.Reset();
  }
  First();
  return removed;
}

int CatalogueTable::DeleteWhere(const QString& field, const QString& value) {
  const QString name = fieldNamed(field, QStringLiteral("Löschen nicht möglich:"));
  sqlite3* c = connection();
  // Compares the raw text of the field with =, without key column or collation, so the match is
  // exact.
  CatalogueStatement s(c,
                       QStringLiteral("DELETE FROM %1 WHERE %2 = ?1")
                           .arg(QuoteSqlIdentifier(tableName_), QuoteSqlIdentifier(name)),
                       what(QStringLiteral("Die Datensätze können nicht gelöscht werden:")));
  s.Bind(1, QVariant(value));
  s.Step();
  const int removed = sqlite3_changes(c);
  First();
  return removed;
}

int CatalogueTable::UpdateWhere(const QString& field, const QString& value, const QString& newValue) {
  const QString name = fieldNamed(field, QStringLiteral("Ändern nicht möglich:"));
  sqlite3* c = connection();
  CatalogueStatement s(c,
                       QStringLiteral("UPDATE %1 SET %2 = ?2 WHERE %2 = ?1")
                           .arg(QuoteSqlIdentifier(tableName_), QuoteSqlIdentifier(name)),
                       what(QStringLiteral("Die Datensätze können nicht geändert werden:")));
  // ?1 is the old value in WHERE and ?2 the new one in SET.
  s.Bind(1, QVariant(value));
  s.Bind(2, QVariant(newValue));
  s.Step();
  const int changed = sqlite3_changes(c);
  First();
  return changed;
}

QString CatalogueTable::fieldNamed(const QString& field, const QString& action) {
  checkWritable();
  checkBrowseMode();
  // Returns the declared spelling of the field, matched case-blind; writability and the pending
  // edit are handled first.
  for (const CatalogueFieldDef& def : openDefs_)
    if (def.Name.compare(field, Qt::CaseInsensitive) == 0) return def.Name;
  throw CatalogueError(QStringLiteral("%1: Ein Feld \"%2\" gibt es nicht.").arg(what(action), field));
}
