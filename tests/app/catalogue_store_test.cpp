// The photo catalogue of a folder: creation, the scan, read-only and foreign
// files, renaming records and the record operations.
#include "app/core/catalogue_store.h"
#include "platform/db/catalogue_date.h"
#include "platform/db/hidden_file.h"
#include "tests/app/catalogue_refusal.h"
#include "tests/app/local_zone.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <vector>

namespace {

class CatalogueStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    Folder = FDir.path() + "/Fotos";
    ASSERT_TRUE(QDir().mkpath(Folder));
    Store.SetCurrentFolder(Folder);
    Catalogue = Folder + "/kxpxlum.abs";
  }
  void TearDown() override {
    // Write bits back, so the temporary folder can be removed.
    for (const QString& path : FProtected) ::chmod(QFile::encodeName(path).constData(), 0755);
  }

  // A file of a few bytes with a known last-write time (local).
  static void MakeFile(const QString& path, const QDateTime& written = QDateTime(QDate(2021, 6, 15), QTime(14, 30, 5))) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("photo");
    f.close();
    utimbuf times{};
    times.actime = times.modtime = std::time_t(written.toSecsSinceEpoch());
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
  }
  void MakePhotos(const QStringList& names) {
    for (const QString& n : names) MakeFile(Folder + "/" + n);
  }
  void Protect(const QString& path, mode_t mode) {
    FProtected << path;
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
  }
  // The folder's files, hidden ones too, in byte order of their names.
  QStringList Entries() const {
    QStringList names = QDir(Folder).entryList(QDir::Files | QDir::Hidden, QDir::NoSort);
    names.sort(Qt::CaseSensitive);
    return names;
  }
  static QByteArray Hash(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
  }

  // Every record as "name|date|description" in index order; opens and closes.
  std::vector<std::string> Records() {
    std::vector<std::string> out;
    if (!Store.OpenCatalogue(false)) return out;
    Store.Walk([&](CatalogueTable&) {
      out.push_back((Store.ReadFileName() + "|" + QString::number(Store.ReadDateTime(), 'f', 6) + "|" +
                     Store.ReadDescription())
                        .toStdString());
      return false;
    });
    Store.CloseCatalogue();
    return out;
  }
  std::vector<std::string> RecordNames() {
    std::vector<std::string> out;
    for (const std::string& r : Records()) out.push_back(r.substr(0, r.find('|')));
    return out;
  }
  // A catalogue holding the given records (date, description).
  void Seed(const std::vector<std::tuple<QString, double, QString>>& records) {
    ASSERT_TRUE(Store.OpenCatalogue(true));
    for (const auto& [name, date, description] : records) Store.Add(name, date, description);
    Store.CloseCatalogue();
  }

  QTemporaryDir FDir;
  QString Folder, Catalogue;
  TCatalogueStore Store;

 private:
  QStringList FProtected;
};

const QDateTime kWritten(QDate(2021, 6, 15), QTime(14, 30, 5));

TEST_F(CatalogueStoreTest, FileNamesAndPhotoList) {
  EXPECT_EQ(CatalogueFileName(), "kxpxlum.abs");
  EXPECT_EQ(CatalogueFileNameIn("/x/y"), "/x/y/kxpxlum.abs");
  EXPECT_EQ(CatalogueFileNameIn("/x/y/"), "/x/y/kxpxlum.abs");
  EXPECT_EQ(CatalogueFileNameIn(""), "");
  EXPECT_EQ(Store.GetCatalogueFileName(), Catalogue);
  EXPECT_EQ(BareFileName("/a/b/IMG_1.JPG"), "IMG_1.JPG");
  EXPECT_EQ(BareFileName("IMG_1.JPG"), "IMG_1.JPG");
  MakePhotos({"b.PNG", "A.jpg", "notiz.txt", "c.jpeg", "d.pcx", "e.bmp"});
  QDir().mkpath(Folder + "/sub.jpg");  // a folder is no photo
  EXPECT_EQ(ListPhotoNames(Folder), QStringList({"A.jpg", "b.PNG", "c.jpeg", "d.pcx", "e.bmp"}));
  EXPECT_DOUBLE_EQ(FileLastWriteDate(Folder + "/A.jpg"), DateTimeToCatalogueDate(kWritten));
  EXPECT_EQ(FileLastWriteDate(Folder + "/missing.jpg"), 0);
}

TEST_F(CatalogueStoreTest, FirstScanCreatesHiddenCatalogueWithOneRecordPerPhoto) {
  MakePhotos({"c.JPG", "a.jpg", "B.png", "notiz.txt"});
  ASSERT_FALSE(QFileInfo::exists(Catalogue));
  Store.CatalogueCurrentFolder();
  ASSERT_TRUE(QFileInfo::exists(Catalogue));
  EXPECT_TRUE(IsMarkedHidden(Catalogue));
  EXPECT_FALSE(Store.IsOpen());
  EXPECT_FALSE(Store.dbFotos.Connected());
  EXPECT_EQ(Store.dbFotos.DatabaseFileName(), Catalogue);  // kept after closing
  const QString date = QString::number(DateTimeToCatalogueDate(kWritten), 'f', 6);
  // Index order ignores letter case; the names keep their spelling.
  EXPECT_EQ(Records(), std::vector<std::string>({("a.jpg|" + date + "|").toStdString(),
                                                 ("B.png|" + date + "|").toStdString(),
                                                 ("c.JPG|" + date + "|").toStdString()}));
  // No journal or other file stays behind.
  EXPECT_EQ(Entries(), QStringList({".hidden", "B.png", "a.jpg", "c.JPG", "kxpxlum.abs", "notiz.txt"}));
}

TEST_F(CatalogueStoreTest, NothingIsCreatedWithoutPhotosOrWithoutFolder) {
  Store.CatalogueCurrentFolder();  // empty folder
  Store.CatalogueCurrentFolder(QStringList());
  EXPECT_FALSE(QFileInfo::exists(Catalogue));
  EXPECT_FALSE(QFileInfo::exists(Folder + "/.hidden"));

  // No current folder: nothing opens, and nothing lands in the working folder.
  const QString cwd = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(Folder));
  Store.SetCurrentFolder(QString());
  EXPECT_EQ(Store.GetCatalogueFileName(), "");
  EXPECT_FALSE(Store.OpenCatalogue(true));
  Store.CatalogueCurrentFolder(QStringList({"a.jpg"}));
  Store.SetCurrentFolder(Folder + "/missing");
  EXPECT_EQ(Store.GetCurrentFolder(), "");
  EXPECT_FALSE(Store.OpenCatalogue(true));
  QDir::setCurrent(cwd);
  EXPECT_FALSE(QFileInfo::exists(Catalogue));
  EXPECT_FALSE(Store.OpenCatalogue(false) || QFileInfo::exists(Catalogue));
}

TEST_F(CatalogueStoreTest, ScanDatesOnlyUndatedRecords) {
  MakePhotos({"a.jpg", "b.jpg"});
  Seed({{"a.jpg", 0, "ohne Datum"}, {"b.jpg", 1234.5, "mit Datum"}});
  Store.CatalogueCurrentFolder();
  const QString date = QString::number(DateTimeToCatalogueDate(kWritten), 'f', 6);
  EXPECT_EQ(Records(), std::vector<std::string>({("a.jpg|" + date + "|ohne Datum").toStdString(),
                                                 "b.jpg|1234.500000|mit Datum"}));
}

TEST_F(CatalogueStoreTest, ScanRemovesRecordsOfMissingFilesOnly) {
  struct Case {
    const char* What;
    QStringList Present;  // files left of a..e
  };
  const Case cases[] = {
      {"three in a row", {"a.jpg", "e.jpg"}},
      {"the last one", {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}},
      {"the first one", {"b.jpg", "c.jpg", "d.jpg", "e.jpg"}},
      {"every other one", {"b.jpg", "d.jpg"}},
      {"all", {}},
  };
  for (const Case& c : cases) {
    QFile::remove(Catalogue);
    for (const QString& n : QDir(Folder).entryList(QDir::Files)) QFile::remove(Folder + "/" + n);
    Seed({{"a.jpg", 1, ""}, {"b.jpg", 2, ""}, {"c.jpg", 3, ""}, {"d.jpg", 4, ""}, {"e.jpg", 5, ""}});
    MakePhotos(c.Present);
    // A file that is no photo still owns its record.
    MakeFile(Folder + "/notiz.txt");
    Seed({{"notiz.txt", 6, "bleibt"}});
    // The scan runs over the listed photos; with none listed it does nothing.
    Store.CatalogueCurrentFolder(c.Present.isEmpty() ? QStringList({"notiz.txt"}) : c.Present);
    std::vector<std::string> expected;
    for (const QString& n : c.Present) expected.push_back(n.toStdString());
    expected.push_back("notiz.txt");
    EXPECT_EQ(RecordNames(), expected) << c.What;
  }
}

// A write the engine refuses ends the scan with its error, and the
// catalogue is closed: the refused record is not written later by whatever
// opens the catalogue next.
TEST_F(CatalogueStoreTest, ScanEndsClosedWhenAWriteIsRefused) {
  MakePhotos({"a.jpg", "b.jpg", "c.jpg"});
  Seed({{"a.jpg", 0, "eins"}});
  RefuseCatalogueWrites(Catalogue, "NEW.Filename = 'b.jpg'");
  try {
    Store.CatalogueCurrentFolder();
    ADD_FAILURE() << "the refused write was not reported";
  } catch (const CatalogueError& e) {
    EXPECT_TRUE(e.Message().contains(Catalogue)) << e.what();
  }
  EXPECT_FALSE(Store.IsOpen());
  EXPECT_FALSE(Store.dbFotos.Connected());
  ASSERT_TRUE(Store.OpenCatalogue(false));
  EXPECT_FALSE(Store.Find("b.jpg"));
  Store.CloseCatalogue();
  // The records written before the refusal stay.
  EXPECT_EQ(Records(), std::vector<std::string>({"a.jpg|" + QString::number(DateTimeToCatalogueDate(kWritten), 'f', 6).toStdString() + "|eins"}));
}

// The records of a scan go in one transaction: another connection reads
// the catalogue meanwhile without waiting and sees none of them before the
// end. A stop ends the scan after a whole record, and what it wrote stays; a
// scan that finds nothing to do writes nothing.
TEST_F(CatalogueStoreTest, ScanWritesInOneTransactionStopsAfterAWholeRecordAndKeepsIt) {
  QStringList names;
  for (int i = 0; i < 60; ++i) names << QStringLiteral("IMG_%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
  MakePhotos(names);
  Seed({{"IMG_05.jpg", 0, "fünf"}, {"weg.jpg", 3, "gelöscht"}});

  TCatalogueStore reader;
  reader.SetCurrentFolder(Folder);
  int seenDuring = -1;
  TCatalogueScanControl control;
  control.Photo = [&](int index, const QString&) {
    if (index != 10) return;
    ASSERT_TRUE(reader.OpenCatalogue(false));
    seenDuring = reader.tblFotos.RecordCount();
    reader.CloseCatalogue();
  };
  EXPECT_TRUE(Store.CatalogueCurrentFolder(names, control));
  EXPECT_EQ(seenDuring, 2);  // the seeded records only
  EXPECT_EQ(Records().size(), 60u);
  EXPECT_EQ(Records()[5], "IMG_05.jpg|" + QString::number(DateTimeToCatalogueDate(kWritten), 'f', 6).toStdString() + "|fünf");

  // A stop before the 26th photo: 25 new records, each whole.
  ASSERT_TRUE(QFile::remove(Catalogue));
  Seed({{"weg.jpg", 3, "gelöscht"}});
  int asked = 0;
  control = {};
  control.StopRequested = [&] { return ++asked > 25; };
  EXPECT_FALSE(Store.CatalogueCurrentFolder(names, control));
  EXPECT_FALSE(Store.dbFotos.Connected());
  const std::vector<std::string> kept = Records();
  ASSERT_EQ(kept.size(), 26u);
  const std::string date = QString::number(DateTimeToCatalogueDate(kWritten), 'f', 6).toStdString();
  for (int i = 0; i < 25; ++i) EXPECT_EQ(kept[size_t(i)], names[i].toStdString() + "|" + date + "|");
  EXPECT_EQ(kept.back(), "weg.jpg|3.000000|gelöscht");  // the removal pass never came

  // Whole, the scan removes the stale record; again, it writes nothing.
  Store.CatalogueCurrentFolder(names);
  EXPECT_EQ(Records().size(), 60u);
  const QByteArray settled = Hash(Catalogue);
  struct stat before {};
  ASSERT_EQ(::stat(QFile::encodeName(Catalogue).constData(), &before), 0);
  Store.CatalogueCurrentFolder(names);
  struct stat after {};
  ASSERT_EQ(::stat(QFile::encodeName(Catalogue).constData(), &after), 0);
  EXPECT_EQ(Hash(Catalogue), settled);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
}

// The scan of a folder of hundreds of photos reads the catalogue in a few
// statements, not in a key search (and a cursor step) per photo and record,
// and still dates the undated record, keeps the dated ones and drops the
// stale one.
TEST_F(CatalogueStoreTest, ScanReadsTheCatalogueInAFewStatements) {
  QStringList names;
  for (int i = 0; i < 300; ++i) names << QStringLiteral("IMG_%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
  MakePhotos(names);
  ASSERT_TRUE(Store.OpenCatalogue(true));
  for (int i = 0; i < 300; i += 2) Store.Add(names[i], 100 + i, names[i]);
  Store.Add("img_001.JPG", 0, "ohne Datum");  // the photo's record in other letter case
  Store.Add("weg.jpg", 7, "gelöscht");
  Store.CloseCatalogue();

  int reads = 0;
  TCatalogueScanControl control;
  control.Photo = [&](int index, const QString&) {
    if (index != 0) return;
    sqlite3_trace_v2(
        Store.dbFotos.Connection(), SQLITE_TRACE_STMT,
        [](unsigned, void* count, void* statement, void*) {
          if (QByteArray(sqlite3_sql(static_cast<sqlite3_stmt*>(statement))).trimmed().startsWith("SELECT"))
            ++*static_cast<int*>(count);
          return 0;
        },
        &reads);
  };
  EXPECT_TRUE(Store.CatalogueCurrentFolder(names, control));
  EXPECT_LT(reads, 20);

  const std::vector<std::string> records = Records();
  ASSERT_EQ(records.size(), 300u);
  const std::string date = QString::number(DateTimeToCatalogueDate(kWritten), 'f', 6).toStdString();
  EXPECT_EQ(records[0], "IMG_000.jpg|100.000000|IMG_000.jpg");
  EXPECT_EQ(records[1], "img_001.JPG|" + date + "|ohne Datum");
  EXPECT_EQ(records[3], "IMG_003.jpg|" + date + "|");
  EXPECT_EQ(records[298], "IMG_298.jpg|398.000000|IMG_298.jpg");
}

// A photo without a date of its own is dated with the local wall-clock time
// of its last write, in whole seconds, also in the hour the clocks go back
// (twice the same time), across the hour they skip, and before 1970 and
// after 2037.
TEST_F(CatalogueStoreTest, LastWriteDateIsTheLocalWallClock) {
  const TBerlinZone berlin;
  struct Case {
    QDateTime Utc;
    QDateTime Local;
  };
  const auto utc = [](int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
  };
  const auto local = [](int y, int mo, int d, int h, int mi, int s) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s)); };
  const Case cases[] = {
      {utc(2021, 6, 15, 12, 30, 5), local(2021, 6, 15, 14, 30, 5)},
      {utc(2021, 3, 28, 0, 59, 59), local(2021, 3, 28, 1, 59, 59)},
      {utc(2021, 3, 28, 1, 0, 0), local(2021, 3, 28, 3, 0, 0)},
      {utc(2021, 10, 31, 0, 30, 0), local(2021, 10, 31, 2, 30, 0)},
      {utc(2021, 10, 31, 1, 30, 0), local(2021, 10, 31, 2, 30, 0)},
      {utc(2021, 12, 31, 23, 0, 0), local(2022, 1, 1, 0, 0, 0)},
      {utc(1965, 1, 10, 8, 0, 0), local(1965, 1, 10, 9, 0, 0)},
      {utc(2040, 1, 10, 8, 0, 0), local(2040, 1, 10, 9, 0, 0)},
  };
  const QString path = Folder + "/bild.png";
  MakeFile(path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Utc.toString(Qt::ISODate).toStdString());
    timespec times[2] = {{std::time_t(c.Utc.toSecsSinceEpoch()), 999000000},
                         {std::time_t(c.Utc.toSecsSinceEpoch()), 999000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    EXPECT_DOUBLE_EQ(FileLastWriteDate(path), DateTimeToCatalogueDate(c.Local));
  }
}

TEST_F(CatalogueStoreTest, PhotoRenamedInLetterCaseKeepsItsRecord) {
  MakePhotos({"IMG_1.JPG"});
  Store.CatalogueCurrentFolder();
  ASSERT_TRUE(Store.OpenCatalogue(false));
  ASSERT_TRUE(Store.Find("IMG_1.JPG"));
  Store.Change("Strand", 100.25);
  Store.CloseCatalogue();
  ASSERT_TRUE(QFile::rename(Folder + "/IMG_1.JPG", Folder + "/img_1.jpg"));
  Store.CatalogueCurrentFolder();
  EXPECT_EQ(Records(), std::vector<std::string>({"IMG_1.JPG|100.250000|Strand"}));
}

TEST_F(CatalogueStoreTest, ReadOnlyCatalogueFileOpensForReadingAndScanChangesNothing) {
  MakePhotos({"a.jpg", "b.jpg"});
  Seed({{"a.jpg", 1, "alt"}, {"gone.jpg", 2, ""}});
  Protect(Catalogue, 0444);
  const QByteArray before = Hash(Catalogue);
  ASSERT_TRUE(Store.OpenCatalogue(false));
  EXPECT_TRUE(Store.IsReadOnly());
  Store.CloseCatalogue();

  Store.CatalogueCurrentFolder();
  // The scan stopped at the read-only test and left the catalogue open...
  EXPECT_TRUE(Store.IsOpen());
  // ...which the next open reuses as it is.
  EXPECT_TRUE(Store.OpenCatalogue(true));
  EXPECT_TRUE(Store.IsReadOnly());
  Store.RenameCatalogueRecord("a.jpg", "neu.jpg");
  Store.CloseCatalogue();
  EXPECT_EQ(Hash(Catalogue), before);
  EXPECT_EQ(RecordNames(), std::vector<std::string>({"a.jpg", "gone.jpg"}));

  // Writable again: a fresh open reports what the file allows now.
  Protect(Catalogue, 0644);
  ASSERT_TRUE(Store.OpenCatalogue(false));
  EXPECT_FALSE(Store.IsReadOnly());
  Store.CloseCatalogue();
}

TEST_F(CatalogueStoreTest, ReadOnlyFolder) {
  MakePhotos({"a.jpg"});
  Protect(Folder, 0555);
  // Without a catalogue: none is made, and the failure reads as "none".
  Store.CatalogueCurrentFolder();
  EXPECT_FALSE(Store.OpenCatalogue(true));
  EXPECT_EQ(Store.dbFotos.DatabaseFileName(), "");
  EXPECT_FALSE(QFileInfo::exists(Catalogue));
  EXPECT_EQ(Entries(), QStringList({"a.jpg"}));

  // With one: it opens for reading, and the scan writes nothing.
  Protect(Folder, 0755);
  Seed({{"gone.jpg", 2, ""}});
  Protect(Folder, 0555);
  const QByteArray before = Hash(Catalogue);
  const QByteArray hiddenBefore = Hash(Folder + "/.hidden");
  ASSERT_TRUE(Store.OpenCatalogue(false));
  EXPECT_TRUE(Store.IsReadOnly());
  Store.CloseCatalogue();
  Store.CatalogueCurrentFolder();
  Store.CloseCatalogue();
  EXPECT_EQ(Hash(Catalogue), before);
  EXPECT_EQ(Hash(Folder + "/.hidden"), hiddenBefore);
  EXPECT_EQ(RecordNames(), std::vector<std::string>({"gone.jpg"}));
}

TEST_F(CatalogueStoreTest, ForeignFileIsReportedAndLeftAsItIs) {
  const QByteArray contents[] = {
      QByteArray("Das ist keine Datenbank, sondern ein Text.\n"),
      QByteArray("SQLite format 3\0", 16) + QByteArray(200, '\x7f'),
      QByteArray(4096, '\0'),
  };
  MakePhotos({"a.jpg"});
  QStringList lines;
  Store.Faults().SetSink([&](const QString& line) { lines << line; });
  for (const QByteArray& content : contents) {
    QFile f(Catalogue);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    f.close();
    EXPECT_THROW(Store.OpenCatalogue(true), CatalogueError);
    EXPECT_FALSE(Store.IsOpen());
    EXPECT_FALSE(Store.dbFotos.Connected());
    EXPECT_THROW(Store.CatalogueCurrentFolder(), CatalogueError);
    // Readers take it as absent: the record cannot follow, the rename goes on.
    EXPECT_NO_THROW(Store.RenameCatalogueRecord("a.jpg", "b.jpg"));
    EXPECT_FALSE(Store.TryOpenCatalogue(false));
    EXPECT_TRUE(Store.GuardCatalogue([&] { Store.Faults(); }));
    EXPECT_FALSE(Store.dbFotos.Connected());
    QFile back(Catalogue);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), content);
    back.close();
    // Nothing is written before the file is known as ours, no ".hidden" entry either.
    EXPECT_EQ(Entries(), QStringList({"a.jpg", "kxpxlum.abs"}));
  }
  // Once per folder and run, however often and however damaged.
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].startsWith("Der Katalog " + Catalogue + " kann nicht gelesen werden und wird übergangen: "));
}

TEST_F(CatalogueStoreTest, RenameRecord) {
  MakePhotos({"b.jpg"});
  Seed({{"a.jpg", 10, "eins"}, {"stale.jpg", 20, "alt"}, {"x.jpg", 30, "drei"}, {"Live.JPG", 40, "lebt"}});

  // Paths or bare names; date and description stay.
  Store.RenameCatalogueRecord(Folder + "/a.jpg", Folder + "/b.jpg");
  // A change of letter case only.
  Store.RenameCatalogueRecord("x.jpg", "X.JPG");
  // No record of that name: nothing happens.
  Store.RenameCatalogueRecord("none.jpg", "other.jpg");
  EXPECT_EQ(Records(), std::vector<std::string>({"b.jpg|10.000000|eins", "Live.JPG|40.000000|lebt",
                                                 "stale.jpg|20.000000|alt", "X.JPG|30.000000|drei"}));

  // A leftover record under the new name (its photo is gone) gives way.
  MakeFile(Folder + "/stale.jpg");
  QFile::remove(Folder + "/b.jpg");
  ASSERT_TRUE(QFile::rename(Folder + "/stale.jpg", Folder + "/c.jpg"));
  Seed({{"c.jpg", 50, "Rest"}});
  Store.RenameCatalogueRecord("stale.jpg", "c.jpg");
  EXPECT_EQ(Records(), std::vector<std::string>({"b.jpg|10.000000|eins", "c.jpg|20.000000|alt",
                                                 "Live.JPG|40.000000|lebt", "X.JPG|30.000000|drei"}));

  // Another photo owns the record of the new name (the file system tells
  // "Live.JPG" and "live.jpg" apart, the key does not): it is never given
  // up, and nothing is renamed.
  MakeFile(Folder + "/Live.JPG");
  MakeFile(Folder + "/live.jpg");  // b.jpg renamed to it
  Store.RenameCatalogueRecord("b.jpg", "live.jpg");
  EXPECT_EQ(RecordNames(), std::vector<std::string>({"b.jpg", "c.jpg", "Live.JPG", "X.JPG"}));
  // A leftover spelled differently from the new name gives way as well.
  Seed({{"Gone.JPG", 60, ""}});
  MakeFile(Folder + "/gone.jpg");  // X.JPG renamed to it
  Store.RenameCatalogueRecord("X.JPG", "gone.jpg");
  EXPECT_EQ(Records(), std::vector<std::string>({"b.jpg|10.000000|eins", "c.jpg|20.000000|alt",
                                                 "gone.jpg|30.000000|drei", "Live.JPG|40.000000|lebt"}));
}

TEST_F(CatalogueStoreTest, RenameNeverCreatesACatalogue) {
  MakePhotos({"a.jpg"});
  Store.RenameCatalogueRecord("a.jpg", "b.jpg");
  EXPECT_FALSE(QFileInfo::exists(Catalogue));
  EXPECT_FALSE(Store.dbFotos.Connected());
}

TEST_F(CatalogueStoreTest, RecordOperations) {
  Seed({{"img_2.JPG", 2, "zwei"}, {"Äpfel.jpg", 4, "Obst"}, {"IMG_1.jpg", 1, "eins"}, {"b.png", 3, ""}});
  ASSERT_TRUE(Store.OpenCatalogue(false));
  // Find ignores letter case (umlauts too) and a folder part.
  struct Look {
    QString Key;
    bool Found;
    const char* Name;
  };
  const Look looks[] = {
      {"IMG_2.jpg", true, "img_2.JPG"}, {"img_1.JPG", true, "IMG_1.jpg"}, {Folder + "/B.PNG", true, "b.png"},
      {"äPFEL.JPG", true, "Äpfel.jpg"}, {"img_3.jpg", false, ""},          {"img_", false, ""},
  };
  for (const Look& l : looks) {
    EXPECT_EQ(Store.Find(l.Key), l.Found) << l.Key.toStdString();
    if (l.Found) {
      EXPECT_EQ(Store.ReadFileName(), l.Name);
    }
  }
  // Record numbers address records in index order.
  ASSERT_TRUE(Store.Find("img_2.jpg"));
  EXPECT_EQ(Store.RecordNumber(), 4);
  Store.SetRecordNumber(1);
  EXPECT_EQ(Store.ReadFileName(), "Äpfel.jpg");
  Store.SetRecordNumber(3);
  EXPECT_EQ(Store.ReadFileName(), "IMG_1.jpg");
  EXPECT_EQ(Store.ReadDateTimeText(), CatalogueDateText(1));
  // An added record with unassigned fields: date 0, no description.
  Store.Add(Folder + "/neu.jpg");
  ASSERT_TRUE(Store.Find("NEU.JPG"));
  EXPECT_EQ(Store.ReadDateTime(), 0);
  EXPECT_EQ(Store.ReadDescription(), "");
  // Removing moves to the following record, or ends at the last.
  ASSERT_TRUE(Store.Find("img_2.jpg"));
  Store.Remove();
  EXPECT_EQ(Store.ReadFileName(), "neu.jpg");
  Store.Remove();
  EXPECT_TRUE(Store.tblFotos.Eof());
  EXPECT_EQ(Store.tblFotos.RecordCount(), 3);
  Store.CloseCatalogue();
  EXPECT_EQ(RecordNames(), std::vector<std::string>({"Äpfel.jpg", "b.png", "IMG_1.jpg"}));
}

TEST_F(CatalogueStoreTest, CatalogueOfAnotherFolderIsNotReused) {
  const QString other = FDir.path() + "/fotos";  // differs only in letter case
  ASSERT_TRUE(QDir().mkpath(other));
  MakePhotos({"a.jpg"});
  MakeFile(other + "/z.jpg");
  Store.CatalogueCurrentFolder();
  ASSERT_TRUE(Store.OpenCatalogue(false));
  Store.SetCurrentFolder(other);
  // Still connected to the first folder's file: a new folder opens its own.
  EXPECT_FALSE(Store.OpenCatalogue(false));
  Store.CatalogueCurrentFolder();
  EXPECT_EQ(RecordNames(), std::vector<std::string>({"z.jpg"}));
  Store.SetCurrentFolder(Folder);
  EXPECT_EQ(RecordNames(), std::vector<std::string>({"a.jpg"}));
}

}  // namespace
