// The batch rename over real files in a temporary folder, with the window's
// parts (dialogs, progress bar, message panel, catalogue, file list) faked.
#include "app/core/batch_rename.h"

#include "app/core/rename_rule.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <cerrno>
#include <functional>
#include <stdexcept>

namespace {

// One object stands in for all five window interfaces given to TBatchRenamer. It records dialogs,
// log lines, progress and list rebuilds, and the log starts with "earlier line" so a test can tell
// whether the rename cleared the panel or added to it.
struct FakeWindow : TCommandPrompter, TCommandProgressSink, TCommandMessageLog, TRenameCatalogue, TRenameFileList {
  struct Shown {
    QString Headline, Text;
  };
  QList<Shown> Dialogs;
  QStringList Log{"earlier line"};
  // -99 marks that SetProgressMax was never called.
  int ProgressMax = -99;
  QList<int> Positions;
  int Rebuilds = 0;
  // The catalogue: bare name (letter case ignored) -> description.
  QMap<QString, QString> Records;
  std::function<void(const QString&, const QString&)> OnRecordRename;

  // Every dialog is recorded and answered with 1, whatever kind and buttons it has.
  int ShowMessage(const QString& h, const QString& t, TMessageKind, TMessageButtons) override {
    Dialogs.append({h, t});
    return 1;
  }
  void SetProgressMax(int m) override { ProgressMax = m; }
  void SetProgressPosition(int p) override { Positions.append(p); }
  // Any write to the status bar fails the test at once.
  void SetStatusText(const QString&) override { ADD_FAILURE() << "the rename leaves the status bar alone"; }
  void ClearMessages() override { Log.clear(); }
  void AddMessage(const QString& t) override { Log.append(t); }
  void RebuildList() override { ++Rebuilds; }
  // The hook runs first, so a hook that throws leaves Records as they were. An unknown old name is
  // ignored, and a move onto a name that another record holds fails; a change of letter case alone
  // is allowed.
  void RenameCatalogueRecord(const QString& o, const QString& n) override {
    if (OnRecordRename) OnRecordRename(o, n);
    const QString key = o.toLower();
    if (!Records.contains(key)) return;
    ASSERT_FALSE(n.toLower() != key && Records.contains(n.toLower())) << "record " << n.toStdString() << " exists";
    Records.insert(n.toLower(), Records.take(key));
  }
};

// The real file system, with one rename made to fail.
struct FailingFileSystem : TPosixRenameFileSystem {
  // Calls counts every move, including the moves into and out of temporary names, so Fail can pick
  // out the n-th one; a nonzero result from Fail is returned as the errno, and 0 lets the real
  // rename run.
  int Calls = 0;
  std::function<int(int call, const QString& from, const QString& to)> Fail;
  int RenameNoReplace(const QString& from, const QString& to) override {
    ++Calls;
    if (Fail)
      if (const int e = Fail(Calls, from, to)) return e;
    return TPosixRenameFileSystem::RenameNoReplace(from, to);
  }
};

// Each test gets a fresh temporary folder; Folder holds its canonical path, so the paths given to
// the renamer carry no links.
class BatchRenameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    Folder = QDir(Dir.path()).canonicalPath();
  }
  QString P(const QString& name) const { return Folder + "/" + name; }
  // Each file holds its original name, so where it went can be seen; each has a record.
  QStringList Make(const QStringList& names) {
    QStringList paths;
    for (const QString& n : names) {
      QFile f(P(n));
      EXPECT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(n.toUtf8());
      // Records are keyed by the lower-cased name, the same key FakeWindow uses.
      W.Records.insert(n.toLower(), "about " + n);
      paths << P(n);
    }
    return paths;
  }
  // name -> content of every file in the folder.
  QMap<QString, QString> Contents() const {
    QMap<QString, QString> m;
    // Hidden is included so dot-named files, such as a leftover temporary name, are listed too.
    for (const QString& n : QDir(Folder).entryList(QDir::Files | QDir::Hidden)) {
      QFile f(P(n));
      EXPECT_TRUE(f.open(QIODevice::ReadOnly));
      m.insert(n, QString::fromUtf8(f.readAll()));
    }
    return m;
  }
  // W fills all five window roles; zeros and start default to no fill and numbering from 1.
  TRenameOutcome Run(const QStringList& paths, const QString& mask, int zeros = 0, int start = 1) {
    TBatchRenamer renamer(W, W, W, W, W, &Fs);
    return renamer.RenameSelection(paths, {mask, zeros, start});
  }
  // Every file still holds its own name and record; the panel kept its line
  // (and got Added when given).
  void ExpectNothingChanged(const QMap<QString, QString>& before, const QMap<QString, QString>& records,
                            const QString& Added = QString()) {
    EXPECT_EQ(Contents(), before);
    EXPECT_EQ(W.Records, records);
    QStringList expected{"earlier line"};
    if (!Added.isEmpty()) expected << Added;
    EXPECT_EQ(W.Log, expected);
    // Rebuilds 0 shows the file list was never rebuilt.
    EXPECT_EQ(W.Rebuilds, 0);
  }

  QTemporaryDir Dir;
  QString Folder;
  FakeWindow W;
  FailingFileSystem Fs;
};

TEST_F(BatchRenameTest, RenamesInListOrderWithRecordsLogAndProgress) {
  // With fill 3 and start 1, %n gives 001, 002 and 003, and %e keeps each file's extension in its
  // own case, so b.JPG becomes Urlaub_002.JPG; its record moves to the lower-cased key.
  const QStringList paths = Make({"a.jpg", "b.JPG", "c.png"});
  EXPECT_EQ(Run(paths, "Urlaub_%n%e", 3, 1), TRenameOutcome::Done);
  const QMap<QString, QString> expected{
      {"Urlaub_001.jpg", "a.jpg"}, {"Urlaub_002.JPG", "b.JPG"}, {"Urlaub_003.png", "c.png"}};
  EXPECT_EQ(Contents(), expected);
  EXPECT_EQ(W.Log, (QStringList{"a.jpg -> Urlaub_001.jpg", "b.JPG -> Urlaub_002.JPG", "c.png -> Urlaub_003.png"}));
  EXPECT_EQ(W.Records.value("urlaub_002.jpg"), "about b.JPG");
  EXPECT_EQ(W.Records.size(), 3);
  EXPECT_EQ(W.ProgressMax, 2);  // number of files minus one
  // The bar is set to 0 when the rename starts, then to 0, 1 and 2 for the three files, then back
  // to 0 at the end.
  EXPECT_EQ(W.Positions, (QList<int>{0, 0, 1, 2, 0}));
  EXPECT_EQ(W.Rebuilds, 1);
  EXPECT_TRUE(W.Dialogs.isEmpty());
}

TEST_F(BatchRenameTest, TheZeroFillIsBoundedToTenDigits) {
  // A fill of 999999999 once built a padding of that many zeros.
  EXPECT_EQ(BuildNewName("n%n", 999999999, "/f/a.jpg", 7), "n0000000007");
  EXPECT_EQ(BuildNewName("n%n", -5, "/f/a.jpg", 7), "n7");
  EXPECT_EQ(BoundedZeroFill(11), 10);
  const QStringList paths = Make({"a.jpg"});
  EXPECT_EQ(Run(paths, "n%n%e", 999999999, 1), TRenameOutcome::Done);
  EXPECT_EQ(Contents(), (QMap<QString, QString>{{"n0000000001.jpg", "a.jpg"}}));
}

// Both a mask without a placeholder and an empty mask give NoPlaceholder with one warning each; no
// progress position is ever set and the panel keeps its line.
TEST_F(BatchRenameTest, MaskWithoutPlaceholderWarnsAndChangesNothing) {
  const QStringList paths = Make({"a.jpg"});
  const auto before = Contents();
  const auto records = W.Records;
  for (const QString mask : {"Urlaub", ""}) {
    W.Dialogs.clear();
    EXPECT_EQ(Run(paths, mask), TRenameOutcome::NoPlaceholder);
    ASSERT_EQ(W.Dialogs.size(), 1);
    EXPECT_EQ(W.Dialogs[0].Headline, QString::fromUtf8("Umbenennen nicht möglich."));
    EXPECT_EQ(W.Dialogs[0].Text, QString::fromUtf8(rename_texts::NoPlaceholderText));
  }
  ExpectNothingChanged(before, records);
  EXPECT_TRUE(W.Positions.isEmpty());
}

TEST_F(BatchRenameTest, NoSelectionDoesNothing) {
  EXPECT_EQ(Run({}, "%n"), TRenameOutcome::NoSelection);
  EXPECT_EQ(W.Log, QStringList{"earlier line"});
  EXPECT_TRUE(W.Dialogs.isEmpty());
  EXPECT_EQ(W.Rebuilds, 0);
}

// Every new name is checked before the first file is touched.
TEST_F(BatchRenameTest, RefusesBadOrCollidingNamesBeforeTouchingAnything) {
  // Named is the file the refusal text must quote in double quotes.
  struct Case {
    const char* What;
    QStringList Files;
    QStringList Selected;  // in list order
    QString Mask;
    int Zeros, Start;
    QString Named;  // the refusal names this file
  };
  // From the code: "slash" fails on the first file; in "zero fill" a fill of 1 from start -1
  // numbers a, b and c as -1, 0 and 1, and c.jpg's name collides with a.jpg's. x%b.jpg gives
  // xa.jpg and xA.jpg, which differ only in letter case, so A.jpg is named. The file that is not
  // selected but holds the name is the one named. x1.jpg keeps its own name, which a.jpg would
  // also get.
  const Case cases[] = {
      {"slash", {"a.jpg", "b.jpg"}, {"a.jpg", "b.jpg"}, "x/%n%e", 0, 1, "a.jpg"},
      {"empty", {"b"}, {"b"}, "%e", 0, 1, "b"},
      {"dot", {"x."}, {"x."}, "%e", 0, 1, "x."},
      {"dot dot", {"x."}, {"x."}, ".%e", 0, 1, "x."},
      {"too long", {"a.jpg"}, {"a.jpg"}, QString(300, 'x') + "%n", 0, 1, "a.jpg"},
      {"zero fill cuts -1 and 1 to the same 1", {"a.jpg", "b.jpg", "c.jpg"}, {"a.jpg", "b.jpg", "c.jpg"},
       "p%n.jpg", 1, -1, "c.jpg"},
      {"same name but for letter case", {"a.jpg", "A.jpg"}, {"a.jpg", "A.jpg"}, "x%b.jpg", 0, 1, "A.jpg"},
      {"an unselected file holds the name", {"a.jpg", "Urlaub_1.jpg"}, {"a.jpg"}, "Urlaub_%n%e", 0, 1,
       "Urlaub_1.jpg"},
      {"... in other letter case", {"a.jpg", "URLAUB_1.JPG"}, {"a.jpg"}, "Urlaub_%n%e", 0, 1, "URLAUB_1.JPG"},
      {"a selected file keeps the name", {"x1.jpg", "a.jpg"}, {"x1.jpg", "a.jpg"}, "x1%e", 0, 1, "a.jpg"},
      {"a selected file is missing", {"a.jpg"}, {"a.jpg", "gone.jpg"}, "n%n%e", 0, 1, "gone.jpg"},
  };
  // The folder and W are shared by all cases, so each case starts with an emptied folder and a
  // fresh FakeWindow.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    ASSERT_TRUE(QDir(Folder).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(Folder));
    W = FakeWindow();
    Make(c.Files);
    QStringList paths;
    for (const QString& n : c.Selected) paths << P(n);
    const auto before = Contents();
    const auto records = W.Records;
    EXPECT_EQ(Run(paths, c.Mask, c.Zeros, c.Start), TRenameOutcome::Refused);
    ASSERT_EQ(W.Dialogs.size(), 1);
    EXPECT_EQ(W.Dialogs[0].Headline, QString::fromUtf8("Umbenennen nicht möglich."));
    EXPECT_TRUE(W.Dialogs[0].Text.contains('"' + c.Named + '"')) << W.Dialogs[0].Text.toStdString();
    EXPECT_TRUE(W.Dialogs[0].Text.endsWith("Es wurde nichts umbenannt.")) << W.Dialogs[0].Text.toStdString();
    // No progress position is set, which shows the refusal came before any file was moved.
    ExpectNothingChanged(before, records, W.Dialogs[0].Text);  // the panel gets the reason as well
    EXPECT_TRUE(W.Positions.isEmpty());
  }
}

// A new name that a selected photo still holds is freed first: chains run
// from their end, rings through a temporary name.
TEST_F(BatchRenameTest, ChainsAndRingsOfNamesEndWithEveryPhotoUnderItsNewName) {
  // Expected maps each final name to the content it must hold, that is, to the file's old name.
  struct Case {
    const char* What;
    QStringList Files;  // selected in this order
    QString Mask;
    int Start;
    QMap<QString, QString> Expected;  // new name -> old name
  };
  // With start 2, IMG_1 must take IMG_2 while IMG_2 still holds it, so the chain runs from its
  // end: IMG_3 to IMG_4, then IMG_2 to IMG_3, then IMG_1 to IMG_2. In the third case 3.jpg and
  // 1.jpg swap names, while x.jpg goes to 2.jpg and 2.jpg to 4.jpg. a.JPG to a.jpg differs only in
  // letter case, and %f maps each file to its own name.
  const Case cases[] = {
      {"shift by one", {"IMG_1.jpg", "IMG_2.jpg", "IMG_3.jpg"}, "IMG_%n%e", 2,
       {{"IMG_2.jpg", "IMG_1.jpg"}, {"IMG_3.jpg", "IMG_2.jpg"}, {"IMG_4.jpg", "IMG_3.jpg"}}},
      {"swap", {"2.jpg", "1.jpg"}, "%n.jpg", 1, {{"1.jpg", "2.jpg"}, {"2.jpg", "1.jpg"}}},
      {"ring of three and a free one", {"3.jpg", "x.jpg", "1.jpg", "2.jpg"}, "%n.jpg", 1,
       {{"1.jpg", "3.jpg"}, {"2.jpg", "x.jpg"}, {"3.jpg", "1.jpg"}, {"4.jpg", "2.jpg"}}},
      {"letter case only", {"a.JPG", "b.jpg"}, "%b.jpg", 1, {{"a.jpg", "a.JPG"}, {"b.jpg", "b.jpg"}}},
      {"names kept as they are", {"a.jpg", "b.jpg"}, "%f", 1, {{"a.jpg", "a.jpg"}, {"b.jpg", "b.jpg"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    ASSERT_TRUE(QDir(Folder).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(Folder));
    W = FakeWindow();
    const QStringList paths = Make(c.Files);
    const QMap<QString, QString>& expected = c.Expected;
    // Contents must equal Expected exactly, so a temporary name left behind would fail here.
    EXPECT_EQ(Run(paths, c.Mask, 0, c.Start), TRenameOutcome::Done);
    EXPECT_TRUE(W.Dialogs.isEmpty());
    EXPECT_EQ(Contents(), expected);  // no temporary file is left either
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
      EXPECT_EQ(W.Records.value(it.key().toLower()), "about " + it.value()) << it.key().toStdString();
    EXPECT_EQ(W.Records.size(), expected.size());
    // There is one log line per file, including files that keep their own name.
    EXPECT_EQ(W.Log.size(), c.Files.size());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
      EXPECT_TRUE(W.Log.contains(it.value() + " -> " + it.key())) << it.key().toStdString();
  }
}

TEST_F(BatchRenameTest, RefusedRenameEndsTheBatchAtThatPhoto) {
  const QStringList paths = Make({"a.jpg", "b.jpg", "c.jpg"});
  // Call 2 is b.jpg's move; a.jpg is already n1.jpg and stays so. The renamer stops with Failed,
  // leaves c.jpg alone, writes the errno's German text into the log, resets the bar to 0 and
  // rebuilds the list once.
  Fs.Fail = [](int call, const QString&, const QString&) { return call == 2 ? EACCES : 0; };
  EXPECT_EQ(Run(paths, "n%n%e"), TRenameOutcome::Failed);
  EXPECT_EQ(Contents(), (QMap<QString, QString>{{"n1.jpg", "a.jpg"}, {"b.jpg", "b.jpg"}, {"c.jpg", "c.jpg"}}));
  EXPECT_EQ(W.Records.value("n1.jpg"), "about a.jpg");
  EXPECT_EQ(W.Records.value("b.jpg"), "about b.jpg");
  ASSERT_EQ(W.Log.size(), 2);  // cleared at the start
  EXPECT_EQ(W.Log[0], "a.jpg -> n1.jpg");
  // The failure line names the file, its would-be name and the reason, in German.
  EXPECT_EQ(W.Log[1], "Die Datei \"b.jpg\" konnte nicht in \"n2.jpg\" umbenannt werden: Zugriff verweigert.");
  ASSERT_EQ(W.Dialogs.size(), 1);
  EXPECT_TRUE(W.Dialogs[0].Text.contains("\"b.jpg\"")) << W.Dialogs[0].Text.toStdString();
  EXPECT_TRUE(W.Dialogs[0].Text.contains("\"n2.jpg\""));
  EXPECT_EQ(W.Positions.last(), 0);
  EXPECT_EQ(W.Rebuilds, 1);
}

TEST_F(BatchRenameTest, RefusedRenameInsideARingPutsTheParkedPhotoBack) {
  const QStringList paths = Make({"2.jpg", "1.jpg"});
  // Call 1 parks 2.jpg, call 2 would move 1.jpg to 2.jpg.
  Fs.Fail = [](int call, const QString&, const QString&) { return call == 2 ? EIO : 0; };
  EXPECT_EQ(Run(paths, "%n.jpg"), TRenameOutcome::Failed);
  EXPECT_EQ(Contents(), (QMap<QString, QString>{{"1.jpg", "1.jpg"}, {"2.jpg", "2.jpg"}}));
  EXPECT_EQ(W.Records.value("2.jpg"), "about 2.jpg");
  EXPECT_EQ(W.Records.size(), 2);
  EXPECT_EQ(W.Dialogs.size(), 1);
}

TEST_F(BatchRenameTest, CatalogueErrorPutsThePhotoBackAndEndsTheBatch) {
  const QStringList paths = Make({"a.jpg", "b.jpg", "c.jpg"});
  // The exception leaves RenameSelection unchanged. b.jpg's file, already moved when its record
  // failed, is moved back, while a.jpg keeps its new name; the bar is reset and the list rebuilt
  // even on this path.
  W.OnRecordRename = [](const QString& o, const QString&) {
    if (o == "b.jpg") throw std::runtime_error("catalogue damaged");
  };
  TBatchRenamer renamer(W, W, W, W, W, &Fs);
  EXPECT_THROW(renamer.RenameSelection(paths, {"n%n%e", 0, 1}), std::runtime_error);
  EXPECT_EQ(Contents(), (QMap<QString, QString>{{"n1.jpg", "a.jpg"}, {"b.jpg", "b.jpg"}, {"c.jpg", "c.jpg"}}));
  EXPECT_EQ(W.Records.value("n1.jpg"), "about a.jpg");
  EXPECT_EQ(W.Records.value("b.jpg"), "about b.jpg");
  EXPECT_EQ(W.Positions.last(), 0);
  EXPECT_EQ(W.Rebuilds, 1);
}

// A catalogue failing in the middle of a ring (a full disk): every photo of
// the ring goes back to its name; one that cannot is named with the
// temporary name it has and the name it should have.
TEST_F(BatchRenameTest, CatalogueFailingInsideARingPutsItsPhotosBack) {
  // FailingRecord counts RenameCatalogueRecord calls. UnparkRefused makes every move out of a
  // temporary name fail after the first call.
  struct Case {
    const char* What;
    int FailingRecord;  // the first is the parking of 3.jpg
    bool UnparkRefused;
  };
  const Case cases[] = {
      {"second record", 2, false},
      {"third record, one photo moved", 3, false},
      {"second record, the parked photo cannot go back", 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    ASSERT_TRUE(QDir(Folder).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(Folder));
    W = FakeWindow();
    Fs.Calls = 0;
    // 3.jpg to 1.jpg, 1.jpg to 2.jpg and 2.jpg to 3.jpg form one ring, so one photo must be parked
    // first.
    const QStringList paths = Make({"3.jpg", "1.jpg", "2.jpg"});  // 3 -> 1, 1 -> 2, 2 -> 3
    const auto records = W.Records;
    int calls = 0;
    W.OnRecordRename = [&](const QString&, const QString&) {
      if (++calls == c.FailingRecord) throw std::runtime_error("Der Datenträger ist voll");
    };
    // call > 1 lets the first move, which parks 3.jpg, go through; a "~umbenennen-" source marks a
    // move out of a temporary name.
    Fs.Fail = [&](int call, const QString& from, const QString&) {
      return c.UnparkRefused && call > 1 && from.contains("~umbenennen-") ? EIO : 0;
    };
    TBatchRenamer renamer(W, W, W, W, W, &Fs);
    QString message;
    try {
      renamer.RenameSelection(paths, {"%n.jpg", 0, 1});
      ADD_FAILURE() << "the catalogue error is passed on";
    } catch (const std::exception& e) {
      message = QString::fromUtf8(e.what());
      // ERenameIncomplete is thrown only when a photo could not go back; either way the message
      // starts with the catalogue's own text.
      EXPECT_EQ(dynamic_cast<const ERenameIncomplete*>(&e) != nullptr, c.UnparkRefused);
    }
    EXPECT_TRUE(message.startsWith("Der Datenträger ist voll")) << message.toStdString();
    const QMap<QString, QString> files = Contents();
    if (!c.UnparkRefused) {
      EXPECT_EQ(files, (QMap<QString, QString>{{"1.jpg", "1.jpg"}, {"2.jpg", "2.jpg"}, {"3.jpg", "3.jpg"}}));
      EXPECT_EQ(W.Records, records);
      EXPECT_FALSE(message.contains("heißt jetzt"));
    } else {
      // key() finds which name now holds 3.jpg's content, that is, where it stayed parked.
      const QString parked = files.key("3.jpg");
      EXPECT_TRUE(parked.startsWith("~umbenennen-")) << parked.toStdString();
      EXPECT_EQ(files.value("1.jpg"), "1.jpg");
      EXPECT_EQ(files.value("2.jpg"), "2.jpg");
      EXPECT_TRUE(message.contains(QString::fromUtf8("Die Datei \"3.jpg\" heißt jetzt \"") + parked +
                                   QString::fromUtf8("\" und sollte \"1.jpg\" heißen.")))
          << message.toStdString();
    }
    // The log was cleared at the start and got no lines, because no photo of the ring kept a new
    // name.
    EXPECT_TRUE(W.Log.isEmpty());  // no photo of the ring kept a new name
    EXPECT_EQ(W.Positions.last(), 0);
  }
}

// RenameNoReplace returns errno values: EEXIST leaves both files as they were, 0 means moved, and
// ENOENT means a missing source.
TEST(RenameFileSystemTest, NeverReplacesAnExistingFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const char* n : {"a", "b"}) {
    QFile f(dir.filePath(n));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(n);
  }
  TPosixRenameFileSystem fs;
  EXPECT_EQ(fs.RenameNoReplace(dir.filePath("a"), dir.filePath("b")), EEXIST);
  EXPECT_TRUE(QFile::exists(dir.filePath("a")));
  QFile b(dir.filePath("b"));
  ASSERT_TRUE(b.open(QIODevice::ReadOnly));
  EXPECT_EQ(b.readAll(), "b");
  EXPECT_EQ(fs.RenameNoReplace(dir.filePath("a"), dir.filePath("c")), 0);
  EXPECT_TRUE(QFile::exists(dir.filePath("c")));
  EXPECT_EQ(fs.RenameNoReplace(dir.filePath("gone"), dir.filePath("d")), ENOENT);
}

}  // namespace
