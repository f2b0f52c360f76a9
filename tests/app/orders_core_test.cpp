// Print orders over real folders: numbering, stamps, the leftover question,
// the clean-up and what it must never touch.
#include "app/core/catalogue_store.h"
#include "app/core/print_orders.h"
#include "platform/db/catalogue_date.h"
#include "tests/app/native_files.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <map>

#include <sys/time.h>
#include <vector>

namespace {

struct Asked {
  QString Headline;
  QString Text;
  TMessageKind Kind;
  TMessageButtons Buttons;
};

class ScriptedPrompter : public TCommandPrompter {
 public:
  std::vector<int> Answers;  // in turn, then Fallback
  int Fallback = mrNo;
  std::vector<Asked> Requests;
  int ShowMessage(const QString& h, const QString& t, TMessageKind k, TMessageButtons b) override {
    Requests.push_back({h, t, k, b});
    if (Requests.size() <= Answers.size()) return Answers[Requests.size() - 1];
    return Fallback;
  }
};

class Recorder : public TCommandProgressSink, public TCommandMessageLog {
 public:
  int Max = -1;
  std::vector<int> Positions;
  QStringList Status, Lines;
  void SetProgressMax(int m) override { Max = m; }
  void SetProgressPosition(int p) override { Positions.push_back(p); }
  void SetStatusText(const QString& t) override { Status << t; }
  void ClearMessages() override { Lines.clear(); }
  void AddMessage(const QString& t) override { Lines << t; }
};

class MapDates : public TOrderDateSource {
 public:
  std::map<QString, QDateTime> Dates;
  QDateTime CaptureDate(const QString& name, const QString& path) override {
    auto it = Dates.find(name);
    return it != Dates.end() ? it->second : FileLastWriteDateTime(path);
  }
};

void Touch(const QString& path, const QByteArray& data = "data") {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(data);
}

QStringList Names(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

class OrdersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Tmp.isValid());
    Root = QDir(Tmp.path()).canonicalPath();
    Src = Root + "/Fotos";
    Base = Root + "/Bestellung";
    QDir().mkpath(Src);
  }
  QString Photo(const QString& name) {
    Touch(Src + "/" + name, name.toUtf8());
    return Src + "/" + name;
  }
  TOrderOutcome Order(int copies, const QStringList& paths, const QString& base = {}) {
    TPrintOrders orders(Prompter, Rec, Rec, Dates, Checked);
    return orders.OrderSelection(copies, base.isNull() ? Base : base, paths);
  }
  TOrderOutcome Clear(const QString& base = {}) {
    TPrintOrders orders(Prompter, Rec, Rec, Dates, Checked);
    return orders.ClearOrders(base.isNull() ? Base : base);
  }

  QTemporaryDir Tmp;
  QString Root, Src, Base, Checked;
  ScriptedPrompter Prompter;
  Recorder Rec;
  MapDates Dates;
};

const QDateTime kDate(QDate(2005, 3, 3), QTime(14, 5, 59));

TEST(OrderTexts, NumbersStampsAndSummaries) {
  EXPECT_EQ(OrderNumberText(7), "0007");
  EXPECT_EQ(OrderNumberText(12345), "2345");
  EXPECT_EQ(OrderStampText(QDateTime(QDate(2004, 12, 24), QTime(18, 30, 12))), "24-12-2004_18-30");
  EXPECT_EQ(OrderedSummaryText(0), "0 Dateien bestellt.");
  EXPECT_EQ(OrderedSummaryText(1), "1 Datei bestellt.");
  EXPECT_EQ(OrderedSummaryText(3), "3 Dateien bestellt.");
  EXPECT_EQ(OrderingStatusText(2, "a.jpg"), "Bestelle 2 mal a.jpg...");
  // Only the exact shape an order writes; the user's own photos never match.
  struct { const char* name; const char* ext; bool match; } cases[] = {
      {"0001_24-12-2004_18-30.jpg", ".jpg", true},   {"0001_24-12-2004_18-30.JPG", ".jpg", true},
      {"9999_01-01-1900_00-00.jpeg", ".jpeg", true}, {"0001_24-12-2004_18-30.jpeg", ".jpg", false},
      {"Foto_1.jpg", ".jpg", false},                 {"DSCF_0001.JPG", ".jpg", false},
      {"2019_urlaub.png", ".png", false},            {"2019_x.png", ".png", false},
      {"0001_x.JPG", ".jpg", false},                 {"abcd_24-12-2004_18-30.jpg", ".jpg", false},
      {"0001_24-12-2004_18-30 (2).jpg", ".jpg", false}, {"0001_24-12-2004_18-3a.jpg", ".jpg", false},
      {"0001_24.12.2004_18-30.jpg", ".jpg", false},  {"00001_24-12-2004_18-30.jpg", ".jpg", false},
      {"0001_24-12-2004_18-30.txt", ".jpg", false},  {"0001_24-12-2004_18-30", ".jpg", false}};
  for (auto& c : cases) EXPECT_EQ(IsOrderCopyName(c.name, c.ext), c.match) << c.name << " " << c.ext;
  for (const char* n : {"1", "2", "12"}) EXPECT_TRUE(IsOrderCopiesFolderName(n)) << n;
  for (const char* n : {"", "0", "01", "1a", "Fotos", ".1", "-1"}) EXPECT_FALSE(IsOrderCopiesFolderName(n)) << n;
}

TEST_F(OrdersTest, TwoOrdersOfThreePhotosNumberOneToSix) {
  const QStringList paths = {Photo("a.jpg"), Photo("b.jpg"), Photo("c.jpg")};
  for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) Dates.Dates[n] = kDate;
  ASSERT_EQ(Order(2, paths), TOrderOutcome::Done);
  EXPECT_TRUE(Prompter.Requests.empty());  // a missing base folder counts as empty
  EXPECT_EQ(Rec.Max, 3);
  EXPECT_EQ(Rec.Positions, (std::vector<int>{1, 2, 3, 0}));
  EXPECT_EQ(Rec.Status.first(), "Bestelle 2 mal a.jpg...");
  EXPECT_EQ(Rec.Status.last(), "3 Dateien bestellt.");
  EXPECT_EQ(Rec.Lines.first(), "a.jpg -> " + Base + "/2/0001_03-03-2005_14-05.jpg");
  EXPECT_EQ(Rec.Lines.last(), "3 Dateien bestellt.");

  ASSERT_EQ(Order(2, paths), TOrderOutcome::Done);
  EXPECT_TRUE(Prompter.Requests.empty());  // this base folder was examined in this run
  QStringList expected;
  for (int i = 1; i <= 6; ++i) expected << OrderNumberText(i) + "_03-03-2005_14-05.jpg";
  EXPECT_EQ(Names(Base + "/2"), expected);
  QFile copy(Base + "/2/0005_03-03-2005_14-05.jpg");
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), "b.jpg");
  EXPECT_EQ(Names(Src).size(), 3);  // the sources stay as they were
}

TEST_F(OrdersTest, CountersAreTestedPerExtension) {
  Touch(Base + "/1/0002_old.jpg");
  Touch(Base + "/1/0001_old.png");
  Dates.Dates["x.png"] = Dates.Dates["y.jpg"] = Dates.Dates["z.JPG"] = kDate;
  Checked = Base + "/";  // no leftover question here
  ASSERT_EQ(Order(1, {Photo("y.jpg"), Photo("x.png"), Photo("z.JPG")}), TOrderOutcome::Done);
  // y: 0001 is free for ".jpg"; x: 0002 free for ".png"; z: 0003, the
  // extension's letter case kept, and 0002_old.jpg blocks ".JPG" too.
  EXPECT_EQ(Names(Base + "/1"), (QStringList{"0001_03-03-2005_14-05.jpg", "0001_old.png", "0002_03-03-2005_14-05.png",
                                             "0002_old.jpg", "0003_03-03-2005_14-05.JPG"}));
}

TEST_F(OrdersTest, DateComesFromTheCatalogueElseFromTheFile) {
  const QString dated = Photo("dated.jpg"), unset = Photo("unset.jpg"), loose = Photo("loose.jpg"),
                early = Photo("early.jpg");
  const QDateTime fileTime(QDate(2010, 7, 1), QTime(9, 41, 30));
  const QDateTime unsetTime(QDate(2011, 2, 3), QTime(4, 5, 6));
  const QDateTime earlyTime(QDate(2012, 1, 2), QTime(3, 4, 5));
  for (const auto& [path, time] : {std::pair{loose, fileTime}, {unset, unsetTime}, {early, earlyTime}}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
  }
  TCatalogueStore store;
  store.SetCurrentFolder(Src);
  ASSERT_TRUE(store.OpenCatalogue(true));
  store.Add("DATED.JPG", DateTimeToCatalogueDate(kDate));  // keys ignore letter case
  store.Add("unset.jpg", 0);     // never dated: no 30-12-1899
  store.Add("early.jpg", 1.5);   // before 1900: no date either
  store.CloseCatalogue();

  TCatalogueOrderDates dates(store);
  TPrintOrders orders(Prompter, Rec, Rec, dates, Checked);
  ASSERT_EQ(orders.OrderSelection(1, Base, {dated, unset, loose, early}), TOrderOutcome::Done);
  EXPECT_EQ(Names(Base + "/1"), (QStringList{"0001_03-03-2005_14-05.jpg", "0002_03-02-2011_04-05.jpg",
                                             "0003_01-07-2010_09-41.jpg", "0004_02-01-2012_03-04.jpg"}));
  EXPECT_FALSE(store.IsOpen());

  // Without any catalogue: the file's time.
  TCatalogueStore none;
  none.SetCurrentFolder(Root);
  TCatalogueOrderDates noDates(none);
  EXPECT_EQ(noDates.CaptureDate("loose.jpg", loose), fileTime);
  EXPECT_FALSE(QFileInfo::exists(Root + "/kxpxlum.abs"));

  // A damaged catalogue counts as none and is reported once, not per photo.
  Touch(Root + "/kxpxlum.abs", "kein Katalog");
  QStringList lines;
  none.Faults().SetSink([&](const QString& line) { lines << line; });
  EXPECT_EQ(noDates.CaptureDate("loose.jpg", loose), fileTime);
  EXPECT_EQ(noDates.CaptureDate("loose.jpg", loose), fileTime);
  EXPECT_EQ(lines.size(), 1);
}

TEST_F(OrdersTest, LeftoverQuestionOncePerBaseFolderAndRun) {
  const QStringList paths = {Photo("a.jpg")};
  QDir().mkpath(Base);
  Touch(Base + "/.versteckt");  // hidden items are not seen
  ASSERT_EQ(Order(1, paths), TOrderOutcome::Done);
  EXPECT_TRUE(Prompter.Requests.empty());
  EXPECT_EQ(Checked, Base + "/");

  const QString other = Root + "/Andere";
  Touch(other + "/1/0001_alt.jpg");
  Prompter.Answers = {mrNo};
  ASSERT_EQ(Order(1, paths, other), TOrderOutcome::Done);
  ASSERT_EQ(Prompter.Requests.size(), 1u);
  EXPECT_EQ(Prompter.Requests[0].Headline, "Bestellverzeichnis ist nicht leer.");
  EXPECT_EQ(Prompter.Requests[0].Text,
            "Im Bestellverzeichnis sind noch Dateien und/oder Verzeichnisse einer früheren Bestellung vorhanden."
            "\n\nWollen Sie das Verzeichnis zuerst säubern?");
  EXPECT_EQ(Prompter.Requests[0].Kind, mkConfirmation);
  EXPECT_EQ(Prompter.Requests[0].Buttons, mbsYesNo);
  EXPECT_TRUE(QFileInfo::exists(other + "/1/0001_alt.jpg"));  // No goes on without the clean-up
  EXPECT_TRUE(QFileInfo::exists(other + "/1/0002_" + OrderStampText(FileLastWriteDateTime(paths[0])) + ".jpg"));

  ASSERT_EQ(Order(1, paths, other), TOrderOutcome::Done);
  EXPECT_EQ(Prompter.Requests.size(), 1u);  // asked once

  // Back to the first folder, which now holds "1", then to the other again.
  Order(1, paths);
  Order(1, paths, other);
  EXPECT_EQ(Prompter.Requests.size(), 3u);
}

// Folders alone are no earlier order: a folder of the user's (with photos
// of its own) and an empty numbered folder pass without the question; a file
// in the base folder or in a numbered folder brings it.
TEST_F(OrdersTest, LeftoverQuestionOnlyWhenTheFolderHoldsFiles) {
  const QStringList paths = {Photo("a.jpg")};
  Touch(Base + "/Urlaub/2019/bild.jpg");
  QDir().mkpath(Base + "/3");
  ASSERT_EQ(Order(1, paths), TOrderOutcome::Done);
  EXPECT_TRUE(Prompter.Requests.empty());

  const struct {
    const char* file;
  } cases[] = {{"/liesmich.txt"}, {"/2/0001_01-01-2001_10-00.jpg"}};
  const QString other = Root + "/Andere";
  for (const auto& c : cases) {
    QDir(other).removeRecursively();
    Touch(other + QString::fromLatin1(c.file));
    Prompter.Requests.clear();
    Prompter.Answers = {mrNo};
    ASSERT_EQ(Order(1, paths, other), TOrderOutcome::Done) << c.file;
    ASSERT_EQ(Prompter.Requests.size(), 1u) << c.file;
    EXPECT_EQ(Prompter.Requests[0].Headline, "Bestellverzeichnis ist nicht leer.");
    Checked.clear();
  }
}

TEST_F(OrdersTest, YesToLeftoverRunsTheCleanUpWithItsOwnQuestion) {
  Touch(Base + "/1/0001_01-01-2001_10-00.jpg");
  const QStringList paths = {Photo("a.jpg")};
  Prompter.Answers = {mrYes, mrNo};  // clean up? yes; delete now? no
  ASSERT_EQ(Order(1, paths), TOrderOutcome::Done);
  ASSERT_EQ(Prompter.Requests.size(), 2u);
  EXPECT_EQ(Prompter.Requests[1].Headline, "Achtung - Dateien werden gelöscht!");
  EXPECT_EQ(Prompter.Requests[1].Text, "Es werden jetzt alle Dateien einer vorigen Bestellung aus dem Verzeichnis " +
                                           Base + " gelöscht.\n\nWollen Sie die Aktion jetzt durchführen?");
  EXPECT_EQ(Prompter.Requests[1].Kind, mkWarning);
  EXPECT_TRUE(QFileInfo::exists(Base + "/1/0001_01-01-2001_10-00.jpg"));
  EXPECT_EQ(Names(Base + "/1").size(), 2);

  Prompter.Requests.clear();
  Prompter.Answers = {mrYes, mrYes};
  Checked.clear();
  ASSERT_EQ(Order(1, paths), TOrderOutcome::Done);
  EXPECT_EQ(Prompter.Requests.size(), 2u);
  EXPECT_EQ(Names(Base + "/1"), QStringList{"0001_" + OrderStampText(FileLastWriteDateTime(paths[0])) + ".jpg"});
}

TEST_F(OrdersTest, RefusalsLeaveEverythingUntouched) {
  const QStringList paths = {Photo("a.jpg")};
  EXPECT_EQ(Order(0, paths), TOrderOutcome::Refused);
  EXPECT_EQ(Order(-3, paths), TOrderOutcome::Refused);
  ASSERT_EQ(Prompter.Requests.size(), 2u);
  EXPECT_EQ(Prompter.Requests[0].Headline, "Keine Abzüge bestellt.");
  EXPECT_EQ(Prompter.Requests[0].Text, "Die Anzahl der Abzüge muss mindestens 1 sein; 0 Abzüge werden nicht bestellt.");
  EXPECT_EQ(Prompter.Requests[0].Kind, mkWarning);
  EXPECT_FALSE(QFileInfo::exists(Base));
  Prompter.Requests.clear();

  EXPECT_EQ(Order(1, {}), TOrderOutcome::Refused);
  ASSERT_EQ(Prompter.Requests.size(), 1u);
  EXPECT_EQ(Prompter.Requests[0].Headline, "Keine Dateien markiert.");
  EXPECT_EQ(Prompter.Requests[0].Text,
            "Markieren Sie zuerst die gewünschten Dateien und wiederholen Sie dann die Aktion.");
  EXPECT_EQ(Prompter.Requests[0].Kind, mkWarning);
  EXPECT_EQ(Prompter.Requests[0].Buttons, mbsOK);

  for (const QString& bad : {QString(""), QString("Bestellung"), QString("./x")}) {
    Prompter.Requests.clear();
    EXPECT_EQ(Order(1, paths, bad), TOrderOutcome::Refused) << bad.toStdString();
    EXPECT_EQ(Clear(bad), TOrderOutcome::Refused);
    ASSERT_EQ(Prompter.Requests.size(), 2u);  // the warnings only, no clean-up question
    EXPECT_EQ(Prompter.Requests[1].Headline, QString::fromUtf8(order_texts::NoFolderHeadline));
  }
  EXPECT_TRUE(Checked.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(Base));
  EXPECT_TRUE(Rec.Lines.isEmpty());
}

TEST_F(OrdersTest, FailedCopyStopsAndIsShownOnce) {
  const QString a = Photo("a.jpg");
  const QString gone = Src + "/weg.jpg";
  ASSERT_EQ(Order(1, {a, gone, Photo("c.jpg")}), TOrderOutcome::Failed);
  ASSERT_EQ(Prompter.Requests.size(), 1u);
  EXPECT_EQ(Prompter.Requests[0].Kind, mkError);
  EXPECT_TRUE(Prompter.Requests[0].Text.contains(gone));
  EXPECT_EQ(Names(Base + "/1").size(), 1);  // c.jpg is not copied after the failure
  EXPECT_FALSE(Rec.Lines.filter("weg.jpg -> ").size());
  EXPECT_EQ(Rec.Lines.last(), "1 Datei bestellt.");
  EXPECT_EQ(Rec.Positions.back(), 0);

  // A target folder that cannot be made: a file stands in its place.
  Rec.Lines.clear();
  Touch(Base + "/3");
  EXPECT_EQ(Order(3, {a}), TOrderOutcome::Failed);
  EXPECT_EQ(Rec.Lines.last(), "0 Dateien bestellt.");
}

TEST_F(OrdersTest, CleanUpTouchesOnlyOrderCopiesInNumberedFolders) {
  const QString a = "0001_24-12-2004_18-30.jpg", b = "0002_24-12-2004_18-30.JPG", c = "0003_01-01-2005_00-00.jpeg";
  Touch(Base + "/1/" + a);
  Touch(Base + "/1/" + b);
  Touch(Base + "/1/" + c);
  Touch(Base + "/1/notiz.txt");          // not an order copy: stays, so "1" stays
  Touch(Base + "/1/0004_24-12-2004_18-30.txt");
  Touch(Base + "/1/kxpxlum.abs");        // beside notiz.txt: the folder is the user's too
  Touch(Base + "/1/kxpxlum.tnc");
  Touch(Base + "/1/unten/" + a);         // folders below are not entered
  Touch(Base + "/2/0001_02-02-2002_02-02.png");
  Touch(Base + "/2/kxpxlum.abs");
  Touch(Base + "/2/.hidden", "kxpxlum.abs\n");  // the catalogue's own mark
  Touch(Base + "/12/0001_03-03-2003_03-03.pcx");
  Touch(Base + "/12/.hidden", "kxpxlum.abs\nmein.txt\n");  // names a file of the user
  // A year folder of the user's own: all digits, yet none of its photos is a copy.
  for (const char* own : {"Foto_1.jpg", "DSCF_0001.JPG", "2019_urlaub.png", "2019_x.png", "kxpxlum.abs"})
    Touch(Base + "/2019/" + own);
  Touch(Base + "/" + a);                 // directly in the base folder
  Touch(Base + "/Fotos/" + a);           // not a folder the order makes
  Touch(Base + "/01/" + a);
  Touch(Root + "/Fremd/" + a);
  ASSERT_TRUE(QFile::link(Root + "/Fremd", Base + "/3"));  // never followed
  Touch(Root + "/fremd.jpg");
  ASSERT_TRUE(QFile::link(Root + "/fremd.jpg", Base + "/2/0002_02-02-2002_02-02.jpg"));

  Prompter.Answers = {mrNo};
  EXPECT_EQ(Clear(), TOrderOutcome::Nothing);
  EXPECT_TRUE(QFileInfo::exists(Base + "/1/" + a));
  EXPECT_TRUE(Rec.Lines.isEmpty());

  Prompter.Answers = {mrYes};
  Prompter.Requests.clear();
  EXPECT_EQ(Clear(Base + "/"), TOrderOutcome::Done);
  EXPECT_EQ(Prompter.Requests.size(), 1u);
  EXPECT_EQ(Names(Base + "/1"),
            (QStringList{"0004_24-12-2004_18-30.txt", "kxpxlum.abs", "kxpxlum.tnc", "notiz.txt", "unten"}));
  EXPECT_EQ(Names(Base + "/1/unten"), QStringList{a});
  // The link stays, so do its folder and the catalogue beside it.
  EXPECT_EQ(Names(Base + "/2"), (QStringList{".hidden", "0002_02-02-2002_02-02.jpg", "kxpxlum.abs"}));
  EXPECT_EQ(Names(Base + "/12"), QStringList{".hidden"});
  EXPECT_EQ(Names(Base + "/2019"),
            (QStringList{"2019_urlaub.png", "2019_x.png", "DSCF_0001.JPG", "Foto_1.jpg", "kxpxlum.abs"}));
  EXPECT_TRUE(QFileInfo::exists(Base + "/" + a));
  EXPECT_TRUE(QFileInfo::exists(Base + "/Fotos/" + a));
  EXPECT_TRUE(QFileInfo::exists(Base + "/01/" + a));
  EXPECT_TRUE(QFileInfo::exists(Root + "/Fremd/" + a));
  EXPECT_TRUE(QFileInfo::exists(Root + "/fremd.jpg"));
  EXPECT_TRUE(Rec.Lines.contains("Lösche " + Base + "/1/" + a));
  EXPECT_TRUE(Rec.Lines.contains("Lösche " + Base + "/1/" + b));
  EXPECT_EQ(Rec.Lines.size(), 5);  // a, b, c and the copies of "2" and "12": no lines for catalogue and cache

  // Once only the order's own leftovers remain, they go with the folder.
  QFile::remove(Base + "/2/0002_02-02-2002_02-02.jpg");
  Prompter.Answers = {mrYes};
  Prompter.Requests.clear();
  Clear();
  EXPECT_FALSE(QFileInfo::exists(Base + "/2"));
  EXPECT_TRUE(QFileInfo::exists(Base));
}

// A photo, its folder or the order folder named in other bytes than UTF-8:
// the order dates the copy by the photo's own time, asks about the earlier
// order, cleans it up and copies the photo under the base folder's bytes.
TEST_F(OrdersTest, NamesThatAreNoUtf8AreOrderedAndCleanedUp) {
  using namespace native_files;
  const struct {
    const char* Photo;
    const char* Folder;
    const char* Base;
  } cases[] = {{"caf\xE9.jpg", "Fotos", "Bestellung"},
               {"a.jpg", "d\xE4\xFC", "Bestellung"},
               {"a.jpg", "Fotos", "Bestell\xFC"}};
  const QDateTime fileTime(QDate(2010, 7, 1), QTime(9, 41, 30));
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Photo) + " in " + c.Folder + ", order to " + c.Base);
    const QString root = Root + "/" + QString::number(++n);
    const QString folder = root + "/" + Odd(c.Folder), base = root + "/" + Odd(c.Base);
    const QString photo = folder + "/" + Odd(c.Photo);
    ASSERT_TRUE(MakeFolder(root) && MakeFolder(folder) && MakeFolder(base));
    ASSERT_TRUE(Write(photo, "Foto"));
    const timeval times[2] = {{fileTime.toSecsSinceEpoch(), 0}, {fileTime.toSecsSinceEpoch(), 0}};
    ASSERT_EQ(::utimes(NativeFileName(photo).constData(), times), 0);
    ASSERT_TRUE(Write(base + "/" + Odd("liesmich \xE9.txt"), "meins"));
    ASSERT_TRUE(Write(base + "/.hidden", "liesmich \xE9.txt\n"));  // hidden: no earlier order

    const QByteArray copy = "0001_01-07-2010_09-41.jpg";
    Prompter.Requests.clear();
    EXPECT_EQ(Order(1, {photo}, base), TOrderOutcome::Done);
    EXPECT_TRUE(Prompter.Requests.empty());
    EXPECT_EQ(native_files::Names(root), (QByteArrayList{c.Base, c.Folder}));  // no folder of another spelling
    EXPECT_EQ(native_files::Names(base + "/1"), QByteArrayList{copy});
    EXPECT_EQ(Read(base + "/1/" + copy), "Foto");

    // Another run: the earlier order is seen and cleaned up first.
    Checked.clear();
    Prompter.Answers = {mrYes, mrYes};
    EXPECT_EQ(Order(2, {photo}, base), TOrderOutcome::Done);
    EXPECT_EQ(Prompter.Requests.size(), 2u);
    EXPECT_EQ(native_files::Names(base), (QByteArrayList{".hidden", "2", "liesmich \xE9.txt"}));
    EXPECT_EQ(native_files::Names(base + "/2"), QByteArrayList{copy});
    EXPECT_TRUE(Rec.Lines.contains("Lösche " + base + "/1/" + copy));
    RemoveTree(root);
  }
}

}  // namespace
