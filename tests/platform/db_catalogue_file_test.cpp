// The catalogue file on disk: creation and reopening, read-only files and
// folders, files that are no database or another program's, what a crash
// leaves, journal clean-up, other tools and earlier builds, several
// connections, and the hidden attribute.
#include "platform/db/catalogue_collation.h"
#include "platform/db/hidden_file.h"
#include "base/file_name_text.h"
#include "tests/full_disk_layer.h"
#include "tests/platform/db_test_support.h"

#include <sqlite3.h>

#include <QProcess>
#include <QSet>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

using npl_db_test::appendRecords;
using npl_db_test::CatalogueFixture;
using npl_db_test::readBytes;
using npl_db_test::setMode;
using npl_db_test::walk;
using npl_db_test::writeBytes;

namespace {

TEST_F(CatalogueFixture, CreatedFileReopensWithItsRecordsAndIsNeverRecreated) {
  appendRecords(table, {"b.jpg", "a.jpg"}, 38000.5);
  table.Close();
  db.Disconnect();
  EXPECT_EQ(db.DatabaseFileName(), fileName);  // kept for the next open
  EXPECT_TRUE(readBytes(fileName).startsWith(QByteArray("SQLite format 3\0", 16)));

  CatalogueDatabase other("COPYDATA");
  CatalogueTable copy(&other);
  EXPECT_EQ(copy.DatabaseName(), "COPYDATA");
  EXPECT_EQ(copy.TableName(), "FOTOS");
  other.SetDatabaseFileName(fileName);
  const QByteArray before = readBytes(fileName);
  EXPECT_THROW(other.CreateDatabase(), CatalogueCreationError);
  EXPECT_EQ(readBytes(fileName), before);

  copy.Open();  // connects on its own
  EXPECT_TRUE(other.Connected());
  EXPECT_FALSE(other.ReadOnly());
  EXPECT_FALSE(copy.ReadOnly());
  copy.SetIndexName("Filename");
  EXPECT_EQ(walk(copy), (QStringList{"a.jpg", "b.jpg"}));
  EXPECT_EQ(copy.FieldByName("DateTime").AsDateTime(), 38000.5);
  EXPECT_THROW(copy.CreateTable(), CatalogueError);  // exists already
  other.Disconnect();
  EXPECT_FALSE(copy.Active());
}

TEST_F(CatalogueFixture, WritesLeaveNoJournalOrOtherFileInTheFolder) {
  appendRecords(table, {"a.jpg", "b.jpg"});
  ASSERT_TRUE(table.FindKey("a.jpg"));
  table.Edit();
  table.FieldByName("Description").SetAsString("Strand");
  table.Post();
  table.Delete();
  EXPECT_EQ(folderEntries(), QStringList{"kxpxlum.abs"});
  table.Close();
  db.Disconnect();
  EXPECT_EQ(folderEntries(), QStringList{"kxpxlum.abs"});
}

// Root writes anywhere, so the owner's write bit decides, as the read-only
// attribute does on Windows; the same holds for every user.
TEST_F(CatalogueFixture, FileOrFolderWithoutWriteBitOpensReadOnly) {
  appendRecords(table, {"a.jpg", "b.jpg"});
  for (const bool protectFolder : {false, true}) {
    SCOPED_TRACE(protectFolder ? "folder protected" : "file protected");
    table.Close();
    db.Disconnect();
    setMode(protectFolder ? dir.path() : fileName, protectFolder ? 0555 : 0444);
    const QByteArray before = readBytes(fileName);

    table.SetReadOnly(false);
    table.Open();
    EXPECT_TRUE(db.ReadOnly());
    EXPECT_TRUE(table.ReadOnly());
    table.SetIndexName("Filename");
    EXPECT_EQ(walk(table), (QStringList{"a.jpg", "b.jpg"}));  // readers work
    ASSERT_TRUE(table.FindKey("A.JPG"));
    EXPECT_THROW(table.Edit(), CatalogueError);
    EXPECT_THROW(table.Append(), CatalogueError);
    EXPECT_THROW(table.Delete(), CatalogueError);
    EXPECT_EQ(table.RecordCount(), 2);
    table.Close();
    db.Disconnect();
    EXPECT_EQ(readBytes(fileName), before);
    setMode(protectFolder ? dir.path() : fileName, protectFolder ? 0700 : 0644);
  }
}

TEST(CatalogueFile, ReadOnlyFolderGetsNoNewCatalogue) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  npl_db_test::setMode(dir.path(), 0555);
  CatalogueDatabase db("FOTODATA");
  db.SetDatabaseFileName(dir.filePath("kxpxlum.abs"));
  EXPECT_THROW(db.CreateDatabase(), CatalogueCreationError);
  EXPECT_FALSE(QFile::exists(dir.filePath("kxpxlum.abs")));
  npl_db_test::setMode(dir.path(), 0700);
}

TEST(CatalogueFile, FileThatIsNoDatabaseIsReportedAndLeftUnchanged) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString fileName = dir.filePath("kxpxlum.abs");
  QByteArray foreign("ABS-Catalogue v7\r\n");
  for (int i = 0; i < 4096; ++i) foreign += char(i * 37);
  const QByteArray corruptSqlite = QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\xEE');
  for (const QByteArray& content : {foreign, QByteArray("x"), corruptSqlite}) {
    npl_db_test::writeBytes(fileName, content);
    CatalogueDatabase db("FOTODATA");
    CatalogueTable table(&db);
    db.SetDatabaseFileName(fileName);
    try {
      table.Open();
      ADD_FAILURE() << "a file that is no database was opened";
    } catch (const CatalogueError& e) {
      EXPECT_TRUE(e.Message().contains(fileName)) << e.what();
    }
    EXPECT_FALSE(db.Connected());
    EXPECT_THROW(db.CreateDatabase(), CatalogueCreationError);
    EXPECT_EQ(readBytes(fileName), content);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kxpxlum.abs"});
  }
}

TEST(CatalogueFile, MissingFileIsAnErrorAndNotCreatedByConnect) {
  QTemporaryDir dir;
  CatalogueDatabase db("FOTODATA");
  db.SetDatabaseFileName(dir.filePath("kxpxlum.abs"));
  EXPECT_THROW(db.Connect(), CatalogueError);
  EXPECT_FALSE(QFile::exists(dir.filePath("kxpxlum.abs")));
}

// The file reads and checks in SQLite's own tool; keys are the program's:
// a row without one is refused, and keys written under other Unicode tables
// are written again on the next writable open.
TEST_F(CatalogueFixture, CatalogueChecksInTheSqliteToolAndKeysAreThePrograms) {
  appendRecords(table, {"b.jpg", "Äpfel.jpg", "a.jpg"});
  table.Close();
  db.Disconnect();
  QProcess tool;
  tool.start("sqlite3", {fileName, "PRAGMA integrity_check; SELECT Filename FROM FOTOS ORDER BY FilenameKey;"});
  ASSERT_TRUE(tool.waitForFinished(10000));
  EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
  EXPECT_EQ(QString::fromUtf8(tool.readAllStandardOutput()), "ok\na.jpg\nÄpfel.jpg\nb.jpg\n");

  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(fileName).constData(), &raw, SQLITE_OPEN_READWRITE,
                            nullptr),
            SQLITE_OK);
  EXPECT_NE(sqlite3_exec(raw, "INSERT INTO FOTOS (Filename) VALUES ('c.jpg')", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw, "UPDATE FOTOS SET FilenameKey = x'00' WHERE Filename = 'b.jpg'; "
                              "PRAGMA user_version = 7", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
  reopen();
  EXPECT_TRUE(table.FindKey("B.JPG"));
  EXPECT_EQ(walk(table), (QStringList{"a.jpg", "Äpfel.jpg", "b.jpg"}));
}

// Photos whose names are no UTF-8 (Latin-1 from an old camera) keep their
// bytes in the file, each its own record: such a name goes in as a blob of
// its bytes, every UTF-8 name stays text as before. The key still ignores
// the letter case of the name's readable part.
TEST_F(CatalogueFixture, NamesThatAreNoUtf8KeepTheirBytesAndTheirOwnRecords) {
  const auto name = [](const char* bytes) { return FileNameText(QByteArray(bytes)); };
  const struct {
    const char* Bytes;
    const char* Description;
  } photos[] = {{"caf\xE9.jpg", "Cafe"},          {"\xE4\xFC.jpg", "Umlaute"},
                {"\xF6\xDF.jpg", "andere Umlaute"}, {"caf\xC3\xA9.jpg", "UTF-8"},
                {"caf?.jpg", "Fragezeichen"},      {"\xC3.jpg", "halbes Zeichen"}};
  for (const auto& p : photos) {
    table.Append();
    table.FieldByName("Filename").SetAsString(name(p.Bytes));
    table.FieldByName("Description").SetAsString(QString::fromUtf8(p.Description));
    table.Post();
  }
  // The readable part ignores letter case as every name does.
  table.Append();
  table.FieldByName("Filename").SetAsString(name("CAF\xE9.JPG"));
  EXPECT_THROW(table.Post(), CatalogueKeyViolation);
  table.Cancel();
  EXPECT_NE(CompareCatalogueKeys(name("\xE4\xFC.jpg"), name("\xF6\xDF.jpg")), 0);
  EXPECT_EQ(CompareCatalogueKeys(name("caf\xE9.jpg"), name("CAF\xE9.JPG")), 0);
  reopen();
  EXPECT_EQ(table.RecordCount(), 6);
  for (const auto& p : photos) {
    SCOPED_TRACE(p.Bytes);
    ASSERT_TRUE(table.FindKey(name(p.Bytes)));
    EXPECT_EQ(NativeFileName(table.FieldByName("Filename").AsString()), QByteArray(p.Bytes));
    EXPECT_EQ(table.FieldByName("Description").AsString(), QString::fromUtf8(p.Description));
  }
  const QStringList walked = walk(table);
  EXPECT_EQ(QSet<QString>(walked.cbegin(), walked.cend()).size(), 6);
  // Renamed, the record takes the new bytes.
  ASSERT_TRUE(table.FindKey(name("\xE4\xFC.jpg")));
  table.Edit();
  table.FieldByName("Filename").SetAsString(name("\xC4\xDC.jpg"));
  table.Post();
  EXPECT_FALSE(table.FindKey(name("\xE4\xFC.jpg")));
  ASSERT_TRUE(table.FindKey(name("\xC4\xDC.jpg")));
  EXPECT_EQ(table.FieldByName("Description").AsString(), "Umlaute");
  table.Close();
  db.Disconnect();

  // As the file holds them, for any other tool.
  QProcess tool;
  tool.start("sqlite3", {fileName, "PRAGMA integrity_check; SELECT typeof(Filename) || ' ' || hex(Filename) "
                                   "FROM FOTOS ORDER BY hex(Filename);"});
  ASSERT_TRUE(tool.waitForFinished(10000));
  EXPECT_EQ(QString::fromUtf8(tool.readAllStandardOutput()),
            "ok\n"
            "text 6361663F2E6A7067\n"     // "caf?.jpg"
            "text 636166C3A92E6A7067\n"   // "café.jpg"
            "blob 636166E92E6A7067\n"     // "caf\xE9.jpg"
            "blob C32E6A7067\n"           // "\xC3.jpg"
            "blob C4DC2E6A7067\n"         // "\xC4\xDC.jpg"
            "blob F6DF2E6A7067\n")        // "\xF6\xDF.jpg"
      << tool.readAllStandardError().toStdString();
}

// A catalogue of an earlier build kept its key order in a collation of its
// own, which other tools do not know: it reads as it is while it cannot be
// written, and is converted on its first writable open.
TEST(CatalogueFile, CatalogueWithTheEarlierCollationIsConvertedWhenWritable) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString fileName = dir.filePath("kxpxlum.abs");
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(fileName).constData(), &raw), SQLITE_OK);
  ASSERT_TRUE(RegisterCatalogueCollation(raw));
  ASSERT_EQ(sqlite3_exec(raw,
                         "PRAGMA application_id=1313885251; PRAGMA user_version=1015; "
                         "CREATE TABLE \"FOTOS\" (\"Filename\" TEXT NOT NULL DEFAULT '' COLLATE "
                         "CATALOGUE_CASEFOLD CHECK (length(\"Filename\") <= 256), \"DateTime\" REAL NOT "
                         "NULL DEFAULT 0, \"Description\" TEXT NOT NULL DEFAULT '' CHECK "
                         "(length(\"Description\") <= 256));"
                         "CREATE UNIQUE INDEX \"FOTOS_Filename\" ON \"FOTOS\" (\"Filename\" COLLATE "
                         "CATALOGUE_CASEFOLD);"
                         "INSERT INTO FOTOS VALUES ('b.jpg', 2, 'Berg'), ('Äpfel.jpg', 0, ''), "
                         "('A.jpg', 1, 'Strand');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);

  for (const bool writable : {false, true}) {
    SCOPED_TRACE(writable ? "writable" : "read-only");
    setMode(fileName, writable ? 0644 : 0444);
    const QByteArray before = readBytes(fileName);
    CatalogueDatabase db("FOTODATA");
    CatalogueTable table(&db);
    db.SetDatabaseFileName(fileName);
    table.Open();
    table.SetIndexName("Filename");
    EXPECT_EQ(table.ReadOnly(), !writable);
    EXPECT_EQ(walk(table), (QStringList{"A.jpg", "Äpfel.jpg", "b.jpg"}));
    ASSERT_TRUE(table.FindKey("a.JPG"));
    EXPECT_EQ(table.FieldByName("Description").AsString(), "Strand");
    EXPECT_EQ(table.RecNo(), 1);
    if (writable) {
      appendRecords(table, {"c.jpg"});
      table.Append();
      table.FieldByName("Filename").SetAsString("B.JPG");
      EXPECT_THROW(table.Post(), CatalogueKeyViolation);
      table.Cancel();
    }
    table.Close();
    db.Disconnect();
    if (!writable) {
      EXPECT_EQ(readBytes(fileName), before);
    }
  }
  QProcess tool;
  tool.start("sqlite3", {fileName, "PRAGMA integrity_check; SELECT count(*) FROM FOTOS WHERE "
                                   "Filename = 'b.jpg';"});
  ASSERT_TRUE(tool.waitForFinished(10000));
  EXPECT_EQ(QString::fromUtf8(tool.readAllStandardOutput()), "ok\n1\n")
      << tool.readAllStandardError().toStdString();
}

// What a crash during the creation of one of ours leaves (0 bytes, or the
// header without its table) opens as a fresh catalogue; the same shapes
// from another program, and its WAL database, stay byte for byte.
TEST(CatalogueFile, EmptyCatalogueOfOursIsFreshAndForeignFilesStayUnchanged) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString fileName = dir.filePath("kxpxlum.abs");
  const auto makeHeaderOnly = [&](int applicationId, bool wal) {
    QFile::remove(fileName);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(fileName).constData(), &raw), SQLITE_OK);
    const QByteArray sql = QStringLiteral("PRAGMA application_id=%1; %2")
                               .arg(applicationId)
                               .arg(wal ? "PRAGMA journal_mode=WAL; CREATE TABLE notes (t); "
                                          "INSERT INTO notes VALUES ('x');"
                                        : "")
                               .toUtf8();
    ASSERT_EQ(sqlite3_exec(raw, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
  };
  struct Case {
    const char* name;
    std::function<void()> make;
    bool ours;
  };
  const std::vector<Case> cases = {
      {"0 bytes", [&] { writeBytes(fileName, QByteArray()); }, true},
      {"header of ours", [&] { makeHeaderOnly(0x4E504C43, false); }, true},
      {"header of another program", [&] { makeHeaderOnly(0x12345678, false); }, false},
      {"empty database without id", [&] { makeHeaderOnly(0, false); }, false},
      {"WAL database of another program", [&] { makeHeaderOnly(0, true); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    const QByteArray before = readBytes(fileName);
    CatalogueDatabase db("FOTODATA");
    CatalogueTable table(&db);
    db.SetDatabaseFileName(fileName);
    if (c.ours) {
      db.Connect();
      EXPECT_TRUE(db.Fresh());
      EXPECT_FALSE(table.Exists());
      table.CreateTable();
      table.Open();
      table.SetIndexName("Filename");
      appendRecords(table, {"a.jpg"});
      table.Close();
      db.Disconnect();
      db.Connect();
      EXPECT_FALSE(db.Fresh());
      table.Open();
      EXPECT_EQ(walk(table), QStringList{"a.jpg"});
    } else {
      EXPECT_THROW(table.Open(), CatalogueError);
      EXPECT_FALSE(db.Connected());
      EXPECT_EQ(readBytes(fileName), before);
    }
    table.Close();
    db.Disconnect();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kxpxlum.abs"});
  }
}

// The new file is built aside and linked into place whole: an existing file
// is never replaced, and no temporary file stays.
TEST(CatalogueFile, CreationLinksAWholeFileAndNeverReplaces) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString fileName = dir.filePath("kxpxlum.abs");
  CatalogueDatabase db("FOTODATA");
  CatalogueTable table(&db);
  db.SetDatabaseFileName(fileName);
  db.CreateDatabase({&table});
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kxpxlum.abs"});
  db.Connect();
  EXPECT_FALSE(db.Fresh());
  EXPECT_TRUE(table.Exists());
  table.Open();
  EXPECT_EQ(table.RecordCount(), 0);
  table.Close();
  db.Disconnect();
  const QByteArray before = readBytes(fileName);
  EXPECT_THROW(db.CreateDatabase({&table}), CatalogueCreationError);
  EXPECT_EQ(readBytes(fileName), before);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kxpxlum.abs"});
}

TEST(CatalogueFile, DatabaseOfAnotherProgramIsReportedAndLeftUnchanged) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString fileName = dir.filePath("kxpxlum.abs");
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(fileName).constData(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw, "PRAGMA user_version=3; CREATE TABLE notes (t TEXT);", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
  const QByteArray before = readBytes(fileName);
  CatalogueDatabase db("FOTODATA");
  CatalogueTable table(&db);
  db.SetDatabaseFileName(fileName);
  EXPECT_THROW(table.Open(), CatalogueError);
  db.Disconnect();
  EXPECT_EQ(readBytes(fileName), before);
}

// Two tables on one file (the current folder's and the copy's): a walk in
// one stays right while the other removes the record it would visit next.
TEST_F(CatalogueFixture, WalkFollowsChangesOfAnotherConnection) {
  appendRecords(table, {"a.jpg", "b.jpg", "c.jpg"});
  CatalogueDatabase copyDb("COPYDATA");
  CatalogueTable copy(&copyDb);
  copyDb.SetDatabaseFileName(fileName);
  copy.Open();
  copy.SetIndexName("Filename");
  table.First();
  ASSERT_TRUE(copy.FindKey("B.JPG"));
  copy.Delete();
  table.Next();
  EXPECT_EQ(table.FieldByName("Filename").AsString(), "c.jpg");
  EXPECT_EQ(table.RecNo(), 2);
}

TEST(CatalogueHidden, MarkHiddenAddsTheNameOnceAndKeepsTheList) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString catalogue = dir.filePath("kxpxlum.abs");
  const QString list = dir.filePath(".hidden");

  EXPECT_FALSE(IsMarkedHidden(catalogue));
  EXPECT_TRUE(MarkHidden(catalogue));  // the list is made when missing
  EXPECT_TRUE(MarkHidden(catalogue));
  EXPECT_EQ(readBytes(list), QByteArray("kxpxlum.abs\n"));
  EXPECT_TRUE(IsMarkedHidden(catalogue));

  // An existing list without a final line break keeps its entries and mode.
  writeBytes(list, "Thumbs.db\nkxpxlum.tnc");
  setMode(list, 0600);
  EXPECT_TRUE(MarkHidden(catalogue));
  EXPECT_EQ(readBytes(list), QByteArray("Thumbs.db\nkxpxlum.tnc\nkxpxlum.abs\n"));
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(list).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{".hidden"});

  // A folder that is not writable keeps its list untouched.
  writeBytes(list, "a\n");
  setMode(dir.path(), 0555);
  EXPECT_FALSE(MarkHidden(catalogue));
  EXPECT_EQ(readBytes(list), QByteArray("a\n"));
  setMode(dir.path(), 0700);

  // Nor is a write-protected list replaced, in either direction.
  writeBytes(list, "a\nkxpxlum.abs\n");
  setMode(list, 0444);
  EXPECT_FALSE(MarkHidden(dir.filePath("b.jpg")));
  EXPECT_FALSE(UnmarkHidden(catalogue));
  EXPECT_EQ(readBytes(list), QByteArray("a\nkxpxlum.abs\n"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{".hidden"});
}

// The errors a user can meet in a message (a catalogue of an earlier build
// without a field, a description too long to carry over, a record another
// program removed meanwhile) read in German and name the catalogue.
TEST_F(CatalogueFixture, ErrorsAUserCanMeetAreGermanAndNameTheCatalogue) {
  appendRecords(table, {"a.jpg"});
  QTemporaryDir other;
  ASSERT_TRUE(other.isValid());
  const QString earlier = other.filePath("kxpxlum.abs");
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(earlier).constData(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw, "CREATE TABLE FOTOS (Filename TEXT, DateTime REAL);", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
  CatalogueDatabase earlierDb("FOTODATA");
  CatalogueTable earlierTable(&earlierDb);
  earlierDb.SetDatabaseFileName(earlier);

  struct Case {
    const char* what;
    std::function<void()> fail;
    QString file;
    QString text;
  };
  const Case cases[] = {
      {"field missing", [&] { earlierTable.Open(); }, earlier, QString::fromUtf8("Das Feld \"Description\" fehlt")},
      {"text too long",
       [&] {
         table.Edit();
         table.FieldByName("Description").SetAsString(QString(257, QChar(u'x')));
       },
       fileName, QString::fromUtf8("ist länger als 256 Zeichen")},
      {"record number", [&] { table.SetRecNo(5); }, fileName,
       QString::fromUtf8("Die Datensatznummer 5 liegt nicht zwischen 1 und 1")},
      {"field name", [&] { table.FieldByName("Titel"); }, fileName, QString::fromUtf8("Ein Feld \"Titel\" gibt es nicht")},
  };
  for (const Case& c : cases) {
    try {
      c.fail();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const CatalogueError& e) {
      EXPECT_TRUE(e.Message().contains(c.text)) << c.what << ": " << e.what();
      EXPECT_TRUE(e.Message().contains(c.file)) << c.what << ": " << e.what();
    }
    table.Cancel();
  }
}


// A full disk: the creation of a catalogue and a write to one give the
// reason in German, on a small file system filled up where one can be
// mounted, and through a file layer that answers "full" everywhere.
TEST(CatalogueFile, AFullDiskIsReportedInGerman) {
  const QString full = QString::fromUtf8("Der Datenträger ist voll");
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  struct Way {
    const char* what;
    std::function<bool(const QString& folder)> fill;  // false: not here
    std::function<void()> empty;
  };
  const QString disk = dir.filePath("voll");
  bool mounted = false;
  std::unique_ptr<full_disk::Installed> layer;
  const Way ways[] = {
      {"small file system",
       [&](const QString& folder) {
         mounted = QDir().mkpath(disk) &&
                   ::system(("mount -t tmpfs -o size=256k tmpfs '" + disk + "' 2>/dev/null").toUtf8().constData()) == 0;
         if (!mounted || !QDir().mkpath(folder)) return false;
         QFile filler(disk + "/filler");
         if (!filler.open(QIODevice::WriteOnly)) return false;
         const QByteArray block(4096, 'x');
         while (filler.write(block) == block.size() && filler.flush()) {
         }
         return true;
       },
       [&] { QFile::remove(disk + "/filler"); }},
      {"file layer answering full",
       [&](const QString& folder) {
         layer = std::make_unique<full_disk::Installed>();
         full_disk::Full = true;
         return QDir().mkpath(folder);
       },
       [&] { full_disk::Full = false; }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    const QString folder = (QString(way.what).startsWith("small") ? disk : dir.path()) + "/Fotos";
    // A catalogue made before the disk filled, to write to afterwards.
    const QString before = dir.filePath("vorher/kxpxlum.abs");
    QDir().mkpath(dir.filePath("vorher"));
    QFile::remove(before);
    CatalogueDatabase written("FOTODATA");
    CatalogueTable table(&written);
    written.SetDatabaseFileName(before);
    written.CreateDatabase({&table});
    if (!way.fill(folder)) {
      if (mounted) (void)::system(("umount '" + disk + "'").toUtf8().constData());
      std::printf("%s: not here\n", way.what);
      continue;
    }
    const QString fileName = folder + "/kxpxlum.abs";
    CatalogueDatabase db("FOTODATA");
    CatalogueTable fresh(&db);
    db.SetDatabaseFileName(fileName);
    try {
      db.CreateDatabase({&fresh});
      ADD_FAILURE() << "created on a full disk";
    } catch (const CatalogueCreationError& e) {
      EXPECT_EQ(e.Message(), QString::fromUtf8("Der Katalog \"%1\" kann nicht angelegt werden: %2").arg(fileName, full));
    }
    EXPECT_FALSE(QFileInfo::exists(fileName));
    if (QString(way.what).startsWith("file")) {
      try {
        written.Connect();
        table.Open();
        appendRecords(table, {"a.jpg"});
        ADD_FAILURE() << "written on a full disk";
      } catch (const CatalogueError& e) {
        EXPECT_TRUE(e.Message().endsWith(": " + full)) << e.what();
        EXPECT_TRUE(e.Message().contains(before)) << e.what();
      }
      table.Cancel();
    }
    way.empty();
    table.Close();
    written.Disconnect();
    if (mounted && QString(way.what).startsWith("small")) (void)::system(("umount '" + disk + "'").toUtf8().constData());
  }
  layer.reset();
}

}  // namespace
