// A catalogue that refuses some writes, as a full disk or a write error
// would: triggers put into the file by another connection make the engine
// abort every insert or update whose row matches When (SQL over the FOTOS
// columns of the new row, e.g. "NEW.Description = 'x'").
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include <sqlite3.h>

inline void RefuseCatalogueWrites(const QString& catalogueFile, const QString& when) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(catalogueFile).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr),
            SQLITE_OK);
  const QString sql = QStringLiteral(
                          "CREATE TRIGGER refuse_insert BEFORE INSERT ON FOTOS WHEN %1 BEGIN "
                          "SELECT RAISE(ABORT, 'Schreibfehler'); END; "
                          "CREATE TRIGGER refuse_update BEFORE UPDATE ON FOTOS WHEN %1 BEGIN "
                          "SELECT RAISE(ABORT, 'Schreibfehler'); END;")
                          .arg(when);
  const int rc = sqlite3_exec(raw, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
  sqlite3_close(raw);
  ASSERT_EQ(rc, SQLITE_OK);
}
