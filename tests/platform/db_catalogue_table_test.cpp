// The FOTOS table's cursor: key order that ignores letter case for every
// letter, key searches, removal, record numbers, field rules and dates.
#include "platform/db/catalogue_collation.h"
#include "platform/db/catalogue_date.h"
#include "tests/platform/db_test_support.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

using npl_db_test::appendRecords;
using npl_db_test::CatalogueFixture;
using npl_db_test::walk;

namespace {

int sign(int v) { return (v > 0) - (v < 0); }

// The process's local time zone for as long as it lives.
struct ScopedTimeZone {
  explicit ScopedTimeZone(const char* zone) : had(qEnvironmentVariableIsSet("TZ")), old(qgetenv("TZ")) {
    qputenv("TZ", zone);
    tzset();
  }
  ~ScopedTimeZone() {
    if (had)
      qputenv("TZ", old);
    else
      qunsetenv("TZ");
    tzset();
  }
  bool had;
  QByteArray old;
};

TEST(CatalogueCollation, ComparesKeysIgnoringCaseOfEveryLetter) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  const Case cases[] = {
      {"IMG_1.JPG", "img_1.jpg", 0},
      {"Ä.jpg", "ä.jpg", 0},
      {"ÖLBILD.PNG", "ölbild.png", 0},
      {"ΣΟΦΙΑ.jpg", "σοφια.jpg", 0},
      {"Straße.jpg", "STRAẞE.jpg", 0},   // capital sharp s folds to ß
      {"Straße.jpg", "Strasse.jpg", 1},  // different files, different keys
      {"Apfel.jpg", "Äpfel.jpg", -1},    // accents only break ties
      {"Äpfel.jpg", "Birne.jpg", -1},    // not after "z" as raw code points would
      {"a.jpg", "B.jpg", -1},
      {"img_10.jpg", "IMG_1.jpg", 1},
      {"", "a", -1},
  };
  for (const Case& c : cases) {
    const QString a = QString::fromUtf8(c.a);
    const QString b = QString::fromUtf8(c.b);
    EXPECT_EQ(sign(CompareCatalogueKeys(a, b)), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(sign(CompareCatalogueKeys(b, a)), -c.expected) << c.b << " vs " << c.a;
  }
}

TEST_F(CatalogueFixture, UniqueIndexRefusesNamesThatDifferOnlyInCase) {
  appendRecords(table, {"IMG_1.JPG", QString::fromUtf8("Äpfel.jpg")});
  const struct {
    const char* name;
  } duplicates[] = {{"img_1.jpg"}, {"Img_1.Jpg"}, {"äPFEL.JPG"}};
  for (const auto& d : duplicates) {
    table.Append();
    table.FieldByName("Filename").SetAsString(QString::fromUtf8(d.name));
    EXPECT_THROW(table.Post(), CatalogueKeyViolation) << d.name;
    EXPECT_EQ(table.State(), CatalogueTableState::Insert);  // kept for the caller to cancel
    table.Cancel();
  }
  // Renaming a record onto another's key is refused the same way.
  ASSERT_TRUE(table.FindKey("IMG_1.JPG"));
  table.Edit();
  table.FieldByName("Filename").SetAsString(QString::fromUtf8("ÄPFEL.JPG"));
  try {
    table.Post();
    ADD_FAILURE() << "duplicate key written";
  } catch (const CatalogueKeyViolation& e) {
    EXPECT_TRUE(e.Message().contains(QString::fromUtf8("\"ÄPFEL.JPG\""))) << e.what();
  }
  table.Cancel();
  reopen();
  EXPECT_EQ(walk(table), (QStringList{QString::fromUtf8("Äpfel.jpg"), "IMG_1.JPG"}));
}

TEST_F(CatalogueFixture, WalksInKeyOrderWithNumbersAndKeySearch) {
  const QStringList inserted{"zebra.jpg", QString::fromUtf8("Äpfel.jpg"), "b.JPG",
                             "apfel.jpg", QString::fromUtf8("Öl.png"), "Birne.jpg", "o.jpg"};
  appendRecords(table, inserted);
  const QStringList expected{"apfel.jpg", QString::fromUtf8("Äpfel.jpg"), "b.JPG",
                             "Birne.jpg", "o.jpg", QString::fromUtf8("Öl.png"), "zebra.jpg"};
  reopen();
  EXPECT_EQ(table.RecordCount(), 7);
  EXPECT_EQ(walk(table), expected);
  // Reading all at once gives the same order and ends where the walk ends.
  QStringList read;
  table.ReadEach([&] { read << table.FieldByName("Filename").AsString(); });
  EXPECT_EQ(read, expected);
  EXPECT_TRUE(table.Eof());
  EXPECT_EQ(table.FieldByName("Filename").AsString(), "zebra.jpg");

  // RecNo follows the walk; setting it moves there.
  int position = 0;
  for (table.First(); !table.Eof(); table.Next()) EXPECT_EQ(table.RecNo(), ++position);
  table.SetRecNo(4);
  EXPECT_EQ(table.FieldByName("Filename").AsString(), "Birne.jpg");
  EXPECT_FALSE(table.Eof());
  EXPECT_THROW(table.SetRecNo(0), CatalogueError);
  EXPECT_THROW(table.SetRecNo(8), CatalogueError);

  // A hit in any letter case lands on the record; a miss leaves the cursor.
  ASSERT_TRUE(table.FindKey(QString::fromUtf8("äPFEL.JPG")));
  EXPECT_EQ(table.FieldByName("Filename").AsString(), QString::fromUtf8("Äpfel.jpg"));
  EXPECT_EQ(table.RecNo(), 2);
  EXPECT_FALSE(table.FindKey("missing.jpg"));
  EXPECT_EQ(table.FieldByName("Filename").AsString(), QString::fromUtf8("Äpfel.jpg"));

  // Next at the last record sets Eof and stays there.
  table.SetRecNo(7);
  table.Next();
  EXPECT_TRUE(table.Eof());
  EXPECT_EQ(table.FieldByName("Filename").AsString(), "zebra.jpg");
}

TEST_F(CatalogueFixture, DeleteMovesToFollowingRecordSoOneWalkRemovesNeighbours) {
  appendRecords(table, {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg"});
  // The scan's walk: drop b, c, d (neighbours) and f (the last one).
  const QStringList gone{"b.jpg", "c.jpg", "d.jpg", "f.jpg"};
  QStringList examined;
  table.First();
  while (!table.Eof()) {
    const QString name = table.FieldByName("Filename").AsString();
    examined << name;
    if (gone.contains(name)) {
      table.Delete();
    } else {
      table.Next();
    }
  }
  EXPECT_EQ(examined, (QStringList{"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg"}));
  EXPECT_EQ(walk(table), (QStringList{"a.jpg", "e.jpg"}));

  // Removing the last record leaves the cursor on the new last one.
  table.SetRecNo(2);
  table.Delete();
  EXPECT_TRUE(table.Eof());
  EXPECT_EQ(table.FieldByName("Filename").AsString(), "a.jpg");
  table.Delete();
  EXPECT_TRUE(table.Eof());
  EXPECT_TRUE(table.IsEmpty());
  EXPECT_EQ(table.RecordCount(), 0);
  EXPECT_THROW(table.Delete(), CatalogueError);
}

TEST_F(CatalogueFixture, FieldsKeepDefaultsAndRefuseOverlongText) {
  appendRecords(table, {"x.jpg"});
  ASSERT_TRUE(table.FindKey("X.JPG"));
  EXPECT_EQ(table.FieldByName("DateTime").AsDateTime(), 0.0);
  EXPECT_EQ(table.FieldByName("Description").AsString(), "");

  table.Edit();
  const QString longest(256, QChar(0x00E4));  // 256 "ä": 512 bytes, 256 characters
  table.FieldByName("description").SetAsString(longest);
  EXPECT_THROW(table.FieldByName("Description").SetAsString(longest + "x"), CatalogueError);
  EXPECT_THROW(table.FieldByName("DateTime").SetAsString("heute"), CatalogueError);
  EXPECT_THROW(table.FieldByName("DateTime").SetAsDateTime(NAN), CatalogueError);
  EXPECT_THROW(table.FieldByName("Unknown"), CatalogueError);
  table.Post();
  reopen();
  ASSERT_TRUE(table.FindKey("x.jpg"));
  EXPECT_EQ(table.FieldByName("Description").AsString(), longest);
  // Outside Edit and Append nothing is written.
  EXPECT_THROW(table.FieldByName("Description").SetAsString("y"), CatalogueError);
}

TEST_F(CatalogueFixture, DatesRoundTripAsDaysSince1899) {
  const double christmasEve = 38345.0 + 18.5 / 24.0;  // 24.12.2004 18:30
  EXPECT_EQ(CatalogueDateToDateTime(christmasEve),
            QDateTime(QDate(2004, 12, 24), QTime(18, 30)));
  EXPECT_DOUBLE_EQ(DateTimeToCatalogueDate(QDateTime(QDate(2004, 12, 24), QTime(18, 30))),
                   christmasEve);
  EXPECT_EQ(CatalogueDateToDateTime(0), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
  EXPECT_EQ(CatalogueDateToDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
  EXPECT_DOUBLE_EQ(DateTimeToCatalogueDate(QDateTime(QDate(1899, 12, 29), QTime(6, 0))), -1.25);

  const double values[] = {christmasEve, 45123.123456789, 1.0 / 3.0, -1.25};
  int i = 0;
  for (double v : values) {
    table.Append();
    table.FieldByName("Filename").SetAsString(QString("p%1.jpg").arg(i++));
    table.FieldByName("DateTime").SetAsDateTime(v);
    table.Post();
  }
  reopen();
  i = 0;
  for (table.First(); !table.Eof(); table.Next()) {
    EXPECT_EQ(table.FieldByName("DateTime").AsDateTime(), values[i++]);  // bit for bit
  }
  ASSERT_TRUE(table.FindKey("p0.jpg"));
  EXPECT_FALSE(table.FieldByName("DateTime").AsString().isEmpty());
}

// Stored values are wall-clock times: one in the hour the local zone skips
// when clocks go forward (a camera knows nothing of it) is written, read
// and formatted as it is, never as "no date"; the doubled hour too.
TEST(CatalogueDates, TimesTheLocalZoneSkipsOrRepeatsKeepTheirValue) {
  struct Case {
    const char* zone;
    QDate date;
    QTime time;
    const char* stamp;
  };
  const Case cases[] = {
      {"Europe/Berlin", QDate(2024, 3, 31), QTime(2, 30), "31-03-2024_02-30"},
      {"America/New_York", QDate(2024, 3, 10), QTime(2, 15), "10-03-2024_02-15"},
      {"Europe/Berlin", QDate(2024, 10, 27), QTime(2, 30), "27-10-2024_02-30"},
  };
  for (const Case& c : cases) {
    const double value = QDate(1899, 12, 30).daysTo(c.date) + c.time.msecsSinceStartOfDay() / 86400000.0;
    QString text;
    {
      ScopedTimeZone utc("UTC");  // no hour skipped there
      text = CatalogueDateText(value);
    }
    ScopedTimeZone zone(c.zone);
    EXPECT_DOUBLE_EQ(DateTimeToCatalogueDate(QDateTime(c.date, c.time)), value) << c.stamp;
    const QDateTime read = CatalogueDateToDateTime(value);
    EXPECT_TRUE(read.isValid()) << c.stamp;
    EXPECT_EQ(read.toString("dd-MM-yyyy_HH-mm"), c.stamp);
    EXPECT_DOUBLE_EQ(DateTimeToCatalogueDate(read), value) << c.stamp;
    EXPECT_EQ(CatalogueDateText(value), text);
  }
  EXPECT_EQ(DateTimeToCatalogueDate(QDateTime()), 0);
}

}  // namespace
