// One table of a catalogue database with a cursor, the stand-in for the
// embedded engine's table component.
//
// The cursor is keyed: it stands on one record and every move asks the file
// for the neighbour in the order of the current index ("Filename": letter
// case ignored, see catalogue_collation.h; no index: the order of insertion).
// A letter-case-blind index lies on a column of its own, the field's name
// with "Key" appended, that holds CatalogueSortKey of the field and is
// written with every change of it; a table of an earlier build that kept
// the order in a collation instead is converted when it is opened for
// writing, and read as it is otherwise.
// So a walk stays correct while records are added, changed or deleted, by
// this table or by another connection. Record numbers are 1-based positions
// in that order.
//
// States as in a dataset: Browse after Open; Edit and Append start a change
// that Post writes and Cancel drops. Moving (First, Next, FindKey, SetRecNo,
// SetIndexName) during a change posts it when a field was assigned and
// cancels it otherwise; Close cancels it.
//
// Text fields are stored as UTF-8 (a file name that is no UTF-8 as the blob
// of its bytes, so that it comes back as it was); a text longer than the
// field's size (in characters) is refused with CatalogueError, never cut.
// Date fields hold days since 30 December 1899, the time as the fraction
// (see catalogue_date.h), 0 when never set.
#pragma once

#include "platform/db/catalogue_database.h"
#include "platform/db/catalogue_error.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <deque>
#include <functional>
#include <vector>

enum class CatalogueFieldType { String, DateTime };

struct CatalogueFieldDef {
  QString Name;
  CatalogueFieldType DataType = CatalogueFieldType::String;
  int Size = 0;  // characters, for String
};

struct CatalogueIndexDef {
  QString Name;
  QString Field;  // one field
  bool Unique = false;
  bool CaseInsensitive = false;
};

// The stored definitions of the photo table "FOTOS": "Filename" (text 256),
// "DateTime" (date value), "Description" (text 256); index "Filename" over
// "Filename", unique, letter case ignored.
std::vector<CatalogueFieldDef> FotosFieldDefs();
std::vector<CatalogueIndexDef> FotosIndexDefs();

enum class CatalogueTableState { Inactive, Browse, Edit, Insert };

class CatalogueTable;
class CatalogueStatement;

// A field of the current record. Reading in Browse gives the record the
// cursor stands on (empty text and 0 on an empty table); in Edit and Insert
// it gives the pending values. Writing is allowed in Edit and Insert only.
class CatalogueField {
 public:
  const QString& FieldName() const { return def_.Name; }
  CatalogueFieldType DataType() const { return def_.DataType; }
  int Size() const { return def_.Size; }

  // A date field gives CatalogueDateText of its value.
  QString AsString() const;
  // Text fields only.
  void SetAsString(const QString& value);
  // Date fields only.
  double AsDateTime() const;
  // Date fields only; a value that is not finite is refused.
  void SetAsDateTime(double value);

 private:
  friend class CatalogueTable;
  CatalogueField(CatalogueTable* table, int index, const CatalogueFieldDef& def)
      : table_(table), index_(index), def_(def) {}
  const QVariant& value() const;

  CatalogueTable* table_;
  int index_;
  CatalogueFieldDef def_;
};

class CatalogueTable {
 public:
  // The table is named "FOTOS" and carries the FOTOS definitions until told
  // otherwise.
  explicit CatalogueTable(CatalogueDatabase* database = nullptr);
  ~CatalogueTable();
  CatalogueTable(const CatalogueTable&) = delete;
  CatalogueTable& operator=(const CatalogueTable&) = delete;

  CatalogueDatabase* Database() const { return database_; }
  void SetDatabase(CatalogueDatabase* database);  // closes the table first
  // The logical name of the database ("FOTODATA"), empty without one.
  QString DatabaseName() const;

  const QString& TableName() const { return tableName_; }
  void SetTableName(const QString& name);  // inactive only

  std::vector<CatalogueFieldDef>& FieldDefs() { return fieldDefs_; }
  std::vector<CatalogueIndexDef>& IndexDefs() { return indexDefs_; }

  // Creates the table and its indexes from FieldDefs and IndexDefs in the
  // connected database, all or nothing (inside a running transaction too).
  // Refused on a read-only database or when the table exists.
  void CreateTable();
  // The SQL statements that create the table and its indexes.
  QString SchemaSql() const;
  // Whether the connected database holds this table.
  bool Exists() const;
  // Adds the fields of FieldDefs that the stored table lacks (a table of an
  // earlier build), empty or 0 in every record, all or nothing; inactive
  // only, on a writable database. Fields of an index are not added.
  void AddMissingFields();

  // Open connects the database when needed, checks that the table holds the
  // defined fields and places the cursor on the first record.
  void Open();
  void Close();
  void SetActive(bool active) { active ? Open() : Close(); }
  bool Active() const { return state_ != CatalogueTableState::Inactive; }
  CatalogueTableState State() const { return state_; }

  // Set before Open to open for reading only; Open sets it when the
  // database is read-only. Changing it while active raises.
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly);

  // "" (order of insertion) or the name of one of IndexDefs, letter case
  // ignored. An unknown name raises.
  const QString& IndexName() const { return indexName_; }
  void SetIndexName(const QString& name);

  // Key search over the current index. True places the cursor on the
  // record; false leaves the cursor where it was.
  bool FindKey(const QString& value);

  void Edit();
  void Append();
  // Writes the pending change; a duplicate key raises CatalogueKeyViolation
  // and keeps the change pending (Cancel drops it). After Post the cursor
  // stands on the written record. Does nothing in Browse.
  void Post();
  void Cancel();
  // Removes the current record; the cursor moves to the record that
  // followed it, or to the new last record with Eof true when it was the
  // last (Eof is true too when the table became empty).
  void Delete();

  void First();
  // Moves to the following record; at the last record Eof becomes true and
  // the cursor stays.
  void Next();
  bool Eof() const { return eof_; }
  bool IsEmpty() const { return !hasCurrent_; }
  // Every record in index order through one statement, for reading a whole
  // table at once (First and Next ask the engine once per record): during
  // visit the fields give that record, and visit must neither move the
  // cursor nor write. Afterwards the table stands as after Next past the last.
  void ReadEach(const std::function<void()>& visit);

  // 1-based position of the current record in index order; 0 without one
  // (empty table, or appending).
  int RecNo() const;
  // Moves to that position; a number outside 1..RecordCount raises.
  void SetRecNo(int recNo);
  int RecordCount() const;

  // Field names ignore letter case; an unknown name raises.
  CatalogueField& FieldByName(const QString& name);

  // Whole batches of records, each through one statement run over and over
  // (a cursor step per record would cost a statement each). Rows hold the
  // field values in the order of FieldDefs: a QString per text field, a
  // double per date field, checked as the fields check them. Every change
  // leaves the cursor on the first record.
  using Row = std::vector<QVariant>;
  // Every record, in the order of the current index.
  std::vector<Row> ReadAll();
  // Adds the records; a duplicate key raises CatalogueKeyViolation.
  void AppendRows(const std::vector<Row>& rows);
  // Removes the records of these keys over the current index; the number removed.
  int DeleteKeys(const QStringList& keys);
  // Removes the records whose text field holds value; the number removed.
  int DeleteWhere(const QString& field, const QString& value);
  // The text field of every record that holds value takes newValue; the
  // number changed.
  int UpdateWhere(const QString& field, const QString& value, const QString& newValue);

 private:
  friend class CatalogueField;
  friend class CatalogueDatabase;

  struct Record {
    qint64 rowId = 0;
    std::vector<QVariant> values;
  };

  sqlite3* connection() const;
  void checkActive() const;
  void checkWritable() const;
  void checkBrowseMode();
  QString what(const QString& action) const;
  // The open definition's name of field, checked writable and browsing.
  QString fieldNamed(const QString& field, const QString& action);
  QString selectSql() const;
  QString keyExpression() const;
  QVariant keyOf(const Record& record) const;
  QVariant keyValue(const QString& text) const;
  void upgradeKeys(sqlite3* connection);
  Record emptyRecord() const;
  Record recordAt(const CatalogueStatement& statement) const;
  bool fetch(const QString& tail, const QVariantList& arguments, Record& out) const;
  bool moveTo(const QString& tail, const QVariantList& arguments);
  void loadRowId(qint64 rowId);
  int findIndexDef(const QString& name) const;
  void setFieldValue(int index, const QVariant& value);
  void writePending(sqlite3* connection, const QStringList& names, const QVariantList& values,
                    const QString& action);

  CatalogueDatabase* database_ = nullptr;
  QString tableName_;
  std::vector<CatalogueFieldDef> fieldDefs_;
  std::vector<CatalogueIndexDef> indexDefs_;
  QString indexName_;
  int indexField_ = -1;  // field of the current index, -1 for insertion order
  bool indexCaseInsensitive_ = false;
  bool keyColumns_ = true;  // false for an earlier build's table read as it is
  bool readOnly_ = false;

  CatalogueTableState state_ = CatalogueTableState::Inactive;
  std::vector<CatalogueFieldDef> openDefs_;  // the definitions Open worked with
  std::deque<CatalogueField> fields_;
  Record current_;
  bool hasCurrent_ = false;
  bool eof_ = true;
  Record pending_;
  bool modified_ = false;
};
