// Shared fixture of the catalogue database tests: a fresh folder with a
// created, connected catalogue whose FOTOS table is open on index "Filename".
#pragma once

#include "platform/db/catalogue_database.h"
#include "platform/db/catalogue_table.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

#include <sys/stat.h>

// Readable failure output for texts and lists of texts.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace npl_db_test {

inline QByteArray readBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeBytes(const QString& path, const QByteArray& data) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(f.write(data), data.size());
}

inline void setMode(const QString& path, mode_t mode) {
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// Adds one record per name with the given date.
inline void appendRecords(CatalogueTable& table, const QStringList& names, double date = 0) {
  for (const QString& name : names) {
    table.Append();
    table.FieldByName("Filename").SetAsString(name);
    if (date != 0) table.FieldByName("DateTime").SetAsDateTime(date);
    table.Post();
  }
}

// The file names in walk order.
inline QStringList walk(CatalogueTable& table) {
  QStringList names;
  for (table.First(); !table.Eof(); table.Next()) {
    names << table.FieldByName("Filename").AsString();
  }
  return names;
}

class CatalogueFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    fileName = dir.filePath("kxpxlum.abs");
    db.SetDatabaseFileName(fileName);
    db.CreateDatabase();
    db.Connect();
    table.CreateTable();
    table.Open();
    table.SetIndexName("Filename");
  }
  void TearDown() override {
    // Leave the folder removable whatever a test did to its modes.
    ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
  }

  // Closes everything and opens the same file again, as the application
  // does around each operation.
  void reopen() {
    table.Close();
    db.Disconnect();
    table.SetReadOnly(false);
    db.Connect();
    table.Open();
    table.SetIndexName("Filename");
  }

  QStringList folderEntries() const {
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                      QDir::Name);
  }

  QTemporaryDir dir;
  QString fileName;
  CatalogueDatabase db{"FOTODATA"};
  CatalogueTable table{&db};
};

}  // namespace npl_db_test
